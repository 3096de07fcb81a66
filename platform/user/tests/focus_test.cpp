// Focus, activation, capture, the enabled state and the CBT hook.
#include "window_test_support.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace aur::test;

namespace {

class FocusTest : public ::testing::Test
{
protected:
  // Windows and capture belong to the thread and not to the test, so what is left over would
  // change the state the next test starts from.
  void TearDown() override
  {
    CleanWindows();
    ReleaseCapture();
  }
};

using Step = std::pair<HWND, UINT>;

TEST_F(FocusTest, TheFocusMovesWithKillFocusBeforeSetFocus)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 20, 20}, 1);
  HWND b = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{30, 0, 50, 20}, 2);
  // Creating a visible top-level window also activates it and gives it the focus.
  EXPECT_EQ(GetFocus(), top);
  SetFocus(a);
  // Static, so the hook below can write to it without a capture.
  static HWND focusDuringKill = nullptr;
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
    if (message == WM_KILLFOCUS)
      focusDuringKill = GetFocus();
    return false;
  };
  // Drops the messages from creating the windows and focusing the first child, so the log holds
  // just the one change.
  CMessageLog::Instance().Clear();
  EXPECT_EQ(SetFocus(b), a);
  auto entries = CMessageLog::Instance().Entries();
  std::vector<Recorded> focus;
  for (const Recorded &r : entries)
    if (r.message == WM_KILLFOCUS || r.message == WM_SETFOCUS)
      focus.push_back(r);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].hwnd, a);
  EXPECT_EQ(focus[0].message, static_cast<UINT>(WM_KILLFOCUS));
  // The wParam names the other side: the window gaining the focus for WM_KILLFOCUS, the one losing
  // it for WM_SETFOCUS.
  EXPECT_EQ(reinterpret_cast<HWND>(focus[0].wParam), b);
  EXPECT_EQ(focus[1].hwnd, b);
  EXPECT_EQ(focus[1].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(focus[1].wParam), a);
  // The focus has already changed when the old window hears of it, so GetFocus inside WM_KILLFOCUS
  // returns the new one.
  EXPECT_EQ(focusDuringKill, b);
  EXPECT_EQ(GetFocus(), b);
  // Setting the focus where it is sends nothing.
  CMessageLog::Instance().Clear();
  EXPECT_EQ(SetFocus(b), b);
  EXPECT_TRUE(CMessageLog::Instance().Messages(nullptr, {WM_KILLFOCUS, WM_SETFOCUS}).empty());
}

TEST_F(FocusTest, ShowingATopLevelWindowActivatesItAndDeactivatesThePreviousOne)
{
  HWND first = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetForegroundWindow(), first);
  HWND second = CreateRecorder(WS_OVERLAPPEDWINDOW);
  CMessageLog::Instance().Clear();
  ShowWindow(second, SW_SHOW);
  // The old window goes through its whole deactivation, loss of focus included, before the new one
  // gets its first activation message.
  EXPECT_EQ(CMessageLog::Instance().Sequence(
                {WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS}),
            (std::vector<Step>{{second, WM_SHOWWINDOW},
                               {first, WM_NCACTIVATE},
                               {first, WM_ACTIVATE},
                               {first, WM_KILLFOCUS},
                               {second, WM_NCACTIVATE},
                               {second, WM_ACTIVATE},
                               {second, WM_SETFOCUS}}));
  for (const Recorded &r : CMessageLog::Instance().Entries()) {
    if (r.message == WM_ACTIVATE && r.hwnd == first) {
      // The low word of wParam tells the state, and lParam names the other window of the pair.
      EXPECT_EQ(LOWORD(r.wParam), WA_INACTIVE);
      EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), second);
    }
    if (r.message == WM_ACTIVATE && r.hwnd == second) {
      EXPECT_EQ(LOWORD(r.wParam), WA_ACTIVE);
      EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), first);
    }
  }
  EXPECT_EQ(GetActiveWindow(), second);
  // The first child of the desktop is the top of the Z order, so activation has also raised the
  // window.
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), second);
  // SW_SHOWNA leaves the activation alone.
  HWND third = CreateRecorder(WS_OVERLAPPEDWINDOW);
  ShowWindow(third, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), second);
  // Destroying the active window hands the activation on.
  DestroyWindow(second);
  // Both other windows are still visible. Which of them takes over is left open; it must just be
  // one that exists.
  EXPECT_NE(GetActiveWindow(), nullptr);
  EXPECT_NE(GetActiveWindow(), second);
}

TEST_F(FocusTest, DestroyingAnOwnedActiveWindowActivatesItsOwner)
{
  HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Activated after the owner, so it would be the natural heir if ownership did not count.
  HWND other = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND popup = CreateRecorder(WS_POPUP | WS_VISIBLE, owner);
  ASSERT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(GetLastActivePopup(owner), popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);
  (void)other;
}

HHOOK g_cbt = nullptr;
std::vector<std::pair<int, HWND>> g_cbtSeen;
// The hook code to refuse. Hook codes start at 0, so -1 refuses nothing.
int g_refuse = -1;

// Records each call, refuses the code in g_refuse, and at the first activation centres the window
// on its owner and removes itself.
LRESULT CALLBACK CentringHook(int code, WPARAM wParam, LPARAM lParam)
{
  g_cbtSeen.emplace_back(code, reinterpret_cast<HWND>(wParam));
  // A nonzero answer to a CBT hook forbids the step that is about to happen.
  if (code == g_refuse)
    return 1;
  if (code == HCBT_ACTIVATE) {
    // As a message box centres itself on its owner: move, then leave the chain.
    HWND box = reinterpret_cast<HWND>(wParam);
    HWND owner = GetWindow(box, GW_OWNER);
    RECT ownerRect{}, boxRect{};
    if (owner && GetWindowRect(owner, &ownerRect) && GetWindowRect(box, &boxRect)) {
      const int w = boxRect.right - boxRect.left, h = boxRect.bottom - boxRect.top;
      MoveWindow(box, (ownerRect.left + ownerRect.right) / 2 - w / 2,
                 (ownerRect.top + ownerRect.bottom) / 2 - h / 2, w, h, FALSE);
    }
    // Removed from inside its own call, so the activation is the last entry in g_cbtSeen; the
    // focus change that follows is not recorded.
    UnhookWindowsHookEx(g_cbt);
    g_cbt = nullptr;
    return 0;
  }
  return CallNextHookEx(g_cbt, code, wParam, lParam);
}

TEST_F(FocusTest, ACbtHookSeesTheActivationOfAWindowItCanMove)
{
  // Created before the hook is set, so it does not appear in the record.
  HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  g_cbtSeen.clear();
  g_refuse = -1;
  // Limited to this thread and living in this process, so no module is needed.
  g_cbt = SetWindowsHookExW(WH_CBT, CentringHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_cbt);
  HWND box = CreateRecorder(WS_POPUP | WS_CAPTION | WS_VISIBLE, owner, RECT{0, 0, 100, 50});
  ASSERT_TRUE(box);
  ASSERT_GE(g_cbtSeen.size(), 2u);
  EXPECT_EQ(g_cbtSeen.front(), std::make_pair(static_cast<int>(HCBT_CREATEWND), box));
  EXPECT_EQ(g_cbtSeen.back(), std::make_pair(static_cast<int>(HCBT_ACTIVATE), box));
  RECT rect{};
  GetWindowRect(box, &rect);
  // The owner's centre is (300, 250) and the box is 100 by 50, which puts its corner at 300 - 50 =
  // 250 and 250 - 25 = 225.
  EXPECT_EQ(rect.left, 250);
  EXPECT_EQ(rect.top, 225);
  EXPECT_EQ(rect.right, 350);
  EXPECT_EQ(GetActiveWindow(), box);
  EXPECT_EQ(g_cbt, nullptr);
}

TEST_F(FocusTest, ACbtHookMayRefuseCreationDestructionAndFocus)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10});
  // One hook serves all the steps below, because it reads g_refuse anew at each call.
  HHOOK hook = SetWindowsHookExW(
      WH_CBT, [](int code, WPARAM, LPARAM) -> LRESULT { return code == g_refuse ? 1 : 0; }, nullptr,
      GetCurrentThreadId());
  ASSERT_TRUE(hook);
  g_refuse = HCBT_CREATEWND;
  EXPECT_EQ(CreateRecorder(WS_POPUP), nullptr);
  g_refuse = HCBT_DESTROYWND;
  EXPECT_FALSE(DestroyWindow(child));
  EXPECT_TRUE(IsWindow(child));
  g_refuse = HCBT_SETFOCUS;
  // A refused change returns null and leaves the focus where it was, on the top window.
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_EQ(GetFocus(), top);
  g_refuse = -1;
  EXPECT_EQ(SetFocus(child), top);
  // The hook belongs to the thread and would otherwise still be called in later tests.
  UnhookWindowsHookEx(hook);
}

TEST_F(FocusTest, CaptureChangesAreReported)
{
  HWND a = CreateRecorder(WS_POPUP | WS_VISIBLE);
  HWND b = CreateRecorder(WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  CMessageLog::Instance().Clear();
  EXPECT_EQ(SetCapture(b), a);
  auto entries = CMessageLog::Instance().Entries();
  auto changed = std::find_if(entries.begin(), entries.end(),
                              [](const Recorded &r) { return r.message == WM_CAPTURECHANGED; });
  ASSERT_NE(changed, entries.end());
  // The window that loses the capture is told, with the new holder in lParam.
  EXPECT_EQ(changed->hwnd, a);
  EXPECT_EQ(reinterpret_cast<HWND>(changed->lParam), b);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  // The one message comes from the release; gaining the capture sent none.
  EXPECT_EQ(CMessageLog::Instance().Messages(b, {WM_CAPTURECHANGED}).size(), 1u);
}

TEST_F(FocusTest, DisablingAWindowTakesTheFocusFromIt)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10});
  SetFocus(child);
  CMessageLog::Instance().Clear();
  // The result tells whether the window was disabled before: no here, yes for the next two calls.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  // Nobody has the focus now; it does not pass to the parent as it does when a focused child is
  // hidden.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(child, FALSE));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  // The two WM_ENABLE come from the first disabling and the enabling. Disabling a second time
  // changes nothing and sends nothing.
  EXPECT_EQ(CMessageLog::Instance().Messages(child, {WM_CANCELMODE, WM_KILLFOCUS, WM_ENABLE}),
            (std::vector<UINT>{WM_CANCELMODE, WM_KILLFOCUS, WM_ENABLE, WM_ENABLE}));
}

TEST_F(FocusTest, HidingTheFocusedChildGivesTheFocusToItsParent)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10});
  SetFocus(child);
  // Returns whether the window was visible before, hence true now and false for the repeated call
  // below.
  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  EXPECT_EQ(GetFocus(), top);
  EXPECT_FALSE(ShowWindow(child, SW_HIDE));
}

TEST_F(FocusTest, AttachedThreadsShareTheirFocus)
{
  HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  std::promise<HWND> created;
  std::atomic<bool> stop{false};
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    HWND own = CreateRecorder(WS_POPUP | WS_VISIBLE);
    // Set once the window exists. Waiting for it also makes workerId, written earlier, ready for
    // the main thread to read.
    created.set_value(own);
    MSG msg;
    // The worker has to keep handling messages, as focus changes from the main thread reach its
    // window. The wait of 10 milliseconds lets it notice the stop flag without any input.
    while (!stop)
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
          DispatchMessageW(&msg);
  });
  HWND other = created.get_future().get();
  // Each thread has its own focus, so a window of another thread is refused until their input is
  // attached.
  EXPECT_EQ(SetFocus(other), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), workerId, TRUE));
  SetActiveWindow(other);
  EXPECT_EQ(GetActiveWindow(), other);
  SetFocus(other);
  EXPECT_EQ(GetFocus(), other);
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), workerId, FALSE));
  // After detaching, each thread has its own focus again, and the worker's window is no longer
  // seen from here.
  EXPECT_NE(GetFocus(), other);
  stop = true;
  worker.join();
  (void)top;
}

TEST_F(FocusTest, AnotherThreadsFocusAndActiveWindowAreReadThroughItsThreadInfo)
{
  std::promise<std::pair<HWND, HWND>> created;
  std::atomic<bool> stop{false};
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    HWND own = CreateRecorder(WS_POPUP | WS_VISIBLE);
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, own, nullptr,
                                 nullptr, nullptr);
    SetActiveWindow(own);
    SetFocus(child);
    // Delivered after the activation and the focus change, so the main thread reads a settled
    // state.
    created.set_value({own, child});
    MSG msg;
    while (!stop)
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
          DispatchMessageW(&msg);
  });
  const auto [own, child] = created.get_future().get();
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Reads the other thread's state by its id, without attaching to it.
  ASSERT_TRUE(GetGUIThreadInfo(workerId, &info));
  EXPECT_EQ(info.hwndActive, own);
  EXPECT_EQ(info.hwndFocus, child);
  EXPECT_EQ(info.hwndCapture, nullptr);
  EXPECT_EQ(GetFocus(), nullptr) << "this thread's own focus is not the other's";

  // The size identifies the structure, so a wrong one is refused before anything is filled in.
  info.cbSize = 0;
  EXPECT_FALSE(GetGUIThreadInfo(workerId, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Restored so that the failure below can come only from the thread having ended.
  info.cbSize = sizeof info;
  stop = true;
  worker.join();
  EXPECT_FALSE(GetGUIThreadInfo(workerId, &info)) << "a thread that has ended";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

} // namespace
