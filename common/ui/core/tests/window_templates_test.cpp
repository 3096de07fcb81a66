// The window templates: events and their handled flag, command and accelerator routing up the
// window chain, and closures posted from other threads.
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "platform/testing/message_pump.h"
#include "ui/core/action.h"
#include "window_test_classes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

// Returns one list shared by every window of the recording class, by reference so that tests can
// compare and clear it. It outlives a single test, so the fixture empties it in SetUp.
std::vector<UINT> &RecordedControlMessages()
{
  static std::vector<UINT> messages;
  return messages;
}

LRESULT CALLBACK RecordingControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
  // Only these four messages are noted. Creation, painting and the like would otherwise land in
  // the list and break the exact comparisons in the tests.
  if (uMsg == WM_KEYDOWN || uMsg == WM_KEYUP || uMsg == WM_LBUTTONDOWN || uMsg == WM_COMMAND)
    RecordedControlMessages().push_back(uMsg);
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void RegisterRecordingControlClass()
{
  // The static initialiser registers the class once per process, although SetUp calls this before
  // each test. A second registration under the same name would fail and yield 0.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // A global class is found by name whatever module instance is passed, so the windows created
    // below with a null instance can use it.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = RecordingControlProc;
    wc.lpszClassName = L"AurTestRecordingControl";
    return RegisterClassExW(&wc);
  }();
  ASSERT_NE(atom, 0);
}

namespace {

// Event target that stores what it was given and answers through the handled flag. The two
// switches have opposite senses: letThrough = true makes OnKey answer false, while nextHandled =
// true makes OnDown answer true.
struct KeyRecorder
{
  void OnKey(const CWin32Args &args)
  {
    keys.push_back(args.value1);
    repeat = args.value2;
    // The flag can be written through the const reference, which is how a handler's answer travels
    // back to whoever raised the event.
    args.handled = !letThrough;
  }
  void OnDown(const CWin32PosArgs &args)
  {
    // Must be read before the assignment below overwrites it: this is the value the event started
    // with or the previous handler left.
    seenHandled.push_back(args.handled);
    point = args.point;
    flags = args.flags;
    args.handled = nextHandled;
  }

  bool letThrough = false;
  bool nextHandled = true;
  std::vector<uint32_t> keys;
  uint32_t repeat = 0;
  std::vector<bool> seenHandled;
  POINT point{};
  uint32_t flags = 0;
};

// Gives each test a fresh top-level parent window and an empty message record. With no native
// parent, CTestWindow swaps WS_CHILD for WS_POPUP, so the window can stand alone.
class WindowTemplatesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    RegisterRecordingControlClass();
    RecordedControlMessages().clear();
    // The size goes in before Create because CTestWindow builds its native rectangle from the
    // preferred width and height at that point.
    parent.SetPreferredWidth(200);
    parent.SetPreferredHeight(100);
    ASSERT_NE(parent.Create(nullptr), nullptr);
  }

  CTestWindow parent;
};

TEST_F(WindowTemplatesTest, KeyHandlersDecideWhetherTheNativeControlSeesTheKey)
{
  CTestControl control;
  control.SetParent(&parent);
  ASSERT_NE(control.Create(parent.GetHwnd()), nullptr);
  auto &recorded = RecordedControlMessages();

  // No handler: the native procedure gets the key.
  SendMessageW(control.GetHwnd(), WM_KEYDOWN, 'A', MAKELPARAM(1, 0x1E));
  // The whole list is compared, so a key delivered twice would fail as well as one not delivered.
  EXPECT_EQ(recorded, std::vector<UINT>{WM_KEYDOWN});

  KeyRecorder recorder;
  control.KeyDownEvent.Add(aur::MakeEventHandler(&recorder, &KeyRecorder::OnKey));
  recorded.clear();
  // The low word of lParam is the repeat count, so 3 here must come out as value2, which OnKey
  // keeps in repeat. The handler answers handled = true, and the native procedure gets nothing.
  SendMessageW(control.GetHwnd(), WM_KEYDOWN, 'B', MAKELPARAM(3, 0x30));
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(recorder.keys, std::vector<uint32_t>{'B'});
  EXPECT_EQ(recorder.repeat, 3u);

  // The handler still runs for 'C' but now leaves handled at false, so the same message also goes
  // on to the native procedure.
  recorder.letThrough = true;
  SendMessageW(control.GetHwnd(), WM_KEYDOWN, 'C', MAKELPARAM(1, 0x2E));
  EXPECT_EQ(recorded, std::vector<UINT>{WM_KEYDOWN});
  // Key up has its own event, still without handlers.
  SendMessageW(control.GetHwnd(), WM_KEYUP, 'C', 0);
  EXPECT_EQ(recorded, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

// Handlers run in the order they were added and share one flag. It starts as true, the first
// handler sets false, the second sees that false, and whatever the second leaves decides whether
// the native procedure gets the click.
TEST_F(WindowTemplatesTest, SecondHandlerSeesTheFlagTheFirstLeftAndTheLastDecides)
{
  CTestControl control;
  ASSERT_NE(control.Create(parent.GetHwnd()), nullptr);
  KeyRecorder first;
  KeyRecorder second;
  first.nextHandled = false;
  second.nextHandled = false;
  control.LButtonDownEvent.Add(aur::MakeEventHandler(&first, &KeyRecorder::OnDown));
  control.LButtonDownEvent.Add(aur::MakeEventHandler(&second, &KeyRecorder::OnDown));
  // The negative x checks that coordinates are taken as signed words: -5 is stored as 0xFFFB,
  // which would read as 65531 if it were widened without its sign.
  SendMessageW(control.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, 7));
  EXPECT_EQ(first.seenHandled, std::vector<bool>{true});
  EXPECT_EQ(second.seenHandled, std::vector<bool>{false});
  EXPECT_EQ(second.point.x, -5);
  EXPECT_EQ(second.point.y, 7);
  EXPECT_EQ(second.flags, static_cast<uint32_t>(MK_LBUTTON));
  EXPECT_EQ(RecordedControlMessages(), std::vector<UINT>{WM_LBUTTONDOWN});

  // The first handler still answers false. Only the second answer changes, and that alone keeps
  // the click from the native procedure.
  second.nextHandled = true;
  RecordedControlMessages().clear();
  SendMessageW(control.GetHwnd(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(RecordedControlMessages().empty());
}

TEST_F(WindowTemplatesTest, EventListOwnsAndRemovesItsHandlers)
{
  aur::CEvent<CWin32Args> event;
  KeyRecorder recorder;
  event.Add(aur::MakeEventHandler(&recorder, &KeyRecorder::OnKey));
  // Equal handlers are not merged: the same object and method registered twice are called twice,
  // hence two keys after one Raise.
  event.Add(aur::MakeEventHandler(&recorder, &KeyRecorder::OnKey));
  KeyRecorder other;
  event.Add(aur::MakeEventHandler(&other, &KeyRecorder::OnKey));
  event.Raise(CWin32Args(nullptr, 1));
  EXPECT_EQ(recorder.keys.size(), 2u);

  // One probe equal to two registrations removes both; the probe is deleted as asked.
  event.Remove(aur::MakeEventHandler(&recorder, &KeyRecorder::OnKey), true);
  // Removing null must leave the list as it is; the handler for other still receives key 2 in the
  // next Raise.
  event.Remove(nullptr, true);
  event.Raise(CWin32Args(nullptr, 2));
  EXPECT_EQ(recorder.keys.size(), 2u);
  EXPECT_EQ(other.keys, (std::vector<uint32_t>{1, 2}));

  // Disabling stops Raise but not registration. The handler added meanwhile counts for
  // HasHandlers, misses key 3, and gets key 4 once the event is enabled again, taking recorder
  // from two keys to three.
  event.SetEnabled(false);
  event.Add(aur::MakeEventHandler(&recorder, &KeyRecorder::OnKey));
  event.Raise(CWin32Args(nullptr, 3));
  EXPECT_EQ(other.keys.size(), 2u);
  EXPECT_TRUE(event.HasHandlers());
  event.SetEnabled(true);
  event.Raise(CWin32Args(nullptr, 4));
  EXPECT_EQ(recorder.keys.size(), 3u);

  // Removing a registered handler by itself deletes it once (the sanitizer build checks).
  auto *registered = aur::MakeEventHandler(&other, &KeyRecorder::OnKey);
  event.Add(registered);
  // Here the probe and one list entry are the same object, so freeing both the entry and the probe
  // would delete it twice. The earlier equal registration for other goes too, which leaves the one
  // for recorder to Clear.
  event.Remove(registered, true);
  event.Clear();
  EXPECT_FALSE(event.HasHandlers());
}

// The least an action handler needs: it reports the window it was given, and the action map comes
// from the base class.
class CRecordingActions : public CActionHandler
{
public:
  explicit CRecordingActions(HWND window) : m_window(window) {}
  HWND GetActionWindow() override { return m_window; }

private:
  HWND m_window;
};

class CRecordingMenu : public IMenuHandler
{
public:
  bool OnCommand(UINT command, int *result, const POINT *point) override
  {
    // Noted before the decision, so refused commands show up too. That lets a test prove the menu
    // was asked first even when an action or an ancestor ran the command.
    commands.push_back(command);
    // A plain command carries a result slot and no point.
    return result && !point && command == accept;
  }
  bool OnInitMenuPopup(HMENU menu) override
  {
    menus.push_back(menu);
    return true;
  }

  UINT accept = 0;
  std::vector<UINT> commands;
  std::vector<HMENU> menus;
};

// Builds the chain parent, middle, child, with a menu and actions on the child and actions on the
// parent. The middle window has neither, so it can only pass a command along.
TEST_F(WindowTemplatesTest, CommandsClimbThroughMenuActionsAndAncestors)
{
  CTestWindow middle;
  middle.SetParent(&parent);
  ASSERT_NE(middle.Create(parent.GetHwnd()), nullptr);
  CTestWindow child;
  child.SetParent(&middle);
  ASSERT_NE(child.Create(middle.GetHwnd()), nullptr);

  CRecordingMenu menu;
  child.SetMenuHandler(&menu);
  CRecordingActions childActions(child.GetHwnd());
  int ran = 0;
  // The handler holds ran by reference, so the counter shows both that the action ran and how
  // often.
  childActions.GetActionMap().Add(200, -1, false)->ExecuteHandler = [&](CAurAction *) { ++ran; };
  child.SetActionHandler(&childActions);
  CRecordingActions rootActions(parent.GetHwnd());
  int rootRan = 0;
  rootActions.GetActionMap().Add(300, -1, false)->ExecuteHandler = [&](CAurAction *) { ++rootRan; };
  parent.SetActionHandler(&rootActions);

  menu.accept = 100;
  // The menu accepts 100, which ends the search there. It refuses 200, so that command falls to
  // the child's own actions.
  EXPECT_TRUE(child.ExecuteCommand(100));
  EXPECT_TRUE(child.ExecuteCommand(200));
  EXPECT_EQ(ran, 1);
  // 300 climbs: the child's menu, its actions, the middle window, then the root.
  child.executeCalls.clear();
  EXPECT_TRUE(child.ExecuteCommand(300));
  EXPECT_EQ(rootRan, 1);
  // One entry each shows that the climb visits every ancestor once. The menu list below likewise
  // has one entry per command, in the order they were issued.
  EXPECT_EQ(middle.executeCalls, std::vector<UINT>{300});
  EXPECT_EQ(parent.executeCalls, std::vector<UINT>{300});
  EXPECT_EQ(menu.commands, (std::vector<UINT>{100, 200, 300}));

  // A disabled action passes the command on; nobody takes it at the top.
  rootActions.GetActionMap().Find(300)->SetEnabled(false);
  // The disabled action is still in the map, so finding an entry is not enough to count as
  // executed. The unchanged rootRan confirms that its handler was not called.
  EXPECT_FALSE(child.ExecuteCommand(300));
  EXPECT_EQ(rootRan, 1);

  // A window that does not know WM_APP+21 ends the climb.
  HWND plain = CreateWindowExW(0, L"AurTestRecordingControl", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  CTestWindow orphan;
  // The native parent is a plain window whose procedure hands unknown messages to DefWindowProcW,
  // which answers 0.
  ASSERT_NE(orphan.Create(plain), nullptr);
  EXPECT_FALSE(orphan.ExecuteCommand(300));
  // The child goes first, since destroying the plain window would also destroy its child windows.
  orphan.DestroyWindow();
  DestroyWindow(plain);

  // WM_INITMENUPOPUP tells the menu handler and goes on.
  SendMessageW(child.GetHwnd(), WM_INITMENUPOPUP, 0x1234, 0);
  // The menu value 0x1234 is not a real menu. It is only carried through wParam and compared,
  // never used as a handle.
  ASSERT_EQ(menu.menus.size(), 1u);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(menu.menus[0]), 0x1234u);
}

// In WM_COMMAND the low word of wParam is the identifier, the high word a notification code, and
// lParam the control's window. The cases vary the last two to show that a code rules a message out
// only when a control comes with it.
TEST_F(WindowTemplatesTest, WmCommandIsACommandOnlyWithoutNotificationOrControl)
{
  CTestControl control;
  ASSERT_NE(control.Create(parent.GetHwnd()), nullptr);
  CTestWindow window;
  ASSERT_NE(window.Create(parent.GetHwnd()), nullptr);
  parent.executeCalls.clear();

  // Nobody executes 77: each map offers it once before the default procedure.
  SendMessageW(window.GetHwnd(), WM_COMMAND, MAKEWPARAM(77, 0), 0);
  EXPECT_EQ(window.executeCalls, (std::vector<UINT>{77, 77}));
  // A control notification is not a command.
  window.executeCalls.clear();
  // Identifier 77 again, but with code 5 and a control handle, so ExecuteCommand must not be
  // called at all.
  SendMessageW(window.GetHwnd(), WM_COMMAND, MAKEWPARAM(77, 5), reinterpret_cast<LPARAM>(control.GetHwnd()));
  EXPECT_TRUE(window.executeCalls.empty());
  // With a code but no control it is (an accelerator's code 1).
  SendMessageW(window.GetHwnd(), WM_COMMAND, MAKEWPARAM(78, 1), 0);
  EXPECT_EQ(window.executeCalls, (std::vector<UINT>{78, 78}));

  // The unhandled command reaches the native procedure of a superclassed control.
  RecordedControlMessages().clear();
  SendMessageW(control.GetHwnd(), WM_COMMAND, MAKEWPARAM(79, 0), 0);
  EXPECT_EQ(RecordedControlMessages(), std::vector<UINT>{WM_COMMAND});
}

// Stands in for a window's procedure to count WM_APP+20 requests, then forwards every message to
// the procedure it replaced. The members are static because a window procedure is called without
// an object.
struct AcceleratorCounter
{
  static LRESULT CALLBACK Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    if (uMsg == WM_APP + 20)
      ++count;
    return CallWindowProcW(super, hWnd, uMsg, wParam, lParam);
  }
  static inline int count = 0;
  static inline WNDPROC super = nullptr;
};

TEST_F(WindowTemplatesTest, AcceleratorRequestsClimbOnlyWhenAskedTo)
{
  CTestWindow child;
  child.SetParent(&parent);
  ASSERT_NE(child.Create(parent.GetHwnd()), nullptr);
  MSG msg{child.GetHwnd(), WM_KEYDOWN, 'Q', 0, 0, {}};

  // The previous procedure has to be kept: Proc forwards to it, and the test puts it back
  // afterwards.
  AcceleratorCounter::super = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      parent.GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AcceleratorCounter::Proc)));
  // With false the request stays within the child, so the parent's counter must not move.
  EXPECT_FALSE(child.TranslateAccelerator(&msg, false));
  EXPECT_EQ(AcceleratorCounter::count, 0);
  // The parent is templated: it answers 1 (not translated), and the climb goes on to the
  // desktop side, where it ends.
  EXPECT_FALSE(child.TranslateAccelerator(&msg, true));
  EXPECT_EQ(AcceleratorCounter::count, 1);
  // Sent directly, the request shows the answer that TranslateAccelerator acts on: 1 means not
  // translated, so the search may continue.
  EXPECT_EQ(SendMessageW(child.GetHwnd(), WM_APP + 20, 1, reinterpret_cast<LPARAM>(&msg)), 1);
  SetWindowLongPtrW(parent.GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AcceleratorCounter::super));

  // Under a plain window the answer 0 ends the search at once.
  HWND plain = CreateWindowExW(0, L"AurTestRecordingControl", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  CTestWindow orphan;
  ASSERT_NE(orphan.Create(plain), nullptr);
  // The result is false here as well, but for another reason: DefWindowProcW's 0 stops the search
  // instead of letting it climb.
  EXPECT_FALSE(orphan.TranslateAccelerator(&msg, true));
  orphan.DestroyWindow();
  DestroyWindow(plain);

  // The ancestor query: a window that does not know WM_APP+28 answers false.
  EXPECT_FALSE(child.QueryParent());
}

// Three workers post 200 closures each, 600 in all. The order is promised per posting thread only;
// how the threads interleave is left open.
TEST_F(WindowTemplatesTest, ClosuresFromThreeThreadsRunInOrderOnTheWindowThread)
{
  constexpr int kPerThread = 200;
  const DWORD uiThread = GetCurrentThreadId();
  std::mutex mutex;
  std::vector<std::pair<int, int>> ran;
  std::atomic<int> wrongThread{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // t and i are captured by value because the loops change them long before the closure
        // runs. The rest is captured by reference and stays alive until the pump has finished.
        EXPECT_TRUE(parent.PostAsyncLambda([&, t, i] {
          if (GetCurrentThreadId() != uiThread)
            ++wrongThread;
          // Not needed while all closures run on the window's thread. It keeps the vector intact
          // if one ever ran elsewhere, so the fault would show in wrongThread and not as a crash.
          std::lock_guard<std::mutex> lock(mutex);
          ran.emplace_back(t, i);
        }));
      }
    });
  }
  // The workers finish before any message is pumped, so posting must not wait for the closure to
  // run; otherwise this join would never return.
  for (auto &worker : workers)
    worker.join();
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return ran.size() == 3 * kPerThread; }, 60000));
  EXPECT_EQ(wrongThread, 0);
  int next[3] = {0, 0, 0};
  for (const auto &[thread, index] : ran) {
    // For example, (0,0), (1,0), (0,1) passes, whereas (0,1) before (0,0) fails. Setting next from
    // the index seen, not by counting, makes a single gap report once instead of failing for all
    // later entries.
    EXPECT_EQ(index, next[thread]) << thread;
    next[thread] = index + 1;
  }
  EXPECT_EQ(aur::PendingAsyncClosures(parent.GetHwnd()), 0u);
}

TEST_F(WindowTemplatesTest, ClosuresForAGoneWindowNeverRunAndAreFreed)
{
  // Each stored closure holds a copy of the token, so its use count tells how many closures are
  // still alive.
  auto token = std::make_shared<int>(0);
  CTestWindow target;
  ASSERT_NE(target.Create(nullptr), nullptr);
  // The handle is kept aside because it is used again after the window is destroyed.
  HWND hWnd = target.GetHwnd();
  bool ran = false;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(aur::PostAsyncLambda(hWnd, [&ran, token] { ran = true; }));
  });
  worker.join();
  // Five waiting closures plus the local token make 6. The worker itself captured the token by
  // reference and adds nothing.
  EXPECT_EQ(token.use_count(), 6);
  target.DestroyWindow();
  // Freed with the window, before any message was retrieved.
  EXPECT_EQ(token.use_count(), 1);
  // Retrieves whatever messages are left, to show that none of them leads to a closure that was
  // already freed.
  ASSERT_TRUE(aur::testing::PumpUntilIdle());
  EXPECT_FALSE(ran);

  // A post that fails frees the closure at once.
  EXPECT_FALSE(aur::PostAsyncLambda(hWnd, [token] {}));
  // A null handle needs a refusal of its own: PostMessageW would accept it and post to the calling
  // thread.
  EXPECT_FALSE(aur::PostAsyncLambda(nullptr, [token] {}));
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(aur::PendingAsyncClosures(nullptr), 0u);
}

// Posts a closure from its last message, when the window still exists but its closures were
// already discarded.
class CPostingToItselfAtTheEnd : public CTestWindow
{
public:
  void OnFinalMessage(HWND hWnd) override
  {
    // Copies the token into the closure instead of capturing this, so a closure that was not freed
    // would show in the use count.
    posted = aur::PostAsyncLambda(hWnd, [token = token] {});
  }

  std::shared_ptr<int> token = std::make_shared<int>(0);
  // Starts as true, so finding false afterwards proves both that OnFinalMessage ran and that the
  // post was refused.
  bool posted = true;
};

TEST_F(WindowTemplatesTest, AClosurePostedAsTheWindowEndsIsRefusedAndFreed)
{
  CPostingToItselfAtTheEnd target;
  ASSERT_NE(target.Create(nullptr), nullptr);
  HWND hWnd = target.GetHwnd();
  target.DestroyWindow();
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_FALSE(target.posted);
  // Only the member itself still holds the token, so the refused closure and its copy are gone.
  EXPECT_EQ(target.token.use_count(), 1);
  EXPECT_EQ(aur::PendingAsyncClosures(nullptr), 0u);

  // The next window takes closures as usual.
  bool ran = false;
  // Refusal belongs to the window that ended, not to the thread: parent, on the same thread, still
  // accepts and runs closures.
  ASSERT_TRUE(parent.PostAsyncLambda([&] { ran = true; }));
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return ran; }));
}

TEST_F(WindowTemplatesTest, ForeignOrFailingClosuresDoNotEscapeTheWindowProcedure)
{
  // A WM_APP+50 that PostAsyncLambda did not send is ignored, whatever its lParam.
  int dummy = 0;
  // The lParam is a valid address but not a closure. Treating it as one would call through an int,
  // so the procedure has to recognise its own posts first.
  EXPECT_EQ(SendMessageW(parent.GetHwnd(), WM_APP + 50, 0, reinterpret_cast<LPARAM>(&dummy)), 0);
  EXPECT_EQ(SendMessageW(parent.GetHwnd(), WM_APP + 50, 0, 0), 0);

  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  // The log manager is installed before the closures are posted so that their failures can be
  // counted.
  GetAppContext()->SetLogMgr(log);
  bool after = false;
  // Three kinds of failure follow: a standard exception, a thrown int that is not derived from
  // std::exception, and an empty std::function, which throws std::bad_function_call when called.
  ASSERT_TRUE(parent.PostAsyncLambda([] { throw std::runtime_error("closure failed"); }));
  ASSERT_TRUE(parent.PostAsyncLambda([] { throw 7; }));
  ASSERT_TRUE(parent.PostAsyncLambda(std::function<void()>()));
  // Closures run in posting order, so once this last one has run, the three failing ones are done
  // and their log entries can be counted.
  ASSERT_TRUE(parent.PostAsyncLambda([&] { after = true; }));
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return after; }));
  EXPECT_EQ(aur::PendingAsyncClosures(nullptr), 0u);
  int32_t counts[3] = {};
  log->GetCounts(&counts[0], &counts[1], &counts[2]);
  EXPECT_EQ(counts[0], 3) << "each failed closure, the empty one too, is logged as an error";
  // The application context lets go of the manager before the test releases it, so the context is
  // not left pointing at a released object.
  GetAppContext()->SetLogMgr(nullptr);
  log->Release();
}

} // namespace
