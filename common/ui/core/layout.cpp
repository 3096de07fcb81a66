/*
 * Lays out items in a grid that is stored twice, as a list of rows and a list of columns, whose
 * cells point to the same items. AddItem fills both lists, Measure derives the size of each axis,
 * GetExtent turns sizes into offsets, and Arrange hands out spare room and places the items.
 * Arrange does not measure by itself, so Measure has to come first. Linked layouts take the larger
 * metrics of each other's columns or rows during Measure. The layout owns its axes but not the
 * items.
 */
#include "ui/core/layout.h"

#include "ui/core/aur_window.h"
#include "ui/core/layout_manager.h"
#include "ui/core/layoutable_item.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSideLeft = 1;
constexpr int kSideTop = 2;
constexpr int kSideRight = 4;
constexpr int kSideBottom = 8;
constexpr int kSideBetween16 = 16;
constexpr int kSideBetween32 = 32;

// Item properties accept any integer; the grid only takes cells from 0 and spans from 1, and
// no more than a grid can sensibly hold: a UI file naming column 2^31 would otherwise make the
// axes allocate billions of cells (and index plus span could overflow).
constexpr int kMaxGridCells = 4096;

// A column of -3 is treated as 0 and one of 5000 as 4095. All code here reads positions through
// these helpers, so placing, measuring and arranging agree on the cell.
int ColumnOf(IAurLayoutableItem *item)
{
  return std::clamp(item->GetColumn(), 0, kMaxGridCells - 1);
}
int RowOf(IAurLayoutableItem *item)
{
  return std::clamp(item->GetRow(), 0, kMaxGridCells - 1);
}
int ColumnSpanOf(IAurLayoutableItem *item)
{
  // A span of 0 or less counts as one cell, so an item occupies at least the cell it starts in.
  return std::clamp(item->GetColumnSpan(), 1, kMaxGridCells);
}
int RowSpanOf(IAurLayoutableItem *item)
{
  return std::clamp(item->GetRowSpan(), 1, kMaxGridCells);
}

// Sizes, margins and gaps may come from UI files too: each is held to what a screen can show,
// so that the sums over a grid of kMaxGridCells cells stay far inside an int.
constexpr int kMaxExtent = 1 << 15;

// Negative values pass, down to -32768. An item needs at most 32768 plus two margins of 32768,
// which is 98304; 4096 axes of that size add up to about 403 million, while an int reaches 2147
// million.
int ExtentOf(int value)
{
  return std::clamp(value, -kMaxExtent, kMaxExtent);
}
int HorizontalMarginOf(IAurLayoutableItem *item)
{
  return ExtentOf(item->GetHorizontalMargin());
}
int VerticalMarginOf(IAurLayoutableItem *item)
{
  return ExtentOf(item->GetVerticalMargin());
}

int SideGap(int sides, int bit, int size)
{
  return (sides & bit) ? size : 0;
}

// Position and length of an item along one direction, relative to its cell without the padding.
// The zero defaults stand when the cell has no room.
struct Placement
{
  int offset = 0;
  int size = 0;
};

// Undoes what RequiredSize added: required already contains the margin, once for alignments 0 and
// 1 and twice for 2 and 3. With 100 available and a margin of 5, an item of 25 has required 30
// under alignment 1 and gets offset 70 and size 25, ending 5 before the edge. Under alignment 2
// required is 35, size 25 and offset 37. Alignment 3 ignores required and fills 90 from offset 5.
Placement PlaceInCell(int required, int available, int alignment, int margin)
{
  Placement p;
  switch (alignment) {
  case 1:
    p.size = std::min(available, required) - margin;
    p.offset = available - required;
    break;
  case 2:
    p.size = std::min(available, required) - 2 * margin;
    p.offset = (available - p.size) / 2;
    break;
  case 3:
    p.size = available - 2 * margin;
    p.offset = margin;
    break;
  default:
    p.size = std::min(available, required) - margin;
    p.offset = margin;
    break;
  }
  // Margins larger than the room would give a negative size, and with it a rectangle whose right
  // edge lies left of its left edge.
  if (p.size < 0)
    p.size = 0;
  return p;
}

} // namespace

// A grid starts with one empty row and one empty column, the spare ones that AddItem and TrimAxes
// keep at the end.
CAurLayout::CAurLayout()
{
  EnsureAxes(m_rows, 1, 1);
  EnsureAxes(m_columns, 1, 1);
}

CAurLayout::~CAurLayout()
{
  for (CLayoutAxis *axis : m_rows)
    delete axis;
  for (CLayoutAxis *axis : m_columns)
    delete axis;
}

bool CAurLayout::ShouldDistribute(int used, int available)
{
  return used < available;
}

// Measuring and arranging both ask this, so a hidden item either takes room in both or in neither.
bool CAurLayout::Counts(IAurLayoutableItem *item) const
{
  return m_layoutHidden || item->IsVisible();
}

// Only ever grows the list; TrimAxes and Clear are what shorten it. Existing axes are extended as
// well as new ones, so that every axis of this list can be indexed up to cells.
void CAurLayout::EnsureAxes(AxisList &list, size_t count, size_t cells)
{
  while (list.size() < count)
    list.push_back(new CLayoutAxis(this));
  for (CLayoutAxis *axis : list)
    axis->EnsureCells(cells);
}

void CAurLayout::AddItem(IAurLayoutableItem *item)
{
  if (!item)
    return;
  // An item at column 2 with span 2 fills columns 2 and 3 and needs five columns, the fifth being
  // the spare one.
  const int c = ColumnOf(item), r = RowOf(item), cs = ColumnSpanOf(item), rs = RowSpanOf(item);
  // One spare, empty row and column always follow the last ones used.
  EnsureAxes(m_rows, r + rs + 1, c + cs + 1);
  EnsureAxes(m_columns, c + cs + 1, r + rs + 1);
  for (int i = 0; i < rs; ++i) {
    for (int j = 0; j < cs; ++j) {
      // Both lists must name the same item for a cell, as rows are measured from one and columns
      // from the other. A cell that another item holds is overwritten, while that item stays in
      // m_items.
      m_rows[r + i]->cells[c + j] = item;
      m_columns[c + j]->cells[r + i] = item;
    }
  }
  m_items.push_back(item);
}

// Searches every cell instead of the item's current position, because its column, row or span may
// have changed since it was added.
void CAurLayout::RemoveItem(IAurLayoutableItem *item)
{
  bool changed = false;
  auto found = std::find(m_items.begin(), m_items.end(), item);
  if (found != m_items.end()) {
    m_items.erase(found);
    changed = true;
  }
  for (AxisList *list : {&m_rows, &m_columns}) {
    for (CLayoutAxis *axis : *list) {
      for (IAurLayoutableItem *&cell : axis->cells) {
        // The test for a null item keeps empty cells from counting as a removal.
        if (cell == item && item) {
          cell = nullptr;
          changed = true;
        }
      }
    }
  }
  // An item that was not found leaves the grid untouched and causes no new layout.
  if (!changed)
    return;
  TrimAxes(m_rows);
  TrimAxes(m_columns);
  Invalidate();
}

void CAurLayout::TrimAxes(AxisList &list)
{
  if (list.size() <= 1)
    return;
  // Stays -1 for an entirely empty list, in which case everything but the last axis goes.
  int lastUsed = -1;
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    if (!list[i]->IsEmpty()) {
      lastUsed = i;
      break;
    }
  }
  const int count = static_cast<int>(list.size());
  // Keep exactly one trailing empty axis; never remove from the middle of the grid.
  const int eraseFrom = lastUsed + 1;
  // With six axes and the last used one at index 2, indexes 3 and 4 are deleted and the spare axis
  // moves from 5 to 3.
  const int eraseTo = count - 1; // exclusive: the last axis stays
  if (eraseFrom >= eraseTo)
    return;
  for (int i = eraseFrom; i < eraseTo; ++i)
    delete list[i];
  list.erase(list.begin() + eraseFrom, list.begin() + eraseTo);
}

void CAurLayout::Clear()
{
  for (CLayoutAxis *axis : m_rows)
    delete axis;
  for (CLayoutAxis *axis : m_columns)
    delete axis;
  m_rows.clear();
  m_columns.clear();
  // The items are dropped before Invalidate, so they are not called any more; linked layouts still
  // are.
  m_items.clear();
  EnsureAxes(m_rows, 1, 1);
  EnsureAxes(m_columns, 1, 1);
  Invalidate();
}

void CAurLayout::Invalidate()
{
  // Linked layouts invalidate each other; the bit stops the cycle.
  if (m_state & StateInvalidating)
    return;
  // The bit has to be set before any call goes out, since items and dependents may call back into
  // this method. It is cleared last.
  m_state |= StateInvalidating;
  m_state &= ~StateExtentValid;
  SetState(StateInvalid);
  for (IAurLayoutableItem *item : m_items)
    item->InvalidateLayout();
  for (IAurLayoutManager *dependent : m_columnDependents)
    dependent->InvalidateLayout();
  for (IAurLayoutManager *dependent : m_rowDependents)
    dependent->InvalidateLayout();
  m_state &= ~StateInvalidating;
}

// The room an item asks of its cell: an item 25 wide with a margin of 5 needs 30 under alignments
// 0 and 1, and 35 under 2 and 3. PlaceInCell relies on exactly these additions.
SIZE CAurLayout::RequiredSize(IAurLayoutableItem *item) const
{
  const SIZE desired = item->GetDesiredSize();
  SIZE s{ExtentOf(desired.cx), ExtentOf(desired.cy)};
  const int h = HorizontalMarginOf(item), v = VerticalMarginOf(item);
  switch (item->GetHorizontalAlignment()) {
  case 0:
  case 1:
    s.cx += h;
    break;
  case 2:
  case 3:
    s.cx += 2 * h;
    break;
  default:
    break;
  }
  switch (item->GetVerticalAlignment()) {
  case 0:
  case 1:
    s.cy += v;
    break;
  case 2:
  case 3:
    s.cy += 2 * v;
    break;
  default:
    break;
  }
  return s;
}

// Size and weight are the largest among the items that lie in this axis alone. Items spanning
// several axes are only collected, since their need can be shared out once all single sizes are
// known.
void CAurLayout::MeasureAxis(CLayoutAxis &axis, bool columns, std::vector<IAurLayoutableItem *> &spanned)
{
  axis.size = 0;
  axis.weight = 0.0f;
  for (IAurLayoutableItem *item : axis.cells) {
    if (!item || !Counts(item))
      continue;
    const int span = columns ? ColumnSpanOf(item) : RowSpanOf(item);
    if (span <= 1) {
      const SIZE req = RequiredSize(item);
      axis.size = std::max<int32_t>(axis.size, columns ? req.cx : req.cy);
      const float stretch =
          static_cast<float>(columns ? item->GetHorizontalStretch() : item->GetVerticalStretch());
      // The search keeps an item that appears in several cells, or in both the row and the column
      // pass, from being collected twice.
      axis.weight = std::max(axis.weight, stretch);
    } else if (std::find(spanned.begin(), spanned.end(), item) == spanned.end()) {
      spanned.push_back(item);
    }
  }
}

void CAurLayout::MeasureAxes(AxisList &list, bool columns, int lead, int trail, int between,
                             std::vector<IAurLayoutableItem *> &spanned)
{
  // The outer gaps belong to the first and last axis in use, not to the ends of the list, so
  // unused axes at the edges take no padding.
  int firstUsed = -1, lastUsed = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    MeasureAxis(*list[i], columns, spanned);
    if (list[i]->IsUsed()) {
      if (firstUsed < 0)
        firstUsed = static_cast<int>(i);
      lastUsed = static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    CLayoutAxis &axis = *list[i];
    if (!axis.IsUsed()) {
      axis.lead = axis.trail = axis.total = 0;
      continue;
    }
    // Two neighbours in use each carry the inner gap, so it appears twice between them. With sizes
    // 20 and 30 and all gaps 4, the totals are 28 and 38.
    axis.lead = static_cast<int>(i) == firstUsed ? lead : between;
    axis.trail = static_cast<int>(i) == lastUsed ? trail : between;
    axis.total = axis.size + axis.lead + axis.trail;
  }
}

// Widens the axes under a spanning item until it fits, mainly at the cost of those with a weight.
// It changes total only; size and weight keep what the single items gave.
void CAurLayout::DistributeSpan(AxisList &list, int first, int span, int required)
{
  if (span < 2 || first < 0 || first >= static_cast<int>(list.size()))
    return;
  // An item whose properties changed after it was placed may reach beyond the grid.
  const int last = std::min(first + span - 1, static_cast<int>(list.size()) - 1);
  span = last - first + 1;
  if (span < 2)
    return;
  int sum = 0;
  float weights = 0.0f;
  int lastWeighted = -1;
  for (int i = first; i <= last; ++i) {
    sum += list[i]->total;
    if (list[i]->weight > 0.0f) {
      weights += list[i]->weight;
      lastWeighted = i;
    }
  }
  // The outermost lead and trail are left out because Arrange takes them off the cell as padding.
  // Two totals of 20 with an outer gap of 2 on each side give 36; an item requiring 50 leaves a
  // surplus of 14, 7 for each axis.
  const int inner = sum - (list[first]->lead + list[last]->trail);
  if (inner >= required)
    return;
  const int surplus = required - inner;
  int handedOut = 0;
  // Without weights all axes share equally and the last takes the remainder: 10 over three axes
  // gives 3, 3 and 4.
  if (lastWeighted < 0) {
    const int each = surplus / span;
    if (each > 0) {
      for (int i = first; i < last; ++i) {
        list[i]->total += each;
        handedOut += each;
      }
    }
    if (surplus - handedOut > 0)
      list[last]->total += surplus - handedOut;
    return;
  }
  for (int i = first; i <= last; ++i) {
    if (!(list[i]->weight > 0.0f))
      continue;
    if (i == lastWeighted) {
      if (surplus - handedOut > 0)
        list[i]->total += surplus - handedOut;
      break;
    }
    // The cast rounds down, so the shares never exceed the surplus, and the last weighted axis
    // receives what is left.
    const int share = static_cast<int>(static_cast<float>(surplus) * (list[i]->weight / weights));
    if (share > 0) {
      list[i]->total += share;
      handedOut += share;
    }
  }
}

void CAurLayout::Measure()
{
  // A measured layout is not measured again until Invalidate resets the state, so changed items
  // must invalidate it first.
  if (GetState() == StateMeasured)
    return;
  // Items are measured before any axis, because RequiredSize reads their desired size.
  for (IAurLayoutableItem *item : m_items) {
    if (Counts(item))
      item->Measure();
  }
  std::vector<IAurLayoutableItem *> spanned;
  const int pad = m_paddingSize, sides = m_paddingSides;
  MeasureAxes(m_rows, false, SideGap(sides, kSideTop, pad), SideGap(sides, kSideBottom, pad),
              SideGap(sides, kSideBetween16, pad), spanned);
  MeasureAxes(m_columns, true, SideGap(sides, kSideLeft, pad), SideGap(sides, kSideRight, pad),
              SideGap(sides, kSideBetween32, pad), spanned);
  // Spanning items come after both passes, when totals are known. Each one sees what earlier ones
  // added, so two items over the same columns do not widen them twice. A direction with a span of
  // 1 returns at once.
  for (IAurLayoutableItem *item : spanned) {
    if (!Counts(item))
      continue;
    const SIZE s = RequiredSize(item);
    DistributeSpan(m_columns, ColumnOf(item), ColumnSpanOf(item), s.cx);
    DistributeSpan(m_rows, RowOf(item), RowSpanOf(item), s.cy);
  }
  m_state &= ~StateExtentValid;
  // Set before the dependents are measured, so that a call coming back to this layout ends at the
  // first test.
  SetState(StateMeasured);

  if (m_columnDependents.empty() && m_rowDependents.empty())
    return;
  // The order matters: equal axis counts first, then each dependent's own measure, then the merge
  // of the results. Merging earlier would let a dependent's measure overwrite the shared values.
  SyncAxisCount(m_columnDependents, true);
  SyncAxisCount(m_rowDependents, false);
  for (IAurLayoutManager *dependent : m_columnDependents)
    dependent->Measure();
  for (IAurLayoutManager *dependent : m_rowDependents)
    dependent->Measure();
  MergeMetrics(m_columnDependents, true);
  MergeMetrics(m_rowDependents, false);
}

// Brings all linked layouts to the largest axis count: with 3 columns here and 5 in a dependent,
// both end with 5. Managers without a layout are passed over.
void CAurLayout::SyncAxisCount(const std::vector<IAurLayoutManager *> &dependents, bool columns)
{
  if (dependents.empty())
    return;
  size_t n = Axes(columns).size();
  for (IAurLayoutManager *dependent : dependents) {
    if (CAurLayout *layout = dependent->GetLayout())
      n = std::max(n, layout->Axes(columns).size());
  }
  auto grow = [n, columns](CAurLayout &layout) {
    if (columns)
      layout.EnsureAxes(layout.m_columns, n, layout.m_rows.size());
    else
      layout.EnsureAxes(layout.m_rows, n, layout.m_columns.size());
  };
  grow(*this);
  for (IAurLayoutManager *dependent : dependents) {
    if (CAurLayout *layout = dependent->GetLayout())
      grow(*layout);
  }
}

// Takes the maximum of each metric over all linked layouts and writes it back to all of them, so
// that their columns or rows line up: totals of 40 and 60 both become 60.
void CAurLayout::MergeMetrics(const std::vector<IAurLayoutManager *> &dependents, bool columns)
{
  if (dependents.empty())
    return;
  AxisList &own = Axes(columns);
  std::vector<CLayoutAxisMetrics> merged;
  merged.reserve(own.size());
  for (CLayoutAxis *axis : own)
    merged.push_back(*axis);
  for (IAurLayoutManager *dependent : dependents) {
    CAurLayout *layout = dependent->GetLayout();
    if (!layout)
      continue;
    const AxisList &theirs = layout->Axes(columns);
    for (size_t i = 0; i < merged.size() && i < theirs.size(); ++i) {
      CLayoutAxisMetrics &m = merged[i];
      const CLayoutAxisMetrics &t = *theirs[i];
      m.total = std::max(m.total, t.total);
      m.size = std::max(m.size, t.size);
      m.weight = std::max(m.weight, t.weight);
      m.offset = std::max(m.offset, t.offset);
      m.lead = std::max(m.lead, t.lead);
      m.trail = std::max(m.trail, t.trail);
    }
  }
  auto writeBack = [&merged, columns](CAurLayout &layout) {
    AxisList &list = layout.Axes(columns);
    // Assigning through the base type copies the metrics alone; each axis keeps its own cells.
    for (size_t i = 0; i < merged.size() && i < list.size(); ++i)
      static_cast<CLayoutAxisMetrics &>(*list[i]) = merged[i];
    // Offsets worked out from the old totals are stale now and are derived again by GetExtent.
    layout.m_state &= ~StateExtentValid;
  };
  writeBack(*this);
  for (IAurLayoutManager *dependent : dependents) {
    if (CAurLayout *layout = dependent->GetLayout())
      writeBack(*layout);
  }
}

// Walks the axes once, storing where each starts, and returns the full length. With margin 5, lead
// 3, inner gap 2, trail 3 and totals 20 and 30, the offsets are 8 and 30 and the length is 68.
// Unused axes get an offset and add their total, but no gap.
int CAurLayout::Offsets(AxisList &list, int lead, int trail, int between)
{
  const int margin = ExtentOf(m_margin);
  int pos = margin;
  bool used = false;
  int gap = lead;
  for (CLayoutAxis *axis : list) {
    if (axis->IsUsed()) {
      used = true;
      pos += gap;
      gap = between;
    }
    axis->offset = pos;
    pos += axis->total;
  }
  if (used)
    pos += trail;
  return pos + margin;
}

SIZE CAurLayout::GetExtent()
{
  // The offsets stored in the axes are valid only together with this bit, so whatever changes a
  // total has to clear it.
  if (!(m_state & StateExtentValid)) {
    const int sp = ExtentOf(m_spacingSize), sides = m_spacingSides;
    m_extent.cx = Offsets(m_columns, SideGap(sides, kSideLeft, sp), SideGap(sides, kSideRight, sp),
                          SideGap(sides, kSideBetween16, sp));
    m_extent.cy = Offsets(m_rows, SideGap(sides, kSideTop, sp), SideGap(sides, kSideBottom, sp),
                          SideGap(sides, kSideBetween32, sp));
    m_state |= StateExtentValid;
  }
  return m_extent;
}

// Returns true when totals may have changed, which tells Arrange to compute the offsets again.
bool CAurLayout::DistributeSurplus(int used, int available, AxisList &list)
{
  if (used < 0 || !ShouldDistribute(used, available))
    return false;
  float weights = 0.0f;
  for (CLayoutAxis *axis : list) {
    if (axis->weight > 0.0f)
      weights += axis->weight;
  }
  if (!(weights > 0.0f)) {
    // The spare last axis takes all of it. It grows by the difference, so arranging again in
    // a larger rectangle without a new measure keeps what earlier passes gave it.
    if (used < available && !list.empty())
      list.back()->total += available - used;
    return true;
  }
  int remaining = available - used;
  CLayoutAxis *lastWeighted = nullptr;
  for (CLayoutAxis *axis : list) {
    if (!(axis->weight > 0.0f))
      continue;
    // Rounding to nearest can overshoot: 11 over two equal weights gives 6 and 6, leaving
    // remaining at -1, and the correction below brings the last axis to 5.
    const int share =
        static_cast<int>(std::rintf(static_cast<float>(available - used) * (axis->weight / weights)));
    axis->total = std::max(0, axis->total + share);
    remaining -= share;
    lastWeighted = axis;
  }
  if (lastWeighted && remaining != 0)
    lastWeighted->total = std::max(0, lastWeighted->total + remaining);
  return true;
}

void CAurLayout::Arrange(const RECT &rect, int flags)
{
  // The first call supplies the length in use before spare room is handed out; the second, after
  // the totals have grown, moves the offsets to match.
  SIZE e = GetExtent();
  if (DistributeSurplus(e.cx, rect.right - rect.left, m_columns))
    m_state &= ~StateExtentValid;
  if (DistributeSurplus(e.cy, rect.bottom - rect.top, m_rows))
    m_state &= ~StateExtentValid;
  GetExtent();
  SetState(StateArranged);
  for (IAurLayoutableItem *item : m_items) {
    if (!Counts(item))
      continue;
    RECT cell, padding;
    // An item whose position now reaches outside the grid has no cell and is not arranged.
    if (!GetItemCellRect(item, &cell, &padding))
      continue;
    const SIZE s = RequiredSize(item);
    const int availableW = (cell.right - cell.left) - (padding.left + padding.right);
    const int availableH = (cell.bottom - cell.top) - (padding.top + padding.bottom);
    Placement px, py;
    // With less than one pixel left the placement stays zero, and the item is still arranged, with
    // an empty size in that direction.
    if (availableW >= 1)
      px = PlaceInCell(s.cx, availableW, item->GetHorizontalAlignment(), HorizontalMarginOf(item));
    if (availableH >= 1)
      py = PlaceInCell(s.cy, availableH, item->GetVerticalAlignment(), VerticalMarginOf(item));
    const int x = rect.left + cell.left + padding.left + px.offset;
    const int y = rect.top + cell.top + padding.top + py.offset;
    item->Arrange(RECT{x, y, x + px.size, y + py.size}, flags);
  }
}

IAurLayoutableItem *CAurLayout::GetItemAt(int row, int column) const
{
  if (row < 0 || column < 0 || row >= GetRowCount() || column >= GetColumnCount())
    return nullptr;
  const CLayoutAxis *axis = m_columns[column];
  // A column can hold fewer cells than there are rows: one created for an item in row 0 gets only
  // a few, even in a tall grid. Such a cell reads as empty.
  return static_cast<size_t>(row) < axis->cells.size() ? axis->cells[row] : nullptr;
}

// Combines stored offsets and does not compute them, so GetExtent must have run since the last
// change. The rectangle includes the padding, which is reported separately as four widths. Either
// pointer may be null; an invalid range gives zeros and false.
bool CAurLayout::GetCellRect(int firstColumn, int lastColumn, int firstRow, int lastRow, RECT *rect,
                             RECT *padding) const
{
  const bool valid = firstColumn >= 0 && firstColumn <= lastColumn && lastColumn < GetColumnCount() &&
                     firstRow >= 0 && firstRow <= lastRow && lastRow < GetRowCount();
  RECT r = {0, 0, 0, 0}, p = {0, 0, 0, 0};
  if (valid) {
    const CLayoutAxis &c0 = *m_columns[firstColumn], &c1 = *m_columns[lastColumn];
    const CLayoutAxis &r0 = *m_rows[firstRow], &r1 = *m_rows[lastRow];
    r.left = c0.offset;
    r.top = r0.offset;
    // The right edge comes from the last column, so gaps inside the span belong to the cell:
    // offsets 8 and 30 with a last total of 30 give 8 to 60.
    r.right = r.left + (c1.offset - c0.offset) + c1.total;
    r.bottom = r.top + (r1.offset - r0.offset) + r1.total;
    p = RECT{c0.lead, r0.lead, c1.trail, r1.trail};
  }
  if (rect)
    *rect = r;
  if (padding)
    *padding = p;
  return valid;
}

bool CAurLayout::GetItemCellRect(IAurLayoutableItem *item, RECT *rect, RECT *padding) const
{
  const int c = ColumnOf(item), r = RowOf(item);
  return GetCellRect(c, c + ColumnSpanOf(item) - 1, r, r + RowSpanOf(item) - 1, rect, padding);
}

// Forgets the links held on this side only; RemoveDependent takes out an entry held by a layout at
// the other end.
void CAurLayout::Unlink()
{
  m_columnMaster = nullptr;
  m_rowMaster = nullptr;
  m_columnDependents.clear();
  m_rowDependents.clear();
}

void CAurLayout::RemoveDependent(IAurLayoutManager *dependent)
{
  std::erase(m_columnDependents, dependent);
  std::erase(m_rowDependents, dependent);
}

// Tries windows row by row, left to right, and stops at the first one that accepts the focus; a
// null answer moves on to the next.
HWND CAurLayout::FocusFirst()
{
  for (CLayoutAxis *row : m_rows) {
    for (IAurLayoutableItem *item : row->cells) {
      IAurWindow *window = item ? item->GetWindow() : nullptr;
      if (!window)
        continue;
      if (HWND focused = window->SetFocus())
        return focused;
    }
  }
  return nullptr;
}

// The item's own cells count as free, so it can be tested for a new span while it is still in the
// grid.
bool CAurLayout::IsCellTaken(int column, int row, IAurLayoutableItem *item) const
{
  // Cells beyond the grid are free.
  IAurLayoutableItem *held = GetItemAt(row, column);
  return held && held != item;
}

// Counts whole columns from the start that are free over all the rows, up to columnSpan. If three
// are wanted and the third is blocked in any row, the answer is 2; 0 means the first one is
// already blocked.
int CAurLayout::FreeColumnSpan(IAurLayoutableItem *item, int column, int row, int columnSpan,
                               int rowSpan) const
{
  int free = 0;
  for (int c = column; free < columnSpan; ++c, ++free) {
    for (int r = row; r < row + rowSpan; ++r) {
      if (IsCellTaken(c, r, item))
        return free;
    }
  }
  return free;
}

// The same count downwards: a row is free only when every column of the span is free in it.
int CAurLayout::FreeRowSpan(IAurLayoutableItem *item, int column, int row, int columnSpan, int rowSpan) const
{
  int free = 0;
  for (int r = row; free < rowSpan; ++r, ++free) {
    for (int c = column; c < column + columnSpan; ++c) {
      if (IsCellTaken(c, r, item))
        return free;
    }
  }
  return free;
}
