// The items of a tree view: a table of handles that can be validated (a handle is a number
// never given out twice in the process, so a stale handle, or one of another tree, is refused
// rather than followed), the sibling links, and the rows of the expanded items in display order.
#pragma once

#include "commctrl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace aur::platform::controls::tree_view {

struct TreeItem
{
  HTREEITEM handle{nullptr};
  TreeItem *parent{nullptr};
  TreeItem *firstChild{nullptr};
  TreeItem *lastChild{nullptr};
  TreeItem *prev{nullptr};
  TreeItem *next{nullptr};
  std::wstring text;
  bool textCallback{false};
  int image{0};
  int selectedImage{0};
  // I_CHILDRENCALLBACK, 0 or 1 as the parent announced; kChildrenFromItems when it did not.
  int children{kChildrenFromItems};
  UINT state{0};
  LPARAM lParam{0};
  int depth{0};
  // The item's row when the rows were last built; read it through TreeModel::RowOf.
  int row{-1};
  // Width of the label text in pixels; -1 until measured.
  int textWidth{-1};

  static constexpr int kChildrenFromItems = -3;
};

class TreeModel
{
public:
  TreeModel() = default;
  TreeModel(const TreeModel &) = delete;
  TreeModel &operator=(const TreeModel &) = delete;

  // The item of a handle of this tree, or null (TVI_ROOT and the other markers are no items).
  TreeItem *Find(HTREEITEM handle) const;
  TreeItem *FirstRoot() const { return m_firstRoot; }
  size_t Count() const { return m_items.size(); }

  // A new item under parent (null for the top level) after the given sibling (null: first;
  // kLast: last). The item is linked; its fields are the caller's to fill.
  TreeItem *Insert(TreeItem *parent, TreeItem *after);
  static TreeItem *const kLast;
  // Unlinks and frees one item that has no children left.
  void Remove(TreeItem *item);
  // Re-links the children of parent (null: the top level) in the given order.
  void Reorder(TreeItem *parent, const std::vector<TreeItem *> &order);
  std::vector<TreeItem *> ChildrenOf(TreeItem *parent) const;
  TreeItem *FirstChildOf(TreeItem *parent) const { return parent ? parent->firstChild : m_firstRoot; }

  // True when every ancestor is expanded.
  static bool IsShown(const TreeItem *item);
  // The item after this one in display order, descending into expanded children; null at the end.
  static TreeItem *NextShown(const TreeItem *item);
  // The deepest last shown descendant of the item (itself when collapsed).
  static TreeItem *LastShownIn(TreeItem *item);

  // The rows of the shown items, rebuilt when the structure or an expansion changed.
  const std::vector<TreeItem *> &Rows();
  // The item's row, or -1 when it is hidden under a collapsed ancestor.
  int RowOf(const TreeItem *item);
  void RowsChanged() { m_rowsValid = false; }

private:
  std::unordered_map<uintptr_t, std::unique_ptr<TreeItem>> m_items;
  TreeItem *m_firstRoot{nullptr};
  TreeItem *m_lastRoot{nullptr};
  std::vector<TreeItem *> m_rows;
  bool m_rowsValid{false};
};

} // namespace aur::platform::controls::tree_view
