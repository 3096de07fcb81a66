// A top-level window's pixels read from other threads while its own thread paints.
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
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kUntouched = 0xFEFEFEFE;
constexpr COLORREF kColours[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

uint32_t Pixel(COLORREF c)
{
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool Uniform(const std::vector<uint32_t> &pixels)
{
  return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels[0]; });
}

// Reader threads that copy the whole window one copy after another, as fast as they can,
// and keep what they saw.
class Readers
{
public:
  // Readers that only copy leave no gap between one copy and the next.
  Readers(HWND window, int count, bool check = true)
  {
    for (int i = 0; i < count; ++i)
      m_threads.emplace_back([this, window, check] {
        std::vector<uint32_t> pixels(kWidth * kHeight);
        while (!m_stop) {
          if (!aur::platform::gdi::CopyWindowSurface(window, RECT{0, 0, kWidth, kHeight}, pixels.data(),
                                                     kWidth)) {
            ++m_failed;
            continue;
          }
          if (!check)
            ;
          else if (!Uniform(pixels))
            ++m_torn;
          else if (std::find(std::begin(m_allowed), std::end(m_allowed), pixels[0]) == std::end(m_allowed))
            ++m_foreign;
          ++m_copies;
        }
      });
  }
  ~Readers() { Stop(); }

  // Returns once every reader has copied again after the call (bounded), then stops them.
  void Stop()
  {
    if (m_threads.empty())
      return;
    const int before = m_copies;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_copies < before + static_cast<int>(m_threads.size()) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    m_copiesAfter = m_copies - before;
    m_stop = true;
    for (std::thread &t : m_threads)
      t.join();
    m_threads.clear();
  }

  std::atomic<int> m_copies{0}, m_failed{0}, m_torn{0}, m_foreign{0};
  int m_copiesAfter{0};

private:
  const uint32_t m_allowed[5] = {kWhite, Pixel(kColours[0]), Pixel(kColours[1]), Pixel(kColours[2]),
                                 Pixel(kColours[3])};
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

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
    std::vector<uint32_t> pixels(kWidth * kHeight, kUntouched);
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

// A part of the window lands at its place in the buffer, cut to the stride and the window;
// the rest of the buffer is left as it was, the fourth byte cleared.
TEST_F(WindowSurfaceTest, APartIsCopiedIntoItsPlaceAndNothingElseIsWritten)
{
  PaintAll(kColours[2]);
  struct Case
  {
    RECT area;
    int stride;
    RECT written; // in buffer coordinates
  } cases[] = {
      {{10, 20, 14, 23}, 4, {0, 0, 4, 3}},
      {{10, 20, 14, 23}, 6, {0, 0, 4, 3}},
      {{10, 20, 30, 22}, 8, {0, 0, 8, 2}},                                   // wider than the stride
      {{kWidth - 2, kHeight - 1, kWidth + 3, kHeight + 2}, 5, {0, 0, 2, 1}}, // past the corner
      {{-2, -1, 2, 1}, 4, {2, 1, 4, 2}},                                     // before the corner
      {{-2, 0, 10, 1}, 4, {2, 0, 4, 1}},                                     // before and past the stride
      {{-6, 0, 10, 1}, 4, {0, 0, 0, 0}},                                     // the stride ends first
      {{kWidth, 0, kWidth + 4, 2}, 4, {0, 0, 0, 0}},                         // outside
  };
  for (const Case &c : cases) {
    const int rows = c.area.bottom - c.area.top;
    std::vector<uint32_t> buffer(static_cast<size_t>(rows) * c.stride, kUntouched);
    ASSERT_TRUE(aur::platform::gdi::CopyWindowSurface(window, c.area, buffer.data(), c.stride));
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < c.stride; ++x) {
        const POINT at{x, y};
        const uint32_t expected = PtInRect(&c.written, at) ? Pixel(kColours[2]) : kUntouched;
        EXPECT_EQ(buffer[static_cast<size_t>(y) * c.stride + x], expected)
            << c.area.left << "," << c.area.top << " stride " << c.stride << " at " << x << "," << y;
      }
  }
  uint32_t pixel = 0;
  EXPECT_FALSE(aur::platform::gdi::CopyWindowSurface(window, RECT{0, 0, 1, 1}, nullptr, 1));
  EXPECT_FALSE(aur::platform::gdi::CopyWindowSurface(nullptr, RECT{0, 0, 1, 1}, &pixel, 1));
}

// Each copy is what one released DC left: every pixel the same, one of the colours painted,
// and the last paint is what the readers see at the end.
TEST_F(WindowSurfaceTest, CopiesFromOtherThreadsNeverShowAPaintInPart)
{
  Readers readers(window, 2);
  COLORREF last = 0;
  for (int i = 0; i < 300; ++i)
    PaintAll(last = kColours[i % 4]);
  readers.Stop();

  EXPECT_GE(readers.m_copiesAfter, 2);
  EXPECT_GT(readers.m_copies.load(), 0);
  EXPECT_EQ(readers.m_failed.load(), 0);
  EXPECT_EQ(readers.m_torn.load(), 0);
  EXPECT_EQ(readers.m_foreign.load(), 0);
  const std::vector<uint32_t> shown = Shown();
  EXPECT_TRUE(Uniform(shown));
  EXPECT_EQ(shown[0], Pixel(last));
}

// Readers that copy without a pause cannot hold painting up: every paint gets through while
// they go on copying, and none of them is left out.
TEST_F(WindowSurfaceTest, PaintingGoesOnWhileReadersCopyWithoutPause)
{
  const int count = 4;
  Readers readers(window, count, false);
  for (int i = 0; i < 200; ++i) {
    HDC hdc = GetDC(window);
    ASSERT_TRUE(hdc);
    HBRUSH brush = CreateSolidBrush(kColours[i % 4]);
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(hdc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(window, hdc);
  }
  readers.Stop();
  EXPECT_GE(readers.m_copiesAfter, count);
  EXPECT_EQ(Shown()[kWidth * kHeight - 1], Pixel(kColours[199 % 4]));
}

// A resize swaps the surfaces under the readers: they keep getting copies, and what shows
// afterwards is the new size's paint.
TEST_F(WindowSurfaceTest, ResizingWhileOtherThreadsCopy)
{
  std::atomic<bool> stop{false};
  std::atomic<int> failed{0};
  std::thread reader([&] {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    while (!stop)
      if (!aur::platform::gdi::CopyWindowSurface(window, RECT{0, 0, kWidth, kHeight}, pixels.data(), kWidth))
        ++failed;
  });
  for (int i = 0; i < 60; ++i) {
    const int side = i % 2 ? kWidth : kWidth / 2;
    SetWindowPos(window, nullptr, 0, 0, side, side * kHeight / kWidth,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PaintAll(kColours[i % 4]);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failed.load(), 0);
  const std::vector<uint32_t> shown = Shown();
  EXPECT_EQ(shown[0], Pixel(kColours[59 % 4]));
  EXPECT_EQ(shown[kWidth * kHeight - 1], Pixel(kColours[59 % 4]));
}

} // namespace
