// The task view, headless: posted work from other threads, rebuilds, rows, icons, fonts and the
// drawn progress bars.
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "taskview/task_view.h"
#include "ui/controls/static.h"
#include "ui/controls/tests/host.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"
#include "ui/lists/list_view.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using aur::testing::PumpUntilIdle;
using ui_controls_test::MakeTopLevel;
using ui_dialogs_test::ArtefactPath;

// Counts the list's rebuilds (each deletes all rows first).
struct RebuildCounter
{
  // The handler is attached before the view's window exists, so rebuilds during set-up count too.
  // A test that cares about the number reads it before its action and compares the difference.
  int count = 0;
  void OnAllDeleted(const CAurListView::CArgs &) { ++count; }
};

struct ReportRecorder
{
  std::vector<std::pair<std::wstring, int>> heard;
  void OnReport(const CTaskReportArgs &args) { heard.emplace_back(args.text, args.code); }
};

// The fixture holds a view inside a real top-level window and talks to its list through window
// messages, so a test checks what the control holds and not only the task tree. Changes to the
// tree reach the rows through posted messages, which is why the tests pump between a change and
// its check.
class TaskView : public testing::Test
{
protected:
  void SetUp() override
  {
    top = MakeTopLevel(420, 200);
    view = new CTaskView(true);
    view->SetVisible(true);
    view->GetList()->AllItemsDeleted.Add(aur::MakeEventHandler(&rebuilds, &RebuildCounter::OnAllDeleted));
    view->Create(top);
    ::MoveWindow(view->GetHwnd(), 0, 0, 420, 200, TRUE);
    // A failed assertion here leaves root null. The test body is then skipped, but TearDown still
    // runs and finds view and top set.
    ASSERT_TRUE(PumpUntilIdle());
    root = view->GetRootTask();
  }
  void TearDown() override
  {
    // The view goes while its parent window still exists. The test for null covers a set-up that
    // ended before the view was made.
    if (view)
      view->Destroy();
    ::DestroyWindow(top);
  }

  HWND List() { return view->GetList()->GetHwnd(); }
  int Rows() { return static_cast<int>(::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)); }
  std::wstring RowText(int row)
  {
    aur::tstring text;
    view->GetList()->GetItemText(row, 0, text);
    return text;
  }
  // The item starts zeroed, so a row that does not exist reads as lParam 0 and image 0, and image
  // 0 is also the icon of a running task. Check Rows() before trusting an image. The lParam of a
  // real row is its ITask pointer.
  LVITEMW Row(int row)
  {
    LVITEMW item{};
    item.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT;
    item.iItem = row;
    ::SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item;
  }
  // Runs on another thread and waits for it, so that what it raises is posted.
  static void OnWorker(const std::function<void()> &work)
  {
    // The join blocks without handling messages, so whatever the work posts is still queued when
    // this returns. Work that sent a message to a window of the test's thread would wait for a
    // reply that cannot come, and the test would hang.
    std::thread worker(work);
    worker.join();
  }
  // The WM_APP+25 messages waiting for the view, taken out one by one and handled.
  std::vector<WPARAM> TakePosted()
  {
    std::vector<WPARAM> seen;
    MSG msg;
    // The filter takes one message number for one window, so timer and paint messages stay in the
    // queue. Messages of the same kind posted while one is handled are picked up by the same loop.
    while (::PeekMessageW(&msg, view->GetHwnd(), WM_AUR_TASK_VIEW, WM_AUR_TASK_VIEW, PM_REMOVE)) {
      seen.push_back(msg.wParam);
      ::DispatchMessageW(&msg);
    }
    return seen;
  }
  // A custom-draw notification as the list sends it, answered by the view.
  LRESULT Draw(DWORD stage, int row, int subItem, HDC dc, HWND from = nullptr)
  {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = from ? from : List();
    draw.nmcd.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(List()));
    draw.nmcd.hdr.code = static_cast<UINT>(NM_CUSTOMDRAW);
    draw.nmcd.dwDrawStage = stage;
    draw.nmcd.hdc = dc;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    // Stages that concern the whole list pass row -1. There is no item to ask for then, so the
    // item parameter is 0.
    draw.nmcd.lItemlParam = row >= 0 ? Row(row).lParam : 0;
    draw.iSubItem = subItem;
    view->GetList()->GetSubItemRect(row, subItem, reinterpret_cast<RECT &>(draw.nmcd.rc), LVIR_BOUNDS);
    // The notification goes straight to the view and is answered at once, so the return value is
    // the view's custom-draw reply and the drawing is already in dc.
    return ::SendMessageW(view->GetHwnd(), WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw));
  }
  // Reads the font the view left selected in the DC, which is what the reply CDRF_NEWFONT tells
  // the list to draw with.
  static LONG SelectedWeight(HDC dc)
  {
    LOGFONTW font{};
    ::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof(font), &font);
    return font.lfWeight;
  }

  HWND top = nullptr;
  CTaskView *view = nullptr;
  ITask *root = nullptr;
  RebuildCounter rebuilds;
};

// A memory DC over a bitmap of the list's size, for what the view paints into it.
struct Canvas
{
  explicit Canvas(HWND list)
  {
    ::GetClientRect(list, &rect);
    HDC screen = ::GetDC(nullptr);
    dc = ::CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen, not with the new memory DC. That DC still
    // holds its default monochrome bitmap, and a bitmap made to match it would lose the colours
    // the stripe test reads back.
    bitmap = ::CreateCompatibleBitmap(screen, rect.right, rect.bottom);
    ::ReleaseDC(nullptr, screen);
    old = ::SelectObject(dc, bitmap);
  }
  // A bitmap cannot be deleted while it is selected, so the DC gets its first bitmap back before
  // the two are freed.
  ~Canvas()
  {
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  RECT rect{};
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(TaskView, WorkFromAnotherThreadWaitsForTheUiThread)
{
  ITask *step = root->StartTask("send");
  // The row for "send" has to exist before the worker starts. Otherwise its own rebuild would
  // still be pending and would mix with the messages counted below.
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(Rows(), 1);
  ReportRecorder reports;
  view->ReportEvent.Add(aur::MakeEventHandler(&reports, &ReportRecorder::OnReport));
  OnWorker([&] {
    root->StartTask("check");                 // 0: rebuild (a child was added), 1: its row (running)
    step->SetText(L"Sending");                // 1: the step's row
    step->SetPosition(10);                    // none: the step's row update is on the way already
    step->SetDescription(L"Block 1 written"); // 2: the description
    step->GetActivity()->SetActive(true);     // 3: animation on
    root->Report(L"Half way", 7);             // 4: the report
  });
  EXPECT_EQ(Rows(), 1) << "nothing changed on the worker";
  EXPECT_EQ(RowText(0), L"send");
  EXPECT_EQ(view->GetDescriptionLabel()->GetText(), std::wstring());
  // The description and the report carry text to the other thread, which makes two payloads. The
  // rebuild, row and animation messages add nothing to this count.
  EXPECT_EQ(view->GetPostedPayloadCount(), 2u);
  const std::vector<WPARAM> seen = TakePosted();
  // Six calls on the worker lead to six messages, though not one for each: StartTask posts two and
  // SetPosition none, as the row update from SetText has not been handled yet and will read the
  // newest state.
  EXPECT_EQ(seen, (std::vector<WPARAM>{0, 1, 1, 2, 3, 4}));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(RowText(0), L"Sending");
  EXPECT_EQ(view->GetDescriptionLabel()->GetText(), std::wstring(L"Block 1 written"));
  // A description is also raised as a report, with code 0, so the recorder hears both texts in the
  // order in which they were posted.
  EXPECT_EQ(reports.heard,
            (std::vector<std::pair<std::wstring, int>>{{L"Block 1 written", 0}, {L"Half way", 7}}));
  EXPECT_EQ(view->GetPostedPayloadCount(), 0u);
  // The animation timer runs: every tick repaints the list, every paint moves the stripes.
  std::this_thread::sleep_for(std::chrono::milliseconds(70));
  MSG timer{};
  // The message is looked at but left in the queue, so the timer's tick is still handled by the
  // pumping that follows.
  ASSERT_TRUE(::PeekMessageW(&timer, view->GetHwnd(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(timer.wParam, 1401u);
  const int before = step->GetActivity()->NextTick();
  aur::testing::PumpFor(300);
  // NextTick itself moves the counter by one, as the check after the timer has stopped shows. A
  // difference of 3 therefore means at least two paints between the two readings: two from the
  // paints and one from this call.
  EXPECT_GE(step->GetActivity()->NextTick() - before, 3);
  step->GetActivity()->SetActive(false);
  ASSERT_TRUE(PumpUntilIdle());
  const int stopped = step->GetActivity()->NextTick();
  aur::testing::PumpFor(200);
  EXPECT_EQ(step->GetActivity()->NextTick(), stopped + 1) << "no timer, no paint";
}

TEST_F(TaskView, WhatIsPostedDiesWithTheWindowAndRowsOfRemovedTasksAreDropped)
{
  ITask *keep = root->StartTask("keep");
  ITask *gone = root->StartTask("gone");
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(Rows(), 2);
  OnWorker([&] { gone->SetText(L"renamed"); });
  // The task leaves the tree, and its owner frees it, before the row update arrives.
  root->RemoveChild(gone);
  gone->Destroy();
  // The queue holds just the row update of the rename, which now names a task that has been freed.
  // Handling it must neither touch that task nor bring its row back.
  EXPECT_EQ(TakePosted(), (std::vector<WPARAM>{1}));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Row(0).lParam, reinterpret_cast<LPARAM>(keep));

  ReportRecorder reports;
  view->ReportEvent.Add(aur::MakeEventHandler(&reports, &ReportRecorder::OnReport));
  OnWorker([&] {
    keep->SetDescription(L"never shown");
    root->Report(L"never heard", 1);
  });
  EXPECT_EQ(view->GetPostedPayloadCount(), 2u);
  // This destroys the window alone. The view object and its task tree live on, so keep can still
  // be changed below.
  view->DestroyWindow();
  EXPECT_EQ(view->GetPostedPayloadCount(), 0u) << "freed with the window";
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(reports.heard.empty());
  OnWorker([&] { keep->SetDescription(L"after the window"); });
  EXPECT_EQ(view->GetPostedPayloadCount(), 0u) << "no window: nothing is posted or kept";
}

TEST_F(TaskView, MeasuringSuspendsTheViewAndOneRebuildFollows)
{
  ITask *step = root->StartTask("send");
  ASSERT_TRUE(PumpUntilIdle());
  // The first rebuild, made for "send", is already counted here, so the later check for before + 1
  // covers the suspended period and its end.
  const int before = rebuilds.count;
  view->SetMeasuring(true);
  view->SetMeasuring(true);
  EXPECT_TRUE(view->IsMeasuring());
  EXPECT_EQ(view->GetSuspendCount(), 2);
  ITask *part = step->StartTask("part");
  // While measuring, an advance adds to the expected amount of work instead of starting it. The
  // task stays pending, and its 40 units turn up later as the upper end of the parent's range.
  part->Advance(40);
  step->SetText(L"Sending");
  root->StartTask("verify")->Advance(10);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Rows(), 1) << "no rows while measuring";
  EXPECT_EQ(RowText(0), L"send");
  EXPECT_EQ(part->GetState(), kTaskPending);
  view->SetMeasuring(false);
  EXPECT_TRUE(!view->IsMeasuring());
  EXPECT_EQ(Rows(), 1) << "still suspended by the outer pass";
  view->SetMeasuring(false);
  view->SetMeasuring(false); // one end too many changes nothing
  EXPECT_EQ(view->GetSuspendCount(), 0);
  ASSERT_TRUE(PumpUntilIdle());
  // Two new tasks, a new text and two nested passes end in a single rebuild, made once the count
  // is back to zero. The rows are then "Sending", "part" and "verify".
  EXPECT_EQ(rebuilds.count, before + 1);
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(RowText(0), L"Sending");
  EXPECT_EQ(RowText(1), L"part");
  int low = 0, high = 0;
  // The 10 units of "verify" do not count here, since that task is a child of the root and not of
  // step.
  step->GetRange(&low, &high);
  EXPECT_EQ(high, 40);
}

TEST_F(TaskView, IconsFollowTheStateAndTheFailedFlag)
{
  ITask *pending = root->AddChild("pending");
  ITask *running = root->StartTask("running");
  ITask *finished = root->StartTask("finished");
  root->FinishTask(finished);
  ITask *failed = root->StartTask("failed");
  failed->SetFailed(1);
  root->FinishTask(failed);
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(Rows(), 4);
  // A task that has not started has no icon. The images after it are 0 for running, 1 for finished
  // and 2 for finished with the failed flag set.
  EXPECT_EQ(Row(0).iImage, I_IMAGENONE);
  EXPECT_EQ(Row(1).iImage, 0);
  EXPECT_EQ(Row(2).iImage, 1);
  EXPECT_EQ(Row(3).iImage, 2);
  EXPECT_EQ(root->IsFailed(), 1) << "a failed child of the root fails the root";
  failed->SetFailed(0);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Row(3).iImage, 1) << "the tick once the failure is taken back";
  view->SetShowStateImages(false);
  ASSERT_TRUE(PumpUntilIdle());
  for (int row = 0; row < Rows(); ++row)
    EXPECT_EQ(Row(row).iImage, I_IMAGENONE) << row;
  // A changed text updates one row without a rebuild. That path has to respect the switched-off
  // icons as well, or the running icon would return.
  running->SetText(L"still running");
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Row(1).iImage, I_IMAGENONE);
  (void)pending;
}

TEST_F(TaskView, AHiddenSubtreeHasNoRowsAndRowsAreIndentedByDepth)
{
  ITask *first = root->StartTask("first");
  ITask *inner = first->StartTask("inner");
  inner->StartTask("innermost");
  ITask *second = root->StartTask("second");
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Row(0).iIndent, 0);
  EXPECT_EQ(Row(1).iIndent, 1);
  EXPECT_EQ(Row(2).iIndent, 2);
  EXPECT_EQ(RowText(3), L"second");
  inner->SetVisible(false);
  ASSERT_TRUE(PumpUntilIdle());
  // Hiding "inner" also removes "innermost", so four rows become two and "second" moves up to row
  // 1.
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Row(1).lParam, reinterpret_cast<LPARAM>(second));
  first->SetVisible(false);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Rows(), 1);
  inner->SetVisible(true);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Rows(), 1) << "a visible child of a hidden parent stays hidden";
}

TEST_F(TaskView, TheFirstPaintAfterARebuildIsBoldThenOnlyRunningTasks)
{
  root->AddChild("pending");
  root->StartTask("running");
  ASSERT_TRUE(PumpUntilIdle());
  Canvas canvas(List());
  // Rebuild is called directly and nothing is pumped afterwards, so the view is caught between
  // filling the rows and laying out the columns. Pumping would end that phase before the first
  // Draw.
  view->Rebuild();
  EXPECT_TRUE(view->IsSizedForBold());
  EXPECT_EQ(Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 0, canvas.dc), CDRF_NEWFONT);
  EXPECT_EQ(SelectedWeight(canvas.dc), FW_BOLD) << "every name is bold until the columns are laid out";
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_FALSE(view->IsSizedForBold());
  // Row 0 is pending and row 1 is running, so from here on the weight follows the state of the
  // task.
  Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 0, canvas.dc);
  EXPECT_EQ(SelectedWeight(canvas.dc), FW_NORMAL);
  Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1, 0, canvas.dc);
  EXPECT_EQ(SelectedWeight(canvas.dc), FW_BOLD);
}

TEST_F(TaskView, TheViewAnswersTheListsCustomDrawStages)
{
  root->StartTask("send")->SetRange(0, 10);
  ASSERT_TRUE(PumpUntilIdle());
  Canvas canvas(List());
  EXPECT_EQ(Draw(CDDS_PREPAINT, -1, 0, canvas.dc), CDRF_NOTIFYITEMDRAW);
  EXPECT_EQ(Draw(CDDS_ITEMPREPAINT, 0, 0, canvas.dc), CDRF_NOTIFYSUBITEMDRAW);
  EXPECT_EQ(Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 0, canvas.dc), CDRF_NEWFONT);
  // Column 1 holds the progress bar, which the view paints completely. The reply keeps the list
  // from drawing its own content over it.
  EXPECT_EQ(Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 1, canvas.dc), CDRF_SKIPDEFAULT);
  EXPECT_EQ(Draw(CDDS_POSTPAINT, -1, 0, canvas.dc), CDRF_DODEFAULT);
  EXPECT_EQ(Draw(CDDS_PREPAINT, -1, 0, canvas.dc, top), CDRF_DODEFAULT) << "only the list's own are answered";
}

// The fill's right edge is the inner left edge plus the inner width times (position - low) / (high
// - low). For the range 10 to 110 at 60 that is 3 + 94 * 50 / 100 = 50, and for the cell starting
// at 120 it is 123 + 114 / 3 = 161. Positions outside the range are held at its ends, and a range
// with high not above low counts as full. A cell 4 wide yields a right edge left of the left one,
// which is an empty rectangle.
TEST(TaskViewBar, TheFillFollowsTheRangeAndPosition)
{
  struct Case
  {
    RECT cell;
    int low, high, position;
    RECT fill;
  };
  // The inner rectangle of a (0, 0, 100, 20) cell is (3, 4, 97, 16): 94 pixels wide.
  const std::vector<Case> cases = {
      {{0, 0, 100, 20}, 0, 100, 50, {3, 4, 50, 16}},     {{0, 0, 100, 20}, 0, 100, 0, {3, 4, 3, 16}},
      {{0, 0, 100, 20}, 0, 100, 100, {3, 4, 97, 16}},    {{0, 0, 100, 20}, 0, 100, 150, {3, 4, 97, 16}},
      {{0, 0, 100, 20}, 0, 0, 0, {3, 4, 97, 16}},        {{0, 0, 100, 20}, 10, 110, 60, {3, 4, 50, 16}},
      {{0, 0, 100, 20}, 10, 110, 5, {3, 4, 3, 16}},      {{0, 0, 100, 20}, 50, 10, 20, {3, 4, 97, 16}},
      {{120, 40, 240, 58}, 0, 3, 1, {123, 44, 161, 54}}, {{0, 0, 4, 20}, 0, 100, 50, {3, 4, 1, 16}},
  };
  for (const Case &c : cases) {
    const RECT fill = CTaskView::BarFillRect(c.cell, c.low, c.high, c.position);
    EXPECT_TRUE(EqualRect(&fill, &c.fill))
        << "range (" << c.low << ", " << c.high << ") at " << c.position << ": " << fill.left << ","
        << fill.top << "," << fill.right << "," << fill.bottom;
  }
}

TEST_F(TaskView, ActiveStripesMoveOnePixelEachPaint)
{
  ITask *step = root->StartTask("send");
  step->SetRange(0, 100);
  // With the position at the end of the range the fill covers the whole inner rectangle, so every
  // pixel sampled below belongs to the stripes.
  step->SetPosition(100);
  step->GetActivity()->SetActive(true);
  ASSERT_TRUE(PumpUntilIdle());
  RECT cell{};
  ASSERT_TRUE(view->GetList()->GetSubItemRect(0, 1, cell, LVIR_BOUNDS));
  const RECT fill = CTaskView::BarFillRect(cell, 0, 100, 100);
  const int y = (fill.top + fill.bottom) / 2;
  std::vector<std::vector<COLORREF>> paints;
  for (int paint = 0; paint < 2; ++paint) {
    // A fresh canvas for each pass keeps the second picture independent of the first. Nothing is
    // pumped between the two, so no paint of the list itself can move the stripes in between.
    Canvas canvas(List());
    Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 1, canvas.dc);
    std::vector<COLORREF> line;
    for (int x = fill.left; x < fill.right; ++x)
      line.push_back(::GetPixel(canvas.dc, x, y));
    paints.push_back(line);
  }
  ASSERT_GT(paints[0].size(), 20u);
  // Two colours, yellow and black, in diagonal bands: the second paint is the first moved
  // one pixel to the right.
  EXPECT_NE(std::count(paints[0].begin(), paints[0].end(), RGB(0, 0, 0)), 0);
  EXPECT_NE(std::count(paints[0].begin(), paints[0].end(), RGB(255, 220, 0)), 0);
  // The comparison starts at 1 because the leftmost pixel of the second paint has just moved in
  // and has no counterpart in the first.
  for (size_t x = 1; x < paints[0].size(); ++x)
    EXPECT_EQ(paints[1][x], paints[0][x - 1]) << x;
  // Style 1 paints the whole trough, also beyond the filled part.
  step->SetPosition(10);
  step->GetActivity()->SetStyle(1);
  Canvas canvas(List());
  Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, 1, canvas.dc);
  int green = 0;
  for (int x = fill.left; x < fill.right; ++x)
    green += ::GetPixel(canvas.dc, x, y) == RGB(40, 200, 40);
  // At position 10 of 100 the filled part is about a tenth of the width, so green on more than a
  // third of the line proves that the stripes go beyond it.
  EXPECT_GT(green, (fill.right - fill.left) / 3);
}

// The rows are a finished task, a failed one, a running one with an active child and a pending
// one. The test asserts only that the picture could be written; its look is for a person to judge.
TEST_F(TaskView, APictureOfEveryKindOfRow)
{
  ITask *prepare = root->StartTask("prepare");
  prepare->SetText(L"Prepare device");
  prepare->SetRange(0, 10);
  prepare->SetPosition(10);
  root->FinishTask(prepare);
  ITask *erase = root->StartTask("erase");
  erase->SetText(L"Erase memory");
  erase->SetRange(0, 10);
  erase->SetPosition(4);
  erase->SetFailed(1);
  root->FinishTask(erase);
  ITask *send = root->StartTask("send");
  send->SetText(L"Send reference data");
  send->SetRange(0, 120);
  send->SetPosition(70);
  ITask *block = send->StartTask("block");
  block->SetText(L"Block 7 of 12");
  block->SetRange(0, 10);
  block->SetPosition(6);
  block->GetActivity()->SetActive(true);
  ITask *verify = root->AddChild("verify");
  verify->SetText(L"Verify");
  verify->SetRange(0, 10);
  send->SetDescription(L"Writing block 7");
  ASSERT_TRUE(PumpUntilIdle());
  // Gives the animation timer time to tick, so the picture is taken with the stripes in motion.
  aur::testing::PumpFor(120);
  ASSERT_TRUE(aur::testing::CaptureWindowToPng(top, ArtefactPath("task_view_rows.png")));
  block->GetActivity()->SetActive(false);
}

} // namespace
