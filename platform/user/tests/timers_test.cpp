// Window and thread timers.
#include "window_test_support.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace aur::test;
using namespace std::chrono_literals;

namespace {

// Checks timers by setting real ones with short periods and watching what comes out of the message
// queue. Messages are pulled and dispatched by hand, and the outcome is read from the pulled
// messages, from the recorder window's log, or from the counters that CountingTimerProc fills.
// Those counters are globals that outlive a test, so a test that counts calls zeroes g_callbacks
// first.
class TimersTest : public ::testing::Test
{
protected:
  void TearDown() override { CleanWindows(); }
};

std::atomic<int> g_callbacks{0};
std::atomic<DWORD> g_callbackThread{0};

VOID CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD)
{
  if (message == WM_TIMER) {
    ++g_callbacks;
    g_callbackThread = GetCurrentThreadId();
  }
}

TEST_F(TimersTest, TimersFireInTheOrderTheyFallDueOnTheOwningThread)
{
  std::vector<UINT_PTR> order;
  DWORD timerThread = 0;
  DWORD workerThread = 0;
  std::thread worker([&] {
    workerThread = GetCurrentThreadId();
    HWND hwnd = CreateRecorder(WS_POPUP);
    // Periods of 90, 30 and 60 ms for ids 1, 2 and 3 make the due order 2, 3, 1, which matches
    // neither the ids nor the order of creation.
    EXPECT_EQ(SetTimer(hwnd, 1, 90, nullptr), 1u);
    EXPECT_EQ(SetTimer(hwnd, 2, 30, nullptr), 2u);
    EXPECT_EQ(SetTimer(hwnd, 3, 60, nullptr), 3u);
    MSG msg;
    while (order.size() < 3 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER && msg.hwnd == hwnd) {
        order.push_back(msg.wParam);
        // Timers repeat: left alive, id 2 would fall due again at 60 ms and could take one of the
        // three places in the order.
        KillTimer(hwnd, msg.wParam);
      }
      DispatchMessageW(&msg);
    }
    for (const Recorded &r : CMessageLog::Instance().Entries())
      if (r.message == WM_TIMER)
        timerThread = r.thread;
    DestroyWindow(hwnd);
  });
  worker.join();
  EXPECT_EQ(order, (std::vector<UINT_PTR>{2, 3, 1}));
  EXPECT_EQ(timerThread, workerThread);
}

TEST_F(TimersTest, AThreadTimerCallsItsCallbackThroughDispatch)
{
  g_callbacks = 0;
  // Without a window the id passed in is ignored and a new one is returned, so KillTimer needs the
  // returned value.
  const UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
  ASSERT_NE(id, 0u);
  const UINT_PTR second = SetTimer(nullptr, 0, 10, CountingTimerProc);
  EXPECT_NE(second, id);
  MSG msg;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (g_callbacks < 2 && std::chrono::steady_clock::now() < deadline) {
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER) {
        EXPECT_EQ(msg.hwnd, nullptr);
      }
      DispatchMessageW(&msg);
    }
  }
  EXPECT_GE(g_callbacks, 2);
  EXPECT_EQ(g_callbackThread, GetCurrentThreadId());
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_TRUE(KillTimer(nullptr, second));
  EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST_F(TimersTest, OnlyARegisteredCallbackIsCalled)
{
  // A WM_TIMER posted with a function address runs nothing unless a timer names it.
  g_callbacks = 0;
  HWND hwnd = CreateRecorder(WS_POPUP);
  // A real WM_TIMER also carries its callback in lParam; only the registration of id 5 is lacking
  // here.
  MSG forged{hwnd, WM_TIMER, 5, reinterpret_cast<LPARAM>(&CountingTimerProc), 0, {}};
  DispatchMessageW(&forged);
  EXPECT_EQ(g_callbacks, 0);
  // Ten seconds keeps the timer itself from falling due, so the single call counted comes from the
  // forged message.
  ASSERT_TRUE(SetTimer(hwnd, 5, 10000, CountingTimerProc));
  DispatchMessageW(&forged);
  EXPECT_EQ(g_callbacks, 1);
}

TEST_F(TimersTest, ATimerThatFellBehindFiresOnce)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  ASSERT_TRUE(SetTimer(hwnd, 9, 10, nullptr));
  // Ten periods pass with no message fetched.
  std::this_thread::sleep_for(100ms);
  MSG msg;
  int count = 0;
  while (PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE))
    ++count;
  EXPECT_EQ(count, 1);
}

TEST_F(TimersTest, ResettingReplacesAndDestroyingKills)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  ASSERT_TRUE(SetTimer(hwnd, 4, 10, nullptr));
  // The same id again starts the period anew.
  ASSERT_TRUE(SetTimer(hwnd, 4, 100000, nullptr));
  std::this_thread::sleep_for(50ms);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));

  ASSERT_TRUE(SetTimer(hwnd, 6, 10, nullptr));
  DestroyWindow(hwnd);
  std::this_thread::sleep_for(50ms);
  // The window is gone, so the filter is null and takes in the whole thread's timers.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(SetTimer(hwnd, 7, 10, nullptr));
}

TEST_F(TimersTest, MsgWaitWakesForADueTimer)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  ASSERT_TRUE(SetTimer(hwnd, 1, 20, nullptr));
  // With no handles, WAIT_OBJECT_0 + 0 means that input arrived; running out of time would give
  // WAIT_TIMEOUT.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_TIMER), static_cast<DWORD>(WAIT_OBJECT_0));
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
}

} // namespace
