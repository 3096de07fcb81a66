// The caption's close box on a real X server (an Xvfb of the test's own), clicked with xdotool
// as a user would: a window that asks before it closes, answered with Cancel, asks again on the
// next click, however often.
#include "platform/testing/x11/x11_desktop_test.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

std::atomic<int> g_asked{0};
std::atomic<bool> g_closed{false};

LRESULT CALLBACK AskingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_CLOSE:
    ++g_asked;
    if (MessageBoxW(hwnd, L"Save the changes?", L"Closing", MB_YESNOCANCEL | MB_ICONQUESTION) == IDCANCEL)
      return 0;
    g_closed = true;
    DestroyWindow(hwnd);
    return 0;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class NonClientX11 : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    g_asked = 0;
    g_closed = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = AskingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"NonClientX11Asking";
    RegisterClassExW(&wc);
    m_window = CreateWindowExW(0, wc.lpszClassName, L"Asking", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    Shown(m_window);
  }

  void TearDown() override
  {
    if (IsWindow(m_window))
      DestroyWindow(m_window);
    CX11DesktopTest::TearDown();
  }

  // The middle of the caption's close box, in screen coordinates.
  POINT CloseBox() const
  {
    RECT rect{};
    GetWindowRect(m_window, &rect);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    return POINT{rect.right - frame - GetSystemMetrics(SM_CXSIZE) / 2,
                 rect.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2};
  }

  HWND m_window{nullptr};
};

TEST_F(NonClientX11, TheCloseBoxAsksAgainAfterTheQuestionWasCancelled)
{
  // The driver clicks and answers while this thread sits in the box's modal loop.
  std::vector<std::wstring> questions;
  std::atomic<bool> done{false};
  std::thread driver([&] {
    for (int round = 0; round < 3; ++round) {
      const int before = g_asked;
      if (!ClickAt(CloseBox()) || !WaitUntil([&] { return g_asked > before; }, std::chrono::seconds(10)))
        break;
      if (round < 2) {
        // Escape, as quickly as a hand that knows the box: the next click comes well within the
        // double-click time of the one that asked.
        HWND box = WaitForTopLevel(L"Closing", std::chrono::seconds(10), m_window);
        if (!box)
          break;
        questions.push_back(WindowTexts(box));
        if (!Keys({"Escape"}) || !WaitUntil([&] { return IsWindowEnabled(m_window) != FALSE; }))
          break;
      } else {
        questions.push_back(AnswerBox(L"Closing", IDNO));
      }
    }
    done = true;
  });
  EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  driver.join();
  EXPECT_EQ(g_asked, 3) << "each click on the close box asks";
  ASSERT_EQ(questions.size(), 3u);
  for (const std::wstring &text : questions)
    EXPECT_NE(text.find(L"Save the changes?"), std::wstring::npos);
  EXPECT_TRUE(RunUntil([&] { return g_closed.load(); }, std::chrono::seconds(10))) << "No closes the window";
}

} // namespace
