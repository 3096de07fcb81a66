// The list box through real clicks and keys: single, multiple and extended selection, the
// notifications (user changes only), type-ahead, sorting, owner-data lists of 200,000 rows,
// geometry messages, and the Windows answers to bad arguments.
#include "control_test_parent.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <algorithm>
#include <atlctrls.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;
using aur::test::CControlTestParent;

// Creates a list box inside a recording parent window, drives it with synthesized input or direct
// messages, then compares the control's state with the LBN_ codes the parent received. Input
// travels through the message queue, so a test pumps until idle before it reads a result. Make
// clears the parent's record as its last step; after that the codes add up across steps until a
// test clears them again. The picture tests force or await painting first and then read pixels.
constexpr int kId = 200;

class ListBoxTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    // A modifier still held would turn the next test's plain clicks into range or toggle clicks.
    // GetKeyState sets the high bit of its 16-bit answer for a pressed key, which makes the value
    // negative.
    for (UINT vk : {VK_SHIFT, VK_CONTROL})
      if (GetKeyState(static_cast<int>(vk)) < 0)
        KeyUp(vk);
    // The parent member is destroyed only after TearDown, so the released keys are still delivered
    // to a live window.
    PumpUntilIdle();
  }

  // Without LBS_SORT the rows keep the given order, so the default texts sit at indices 0 to 5 and
  // 6 is the first index past the end.
  WTL::CListBox Make(DWORD style, std::vector<const wchar_t *> rows = {L"alpha", L"bravo", L"charlie",
                                                                       L"delta", L"echo", L"foxtrot"})
  {
    // LBS_NOTIFY is what makes a list box send LBN_SELCHANGE and LBN_DBLCLK to its parent; without
    // it SelChanges would stay at zero.
    WTL::CListBox list(
        parent.Add(L"ListBox", L"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | style, {10, 10, 200, 200}, kId));
    for (const wchar_t *row : rows)
      list.AddString(row);
    // Keys go to the window with the focus, so PressKey and TypeText reach the list without a
    // click first.
    list.SetFocus();
    PumpUntilIdle();
    // Cleared after the focus change and the pump, so notifications caused by the setup are not
    // counted as the test's own.
    parent.Clear();
    return list;
  }

  // The client point in the middle of a row.
  static POINT RowPoint(WTL::CListBox &list, int index)
  {
    RECT rect{};
    // A bad index is reported here but does not stop the test, because this is an expectation and
    // not an assertion.
    EXPECT_EQ(list.GetItemRect(index, &rect), 1);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }

  // The row must be in view: the click goes to the row's present rectangle and nothing is scrolled
  // first.
  void ClickRow(WTL::CListBox &list, int index, std::initializer_list<UINT> modifiers = {})
  {
    for (UINT vk : modifiers)
      KeyDown(vk);
    // The modifiers are down before the press and released after it, so the control sees them held
    // for the whole click.
    Click(list, RowPoint(list, index));
    for (UINT vk : modifiers)
      KeyUp(vk);
    PumpUntilIdle();
  }

  // Counts since the last parent.Clear(), so expected values in a test are running totals and not
  // counts per step.
  int SelChanges() const
  {
    int n = 0;
    // The comparison adds 0 or 1. Codes of another kind, such as focus changes, leave the total
    // alone.
    for (UINT code : parent.Commands(kId))
      n += code == LBN_SELCHANGE;
    return n;
  }

  // Asks twice: the count sizes the buffer, then the number of rows really copied becomes the
  // final length. Rows come in ascending order, so expectations do not depend on the order of the
  // clicks.
  static std::vector<int> Selected(WTL::CListBox &list)
  {
    // A negative error answer becomes zero before the conversion to size_t, which would otherwise
    // turn -1 into an enormous size.
    std::vector<int> rows(static_cast<size_t>(std::max(0, list.GetSelCount())));
    rows.resize(static_cast<size_t>(list.GetSelItems(static_cast<int>(rows.size()), rows.data())));
    return rows;
  }

  // The test framework builds a new fixture for each test, so every test starts with its own
  // window and an empty record.
  CControlTestParent parent;
};

TEST_F(ListBoxTest, SingleSelectionByClickAndKeysNotifiesUserChangesOnly)
{
  WTL::CListBox list = Make(0);
  EXPECT_EQ(list.SetCurSel(2), 2);
  EXPECT_EQ(SelChanges(), 0) << "a change by message is not notified";

  ClickRow(list, 4);
  EXPECT_EQ(list.GetCurSel(), 4);
  EXPECT_EQ(SelChanges(), 1);

  // From row 4, Up selects row 3 and Home selects row 0: two more changes on top of the click's
  // one make 3.
  PressKey(VK_UP);
  PressKey(VK_HOME);
  PumpUntilIdle();
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_EQ(SelChanges(), 3);
  PressKey(VK_UP); // already at the top: no change, no notification
  // End goes from row 0 to row 5 and is the only one of these two keys that counts, so the total
  // rises from 3 to 4.
  PressKey(VK_END);
  PumpUntilIdle();
  EXPECT_EQ(list.GetCurSel(), 5);
  EXPECT_EQ(SelChanges(), 4);

  // Leaves only the double click's codes in the record for the search below.
  parent.Clear();
  DoubleClick(list, RowPoint(list, 1));
  PumpUntilIdle();
  const std::vector<UINT> codes = parent.Commands(kId);
  // Searched for and not compared as a whole list, because the clicks of a double click also
  // change the selection and bring codes of their own.
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(LBN_DBLCLK)), codes.end());
  EXPECT_EQ(list.GetCurSel(), 1);
}

// Follows one selection through seven steps. The result of a Shift step depends on the anchor left
// by an earlier click, so the steps cannot be reordered.
TEST_F(ListBoxTest, ExtendedSelectionWithShiftAndCtrl)
{
  WTL::CListBox list = Make(LBS_EXTENDEDSEL);
  ClickRow(list, 1);
  ClickRow(list, 3, {VK_SHIFT});
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
  // Ctrl toggles one row and leaves the others: row 5 joins 1 to 3 here, and the next click takes
  // row 2 out again while making it the anchor.
  ClickRow(list, 5, {VK_CONTROL});
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3, 5}));
  ClickRow(list, 2, {VK_CONTROL});
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 5}));
  // Shift extends from the anchor (the last ctrl-clicked row) and drops the rest.
  ClickRow(list, 0, {VK_SHIFT});
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2}));
  // The caret moves from row 0 to row 1 while the anchor stays at 2, so the range shrinks from
  // 0..2 to 1..2.
  PressKey(VK_DOWN, {VK_SHIFT});
  PumpUntilIdle();
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
  ClickRow(list, 4);
  EXPECT_EQ(Selected(list), (std::vector<int>{4}));
  EXPECT_EQ(list.GetCaretIndex(), 4);
  // All seven steps change the selection; the test asks for a lower bound, not an exact number of
  // notifications.
  EXPECT_GE(SelChanges(), 6);
}

// In this style a plain click toggles its own row and leaves the other rows as they are, without
// any modifier.
TEST_F(ListBoxTest, MultipleSelectionTogglesByClickAndSpace)
{
  WTL::CListBox list = Make(LBS_MULTIPLESEL);
  ClickRow(list, 1);
  ClickRow(list, 4);
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 4}));
  ClickRow(list, 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{4}));
  // The caret follows the click even when that click deselected the row, and the arrow key below
  // starts from there.
  EXPECT_EQ(list.GetCaretIndex(), 1);
  // The arrow moves only the caret, from row 1 to row 2. Space then toggles the caret row, which
  // gives {2, 4}.
  PressKey(VK_DOWN);
  PressKey(VK_SPACE);
  PumpUntilIdle();
  EXPECT_EQ(Selected(list), (std::vector<int>{2, 4}));
  // Adds rows 0 and 1, both ends included, to what is selected already; rows 2 and 4 stay.
  EXPECT_EQ(list.SelItemRange(TRUE, 0, 1), 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 4}));
  // Index -1 addresses all rows at once, so this clears the whole selection.
  EXPECT_EQ(list.SetSel(-1, FALSE), 0);
  EXPECT_EQ(list.GetSelCount(), 0);
}

TEST_F(ListBoxTest, TypeAheadFindsByPrefix)
{
  // Four rows start with g and one does not, so a step by first letter can be told from a step to
  // the next row.
  WTL::CListBox list = Make(0, {L"Gateway one", L"gamma", L"Delta", L"golf", L"Gateway two"});
  TypeText(L"gat");
  PumpUntilIdle();
  EXPECT_EQ(list.GetCurSel(), 0);
  // The pause ends the first search. Without it the next letters would be appended to "gat" and
  // match nothing.
  PumpFor(1100);
  // From row 0 the first g goes to "gamma" at row 1 and the second to "golf" at row 3, passing
  // over "Delta".
  TypeText(L"gg");
  PumpUntilIdle();
  // A repeated first letter steps through the rows that start with it.
  EXPECT_EQ(list.GetCurSel(), 3);
  // A lower bound, since a letter that keeps the current match need not bring a notification.
  EXPECT_GE(SelChanges(), 2);
}

TEST_F(ListBoxTest, SortedInsertionAndFinding)
{
  WTL::CListBox list = Make(LBS_SORT, {L"delta", L"Alpha", L"charlie", L"bravo"});
  wchar_t text[32] = {};
  const wchar_t *expected[] = {L"Alpha", L"bravo", L"charlie", L"delta"};
  for (int i = 0; i < 4; ++i) {
    // LB_GETTEXT answers the length without the terminator. The assertion stops the test here, so
    // the buffer is not compared after a failed read.
    ASSERT_EQ(list.GetText(i, text), static_cast<int>(wcslen(expected[i])));
    EXPECT_STREQ(text, expected[i]);
  }
  // A start of -1 searches from the first row. The prefix is matched without regard to case, so
  // "CH" finds "charlie".
  EXPECT_EQ(list.FindString(-1, L"CH"), 2);
  // The search begins after row 2, looks at "delta" in row 3, then wraps to "Alpha" in row 0.
  EXPECT_EQ(list.FindString(2, L"a"), 0) << "the search wraps after the start";
  EXPECT_EQ(list.FindStringExact(-1, L"BRAVO"), 1);
  // The exact search needs the whole text, so a prefix that FindString would accept is refused.
  EXPECT_EQ(list.FindStringExact(-1, L"brav"), LB_ERR);
  // "b" sorts between "Alpha" and "bravo", hence index 1 and five rows.
  EXPECT_EQ(list.AddString(L"b"), 1);
  // A delete answers how many rows remain: five less one is 4.
  EXPECT_EQ(list.DeleteString(1), 4);
  list.SetCurSel(3);
  EXPECT_EQ(list.InsertString(0, L"zulu"), 0) << "an insert at a place is not sorted";
  EXPECT_EQ(list.GetCurSel(), 4) << "the selection moves with its row";
}

// One raw message with its expected answer. The parameters are kept untyped so that values outside
// the valid range can be sent as they are.
struct BadCase
{
  const char *name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT answer;
};

TEST_F(ListBoxTest, BadArgumentsGetTheWindowsAnswers)
{
  WTL::CListBox list = Make(0);
  wchar_t text[16] = {};
  RECT rect{};
  // The list holds rows 0 to 5, so index 6 tests the exact boundary and the larger ones lie
  // clearly outside.
  const BadCase cases[] = {
      {"text past the end", LB_GETTEXT, 6, reinterpret_cast<LPARAM>(text), LB_ERR},
      {"text before the start", LB_GETTEXT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text), LB_ERR},
      {"text length past the end", LB_GETTEXTLEN, 99, 0, LB_ERR},
      {"delete past the end", LB_DELETESTRING, 6, 0, LB_ERR},
      {"insert past the end", LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(L"x"), LB_ERR},
      {"item data past the end", LB_GETITEMDATA, 6, 0, LB_ERR},
      {"select past the end", LB_SETCURSEL, 6, 0, LB_ERR},
      {"rect past the end", LB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&rect), LB_ERR},
      {"rect without a buffer", LB_GETITEMRECT, 0, 0, LB_ERR},
      {"top past the end", LB_SETTOPINDEX, 6, 0, LB_ERR},
      {"count of a list with data", LB_SETCOUNT, 10, 0, LB_ERR},
      {"several selections of a single list", LB_GETSELCOUNT, 0, 0, LB_ERR},
      {"range of a single list", LB_SELITEMRANGE, TRUE, MAKELONG(0, 2), LB_ERR},
      {"find nothing", LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"zz"), LB_ERR},
      {"item height zero", LB_SETITEMHEIGHT, 0, 0, LB_ERR},
  };
  // An expectation, not an assertion, so one wrong answer still lets the remaining cases run; the
  // name tells which one failed.
  for (const BadCase &c : cases)
    EXPECT_EQ(SendMessageW(list, c.message, c.wParam, c.lParam), c.answer) << c.name;
  EXPECT_EQ(list.GetCount(), 6) << "nothing was lost";
  EXPECT_EQ(list.GetCurSel(), LB_ERR) << "selecting past the end clears the selection";
}

TEST_F(ListBoxTest, GeometryAndScrolling)
{
  // The strings are all built before any c_str() is taken. Growing the vector moves its strings,
  // and a short string carries its characters with it, so earlier pointers would dangle.
  std::vector<std::wstring> texts;
  for (int i = 0; i < 50; ++i)
    texts.push_back(L"row " + std::to_wstring(i));
  std::vector<const wchar_t *> rows;
  for (const std::wstring &t : texts)
    rows.push_back(t.c_str());
  WTL::CListBox list = Make(0, rows);
  const int height = list.GetItemHeight(0);
  ASSERT_GT(height, 0);
  RECT client{};
  list.GetClientRect(&client);
  // Without LBS_NOINTEGRALHEIGHT a list box trims its own height, and the divisions by row height
  // below rely on that.
  EXPECT_EQ(client.bottom % height, 0) << "the list keeps a whole number of rows";

  // Zero means success here, not the previous top row.
  EXPECT_EQ(list.SetTopIndex(10), 0);
  EXPECT_EQ(list.GetTopIndex(), 10);
  RECT rect{};
  list.GetItemRect(12, &rect);
  // With row 10 at the top, row 12 begins two row heights down.
  EXPECT_EQ(rect.top, 2 * height);
  // Starts as TRUE so that the call has to write FALSE for the check below to pass.
  BOOL outside = TRUE;
  EXPECT_EQ(list.ItemFromPoint({5, 2 * height + 1}, outside), 12u);
  EXPECT_FALSE(outside);

  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  const int visible = client.bottom / height;
  // The last page is full: if 12 rows are visible, the top row is 50 - 12 = 38.
  EXPECT_EQ(list.GetTopIndex(), 50 - visible);
  SCROLLINFO info{sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_TRUE(GetScrollInfo(list, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 50 - visible);
  // The scroll range runs over row indices, so its maximum is the last index and not the count.
  EXPECT_EQ(info.nMax, 49);
  // One notch up moves toward the start. Only the direction is checked, because the distance
  // follows a user setting.
  TurnWheel(list, {20, 20}, 1);
  PumpUntilIdle();
  EXPECT_LT(list.GetTopIndex(), 50 - visible);
}

// The owner-data list of a window log: 200,000 rows that exist only as a count.
TEST_F(ListBoxTest, OwnerDataListOfTwoHundredThousandRows)
{
  // Created directly and not through Make, which fills the list with strings; a list with
  // LBS_NODATA refuses them and is given a count.
  WTL::CListBox list(parent.Add(L"ListBox", L"",
                                WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_USETABSTOPS |
                                    LBS_DISABLENOSCROLL | LBS_NODATA,
                                {10, 10, 300, 250}, kId));
  const int stop = 64;
  EXPECT_TRUE(list.SetTabStops(stop));
  EXPECT_EQ(list.AddString(L"no strings here"), LB_ERR);
  EXPECT_EQ(list.SetCount(200000), LB_OKAY);
  EXPECT_EQ(list.GetCount(), 200000);
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  // Cleared after the scroll and before the paint, so the WM_DRAWITEM records counted below belong
  // to the final position.
  parent.Clear();
  UpdateWindow(list);
  PumpUntilIdle();
  const auto drawn = parent.Records(WM_DRAWITEM);
  ASSERT_FALSE(drawn.empty());
  EXPECT_LE(drawn.size(), 30u) << "only the visible rows are drawn";
  const int top = list.GetTopIndex();
  // The top row is 200,000 less the visible rows, so this holds as long as fewer than 50 rows fit.
  EXPECT_GT(top, 199950);

  // Growing by one keeps the view at the end when the owner scrolls it there.
  list.SetCount(200001);
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(list.GetTopIndex(), top + 1);

  // The last row is chosen by a click; the selection is the row number.
  RECT client{};
  list.GetClientRect(&client);
  // The view is at its end, so a point just above the bottom edge lies in the last row: index
  // 200,000 of 200,001 rows.
  Click(list, {20, client.bottom - 3});
  PumpUntilIdle();
  EXPECT_EQ(list.GetCurSel(), 200000);
  EXPECT_EQ(SelChanges(), 1);
  // Shrinking below the selection clears it.
  list.SetCount(100);
  EXPECT_EQ(list.GetCurSel(), LB_ERR);
  // The old top row no longer exists, so the view falls back to the last full page; with 15
  // visible rows that is row 85.
  EXPECT_EQ(list.GetTopIndex(), 100 - client.bottom / list.GetItemHeight(0));
}

TEST_F(ListBoxTest, LooksClassic)
{
  WTL::CListBox list = Make(0);
  SetWindowLongW(list, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  // A changed frame style takes effect on the window's borders only after SWP_FRAMECHANGED makes
  // it recalculate its client area.
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  list.SetCurSel(1);
  // A separate id keeps this list's notifications apart from those of the first one.
  WTL::CListBox multi(parent.Add(L"ListBox", L"", WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT,
                                 {210, 10, 380, 80}, kId + 1));
  SetWindowLongW(multi, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  SetWindowPos(multi, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  for (const wchar_t *row : {L"one", L"two", L"three", L"four", L"five", L"six", L"seven"})
    multi.AddString(row);
  multi.SelItemRange(TRUE, 1, 2);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(CaptureWindowToPng(parent.hwnd(), ArtifactPath("list_box")));

  // The selected row is drawn in the highlight colour, the others in the window colour.
  HDC hdc = GetDC(list);
  const POINT selected = RowPoint(list, 1);
  const POINT plain = RowPoint(list, 3);
  // At x 150 the pixel lies to the right of these short texts, so it shows the row's background
  // and not part of a letter.
  EXPECT_EQ(GetPixel(hdc, 150, selected.y), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(hdc, 150, plain.y), GetSysColor(COLOR_WINDOW));
  ReleaseDC(list, hdc);
}

// A disabled list box greys its scroll arrows as well, and keeps them grey while rows come;
// enabled again, they are live.
TEST_F(ListBoxTest, ADisabledListBoxHasGreyArrows)
{
  std::vector<const wchar_t *> rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back(i % 2 ? L"even more" : L"more");
  WTL::CListBox list = Make(0, rows);
  SetWindowLongW(list, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EnableWindow(list, FALSE);
  // A new row updates the scroll range while the list is disabled, which must not bring the arrows
  // back to life.
  list.AddString(L"one more");
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(CaptureWindowToPng(parent.hwnd(), ArtifactPath("list_box_disabled")));
  // EnableScrollBar answers FALSE when the arrows are in that state already.
  EXPECT_FALSE(EnableScrollBar(list, SB_VERT, ESB_DISABLE_BOTH));
  EnableWindow(list, TRUE);
  // FALSE means the arrows were enabled already, so enabling the window alone must have revived
  // them.
  EXPECT_FALSE(EnableScrollBar(list, SB_VERT, ESB_ENABLE_BOTH));
}

// Scrolled rows move as pixels: what is left on screen is what a full repaint draws.
TEST_F(ListBoxTest, ScrollingLeavesWhatAFullRepaintDraws)
{
  std::vector<std::wstring> texts;
  for (int i = 0; i < 40; ++i)
    texts.push_back(L"row " + std::to_wstring(i));
  std::vector<const wchar_t *> rows;
  for (const std::wstring &t : texts)
    rows.push_back(t.c_str());
  WTL::CListBox list = Make(0, rows);
  // A highlighted row makes a misplaced strip of pixels visible in the comparison.
  list.SetCurSel(3);
  ASSERT_TRUE(PumpUntilIdle());
  RECT window;
  GetWindowRect(parent.hwnd(), &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  // Copies the whole parent window, frame included, into a buffer of width pixels per line, so
  // pixel (x, y) sits at y * width + x.
  const auto shown = [&] {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    EXPECT_TRUE(aur::platform::gdi::CopyWindowSurface(parent.hwnd(), RECT{0, 0, width, height}, pixels.data(),
                                                      width));
    return pixels;
  };
  // Starts at the top and goes down first, so that the upward codes have room to move.
  for (WORD code : {SB_LINEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP, SB_PAGEUP}) {
    SCOPED_TRACE(code);
    const int before = list.GetTopIndex();
    SendMessageW(list, WM_VSCROLL, code, 0);
    // A code that did not scroll would compare two identical pictures and prove nothing.
    EXPECT_NE(list.GetTopIndex(), before);
    // Paints the strip that scrolled in; without it the first picture would show unfinished rows.
    UpdateWindow(list);
    const std::vector<uint32_t> scrolled = shown();
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<uint32_t> repainted = shown();
    // The offset of the first difference is turned back into a point: with a width of 500, offset
    // 1203 is x 203, y 2.
    const auto differs = std::mismatch(scrolled.begin(), scrolled.end(), repainted.begin());
    EXPECT_TRUE(differs.first == scrolled.end())
        << "first differing pixel at " << (differs.first - scrolled.begin()) % width << ","
        << (differs.first - scrolled.begin()) / width;
  }
}

} // namespace
