/*
 * Keeps an owned list of child windows in step with an optional layout that measures and places
 * them. Adding a child adopts it, gives its layout item to the layout and creates its window if
 * the container already has one; otherwise CreateChildren does that later. A layout pass goes from
 * InvalidateLayout through Measure, which copies the grid settings into the layout, to
 * ArrangeChildren, which places the items in the client area. Layouts of different containers can
 * be linked by column or row, and those links are cut on both sides before a layout is deleted.
 */
#include "ui/core/container.h"

#include "ui/core/control_kinds.h"

#include <algorithm>

namespace {

// Posted by RequestLayout to the container's own window when layout is deferred.
constexpr UINT kDeferredLayoutMessage = WM_APP + 13;

// Statics and radio buttons belong to the controls layer; they say what they are through the
// kind interfaces.
bool IsStaticControl(IAurWindow *child)
{
  return dynamic_cast<IAurStaticKind *>(child) != nullptr;
}
bool IsRadioButton(IAurWindow *child)
{
  return dynamic_cast<IAurRadioButtonKind *>(child) != nullptr;
}

// The second rectangle holds four insets, not a position: a cell of (0, 0, 100, 40) with insets of
// 4 becomes (4, 4, 96, 36).
void Deflate(RECT &rect, const RECT &by)
{
  rect.left += by.left;
  rect.top += by.top;
  rect.right -= by.right;
  rect.bottom -= by.bottom;
}

} // namespace

CAurContainer::CAurContainer(HWND attach) : CAurWindow(attach)
{
  // A container's minimum size is what its layout needs.
  m_preferredWidth = 0;
  m_preferredHeight = 0;
}

CAurContainer::~CAurContainer()
{
  // Has to come first, since it reads the links out of m_layout, which is deleted below.
  UnlinkLayout();
  std::vector<IAurWindow *> children;
  // The list is emptied before any child is destroyed, so a child that calls back into the
  // container finds no half-destroyed siblings.
  children.swap(m_children);
  m_focusChild = nullptr;
  for (IAurWindow *child : children) {
    if (child)
      child->Destroy();
  }
  delete m_layout;
  m_layout = nullptr;
}

// Cuts the links in both directions: this container leaves its masters' dependent lists, and its
// dependents lose it as their master. SetLayout and the destructor call it while the old layout
// still exists.
void CAurContainer::UnlinkLayout()
{
  if (!m_layout)
    return;
  // Linked layouts hold each other's managers; none may keep this one after it is gone.
  IAurLayoutManager *self = this;
  for (IAurLayoutManager *master : {m_layout->GetColumnMaster(), m_layout->GetRowMaster()}) {
    if (CAurLayout *layout = master ? master->GetLayout() : nullptr)
      layout->RemoveDependent(self);
  }
  for (IAurLayoutManager *dependent : m_layout->GetColumnDependents()) {
    // A dependent may have been linked to another master since, and that newer link must survive.
    if (dependent->GetColumnMaster() == self)
      dependent->SetColumnMaster(nullptr);
  }
  for (IAurLayoutManager *dependent : m_layout->GetRowDependents()) {
    if (dependent->GetRowMaster() == self)
      dependent->SetRowMaster(nullptr);
  }
  // The layout's own record of its links goes last because the loops above walk it.
  m_layout->Unlink();
}

// Takes ownership of the layout and deletes the previous one. Links of the old layout are not
// carried over, and children already held are not added to the new one; RebuildLayout does that.
void CAurContainer::SetLayout(CAurLayout *layout)
{
  // Setting the current layout again would otherwise delete it and keep the dangling pointer.
  if (layout == m_layout)
    return;
  UnlinkLayout();
  delete m_layout;
  m_layout = layout;
}

// --- IAurWindow ---

HWND CAurContainer::SetFocus()
{
  // A chosen focus child takes precedence over the layout's first candidate and works without a
  // layout too. With neither, the focus is not moved and the result is null.
  if (m_focusChild)
    return m_focusChild->SetFocus();
  if (m_layout)
    return m_layout->FocusFirst();
  return nullptr;
}

void CAurContainer::Invalidate(bool children)
{
  CAurWindow::Invalidate(children);
  if (!children)
    return;
  for (IAurWindow *child : m_children)
    child->Invalidate(true);
}

IAurLayoutManager *CAurContainer::GetLayoutManager()
{
  // Null without a layout, so LinkColumns and LinkRows refuse such a container as a partner.
  return m_layout ? static_cast<IAurLayoutManager *>(this) : nullptr;
}

bool CAurContainer::GetStringProperty(int key, aur::cstring &value)
{
  switch (key) {
  case kAurPropColumnLinkName:
    value = m_columnLinkName;
    return true;
  case kAurPropRowLinkName:
    value = m_rowLinkName;
    return true;
  default:
    return CAurWindow::GetStringProperty(key, value);
  }
}

bool CAurContainer::SetStringProperty(int key, const char *value)
{
  switch (key) {
  case kAurPropColumnLinkName:
    // Goes through the virtual setter so that a derived class sees changes made by property key; a
    // null string is stored as an empty one.
    SetColumnLinkName(value ? value : "");
    return true;
  case kAurPropRowLinkName:
    SetRowLinkName(value ? value : "");
    return true;
  default:
    return CAurWindow::SetStringProperty(key, value);
  }
}

bool CAurContainer::GetIntProperty(int key, int *value)
{
  int v = 0;
  switch (key) {
  case kAurPropMargin:
    v = m_margin;
    break;
  case kAurPropSpacingSize:
    v = m_spacingSize;
    break;
  case kAurPropSpacingSides:
    v = m_spacingSides;
    break;
  case kAurPropLayoutHidden:
    v = m_layoutHidden ? 1 : 0;
    break;
  case kAurPropPaddingSides:
    v = m_paddingSides;
    break;
  case kAurPropPaddingSize:
    v = m_paddingSize;
    break;
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
  // A null value pointer is allowed and merely asks whether the key is known.
  if (value)
    *value = v;
  return true;
}

bool CAurContainer::SetIntProperty(int key, int value)
{
  switch (key) {
  case kAurPropMargin:
    SetMargin(value);
    return true;
  case kAurPropSpacingSize:
    SetSpacingSize(value);
    return true;
  case kAurPropSpacingSides:
    SetSpacingSides(value);
    return true;
  case kAurPropLayoutHidden:
    SetLayoutHidden(value != 0);
    return true;
  case kAurPropPaddingSides:
    SetPaddingSides(value);
    return true;
  case kAurPropPaddingSize:
    SetPaddingSize(value);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurContainer::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  // The base's entries come first. Of the keys added here, those marked 'i' and 'b' are served by
  // the int accessors, with 'b' read as 0 or 1, and those marked 's' by the string accessors.
  CAurWindow::GetPropertySchema(list);
  list.insert(list.end(), {{kAurPropMargin, 'i'},
                           {kAurPropLayoutHidden, 'b'},
                           {kAurPropPaddingSides, 'i'},
                           {kAurPropPaddingSize, 'i'},
                           {kAurPropSpacingSides, 'i'},
                           {kAurPropSpacingSize, 'i'},
                           {kAurPropColumnLinkName, 's'},
                           {kAurPropRowLinkName, 's'}});
}

void CAurContainer::SetEnabled(bool enabled)
{
  CAurWindow::SetEnabled(enabled);
  EnableChildren(enabled);
}

// Returns the index the child received, which is the count before it was added. A null child
// changes nothing and returns the current count.
int CAurContainer::AddChild(IAurWindow *child)
{
  const int count = GetChildCount();
  if (!child)
    return count;
  AdoptChild(child);
  if (m_layout)
    m_layout->AddItem(child->GetLayoutItem());
  if (HWND hwnd = GetHwnd())
    child->Create(hwnd);
  return count;
}

// Returns the index actually used: a negative one becomes 0, and one past the end appends. A null
// child gives -1.
int CAurContainer::InsertChild(int index, IAurWindow *child)
{
  if (!child)
    return -1;
  // The base's adoption: the child is placed here rather than appended.
  CAurWindow::AdoptChild(child);
  if (m_layout)
    m_layout->AddItem(child->GetLayoutItem());
  const int count = GetChildCount();
  if (index >= count) {
    index = count;
    m_children.push_back(child);
  } else {
    index = std::max(index, 0);
    m_children.insert(m_children.begin() + index, child);
  }
  if (HWND hwnd = GetHwnd())
    child->Create(hwnd);
  return index;
}

// Ownership goes back to the caller: the child's window is destroyed but the object lives on, and
// the container's destructor will no longer reach it.
void CAurContainer::RemoveChild(IAurWindow *child)
{
  // Only a child held here is released; another container's child keeps its parent. The
  // container's own list decides: a derived class may answer FindChild for other windows.
  if (!CAurContainer::FindChild(child, nullptr))
    return;
  child->DestroyWindow();
  ReleaseChild(child);
  if (m_layout)
    m_layout->RemoveItem(child->GetLayoutItem());
  if (m_focusChild == child)
    m_focusChild = nullptr;
}

// Detaches the children without destroying the objects, so the caller must still hold pointers to
// them; DeleteAllChildren takes its copy for that reason.
void CAurContainer::RemoveAllChildren()
{
  if (m_layout)
    m_layout->Clear();
  std::vector<IAurWindow *> children;
  children.swap(m_children);
  for (IAurWindow *child : children) {
    child->DestroyWindow();
    child->SetParent(nullptr);
  }
  m_focusChild = nullptr;
}

bool CAurContainer::FindChild(IAurWindow *child, int *index)
{
  if (!child)
    return false;
  auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found == m_children.end())
    return false;
  // The index is written only when the child is found, so callers must check the result first.
  if (index)
    *index = static_cast<int>(found - m_children.begin());
  return true;
}

IAurWindow *CAurContainer::GetChildAt(int index)
{
  if (index < 0 || index >= static_cast<int>(m_children.size()))
    return nullptr;
  return m_children[index];
}

int CAurContainer::GetRowCount()
{
  return m_layout ? m_layout->GetRowCount() : 0;
}

int CAurContainer::GetColumnCount()
{
  return m_layout ? m_layout->GetColumnCount() : 0;
}

IAurWindow *CAurContainer::GetChildAtCell(int column, int row)
{
  // The layout takes the row first, the reverse of this method's own order.
  IAurLayoutableItem *item = m_layout ? m_layout->GetItemAt(row, column) : nullptr;
  return item ? item->GetWindow() : nullptr;
}

bool CAurContainer::GetCellRect(int column, int row, RECT *rect)
{
  RECT cell, padding;
  // The layout works on spans of columns and rows; passing the same number twice asks for a single
  // cell.
  if (!m_layout || !m_layout->GetCellRect(column, column, row, row, &cell, &padding))
    return false;
  Deflate(cell, padding);
  if (rect)
    *rect = cell;
  return true;
}

bool CAurContainer::GetChildCellRect(IAurWindow *child, RECT *rect)
{
  if (!m_layout || !child)
    return false;
  IAurLayoutableItem *item = child->GetLayoutItem();
  const auto &items = m_layout->GetItems();
  // The item is looked up first, so a window that is not in this layout is turned down before any
  // cell is requested.
  if (std::find(items.begin(), items.end(), item) == items.end())
    return false;
  RECT cell, padding;
  if (!m_layout->GetItemCellRect(item, &cell, &padding))
    return false;
  Deflate(cell, padding);
  if (rect)
    *rect = cell;
  return true;
}

// Swaps two entries rather than shifting the ones between. With children A, B, C, moving A to
// reference C gives C, B, A; A with no reference swaps with its successor and gives B, A, C;
// reference C alone swaps with its predecessor and gives A, C, B. Only the child list changes;
// RebuildLayout passes the new order to the layout.
void CAurContainer::MoveChild(IAurWindow *child, IAurWindow *reference)
{
  const int last = GetChildCount() - 1;
  int i = 0, j = 0;
  if (child) {
    if (!FindChild(child, &i))
      return;
    if (reference) {
      if (!FindChild(reference, &j))
        return;
    } else if (i < last) {
      j = i + 1;
    }
  } else if (reference) {
    if (!FindChild(reference, &j))
      return;
    if (j > 0)
      i = j - 1;
  }
  if (i >= 0 && i <= last && j >= 0 && j <= last)
    std::swap(m_children[i], m_children[j]);
}

// Makes this container the column master and the other one its dependent. Both sides record the
// link, which is why UnlinkLayout has to clear both. Linking to itself, or without a layout on
// this side, does nothing.
void CAurContainer::LinkColumns(IAurWindow *other)
{
  IAurLayoutManager *manager = other && other != this ? other->GetLayoutManager() : nullptr;
  if (!manager || !m_layout)
    return;
  manager->SetColumnMaster(this);
  m_layout->AddColumnDependent(manager);
}

void CAurContainer::LinkRows(IAurWindow *other)
{
  IAurLayoutManager *manager = other && other != this ? other->GetLayoutManager() : nullptr;
  if (!manager || !m_layout)
    return;
  manager->SetRowMaster(this);
  m_layout->AddRowDependent(manager);
}

void CAurContainer::PropagateNesting(int period, int level)
{
  for (IAurWindow *child : m_children) {
    // Each level down counts one more: children of a container called with level 0 get 1, and
    // their children in nested containers get 2.
    if (child)
      child->PropagateNesting(period, level + 1);
  }
}

bool CAurContainer::HandleMnemonic(wchar_t key)
{
  // Children are asked in list order, and the first to accept the key ends the search.
  for (IAurWindow *child : m_children) {
    if (child && child->HandleMnemonic(key))
      return true;
  }
  return false;
}

// --- CAurWindow ---

void CAurContainer::AdoptChild(IAurWindow *child)
{
  CAurWindow::AdoptChild(child);
  m_children.push_back(child);
}

void CAurContainer::ReleaseChild(IAurWindow *child)
{
  CAurWindow::ReleaseChild(child);
  auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found != m_children.end())
    m_children.erase(found);
}

void CAurContainer::CreateChildren(HWND parent)
{
  for (IAurWindow *child : m_children)
    child->Create(parent);
}

void CAurContainer::DestroyChildren()
{
  for (IAurWindow *child : m_children)
    child->DestroyWindow();
}

void CAurContainer::OnCreated()
{
  CAurWindow::OnCreated();
  GroupRadioButtons();
}

// --- IAurLayoutableItem ---

void CAurContainer::InvalidateLayout()
{
  if (m_layout)
    m_layout->Invalidate();
}

// Without a layout the container is never invalid and always counts as measured and arranged, so
// it does not hold up a caller waiting for either state.
bool CAurContainer::IsLayoutInvalid()
{
  return m_layout && m_layout->GetState() == CAurLayout::StateInvalid;
}

bool CAurContainer::IsLayoutMeasured()
{
  return !m_layout || m_layout->GetState() == CAurLayout::StateMeasured;
}

bool CAurContainer::IsLayoutArranged()
{
  return !m_layout || m_layout->GetState() == CAurLayout::StateArranged;
}

// Needs a layout; Measure calls it only after checking for one. Setters change just the
// container's fields, so this is the step that makes them effective.
void CAurContainer::CopySettingsToLayout()
{
  m_layout->SetPaddingSides(m_paddingSides);
  m_layout->SetPaddingSize(m_paddingSize);
  m_layout->SetMargin(m_margin);
  m_layout->SetSpacingSides(m_spacingSides);
  m_layout->SetSpacingSize(m_spacingSize);
  m_layout->SetLayoutHidden(m_layoutHidden);
}

void CAurContainer::Measure()
{
  if (!m_layout) {
    CAurWindow::Measure();
    return;
  }
  CopySettingsToLayout();
  m_layout->Measure();
  m_layoutExtent = m_layout->GetExtent();
  int width = 0, height = 0;
  // With an extent of 120 by 40, width-only sizing and a preferred size of 0 by 60, the desired
  // size becomes 120 by 60.
  if (m_autoSize == kAurAutoSizeWidth || m_autoSize == kAurAutoSizeBoth)
    width = m_layoutExtent.cx;
  if (m_autoSize == kAurAutoSizeHeight || m_autoSize == kAurAutoSizeBoth)
    height = m_layoutExtent.cy;
  // The preferred size is a minimum.
  SetDesiredSize(std::max(width, m_preferredWidth), std::max(height, m_preferredHeight));
}

void CAurContainer::Arrange(const RECT &rect, int flags)
{
  CAurWindow::Arrange(rect, flags);
  ArrangeChildren(flags);
}

// --- IAurLayoutManager ---

void CAurContainer::SetColumnMaster(IAurLayoutManager *master)
{
  if (m_layout)
    m_layout->SetColumnMaster(master);
}

IAurLayoutManager *CAurContainer::GetColumnMaster()
{
  return m_layout ? m_layout->GetColumnMaster() : nullptr;
}

void CAurContainer::SetRowMaster(IAurLayoutManager *master)
{
  if (m_layout)
    m_layout->SetRowMaster(master);
}

IAurLayoutManager *CAurContainer::GetRowMaster()
{
  return m_layout ? m_layout->GetRowMaster() : nullptr;
}

// --- own operations ---

void CAurContainer::PerformLayout()
{
  // While the window is being created, layout requests are dropped rather than queued.
  if (m_flags & kAurWindowCreating)
    return;
  // The order matters: the old result is discarded, sizes are computed afresh, and only then are
  // the children placed by them.
  InvalidateLayout();
  Measure();
  ArrangeChildren(0);
}

void CAurContainer::ArrangeChildren(int flags)
{
  if (!m_layout)
    return;
  RECT client = {0, 0, 0, 0};
  GetClientArea(&client);
  // The lowest flag bit stops here and is not handed on to the layout.
  m_layout->Arrange(client, flags & ~1);
}

void CAurContainer::RequestLayout()
{
  // A nested container is measured and arranged by its parent's layout.
  if (m_parent && m_parent->IsContainer())
    return;
  if (m_flags & kAurWindowCreating)
    return;
  if (m_deferLayout) {
    // Without a window there is nothing to post to, and a thread message would go astray.
    if (HWND hwnd = GetHwnd()) {
      ::PostMessageW(hwnd, kDeferredLayoutMessage, 0, 0);
      return;
    }
  }
  PerformLayout();
}

void CAurContainer::EnableChildren(bool enable)
{
  for (IAurWindow *child : m_children) {
    // Statics are skipped in both directions unless m_enableStatics is set, so disabling the
    // container leaves its labels as they are.
    if (IsStaticControl(child) && !m_enableStatics)
      continue;
    child->SetEnabled(enable);
  }
}

void CAurContainer::GroupRadioButtons()
{
  for (IAurWindow *child : m_children) {
    if (!IsRadioButton(child))
      continue;
    if (HWND hwnd = child->GetHwnd())
      ATL::CWindow(hwnd).ModifyStyle(0, WS_GROUP);
    // Only the first radio button in the list starts a group; later ones are left without the
    // style here so that they can belong to it.
    return;
  }
}

// Refills the layout in the current child order, for use after the list or the layout itself was
// changed separately.
void CAurContainer::RebuildLayout()
{
  if (!m_layout)
    return;
  m_layout->Clear();
  for (IAurWindow *child : m_children)
    m_layout->AddItem(child->GetLayoutItem());
}

// Stops as soon as the callback returns false. The index counts in the copy, so it can differ from
// the child's current position once the callback adds or removes children.
void CAurContainer::ForEachChild(const std::function<bool(int index, IAurWindow *child)> &callback)
{
  // A copy, so that the callback may change the children.
  const std::vector<IAurWindow *> children = m_children;
  for (size_t i = 0; i < children.size(); ++i) {
    if (!callback(static_cast<int>(i), children[i]))
      return;
  }
}

// The copy is needed because RemoveAllChildren empties m_children; each child is already detached
// when it is destroyed.
void CAurContainer::DeleteAllChildren()
{
  const std::vector<IAurWindow *> children = m_children;
  RemoveAllChildren();
  for (IAurWindow *child : children)
    child->Destroy();
}
