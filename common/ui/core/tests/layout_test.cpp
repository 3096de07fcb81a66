// The grid layout measured and arranged over plain items: the worked layouts that the rest of
// the toolkit is drawn against, spans, stretch, hidden items, trimming and linked layouts.
#include "ui/core/layout.h"
#include "ui/core/layout_manager.h"
#include "ui/core/layoutable_item.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// An item whose answers are plain fields. Writing a field tells the layout nothing, so a test that
// changes one after a measure calls Invalidate on the layout itself. Measure and Arrange compute
// nothing; they count their calls and keep the arguments for the checks.
struct Item final : IAurLayoutableItem
{
  Item(int column, int row, int width, int height) : column(column), row(row), width(width), height(height) {}

  IAurWindow *GetWindow() override { return nullptr; }
  void SetColumn(int c) override { column = c; }
  int GetColumn() override { return column; }
  void SetRow(int r) override { row = r; }
  int GetRow() override { return row; }
  int GetHorizontalAlignment() override { return hAlign; }
  int GetVerticalAlignment() override { return vAlign; }
  int GetHorizontalStretch() override { return hStretch; }
  int GetVerticalStretch() override { return vStretch; }
  int GetColumnSpan() override { return columnSpan; }
  int GetRowSpan() override { return rowSpan; }
  int GetHorizontalMargin() override { return hMargin; }
  int GetVerticalMargin() override { return vMargin; }
  bool IsVisible() override { return visible; }
  // Only counts. It does not call back into the layout, so an invalidation travels from layout to
  // item and ends here.
  void InvalidateLayout() override { ++invalidations; }
  bool IsLayoutInvalid() override { return false; }
  bool IsLayoutMeasured() override { return true; }
  bool IsLayoutArranged() override { return true; }
  void Measure() override { ++measures; }
  SIZE GetDesiredSize() override { return SIZE{width, height}; }
  bool GetClientArea(RECT *) override { return false; }
  void Arrange(const RECT &r, int f) override
  {
    placed = r;
    flags = f;
    ++arranges;
  }

  int column, row, width, height;
  int hAlign = 0, vAlign = 0, hStretch = 0, vStretch = 0, columnSpan = 1, rowSpan = 1;
  int hMargin = 0, vMargin = 0;
  bool visible = true;
  // Flags start at -1 and the rectangle below at -1 on each side, so an item that was never
  // arranged cannot pass for one placed at 0 with flags 0.
  int invalidations = 0, measures = 0, arranges = 0, flags = -1;
  RECT placed = {-1, -1, -1, -1};
};

// A layout as a container would hold it: the container's defaults copied in.
void ContainerDefaults(CAurLayout &layout)
{
  layout.SetPaddingSize(4);
  // 48 is 16 + 32. For padding, 16 alone pads between rows, as a later test shows, and 32 adds the
  // same between columns. The outer edges get none.
  layout.SetPaddingSides(48);
}

// Stands in for a container that offers its layout for linking.
struct Manager final : IAurLayoutManager
{
  CAurLayout *GetLayout() override { return &layout; }
  void InvalidateLayout() override { layout.Invalidate(); }
  void SetColumnMaster(IAurLayoutManager *m) override { layout.SetColumnMaster(m); }
  IAurLayoutManager *GetColumnMaster() override { return layout.GetColumnMaster(); }
  void SetRowMaster(IAurLayoutManager *m) override { layout.SetRowMaster(m); }
  IAurLayoutManager *GetRowMaster() override { return layout.GetRowMaster(); }
  void Measure() override { layout.Measure(); }
  // Public so that a test can fill and measure it directly, while linked layouts reach it through
  // GetLayout.
  CAurLayout layout;
};

// Compares side by side, so a failure shows which edge is wrong.
void ExpectRect(const RECT &r, int left, int top, int right, int bottom)
{
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

// One expected column or row. The size, weight, lead, trail and first total are checked after
// Measure, the second total and the offset after Arrange.
struct AxisRow
{
  bool column;
  int index, size;
  float weight;
  int lead, trail, totalMeasured, totalArranged, offset;
};

TEST(Layout, TwoColumnsWithTheSecondStretched)
{
  CAurLayout layout;
  ContainerDefaults(layout);
  Item a(0, 0, 80, 20), b(1, 0, 100, 20);
  b.hStretch = 1;
  b.hAlign = 3;
  layout.AddItem(&a);
  layout.AddItem(&b);
  // Two used columns and one spare at the end; likewise one used row and a spare.
  EXPECT_EQ(layout.GetColumnCount(), 3);
  EXPECT_EQ(layout.GetRowCount(), 2);

  layout.Measure();
  const SIZE extent = layout.GetExtent();
  // Column 0 is 80 plus 4 after it, column 1 is 4 before it plus 100: 84 + 104 = 188. The single
  // used row has no neighbour and so no padding.
  EXPECT_EQ(extent.cx, 188);
  EXPECT_EQ(extent.cy, 20);

  // Arranging to 300 leaves 300 - 188 = 112 over. Column 1 has the only weight and grows from 104
  // to 216. No row has a weight, so the spare row takes the 30 left of the height of 50.
  const AxisRow table[] = {
      {true, 0, 80, 0, 0, 4, 84, 84, 0}, {true, 1, 100, 1, 4, 0, 104, 216, 84},
      {true, 2, 0, 0, 0, 0, 0, 0, 300},  {false, 0, 20, 0, 0, 0, 20, 20, 0},
      {false, 1, 0, 0, 0, 0, 0, 30, 20},
  };
  for (const AxisRow &row : table) {
    const CLayoutAxis *axis = row.column ? layout.GetColumn(row.index) : layout.GetRow(row.index);
    SCOPED_TRACE((row.column ? "column " : "row ") + std::to_string(row.index));
    EXPECT_EQ(axis->size, row.size);
    EXPECT_EQ(axis->weight, row.weight);
    EXPECT_EQ(axis->lead, row.lead);
    EXPECT_EQ(axis->trail, row.trail);
    EXPECT_EQ(axis->total, row.totalMeasured);
  }

  layout.Arrange(RECT{0, 0, 300, 50}, 0);
  EXPECT_EQ(layout.GetState(), CAurLayout::StateArranged);
  for (const AxisRow &row : table) {
    const CLayoutAxis *axis = row.column ? layout.GetColumn(row.index) : layout.GetRow(row.index);
    SCOPED_TRACE((row.column ? "column " : "row ") + std::to_string(row.index));
    EXPECT_EQ(axis->total, row.totalArranged);
    EXPECT_EQ(axis->offset, row.offset);
  }
  ExpectRect(a.placed, 0, 0, 80, 20);
  // B starts after its lead, 84 + 4 = 88, and alignment 3 fills the rest of the stretched cell up
  // to 300.
  ExpectRect(b.placed, 88, 0, 300, 20);

  // Without the stretch the spare column takes the surplus and B keeps its own width.
  b.hStretch = 0;
  layout.Invalidate();
  layout.Measure();
  layout.Arrange(RECT{0, 0, 300, 50}, 0);
  // With no weight left, the whole surplus of 112 goes to the spare column.
  EXPECT_EQ(layout.GetColumn(2)->total, 112);
  ExpectRect(b.placed, 88, 0, 188, 20);
}

// Each share is the weight's part of the whole surplus, rounded half to even, and the last
// weighted axis gets what is left. For 5 over two equal weights, 2.5 becomes 2 and leaves 3; for
// 7, 3.5 becomes 4 and leaves 3. For 100 over three, sharing out the running remainder would give
// the second 67 / 2 = 33.5, so 34, where 33 is expected.
TEST(Layout, StretchSharesRoundHalfToEvenAndGiveTheRemainderToTheLast)
{
  struct Case
  {
    int surplus;
    std::vector<int> weights, shares;
  };
  const Case cases[] = {
      {100, {1, 1, 1}, {33, 33, 34}},  {5, {1, 1}, {2, 3}}, {7, {1, 1}, {4, 3}}, {10, {1, 2}, {3, 7}},
      {9, {1, 1, 1, 1}, {2, 2, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("surplus " + std::to_string(c.surplus));
    CAurLayout layout; // no padding: each column is exactly its item's 10 pixels
    // The layout is given plain pointers, so each item has its own allocation and stays put when
    // the vector grows.
    std::vector<std::unique_ptr<Item>> items;
    for (size_t i = 0; i < c.weights.size(); ++i) {
      items.push_back(std::make_unique<Item>(static_cast<int>(i), 0, 10, 10));
      items.back()->hStretch = c.weights[i];
      layout.AddItem(items.back().get());
    }
    layout.Measure();
    const int used = 10 * static_cast<int>(c.weights.size());
    ASSERT_EQ(layout.GetExtent().cx, used);
    layout.Arrange(RECT{0, 0, used + c.surplus, 10}, 0);
    for (size_t i = 0; i < c.shares.size(); ++i)
      EXPECT_EQ(layout.GetColumn(static_cast<int>(i))->total - 10, c.shares[i]) << "axis " << i;
    // As soon as one column has a weight, the spare column gets nothing.
    EXPECT_EQ(layout.GetColumn(static_cast<int>(c.weights.size()))->total, 0) << "spare column";
    EXPECT_EQ(layout.GetExtent().cx, used + c.surplus);
  }
}

// The two columns alone come to 84 + 104 = 188. An item of 300 across both lacks 112: a weighted
// column 1 takes it all and reaches 216, while without weights each gets 56, giving 140 and 160.
// With 301 the lack is 113, where 56.5 rounds to 56 and the last column gets 57, giving 161.
TEST(Layout, SpannedItemWidensTheColumnsItCovers)
{
  struct Case
  {
    const char *name;
    int stretchOfB, required, total0, total1;
  };
  const Case cases[] = {
      {"stretched column takes all", 1, 300, 84, 216},
      {"even shares", 0, 300, 140, 160},
      {"odd surplus to the last", 0, 301, 140, 161},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CAurLayout layout;
    ContainerDefaults(layout);
    Item a(0, 0, 80, 20), b(1, 0, 100, 20), spanned(0, 1, c.required, 20);
    b.hStretch = c.stretchOfB;
    spanned.columnSpan = 2;
    layout.AddItem(&a);
    layout.AddItem(&b);
    layout.AddItem(&spanned);
    layout.Measure();
    EXPECT_EQ(layout.GetColumn(0)->total, c.total0);
    EXPECT_EQ(layout.GetColumn(1)->total, c.total1);
    // The sizes stay those of the single-span items.
    EXPECT_EQ(layout.GetColumn(0)->size, 80);
    EXPECT_EQ(layout.GetColumn(1)->size, 100);
    EXPECT_EQ(layout.GetExtent().cx, c.total0 + c.total1);
    // The rectangle is smaller than the extent, so the measured totals stand and the item is
    // placed at its full width.
    layout.Arrange(RECT{0, 0, 10, 10}, 0);
    EXPECT_EQ(spanned.placed.left, 0);
    EXPECT_EQ(spanned.placed.right, c.required);
    EXPECT_EQ(spanned.placed.top, 28); // row 0 is 20 + 4, row 1 leads with 4
  }
}

TEST(Layout, PlacementInACellByAlignment)
{
  struct Case
  {
    int alignment, left, right;
  };
  // The item is 60 wide with a margin of 8 in a cell of 100. Alignment 0 starts at 8, 1 ends at
  // 100 - 8 = 92, 2 centres with 20 on both sides, and 3 fills from 8 to 92. For 7 the needed
  // width stays 60 without margins, yet the item still starts at 8, so it ends at 60.
  const Case cases[] = {{0, 8, 68}, {1, 32, 92}, {2, 20, 80}, {3, 8, 92}, {7, 8, 60}};
  // An unknown alignment adds no margin to the required size but still keeps one before the item.
  for (const Case &c : cases) {
    SCOPED_TRACE("alignment " + std::to_string(c.alignment));
    CAurLayout layout;
    Item item(0, 0, 60, 10);
    item.hAlign = c.alignment;
    item.hMargin = 8;
    // Without a weight the surplus would go to the spare column and the cell would not be 100
    // wide.
    item.hStretch = 1; // the cell takes the whole 100 pixels
    layout.AddItem(&item);
    layout.Measure();
    layout.Arrange(RECT{0, 0, 100, 10}, 0);
    ASSERT_EQ(layout.GetColumn(0)->total, 100);
    EXPECT_EQ(item.placed.left, c.left);
    EXPECT_EQ(item.placed.right, c.right);
  }
}

// Columns 0 and 2 are used, 1 is empty and 3 is the spare. The width is 5 + 6 + 50 + 6 + 70 + 6 +
// 5 = 148: a margin and a spacing at both ends and one spacing between the used columns. The empty
// column adds no gap of its own.
TEST(Layout, SpacingAndMarginInTheExtent)
{
  CAurLayout layout;
  layout.SetMargin(5);
  layout.SetSpacingSize(6);
  layout.SetSpacingSides(1 | 4 | 16);
  Item first(0, 0, 50, 10), third(2, 0, 70, 10);
  layout.AddItem(&first);
  layout.AddItem(&third);
  layout.Measure();
  ASSERT_EQ(layout.GetColumnCount(), 4);
  EXPECT_EQ(layout.GetExtent().cx, 148);
  // Column 0 starts after margin and spacing, at 11. The empty column 1 sits where column 0 ends,
  // at 61, column 2 follows one spacing later at 67, and the spare starts at 67 + 70 = 137.
  const int offsets[] = {11, 61, 67, 137};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(layout.GetColumn(i)->offset, offsets[i]) << "column " << i;
  // Spacing bit 16 separates columns, not rows: the one used row gets only the margins.
  EXPECT_EQ(layout.GetExtent().cy, 20);
}

TEST(Layout, PaddingAndSpacingReadTheBetweenBitsOppositeWays)
{
  CAurLayout layout;
  Item a(0, 0, 10, 10), b(1, 1, 10, 10);
  layout.AddItem(&a);
  layout.AddItem(&b);
  layout.SetPaddingSize(3);
  layout.SetPaddingSides(16); // padding: between rows only
  layout.Measure();
  EXPECT_EQ(layout.GetExtent().cx, 20);
  // Padding belongs to each axis, so a gap holds it twice: 10 + 3 + 3 + 10 = 26.
  EXPECT_EQ(layout.GetExtent().cy, 26);

  layout.SetPaddingSides(0);
  layout.SetSpacingSize(5);
  layout.SetSpacingSides(16); // spacing: between columns only
  // Measure does nothing on a layout that is already measured, so the layout is invalidated before
  // the new settings are checked.
  layout.Invalidate();
  layout.Measure();
  // Spacing belongs to the gap and counts once: 10 + 5 + 10 = 25.
  EXPECT_EQ(layout.GetExtent().cx, 25);
  EXPECT_EQ(layout.GetExtent().cy, 20);
}

// Spacing is switched on for all sides, yet with no used row or column it adds nothing, and only
// the margin of 7 on both sides remains.
TEST(Layout, EmptyLayoutIsTwiceTheMargin)
{
  CAurLayout layout;
  layout.SetMargin(7);
  layout.SetSpacingSize(5);
  layout.SetSpacingSides(63);
  layout.Measure();
  EXPECT_EQ(layout.GetExtent().cx, 14);
  EXPECT_EQ(layout.GetExtent().cy, 14);
}

// A hidden item that is laid out behaves as a visible one, so the third column starts at 30 + 4 +
// 4 + 40 + 4 + 4 = 86. When skipped, it is neither measured nor arranged, and the columns on
// either side meet with one pair of paddings, 30 + 4 + 4 = 38.
TEST(Layout, HiddenItemsKeepTheirRoomOnlyWhenLaidOutHidden)
{
  for (bool layoutHidden : {true, false}) {
    SCOPED_TRACE(layoutHidden ? "lay out hidden" : "skip hidden");
    CAurLayout layout;
    ContainerDefaults(layout);
    layout.SetLayoutHidden(layoutHidden);
    Item a(0, 0, 30, 10), hidden(1, 0, 40, 10), c(2, 0, 50, 10);
    hidden.visible = false;
    for (Item *item : {&a, &hidden, &c})
      layout.AddItem(item);
    layout.Measure();
    layout.Arrange(RECT{0, 0, 10, 10}, 0);
    if (layoutHidden) {
      EXPECT_EQ(layout.GetExtent().cx, 30 + 4 + 4 + 40 + 4 + 4 + 50);
      EXPECT_EQ(hidden.measures, 1);
      EXPECT_EQ(hidden.arranges, 1);
      EXPECT_EQ(c.placed.left, 86);
    } else {
      // The hidden column collapses with no gaps of its own.
      EXPECT_EQ(layout.GetColumn(1)->total, 0);
      EXPECT_EQ(layout.GetExtent().cx, 30 + 4 + 4 + 50);
      EXPECT_EQ(hidden.measures, 0);
      EXPECT_EQ(hidden.arranges, 0);
      EXPECT_EQ(c.placed.left, 38);
    }
  }
}

// A column or row counts as used by its size and not by holding an item. The item of size 0 leaves
// column 0 and row 0 empty, so the other item has no used neighbour, gets no padding and lands at
// the origin.
TEST(Layout, ItemWithoutSizeLeavesItsAxesCollapsed)
{
  CAurLayout layout;
  ContainerDefaults(layout);
  Item nothing(0, 0, 0, 0), a(1, 1, 20, 20);
  layout.AddItem(&nothing);
  layout.AddItem(&a);
  layout.Measure();
  EXPECT_EQ(layout.GetColumn(0)->total, 0);
  EXPECT_EQ(layout.GetRow(0)->total, 0);
  EXPECT_EQ(layout.GetExtent().cx, 20);
  EXPECT_EQ(layout.GetExtent().cy, 20);
  layout.Arrange(RECT{0, 0, 20, 20}, 0);
  ExpectRect(a.placed, 0, 0, 20, 20);
}

TEST(Layout, RemovingTheLastUsedRowTrimsToOneSpare)
{
  CAurLayout layout;
  Item top(0, 0, 10, 10), middle(0, 2, 10, 10), bottom(0, 5, 10, 10);
  for (Item *item : {&top, &middle, &bottom})
    layout.AddItem(item);
  // The lowest item is in row 5, which makes rows 0 to 5 and a spare.
  EXPECT_EQ(layout.GetRowCount(), 7);
  layout.Measure();

  layout.RemoveItem(&bottom);
  EXPECT_EQ(layout.GetState(), CAurLayout::StateInvalid);
  EXPECT_EQ(layout.GetRowCount(), 4); // rows 0 to 2 and one spare; row 1 stays in the middle
  // GetItemAt takes the row first and then the column, the reverse of the Item constructor.
  EXPECT_EQ(layout.GetItemAt(2, 0), &middle);
  EXPECT_EQ(layout.GetItemAt(3, 0), nullptr);
  EXPECT_EQ(layout.GetItems().size(), 2u);

  layout.RemoveItem(&top);
  // Only trailing rows are trimmed. The item in row 2 still holds rows 0 to 2 in place, though row
  // 0 is now empty.
  EXPECT_EQ(layout.GetRowCount(), 4);
  layout.RemoveItem(&middle);
  // An empty grid keeps one row and one column, the spares.
  EXPECT_EQ(layout.GetRowCount(), 1);
  EXPECT_EQ(layout.GetColumnCount(), 1);

  // Taken here because the removals above may already have counted, so that only the next call is
  // judged.
  const int invalidations = top.invalidations;
  layout.RemoveItem(&top); // not held: nothing changes
  EXPECT_EQ(top.invalidations, invalidations);
}

// The cell belongs to the item added last and its column follows that item alone, 30 and not 90.
// The first item stays in the layout's list and is still arranged, cut to the cell's width.
TEST(Layout, LaterItemTakesAnOccupiedCellOver)
{
  CAurLayout layout;
  Item first(0, 0, 90, 10), second(0, 0, 30, 10);
  layout.AddItem(&first);
  layout.AddItem(&second);
  EXPECT_EQ(layout.GetItemAt(0, 0), &second);
  layout.Measure();
  EXPECT_EQ(layout.GetColumn(0)->size, 30);
  layout.Arrange(RECT{0, 0, 100, 10}, 0);
  ExpectRect(first.placed, 0, 0, 30, 10); // still arranged, in a cell it no longer sizes
  ExpectRect(second.placed, 0, 0, 30, 10);
}

TEST(Layout, SmallerRectangleChangesNoTotalAndLargerOneAddsTheDifference)
{
  CAurLayout layout;
  ContainerDefaults(layout);
  Item a(0, 0, 80, 20), b(1, 0, 100, 20);
  layout.AddItem(&a);
  layout.AddItem(&b);
  layout.Measure();
  // This rectangle is 40 by 10 against an extent of 188 by 20. Only its left and top count here;
  // the totals keep their measured values.
  layout.Arrange(RECT{10, 10, 50, 20}, 0);
  EXPECT_EQ(layout.GetExtent().cx, 188);
  EXPECT_EQ(layout.GetColumn(1)->total, 104);
  ExpectRect(b.placed, 10 + 88, 10, 10 + 188, 30); // larger than the rectangle, not shrunk

  layout.Arrange(RECT{0, 0, 300, 50}, 0);
  EXPECT_EQ(layout.GetExtent().cx, 300);
  // Arranging again without a measure adds only what is new. The extent is 300 by now, so the
  // spare column grows by 100, from 112 to 212, which is also 400 - 188.
  layout.Arrange(RECT{0, 0, 400, 80}, 0);
  EXPECT_EQ(layout.GetExtent().cx, 400);
  EXPECT_EQ(layout.GetExtent().cy, 80);
  EXPECT_EQ(layout.GetColumn(2)->total, 212);
  ExpectRect(b.placed, 88, 0, 188, 20);
}

TEST(Layout, EndAlignmentShiftsAnOversizedItemToANegativeOffset)
{
  // The earlier item loses its cell to a narrower one and no longer sizes it.
  CAurLayout layout;
  Item big(0, 0, 80, 10), small(0, 0, 30, 10);
  big.hAlign = 1;
  layout.AddItem(&big);
  layout.AddItem(&small);
  layout.Measure();
  layout.Arrange(RECT{100, 0, 110, 10}, 0);
  // Aligning to the end uses the full 80, so the offset is 30 - 80 = -50. The width is then cut to
  // the cell's 30, so the item runs from 50 to 80, left of the rectangle it was given.
  ExpectRect(big.placed, 100 - 50, 0, 100 - 50 + 30, 10);
}

TEST(Layout, MeasureRunsOncePerInvalidationAndPassesFlagsToItems)
{
  CAurLayout layout;
  Item a(0, 0, 10, 10);
  layout.AddItem(&a);
  EXPECT_EQ(layout.GetState(), CAurLayout::StateInvalid);
  layout.Measure();
  // The state is already measured, so this second call does not reach the item.
  layout.Measure();
  EXPECT_EQ(a.measures, 1);
  EXPECT_EQ(layout.GetState(), CAurLayout::StateMeasured);
  layout.Arrange(RECT{0, 0, 10, 10}, 5);
  EXPECT_EQ(a.flags, 5);
  // Only the measured state skips the work. Arranging moves the state on, so the next Measure asks
  // the items again.
  layout.Measure(); // an arranged layout measures again
  EXPECT_EQ(a.measures, 2);
  layout.Invalidate();
  EXPECT_EQ(a.invalidations, 1);
  EXPECT_EQ(layout.GetState(), CAurLayout::StateInvalid);

  layout.Clear();
  EXPECT_EQ(layout.GetItems().size(), 0u);
  EXPECT_EQ(layout.GetRowCount(), 1);
  EXPECT_EQ(layout.GetColumnCount(), 1);
  layout.Measure();
  // Clear has let go of the item, so measuring the empty layout leaves its count at 2.
  EXPECT_EQ(a.measures, 2);
}

TEST(Layout, CellRectanglesAndQueriesOutsideTheGrid)
{
  CAurLayout layout;
  ContainerDefaults(layout);
  Item a(0, 0, 80, 20), b(1, 0, 100, 20), c(0, 1, 50, 30);
  c.columnSpan = 2;
  for (Item *item : {&a, &b, &c})
    layout.AddItem(item);
  layout.Measure();
  layout.Arrange(RECT{0, 0, 10, 10}, 0);
  RECT rect, padding;
  ASSERT_TRUE(layout.GetItemCellRect(&c, &rect, &padding));
  // Row 0 is 20 plus 4 after it, so row 1 starts at 24 and ends at 24 + 4 + 30 = 58. The span
  // covers both columns, 84 + 104 = 188.
  ExpectRect(rect, 0, 24, 188, 58);
  // The second rectangle carries padding widths per side, not a position: here just the 4 above
  // row 1.
  ExpectRect(padding, 0, 4, 0, 0);
  // These numbers pick column 1 in row 0, which lies between 84 and 188 and is padded on its left
  // and below.
  ASSERT_TRUE(layout.GetCellRect(1, 1, 0, 0, &rect, &padding));
  ExpectRect(rect, 84, 0, 188, 24);
  ExpectRect(padding, 4, 0, 0, 4);

  // Column 5 is outside the grid. The call fails and also clears the rectangle, so no values from
  // the call before survive.
  EXPECT_FALSE(layout.GetCellRect(0, 5, 0, 0, &rect, &padding));
  ExpectRect(rect, 0, 0, 0, 0);
  // Each cell that a span covers answers with the spanning item, not just its first cell.
  EXPECT_EQ(layout.GetItemAt(1, 1), &c);
  EXPECT_EQ(layout.GetItemAt(9, 0), nullptr);
  EXPECT_EQ(layout.GetItemAt(0, -1), nullptr);
}

TEST(Layout, NegativeCellsAndSpansAreTreatedAsTheFirstCellAndOneSpan)
{
  CAurLayout layout;
  Item odd(-3, -1, 20, 10);
  odd.columnSpan = 0;
  odd.rowSpan = -2;
  layout.AddItem(&odd);
  EXPECT_EQ(layout.GetItemAt(0, 0), &odd);
  // The span of 0 counts as 1, which gives one used column and the spare.
  EXPECT_EQ(layout.GetColumnCount(), 2);
  layout.Measure();
  layout.Arrange(RECT{0, 0, 30, 30}, 0);
  ExpectRect(odd.placed, 0, 0, 20, 10);

  // An item moved beyond the grid after it was placed is left where it was.
  Item moved(0, 1, 10, 10);
  layout.AddItem(&moved);
  // Changes the item alone. The grid still has it in column 0, and column 40 does not exist there.
  moved.column = 40;
  moved.columnSpan = 3;
  layout.Invalidate();
  layout.Measure();
  layout.Arrange(RECT{0, 0, 30, 30}, 0);
  EXPECT_EQ(moved.arranges, 0);
}

TEST(Layout, FreeSpansStopAtCellsOfOtherItems)
{
  CAurLayout layout;
  Item a(0, 0, 10, 10), blocker(3, 1, 10, 10);
  layout.AddItem(&a);
  layout.AddItem(&blocker);
  EXPECT_EQ(layout.FreeColumnSpan(&a, 0, 0, 6, 1), 6); // beyond the grid counts as free
  // With two rows asked for, the block reaches row 1, where the other item sits in column 3, so
  // columns 0 to 2 are free.
  EXPECT_EQ(layout.FreeColumnSpan(&a, 0, 0, 6, 2), 3);
  EXPECT_EQ(layout.FreeColumnSpan(nullptr, 0, 0, 6, 1), 0);
  // Going down column 3 from row 0, the blocker in row 1 ends the span after one row.
  EXPECT_EQ(layout.FreeRowSpan(&a, 3, 0, 1, 4), 1);
  // An item's own cells do not stand in its way, so the blocker gets all four rows.
  EXPECT_EQ(layout.FreeRowSpan(&blocker, 3, 0, 1, 4), 4);
}

// Paired columns take the larger size of the two layouts: 40 and 90 give 90, 100 and 30 give 100.
// The third column exists only in the dependent, so its 20 is used for both.
TEST(Layout, LinkedColumnsTakeTheWiderOfEachPair)
{
  Manager master, dependent;
  ContainerDefaults(master.layout);
  ContainerDefaults(dependent.layout);
  Item label1(0, 0, 40, 10), value1(1, 0, 100, 10);
  Item label2(0, 0, 90, 10), value2(1, 0, 30, 10), extra(2, 0, 20, 10);
  master.layout.AddItem(&label1);
  master.layout.AddItem(&value1);
  dependent.layout.AddItem(&label2);
  dependent.layout.AddItem(&value2);
  dependent.layout.AddItem(&extra);
  // The column link is set from both ends: the dependent names its master and the master lists its
  // dependent.
  dependent.SetColumnMaster(&master);
  master.layout.AddColumnDependent(&dependent);

  // Measuring the master measures the dependent too and evens out their column counts, so no
  // separate call is made for it.
  master.layout.Measure();
  EXPECT_EQ(label2.measures, 1);
  ASSERT_EQ(master.layout.GetColumnCount(), dependent.layout.GetColumnCount());
  for (int i = 0; i < master.layout.GetColumnCount(); ++i) {
    EXPECT_EQ(master.layout.GetColumn(i)->total, dependent.layout.GetColumn(i)->total) << i;
    EXPECT_EQ(master.layout.GetColumn(i)->size, dependent.layout.GetColumn(i)->size) << i;
  }
  EXPECT_EQ(master.layout.GetColumn(0)->size, 90);
  EXPECT_EQ(master.layout.GetColumn(1)->size, 100);
  EXPECT_EQ(master.layout.GetColumn(2)->size, 20); // the dependent's extra column reaches the master
  EXPECT_EQ(master.layout.GetExtent().cx, dependent.layout.GetExtent().cx);
  master.layout.Arrange(RECT{0, 0, 10, 10}, 0);
  dependent.layout.Arrange(RECT{0, 0, 10, 10}, 0);
  EXPECT_EQ(value1.placed.left, value2.placed.left);

  // Invalidation reaches the dependent; a cycle of links ends.
  dependent.layout.AddColumnDependent(&master);
  master.layout.Invalidate();
  EXPECT_EQ(dependent.layout.GetState(), CAurLayout::StateInvalid);
  EXPECT_EQ(label2.invalidations, 1);
  EXPECT_EQ(label1.invalidations, 1);

  master.layout.Unlink();
  dependent.layout.Unlink();
  EXPECT_EQ(dependent.layout.GetColumnMaster(), nullptr);
  master.layout.Invalidate();
  // After Unlink an invalidation stays in its own layout, and the count remains 1.
  EXPECT_EQ(label2.invalidations, 1);
}

// Rows pair up like columns: the taller of 15 and 8 is 15, of 5 and 25 is 25, together 40. Here
// only the master's list of dependents is filled and no row master is set, which is enough when
// the measure starts at the master.
TEST(Layout, LinkedRowsTakeTheTallerOfEachPair)
{
  Manager master, dependent;
  Item a(0, 0, 10, 15), b(0, 1, 10, 5), c(0, 0, 10, 8), d(0, 1, 10, 25);
  master.layout.AddItem(&a);
  master.layout.AddItem(&b);
  dependent.layout.AddItem(&c);
  dependent.layout.AddItem(&d);
  master.layout.AddRowDependent(&dependent);
  master.layout.Measure();
  EXPECT_EQ(master.layout.GetRow(0)->total, 15);
  EXPECT_EQ(dependent.layout.GetRow(0)->total, 15);
  EXPECT_EQ(master.layout.GetRow(1)->total, 25);
  EXPECT_EQ(dependent.layout.GetExtent().cy, 40);
  dependent.layout.Arrange(RECT{0, 0, 10, 10}, 0);
  EXPECT_EQ(d.placed.top, 15);
}

} // namespace
