// Repainting a full-screen window through WM_PAINT: filled rectangles and lines of text.
#include "windows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

// Every message but WM_PAINT takes the default path, so the erase that BeginPaint asks for is done
// by DefWindowProcW with the class brush and counts in the measured repaint.
LRESULT CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH light = CreateSolidBrush(RGB(240, 240, 255)), dark = CreateSolidBrush(RGB(200, 210, 230));
  SetBkMode(hdc, TRANSPARENT);
  int row = 0;
  // At 1920 x 1080 this gives 54 bands of 20 pixels with 8 texts each, so 432 TextOutW calls a
  // paint.
  for (int y = 0; y < client.bottom; y += 20, ++row) {
    const RECT line{0, y, client.right, y + 20};
    FillRect(hdc, &line, (row & 1) ? dark : light);
    for (int x = 0; x < client.right; x += 240) {
      const std::wstring text = L"Frame 0x" + std::to_wstring(row * 100 + x) + L" 8 bytes";
      TextOutW(hdc, x + 4, y + 3, text.c_str(), static_cast<int>(text.size()));
    }
  }
  DeleteObject(light);
  DeleteObject(dark);
  EndPaint(hwnd, &ps);
  return 0;
}

void FullRepaint(benchmark::State &state)
{
  setenv("AUR_HEADLESS", "1", 0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = SheetProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = L"AurPaintBench";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, L"AurPaintBench", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr,
                              nullptr, nullptr, nullptr);
  // Takes the first paint before the timed loop starts.
  UpdateWindow(hwnd);
  for (auto _ : state) {
    // UpdateWindow sends WM_PAINT straight to SheetProc, without a message loop, but only when
    // something is invalid; without this call the iterations would paint nothing.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
  }
  state.counters["repaints/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  DestroyWindow(hwnd);
  // The library may call this function several times to settle the iteration count, so each call
  // gives the class name back, after its window is gone.
  UnregisterClassW(L"AurPaintBench", nullptr);
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
