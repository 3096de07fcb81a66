// The test driver: pumping, finding windows, the tree dump, message boxes and the screen.
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_setup.h"
#include "platform/testing/window_dump.h"
#include "platform/testing/window_finder.h"
#include "platform/user/tests/window_test_support.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace aur::test;
using namespace aur::testing;

namespace {

class DriverTest : public ::testing::Test
{
protected:
  void TearDown() override { CleanWindows(); }
};

TEST_F(DriverTest, PumpUntilIdleRunsEverythingThatIsWaiting)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_VISIBLE);
  // Static, so that the hook can use it without a capture; reset in case the test is repeated in
  // one process.
  static int chain = 0;
  chain = 0;
  // A message that posts another until five have run.
  RecorderHook() = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT &) {
    // The first post and four reposts make five: the fifth message raises chain to 5, and 5 < 5
    // stops the chain.
    if (message == WM_USER && ++chain < 5)
      PostMessageW(hwnd, WM_USER, 0, 0);
    return false;
  };
  PostMessageW(hwnd, WM_USER, 0, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
  EXPECT_TRUE(PumpUntilIdle());
  EXPECT_EQ(chain, 5);
  // No update region is left, so the pump counted painting as work and did it before reporting
  // idle.
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
  // One that never stops is reported.
  RecorderHook() = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT &) {
    if (message == WM_USER)
      PostMessageW(hwnd, WM_USER, 0, 0);
    return false;
  };
  PostMessageW(hwnd, WM_USER, 0, 0);
  // This wait runs its full length, hence the short limit.
  EXPECT_FALSE(PumpUntilIdle(100));
  RecorderHook() = nullptr;
}

TEST_F(DriverTest, PumpForLetsTimersRun)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  SetTimer(hwnd, 1, 10, nullptr);
  PumpFor(200);
  // A 10 ms timer could fire some 20 times in 200 ms. Asking for two leaves room for a slow
  // machine and still shows that the pump goes on after the first.
  EXPECT_GE(CMessageLog::Instance().Messages(hwnd, {WM_TIMER}).size(), 2u);
}

TEST_F(DriverTest, WaitForThreadIdleSeesAnotherThreadCatchUp)
{
  // The promise hands over the window and also orders threadId: the worker writes it before
  // set_value, and the test reads it after get returns.
  std::promise<HWND> created;
  std::atomic<int> handled{0};
  std::atomic<bool> stop{false};
  RecorderHook() = [&handled](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
    if (message == WM_USER) {
      // Ten messages take at least 50 ms this way, so the wait below normally starts with work
      // still pending; returning too early would show as a count under 10.
      Sleep(5);
      ++handled;
    }
    return false;
  };
  DWORD threadId = 0;
  std::thread worker([&] {
    threadId = GetCurrentThreadId();
    created.set_value(CreateRecorder(WS_POPUP));
    MSG msg;
    while (!stop && GetMessageW(&msg, nullptr, 0, 0) > 0)
      DispatchMessageW(&msg);
  });
  HWND hwnd = created.get_future().get();
  for (int i = 0; i < 10; ++i)
    PostMessageW(hwnd, WM_USER, 0, 0);
  EXPECT_TRUE(WaitForThreadIdle(threadId));
  EXPECT_EQ(handled, 10);
  // The flag alone would not wake a worker blocked in GetMessageW; WM_QUIT makes that call return
  // 0. The join must come before the locals the worker uses by reference go away.
  stop = true;
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  worker.join();
}

TEST_F(DriverTest, WindowsAreFoundByClassTextAndId)
{
  HWND top = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{10, 10, 200, 200}, 0, 0, L"Settings");
  HWND ok = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 80, 30}, IDOK, 0, L"OK");
  HWND cancel = CreateRecorder(WS_CHILD, top, RECT{90, 10, 160, 30}, IDCANCEL, 0, L"Cancel");
  EXPECT_EQ(FindWindowByText(L"Settings"), top);
  // Cancel is a child created without WS_VISIBLE, so this also shows that a search without a
  // parent goes below the top level and accepts hidden windows.
  EXPECT_EQ(FindWindowByText(L"Cancel"), cancel);
  EXPECT_EQ(FindWindowById(top, IDOK), ok);
  // The case differs from the registered name on purpose. The parent has the same class but is not
  // returned, as the search covers only what is under it.
  EXPECT_EQ(FindWindowByClass(L"aurtestrecorder", top), ok);
  WindowQuery query;
  query.className = L"AurTestRecorder";
  query.visibleOnly = true;
  // visibleOnly leaves out the hidden Cancel button, so one window remains.
  EXPECT_EQ(FindWindows(query, top), (std::vector<HWND>{ok}));
  query.text = L"Nothing";
  EXPECT_EQ(FindWindowMatching(query), nullptr);
}

TEST_F(DriverTest, TheTreeDumpShowsEveryWindowUnderItsParent)
{
  HWND top = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{10, 20, 210, 120}, 0, 0, L"Main");
  CreateRecorder(WS_CHILD | WS_VISIBLE | WS_DISABLED, top, RECT{5, 6, 55, 26}, 42, 0, L"Child");
  const std::wstring dump = DumpWindowTree(top);
  // Sizes come from the rectangles: 210 - 10 by 120 - 20 is 200x100, and the child's place is
  // relative to its parent. The child's style is WS_CHILD 0x40000000, WS_VISIBLE 0x10000000 and
  // WS_DISABLED 0x08000000, together 0x58000000.
  EXPECT_EQ(dump,
            L"\"AurTestRecorder\" \"Main\" id=0 at (10,20) 200x100 style=0x90000000 visible focus\n"
            L"  \"AurTestRecorder\" \"Child\" id=42 at (5,6) 50x20 style=0x58000000 visible disabled\n");
  // Message-only windows do not hang under the desktop, so the full dump has to list them as well,
  // with a mark.
  CreateRecorder(WS_CHILD, HWND_MESSAGE, RECT{0, 0, 0, 0}, 0, 0, L"Quiet");
  const std::wstring all = DumpWindowTree();
  EXPECT_NE(all.find(L"[message-only] \"AurTestRecorder\" \"Quiet\""), std::wstring::npos);
  EXPECT_NE(all.find(L"\"Main\""), std::wstring::npos);
}

TEST_F(DriverTest, MessageBoxesAreRecordedAndAnsweredOnAnyThread)
{
  // Without a handler nothing can show a box, and MessageBoxW says so.
  EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  HWND owner = CreateRecorder(WS_POPUP | WS_VISIBLE);
  CMessageBoxCapture capture(IDNO);
  // Used up by the first box; the worker's box then finds the queue empty and gets the default
  // IDNO.
  capture.QueueAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(owner, L"Save?", L"Question", MB_YESNO | MB_ICONQUESTION), IDYES);
  int fromWorker = 0;
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    fromWorker = MessageBoxW(owner, L"Again?", nullptr, MB_YESNO);
  });
  // Joined before fromWorker and workerId are read, as both are plain variables written by the
  // worker.
  worker.join();
  EXPECT_EQ(fromWorker, IDNO);
  ASSERT_TRUE(capture.WaitForCount(2));
  auto requests = capture.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].owner, owner);
  EXPECT_EQ(requests[0].text, L"Save?");
  EXPECT_EQ(requests[0].caption, L"Question");
  EXPECT_EQ(requests[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // The worker passed a null caption, for which MessageBoxW uses its default title.
  EXPECT_EQ(requests[1].caption, L"Error");
  EXPECT_EQ(requests[1].threadId, workerId);
}

TEST_F(DriverTest, TheScreenCanBeSetForATest)
{
  {
    // The work area ends 30 pixels above the bottom of the screen, so that a mix-up of the two
    // rectangles shows in the checks below.
    CScreenScope screen(1024, 768, RECT{0, 0, 1024, 738});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 768);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.bottom, 738);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(desktop.right, 1024);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    EXPECT_EQ(info.rcWork.bottom, 738);
    // A maximised window fills the work area.
    HWND hwnd = CreateRecorder(WS_OVERLAPPEDWINDOW);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // The sizing frame of a maximised window hangs over the work area's edge, here by 4 pixels:
    // 738 + 4 = 742.
    EXPECT_EQ(rect.bottom, 738 + 4);
  }
  // The inner block has ended, so the scope's destructor has restored the width that was in force
  // before the test.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

} // namespace
