// Software drawing speed: a full repaint of a 1920x1080 window of filled rectangles and text
// lines, one DrawTextW line, and the blits a back buffer costs.
#include "windows.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// Draws entirely in memory, so no window takes part. Each benchmark builds one or two Surface
// objects, runs its GDI calls on their DCs inside the timed loop and leaves the release to the
// destructor. Brushes and the background mode are set up before the loop, so only drawing,
// measuring or copying is timed.
struct Surface
{
  Surface(int w, int h) : width(w), height(h)
  {
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, with row 0 first in memory.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    previous = SelectObject(dc, bitmap);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  }
  ~Surface()
  {
    // A bitmap can't be deleted while a DC holds it, so the original one goes back in first. The
    // stock font needs no deletion.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int width;
  int height;
  HDC dc{nullptr};
  HBITMAP bitmap{nullptr};
  HGDIOBJ previous{nullptr};
};

// A list-like view: alternating row backgrounds, cell rectangles and a line of text per row.
void RepaintScreen(benchmark::State &state)
{
  Surface s(1920, 1080);
  HBRUSH even = CreateSolidBrush(RGB(255, 255, 255)), odd = CreateSolidBrush(RGB(240, 240, 250));
  HBRUSH cell = CreateSolidBrush(RGB(200, 220, 255));
  const std::wstring line = L"12.345678  0x18FF50E5  Rx  8  01 02 03 04 05 06 07 08  Capture 'gw1' CAN Bus 2";
  SetBkMode(s.dc, TRANSPARENT);
  // 1080 / 18 gives 60 rows with no remainder, so a frame is 541 fills (background, 60 rows, 480
  // cells) and 60 texts.
  const int rowHeight = 18, rows = 1080 / rowHeight;
  for (auto _ : state) {
    const RECT all{0, 0, s.width, s.height};
    FillRect(s.dc, &all, GetSysColorBrush(COLOR_WINDOW));
    for (int r = 0; r < rows; ++r) {
      const RECT row{0, r * rowHeight, s.width, (r + 1) * rowHeight};
      FillRect(s.dc, &row, (r & 1) ? odd : even);
      for (int c = 0; c < 8; ++c) {
        // Cells start every 240 pixels and measure 58 by 14: c = 1, r = 0 spans (242, 2) to (300,
        // 16), right and bottom edges excluded.
        const RECT box{c * 240 + 2, r * rowHeight + 2, c * 240 + 60, (r + 1) * rowHeight - 2};
        FillRect(s.dc, &box, cell);
      }
      // The text runs over the cells after the first, so it has to be drawn after them.
      RECT text{70, r * rowHeight, s.width, (r + 1) * rowHeight};
      DrawTextW(s.dc, line.c_str(), static_cast<int>(line.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    benchmark::DoNotOptimize(s.bitmap);
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  DeleteObject(even);
  DeleteObject(odd);
  DeleteObject(cell);
}
BENCHMARK(RepaintScreen)->Unit(benchmark::kMillisecond);

void DrawTextLine(benchmark::State &state)
{
  Surface s(400, 40);
  const std::wstring line = L"The gateway 'Workshop gateway 2' did not answer";
  SetBkMode(s.dc, TRANSPARENT);
  for (auto _ : state) {
    RECT r{0, 0, 300, 20};
    benchmark::DoNotOptimize(DrawTextW(s.dc, line.c_str(), static_cast<int>(line.size()), &r,
                                       DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS));
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DrawTextLine);

void MeasureTextLine(benchmark::State &state)
{
  // Measuring depends on the selected font and not on the bitmap, so a tiny surface will do.
  Surface s(10, 10);
  const std::wstring line = L"The gateway 'Workshop gateway 2' did not answer";
  for (auto _ : state) {
    SIZE size{};
    GetTextExtentPoint32W(s.dc, line.c_str(), static_cast<int>(line.size()), &size);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(MeasureTextLine);

void CopyBackBuffer(benchmark::State &state)
{
  Surface back(1920, 1080), front(1920, 1080);
  for (auto _ : state)
    BitBlt(front.dc, 0, 0, 1920, 1080, back.dc, 0, 0, SRCCOPY);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CopyBackBuffer)->Unit(benchmark::kMillisecond);

void BlendBuffer(benchmark::State &state)
{
  Surface back(800, 600), front(800, 600);
  // A constant alpha of 128 out of 255 mixes about half of each buffer; the last 0 leaves
  // per-pixel alpha out of it.
  const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  for (auto _ : state)
    AlphaBlend(front.dc, 0, 0, 800, 600, back.dc, 0, 0, 800, 600, half);
}
BENCHMARK(BlendBuffer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
