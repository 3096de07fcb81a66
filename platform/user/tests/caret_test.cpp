// The caret: one per thread, shown over the window's pixels by whoever reads them for showing
// (never drawn into them), blinking on its timer, gone with its window.
#include "platform/gdi/window_surface.h"
#include "platform/testing/message_pump.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
int g_timerMessages = 0;

LRESULT CALLBACK WhiteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_TIMER)
    ++g_timerMessages;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    FillRect(hdc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CaretTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WhiteProc;
    wc.lpszClassName = L"CaretTestWindow";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 10, 10, 100, 60, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    child = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 20, 10, 50, 30, window, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    UpdateWindow(window);
  }
  void TearDown() override
  {
    DestroyCaret();
    DestroyWindow(window);
  }

  // The shown pixels of the top-level window, caret included.
  std::vector<uint32_t> Shown()
  {
    std::vector<uint32_t> pixels(100 * 60);
    RECT all{0, 0, 100, 60};
    EXPECT_TRUE(aur::platform::gdi::CopyWindowSurface(window, all, pixels.data(), 100));
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t> &pixels, int x, int y) { return pixels[y * 100 + x]; }

  HWND window = nullptr;
  HWND child = nullptr;
};

TEST_F(CaretTest, ShownOverThePixelsAndNeverInThem)
{
  ASSERT_TRUE(CreateCaret(child, nullptr, 2, 12));
  ASSERT_TRUE(SetCaretPos(5, 4));
  // Created hidden.
  EXPECT_EQ(At(Shown(), 25, 14), 0xFFFFFFu);
  ASSERT_TRUE(ShowCaret(child));
  std::vector<uint32_t> shown = Shown();
  // Client (5, 4) of the child at (20, 10) of the popup: screen-independent window coordinates.
  EXPECT_EQ(At(shown, 25, 14), 0u);
  EXPECT_EQ(At(shown, 26, 25), 0u);
  EXPECT_EQ(At(shown, 27, 14), 0xFFFFFFu);
  EXPECT_EQ(At(shown, 25, 26), 0xFFFFFFu);

  // The window's own pixels never hold it, so painting under it leaves no trace.
  HDC hdc = GetDC(child);
  EXPECT_EQ(GetPixel(hdc, 5, 4), kWhite);
  ReleaseDC(child, hdc);
  InvalidateRect(child, nullptr, TRUE);
  UpdateWindow(child);
  EXPECT_EQ(At(Shown(), 25, 14), 0u);

  POINT where{};
  ASSERT_TRUE(GetCaretPos(&where));
  EXPECT_EQ(where.x, 5);
  EXPECT_EQ(where.y, 4);

  // Hiding counts; the caret comes back after as many shows.
  HideCaret(child);
  HideCaret(nullptr);
  EXPECT_EQ(At(Shown(), 25, 14), 0xFFFFFFu);
  ShowCaret(child);
  EXPECT_EQ(At(Shown(), 25, 14), 0xFFFFFFu);
  ShowCaret(child);
  EXPECT_EQ(At(Shown(), 25, 14), 0u);

  // Clipped to the caret window's client area.
  SetCaretPos(49, 25);
  shown = Shown();
  EXPECT_EQ(At(shown, 69, 35), 0u);
  EXPECT_EQ(At(shown, 70, 35), 0xFFFFFFu);
  EXPECT_EQ(At(shown, 69, 40), 0xFFFFFFu);
}

TEST_F(CaretTest, BlinksOnItsTimerUnseenByTheWindow)
{
  ASSERT_TRUE(CreateCaret(window, nullptr, 1, 10));
  ShowCaret(window);
  EXPECT_EQ(At(Shown(), 0, 0), 0u);
  const UINT blink = GetCaretBlinkTime();
  EXPECT_EQ(blink, 530u);
  std::vector<bool> phases;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 3 * blink) {
    aur::testing::PumpFor(20);
    const bool on = At(Shown(), 0, 0) == 0u;
    if (phases.empty() || phases.back() != on)
      phases.push_back(on);
  }
  ASSERT_GE(phases.size(), 3u) << "the caret did not blink";
  EXPECT_EQ(g_timerMessages, 0);
  // A move shows it at once.
  SetCaretPos(0, 0);
  EXPECT_EQ(At(Shown(), 0, 0), 0u);
}

TEST_F(CaretTest, OnePerThreadAndGoneWithItsWindow)
{
  ASSERT_TRUE(CreateCaret(window, nullptr, 1, 10));
  ShowCaret(window);
  // A second caret on the thread replaces the first.
  ASSERT_TRUE(CreateCaret(child, reinterpret_cast<HBITMAP>(1), 4, 4));
  EXPECT_FALSE(ShowCaret(window));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(ShowCaret(child));
  std::vector<uint32_t> shown = Shown();
  EXPECT_EQ(At(shown, 0, 0), 0xFFFFFFu);
  // Grey: every other pixel.
  EXPECT_EQ(At(shown, 20, 10), 0u);
  EXPECT_EQ(At(shown, 21, 10), 0xFFFFFFu);

  // Another thread has no caret and may not take this window's.
  std::thread other([&] {
    EXPECT_FALSE(ShowCaret(child));
    EXPECT_FALSE(CreateCaret(child, nullptr, 1, 1));
    POINT p;
    EXPECT_FALSE(GetCaretPos(&p));
  });
  other.join();

  DestroyWindow(child);
  child = nullptr;
  POINT p;
  EXPECT_FALSE(GetCaretPos(&p));
  EXPECT_FALSE(DestroyCaret());
}

} // namespace
