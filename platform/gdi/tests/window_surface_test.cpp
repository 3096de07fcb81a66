// A top-level window's pixels read from other threads while its own thread paints.
#include "platform/gdi/window_surface.h"
#include "platform/testing/message_pump.h"
#include "platform/user/presenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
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

// What the presenter is told was painted.
class PaintedAreas : public aur::platform::user::IPresenter
{
public:
  void WindowPainted(HWND, const RECT &area) override
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_areas.push_back(area);
  }
  std::vector<RECT> Take()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_areas, {});
  }

private:
  std::mutex m_lock;
  std::vector<RECT> m_areas;
};

class PublishedAreaTest : public WindowSurfaceTest
{
protected:
  void SetUp() override
  {
    WindowSurfaceTest::SetUp();
    previous = aur::platform::user::SetPresenter(spy);
    // The window is painted once, so that no DC below makes or resizes its surface.
    PaintAll(kColours[0]);
    spy->Take();
  }
  void TearDown() override
  {
    aur::platform::user::SetPresenter(previous);
    WindowSurfaceTest::TearDown();
  }

  std::shared_ptr<PaintedAreas> spy = std::make_shared<PaintedAreas>();
  std::shared_ptr<aur::platform::user::IPresenter> previous;
};

// Only what the drawing calls changed is published, cut to the window; a DC that draws
// nothing publishes nothing.
TEST_F(PublishedAreaTest, AReleasedDcPublishesWhatItsDrawingTouched)
{
  struct Case
  {
    const char *name;
    void (*draw)(HDC hdc);
    RECT published; // empty: nothing
  };
  const Case cases[] = {
      {"nothing drawn", [](HDC) {}, RECT{}},
      {"a fill",
       [](HDC hdc) {
         const RECT r{8, 8, 40, 30};
         FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       RECT{8, 8, 40, 30}},
      {"two fills",
       [](HDC hdc) {
         const RECT a{8, 8, 20, 20}, b{50, 60, 70, 90};
         FillRect(hdc, &a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         FillRect(hdc, &b, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       RECT{8, 8, 70, 90}},
      {"a fill past the window's edge",
       [](HDC hdc) {
         const RECT r{kWidth - 10, -20, kWidth + 50, 10};
         FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       RECT{kWidth - 10, 0, kWidth, 10}},
      {"a line",
       [](HDC hdc) {
         MoveToEx(hdc, 10, 50, nullptr);
         LineTo(hdc, 60, 50);
       },
       RECT{10, 50, 60, 51}},
      {"a blit",
       [](HDC hdc) {
         HDC memory = CreateCompatibleDC(hdc);
         HBITMAP bitmap = CreateCompatibleBitmap(hdc, 16, 16);
         HGDIOBJ old = SelectObject(memory, bitmap);
         BitBlt(hdc, 30, 40, 16, 16, memory, 0, 0, SRCCOPY);
         SelectObject(memory, old);
         DeleteObject(bitmap);
         DeleteDC(memory);
       },
       RECT{30, 40, 46, 56}},
      {"a pixel", [](HDC hdc) { SetPixel(hdc, 3, 4, RGB(1, 2, 3)); }, RECT{3, 4, 4, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HDC hdc = GetDC(window);
    ASSERT_TRUE(hdc);
    c.draw(hdc);
    ReleaseDC(window, hdc);
    const std::vector<RECT> areas = spy->Take();
    if (IsRectEmpty(&c.published)) {
      EXPECT_TRUE(areas.empty());
      continue;
    }
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(EqualRect(&areas[0], &c.published))
        << areas[0].left << "," << areas[0].top << "," << areas[0].right << "," << areas[0].bottom;
  }
  // A text run publishes its cell, not the window.
  HDC hdc = GetDC(window);
  TextOutW(hdc, 20, 20, L"Wg", 2);
  ReleaseDC(window, hdc);
  const std::vector<RECT> areas = spy->Take();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_GE(areas[0].left, 20);
  EXPECT_GE(areas[0].top, 20);
  EXPECT_LT(areas[0].right, 60);
  EXPECT_LT(areas[0].bottom, 50);
  // The run's opaque white cell shows over the red.
  EXPECT_EQ(Shown()[(areas[0].top + 1) * kWidth + areas[0].left], kWhite);
}

// A DC released twice, or from a thread that did not draw, publishes once and harms nothing.
TEST_F(PublishedAreaTest, ADcReleasedTwiceOrElsewherePublishesOnce)
{
  HDC hdc = GetDC(window);
  const RECT r{5, 5, 25, 25};
  FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  int released = 0;
  std::thread([&] { released = ReleaseDC(window, hdc); }).join();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(ReleaseDC(window, hdc), 0);
  EXPECT_EQ(spy->Take().size(), 1u);
  EXPECT_EQ(Shown()[10 * kWidth + 10], 0u);
  // What a stale handle would draw goes nowhere.
  FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(Shown()[10 * kWidth + 10], 0u);
}

// Scrolling moves the pixels that stay in view and leaves only the strip scrolled in to paint.
TEST_F(PublishedAreaTest, ScrollingMovesPixelsAndInvalidatesTheExposedStrip)
{
  HDC hdc = GetDC(window);
  for (int band = 0; band < 4; ++band) {
    HBRUSH brush = CreateSolidBrush(kColours[band]);
    const RECT r{0, band * 30, kWidth, band * 30 + 30};
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
  }
  ReleaseDC(window, hdc);
  ValidateRect(window, nullptr);
  spy->Take();
  RECT update{};
  ScrollWindowEx(window, 0, -30, nullptr, nullptr, nullptr, &update, SW_INVALIDATE);
  const RECT strip{0, kHeight - 30, kWidth, kHeight};
  EXPECT_TRUE(EqualRect(&update, &strip));
  RECT pending{};
  ASSERT_TRUE(GetUpdateRect(window, &pending, FALSE));
  EXPECT_TRUE(EqualRect(&pending, &update));
  std::vector<uint32_t> shown = Shown();
  EXPECT_EQ(shown[5 * kWidth + 7], Pixel(kColours[1]));
  EXPECT_EQ(shown[65 * kWidth + 7], Pixel(kColours[3]));
  const std::vector<RECT> published = spy->Take();
  ASSERT_EQ(published.size(), 1u);
  const RECT kept{0, 0, kWidth, kHeight - 30};
  EXPECT_TRUE(EqualRect(&published[0], &kept));
  // Downwards, with a part still to be painted: the part moves along with the pixels.
  ValidateRect(window, nullptr);
  const RECT stale{0, 0, kWidth, 10};
  InvalidateRect(window, &stale, FALSE);
  ScrollWindowEx(window, 0, 20, nullptr, nullptr, nullptr, &update, SW_INVALIDATE);
  const RECT top{0, 0, kWidth, 20}, topAndMoved{0, 0, kWidth, 30};
  EXPECT_TRUE(EqualRect(&update, &top));
  ASSERT_TRUE(GetUpdateRect(window, &pending, FALSE));
  EXPECT_TRUE(EqualRect(&pending, &topAndMoved));
  shown = Shown();
  EXPECT_EQ(shown[35 * kWidth + 7], Pixel(kColours[1]));
  EXPECT_EQ(shown[(kHeight - 1) * kWidth + 7], Pixel(kColours[3]));
}

// A DC opened on another thread before its window moved, shrank, was covered, hidden or
// destroyed draws where the window is when it draws, and nowhere outside it.
TEST_F(WindowSurfaceTest, AWorkersDcDrawsWhereItsWindowIsNow)
{
  struct Probe
  {
    POINT at;
    bool red;
  };
  struct Case
  {
    const char *name;
    void (*change)(HWND parent, HWND child, HWND &extra);
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"moved",
       [](HWND, HWND child, HWND &) {
         SetWindowPos(child, nullptr, 80, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       {{{15, 15}, false}, {{85, 65}, true}}},
      {"resized",
       [](HWND, HWND child, HWND &) {
         SetWindowPos(child, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       {{{15, 15}, true}, {{35, 30}, false}}},
      {"covered",
       [](HWND parent, HWND, HWND &extra) {
         extra = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 20, 20,
                                 parent, nullptr, nullptr, nullptr);
         SetWindowPos(extra, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
       },
       {{{15, 15}, false}, {{45, 35}, true}}},
      {"hidden", [](HWND, HWND child, HWND &) { ShowWindow(child, SW_HIDE); }, {{{15, 15}, false}}},
      {"destroyed", [](HWND, HWND child, HWND &) { DestroyWindow(child); }, {{{15, 15}, false}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND child = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 40, 30,
                                 window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    HWND extra = nullptr;
    ASSERT_TRUE(aur::testing::PumpUntilIdle());
    std::atomic<int> step{0};
    int released = -1;
    std::thread worker([&] {
      HDC hdc = GetDC(child);
      step = 1;
      while (step != 2)
        std::this_thread::yield();
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      const RECT all{0, 0, kWidth, kHeight};
      FillRect(hdc, &all, red);
      DeleteObject(red);
      released = ReleaseDC(child, hdc);
    });
    while (step != 1)
      std::this_thread::yield();
    c.change(window, child, extra);
    ASSERT_TRUE(aur::testing::PumpUntilIdle());
    step = 2;
    worker.join();
    EXPECT_EQ(released, 1);
    const std::vector<uint32_t> shown = Shown();
    for (const Probe &probe : c.probes)
      EXPECT_EQ(shown[static_cast<size_t>(probe.at.y * kWidth + probe.at.x)],
                probe.red ? 0x00FF0000u : kWhite)
          << probe.at.x << "," << probe.at.y;
    if (extra)
      DestroyWindow(extra);
    if (IsWindow(child))
      DestroyWindow(child);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_TRUE(aur::testing::PumpUntilIdle());
  }
}

// A window scroll bar paints again only when what it shows changed, and then only itself.
TEST_F(PublishedAreaTest, AScrollBarRepaintsAloneAndOnlyOnChange)
{
  HWND bars = CreateWindowExW(0, kClass, L"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 200, 10, 120, 100, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(bars);
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(bars, SB_VERT, &info, TRUE);
  ASSERT_TRUE(aur::testing::PumpUntilIdle());
  spy->Take();
  SetScrollInfo(bars, SB_VERT, &info, TRUE);
  EXPECT_TRUE(spy->Take().empty());
  info.nPos = 50;
  SetScrollInfo(bars, SB_VERT, &info, TRUE);
  const std::vector<RECT> areas = spy->Take();
  ASSERT_EQ(areas.size(), 1u);
  RECT client;
  GetClientRect(bars, &client);
  EXPECT_GE(areas[0].left, client.right);
  EXPECT_LE(areas[0].right, 120);
  DestroyWindow(bars);
}

} // namespace
