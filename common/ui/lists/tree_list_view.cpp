/*
 * Keeps a tree of items and shows it in a flat list view control, one row for each visible item
 * whose ancestors are expanded. A row holds its item's pointer in lParam and its depth as indent,
 * while the item holds its row number, or -1 when it has none; the two sides must be kept in step.
 * Changes to the tree that add, show, hide or expand items do not touch the rows: a caller follows
 * them with RebuildRows, AppendRows or UpdateExpansion, directly or through EndUpdate. Removal is
 * different and drops the rows at once, because a row must not outlive its item. Keys, clicks,
 * drags and timers arrive in ProcessWindowMessage and end in the same few methods.
 */
#include "ui/lists/tree_list_view.h"

#include <algorithm>

namespace {

CAurTreeListViewEx::CCell MakeCell(aur::tstring text, int image, COLORREF textColour,
                                   COLORREF backgroundColour)
{
  CAurTreeListViewEx::CCell cell;
  cell.text = std::move(text);
  cell.image = image;
  cell.textColour = textColour;
  cell.backgroundColour = backgroundColour;
  return cell;
}

// The hit flags that count as being on an item when a drop is placed between rows.
constexpr UINT kOnItem = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;

// The order gives the image numbers: SetGlyphStyle adds the glyphs in this sequence, and PaintRow
// draws them as 0, 1 and 2.
enum GlyphKind
{
  kGlyphCollapsed,
  kGlyphExpanded,
  kGlyphLeaf
};

// The three 16 x 16 glyphs on cyan: a grey-framed box with a plus or a minus, a small blue
// square.
HBITMAP MakeGlyph(GlyphKind kind)
{
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made for the screen and not for the memory device context, which starts with a monochrome
  // bitmap and would give a monochrome one.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
  ::ReleaseDC(nullptr, screen);
  // On failure the result can be null, so the caller tests it before deleting. Otherwise the
  // caller owns the bitmap.
  if (!dc || !bitmap) {
    if (dc)
      ::DeleteDC(dc);
    return bitmap;
  }
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  auto fill = [dc](int left, int top, int right, int bottom, COLORREF colour) {
    const RECT r{left, top, right, bottom};
    ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  };
  fill(0, 0, 16, 16, RGB(0, 255, 255));
  if (kind == kGlyphLeaf) {
    fill(5, 5, 11, 11, RGB(0x30, 0x60, 0xC0));
  } else {
    // Grey 9 x 9 with white 7 x 7 on top leaves a frame one pixel wide. The bar at y 7 makes the
    // minus, and a second one at x 7 turns it into a plus.
    fill(3, 3, 12, 12, RGB(0x80, 0x80, 0x80));
    fill(4, 4, 11, 11, RGB(0xFF, 0xFF, 0xFF));
    fill(5, 7, 10, 8, RGB(0, 0, 0));
    if (kind == kGlyphCollapsed)
      fill(7, 5, 8, 10, RGB(0, 0, 0));
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return bitmap;
}

} // namespace

// --- items

CAurTreeListViewEx::CItem::CItem(const aur::tstring &text, int image, COLORREF textColour,
                                 COLORREF backgroundColour)
{
  m_cells.push_back(MakeCell(text, image, textColour, backgroundColour));
}

CAurTreeListViewEx::CItem::CItem(const wchar_t *text, int image, COLORREF textColour,
                                 COLORREF backgroundColour)
{
  m_cells.push_back(MakeCell(text ? text : L"", image, textColour, backgroundColour));
}

CAurTreeListViewEx::CItem::CItem(int cellCount, bool fill)
{
  if (fill && cellCount > 0)
    m_cells.resize(static_cast<size_t>(cellCount));
}

CAurTreeListViewEx::CItem::~CItem()
{
  // No row may keep pointing here: the view drops this item's rows before it goes.
  if (m_row >= 0)
    if (CAurTreeListViewEx *owner = GetOwner())
      owner->DropRowsOf(this);
  // The children go while this item is still linked to its parent, so they can still reach the
  // view. Then the item takes itself out of the parent's list, which would otherwise keep a
  // dangling pointer.
  DeleteChildren();
  if (m_parent) {
    auto &siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// Climbs to the root, which knows the view. An item outside the view's tree gets null, so the
// methods that use the owner do nothing for it.
CAurTreeListViewEx *CAurTreeListViewEx::CItem::GetOwner() const
{
  return m_parent ? m_parent->GetOwner() : nullptr;
}

int CAurTreeListViewEx::CItem::AddCell()
{
  m_cells.emplace_back();
  return static_cast<int>(m_cells.size()) - 1;
}

int CAurTreeListViewEx::CItem::AddCell(aur::tstring text, int image, COLORREF textColour,
                                       COLORREF backgroundColour)
{
  m_cells.push_back(MakeCell(std::move(text), image, textColour, backgroundColour));
  return static_cast<int>(m_cells.size()) - 1;
}

// Changes the item alone. The text kept by the control follows with RefreshItem.
bool CAurTreeListViewEx::CItem::SetText(const aur::tstring &text, int index)
{
  CCell *cell = GetCell(index);
  if (!cell)
    return false;
  cell->text = text;
  return true;
}

bool CAurTreeListViewEx::CItem::ResetCell(int index)
{
  CCell *cell = GetCell(index);
  if (!cell)
    return false;
  *cell = CCell{};
  return true;
}

bool CAurTreeListViewEx::CItem::SetCell(int index, const aur::tstring &text, int image, COLORREF textColour,
                                        COLORREF backgroundColour)
{
  CCell *cell = GetCell(index);
  if (!cell)
    return false;
  *cell = MakeCell(text, image, textColour, backgroundColour);
  return true;
}

// Grows this item to the other's cell count but does not shrink it. Cells before start keep their
// contents, so a start of 1 leaves the first cell alone; a negative start counts as 0.
void CAurTreeListViewEx::CItem::CopyCells(const CItem &other, int start)
{
  if (m_cells.size() < other.m_cells.size())
    m_cells.resize(other.m_cells.size());
  for (size_t i = static_cast<size_t>(std::max(0, start)); i < other.m_cells.size(); ++i)
    m_cells[i] = other.m_cells[i];
}

void CAurTreeListViewEx::CItem::RemoveLastCells(int n)
{
  if (n <= 0)
    return;
  if (static_cast<size_t>(n) < m_cells.size())
    m_cells.erase(m_cells.end() - n, m_cells.end());
  else
    m_cells.clear();
}

void CAurTreeListViewEx::CItem::Attach(CItem *child)
{
  child->m_parent = this;
  child->SetFlag(kTopLevel, m_parent == nullptr);
}

// Drops the child's rows while the links are still in place. It must run before the child is
// unlinked, since the view is found through the parents.
void CAurTreeListViewEx::CItem::Detach(CItem *child)
{
  if (child->m_row >= 0)
    if (CAurTreeListViewEx *owner = GetOwner())
      owner->DropRowsOf(child);
}

// The tree takes ownership of the child. The child must not be in another parent's list, as it is
// not removed from there, and no row appears until the rows are updated.
void CAurTreeListViewEx::CItem::AddChild(CItem *child)
{
  if (!child)
    return;
  Attach(child);
  m_children.push_back(child);
}

void CAurTreeListViewEx::CItem::InsertFirstChild(CItem *child)
{
  if (!child)
    return;
  Attach(child);
  m_children.insert(m_children.begin(), child);
}

// Takes over the items in their order and empties the vector, so that ownership is not held twice.
void CAurTreeListViewEx::CItem::AdoptChildren(std::vector<CItem *> &items)
{
  for (CItem *child : items)
    AddChild(child);
  items.clear();
}

// Unlinks the child without deleting it; the caller owns it afterwards. An item that is not a
// child here is left alone.
void CAurTreeListViewEx::CItem::RemoveChild(CItem *child)
{
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end())
    return;
  Detach(child);
  // Looked up again and not taken from the first search, because Detach sends messages to the
  // window in between.
  m_children.erase(std::find(m_children.begin(), m_children.end(), child));
  child->SetFlag(kTopLevel, false);
  child->m_parent = nullptr;
}

void CAurTreeListViewEx::CItem::ReleaseChildren(std::vector<CItem *> &out)
{
  // All rows go first, with every child still linked; the second loop then unlinks them. The
  // children are appended to out and belong to the caller from then on.
  for (CItem *child : m_children)
    Detach(child);
  for (CItem *child : m_children) {
    child->m_parent = nullptr;
    out.push_back(child);
  }
  m_children.clear();
}

// Hands the last child to the caller, who then owns it, or null if there are no children.
void CAurTreeListViewEx::CItem::PopLastChild(CItem *&out)
{
  out = nullptr;
  if (m_children.empty())
    return;
  CItem *child = m_children.back();
  Detach(child);
  m_children.pop_back();
  child->SetFlag(kTopLevel, false);
  child->m_parent = nullptr;
  out = child;
}

void CAurTreeListViewEx::CItem::DeleteChildren()
{
  for (CItem *child : m_children)
    Detach(child);
  std::vector<CItem *> children;
  // The list is moved to a local vector and the parent link is cleared, so that a child's
  // destructor does not erase from the list that is being walked.
  children.swap(m_children);
  for (CItem *child : children) {
    child->m_parent = nullptr;
    delete child;
  }
}

namespace {

// Searches direct children, not deeper levels. From the end, the last match is found instead of
// the first.
template <class Match>
CAurTreeListViewEx::CItem *FindMatchingChild(const std::vector<CAurTreeListViewEx::CItem *> &children,
                                             Match match, bool fromEnd)
{
  if (fromEnd) {
    auto it = std::find_if(children.rbegin(), children.rend(), match);
    return it == children.rend() ? nullptr : *it;
  }
  auto it = std::find_if(children.begin(), children.end(), match);
  return it == children.end() ? nullptr : *it;
}

} // namespace

CAurTreeListViewEx::CItem *CAurTreeListViewEx::CItem::FindChildByText(const aur::tstring &text, int column,
                                                                      bool fromEnd) const
{
  return FindMatchingChild(
      m_children,
      [&](CItem *child) {
        const CCell *cell = child->GetCell(column);
        // The comparison is exact, and a child without a cell in that column does not match.
        return cell && cell->text == text;
      },
      fromEnd);
}

CAurTreeListViewEx::CItem *CAurTreeListViewEx::CItem::FindChildByData(uintptr_t value, bool fromEnd) const
{
  return FindMatchingChild(
      m_children, [value](CItem *child) { return child->m_data == value; }, fromEnd);
}

// The index may be null if only membership matters; it is left as it was when the child is not
// found.
bool CAurTreeListViewEx::CItem::IndexOfChild(const CItem *child, size_t *index) const
{
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end())
    return false;
  if (index)
    *index = static_cast<size_t>(it - m_children.begin());
  return true;
}

// An item does not count as its own descendant. DropRowsOf and UpdateExpansion rely on this walk
// to tell which rows belong to an item.
bool CAurTreeListViewEx::CItem::IsDescendantOf(const CItem *item) const
{
  for (const CItem *up = m_parent; up; up = up->m_parent)
    if (up == item)
      return true;
  return false;
}

CAurTreeListViewEx::CItem *CAurTreeListViewEx::CItem::FirstVisibleChild() const
{
  auto it = std::find_if(m_children.begin(), m_children.end(), [](CItem *c) { return c->IsVisible(); });
  return it == m_children.end() ? nullptr : *it;
}

// Returns whether anything changed, so a caller can skip updating the rows.
bool CAurTreeListViewEx::CItem::SetVisible(bool visible)
{
  if (IsVisible() == visible)
    return false;
  SetFlag(kVisible, visible);
  return true;
}

// The event is raised on a real change only. Rows are left alone, so the caller goes on with
// UpdateExpansion or RebuildRows.
void CAurTreeListViewEx::CItem::SetExpanded(bool on)
{
  if (IsExpanded() == on)
    return;
  SetFlag(kExpanded, on);
  RaiseExpandedChanged();
}

void CAurTreeListViewEx::CItem::Expand(bool recursive)
{
  SetExpanded(true);
  if (recursive)
    for (CItem *child : m_children)
      child->Expand(true);
}

void CAurTreeListViewEx::CItem::Collapse(bool recursive)
{
  SetExpanded(false);
  if (recursive)
    for (CItem *child : m_children)
      child->Collapse(true);
}

void CAurTreeListViewEx::CItem::Toggle(bool recursive)
{
  const bool on = !IsExpanded();
  SetExpanded(on);
  if (recursive) {
    // The item already has the new state, so this call raises no second event for it and goes on
    // to the children.
    if (on)
      Expand(true);
    else
      Collapse(true);
  }
}

bool CAurTreeListViewEx::CItem::AnyChildHasFlags(uint32_t mask) const
{
  return std::any_of(m_children.begin(), m_children.end(), [mask](CItem *c) { return c->HasFlags(mask); });
}

bool CAurTreeListViewEx::CItem::AllChildrenHaveFlags(uint32_t mask) const
{
  // No children gives false here, unlike all_of, which is true for an empty range.
  return !m_children.empty() &&
         std::all_of(m_children.begin(), m_children.end(), [mask](CItem *c) { return c->HasFlags(mask); });
}

// Tells PaintRow how the tree line runs beside a child. The children are searched from the end,
// passing over spacers: 0 means a real sibling follows, 1 that the child is the last real one, 2
// that it is a spacer after the last. For A, B and a trailing spacer the results are 0, 1 and 2.
int CAurTreeListViewEx::CItem::GetLineState(const CItem *child) const
{
  bool skipped = false;
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    if ((*it)->IsSpacer()) {
      skipped = skipped || *it == child;
      continue;
    }
    if (*it == child)
      return 1;
    return skipped ? 2 : 0;
  }
  return 2;
}

void CAurTreeListViewEx::CItem::EnsureVisible()
{
  CAurTreeListViewEx *owner = GetOwner();
  if (m_row < 0 || !owner || !::IsWindow(owner->m_hWnd))
    return;
  const int page = owner->GetCountPerPage();
  const int count = owner->GetItemCount();
  const int top = owner->GetTopIndex();
  const int bottom = std::min(count, top + page);
  if (m_row < top)
    owner->EnsureVisible(m_row, FALSE);
  else if (m_row >= bottom)
    owner->EnsureVisible(std::min(m_row + 1, count - 1), FALSE);
}

void CAurTreeListViewEx::CItem::RaiseExpandedChanged()
{
  if (CAurTreeListViewEx *owner = GetOwner())
    owner->ItemExpandedChanged.Raise(CTreeListItemArgs(owner, this));
}

// --- columns

CAurTreeListViewEx::CColumn::CColumn(const wchar_t *title, UINT textAlignment)
    : CAurListViewColumn(title, kFitHeader, 0), m_textAlignment(textAlignment)
{
}

CAurTreeListViewEx::CColumn::CColumn(const wchar_t *title, int width, int weight, UINT textAlignment)
    : CAurListViewColumn(title, width, weight), m_textAlignment(textAlignment)
{
}

// Switched on, the width comes from AutoSizeColumns, so the base class is told to treat it as
// fixed. Switched off, the base class fits the contents again.
void CAurTreeListViewEx::CColumn::SetAutoSize(bool on)
{
  if (((m_autoSize & 1u) != 0) == on)
    return;
  m_autoSize = on ? 3u : 0u;
  SetSizeMode(on ? kFixed : kFitContents);
}

// Without a sample text this returns false, and ComputeColumnWidth goes on to scan the rows. With
// one, the larger of minimum and extent gets 12 pixels added: an extent of 50 and a minimum of 40
// give 62.
bool CAurTreeListViewEx::CColumn::MeasureWidth(HDC dc, int &width)
{
  if (m_sampleText.empty())
    return false;
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, m_sampleText.c_str(), static_cast<int>(m_sampleText.size()), &extent);
  width = std::max(m_minimumWidth, static_cast<int32_t>(extent.cx)) + 12;
  return true;
}

// The default draws nothing and returns true, so PaintRow draws image and text.
bool CAurTreeListViewEx::CColumn::DrawCell(const CItem *, HDC, const RECT &)
{
  return true;
}

// True from an override ends the handling of the click in OnButtonDown; the list control then does
// not see it.
bool CAurTreeListViewEx::CColumn::OnCellClick(CItem *, POINT)
{
  return false;
}

CAurTreeListViewEx::CColorSwatchColumn::CColorSwatchColumn(const wchar_t *title, UINT textAlignment)
    : CColumn(title, textAlignment)
{
  SetResizable(false);
  SetSizeMode(kFixed);
  SetWidth(16);
}

// --- the view

CAurTreeListViewEx::CAurTreeListViewEx()
{
  // The root is never shown as a row. It leads the items to the view and owns them all.
  m_root = new CRootItem(this);
  SetGlyphStyle(0);
  DisableExplorerTheme();
  CAurWindow::SetBackgroundColor(::GetSysColor(COLOR_WINDOW));
}

CAurTreeListViewEx::~CAurTreeListViewEx()
{
  delete m_paintContext;
  m_paintContext = nullptr;
  // The rows go with the window first, so that deleting the tree has no rows to drop.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  delete m_root;
  m_root = nullptr;
}

void CAurTreeListViewEx::OnCreated()
{
  CAurListView::OnCreated();
  ApplyColors();
  // Items can be added before the window exists; their rows are made here.
  RebuildRows();
}

// Null for a negative row, a missing window or a row the control does not know.
CAurTreeListViewEx::CItem *CAurTreeListViewEx::GetItemData(int row)
{
  if (!::IsWindow(m_hWnd) || row < 0)
    return nullptr;
  LVITEMW info{};
  info.mask = LVIF_PARAM;
  info.iItem = row;
  if (!GetItem(&info))
    return nullptr;
  return reinterpret_cast<CItem *>(info.lParam);
}

CAurTreeListViewEx::CItem *CAurTreeListViewEx::GetItem(int row)
{
  return GetItemData(row);
}

// Column 0 inserts a new row and returns its index; later columns write into the existing row and
// return it, or -1 on failure. An image of -3 leaves the image out of the call.
int CAurTreeListViewEx::SetItemCell(int row, int column, const aur::tstring &text, int image)
{
  LVITEMW info{};
  info.mask = LVIF_TEXT | (image != -3 ? LVIF_IMAGE : 0u);
  info.iItem = row;
  info.iSubItem = column;
  info.pszText = const_cast<wchar_t *>(text.c_str());
  info.iImage = image;
  if (column > 0)
    return ::SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info)) ? row : -1;
  return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&info)));
}

CAurTreeListViewEx::CColumn *CAurTreeListViewEx::GetColumn(int index)
{
  return dynamic_cast<CColumn *>(GetColumns().GetAt(index));
}

int CAurTreeListViewEx::RowIndent(int row)
{
  LVITEMW info{};
  info.mask = LVIF_INDENT;
  info.iItem = row;
  return GetItem(&info) ? info.iIndent : 0;
}

// Writes the item into the row it already has a number for. The lParam set here is the way back
// from row to item that GetItemData uses.
void CAurTreeListViewEx::UpdateRow(CItem *item, int level)
{
  const CCell *first = item->GetCell(0);
  LVITEMW info{};
  info.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT;
  info.iItem = item->GetRow();
  info.pszText = const_cast<wchar_t *>(first ? first->text.c_str() : L"");
  info.iImage = first ? first->image : -1;
  info.lParam = reinterpret_cast<LPARAM>(item);
  info.iIndent = level;
  ::SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
  for (size_t i = 1; i < item->Cells().size(); ++i)
    SetItemCell(item->GetRow(), static_cast<int>(i), item->Cells()[i].text, item->Cells()[i].image);
}

// An item does not store its depth, so the indent is read from the row and written back unchanged.
void CAurTreeListViewEx::RefreshItem(CItem *item)
{
  if (!item || item->GetRow() < 0 || !::IsWindow(m_hWnd))
    return;
  LVITEMW info{};
  info.mask = LVIF_PARAM | LVIF_INDENT;
  info.iItem = item->GetRow();
  if (GetItem(&info))
    UpdateRow(item, info.iIndent);
}

// Marks a whole branch as having no rows. It changes the items only; rows still in the control are
// removed elsewhere.
void CAurTreeListViewEx::ClearRows(CItem *item)
{
  item->SetRow(-1);
  for (CItem *child : item->GetChildren())
    ClearRows(child);
}

// Moves to the next row and inserts an empty one only past last, the final row that may be
// overwritten. With 3 rows and 5 items, rows 0 to 2 are reused and 3 and 4 are inserted.
void CAurTreeListViewEx::InsertRowAt(int &cursor, int last)
{
  ++cursor;
  if (cursor > last) {
    LVITEMW empty{};
    empty.iItem = cursor;
    cursor = static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&empty)));
  }
}

// Walks the branch depth first, the order in which the rows appear. The row counter is passed by
// reference, so after a nested call it stands on the last row of that branch and the next sibling
// follows directly.
void CAurTreeListViewEx::InsertChildRows(CItem *parent, int last, int level, int &row)
{
  for (CItem *child : parent->GetChildren()) {
    if (!child->IsVisible()) {
      // Items left without a row must lose their old number, or later calls would act on a row
      // that now shows another item.
      ClearRows(child);
      continue;
    }
    InsertRowAt(row, last);
    child->SetRow(row);
    UpdateRow(child, level);
    if (child->IsExpanded())
      InsertChildRows(child, last, level + 1, row);
    else
      for (CItem *hidden : child->GetChildren())
        ClearRows(hidden);
  }
}

// Fills the list from the top and reuses the rows that are there instead of emptying it. Drawing
// is off meanwhile, so the whole view is invalidated at the end.
void CAurTreeListViewEx::RebuildRows()
{
  if (!::IsWindow(m_hWnd))
    return;
  const int count = GetItemCount();
  int cursor = -1;
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  InsertChildRows(m_root, count - 1, 0, cursor);
  if (cursor == -1) {
    DeleteAllItems();
  } else {
    // Surplus rows go from the bottom up, so the numbers still to be deleted stay valid.
    for (int row = GetItemCount() - 1; row > cursor; --row)
      DeleteItem(row);
  }
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Brings the rows in line after the item's expanded flag has changed. For an expanded item its
// child rows must not be there yet, because they are inserted without a check for existing ones.
void CAurTreeListViewEx::UpdateExpansion(CItem *item)
{
  if (!item || item->GetRow() < 0 || !::IsWindow(m_hWnd))
    return;
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  if (item->IsExpanded()) {
    const int indent = RowIndent(item->GetRow());
    int cursor = item->GetRow();
    // Passing the item's own row as last makes each child row a new one; the rows below are pushed
    // down and not overwritten.
    InsertChildRows(item, item->GetRow(), indent + 1, cursor);
    const int count = GetItemCount();
    for (int row = cursor + 1; row < count; ++row)
      if (CItem *below = GetItemData(row))
        below->SetRow(row);
  } else {
    // The row number stays put after a deletion, as the next row moves up into it. If an item in
    // row 4 loses rows 5 to 7, the former row 8 becomes 5, and the rest are renumbered in the same
    // loop.
    for (int row = item->GetRow() + 1; row < GetItemCount();) {
      CItem *below = GetItemData(row);
      if (below && below->IsDescendantOf(item)) {
        CAurListView::DeleteItem(row);
        below->SetRow(-1);
        continue;
      }
      if (below)
        below->SetRow(row);
      ++row;
    }
    for (CItem *child : item->GetChildren())
      ClearRows(child);
  }
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Removes the rows of an item and its branch before the item is unlinked or deleted. Without a
// window, or when the control does not hold the rows itself, just the numbers are cleared.
void CAurTreeListViewEx::DropRowsOf(CItem *item)
{
  if (!item || item->GetRow() < 0 || !::IsWindow(m_hWnd) || GetOwnerData()) {
    if (item)
      ClearRows(item);
    return;
  }
  const int first = item->GetRow();
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  // A branch fills consecutive rows from the item on, so deleting at the same index until a
  // foreign row turns up removes all of it.
  while (first < GetItemCount()) {
    CItem *row = GetItemData(first);
    if (row != item && !(row && row->IsDescendantOf(item)))
      break;
    CAurListView::DeleteItem(first);
  }
  const int count = GetItemCount();
  // The rows below have moved up, so their items need new numbers.
  for (int row = first; row < count; ++row)
    if (CItem *below = GetItemData(row))
      below->SetRow(row);
  ClearRows(item);
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurTreeListViewEx::DeleteItem(CItem *item)
{
  if (!item || item == m_root)
    return;
  // Once removed, the item has neither row nor parent, so its destructor has just the children
  // left to delete. The root is refused above, as it belongs to the view.
  if (CItem *parent = item->GetParent())
    parent->RemoveChild(item);
  delete item;
}

// Cheaper than a rebuild when items were added at the end. It starts again at the top-level item
// that the last row belongs to, since that one may have got new children, and leaves the rows
// before it alone. Rows are not removed here, so it suits additions only.
void CAurTreeListViewEx::AppendRows()
{
  if (!::IsWindow(m_hWnd))
    return;
  const int last = GetItemCount() - 1;
  CItem *start = last >= 0 ? GetItemData(last) : nullptr;
  while (start && start->GetParent() && start->GetParent() != m_root)
    start = start->GetParent();
  size_t from = 0;
  // Without a usable starting point, for instance in an empty list, the whole list is built.
  if (!start || !m_root->IndexOfChild(start, &from) || start->GetRow() < 0) {
    RebuildRows();
    return;
  }
  ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
  // One before the start, because InsertRowAt steps on first; the starting item is then written
  // over its own row.
  int cursor = start->GetRow() - 1;
  const auto &children = m_root->GetChildren();
  for (size_t i = from; i < children.size(); ++i) {
    CItem *child = children[i];
    if (!child->IsVisible()) {
      ClearRows(child);
      continue;
    }
    InsertRowAt(cursor, last);
    child->SetRow(cursor);
    UpdateRow(child, 0);
    if (child->IsExpanded())
      InsertChildRows(child, last, 1, cursor);
  }
  ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Bit 2 appends rows, bit 1 rebuilds them, bit 8 sizes the columns and bit 4 redraws.
void CAurTreeListViewEx::EndUpdate(UINT flags)
{
  m_updatePending = false;
  if (!::IsWindow(m_hWnd))
    return;
  if (flags & 2) {
    AppendRows();
    // Appending wins over rebuilding: AppendRows rebuilds by itself if it has to, so doing both
    // would be wasted work.
    flags &= ~3u;
  }
  if (flags & 1)
    RebuildRows();
  if (flags & 8) {
    AutoSizeColumns();
    ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
    GetColumns().PostRefresh(false);
    ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
    // Painting was off during the column refresh, so a redraw is needed whether it was asked for
    // or not.
    flags |= 4;
  }
  if (flags & 4)
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// A null item, or one without a row, redraws the whole view.
void CAurTreeListViewEx::RedrawItem(CItem *item)
{
  if (!::IsWindow(m_hWnd))
    return;
  if (item && item->GetRow() >= 0)
    RedrawItems(item->GetRow(), item->GetRow());
  else
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurTreeListViewEx::EnsureItemVisible(CItem *item, bool partialOk, bool centre)
{
  if (!item)
    return;
  bool expanded = false;
  // A row exists only if all ancestors are expanded. They are opened first and the rows rebuilt
  // once after the loop, not for each level.
  for (CItem *up = item->GetParent(); up && up != m_root; up = up->GetParent()) {
    if (!up->IsExpanded()) {
      up->Expand(false);
      expanded = true;
    }
  }
  if (expanded && ::IsWindow(m_hWnd))
    RebuildRows();
  // An item that is hidden, or has a hidden ancestor, still has no row at this point.
  if (!::IsWindow(m_hWnd) || item->GetRow() < 0)
    return;
  int target = item->GetRow();
  if (centre) {
    partialOk = false;
    const int page = GetCountPerPage();
    const int top = GetTopIndex();
    // To centre, a row half a page further on is scrolled to: with 20 rows a page, top 0 and row
    // 50, row 60 is brought in, which leaves 50 near the middle. For rows above the middle the
    // same is done upwards.
    if (target > top + page / 2)
      target = std::min(target + page / 2, GetItemCount() - 1);
    else
      target = std::max(target - page / 2, 0);
  }
  EnsureVisible(target, partialOk ? TRUE : FALSE);
}

void CAurTreeListViewEx::ToggleItem(CItem *item, bool recursive)
{
  if (!item)
    return;
  // The flag has to change first, because UpdateExpansion reads it to decide between inserting and
  // removing rows.
  item->Toggle(recursive);
  UpdateExpansion(item);
}

void CAurTreeListViewEx::EditItemLabel(CItem *item)
{
  if (!item || !::IsWindow(m_hWnd))
    return;
  ::SetFocus(m_hWnd);
  EnsureItemVisible(item, false, false);
  if (item->GetRow() >= 0)
    EditLabel(item->GetRow());
}

int CAurTreeListViewEx::GetSelectedRow()
{
  return ::IsWindow(m_hWnd) ? GetNextItem(-1, LVNI_SELECTED) : -1;
}

CAurTreeListViewEx::CItem *CAurTreeListViewEx::GetSelectedItem()
{
  const int row = GetSelectedRow();
  return row >= 0 ? GetItem(row) : nullptr;
}

// Appends to the vector without clearing it; the count returned includes what was there before.
int CAurTreeListViewEx::GetSelectedItems(std::vector<CItem *> &items)
{
  if (::IsWindow(m_hWnd))
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
      if (CItem *item = GetItem(row))
        items.push_back(item);
  return static_cast<int>(items.size());
}

bool CAurTreeListViewEx::GetItemsForRows(const std::vector<int> &rows, std::vector<CItem *> &items)
{
  items.reserve(items.size() + rows.size());
  // A row without an item adds a null, so results and rows keep the same order and number.
  for (int row : rows)
    items.push_back(GetItem(row));
  return !items.empty();
}

void CAurTreeListViewEx::SelectItems(const std::vector<CItem *> &items)
{
  if (!::IsWindow(m_hWnd))
    return;
  // Sorted by row, so the topmost item gets the focus and the selection mark, whatever the order
  // of the input. Items without a row fall under -1 and are skipped below.
  std::map<int, CItem *> byRow;
  for (CItem *item : items)
    if (item)
      byRow[item->GetRow()] = item;
  ClearSelection();
  bool first = true;
  for (const auto &[row, item] : byRow) {
    if (row < 0 || row >= GetItemCount())
      continue;
    SetItemState(row, LVIS_SELECTED | (first ? LVIS_FOCUSED : 0u),
                 LVIS_SELECTED | (first ? LVIS_FOCUSED : 0u));
    if (first)
      SetSelectionMark(row);
    first = false;
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

bool CAurTreeListViewEx::FocusItem(CItem *item)
{
  if (!::IsWindow(m_hWnd) || !item)
    return false;
  SelectItem(item->GetRow());
  return true;
}

void CAurTreeListViewEx::SetColors(const CTreeListColors &colours)
{
  m_colours = colours;
  ApplyColors();
}

// Unset colours leave the control's own in place. Before the window exists nothing is applied;
// OnCreated calls this again.
void CAurTreeListViewEx::ApplyColors()
{
  if (!::IsWindow(m_hWnd))
    return;
  if (m_colours.background != kUnsetColour) {
    SetBkColor(m_colours.background);
    SetTextBkColor(m_colours.background);
  }
  if (m_colours.text != kUnsetColour)
    SetTextColor(m_colours.text);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

bool CAurTreeListViewEx::AskActive()
{
  CTreeListActiveArgs args(this);
  QueryActive.Raise(args);
  return args.answer;
}

// Style 4 works without glyph images. They are built on leaving it and removed on returning to it,
// while a change between other styles keeps them.
void CAurTreeListViewEx::SetGlyphStyle(int style)
{
  if (style == m_glyphStyle)
    return;
  const int old = m_glyphStyle;
  m_glyphStyle = style;
  if (old != 4 && style == 4) {
    RemoveImageList(LVSIL_STATE);
  } else if (old == 4 && style != 4) {
    for (GlyphKind kind : {kGlyphCollapsed, kGlyphExpanded, kGlyphLeaf}) {
      HBITMAP glyph = MakeGlyph(kind);
      AddImage(glyph, LVSIL_STATE);
      if (glyph)
        ::DeleteObject(glyph);
    }
  }
}

// --- input

bool CAurTreeListViewEx::HandleArrowKey(UINT key)
{
  if (IsEditingLabel())
    return true;
  if (key == VK_LEFT) {
    CItem *item = GetSelectedItem();
    if (item && item != m_root) {
      const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
      CItem *target = item;
      bool done = false;
      if (item->IsLeafNode()) {
        target = item->GetParent();
        done = !ctrl;
      }
      if (!done) {
        if (m_userExpand && (ctrl || target->IsExpanded())) {
          target->Collapse(ctrl);
          UpdateExpansion(target);
          done = true;
        } else if (!target->IsTopLevel()) {
          target = target->GetParent();
          done = true;
        } else {
          target = nullptr;
        }
      }
      if (done && target && target != m_root)
        SelectItems({target});
    }
    return true;
  }
  if (key == VK_RIGHT) {
    CItem *item = GetSelectedItem();
    if (item) {
      const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
      CItem *target = item;
      bool done = false;
      if (item->IsLeafNode()) {
        if (ctrl)
          target = item->GetParent();
        else
          target = nullptr;
        done = !ctrl;
      }
      if (!done && m_userExpand && target && (ctrl || !target->IsExpanded())) {
        if (ctrl && target->IsExpanded()) {
          target->Expand(true);
          // The item was open already, so its children have rows and UpdateExpansion would insert
          // them a second time; the full rebuild reuses rows instead.
          RebuildRows();
        } else {
          target->Expand(ctrl);
          UpdateExpansion(target);
        }
        done = true;
      }
      if (!done && target)
        target = target->FirstVisibleChild();
      if (target && target != m_root)
        SelectItems({target});
    }
    return true;
  }
  return false;
}

// Takes the two arrow keys before the base class can use them for something else, and reports them
// as used even if the selection does not move.
bool CAurTreeListViewEx::TranslateAccelerator(MSG *msg, bool bubble)
{
  if (msg && msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd &&
      (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT)) {
    HandleArrowKey(static_cast<UINT>(msg->wParam));
    return true;
  }
  return CAurListView::TranslateAccelerator(msg, bubble);
}

bool CAurTreeListViewEx::OnButtonDown(POINT point)
{
  LVHITTESTINFO hit{};
  hit.pt = point;
  ::SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  CItem *item = hit.iItem >= 0 ? GetItem(hit.iItem) : nullptr;
  if (!item)
    return false;
  CColumn *column = nullptr;
  if (CAurListViewColumn *shown = GetColumns().FindByHeaderIndex(hit.iSubItem))
    column = dynamic_cast<CColumn *>(shown);
  // The column under the pointer is asked first, before the glyph is looked at. When a click is
  // used up, any label edit is cancelled.
  if (column && column->OnCellClick(item, point)) {
    ::SendMessageW(m_hWnd, LVM_CANCELEDITLABEL, 0, 0);
    return true;
  }
  // The glyphs are the state images of the list, so a hit on the state icon is a click on the
  // glyph.
  if (hit.iSubItem == 0 && hit.flags == LVHT_ONITEMSTATEICON && m_userExpand && !item->IsLeafNode() &&
      !item->IsSpacer()) {
    ::SendMessageW(m_hWnd, LVM_CANCELEDITLABEL, 0, 0);
    ToggleItem(item, ::GetKeyState(VK_CONTROL) < 0);
    ::SetFocus(m_hWnd);
    return true;
  }
  return false;
}

// Swallows right clicks on the glyph while the user may expand, so that the control does not
// handle them.
bool CAurTreeListViewEx::OnRightButton(POINT point)
{
  LVHITTESTINFO hit{};
  hit.pt = point;
  ::SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.iItem >= 0 && hit.iSubItem == 0 && hit.flags == LVHT_ONITEMSTATEICON && m_userExpand) {
    ::SendMessageW(m_hWnd, LVM_CANCELEDITLABEL, 0, 0);
    return true;
  }
  return false;
}

void CAurTreeListViewEx::KillHoverTimer()
{
  if (::IsWindow(m_hWnd))
    KillTimer(kHoverTimer);
  m_hoverRow = -1;
}

void CAurTreeListViewEx::OnDragEnter(CAurDragDrop *drag)
{
  CAurListView::OnDragEnter(drag);
  KillHoverTimer();
}

void CAurTreeListViewEx::OnDragLeave(CAurDragDrop *drag)
{
  CAurListView::OnDragLeave(drag);
  KillHoverTimer();
}

void CAurTreeListViewEx::OnDrop(CAurDragDrop *drag)
{
  CAurListView::OnDrop(drag);
  KillHoverTimer();
}

// Resting on the glyph of a closed item during a drag opens it after half a second. Leaving the
// glyph stops the timer.
void CAurTreeListViewEx::OnDragOver(CAurDragDrop *drag)
{
  CAurListView::OnDragOver(drag);
  if (m_userExpand && drag && ::IsWindow(m_hWnd)) {
    POINT p = drag->GetPosition();
    ::ScreenToClient(m_hWnd, &p);
    LVHITTESTINFO hit{};
    hit.pt = p;
    const int row = static_cast<int>(::SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // LVHT_ONITEMSTATEICON has the same value as LVHT_ABOVE, so the row must be tested as well.
    CItem *item = (hit.flags & LVHT_ONITEMSTATEICON) && row >= 0 ? GetItem(row) : nullptr;
    if (item && !item->IsSpacer() && !item->IsExpanded()) {
      // Further moves over the same row must not restart the timer, or it would not run out while
      // the pointer moves.
      if (m_hoverRow != row) {
        m_hoverRow = row;
        SetTimer(kHoverTimer, 500);
      }
      return;
    }
  }
  KillHoverTimer();
}

void CAurTreeListViewEx::OnHoverTimer()
{
  CItem *item = m_hoverRow >= 0 ? GetItem(m_hoverRow) : nullptr;
  // Checked again, since the rows may have changed during the wait. The timer is stopped
  // afterwards in either case, so it fires once for each rest.
  if (item && !item->IsLeafNode() && !item->IsExpanded()) {
    item->Expand(false);
    UpdateExpansion(item);
  }
  KillHoverTimer();
}

// Position -1 means before the item, 1 after it and 0 onto it. The two upper and two lower pixel
// lines of a row count as between rows: for a row from 40 to 60 these are 40 and 41, and 58 and
// 59.
void CAurTreeListViewEx::PrepareDropArgs(const POINT &clientPoint, UINT hitFlags, int item,
                                         CAurDragDrop *drag, CListViewDropArgs &args)
{
  CAurListView::PrepareDropArgs(clientPoint, hitFlags, item, drag, args);
  args.position = 0;
  args.neighbour = -1;
  if (!m_dropBetweenRows || !(hitFlags & kOnItem) || item < 0 || item >= GetItemCount())
    return;
  RECT bounds{};
  if (!GetItemRect(item, &bounds, LVIR_BOUNDS))
    return;
  if (bounds.top <= clientPoint.y && clientPoint.y < bounds.top + 2)
    args.position = -1;
  else if (bounds.bottom - 2 <= clientPoint.y && clientPoint.y < bounds.bottom)
    args.position = 1;
  if (args.position == 0)
    return;
  const int neighbour = item + args.position;
  args.neighbour = neighbour;
  if (neighbour < 0 || neighbour >= GetItemCount()) {
    args.neighbour = -1;
    return;
  }
  // The deeper of the two rows becomes the target, so the drop lands among its siblings. Below a
  // parent in row 3 whose first child is in row 4, after row 3 turns into before row 4.
  if (RowIndent(neighbour) > RowIndent(item)) {
    args.item = neighbour;
    args.neighbour = item;
    args.position = neighbour < item ? 1 : -1;
  }
}

void CAurTreeListViewEx::OnBeginLabelEdit(CArgs &args)
{
  CAurListView::OnBeginLabelEdit(args);
  // The flag makes PaintRow leave out the label while the edit control covers it; OnEndLabelEdit
  // clears it again.
  if (CItem *item = GetItem(static_cast<int>(static_cast<INT_PTR>(args.wParam))))
    item->SetFlag(kEditing, true);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurTreeListViewEx::OnEndLabelEdit(CArgs &args)
{
  CAurListView::OnEndLabelEdit(args);
  if (CItem *item = GetItem(static_cast<int>(static_cast<INT_PTR>(args.wParam))))
    item->SetFlag(kEditing, false);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

BOOL CAurTreeListViewEx::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                              LRESULT &lResult, DWORD dwMsgMapID)
{
  if (dwMsgMapID == 0) {
    bool handled = false;
    lResult = 0;
    switch (uMsg) {
    // The list's own notifications come back reflected from the parent as OCM_NOTIFY; those of its
    // header arrive as plain WM_NOTIFY.
    case OCM_NOTIFY:
    case WM_NOTIFY: {
      auto *header = reinterpret_cast<NMHDR *>(lParam);
      if (header && header->code == NM_CUSTOMDRAW)
        lResult = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW *>(header), handled);
      break;
    }
    case WM_KEYDOWN:
      handled = HandleArrowKey(static_cast<UINT>(wParam));
      break;
    case WM_CHAR:
      // With type-ahead off, characters are kept from the control, which would otherwise search
      // for an item by its text.
      handled = !m_typeAhead;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      handled = OnButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      handled = OnRightButton(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case WM_TIMER:
      if (wParam == kHoverTimer) {
        OnHoverTimer();
        handled = true;
      }
      break;
    default:
      break;
    }
    if (handled)
      return TRUE;
  }
  // Messages not used up above, and those for other message maps, go on to the base class.
  return CAurListView::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}
