// The owner-data tree-list view as the capture view uses it, over a million captured frames
// of 24 bytes each: a full repaint of the visible page, the item count set and the last row
// brought into view at growing counts, and the heap the view itself takes per row.
#include "ui/core/panel.h"
#include "ui/lists/virtual_tree_list_view.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <malloc.h>
#include <shlwapi.h>
#include <vector>

namespace {

// The size of a captured frame record: time, id, flags, length and eight data bytes.
struct Frame
{
  uint64_t time;
  uint32_t id;
  uint8_t channel;
  uint8_t flags;
  uint8_t length;
  uint8_t spare;
  uint8_t data[8];
};
// 8 + 4 + 4 single bytes + 8 = 24: spare takes the byte that would otherwise be padding at the
// end, and the heap benchmark reports this size per row.
static_assert(sizeof(Frame) == 24);

std::vector<Frame> MakeFrames(size_t count)
{
  // Contents follow from the index alone, so runs compare. Frame 1281 gets time 175497, id 0x101
  // (ids repeat after 0x500 = 1280 frames), channel 1 and a last data byte of 0x01.
  std::vector<Frame> frames(count);
  for (size_t i = 0; i < count; ++i)
    frames[i] =
        Frame{i * 137, static_cast<uint32_t>(0x100 + i % 0x500),      static_cast<uint8_t>(i % 2), 0, 8,
              0,       {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)}};
  return frames;
}

// A hidden host window with a panel and the list view in it. It keeps only a reference to the
// frames, so the vector must outlive it, and it must stay at its address because FillItem captures
// this.
struct CaptureView
{
  CaptureView(int width, int height, const std::vector<Frame> &frames) : frames(frames)
  {
    setenv("AUR_HEADLESS", "1", 0);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"TreeListBenchHost";
    RegisterClassW(&wc);
    top = CreateWindowExW(0, L"TreeListBenchHost", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                          nullptr, nullptr);
    panel = new CAurPanel;
    panel->SetVisible(true);
    panel->Create(top);
    MoveWindow(panel->GetHwnd(), 0, 0, width, height, FALSE);
    view = new CAurVirtualTreeListViewEx;
    view->SetShowHeader(true);
    view->SetFullRowSelect(true);
    view->SetShowSelectionAlways(true);
    view->SetHotTracking(false);
    view->SetGlyphConnectors(false);
    view->SetFocusRectangle(false);
    view->SetAlwaysActive(true);
    view->SetAlternateRowColor(ColorAdjustLuma(view->GetBackgroundColor(), -35, TRUE));
    // The order here fixes the column indices that Fill writes to. Five equal widths fill the
    // view: 1280 / 5 = 256 each.
    for (const wchar_t *title : {L"Time", L"Channel", L"Id", L"Length", L"Data"})
      view->GetColumns().Add(new CAurTreeListViewEx::CColumn(title, width / 5, 1, 0));
    // Set before any item count, so that the rows have their text source from the first paint on.
    view->FillItem = [this](CAurTreeListViewEx::CItem *item) { Fill(item); };
    view->SetVisible(true);
    panel->AddChild(view);
    RECT area{0, 0, width, height};
    view->Arrange(area, 0);
  }
  ~CaptureView()
  {
    // The panel goes first, while its parent window still exists.
    panel->Destroy();
    DestroyWindow(top);
  }
  // Supplies the text of one row when the view asks for it, so nothing is formatted for rows it
  // does not ask about. Row 999,999 reads 136.999863, 2, 23F, 8 and 01 02 03 04 05 06 07 3F.
  void Fill(CAurTreeListViewEx::CItem *item) const
  {
    // The modulo lets the row count exceed the number of frames, the frames then repeating; the
    // vector must not be empty.
    const Frame &f = frames[static_cast<size_t>(item->GetRow()) % frames.size()];
    wchar_t text[64];
    swprintf(text, 64, L"%.6f", static_cast<double>(f.time) / 1e6);
    item->SetText(text, 0);
    swprintf(text, 64, L"%u", f.channel + 1u);
    item->SetText(text, 1);
    swprintf(text, 64, L"%03X", f.id);
    item->SetText(text, 2);
    swprintf(text, 64, L"%u", f.length);
    item->SetText(text, 3);
    swprintf(text, 64, L"%02X %02X %02X %02X %02X %02X %02X %02X", f.data[0], f.data[1], f.data[2], f.data[3],
             f.data[4], f.data[5], f.data[6], f.data[7]);
    item->SetText(text, 4);
  }
  void SetCount(int count)
  {
    // The count comes first, since row count - 1 does not exist before it is set. Callers pass at
    // least 1.
    view->SetItemCountEx(count, 0);
    view->EnsureVisible(count - 1, FALSE);
  }

  const std::vector<Frame> &frames;
  HWND top = nullptr;
  CAurPanel *panel = nullptr;
  CAurVirtualTreeListViewEx *view = nullptr;
};

const std::vector<Frame> &Frames()
{
  // Built on the first call and shared by all the benchmarks here, which call it before their
  // timed loops. It lives to the end of the program, as the reference in CaptureView needs.
  static const std::vector<Frame> frames = MakeFrames(1'000'000);
  return frames;
}

void BM_CaptureViewFullRepaint(benchmark::State &state)
{
  CaptureView capture(1280, 1024, Frames());
  capture.SetCount(1'000'000);
  // Nine rows above the last, near the end that SetCount has just scrolled to, so that a selected
  // row can be part of the painted page.
  capture.view->SetItemState(999'990, LVIS_SELECTED, LVIS_SELECTED);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1280, 1024);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (auto _ : state)
    SendMessageW(capture.view->GetHwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  state.counters["rows"] = capture.view->GetCountPerPage();
  state.counters["cached items"] = static_cast<double>(capture.view->GetCacheSize());
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_CaptureViewFullRepaint)->Unit(benchmark::kMillisecond);

void BM_CaptureViewSetCountThenEnsureVisibleLast(benchmark::State &state)
{
  CaptureView capture(800, 600, Frames());
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    capture.SetCount(count);
    benchmark::DoNotOptimize(capture.view->GetTopIndex());
    // Back to the top, so that the next iteration has to scroll to the last row again. This way
    // back is part of the measured time.
    capture.view->EnsureVisible(0, FALSE);
  }
}
BENCHMARK(BM_CaptureViewSetCountThenEnsureVisibleLast)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

// The heap the view takes when the count goes from a hundred rows to a million and the tail is
// painted: the frames are the owner's 24 bytes each, the view adds nothing per row.
void BM_CaptureViewHeapPerRow(benchmark::State &state)
{
  CaptureView capture(1280, 1024, Frames());
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1280, 1024);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A paint at a hundred rows before the loop keeps what the view allocates once for its first
  // paint out of the difference.
  capture.SetCount(100);
  SendMessageW(capture.view->GetHwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  double perRow = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    capture.SetCount(1'000'000);
    SendMessageW(capture.view->GetHwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    const size_t after = mallinfo2().uordblks;
    // Divided by the 1,000,000 - 100 rows added: 99,990 bytes more would give 0.1 a row. The casts
    // come before the subtraction because size_t would wrap when the heap has shrunk. The last
    // iteration's value is the one reported.
    perRow = (static_cast<double>(after) - static_cast<double>(before)) / 999'900.0;
    // Back to the starting count, so that each iteration measures the same growth.
    capture.SetCount(100);
  }
  state.counters["view bytes per row"] = perRow;
  state.counters["frame bytes per row"] = sizeof(Frame);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_CaptureViewHeapPerRow)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
