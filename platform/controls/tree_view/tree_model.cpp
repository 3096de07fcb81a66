/*
 * Keeps the tree as linked siblings under their parents, owned by a table keyed by handle, and
 * derives from it the flat list of shown rows. Insert, Remove and Reorder edit the links and mark
 * that list stale; Rows rebuilds it on the next request by following NextShown from the first
 * root. TVIS_EXPANDED is changed by the callers, who then have to call RowsChanged. An item
 * pointer holds until Remove frees the item, so code that must survive a removal keeps the handle
 * and goes through Find.
 */
#include "tree_model.h"

#include <atomic>

namespace aur::platform::controls::tree_view {

namespace {

// Handles count up from here across all trees of the process and are never given out twice;
// they stay far below the TVI_* markers.
std::atomic<uintptr_t> g_nextHandle{0x1000};

// A marker that is compared, not followed: Insert swaps it for the real last sibling before using
// the links.
TreeItem *const kLastMarker = reinterpret_cast<TreeItem *>(static_cast<uintptr_t>(1));

} // namespace

TreeItem *const TreeModel::kLast = kLastMarker;

TreeItem *TreeModel::Find(HTREEITEM handle) const
{
  const auto found = m_items.find(reinterpret_cast<uintptr_t>(handle));
  return found == m_items.end() ? nullptr : found->second.get();
}

TreeItem *TreeModel::Insert(TreeItem *parent, TreeItem *after)
{
  auto owned = std::make_unique<TreeItem>();
  TreeItem *item = owned.get();
  const uintptr_t key = g_nextHandle.fetch_add(1);
  item->handle = reinterpret_cast<HTREEITEM>(key);
  item->parent = parent;
  item->depth = parent ? parent->depth + 1 : 0;
  // References to the ends of the right sibling list, so the linking below serves the top level
  // and the children alike.
  TreeItem *&first = parent ? parent->firstChild : m_firstRoot;
  TreeItem *&last = parent ? parent->lastChild : m_lastRoot;
  if (after == kLast)
    after = last;
  item->prev = after;
  item->next = after ? after->next : first;
  if (item->prev)
    item->prev->next = item;
  else
    first = item;
  if (item->next)
    item->next->prev = item;
  else
    last = item;
  m_items.emplace(key, std::move(owned));
  m_rowsValid = false;
  return item;
}

void TreeModel::Remove(TreeItem *item)
{
  TreeItem *&first = item->parent ? item->parent->firstChild : m_firstRoot;
  TreeItem *&last = item->parent ? item->parent->lastChild : m_lastRoot;
  if (item->prev)
    item->prev->next = item->next;
  else
    first = item->next;
  if (item->next)
    item->next->prev = item->prev;
  else
    last = item->prev;
  m_rowsValid = false;
  // Frees the item, so it comes after the last use of its links.
  m_items.erase(reinterpret_cast<uintptr_t>(item->handle));
}

std::vector<TreeItem *> TreeModel::ChildrenOf(TreeItem *parent) const
{
  std::vector<TreeItem *> out;
  for (TreeItem *child = FirstChildOf(parent); child; child = child->next)
    out.push_back(child);
  return out;
}

// The order must hold exactly the present children of parent; one left out would stay in the table
// but drop out of the sibling list.
void TreeModel::Reorder(TreeItem *parent, const std::vector<TreeItem *> &order)
{
  TreeItem *&first = parent ? parent->firstChild : m_firstRoot;
  TreeItem *&last = parent ? parent->lastChild : m_lastRoot;
  TreeItem *prev = nullptr;
  for (TreeItem *item : order) {
    item->prev = prev;
    if (prev)
      prev->next = item;
    else
      first = item;
    prev = item;
  }
  if (prev)
    prev->next = nullptr;
  last = prev;
  m_rowsValid = false;
}

bool TreeModel::IsShown(const TreeItem *item)
{
  for (const TreeItem *p = item->parent; p; p = p->parent)
    if (!(p->state & TVIS_EXPANDED))
      return false;
  return true;
}

TreeItem *TreeModel::NextShown(const TreeItem *item)
{
  if ((item->state & TVIS_EXPANDED) && item->firstChild)
    return item->firstChild;
  // Starts at the item itself, so its own next sibling comes before those of its ancestors.
  for (const TreeItem *p = item; p; p = p->parent)
    if (p->next)
      return p->next;
  return nullptr;
}

TreeItem *TreeModel::LastShownIn(TreeItem *item)
{
  while ((item->state & TVIS_EXPANDED) && item->lastChild)
    item = item->lastChild;
  return item;
}

const std::vector<TreeItem *> &TreeModel::Rows()
{
  if (m_rowsValid)
    return m_rows;
  m_rows.clear();
  for (TreeItem *item = m_firstRoot; item; item = NextShown(item)) {
    // Only listed items are numbered; a hidden one keeps its number from an earlier build.
    item->row = static_cast<int>(m_rows.size());
    m_rows.push_back(item);
  }
  m_rowsValid = true;
  return m_rows;
}

int TreeModel::RowOf(const TreeItem *item)
{
  const std::vector<TreeItem *> &rows = Rows();
  // An item hidden since it was row 7 still holds 7, but slot 7 now belongs to another item or is
  // past the end, so the answer is -1.
  return item->row >= 0 && item->row < static_cast<int>(rows.size()) &&
                 rows[static_cast<size_t>(item->row)] == item
             ? item->row
             : -1;
}

} // namespace aur::platform::controls::tree_view
