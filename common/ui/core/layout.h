// The two-pass grid layout under every container: Measure sizes the rows and columns from the
// items in them, Arrange shares any surplus of the given rectangle by stretch weight and places
// each item in its cells by its alignment. Columns or rows can be linked with other layouts so
// that separate containers line up.
#pragma once

#include "ui/core/layout_axis.h"

#include <cstdint>
#include <minwindef.h>
#include <vector>

class IAurLayoutableItem;
class IAurLayoutManager;

class CAurLayout
{
public:
  enum : int32_t
  {
    StateInvalid = 0,
    StateMeasured = 1,
    StateArranged = 2,
    StateMask = 0x0F,
    StateInvalidating = 0x20,
    StateExtentValid = 0x40,
  };

  CAurLayout();
  CAurLayout(const CAurLayout &) = delete;
  CAurLayout &operator=(const CAurLayout &) = delete;
  // Deletes the rows and columns; no item and no linked layout.
  virtual ~CAurLayout();

  // Whether surplus room is shared out: the layout grows, it never shrinks.
  virtual bool ShouldDistribute(int used, int available);

  void AddItem(IAurLayoutableItem *item);
  void RemoveItem(IAurLayoutableItem *item);
  void Clear();
  void Invalidate();
  void Measure();
  void Arrange(const RECT &rect, int flags);
  SIZE GetExtent();

  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  // Row first; null outside the grid.
  IAurLayoutableItem *GetItemAt(int row, int column) const;
  // False, with both rectangles emptied, when an index lies outside the grid.
  bool GetCellRect(int firstColumn, int lastColumn, int firstRow, int lastRow, RECT *rect,
                   RECT *padding) const;
  bool GetItemCellRect(IAurLayoutableItem *item, RECT *rect, RECT *padding) const;
  HWND FocusFirst();

  void AddColumnDependent(IAurLayoutManager *dependent) { m_columnDependents.push_back(dependent); }
  void AddRowDependent(IAurLayoutManager *dependent) { m_rowDependents.push_back(dependent); }
  void Unlink();
  // Forgets a dependent that goes away, so that no later measure reaches it.
  void RemoveDependent(IAurLayoutManager *dependent);
  const std::vector<IAurLayoutManager *> &GetColumnDependents() const { return m_columnDependents; }
  const std::vector<IAurLayoutManager *> &GetRowDependents() const { return m_rowDependents; }
  IAurLayoutManager *GetColumnMaster() const { return m_columnMaster; }
  void SetColumnMaster(IAurLayoutManager *master) { m_columnMaster = master; }
  IAurLayoutManager *GetRowMaster() const { return m_rowMaster; }
  void SetRowMaster(IAurLayoutManager *master) { m_rowMaster = master; }

  int GetPaddingSides() const { return m_paddingSides; }
  void SetPaddingSides(int sides) { m_paddingSides = sides; }
  int GetPaddingSize() const { return m_paddingSize; }
  void SetPaddingSize(int size) { m_paddingSize = size; }
  int GetMargin() const { return m_margin; }
  void SetMargin(int margin) { m_margin = margin; }
  int GetSpacingSides() const { return m_spacingSides; }
  void SetSpacingSides(int sides) { m_spacingSides = sides; }
  int GetSpacingSize() const { return m_spacingSize; }
  void SetSpacingSize(int size) { m_spacingSize = size; }
  bool GetLayoutHidden() const { return m_layoutHidden; }
  void SetLayoutHidden(bool layoutHidden) { m_layoutHidden = layoutHidden; }

  int FreeColumnSpan(IAurLayoutableItem *item, int column, int row, int columnSpan, int rowSpan) const;
  int FreeRowSpan(IAurLayoutableItem *item, int column, int row, int columnSpan, int rowSpan) const;

  // Invalid, measured or arranged (the low four bits of the state).
  int GetState() const { return m_state & StateMask; }
  const CLayoutAxis *GetRow(int index) const { return m_rows.at(index); }
  const CLayoutAxis *GetColumn(int index) const { return m_columns.at(index); }
  const std::vector<IAurLayoutableItem *> &GetItems() const { return m_items; }

  // Whether an item takes part in measuring and arranging.
  bool Counts(IAurLayoutableItem *item) const;

private:
  using AxisList = std::vector<CLayoutAxis *>;

  void EnsureAxes(AxisList &list, size_t count, size_t cells);
  void TrimAxes(AxisList &list);
  void MeasureAxes(AxisList &list, bool columns, int lead, int trail, int between,
                   std::vector<IAurLayoutableItem *> &spanned);
  void MeasureAxis(CLayoutAxis &axis, bool columns, std::vector<IAurLayoutableItem *> &spanned);
  SIZE RequiredSize(IAurLayoutableItem *item) const;
  static void DistributeSpan(AxisList &list, int first, int span, int required);
  bool DistributeSurplus(int used, int available, AxisList &list);
  int Offsets(AxisList &list, int lead, int trail, int between);
  void SyncAxisCount(const std::vector<IAurLayoutManager *> &dependents, bool columns);
  void MergeMetrics(const std::vector<IAurLayoutManager *> &dependents, bool columns);
  AxisList &Axes(bool columns) { return columns ? m_columns : m_rows; }
  void SetState(int state) { m_state = (m_state & ~StateMask) | state; }
  bool IsCellTaken(int column, int row, IAurLayoutableItem *item) const;

  int32_t m_paddingSides = 0;
  int32_t m_paddingSize = 0;
  int32_t m_margin = 0;
  int32_t m_spacingSides = 0;
  int32_t m_spacingSize = 0;
  std::vector<IAurLayoutableItem *> m_items;
  AxisList m_rows;
  AxisList m_columns;
  SIZE m_extent = {0, 0};
  IAurLayoutManager *m_columnMaster = nullptr;
  IAurLayoutManager *m_rowMaster = nullptr;
  std::vector<IAurLayoutManager *> m_columnDependents;
  std::vector<IAurLayoutManager *> m_rowDependents;
  int32_t m_state = StateInvalid;
  bool m_layoutHidden = true;
};
