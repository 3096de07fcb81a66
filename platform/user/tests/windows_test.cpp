// Window classes, creation and destruction, window data and the window tree.
#include "window_test_support.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace aur::test;

namespace {

class WindowsTest : public ::testing::Test
{
protected:
  // Runs after a failed ASSERT too, so windows left behind by one test do not reach the next.
  void TearDown() override { CleanWindows(); }
};

// Reads at most 255 characters and the terminator. The zeroed buffer gives an empty string if
// nothing is copied.
std::wstring TextOf(HWND hwnd)
{
  wchar_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

TEST_F(WindowsTest, CreationSendsItsMessagesInOrderWithTheCreateStruct)
{
  // Static storage outlives the test body, which matters because the hook is still installed when
  // TearDown destroys the window.
  static CREATESTRUCTW seen{};
  static std::wstring seenName;
  int param = 42;
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT &) {
    if (message == WM_CREATE) {
      seen = *reinterpret_cast<CREATESTRUCTW *>(lParam);
      // The structure's copy holds only a pointer to the name, so the text itself is copied while
      // the message is being handled.
      seenName = seen.lpszName;
    }
    return false;
  };
  HWND hwnd = CreateWindowExW(0, RecorderClass(), L"Title", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr,
                              nullptr, nullptr, &param);
  ASSERT_TRUE(hwnd);
  // WM_SHOWWINDOW is asked for but not expected: the style has no WS_VISIBLE, so creation must not
  // show the window.
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
                                                    WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.y, 20);
  EXPECT_EQ(seen.cx, 300);
  EXPECT_EQ(seen.cy, 200);
  EXPECT_EQ(seenName, L"Title");
  EXPECT_EQ(TextOf(hwnd), L"Title");
  EXPECT_FALSE(IsWindowVisible(hwnd));

  // The client area is what the classic frame leaves: 4-pixel sizing border, 19-pixel caption.
  RECT client{};
  GetClientRect(hwnd, &client);
  // The border takes 4 pixels on each side, which leaves 292 of 300 in width; in height the
  // caption goes as well, which leaves 173 of 200.
  EXPECT_EQ(client.right, 300 - 8);
  EXPECT_EQ(client.bottom, 200 - 8 - 19);
}

TEST_F(WindowsTest, CreationRefusedByTheProcedureLeavesNoWindow)
{
  for (UINT refusing : {WM_NCCREATE, WM_CREATE}) {
    // Each pass starts with an empty log, so the last entry belongs to the window refused in this
    // pass.
    CMessageLog::Instance().Clear();
    RecorderHook() = [refusing](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
      if (message != refusing)
        return false;
      // The two messages refuse differently: WM_NCCREATE with FALSE, WM_CREATE with -1.
      result = message == WM_NCCREATE ? FALSE : -1;
      return true;
    };
    HWND hwnd = CreateRecorder(WS_POPUP);
    EXPECT_EQ(hwnd, nullptr);
    auto entries = CMessageLog::Instance().Entries();
    ASSERT_FALSE(entries.empty());
    // The window must get WM_NCDESTROY as its last message even when it was refused at
    // WM_NCCREATE. Its handle comes from the log, because the creation call returned null.
    EXPECT_EQ(entries.back().message, static_cast<UINT>(WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(entries.back().hwnd));
  }
}

TEST_F(WindowsTest, DestroyWindowTakesOwnedWindowsFirstThenDestroysParentsBeforeChildren)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW);
  HWND first = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 50, 50}, 1);
  HWND grandchild = CreateRecorder(WS_CHILD | WS_VISIBLE, first, RECT{0, 0, 10, 10}, 3);
  HWND second = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{60, 0, 110, 50}, 2);
  HWND owned = CreateRecorder(WS_POPUP, top);
  ASSERT_TRUE(top && first && grandchild && second && owned);
  // Drops the creation messages, so that the log holds only what the destruction sends.
  CMessageLog::Instance().Clear();

  ASSERT_TRUE(DestroyWindow(top));
  using Step = std::pair<HWND, UINT>;
  // The owned popup is finished completely before its owner gets WM_DESTROY. In the tree
  // WM_DESTROY then goes from parent to child, and WM_NCDESTROY comes back from the innermost
  // window outwards, so top is both the first and the last of its tree.
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_DESTROY, WM_NCDESTROY}),
            (std::vector<Step>{{owned, WM_DESTROY},
                               {owned, WM_NCDESTROY},
                               {top, WM_DESTROY},
                               {first, WM_DESTROY},
                               {grandchild, WM_DESTROY},
                               {second, WM_DESTROY},
                               {grandchild, WM_NCDESTROY},
                               {first, WM_NCDESTROY},
                               {second, WM_NCDESTROY},
                               {top, WM_NCDESTROY}}));
  for (HWND hwnd : {top, first, grandchild, second, owned})
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowsTest, HandlesOfDestroyedWindowsStayInvalidAndTheirMessagesAreDropped)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  // This post succeeds because the window still exists; the message must vanish with the window
  // rather than stay in the queue.
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER + 2, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // A send to a dead handle answers 0 at once and reaches no procedure, as the log shows below.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 3, 0, 0), 0);

  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(CMessageLog::Instance().Messages(hwnd, {WM_USER + 1, WM_USER + 2, WM_USER + 3}).empty());

  // Each window is destroyed before the next is made, which invites reuse of its handle. 2000
  // distinct values in the set mean that no handle came back, and a count of 0 that the first one
  // did not either.
  std::set<HWND> later;
  for (int i = 0; i < 2000; ++i) {
    HWND other = CreateRecorder(WS_POPUP);
    ASSERT_TRUE(other);
    later.insert(other);
    DestroyWindow(other);
  }
  EXPECT_EQ(later.count(hwnd), 0u);
  EXPECT_EQ(later.size(), 2000u);
}

// A window procedure is a plain function pointer and cannot capture, so the replaced procedures
// and the call record live in globals.
WNDPROC g_base = nullptr;
WNDPROC g_middle = nullptr;
std::vector<int> g_calls;

LRESULT CALLBACK MiddleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_USER + 7)
    g_calls.push_back(1);
  return CallWindowProcW(g_base, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK OuterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_USER + 7)
    g_calls.push_back(2);
  // Adding 100 to the inner answer shows that the result travels back through this procedure.
  return CallWindowProcW(g_middle, hwnd, message, wParam, lParam) + 100;
}

TEST_F(WindowsTest, SubclassesCallThePreviousProcedureInTurn)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (message != WM_USER + 7)
      return false;
    g_calls.push_back(0);
    result = 5;
    return true;
  };
  // SetWindowLongPtrW returns the procedure it replaces, which becomes the next link of the chain.
  // Until g_base is assigned, MiddleProc has nothing to forward to, so no message may be handled
  // in between.
  g_base = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MiddleProc)));
  EXPECT_EQ(g_base, &RecordingProc);
  g_middle =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OuterProc)));
  EXPECT_EQ(g_middle, &MiddleProc);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)), &OuterProc);

  // OuterProc records 2, MiddleProc records 1 and the hook in RecordingProc records 0 and answers
  // 5. MiddleProc passes the 5 on unchanged and OuterProc makes it 105.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 105);
  EXPECT_EQ(g_calls, (std::vector<int>{2, 1, 0}));
  // The class keeps its own procedure.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)), &RecordingProc);
}

TEST_F(WindowsTest, StyleChangesGoThroughStyleChangingAndStyleChanged)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_BORDER);
  static std::vector<STYLESTRUCT> seen;
  // The static vector would otherwise keep the entries of an earlier run in the same process.
  seen.clear();
  RecorderHook() = [](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &) {
    // The cast is made for every message, but the pointer is followed only for the two style
    // messages, where lParam really is a STYLESTRUCT.
    auto *change = reinterpret_cast<STYLESTRUCT *>(lParam);
    // The structure is copied before the veto below, so seen[0] holds the style as requested and
    // seen[1] the style as applied.
    if ((message == WM_STYLECHANGING || message == WM_STYLECHANGED) &&
        wParam == static_cast<WPARAM>(GWL_STYLE))
      seen.push_back(*change);
    // The procedure may veto a bit before it is applied.
    if (message == WM_STYLECHANGING && wParam == static_cast<WPARAM>(GWL_STYLE))
      change->styleNew &= ~WS_THICKFRAME;
    return false;
  };
  // The call returns the style before the change. WS_THICKFRAME is requested here but removed by
  // the hook, so only WS_TABSTOP is added.
  const LONG old = SetWindowLongW(hwnd, GWL_STYLE, WS_POPUP | WS_BORDER | WS_THICKFRAME | WS_TABSTOP);
  EXPECT_EQ(static_cast<DWORD>(old), static_cast<DWORD>(WS_POPUP | WS_BORDER));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
            static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_TABSTOP));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].styleOld, static_cast<DWORD>(WS_POPUP | WS_BORDER));
  EXPECT_EQ(seen[1].styleNew, static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_TABSTOP));
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_STYLECHANGING, WM_STYLECHANGED}),
            (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
}

TEST_F(WindowsTest, WindowDataHasItsIndexesAndBounds)
{
  HWND hwnd = CreateRecorder(WS_POPUP, nullptr, RECT{0, 0, 10, 10}, 77);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_ID), 77);
  EXPECT_EQ(GetDlgCtrlID(hwnd), 77);
  // The value needs more than 32 bits, so reading it back shows that nothing was cut off. The
  // setter returns the previous value, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0x123456789), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0x123456789);
  // Extra bytes: the class asked for two pointers.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, sizeof(LONG_PTR), 99), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, sizeof(LONG_PTR)), 99);
  // 0 is also a valid stored value, so the last error is cleared first to tell a failure from a
  // zero.
  SetLastError(0);
  // With 8-byte pointers the extra area covers offsets 0 to 15, so offset 16 is just past its end.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 2 * sizeof(LONG_PTR)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // Offset 12 lies inside the area, but 8 bytes from there would end at 20, so the whole access is
  // refused.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, 2 * sizeof(LONG_PTR) - 4, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // A pointer does not fit the 32-bit accessors.
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
}

TEST_F(WindowsTest, PropertiesByNameAndAtom)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  HANDLE one = reinterpret_cast<HANDLE>(1);
  HANDLE two = reinterpret_cast<HANDLE>(2);
  // Property names ignore case. Setting "colour" replaces the value of "Colour" instead of adding
  // a second property, and the enumeration below still gives the first spelling.
  EXPECT_TRUE(SetPropW(hwnd, L"Colour", one));
  EXPECT_EQ(GetPropW(hwnd, L"COLOUR"), one);
  EXPECT_TRUE(SetPropW(hwnd, L"colour", two));
  EXPECT_EQ(GetPropW(hwnd, L"Colour"), two);
  EXPECT_TRUE(SetPropW(hwnd, MAKEINTATOM(7), one));
  EXPECT_EQ(GetPropW(hwnd, MAKEINTATOM(7)), one);
  static std::vector<std::wstring> names;
  names.clear();
  EnumPropsW(hwnd, [](HWND, LPCWSTR name, HANDLE) -> BOOL {
    // An integer atom is a small number in place of a pointer and must not be read as a string, so
    // atom 7 is written as "#7".
    names.push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<UINT_PTR>(name)) : name);
    return TRUE;
  });
  // Sorted so that the check does not depend on the enumeration order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"#7", L"Colour"}));
  // Removal returns the value that was stored. A second removal finds nothing and returns null,
  // and the atom property is untouched by either.
  EXPECT_EQ(RemovePropW(hwnd, L"COLOUR"), two);
  EXPECT_EQ(GetPropW(hwnd, L"Colour"), nullptr);
  EXPECT_EQ(RemovePropW(hwnd, L"Colour"), nullptr);
  EXPECT_EQ(GetPropW(hwnd, MAKEINTATOM(7)), one);
}

TEST_F(WindowsTest, WindowTextGoesThroughMessagesAndIsTruncatedToTheBuffer)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  ASSERT_TRUE(SetWindowTextW(hwnd, L"Hello, world"));
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 12);
  wchar_t small[6];
  // Six places hold five characters and the terminator; the terminator is not counted in the
  // result.
  EXPECT_EQ(GetWindowTextW(hwnd, small, 6), 5);
  EXPECT_EQ(std::wstring(small), L"Hello");
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}),
            (std::vector<UINT>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));

  // From another thread the owner answers while it pumps.
  std::wstring fromWorker;
  // Atomic because this thread polls it while the worker writes it. The string needs no lock, as
  // it is read only after the join.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Reading the text from another thread sends a message to the window's owner, so the worker
    // blocks until the loop below lets that message in.
    fromWorker = TextOf(hwnd);
    done = true;
  });
  MSG msg;
  // A plain join here would deadlock, since the worker waits for this thread. PeekMessageW
  // delivers the pending sent message and, with PM_NOREMOVE, leaves posted ones in the queue. The
  // 20 ms limit makes the loop look at done again even when no further send arrives.
  while (!done)
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE) == WAIT_OBJECT_0)
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  worker.join();
  EXPECT_EQ(fromWorker, L"Hello, world");
}

// The base class answers WM_USER with 1, which lets the test see whether a message got through to
// it.
LRESULT CALLBACK BaseButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_USER)
    return 1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

WNDPROC g_superBase = nullptr;

// Answers one message of its own and hands the rest to the base procedure, which must be in
// g_superBase before a window of this class is created.
LRESULT CALLBACK SuperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_USER + 1)
    return 2;
  return CallWindowProcW(g_superBase, hwnd, message, wParam, lParam);
}

TEST_F(WindowsTest, ClassesRegisterOnceAndCanBeSuperclassed)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = BaseButtonProc;
  // Asks for room for one pointer in the class itself; the derived class takes this over and the
  // test uses it at offset 0.
  wc.cbClsExtra = sizeof(LONG_PTR);
  wc.cbWndExtra = 8;
  wc.lpszClassName = L"AurTestBase";
  const ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(atom, 0);
  // The same structure a second time must fail, as the name is taken.
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  // The lookup ignores case and returns the atom that the registration gave.
  EXPECT_EQ(GetClassInfoExW(nullptr, L"aurtestbase", &info), atom);
  EXPECT_EQ(info.lpfnWndProc, &BaseButtonProc);
  EXPECT_EQ(info.cbWndExtra, 8);

  // The base procedure is saved before the field is overwritten. The rest of info is kept, above
  // all the extra byte counts, so that the base procedure finds the storage it asked for.
  g_superBase = info.lpfnWndProc;
  info.lpfnWndProc = SuperProc;
  info.lpszClassName = L"AurTestSuper";
  info.style &= ~CS_GLOBALCLASS;
  ASSERT_NE(RegisterClassExW(&info), 0);
  HWND hwnd =
      CreateWindowExW(0, L"AurTestSuper", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  // The 1 comes from BaseButtonProc by way of SuperProc, the 2 from SuperProc directly.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 1);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 2);
  wchar_t name[32];
  EXPECT_EQ(GetClassNameW(hwnd, name, 32), 12);
  EXPECT_EQ(std::wstring(name), L"AurTestSuper");
  EXPECT_EQ(GetClassLongPtrW(hwnd, GCL_CBWNDEXTRA), 8u);
  // The class's extra bytes start as zero, and the setter returns the old value, so 0 comes first
  // and 1234 on the read.
  EXPECT_EQ(SetClassLongPtrW(hwnd, 0, 1234), 0u);
  EXPECT_EQ(GetClassLongPtrW(hwnd, 0), 1234u);

  // A class cannot go while a window of it exists; the same call succeeds once the window is
  // destroyed.
  EXPECT_FALSE(UnregisterClassW(L"AurTestSuper", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassW(L"AurTestSuper", nullptr));
  EXPECT_TRUE(UnregisterClassW(L"AurTestBase", nullptr));
  EXPECT_FALSE(
      CreateWindowExW(0, L"AurTestSuper", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(WindowsTest, ParentsOwnersAndAncestors)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW);
  HWND child = CreateRecorder(WS_CHILD, top, RECT{0, 0, 10, 10}, 5);
  HWND inner = CreateRecorder(WS_CHILD, child, RECT{0, 0, 5, 5}, 6);
  // The popup is given a child window as its parent. A child cannot own a window, so its top-level
  // ancestor, top, becomes the owner.
  HWND popup = CreateRecorder(WS_POPUP, inner);
  HWND ownedOverlapped = CreateRecorder(WS_OVERLAPPED, top);

  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(inner), child);
  EXPECT_EQ(GetParent(top), nullptr);
  // An owned popup answers its owner, always a top-level window; an owned overlapped
  // window answers nothing.
  EXPECT_EQ(GetParent(popup), top);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetParent(ownedOverlapped), nullptr);
  EXPECT_EQ(GetWindow(ownedOverlapped, GW_OWNER), top);

  EXPECT_EQ(GetAncestor(inner, GA_PARENT), child);
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  // GA_ROOT follows parents only, so the popup is its own root; GA_ROOTOWNER follows owners as
  // well and arrives at top.
  EXPECT_EQ(GetAncestor(popup, GA_ROOT), popup);
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);
  EXPECT_TRUE(IsChild(top, inner));
  // Ownership does not make a window a child.
  EXPECT_FALSE(IsChild(top, popup));
  EXPECT_FALSE(IsChild(inner, top));
  EXPECT_EQ(GetDlgItem(top, 5), child);
  // Only direct children are searched, and the window with id 6 is a grandchild.
  EXPECT_EQ(GetDlgItem(top, 6), nullptr);

  HWND other = CreateRecorder(WS_OVERLAPPEDWINDOW);
  // SetParent returns the former parent. The subtree moves along, so inner is now below other.
  EXPECT_EQ(SetParent(child, other), top);
  EXPECT_EQ(GetParent(child), other);
  EXPECT_TRUE(IsChild(other, inner));
  // By now inner is a descendant of other, so this would close a loop in the tree and must be
  // refused.
  EXPECT_EQ(SetParent(other, inner), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WindowsTest, SiblingOrderFollowsCreationAndZOrderChanges)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW);
  std::vector<HWND> children;
  for (int id = 1; id <= 3; ++id)
    children.push_back(CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10}, id));
  // Walks the children from the top of the Z order to the bottom.
  auto order = [&] {
    std::vector<HWND> seen;
    for (HWND w = GetWindow(top, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      seen.push_back(w);
    return seen;
  };
  // New children are placed below their existing siblings, so the walk gives the order of
  // creation.
  EXPECT_EQ(order(), children);
  EXPECT_EQ(GetWindow(children[1], GW_HWNDPREV), children[0]);
  EXPECT_EQ(GetWindow(children[0], GW_HWNDLAST), children[2]);

  // The zero position and size are ignored because of the flags; only the order changes, from 0,
  // 1, 2 to 1, 2, 0.
  SetWindowPos(children[0], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(order(), (std::vector<HWND>{children[1], children[2], children[0]}));
  BringWindowToTop(children[2]);
  EXPECT_EQ(order(), (std::vector<HWND>{children[2], children[1], children[0]}));
  // The second argument is the window to be placed behind, so children[1] lands directly below
  // children[0].
  SetWindowPos(children[1], children[0], 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(order(), (std::vector<HWND>{children[2], children[0], children[1]}));

  // Topmost windows stay above the others.
  HWND topmost = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 10, 10}, 0, WS_EX_TOPMOST);
  // Created later than the topmost window, it would come first among equals but has to stay below
  // it.
  HWND plain = CreateRecorder(WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), topmost);
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), plain);
}

TEST_F(WindowsTest, EnumerationAndFindingWindows)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW, nullptr, RECT{0, 0, 100, 100}, 0, 0, L"Main");
  HWND a = CreateRecorder(WS_CHILD, top, RECT{0, 0, 10, 10}, 1, 0, L"A");
  HWND a1 = CreateRecorder(WS_CHILD, a, RECT{0, 0, 5, 5}, 11, 0, L"A1");
  HWND b = CreateRecorder(WS_CHILD, top, RECT{0, 0, 10, 10}, 2, 0, L"B");
  // A parent of HWND_MESSAGE makes a message-only window, which takes part in no ordinary
  // enumeration or search.
  HWND hidden = CreateRecorder(WS_CHILD, HWND_MESSAGE, RECT{0, 0, 0, 0}, 0, 0, L"Hidden");
  ASSERT_TRUE(hidden);

  std::vector<HWND> all;
  // Without captures the lambda converts to the callback type, so the target vector travels in
  // lParam.
  auto collect = [](HWND hwnd, LPARAM lParam) -> BOOL {
    reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
    return TRUE;
  };
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&all));
  // The enumeration goes depth first: a, then its child a1, then the sibling b.
  EXPECT_EQ(all, (std::vector<HWND>{a, a1, b}));

  std::vector<HWND> tops;
  EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&tops)));
  EXPECT_EQ(tops, (std::vector<HWND>{top}));
  std::vector<HWND> everything;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&everything));
  // Only the absence of hidden is checked, because EnumWindows is not limited to this thread's
  // windows.
  EXPECT_EQ(std::count(everything.begin(), everything.end(), hidden), 0);

  EXPECT_EQ(FindWindowW(RecorderClass(), L"main"), top);
  EXPECT_EQ(FindWindowExW(top, nullptr, nullptr, L"B"), b);
  // The search starts behind a, so it finds b although a has the same class.
  EXPECT_EQ(FindWindowExW(top, a, RecorderClass(), nullptr), b);
  EXPECT_EQ(FindWindowExW(top, nullptr, L"NoSuchClass", nullptr), nullptr);
  // The message-only window is found when HWND_MESSAGE is named as the parent; FindWindowW
  // searches the ordinary top-level windows and misses it.
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, nullptr, L"Hidden"), hidden);
  EXPECT_EQ(FindWindowW(nullptr, L"Hidden"), nullptr);
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a1, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
}

} // namespace

namespace {

// A program that links only the window system's core says once what it lacks, instead of
// running silently without it (quiet under AUR_HEADLESS).
TEST(MissingParts, AreReportedOnceOnStandardError)
{
  const char *saved = getenv("AUR_HEADLESS");
  // Copied because setenv may invalidate the pointer from getenv. After that, saved only tells
  // whether the variable was set.
  const std::string previous = saved ? saved : "";
  // Replaces an inherited setting, since the checks below need the notices to be written.
  setenv("AUR_HEADLESS", "0", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), 0);
  // Repeated to show that the second failure adds no second notice.
  EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), 0);
  EXPECT_EQ(CreateWindowExW(0, L"BUTTON", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(
      CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  // The capture ends before the environment is restored and the text is checked.
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (saved)
    setenv("AUR_HEADLESS", previous.c_str(), 1);
  else
    unsetenv("AUR_HEADLESS");
  // Equal first and last positions mean that the name occurs at most once; the next check makes
  // sure that it occurs at all.
  EXPECT_EQ(err.find("aur_gdi"), err.rfind("aur_gdi")) << err;
  EXPECT_NE(err.find("(aur_gdi) is not linked"), std::string::npos) << err;
  EXPECT_NE(err.find("(aur_controls) are not linked"), std::string::npos) << err;
  EXPECT_NE(err.find("aur_window_system"), std::string::npos) << err;
}

} // namespace
