// The owner-data list box of a window log: appending one line (the count grows by one and the
// list is scrolled to its end, as the log does) and repainting the visible rows, at 10 rows and
// at 200,000. The cost must not grow with the rows already there.
#include <benchmark/benchmark.h>
#include <windows.h>

namespace {

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DRAWITEM) {
    const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush((item->itemID & 1) ? COLOR_BTNFACE : COLOR_WINDOW));
    wchar_t text[32];
    const int n = swprintf(text, 32, L"12:00:00.000\tline %u", item->itemID);
    TextOutW(item->hDC, item->rcItem.left + 2, item->rcItem.top + 1, text, n);
    return TRUE;
  }
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT *>(lParam)->itemHeight = 17;
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void AppendLine(benchmark::State &state)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = L"ListBoxBenchOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, L"log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                               nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, L"ListBox", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                  LBS_USETABSTOPS | LBS_DISABLENOSCROLL | LBS_NODATA,
                              0, 0, 600, 440, owner, nullptr, nullptr, nullptr);
  int count = static_cast<int>(state.range(0));
  SendMessageW(list, LB_SETCOUNT, static_cast<WPARAM>(count), 0);
  UpdateWindow(list);
  for (auto _ : state) {
    ++count;
    SendMessageW(list, LB_SETCOUNT, static_cast<WPARAM>(count), 0);
    SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
    UpdateWindow(list);
  }
  benchmark::DoNotOptimize(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  DestroyWindow(owner);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AppendLine)->Arg(10)->Arg(200000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
