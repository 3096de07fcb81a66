/*
 * Drives a tree with a header of columns above it through its methods and real window messages,
 * then reads back texts, scroll positions, pixels and raised events. The fixture gives each of its
 * tests a new host window holding one view. Rows are added through the view's inner tree, while
 * columns and cells go through the view, so both pointers refer to one control. Header changes are
 * sent to the header window itself, which makes the view follow them as it would a user's drag.
 * The last test builds its own host and writes a picture to disk.
 */
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/tests/host.h"
#include "ui/lists/header_tree_list.h"
#include "ui/lists/tests/trees_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui_controls_test::Host;

// A pure colour that can be searched for in captured pixels to find where text was painted.
constexpr COLORREF kRed = RGB(255, 0, 0);

struct TreeListFixture : ::testing::Test
{
  // An ASSERT that fails inside Make only leaves Make, but googletest then skips the test body, so
  // tests may use view and tree unchecked.
  void SetUp() override { Make(360, 200); }
  // view and tree are plain pointers that the fixture never deletes; neither may be used once the
  // host is gone.
  void TearDown() override { host.reset(); }

  // The tree is fetched only after the view has been added to the host. Both window handles are
  // checked because the tests send messages straight to them.
  void Make(int width, int height)
  {
    host = std::make_unique<Host>(width, height);
    view = new CAurTreeListView;
    host->Add(view, 0, 0, width, height);
    ASSERT_TRUE(::IsWindow(view->GetHwnd()));
    tree = view->GetTree();
    ASSERT_TRUE(::IsWindow(tree->GetHwnd()));
  }

  // TVI_LAST keeps siblings in the order of the calls, and without a parent the item becomes a
  // top-level row.
  HTREEITEM Add(const wchar_t *text, HTREEITEM parent = TVI_ROOT)
  {
    return tree->InsertItem(text, parent, TVI_LAST);
  }

  std::wstring Text(HTREEITEM item, int column)
  {
    wchar_t buffer[64] = L"<none>";
    return view->GetItemText(item, column, buffer, 64) ? std::wstring(buffer) : L"<no cell>";
  }

  std::unique_ptr<Host> host;
  CAurTreeListView *view = nullptr;
  CAurTree *tree = nullptr;
};

// Texts belong to columns, not to fixed indices. Inserting Date at 1 moves Size from 1 to 2 and
// Type from 2 to 3, and deleting index 1 moves both back.
TEST_F(TreeListFixture, CellsFollowItemsAndColumnsAndStayUnderTheirColumns)
{
  HTREEITEM early = Add(L"early");
  EXPECT_EQ(Text(early, 0), L"<no cell>"); // no columns yet: an empty cell list
  ASSERT_EQ(view->InsertColumn(0, L"Name", 100), 0);
  ASSERT_EQ(view->InsertColumn(1, L"Size", 60), 1);
  ASSERT_EQ(view->InsertColumn(2, L"Type", 60), 2);
  HTREEITEM item = Add(L"file");
  EXPECT_EQ(Text(item, 0), L"file"); // the insert's text goes to the first cell
  // Columns added after an item still give it cells, so the older row reads as empty text instead
  // of "<no cell>".
  EXPECT_EQ(Text(early, 2), L"");
  view->SetItemText(item, 1, L"12 kB");
  view->SetItemText(item, 2, L"text");

  // A column inserted between keeps every text under its own column.
  ASSERT_EQ(view->InsertColumn(1, L"Date", 80), 1);
  EXPECT_EQ(Text(item, 0), L"file");
  EXPECT_EQ(Text(item, 1), L"");
  EXPECT_EQ(Text(item, 2), L"12 kB");
  EXPECT_EQ(Text(item, 3), L"text");

  // Indices that name no column are refused and change nothing.
  EXPECT_FALSE(view->DeleteColumn(4));
  EXPECT_FALSE(view->DeleteColumn(-1));
  EXPECT_EQ(view->GetColumnCount(), 4);
  EXPECT_EQ(Text(item, 3), L"text");
  EXPECT_FALSE(view->SetItemText(item, 4, L"x"));
  EXPECT_FALSE(view->SetItemText(item, -1, L"x"));
  // With four columns the valid indices are 0 to 3. Reads beyond them answer with -1 for a colour
  // and 0 for the state bits.
  EXPECT_EQ(view->GetItemColors(item, 9), static_cast<COLORREF>(-1));
  EXPECT_EQ(view->GetItemState(item, 9, 0xF), 0u);

  ASSERT_TRUE(view->DeleteColumn(1));
  EXPECT_EQ(Text(item, 1), L"12 kB");
  EXPECT_EQ(Text(item, 2), L"text");
  // Date was 80 wide, so 60 at index 1 shows that the widths moved along with the texts. An index
  // without a column gives -1.
  EXPECT_EQ(view->GetColumnWidth(1), 60);
  EXPECT_EQ(view->GetColumnWidth(7), -1);

  // The first column's text is the tree item's label too.
  view->SetItemText(item, 0, L"renamed");
  tstring label;
  tree->GetItemText(item, label);
  EXPECT_EQ(label, L"renamed");

  CTreeListCell colours;
  // The mask names the fields that take part in the call; here only the two colours are written.
  colours.mask = CTreeListCell::kColours;
  colours.column = 2;
  colours.textColour = RGB(1, 2, 3);
  colours.backgroundColour = RGB(4, 5, 6);
  ASSERT_TRUE(view->SetItem(item, colours));
  CTreeListCell read;
  read.mask = CTreeListCell::kColours | CTreeListCell::kState;
  read.column = 2;
  read.stateMask = 0xF;
  // The last argument is the mask. Italic is in the value but outside the mask, so only bold is
  // stored and the read below returns bold alone.
  view->SetItemState(item, 2, CTreeListCell::kBold | CTreeListCell::kItalic, CTreeListCell::kBold);
  ASSERT_TRUE(view->GetItem(item, read));
  EXPECT_EQ(read.textColour, RGB(1, 2, 3));
  EXPECT_EQ(read.backgroundColour, RGB(4, 5, 6));
  EXPECT_EQ(read.state, static_cast<UINT>(CTreeListCell::kBold));

  tree->DeleteItem(item);
  // The row added first still has its entry, so deleting one item leaves a table of one.
  EXPECT_EQ(view->GetCellTableSize(), 1u);
  view->DeleteAllItems();
  EXPECT_EQ(view->GetCellTableSize(), 0u);
}

// Counts events and answers double clicks. The arguments arrive as const, yet result can still be
// written, and that is how a handler replies to the tree.
struct SelectionCounter
{
  int changes = 0;
  int doubleClicks = 0;
  LRESULT answer = 0;
  void OnChanged(const CTreeEventArgs &) { ++changes; }
  void OnDoubleClick(const CTreeEventArgs &args)
  {
    ++doubleClicks;
    args.result = answer;
  }
};

TEST_F(TreeListFixture, DestroyingTheViewDeletesItemsWithoutSelectionEvents)
{
  view->InsertColumn(0, L"Name", 100);
  HTREEITEM item = Add(L"one");
  Add(L"two");
  tree->SelectItem(item);
  SelectionCounter counter;
  // Attached after SelectItem, so the test's own selection is not counted. The selected item is
  // then deleted along with the window, which must raise nothing and must leave the event enabled
  // afterwards.
  tree->SelectionChangedEvent.Add(aur::MakeEventHandler(&counter, &SelectionCounter::OnChanged));
  view->DestroyWindow();
  EXPECT_EQ(counter.changes, 0);
  EXPECT_EQ(view->GetCellTableSize(), 0u);
  EXPECT_TRUE(tree->SelectionChangedEvent.IsEnabled());
}

TEST_F(TreeListFixture, ColumnsWiderThanTheViewScrollHeaderAndRowsTogether)
{
  view->InsertColumn(0, L"Name", 120);
  view->InsertColumn(1, L"Size", 100);
  // 120 + 100 = 220 fits into the 360 wide view, so there is no bar yet.
  EXPECT_FALSE(::GetWindowLongW(view->GetHwnd(), GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(view->GetHorizontalOffset(), 0);

  // The width is changed behind the view's back, by a message to the header, so the view has to
  // notice it and work out its scroll range again: 120 + 400 = 520.
  HDITEMW widen{};
  widen.mask = HDI_WIDTH;
  widen.cxy = 400;
  ::SendMessageW(view->GetHeader().m_hWnd, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&widen));
  ASSERT_TRUE(::GetWindowLongW(view->GetHwnd(), GWL_STYLE) & WS_HSCROLL);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  ::GetScrollInfo(view->GetHwnd(), SB_HORZ, &info);
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 520);
  EXPECT_EQ(view->GetTotalColumnWidth(), 520);

  RECT client{};
  ::GetClientRect(view->GetHwnd(), &client);
  // The furthest position is the total width less the visible width; a client area 360 wide would
  // give 520 - 360 = 160. The view's offset is the same number with its sign reversed.
  const int maximum = 520 - client.right;
  auto scroll = [&](int code) { ::SendMessageW(view->GetHwnd(), WM_HSCROLL, MAKEWPARAM(code, 0), 0); };
  scroll(SB_RIGHT);
  EXPECT_EQ(::GetScrollPos(view->GetHwnd(), SB_HORZ), maximum);
  EXPECT_EQ(view->GetHorizontalOffset(), -maximum);
  // At the right end a further step must not move past the maximum, while a step back moves by 6
  // pixels.
  scroll(SB_LINERIGHT);
  EXPECT_EQ(::GetScrollPos(view->GetHwnd(), SB_HORZ), maximum);
  scroll(SB_LINELEFT);
  EXPECT_EQ(::GetScrollPos(view->GetHwnd(), SB_HORZ), maximum - 6);
  RECT header{};
  ::GetWindowRect(view->GetHeader().m_hWnd, &header);
  // The header window itself is shifted, so its left edge in the view's coordinates is the
  // negative scroll position.
  POINT corner{header.left, header.top};
  ::ScreenToClient(view->GetHwnd(), &corner);
  EXPECT_EQ(corner.x, -(maximum - 6));
  scroll(SB_LEFT);
  EXPECT_EQ(::GetScrollPos(view->GetHwnd(), SB_HORZ), 0);
  ::GetWindowRect(view->GetHeader().m_hWnd, &header);
  corner = POINT{header.left, header.top};
  ::ScreenToClient(view->GetHwnd(), &corner);
  EXPECT_EQ(corner.x, 0);

  // Narrow again: the bar goes.
  widen.cxy = 50;
  ::SendMessageW(view->GetHeader().m_hWnd, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&widen));
  // 120 + 50 = 170 fits again, so the bar must disappear and the offset must be zero.
  EXPECT_FALSE(::GetWindowLongW(view->GetHwnd(), GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(view->GetHorizontalOffset(), 0);
}

TEST_F(TreeListFixture, CellsMoveWithTheHeaderAndPrintingEqualsTheScreen)
{
  view->InsertColumn(0, L"Name", 100);
  view->InsertColumn(1, L"Value", 120);
  HTREEITEM item = Add(L"row");
  // Colours are set on column 0 only, but the search below starts at x = 100, inside column 1. The
  // test therefore relies on the first cell's colour also painting the second cell's text.
  view->SetItemColors(item, 0, kRed, RGB(255, 255, 255));
  view->SetItemText(item, 1, L"WWWW");
  RECT row{};
  tree->GetItemRect(item, &row, FALSE);
  auto before = trees_test::Shown(tree->GetHwnd());
  const int first = trees_test::FirstColumnOf(*before, kRed, 100, 400, row.top, row.bottom);
  ASSERT_GE(first, 100);

  HDITEMW widen{};
  widen.mask = HDI_WIDTH;
  widen.cxy = 150;
  ::SendMessageW(view->GetHeader().m_hWnd, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&widen));
  auto after = trees_test::Shown(tree->GetHwnd());
  // Column 0 grows from 100 to 150, so the text in column 1 must move by exactly 50 pixels; red
  // first found at 104 would now be at 154.
  EXPECT_EQ(trees_test::FirstColumnOf(*after, kRed, 100, 400, row.top, row.bottom), first + 50);

  auto printed = trees_test::Printed(tree->GetHwnd());
  // Counts unequal raw pixels over the whole printed image, so a single one fails the test.
  int differing = 0;
  for (int y = 0; y < printed->height(); ++y)
    for (int x = 0; x < printed->width(); ++x)
      differing += printed->Raw(x, y) != after->Raw(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(TreeListFixture, ClicksRightOfTheLabelSelectAndDoubleClicksToggle)
{
  view->InsertColumn(0, L"Name", 100);
  view->InsertColumn(1, L"Value", 120);
  HTREEITEM parent = Add(L"parent");
  Add(L"child", parent);
  HTREEITEM other = Add(L"other");
  // Another row is selected first, so that the click has to change the selection.
  tree->SelectItem(other);
  RECT text{};
  tree->GetItemRect(parent, &text, TRUE);
  // x = 200 lies in column 1, which spans 100 to 220, well away from the label, while y is the
  // middle of the parent's row.
  const LPARAM right = MAKELPARAM(200, (text.top + text.bottom) / 2);
  ::SendMessageW(tree->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, right);
  EXPECT_EQ(tree->GetSelectedItem(), parent);
  EXPECT_EQ(::GetFocus(), tree->GetHwnd());

  SelectionCounter counter;
  tree->DoubleClickEvent.Add(aur::MakeEventHandler(&counter, &SelectionCounter::OnDoubleClick));
  ::SendMessageW(tree->GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, right);
  EXPECT_TRUE(tree->GetItemState(parent, TVIS_EXPANDED) & TVIS_EXPANDED);
  // With answer 0 the first double click expanded the parent. A result of 1 suppresses the toggle,
  // so the second one leaves it expanded instead of collapsing it, though the event is raised both
  // times.
  counter.answer = 1;
  ::SendMessageW(tree->GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, right);
  EXPECT_TRUE(tree->GetItemState(parent, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_EQ(counter.doubleClicks, 2);
}

TEST_F(TreeListFixture, SelectionWithoutFocusIsShadedOnlyWithShowSelAlways)
{
  view->InsertColumn(0, L"Name", 100);
  view->InsertColumn(1, L"Value", 120);
  HTREEITEM item = Add(L"selected");
  tree->SelectItem(item);
  ::SetFocus(nullptr);
  RECT row{};
  tree->GetItemRect(item, &row, FALSE);
  // The pixel at x = 180 is in column 1, where this row has no text, so it shows the plain row
  // background.
  const int y = (row.top + row.bottom) / 2;
  auto shown = trees_test::Shown(tree->GetHwnd());
  EXPECT_EQ(shown->At(180, y), ::GetSysColor(COLOR_BTNFACE));

  tree->SetShowSelAlways(false);
  shown = trees_test::Shown(tree->GetHwnd());
  EXPECT_EQ(shown->At(180, y), ::GetSysColor(COLOR_WINDOW));

  ::SetFocus(tree->GetHwnd());
  shown = trees_test::Shown(tree->GetHwnd());
  EXPECT_EQ(shown->At(180, y), ::GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(TreeListFixture, ExpandingWidensTheFirstColumnAndCollapsingNeverNarrowsIt)
{
  view->InsertColumn(0, L"Name", 60);
  view->InsertColumn(1, L"Value", 60);
  HTREEITEM parent = Add(L"p");
  HTREEITEM child = Add(L"a rather long child label", parent);
  tree->Expand(parent, TVE_EXPAND);
  RECT text{};
  tree->GetItemRect(child, &text, TRUE);
  // Guards the test itself: the child's label must reach past the 60 pixel column, or no widening
  // would be needed.
  ASSERT_GT(text.right, 60);
  EXPECT_EQ(view->GetColumnWidth(0), text.right);
  tree->Expand(parent, TVE_COLLAPSE);
  EXPECT_EQ(view->GetColumnWidth(0), text.right);
}

TEST_F(TreeListFixture, ColumnClicksAreReportedWithTheirIndex)
{
  view->InsertColumn(0, L"Name", 100);
  view->InsertColumn(1, L"Value", 120);
  struct Clicks
  {
    std::vector<INT_PTR> columns;
    // The event carries the column index in the item field, so the handle is cast back to a
    // number. The click at x = 150 falls in the second column, index 1.
    void On(const CTreeEventArgs &args) { columns.push_back(reinterpret_cast<INT_PTR>(args.item)); }
  } clicks;
  view->ColumnClickEvent.Add(aur::MakeEventHandler(&clicks, &Clicks::On));
  aur::testing::Click(view->GetHeader().m_hWnd, POINT{150, 5});
  aur::testing::PumpUntilIdle();
  EXPECT_EQ(clicks.columns, (std::vector<INT_PTR>{1}));
}

// The picture is for looking at; the test only checks that it could be captured and written.
TEST(TreeListPicture, StylesAndColoursOfCells)
{
  Host host(420, 220);
  auto *view = new CAurTreeListView;
  host.Add(view, 0, 0, 420, 220);
  CAurTree *tree = view->GetTree();
  view->InsertColumn(0, L"Signal", 150);
  view->InsertColumn(1, L"Value", 90);
  view->InsertColumn(2, L"Unit", 70);
  HDITEMW right{};
  right.mask = HDI_FORMAT;
  // The format is replaced as a whole, so HDF_STRING must be repeated for the header to go on
  // showing its text.
  right.fmt = HDF_RIGHT | HDF_STRING;
  ::SendMessageW(view->GetHeader().m_hWnd, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&right));
  HTREEITEM engine = tree->InsertItem(L"Engine", TVI_ROOT, TVI_LAST);
  struct Row
  {
    const wchar_t *name, *value, *unit;
    UINT state;
    COLORREF colour;
  };
  for (const Row &row : {Row{L"Speed", L"3120", L"rpm", CTreeListCell::kBold, RGB(0, 0, 160)},
                         Row{L"Temperature", L"92.5", L"\u00b0C", CTreeListCell::kItalic, RGB(160, 0, 0)},
                         Row{L"Oil pressure", L"4.1", L"bar", CTreeListCell::kUnderline, RGB(0, 110, 0)},
                         Row{L"Old value", L"0", L"-", CTreeListCell::kStrikeOut, RGB(96, 96, 96)}}) {
    HTREEITEM item = tree->InsertItem(row.name, engine, TVI_LAST);
    view->SetItemText(item, 1, row.value);
    view->SetItemText(item, 2, row.unit);
    view->SetItemColors(item, 0, row.colour, static_cast<COLORREF>(-1));
    for (int column = 0; column < 3; ++column)
      view->SetItemState(item, column, row.state, 0xF);
    // Aligns the value cells to the right, matching the header format set above for column 1.
    CTreeListCell format;
    format.mask = CTreeListCell::kFormat;
    format.column = 1;
    format.format = DT_RIGHT;
    view->SetItem(item, format);
  }
  tree->InsertItem(L"Gearbox", TVI_ROOT, TVI_LAST);
  tree->Expand(engine, TVE_EXPAND);
  // Selects the first child, Speed, so the picture includes a selected row.
  tree->SelectItem(tree->GetChildItem(engine));
  ::SetFocus(tree->GetHwnd());
  aur::testing::PumpUntilIdle();
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(
      host.top, (trees_test::ArtefactFolder() / "header_tree_list.png").string()));
}

} // namespace
