// A top-level window's pixels read from another thread while its own thread paints.
#include "platform/gdi/window_surface.h"
#include "platform/testing/message_pump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr const wchar_t *kClass = L"AurSurfaceTestWindow";
constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr uint32_t kWhite = 0x00FFFFFF;

class WindowSurfaceTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    ASSERT_TRUE(RegisterClassExW(&wc));
    window = CreateWindowExW(0, kClass, L"", WS_POPUP | WS_VISIBLE, 10, 10, kWidth, kHeight, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(window);
    UpdateWindow(window);
    ASSERT_TRUE(aur::testing::PumpUntilIdle());
  }
  void TearDown() override
  {
    DestroyWindow(window);
    aur::testing::PumpUntilIdle();
    UnregisterClassW(kClass, nullptr);
  }

  std::vector<uint32_t> Shown()
  {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xFEFEFE);
    EXPECT_TRUE(
        aur::platform::gdi::CopyWindowSurface(window, RECT{0, 0, kWidth, kHeight}, pixels.data(), kWidth));
    return pixels;
  }

  // One DC fills the window a row at a time, so that a copy taken in between would be torn.
  void PaintAll(COLORREF colour)
  {
    HDC hdc = GetDC(window);
    ASSERT_TRUE(hdc);
    HBRUSH brush = CreateSolidBrush(colour);
    for (int y = 0; y < kHeight; ++y) {
      const RECT row{0, y, kWidth, y + 1};
      FillRect(hdc, &row, brush);
    }
    DeleteObject(brush);
    ReleaseDC(window, hdc);
  }

  HWND window{nullptr};
};

uint32_t Pixel(COLORREF c)
{
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST_F(WindowSurfaceTest, WhatAnOpenDcDrawsShowsWhenItIsReleased)
{
  ASSERT_EQ(Shown()[0], kWhite);
  HDC hdc = GetDC(window);
  ASSERT_TRUE(hdc);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT part{8, 8, 40, 30};
  FillRect(hdc, &part, red);
  DeleteObject(red);
  EXPECT_EQ(Shown()[10 * kWidth + 10], kWhite);
  ReleaseDC(window, hdc);
  const std::vector<uint32_t> shown = Shown();
  EXPECT_EQ(shown[10 * kWidth + 10], 0x00FF0000u);
  EXPECT_EQ(shown[29 * kWidth + 39], 0x00FF0000u);
  EXPECT_EQ(shown[30 * kWidth + 40], kWhite);
  EXPECT_EQ(shown[0], kWhite);
}

// Each copy is what one released DC left: every pixel the same, one of the colours painted.
TEST_F(WindowSurfaceTest, CopiesFromAnotherThreadNeverShowAPaintInPart)
{
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  std::vector<uint32_t> allowed{kWhite};
  for (COLORREF c : colours)
    allowed.push_back(Pixel(c));

  std::atomic<bool> started{false}, stop{false};
  std::atomic<int> copies{0}, failed{0}, torn{0}, foreign{0};
  std::thread reader([&] {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    started = true;
    while (!stop) {
      if (!aur::platform::gdi::CopyWindowSurface(window, RECT{0, 0, kWidth, kHeight}, pixels.data(),
                                                 kWidth)) {
        ++failed;
        continue;
      }
      ++copies;
      for (uint32_t p : pixels)
        if (p != pixels[0]) {
          ++torn;
          break;
        }
      if (std::find(allowed.begin(), allowed.end(), pixels[0]) == allowed.end())
        ++foreign;
    }
  });
  while (!started)
    std::this_thread::yield();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  COLORREF last = 0;
  for (int i = 0; i < 400 && std::chrono::steady_clock::now() < until; ++i)
    PaintAll(last = colours[i % 4]);
  // The reader gets at least one copy after the last paint, however the threads ran.
  const int before = copies;
  while (copies == before && std::chrono::steady_clock::now() < until + std::chrono::seconds(5))
    std::this_thread::yield();
  stop = true;
  reader.join();

  EXPECT_GT(copies.load(), before);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(foreign.load(), 0);
  EXPECT_EQ(Shown()[kWidth * kHeight - 1], Pixel(last));
}

} // namespace
