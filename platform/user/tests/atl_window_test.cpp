// The template library's window layer over the window system: message maps and their
// alternate maps, chaining, subclassing chains (also through a foreign procedure), contained
// windows, reflected notifications and the final message.
#include <atlwin.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The three values must stay consecutive, because PlainProc, ForeignProc and CNamedSubclass treat
// kPing to kUnknown as one range.
constexpr UINT kPing = WM_APP + 1;
constexpr UINT kPong = WM_APP + 2;
constexpr UINT kUnknown = WM_APP + 3;

// Names of the procedures a test message passed through, in the order they were reached.
std::vector<std::string> g_trail;

// The answer 100 shows that a test message got as far as the window's original procedure, since no
// handler in these tests returns that value.
LRESULT CALLBACK PlainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
  if (uMsg >= kPing && uMsg <= kUnknown) {
    g_trail.push_back("plain");
    return 100;
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

HWND CreatePlainWindow(HWND parent = nullptr)
{
  // A static local is initialised on the first call only, so the class is registered once however
  // many windows are made.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AtlTestPlain";
    return RegisterClassExW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, L"AtlTestPlain", L"", parent ? WS_CHILD | WS_VISIBLE : WS_POPUP, 0, 0, 50, 20,
                         parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Traces the three test messages and claims just one of them. The map sets bHandled to TRUE before
// it calls a handler, so OnRange has to write FALSE for a message to go on to the procedure below.
// With m_handles at 0 it claims nothing and only leaves its name in the trail.
class CNamedSubclass : public CWindowImpl<CNamedSubclass>
{
public:
  CNamedSubclass(std::string name, UINT handles) : m_name(std::move(name)), m_handles(handles) {}

  BEGIN_MSG_MAP(CNamedSubclass)
  MESSAGE_RANGE_HANDLER(kPing, kUnknown, OnRange)
  END_MSG_MAP()

  LRESULT OnRange(UINT uMsg, WPARAM, LPARAM, BOOL &bHandled)
  {
    g_trail.push_back(m_name);
    bHandled = uMsg == m_handles;
    return bHandled ? 7 : 0;
  }

  std::string m_name;
  UINT m_handles;
};

class CFinalCounter : public CWindowImpl<CFinalCounter, CWindow, CFrameWinTraits>
{
public:
  DECLARE_WND_CLASS(L"AtlTestFinalCounter")

  BEGIN_MSG_MAP(CFinalCounter)
  MESSAGE_HANDLER(kPing, OnPing)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL &)
  {
    // The current message is the one being handled.
    seenWParam = m_pCurrentMsg ? m_pCurrentMsg->wParam : 0;
    return 42;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    // Handling WM_DESTROY itself must not keep the final message away.
    bHandled = FALSE;
    return 0;
  }
  // By this time m_hWnd is already null, which is why the handle arrives as a parameter.
  void OnFinalMessage(HWND hWnd) override
  {
    ++finalCount;
    finalWindow = hWnd;
  }

  int finalCount = 0;
  HWND finalWindow = nullptr;
  WPARAM seenWParam = 0;
};

class AtlWindowTest : public ::testing::Test
{
protected:
  void SetUp() override { g_trail.clear(); }
};

TEST_F(AtlWindowTest, CreatedWindowRoutesItsMessagesAndGetsOneFinalMessage)
{
  CFinalCounter window;
  RECT rc{10, 10, 110, 60};
  HWND hWnd = window.Create(nullptr, rc, L"final");
  ASSERT_NE(hWnd, nullptr);
  EXPECT_EQ(window.m_hWnd, hWnd);
  // Traits supply the style when the creator passes none.
  EXPECT_EQ(window.GetStyle() & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(window.SendMessage(kPing, 5), 42);
  EXPECT_EQ(window.seenWParam, 5u);
  // Unhandled messages reach the default procedure.
  EXPECT_EQ(window.SendMessage(WM_GETTEXTLENGTH), 5);

  ASSERT_TRUE(::DestroyWindow(hWnd));
  EXPECT_EQ(window.finalCount, 1);
  EXPECT_EQ(window.finalWindow, hWnd);
  EXPECT_EQ(window.m_hWnd, nullptr);
  // A second window from the same object works the same.
  ASSERT_NE(window.Create(nullptr, rc), nullptr);
  window.DestroyWindow();
  // The count goes on from the first window: one final message for each of the two.
  EXPECT_EQ(window.finalCount, 2);
}

TEST_F(AtlWindowTest, SubclassChainOffersEachMessageNewestFirstAndOnce)
{
  HWND hWnd = CreatePlainWindow();
  ASSERT_NE(hWnd, nullptr);
  CNamedSubclass a("a", kPing);
  CNamedSubclass b("b", kPong);
  ASSERT_TRUE(a.SubclassWindow(hWnd));
  ASSERT_TRUE(b.SubclassWindow(hWnd));

  struct Case
  {
    UINT msg;
    LRESULT result;
    std::vector<std::string> trail;
  };
  // b was attached last and sees everything first. It claims kPong, so a is not reached; it passes
  // kPing on to a, which claims it; kUnknown is claimed by neither and ends in PlainProc with 100.
  const Case cases[] = {
      {kPong, 7, {"b"}},
      {kPing, 7, {"b", "a"}},
      {kUnknown, 100, {"b", "a", "plain"}},
  };
  for (const Case &c : cases) {
    g_trail.clear();
    EXPECT_EQ(SendMessageW(hWnd, c.msg, 0, 0), c.result) << c.msg;
    EXPECT_EQ(g_trail, c.trail) << c.msg;
  }

  // Only the newest subclass may step back.
  EXPECT_EQ(a.UnsubclassWindow(), nullptr);
  // Taking b off makes a's procedure the window's current one again, so the call that just failed
  // for a succeeds on the next line.
  EXPECT_EQ(b.UnsubclassWindow(), hWnd);
  EXPECT_EQ(a.UnsubclassWindow(), hWnd);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)), &PlainProc);
  g_trail.clear();
  EXPECT_EQ(SendMessageW(hWnd, kPing, 0, 0), 100);
  EXPECT_EQ(g_trail, std::vector<std::string>{"plain"});
  DestroyWindow(hWnd);
}

// The procedure that ForeignProc replaced and forwards to. There is one for the whole file, so
// only one window at a time can carry ForeignProc.
WNDPROC g_foreignSuper = nullptr;

// Leaves its name for a test message and then forwards it whatever it is, as a hook that knows
// nothing of the template library would.
LRESULT CALLBACK ForeignProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
  if (uMsg >= kPing && uMsg <= kUnknown)
    g_trail.push_back("foreign");
  return CallWindowProcW(g_foreignSuper, hWnd, uMsg, wParam, lParam);
}

TEST_F(AtlWindowTest, ForeignProcedureBetweenTwoSubclassesKeepsTheChain)
{
  HWND hWnd = CreatePlainWindow();
  // With 0 as the message to claim, neither object stops anything, so the trail shows the whole
  // chain.
  CNamedSubclass a("a", 0);
  CNamedSubclass b("b", 0);
  ASSERT_TRUE(a.SubclassWindow(hWnd));
  g_foreignSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
  ASSERT_TRUE(b.SubclassWindow(hWnd));

  EXPECT_EQ(SendMessageW(hWnd, kUnknown, 0, 0), 100);
  EXPECT_EQ(g_trail, (std::vector<std::string>{"b", "foreign", "a", "plain"}));
  // With a foreign procedure above it, a subclass does not step back unless forced.
  EXPECT_EQ(b.UnsubclassWindow(), hWnd);
  // g_foreignSuper still points at a's procedure. If a let go now, ForeignProc would go on calling
  // a procedure that no longer has an object behind it.
  EXPECT_EQ(a.UnsubclassWindow(), nullptr);
  DestroyWindow(hWnd);
  // Destruction released the remaining binding: a's handle is gone with the window.
  EXPECT_EQ(a.m_hWnd, nullptr);
}

// Must be created with new, because OnFinalMessage deletes the object. The results are static so
// that the test can read them once the object is gone.
class CSelfDestroying : public CWindowImpl<CSelfDestroying>
{
public:
  BEGIN_MSG_MAP(CSelfDestroying)
  MESSAGE_HANDLER(kPing, OnPing)
  END_MSG_MAP()

  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL &)
  {
    ::DestroyWindow(m_hWnd);
    // The final message waits until this handler has returned.
    finalSeenInHandler = finalCount;
    // The window is gone by now, yet m_hWnd is still set: the object is unbound only when the
    // outermost message has finished, so the handler can go on using its members.
    stillBound = m_hWnd != nullptr;
    return 9;
  }
  void OnFinalMessage(HWND) override
  {
    ++finalCount;
    delete this;
  }

  static inline int finalCount = 0;
  // Starts at -1 so that a handler that never ran is not mistaken for one that saw a count of 0.
  static inline int finalSeenInHandler = -1;
  static inline bool stillBound = false;
};

TEST_F(AtlWindowTest, WindowDestroyedInsideItsOwnHandlerEndsOnceAfterIt)
{
  auto *window = new CSelfDestroying;
  RECT rc{0, 0, 20, 20};
  HWND hWnd = window->Create(nullptr, rc, nullptr, WS_POPUP);
  ASSERT_NE(hWnd, nullptr);
  EXPECT_EQ(SendMessageW(hWnd, kPing, 0, 0), 9);
  EXPECT_EQ(CSelfDestroying::finalSeenInHandler, 0);
  EXPECT_TRUE(CSelfDestroying::stillBound);
  // The object deleted itself in its final message, exactly once.
  EXPECT_EQ(CSelfDestroying::finalCount, 1);
  EXPECT_FALSE(IsWindow(hWnd));
}

// m_edit is given this object and map number 1, so the child's messages enter the same
// ProcessWindowMessage as the parent's but are looked up under ALT_MSG_MAP(1). The answers 1 and 2
// tell which part handled a ping.
class CParentWithContained : public CWindowImpl<CParentWithContained>
{
public:
  CParentWithContained() : m_edit(this, 1) {}

  BEGIN_MSG_MAP(CParentWithContained)
  MESSAGE_HANDLER(kPing, OnParentPing)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(kPing, OnChildPing)
  END_MSG_MAP()

  LRESULT OnParentPing(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnChildPing(UINT, WPARAM, LPARAM, BOOL &) { return 2; }

  CContainedWindow m_edit;
};

TEST_F(AtlWindowTest, ContainedWindowUsesTheAlternateMapOfItsOwner)
{
  CParentWithContained parent;
  RECT rc{0, 0, 200, 100};
  ASSERT_NE(parent.Create(nullptr, rc, nullptr, WS_POPUP), nullptr);
  HWND child = CreatePlainWindow(parent);
  ASSERT_TRUE(parent.m_edit.SubclassWindow(child));

  EXPECT_EQ(parent.SendMessage(kPing), 1);
  EXPECT_EQ(SendMessageW(child, kPing, 0, 0), 2);
  // Map 1 has no entry for kPong, so it falls through to PlainProc.
  EXPECT_EQ(SendMessageW(child, kPong, 0, 0), 100);
  // Switching the map sends the child's messages to the main map.
  parent.m_edit.SwitchMessageMap(0);
  EXPECT_EQ(SendMessageW(child, kPing, 0, 0), 1);
  parent.DestroyWindow();
  // Destroying the parent destroys its child as well, and the child's last message clears the
  // handle in m_edit.
  EXPECT_EQ(parent.m_edit.m_hWnd, nullptr);
}

TEST_F(AtlWindowTest, ContainedWindowCreatesASuperclassOfItsClass)
{
  DestroyWindow(CreatePlainWindow()); // registers the class
  CParentWithContained parent;
  RECT rc{0, 0, 200, 100};
  ASSERT_NE(parent.Create(nullptr, rc, nullptr, WS_POPUP), nullptr);
  // The constructor takes a writable string pointer, hence the cast on the literal.
  CContainedWindow contained(const_cast<LPWSTR>(L"AtlTestPlain"), &parent, 1);
  RECT childRc{0, 0, 50, 20};
  HWND child = contained.Create(parent, childRc, nullptr, WS_CHILD | WS_VISIBLE);
  ASSERT_NE(child, nullptr);
  wchar_t className[64] = {};
  GetClassNameW(child, className, 64);
  // Superclassing registers a copy of the class under its name with "ATL:" in front and keeps the
  // original procedure for whatever the map does not handle.
  EXPECT_STREQ(className, L"ATL:AtlTestPlain");
  EXPECT_EQ(SendMessageW(child, kPing, 0, 0), 2);
  g_trail.clear();
  // What the map leaves goes to the original class's procedure.
  EXPECT_EQ(SendMessageW(child, kUnknown, 0, 0), 100);
  EXPECT_EQ(g_trail, std::vector<std::string>{"plain"});
  parent.DestroyWindow();
  EXPECT_EQ(contained.m_hWnd, nullptr);
}

// Sends notifications that its controls raise back to them as OCM_ messages, so that a control can
// handle its own.
class CReflectingParent : public CWindowImpl<CReflectingParent>
{
public:
  BEGIN_MSG_MAP(CReflectingParent)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
};

// Handles what the parent reflects. The answers 11 and 22 travel back through the parent to
// whoever sent the notification, and the members record what the handlers were given.
class CReflectedChild : public CWindowImpl<CReflectedChild>
{
public:
  BEGIN_MSG_MAP(CReflectedChild)
  REFLECTED_COMMAND_CODE_HANDLER(5, OnCommandCode)
  REFLECTED_NOTIFY_CODE_HANDLER(77, OnNotifyCode)
  MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
  DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &)
  {
    ++drawn;
    return TRUE;
  }

  LRESULT OnCommandCode(WORD code, WORD id, HWND from, BOOL &)
  {
    lastCode = code;
    lastId = id;
    lastFrom = from;
    return 11;
  }
  LRESULT OnNotifyCode(int id, LPNMHDR header, BOOL &)
  {
    lastId = static_cast<WORD>(id);
    lastFrom = header->hwndFrom;
    return 22;
  }

  WORD lastCode = 0;
  WORD lastId = 0;
  HWND lastFrom = nullptr;
  int drawn = 0;
};

TEST_F(AtlWindowTest, OwnerDrawnItemsGoBackToControlsOfAnyIdButNotToMenus)
{
  CReflectingParent parent;
  CReflectedChild child;
  RECT rc{0, 0, 200, 100};
  ASSERT_NE(parent.Create(nullptr, rc, nullptr, WS_POPUP), nullptr);
  RECT childRc{0, 0, 50, 20};
  // The suffix in 0U selects the control id form of the last argument exactly; a plain 0 could
  // just as well mean a null menu handle.
  ASSERT_NE(child.Create(parent, childRc, nullptr, 0, 0, 0U), nullptr) << "a control of id 0";
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_LISTBOX;
  item.hwndItem = child.m_hWnd;
  EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item)), TRUE);
  EXPECT_EQ(child.drawn, 1);
  // For a menu item hwndItem holds a menu handle, not a window. The child's handle is left in
  // place here, so reflecting without a look at CtlType would raise drawn to 2.
  item.CtlType = ODT_MENU;
  parent.SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(child.drawn, 1) << "a menu item has no control to go back to";
  parent.DestroyWindow();
}

TEST_F(AtlWindowTest, ParentReflectsNotificationsToTheSendingChild)
{
  CReflectingParent parent;
  CReflectedChild child;
  RECT rc{0, 0, 200, 100};
  ASSERT_NE(parent.Create(nullptr, rc, nullptr, WS_POPUP), nullptr);
  RECT childRc{0, 0, 50, 20};
  ASSERT_NE(child.Create(parent, childRc, nullptr, 0, 0, 9U), nullptr);
  EXPECT_EQ(child.GetDlgCtrlID(), 9);

  // The low word 9 is the control id and the high word 5 the notification code, which matches the
  // child's first handler.
  EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(9, 5), reinterpret_cast<LPARAM>(child.m_hWnd)), 11);
  EXPECT_EQ(child.lastCode, 5);
  EXPECT_EQ(child.lastId, 9);
  EXPECT_EQ(child.lastFrom, child.m_hWnd);

  // The fields are the sending window, its id and the code; 77 is the code that OnNotifyCode is
  // mapped to.
  NMHDR header{child.m_hWnd, 9, 77};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&header)), 22);

  // A reflected message that the child does not handle gets the default answer of the
  // original message, and a command without a control is not reflected at all.
  EXPECT_EQ(SendMessageW(child, OCM_COMMAND, MAKEWPARAM(9, 6), 0), DefWindowProcW(child, WM_COMMAND, 0, 0));
  // Cleared because the earlier command left 5 here, which would hide whether the next one was
  // reflected.
  child.lastCode = 0;
  EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(9, 5), 0), 0);
  EXPECT_EQ(child.lastCode, 0);
  parent.DestroyWindow();
  EXPECT_EQ(child.m_hWnd, nullptr);
}

// Chaining needs no more than a ProcessWindowMessage of this shape, so the class has no window and
// no map macros. TRUE ends the search with lResult as the answer, and FALSE lets the next entry of
// the map try.
class CChainBase
{
public:
  BOOL ProcessWindowMessage(HWND, UINT uMsg, WPARAM, LPARAM, LRESULT &lResult, DWORD dwMsgMapID = 0)
  {
    if (uMsg == kPong && dwMsgMapID == 0) {
      lResult = 55;
      return TRUE;
    }
    return FALSE;
  }
};

// The map is tried from top to bottom: its own handler answers kPing with 44, the base class kPong
// with 55, and the member kUnknown with 66. Each message has a single taker, so the result shows
// which link answered.
class CChaining : public CWindowImpl<CChaining>, public CChainBase
{
public:
  BEGIN_MSG_MAP(CChaining)
  MESSAGE_HANDLER(kPing, OnPing)
  CHAIN_MSG_MAP(CChainBase)
  CHAIN_MSG_MAP_MEMBER(m_member)
  END_MSG_MAP()

  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL &) { return 44; }

  class CMember
  {
  public:
    BOOL ProcessWindowMessage(HWND, UINT uMsg, WPARAM, LPARAM, LRESULT &lResult, DWORD = 0)
    {
      if (uMsg != kUnknown)
        return FALSE;
      lResult = 66;
      return TRUE;
    }
  } m_member;
};

TEST_F(AtlWindowTest, ChainedMapsAnswerWhatTheWindowLeaves)
{
  CChaining window;
  RECT rc{0, 0, 20, 20};
  ASSERT_NE(window.Create(nullptr, rc, nullptr, WS_POPUP), nullptr);
  EXPECT_EQ(window.SendMessage(kPing), 44);
  EXPECT_EQ(window.SendMessage(kPong), 55);
  EXPECT_EQ(window.SendMessage(kUnknown), 66);
  window.DestroyWindow();
}

TEST_F(AtlWindowTest, ObjectDestroyedBeforeItsWindowLeavesNoBinding)
{
  HWND hWnd = CreatePlainWindow();
  {
    // The inner block ends a's life while the window lives on. The window must not keep a
    // procedure that belongs to a destroyed object, so the checks below expect PlainProc to be
    // back in place.
    CNamedSubclass a("a", kPing);
    ASSERT_TRUE(a.SubclassWindow(hWnd));
  }
  // The window has its own procedure back and still works.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)), &PlainProc);
  EXPECT_EQ(SendMessageW(hWnd, kPing, 0, 0), 100);
  DestroyWindow(hWnd);
}

} // namespace
