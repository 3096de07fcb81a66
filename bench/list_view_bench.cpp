// The list view with owner data of a million rows in a shown window at three sizes: a full
// repaint, a page scroll and a growing live list; and LVM_SETITEMCOUNT followed by
// LVM_ENSUREVISIBLE of the last row at growing counts.
#include "on_own_display.h"

#include <benchmark/benchmark.h>
#include <commctrl.h>
#include <string>
#include <windows.h>

namespace {

// Supplies row contents on demand: the list is a virtual one that keeps no text, and its parent
// answers LVN_GETDISPINFOW here with text made from the row and column numbers. OwnerList builds
// the parent and the list, and the benchmarks drive the list with the messages an application
// would send. The painting benchmarks set a row count and call ShowAndSettle before their loop,
// since a hidden window would have nothing to paint. UpdateWindow then makes each paint happen
// inside its iteration.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr->code == LVN_GETDISPINFOW) {
      auto *di = reinterpret_cast<NMLVDISPINFOW *>(hdr);
      // Only the fields named in the mask are filled in. The text goes into the list's own buffer,
      // whose size is cchTextMax.
      if (di->item.mask & LVIF_TEXT)
        swprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), L"Row %d, column %d",
                 di->item.iItem, di->item.iSubItem);
      if (di->item.mask & LVIF_IMAGE)
        di->item.iImage = di->item.iItem % 3;
    }
    // Zero is also the answer to the other notifications; for custom draw it means default
    // drawing.
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct OwnerList
{
  HWND parent{nullptr};
  HWND list{nullptr};

  OwnerList(int width, int height)
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"ListBenchOwner";
    // Repeated for each OwnerList; once the class exists the call fails and the window is created
    // from the class already registered.
    RegisterClassExW(&wc);
    // Created hidden. The extra 20 and 40 match what the benchmarks subtract: a width of 800 gives
    // a list of 780 and a parent of 800 again.
    parent = CreateWindowExW(0, L"ListBenchOwner", L"", WS_OVERLAPPEDWINDOW, 0, 0, width + 20, height + 40,
                             nullptr, nullptr, nullptr, nullptr);
    list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0,
                           width, height, parent, nullptr, nullptr, nullptr);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // A mask of 0 applies the whole style value rather than selected bits.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    const wchar_t *names[] = {L"Name", L"Identifier", L"Data", L"Time", L"Flags"};
    for (int c = 0; c < 5; ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<wchar_t *>(names[c]);
      // Five equal columns fill the width: 780 gives 156 each.
      col.cx = width / 5;
      SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
  }
  // Destroying the parent destroys the list as well, as its child.
  ~OwnerList() { DestroyWindow(parent); }
};

using aur::bench::AtWindowSizes;

void ShowAndSettle(const OwnerList &owner)
{
  ShowWindow(owner.parent, SW_SHOWNORMAL);
  UpdateWindow(owner.parent);
  MSG msg;
  // Dispatches what showing the window queued, so the first paint isn't charged to the first
  // iteration.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

void BM_FullRepaintOfAMillionOwnerRows(benchmark::State &state)
{
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  OwnerList owner(width - 20, height - 40);
  SendMessageW(owner.list, LVM_SETITEMCOUNT, 1'000'000, 0);
  // Moves far from the top, so the rows painted have large indices.
  SendMessageW(owner.list, LVM_ENSUREVISIBLE, 500'000, FALSE);
  LVITEMW sel{};
  sel.state = sel.stateMask = LVIS_SELECTED;
  SendMessageW(owner.list, LVM_SETITEMSTATE, 500'010, reinterpret_cast<LPARAM>(&sel));
  ShowAndSettle(owner);
  for (auto _ : state) {
    // Marks the whole client area, background included, so no part of the previous paint is
    // reused.
    InvalidateRect(owner.list, nullptr, TRUE);
    UpdateWindow(owner.list);
  }
  state.counters["rows"] = static_cast<double>(SendMessageW(owner.list, LVM_GETCOUNTPERPAGE, 0, 0));
}
BENCHMARK(BM_FullRepaintOfAMillionOwnerRows)
    ->Apply(AtWindowSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One page down (back to the top at the end) and the paint it causes.
void BM_PageScrollOfAMillionOwnerRows(benchmark::State &state)
{
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  OwnerList owner(width - 20, height - 40);
  SendMessageW(owner.list, LVM_SETITEMCOUNT, 1'000'000, 0);
  ShowAndSettle(owner);
  for (auto _ : state) {
    // Turning back 10,000 rows before the end leaves room for a full page down each time. At 50
    // rows a page the jump comes about once in 19,800 iterations, so it hardly weighs on the
    // average.
    if (SendMessageW(owner.list, LVM_GETTOPINDEX, 0, 0) > 990'000)
      SendMessageW(owner.list, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageW(owner.list, WM_VSCROLL, SB_PAGEDOWN, 0);
    UpdateWindow(owner.list);
  }
}
BENCHMARK(BM_PageScrollOfAMillionOwnerRows)
    ->Apply(AtWindowSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A live list: 100 more rows, the last one made visible, and the paint, as a capture's batch
// does.
void BM_GrowByABatchAndFollow(benchmark::State &state)
{
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  OwnerList owner(width - 20, height - 40);
  int count = 1000;
  SendMessageW(owner.list, LVM_SETITEMCOUNT, count, 0);
  ShowAndSettle(owner);
  for (auto _ : state) {
    count += 100;
    // The flags keep the rows on screen valid and the scroll position unchanged, leaving the move
    // to LVM_ENSUREVISIBLE. The first pass goes from 1000 to 1100 rows and shows index 1099.
    SendMessageW(owner.list, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    SendMessageW(owner.list, LVM_ENSUREVISIBLE, count - 1, FALSE);
    UpdateWindow(owner.list);
  }
}
BENCHMARK(BM_GrowByABatchAndFollow)->Apply(AtWindowSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetItemCountThenEnsureVisibleLast(benchmark::State &state)
{
  // The parent is never shown here, so the figure covers the list's bookkeeping and not painting.
  OwnerList owner(800, 600);
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SendMessageW(owner.list, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL);
    SendMessageW(owner.list, LVM_ENSUREVISIBLE, count - 1, FALSE);
    benchmark::DoNotOptimize(SendMessageW(owner.list, LVM_GETTOPINDEX, 0, 0));
    // Back to the top, so the next iteration has to scroll to the last row again instead of
    // finding it visible.
    SendMessageW(owner.list, LVM_ENSUREVISIBLE, 0, FALSE);
  }
}
BENCHMARK(BM_SetItemCountThenEnsureVisibleLast)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
  return aur::bench::RunOnOwnDisplay(argc, argv, "list_view_bench");
}
