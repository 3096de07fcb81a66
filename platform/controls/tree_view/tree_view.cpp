// The "SysTreeView32" window procedure: the TVM_* messages over the item table, expansion and
// selection with their notifications, the label editor, keyboard and mouse.
#include "tree_view.h"

#include "platform/controls/control_classes.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace aur::platform::controls::tree_view {

namespace {

constexpr UINT_PTR kEditTimer = 1;
constexpr int kEditId = 1;
// Milliseconds without typing after which the next letter starts a new search.
constexpr DWORD kSearchPause = 1000;
// Counts the terminator, so the buffer holds 259 characters of text.
constexpr size_t kDispTextMax = 260;
// What HandleTreeMessage answers for a message of the TVM_ range it does not know.
constexpr LRESULT kUnknownMessage = -2;

TreeView *DataOf(HWND hwnd)
{
  return GetControlData<TreeView>(hwnd);
}

// A null item gives an all-zero record with an empty mask, which Select uses for no selection.
TVITEMW ItemRecord(const TreeItem *item)
{
  TVITEMW record{};
  if (item) {
    record.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    record.hItem = item->handle;
    record.state = item->state;
    record.stateMask = 0xFFFF;
    record.lParam = item->lParam;
  }
  return record;
}

// An item counts as within itself, and null is within nothing. Callers that mean true descendants
// test for equality as well.
bool Within(const TreeItem *item, const TreeItem *ancestor)
{
  for (; item; item = item->parent)
    if (item == ancestor)
      return true;
  return false;
}

// Declared ahead because the calls form a ring: Select makes its item visible, that may expand
// ancestors, and a collapse may move the selection.
bool Expand(TreeView &tv, HTREEITEM handle, UINT code, bool byUser);
// With forced set the parent is still notified, but its refusal is ignored.
bool Select(TreeView &tv, HTREEITEM handle, UINT action, bool byUser, bool forced = false);
void EndEdit(TreeView &tv, bool cancel);

// --- Notifications

void AskDispInfo(TreeView &tv, TreeItem *item, UINT mask, NMTVDISPINFOW &info)
{
  // The answer comes back in info. The parent's handler may have deleted the item by then, so
  // callers keep the handle and look it up again before storing anything.
  info.item.mask = mask;
  info.item.hItem = item->handle;
  info.item.state = item->state;
  info.item.stateMask = 0xFFFF;
  info.item.lParam = item->lParam;
  NotifyParent(tv.hwnd, info.hdr, TVN_GETDISPINFOW);
}

} // namespace

std::wstring TreeView::DisplayText(TreeItem *item)
{
  if (!item->textCallback)
    return item->text;
  wchar_t buffer[kDispTextMax] = {};
  NMTVDISPINFOW info{};
  info.item.pszText = buffer;
  info.item.cchTextMax = static_cast<int>(kDispTextMax);
  const HTREEITEM handle = item->handle;
  AskDispInfo(*this, item, TVIF_TEXT, info);
  // The answer is copied at once: the parent's pointer is good only until it returns.
  std::wstring text;
  // A null pointer or the callback marker as the answer gives empty text.
  if (info.item.pszText && info.item.pszText != LPSTR_TEXTCALLBACKW) {
    const wchar_t *p = info.item.pszText;
    // Our own buffer is read up to 259 characters, a string of the parent's up to 65536; both stop
    // earlier at a terminator.
    const size_t limit = p == buffer ? kDispTextMax - 1 : 0x10000;
    size_t n = 0;
    while (n < limit && p[n])
      ++n;
    text.assign(p, n);
  }
  // With TVIF_DI_SETITEM the answer is stored and the item stops being a callback item, so the
  // parent is not asked again.
  if ((info.item.mask & TVIF_DI_SETITEM) && (item = model.Find(handle)) != nullptr) {
    item->text = text;
    item->textCallback = false;
  }
  return text;
}

int TreeView::DisplayImage(TreeItem *item, bool selected)
{
  const int stored = selected ? item->selectedImage : item->image;
  // The plain and the selected image are separate: one can be a stored index while the other is
  // asked for on each use.
  if (stored != I_IMAGECALLBACK)
    return stored;
  NMTVDISPINFOW info{};
  const HTREEITEM handle = item->handle;
  AskDispInfo(*this, item, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE, info);
  const int image = selected ? info.item.iSelectedImage : info.item.iImage;
  if ((info.item.mask & TVIF_DI_SETITEM) && (item = model.Find(handle)) != nullptr)
    (selected ? item->selectedImage : item->image) = image;
  return image;
}

int TreeView::DisplayChildren(TreeItem *item)
{
  // Without an announcement the real children decide. An announced 0 or 1 wins over them, so a
  // parent can show a button before it has inserted anything.
  if (item->children == TreeItem::kChildrenFromItems)
    return item->firstChild ? 1 : 0;
  if (item->children != I_CHILDRENCALLBACK)
    return item->children;
  NMTVDISPINFOW info{};
  const HTREEITEM handle = item->handle;
  AskDispInfo(*this, item, TVIF_CHILDREN, info);
  if ((info.item.mask & TVIF_DI_SETITEM) && (item = model.Find(handle)) != nullptr)
    item->children = info.item.cChildren ? 1 : 0;
  // A parent that answers with the callback marker itself is taken to mean that there are
  // children. One that leaves the zeroed field alone means none.
  return info.item.cChildren == I_CHILDRENCALLBACK ? 1 : (info.item.cChildren ? 1 : 0);
}

namespace {

// For changes that can move rows. The scroll bars are only marked dirty here and settled later, so
// a run of insertions does not measure all labels each time.
void Changed(TreeView &tv)
{
  tv.model.RowsChanged();
  tv.barsDirty = true;
  InvalidateRect(tv.hwnd, nullptr, TRUE);
}

// State changes that the parent hears of (TVN_ITEMCHANGINGW may refuse them).
bool SetState(TreeView &tv, TreeItem *item, UINT state, UINT mask)
{
  // Replaces just the masked bits: state 0x1002 with mask 0xF000 and new state 0x2000 gives
  // 0x2002.
  const UINT next = (item->state & ~mask) | (state & mask);
  // No real change counts as success and sends no notification.
  if (next == item->state)
    return true;
  const HTREEITEM handle = item->handle;
  NMTVITEMCHANGE change{};
  change.uChanged = TVIF_STATE;
  change.hItem = handle;
  change.uStateOld = item->state;
  change.uStateNew = next;
  change.lParam = item->lParam;
  // A nonzero answer is the parent's refusal; the item then stays as it was.
  if (NotifyParent(tv.hwnd, change.hdr, TVN_ITEMCHANGINGW))
    return false;
  if (!(item = tv.model.Find(handle)))
    return false;
  // Read again after the notification, as the handler may have altered the state; the comparisons
  // below and the closing notification use this value.
  const UINT old = item->state;
  item->state = next;
  // A drop highlight set through the item's state is the one TVGN_DROPHILITE answers.
  if ((old ^ next) & TVIS_DROPHILITED) {
    if (next & TVIS_DROPHILITED)
      tv.dropHilite = item;
    else if (tv.dropHilite == item)
      tv.dropHilite = nullptr;
  }
  // Expansion changes which rows exist, so everything is redrawn. Bold and state images change the
  // width of one row and thus the horizontal range, while other bits need just that row repainted.
  if ((old ^ next) & TVIS_EXPANDED)
    Changed(tv);
  else if ((old ^ next) & (TVIS_BOLD | TVIS_STATEIMAGEMASK)) {
    item->textWidth = -1;
    tv.barsDirty = true;
    tv.InvalidateItem(item);
  } else {
    tv.InvalidateItem(item);
  }
  change.uStateOld = old;
  NotifyParent(tv.hwnd, change.hdr, TVN_ITEMCHANGEDW);
  return true;
}

// --- Deletion

void DeleteSubtree(TreeView &tv, HTREEITEM handle)
{
  // Removes the children before the item. Each round looks the item up and takes its current first
  // child, because the handlers called in the recursion may delete or insert items; a saved child
  // list could go stale.
  for (;;) {
    TreeItem *item = tv.model.Find(handle);
    if (!item)
      return;
    if (!item->firstChild)
      break;
    DeleteSubtree(tv, item->firstChild->handle);
  }
  TreeItem *item = tv.model.Find(handle);
  NMTREEVIEWW nm{};
  nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
  nm.itemOld.hItem = handle;
  // Hands back the parent's own value, so that it can release what it keeps for the item.
  nm.itemOld.lParam = item->lParam;
  NotifyParent(tv.hwnd, nm.hdr, TVN_DELETEITEMW);
  item = tv.model.Find(handle);
  if (!item)
    return;
  // Whatever the parent inserted under the item meanwhile goes with it.
  while (item && item->firstChild) {
    DeleteSubtree(tv, item->firstChild->handle);
    item = tv.model.Find(handle);
  }
  if (!item)
    return;
  // These are raw pointers into the item table, so they are cleared before Remove frees the item.
  if (tv.caret == item)
    tv.caret = nullptr;
  if (tv.dropHilite == item)
    tv.dropHilite = nullptr;
  if (tv.hot == item)
    tv.hot = nullptr;
  tv.model.Remove(item);
}

// A null handle or TVI_ROOT empties the tree. The order is editor, selection, items, so that
// neither of the first two refers to an item being freed.
bool Delete(TreeView &tv, HTREEITEM handle)
{
  const bool all = handle == nullptr || handle == TVI_ROOT;
  TreeItem *item = all ? nullptr : tv.model.Find(handle);
  if (!all && !item)
    return false;
  if (tv.edit) {
    TreeItem *edited = tv.model.Find(tv.editItem);
    // Cancelled rather than saved, since the label is about to go.
    if (all || (edited && Within(edited, item)))
      EndEdit(tv, true);
  }
  // The selection leaves the subtree first: to the next sibling, the previous or the parent.
  if (tv.caret && (all || Within(tv.caret, item))) {
    TreeItem *next = nullptr;
    if (!all)
      next = item->next ? item->next : item->prev ? item->prev : item->parent;
    // Forced, because the parent cannot keep the selection on an item that is going away. When
    // everything goes, the selection becomes empty.
    Select(tv, next ? next->handle : nullptr, TVC_UNKNOWN, false, true);
  }
  if (all) {
    // Asks for the first root each time, so roots that a handler inserts meanwhile are removed
    // too.
    while (TreeItem *root = tv.model.FirstRoot())
      DeleteSubtree(tv, root->handle);
    tv.caret = tv.dropHilite = tv.hot = nullptr;
    tv.top = 0;
    tv.xScroll = 0;
  } else {
    DeleteSubtree(tv, handle);
  }
  Changed(tv);
  return true;
}

// --- Insertion

HTREEITEM Insert(TreeView &tv, const TVINSERTSTRUCTW *insert)
{
  if (!insert)
    return nullptr;
  TreeItem *parent = nullptr;
  // A parent handle that is not in this tree refuses the insertion instead of falling back to the
  // top level.
  if (insert->hParent && insert->hParent != TVI_ROOT && !(parent = tv.model.Find(insert->hParent)))
    return nullptr;
  const TVITEMW &in = insert->item;
  // Stays in force when hInsertAfter is null or TVI_LAST.
  TreeItem *after = TreeModel::kLast;
  const HTREEITEM where = insert->hInsertAfter;
  if (where == TVI_FIRST) {
    after = nullptr;
  } else if (where == TVI_SORT) {
    // Before the first sibling whose label sorts after the new one.
    after = nullptr;
    // Inserting "fig" among "apple" and "pear" stops at "pear" and goes after "apple". Among equal
    // labels the new one comes last. Callback siblings are stepped over without asking the parent,
    // and a new item without text of its own goes to the end.
    if ((in.mask & TVIF_TEXT) && in.pszText && in.pszText != LPSTR_TEXTCALLBACKW) {
      for (TreeItem *s = tv.model.FirstChildOf(parent); s; s = s->next) {
        if (!s->textCallback && lstrcmpiW(s->text.c_str(), in.pszText) > 0)
          break;
        after = s;
      }
    } else {
      after = TreeModel::kLast;
    }
  } else if (where && where != TVI_LAST) {
    // TVI_ROOT, a stale handle or one of another tree is no place.
    TreeItem *sibling = tv.model.Find(where);
    if (!sibling)
      return nullptr;
    // A sibling under another parent cannot be the place: the item goes last.
    after = sibling->parent == parent ? sibling : TreeModel::kLast;
  }
  TreeItem *item = tv.model.Insert(parent, after);
  if (in.mask & TVIF_TEXT) {
    if (in.pszText == LPSTR_TEXTCALLBACKW)
      item->textCallback = true;
    else if (in.pszText)
      item->text = in.pszText;
  }
  if (in.mask & TVIF_IMAGE)
    item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE)
    item->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM)
    item->lParam = in.lParam;
  // Any other nonzero value is stored as 1, so the announcement is just yes or no.
  if (in.mask & TVIF_CHILDREN)
    item->children = in.cChildren == I_CHILDRENAUTO       ? TreeItem::kChildrenFromItems
                     : in.cChildren == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK
                                                          : (in.cChildren ? 1 : 0);
  // Selection is left to Select, which keeps it on one item, and TVIS_EXPANDEDONCE to Expand,
  // which uses it to decide on notifications.
  if (in.mask & TVIF_STATE)
    item->state = in.state & in.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDEDONCE);
  // With check boxes an item that names no state image starts with image 1, the unchecked box.
  if (tv.HasStyle(TVS_CHECKBOXES) && !(item->state & TVIS_STATEIMAGEMASK))
    item->state |= INDEXTOSTATEIMAGEMASK(1);
  if (TreeModel::IsShown(item)) {
    tv.barsDirty = true;
    InvalidateRect(tv.hwnd, nullptr, TRUE);
  } else {
    // Hidden under a collapsed parent: only the parent's button may change.
    tv.InvalidateItem(parent);
  }
  return item->handle;
}

// --- Reading and writing items

void CopyText(const std::wstring &text, LPWSTR buffer, int size)
{
  if (!buffer || size <= 0 || buffer == LPSTR_TEXTCALLBACKW)
    return;
  // Leaves room for the terminator: "Folder" into a buffer of 5 becomes "Fold".
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
}

// Fills just the fields named in the mask. Text, images and children may each ask the parent, so
// the item is looked up again after each, and FALSE is returned once it has gone.
BOOL GetItem(TreeView &tv, TVITEMW *record)
{
  if (!record)
    return FALSE;
  TreeItem *item = tv.model.Find(record->hItem);
  if (!item)
    return FALSE;
  const HTREEITEM handle = item->handle;
  if (record->mask & TVIF_TEXT) {
    const std::wstring text = tv.DisplayText(item);
    if (!(item = tv.model.Find(handle)))
      return FALSE;
    CopyText(text, record->pszText, record->cchTextMax);
  }
  if (record->mask & TVIF_IMAGE) {
    record->iImage = tv.DisplayImage(item, false);
    if (!(item = tv.model.Find(handle)))
      return FALSE;
  }
  if (record->mask & TVIF_SELECTEDIMAGE) {
    record->iSelectedImage = tv.DisplayImage(item, true);
    if (!(item = tv.model.Find(handle)))
      return FALSE;
  }
  if (record->mask & TVIF_CHILDREN) {
    record->cChildren = tv.DisplayChildren(item);
    if (!(item = tv.model.Find(handle)))
      return FALSE;
  }
  if (record->mask & TVIF_PARAM)
    record->lParam = item->lParam;
  // Bits outside the caller's stateMask are reported as 0.
  if (record->mask & TVIF_STATE)
    record->state = item->state & record->stateMask;
  return TRUE;
}

BOOL SetItem(TreeView &tv, const TVITEMW *record)
{
  if (!record)
    return FALSE;
  TreeItem *item = tv.model.Find(record->hItem);
  if (!item)
    return FALSE;
  if (record->mask & TVIF_TEXT) {
    if (record->pszText == LPSTR_TEXTCALLBACKW) {
      item->textCallback = true;
      // The old text is dropped because a callback item is asked for its label on every use.
      item->text.clear();
    } else {
      item->textCallback = false;
      item->text = record->pszText ? record->pszText : L"";
    }
    // The cached width belongs to the old label.
    item->textWidth = -1;
  }
  if (record->mask & TVIF_IMAGE)
    item->image = record->iImage;
  if (record->mask & TVIF_SELECTEDIMAGE)
    item->selectedImage = record->iSelectedImage;
  if (record->mask & TVIF_PARAM)
    item->lParam = record->lParam;
  if (record->mask & TVIF_CHILDREN)
    item->children = record->cChildren == I_CHILDRENAUTO       ? TreeItem::kChildrenFromItems
                     : record->cChildren == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK
                                                               : (record->cChildren ? 1 : 0);
  if (record->mask & TVIF_TEXT)
    tv.barsDirty = true;
  tv.InvalidateItem(item);
  // State comes last because it alone notifies the parent and can be refused. The other fields are
  // already stored when this returns FALSE.
  if (record->mask & TVIF_STATE) {
    // The caret is moved through TVM_SELECTITEM only.
    const UINT mask = record->stateMask & ~TVIS_SELECTED;
    if (!SetState(tv, item, record->state, mask))
      return FALSE;
  }
  return TRUE;
}

// --- Expansion and selection

bool Expand(TreeView &tv, HTREEITEM handle, UINT code, bool byUser)
{
  TreeItem *item = tv.model.Find(handle);
  if (!item)
    return false;
  UINT action = code & TVE_ACTIONMASK;
  // Resolved first, so that the parent sees a plain expand or collapse in the action field.
  if (action == TVE_TOGGLE)
    action = (item->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE)
    return false;
  const bool expanding = action == TVE_EXPAND;
  // Expanding an expanded item succeeds at once, without notifications.
  if (expanding && (item->state & TVIS_EXPANDED))
    return true;
  // Real children are enough even when the parent announced none; with neither a button nor
  // children there is nothing to open.
  if (!tv.HasButton(item) && !item->firstChild)
    return false;
  if (!(item = tv.model.Find(handle)))
    return false;
  // A collapse of an item that is already collapsed sends nothing, yet runs on so that
  // TVE_COLLAPSERESET still takes effect.
  const bool wasExpanded = (item->state & TVIS_EXPANDED) != 0;
  // A message expands or collapses silently once the item was expanded; the user never does.
  const bool notify = (byUser || !(item->state & TVIS_EXPANDEDONCE)) && (expanding || wasExpanded);
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.itemNew = ItemRecord(item);
  // This comes before the state changes, so the parent can refuse, or insert the children that are
  // about to be shown.
  if (notify && NotifyParent(tv.hwnd, nm.hdr, TVN_ITEMEXPANDINGW))
    return false;
  if (!(item = tv.model.Find(handle)))
    return false;
  if (expanding) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
    // The selection must not stay on a row that the collapse hides, so it moves to the collapsed
    // item, whatever the parent answers.
    if (tv.caret && tv.caret != item && Within(tv.caret, item))
      Select(tv, handle, TVC_UNKNOWN, false, true);
    // Drops the children and forgets that the item was ever expanded. The next expansion then
    // notifies the parent again, which can fill it anew.
    if ((item = tv.model.Find(handle)) && (code & TVE_COLLAPSERESET)) {
      while (item && item->firstChild) {
        DeleteSubtree(tv, item->firstChild->handle);
        item = tv.model.Find(handle);
      }
      if (item)
        item->state &= ~TVIS_EXPANDEDONCE;
    }
  }
  Changed(tv);
  if (notify && (item = tv.model.Find(handle))) {
    // The record is rebuilt so that the parent sees the new state.
    nm.itemNew = ItemRecord(item);
    NotifyParent(tv.hwnd, nm.hdr, TVN_ITEMEXPANDEDW);
  }
  return true;
}

// Expands every ancestor; true when one had to be expanded.
bool ShowItem(TreeView &tv, HTREEITEM handle)
{
  bool expanded = false;
  TreeItem *item = tv.model.Find(handle);
  // Collected as handles before the first expansion, since the parent's handlers may change the
  // tree. The walk goes upwards, so the reversed loop opens the outermost ancestor first.
  std::vector<HTREEITEM> ancestors;
  for (TreeItem *p = item ? item->parent : nullptr; p; p = p->parent)
    if (!(p->state & TVIS_EXPANDED))
      ancestors.push_back(p->handle);
  for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a) {
    Expand(tv, *a, TVE_EXPAND, false);
    expanded = true;
  }
  return expanded;
}

bool EnsureVisible(TreeView &tv, HTREEITEM handle)
{
  const bool expanded = ShowItem(tv, handle);
  TreeItem *item = tv.model.Find(handle);
  if (!item)
    return false;
  const int row = tv.model.RowOf(item);
  const bool scrolled = row >= 0 && tv.ScrollIntoView(row);
  // True only when the view scrolled and no ancestor had to be expanded, which is the answer
  // TVM_ENSUREVISIBLE defines.
  return scrolled && !expanded;
}

bool Select(TreeView &tv, HTREEITEM handle, UINT action, bool byUser, bool forced)
{
  // A null handle clears the selection; a handle that is not in the tree fails.
  TreeItem *item = handle ? tv.model.Find(handle) : nullptr;
  if (handle && !item)
    return false;
  // Selecting the current item again scrolls it into view but sends no notifications.
  if (item == tv.caret) {
    if (item)
      EnsureVisible(tv, handle);
    return true;
  }
  // Kept as a handle because the parent may delete the old item while it is being notified.
  const HTREEITEM oldHandle = tv.caret ? tv.caret->handle : nullptr;
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.itemOld = ItemRecord(tv.caret);
  nm.itemNew = ItemRecord(item);
  if (NotifyParent(tv.hwnd, nm.hdr, TVN_SELCHANGINGW) && !forced)
    return false;
  item = handle ? tv.model.Find(handle) : nullptr;
  if (handle && !item)
    return false;
  // The open editor is ended with saving before the selection moves; its notification goes out
  // while the old item is still the caret.
  if (tv.edit)
    EndEdit(tv, false);
  TreeItem *old = oldHandle ? tv.model.Find(oldHandle) : nullptr;
  if (old) {
    // Set directly, not through SetState, so a move of the selection sends no item change
    // notifications.
    old->state &= ~TVIS_SELECTED;
    tv.InvalidateItem(old);
  }
  tv.caret = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    EnsureVisible(tv, handle);
    tv.InvalidateItem(item);
  }
  if (byUser && tv.HasStyle(TVS_SINGLEEXPAND) && item) {
    // The old item is closed only if it does not contain the new one, which would otherwise be
    // hidden again.
    if (old && !Within(item, old) && (old->state & TVIS_EXPANDED))
      Expand(tv, oldHandle, TVE_COLLAPSE, true);
    Expand(tv, handle, TVE_EXPAND, true);
  }
  nm.itemOld = ItemRecord(oldHandle ? tv.model.Find(oldHandle) : nullptr);
  // If the old item has been deleted, its handle is still reported, with the rest of the record
  // zero.
  if (!nm.itemOld.hItem)
    nm.itemOld.hItem = oldHandle;
  nm.itemNew = ItemRecord(handle ? tv.model.Find(handle) : nullptr);
  NotifyParent(tv.hwnd, nm.hdr, TVN_SELCHANGEDW);
  return true;
}

// Each item is expanded as if by the user, so the parent hears of every one and may insert
// children first; they are read after that. The handles are gathered before descending, because
// the recursion notifies too.
void ExpandAll(TreeView &tv, HTREEITEM handle)
{
  Expand(tv, handle, TVE_EXPAND, true);
  TreeItem *item = tv.model.Find(handle);
  std::vector<HTREEITEM> children;
  for (TreeItem *c = item ? item->firstChild : nullptr; c; c = c->next)
    children.push_back(c->handle);
  for (HTREEITEM child : children)
    ExpandAll(tv, child);
}

HTREEITEM NextItem(TreeView &tv, UINT flag, HTREEITEM handle)
{
  TreeItem *item = nullptr;
  const bool root = handle == nullptr || handle == TVI_ROOT;
  // These requests need no starting item. For all others the handle must be valid, so the cases
  // below that use item have one.
  if (flag != TVGN_ROOT && flag != TVGN_CARET && flag != TVGN_DROPHILITE && flag != TVGN_FIRSTVISIBLE &&
      flag != TVGN_LASTVISIBLE && !(flag == TVGN_CHILD && root)) {
    item = tv.model.Find(handle);
    if (!item)
      return nullptr;
  }
  TreeItem *answer = nullptr;
  // The list is up to date from here on, so the RowOf calls below do not rebuild it under this
  // reference.
  const std::vector<TreeItem *> &rows = tv.model.Rows();
  switch (flag) {
  case TVGN_ROOT:
    answer = tv.model.FirstRoot();
    break;
  case TVGN_NEXT:
    answer = item->next;
    break;
  case TVGN_PREVIOUS:
    answer = item->prev;
    break;
  case TVGN_PARENT:
    answer = item->parent;
    break;
  case TVGN_CHILD:
    answer = root ? tv.model.FirstRoot() : item->firstChild;
    break;
  case TVGN_CARET:
    answer = tv.caret;
    break;
  case TVGN_DROPHILITE:
    answer = tv.dropHilite;
    break;
  case TVGN_FIRSTVISIBLE:
    answer = tv.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(tv.top)] : nullptr;
    break;
  case TVGN_LASTVISIBLE:
    // The last shown row of the whole tree, whether or not it is scrolled into view.
    answer = rows.empty() ? nullptr : rows.back();
    break;
  case TVGN_NEXTVISIBLE: {
    const int row = tv.model.RowOf(item);
    answer =
        row >= 0 && row + 1 < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row + 1)] : nullptr;
    break;
  }
  case TVGN_PREVIOUSVISIBLE: {
    const int row = tv.model.RowOf(item);
    answer = row > 0 ? rows[static_cast<size_t>(row - 1)] : nullptr;
    break;
  }
  default:
    break;
  }
  return answer ? answer->handle : nullptr;
}

BOOL SelectItem(TreeView &tv, UINT flag, HTREEITEM handle)
{
  // The extra flag is just removed: selection by message passes byUser as false, so it does not
  // trigger single expansion.
  switch (flag & ~TVSI_NOSINGLEEXPAND) {
  case TVGN_CARET:
    return Select(tv, handle, TVC_UNKNOWN, false) ? TRUE : FALSE;
  case TVGN_DROPHILITE: {
    TreeItem *item = handle ? tv.model.Find(handle) : nullptr;
    if (handle && !item)
      return FALSE;
    // The old target loses its bit before the new one gets it, so this path leaves one highlighted
    // item; a null handle leaves none.
    if (tv.dropHilite) {
      tv.dropHilite->state &= ~TVIS_DROPHILITED;
      tv.InvalidateItem(tv.dropHilite);
    }
    tv.dropHilite = item;
    if (item) {
      item->state |= TVIS_DROPHILITED;
      tv.InvalidateItem(item);
    }
    return TRUE;
  }
  case TVGN_FIRSTVISIBLE: {
    TreeItem *item = tv.model.Find(handle);
    if (!item)
      return FALSE;
    // An item under a collapsed parent has no row to scroll to, so its ancestors are opened first.
    ShowItem(tv, handle);
    if (!(item = tv.model.Find(handle)))
      return FALSE;
    tv.ScrollTo(tv.model.RowOf(item), tv.xScroll);
    return TRUE;
  }
  default:
    return FALSE;
  }
}

BOOL ItemRect(TreeView &tv, BOOL textOnly, RECT *rect)
{
  if (!rect)
    return FALSE;
  HTREEITEM handle;
  // TVM_GETITEMRECT passes the handle in the first bytes of the rectangle that receives the
  // answer. Copying it out avoids reading a RECT through a handle pointer, whose alignment may be
  // stricter.
  std::memcpy(&handle, rect, sizeof(handle));
  TreeItem *item = tv.model.Find(handle);
  if (!item)
    return FALSE;
  const int row = tv.model.RowOf(item);
  // Items under a collapsed ancestor have no rectangle. One that is merely scrolled out of view
  // gets coordinates outside the client area.
  if (row < 0)
    return FALSE;
  const RowGeometry g = tv.Geometry(item, row);
  *rect = textOnly ? g.label : g.row;
  return TRUE;
}

void Sort(TreeView &tv, HTREEITEM parentHandle, bool recurse, PFNTVCOMPARE compare, LPARAM data)
{
  TreeItem *parent = nullptr;
  if (parentHandle && parentHandle != TVI_ROOT && !(parent = tv.model.Find(parentHandle)))
    return;
  std::vector<TreeItem *> order = tv.model.ChildrenOf(parent);
  if (compare) {
    // Stable, so items that compare equal keep their present order.
    std::stable_sort(order.begin(), order.end(),
                     [&](TreeItem *a, TreeItem *b) { return compare(a->lParam, b->lParam, data) < 0; });
  } else {
    // The labels are fetched once before sorting. Asking for them inside the comparison would
    // notify the parent many times, and changing answers would break the ordering the sort relies
    // on.
    std::vector<std::pair<std::wstring, TreeItem *>> keyed;
    for (TreeItem *item : order)
      keyed.emplace_back(tv.DisplayText(item), item);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
      return lstrcmpiW(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
      order[i] = keyed[i].second;
  }
  // Nothing may have gone while the parent answered.
  for (TreeItem *item : order)
    if (!tv.model.Find(item->handle))
      return;
  tv.model.Reorder(parent, order);
  // The subtrees are sorted with the same comparison and data.
  if (recurse)
    for (TreeItem *item : order)
      Sort(tv, item->handle, true, compare, data);
  Changed(tv);
}

// --- The label editor

LRESULT CALLBACK EditHook(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND tree = GetParent(edit);
  TreeView *tv = tree ? DataOf(tree) : nullptr;
  // Before the editor is recorded and after EndEdit has let go of it there is no stored procedure
  // to forward to, so the default one answers.
  if (!tv || tv->edit != edit || !tv->editProc)
    return DefWindowProcW(edit, message, wParam, lParam);
  return LabelEditorMessage(edit, tv->editProc, message, wParam, lParam,
                            [tv](bool save) { EndEdit(*tv, !save); });
}

void PlaceEdit(TreeView &tv, TreeItem *item)
{
  const int row = tv.model.RowOf(item);
  if (row < 0)
    return;
  const RowGeometry g = tv.Geometry(item, row);
  RECT client;
  GetClientRect(tv.hwnd, &client);
  // Room for typing beyond the present label, with a floor: a label 80 wide gives 104, one 20 wide
  // gives 60.
  const int width = std::max<int>(g.label.right - g.label.left + 24, 60);
  // Stops at the client edge, but still leaves 60 pixels when the label starts close to it or
  // beyond.
  const int right = std::min<int>(g.label.left + width, std::max<int>(client.right, g.label.left + 60));
  SetWindowPos(tv.edit, HWND_TOP, g.label.left - 1, g.label.top - 1, right - g.label.left + 2,
               g.label.bottom - g.label.top + 2, SWP_NOACTIVATE);
}

HWND BeginEdit(TreeView &tv, HTREEITEM handle)
{
  // One editor at a time: an open one is ended first and its text offered to the parent.
  if (tv.edit)
    EndEdit(tv, false);
  TreeItem *item = tv.model.Find(handle);
  if (!item)
    return nullptr;
  EnsureVisible(tv, handle);
  if (!(item = tv.model.Find(handle)))
    return nullptr;
  std::wstring text = tv.DisplayText(item);
  if (!(item = tv.model.Find(handle)))
    return nullptr;
  // The editor exists (hidden) while the parent decides, so that it can ask for it.
  HWND edit =
      CreateWindowExW(0, L"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, 0, 0, 10, 10,
                      tv.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
  if (!edit)
    return nullptr;
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(tv.font), FALSE);
  // Recorded before the notification, so that TVM_GETEDITCONTROL and TVM_ENDEDITLABELNOW already
  // work from the parent's handler.
  tv.edit = edit;
  tv.editItem = handle;
  // The previous procedure is kept because EditHook forwards to it and because it is put back
  // before the window is destroyed.
  tv.editProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditHook)));
  NMTVDISPINFOW info{};
  info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_TEXT;
  info.item.hItem = handle;
  info.item.state = item->state;
  info.item.lParam = item->lParam;
  info.item.pszText = text.data();
  info.item.cchTextMax = static_cast<int>(text.size() + 1);
  const LRESULT refused = NotifyParent(tv.hwnd, info.hdr, TVN_BEGINLABELEDITW);
  // The fields now describe no editor or a different one, so they must not be touched here.
  if (tv.edit != edit)
    return nullptr; // ended from the handler
  item = tv.model.Find(handle);
  // A nonzero answer refuses the edit. The fields are cleared before the window is destroyed so
  // that its last messages do not reach EndEdit, and the parent gets no end notification for an
  // edit that never began.
  if (refused || !item) {
    tv.edit = nullptr;
    tv.editItem = nullptr;
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tv.editProc));
    tv.editProc = nullptr;
    DestroyWindow(edit);
    return nullptr;
  }
  PlaceEdit(tv, item);
  // Selects the whole label, so typing replaces it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  tv.InvalidateItem(item);
  return edit;
}

void EndEdit(TreeView &tv, bool cancel)
{
  // The notification, the destruction of the window and the loss of focus can all lead back here;
  // the flag makes the inner calls return at once.
  if (!tv.edit || tv.endingEdit)
    return;
  tv.endingEdit = true;
  HWND edit = tv.edit;
  const HTREEITEM handle = tv.editItem;
  std::wstring text = WindowText(edit);
  TreeItem *item = tv.model.Find(handle);
  if (item) {
    NMTVDISPINFOW info{};
    info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
    info.item.hItem = handle;
    info.item.lParam = item->lParam;
    // A null text tells the parent that the edit was cancelled.
    info.item.pszText = cancel ? nullptr : text.data();
    info.item.cchTextMax = cancel ? 0 : static_cast<int>(text.size() + 1);
    const LRESULT keep = NotifyParent(tv.hwnd, info.hdr, TVN_ENDLABELEDITW);
    item = tv.model.Find(handle);
    // The new text is stored only if the parent answers nonzero. For a callback item the parent
    // holds the label, so nothing is stored here.
    if (!cancel && keep && item && !item->textCallback) {
      item->text = text;
      item->textWidth = -1;
      tv.barsDirty = true;
    }
  }
  // Has to be read before DestroyWindow, which takes the focus away from the editor.
  const bool hadFocus = GetFocus() == edit;
  tv.edit = nullptr;
  tv.editItem = nullptr;
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tv.editProc));
  tv.editProc = nullptr;
  DestroyWindow(edit);
  tv.endingEdit = false;
  // The tree takes the focus only from its own editor, so ending an edit by clicking elsewhere
  // leaves the focus where the user put it.
  if (hadFocus)
    SetFocus(tv.hwnd);
  if ((item = tv.model.Find(handle)))
    tv.InvalidateItem(item);
}

// --- Keyboard

bool HasChildren(TreeView &tv, TreeItem *item)
{
  // Real children answer at once; the parent is asked only when there are none.
  return item->firstChild || tv.DisplayChildren(item);
}

void SelectRow(TreeView &tv, int row)
{
  const std::vector<TreeItem *> &rows = tv.model.Rows();
  if (rows.empty())
    return;
  // Rows out of range end at the first or last item, so the key handlers can pass row - 1 or a
  // page step unchecked.
  row = std::clamp(row, 0, static_cast<int>(rows.size()) - 1);
  Select(tv, rows[static_cast<size_t>(row)]->handle, TVC_BYKEYBOARD, true);
}

void ToggleCheck(TreeView &tv, TreeItem *item)
{
  const UINT index = (item->state & TVIS_STATEIMAGEMASK) >> 12;
  // Image 1 becomes 2, and anything else becomes 1. The change goes through SetState, so the
  // parent can refuse it.
  const UINT next = index == 1 ? 2 : 1;
  SetState(tv, item, INDEXTOSTATEIMAGEMASK(next), TVIS_STATEIMAGEMASK);
}

void KeyDown(TreeView &tv, UINT vk)
{
  NMTVKEYDOWN key{};
  key.wVKey = static_cast<WORD>(vk);
  // A nonzero answer keeps the character that follows out of the type-ahead search; the key itself
  // is still handled below.
  tv.searchRefused = NotifyParent(tv.hwnd, key.hdr, TVN_KEYDOWN) != 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const int page = std::max(1, tv.PageRows());
  const int rows = tv.RowCount();
  // With Ctrl the keys scroll and leave the selection alone. ScrollTo clamps, so -1 or the full
  // row count may be passed. Other keys go on to the normal handling.
  if (ctrl) {
    switch (vk) {
    case VK_UP:
      tv.ScrollTo(tv.top - 1, tv.xScroll);
      return;
    case VK_DOWN:
      tv.ScrollTo(tv.top + 1, tv.xScroll);
      return;
    case VK_PRIOR:
      tv.ScrollTo(tv.top - page, tv.xScroll);
      return;
    case VK_NEXT:
      tv.ScrollTo(tv.top + page, tv.xScroll);
      return;
    case VK_HOME:
      tv.ScrollTo(0, tv.xScroll);
      return;
    case VK_END:
      tv.ScrollTo(rows, tv.xScroll);
      return;
    case VK_LEFT:
      tv.ScrollTo(tv.top, tv.xScroll - tv.indent);
      return;
    case VK_RIGHT:
      tv.ScrollTo(tv.top, tv.xScroll + tv.indent);
      return;
    default:
      break;
    }
  }
  // Read after the notification, whose handler may have moved the selection or deleted its item.
  TreeItem *caret = tv.caret;
  // With nothing selected, any navigation key selects the first row.
  if (!caret) {
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT ||
        vk == VK_LEFT || vk == VK_RIGHT)
      SelectRow(tv, 0);
    return;
  }
  const int row = tv.model.RowOf(caret);
  const HTREEITEM handle = caret->handle;
  switch (vk) {
  case VK_UP:
    SelectRow(tv, row - 1);
    break;
  case VK_DOWN:
    SelectRow(tv, row + 1);
    break;
  case VK_HOME:
    SelectRow(tv, 0);
    break;
  case VK_END:
    SelectRow(tv, rows - 1);
    break;
  case VK_PRIOR:
    // Goes to the top of the page first, then back by a page less one row: with top 20 and a page
    // of 10, row 25 goes to 20, and the next press to 11.
    SelectRow(tv, row == tv.top ? row - (page - 1) : tv.top);
    break;
  case VK_NEXT: {
    // The mirror of page up: with top 20 and a page of 10, the first press goes to row 29 and the
    // next to 38.
    const int bottom = tv.top + page - 1;
    SelectRow(tv, row == bottom ? row + (page - 1) : bottom);
    break;
  }
  case VK_LEFT:
    // Closes an open item first; on a closed or childless one the same key moves to the parent.
    if ((caret->state & TVIS_EXPANDED) && HasChildren(tv, caret))
      Expand(tv, handle, TVE_COLLAPSE, true);
    else if (caret->parent)
      Select(tv, caret->parent->handle, TVC_BYKEYBOARD, true);
    break;
  case VK_BACK:
    if (caret->parent)
      Select(tv, caret->parent->handle, TVC_BYKEYBOARD, true);
    break;
  case VK_RIGHT:
    if (!HasChildren(tv, caret))
      break;
    // The first press opens the item, the next one steps to its first child.
    if (!(caret->state & TVIS_EXPANDED))
      Expand(tv, handle, TVE_EXPAND, true);
    else if (caret->firstChild)
      Select(tv, caret->firstChild->handle, TVC_BYKEYBOARD, true);
    break;
  case VK_ADD:
    Expand(tv, handle, TVE_EXPAND, true);
    break;
  case VK_SUBTRACT:
    Expand(tv, handle, TVE_COLLAPSE, true);
    break;
  case VK_MULTIPLY:
    ExpandAll(tv, handle);
    break;
  case VK_SPACE:
    // Without check boxes the space does nothing here and takes part in the search through WM_CHAR
    // instead.
    if (tv.HasStyle(TVS_CHECKBOXES))
      ToggleCheck(tv, caret);
    break;
  case VK_RETURN: {
    NMHDR hdr{};
    NotifyParent(tv.hwnd, hdr, NM_RETURN);
    break;
  }
  default:
    break;
  }
}

// Only the text is put in lower case, so the prefix has to arrive that way, as TypeAhead stores
// it.
bool StartsWith(const std::wstring &text, const std::wstring &prefix)
{
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i]))
      return false;
  return true;
}

void TypeAhead(TreeView &tv, wchar_t ch)
{
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps round to 0.
  if (now - tv.searchTime > kSearchPause)
    tv.search.clear();
  tv.searchTime = now;
  tv.search += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  // A letter typed again and again steps through the items that start with it.
  const bool repeat =
      std::all_of(tv.search.begin(), tv.search.end(), [&](wchar_t c) { return c == tv.search[0]; });
  // Typing "b", "b" searches for "b" again from the next row, while "b", "a" searches for "ba". A
  // label with a doubled first letter therefore cannot be reached by typing both.
  const std::wstring wanted = repeat ? tv.search.substr(0, 1) : tv.search;
  // Handles, because reading a label below may notify the parent, whose handler can change the
  // rows.
  const std::vector<HTREEITEM> rows = [&] {
    std::vector<HTREEITEM> out;
    for (TreeItem *item : tv.model.Rows())
      out.push_back(item->handle);
    return out;
  }();
  if (rows.empty())
    return;
  const int count = static_cast<int>(rows.size());
  int start = tv.caret ? tv.model.RowOf(tv.caret) : 0;
  if (start < 0)
    start = 0;
  // A repeated or first letter starts after the selection, so it moves on. A longer prefix starts
  // at the selected item, which stays selected while it still matches.
  if (repeat || !tv.caret)
    start = tv.caret ? start + 1 : 0;
  for (int i = 0; i < count; ++i) {
    // Wraps round the end: with 5 rows and start 4 the order is 4, 0, 1, 2, 3, so each row is
    // tried once.
    TreeItem *item = tv.model.Find(rows[static_cast<size_t>((start + i) % count)]);
    if (item && StartsWith(tv.DisplayText(item), wanted)) {
      Select(tv, item->handle, TVC_BYKEYBOARD, true);
      return;
    }
  }
}

// --- Mouse

void NotifySimple(TreeView &tv, UINT code, LRESULT &answer)
{
  NMHDR hdr{};
  answer = NotifyParent(tv.hwnd, hdr, code);
}

POINT PointOf(LPARAM lParam)
{
  // Signed, because a captured mouse can be left of or above the window: 0xFFFB has to read as -5.
  return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

void ButtonDown(TreeView &tv, LPARAM lParam, bool right)
{
  // Noted before the focus moves here: a click that merely brings the focus to the tree must not
  // count towards editing the label.
  const bool hadFocus = GetFocus() == tv.hwnd;
  if (GetFocus() != tv.hwnd)
    SetFocus(tv.hwnd);
  // A new press calls off an edit that was waiting for the double-click time to pass.
  KillTimer(tv.hwnd, kEditTimer);
  tv.pendingEdit = nullptr;
  const POINT pt = PointOf(lParam);
  UINT flags = 0;
  TreeItem *item = tv.HitTest(pt, flags);
  // Buttons and check boxes act on the press. As no press is recorded, their release sends no
  // click and does not select.
  if (!right && item && flags == TVHT_ONITEMBUTTON) {
    Expand(tv, item->handle, TVE_TOGGLE, true);
    return;
  }
  if (!right && item && flags == TVHT_ONITEMSTATEICON && tv.HasStyle(TVS_CHECKBOXES)) {
    ToggleCheck(tv, item);
    return;
  }
  tv.pressing = true;
  tv.rightPress = right;
  // Kept as a handle, since the item may be deleted before the button is released.
  tv.pressItem = item ? item->handle : nullptr;
  tv.pressFlags = flags;
  tv.pressPoint = pt;
  tv.pressOnCaret = hadFocus && item && item == tv.caret;
  // Lets the release or a drag be seen when it happens outside the window.
  SetCapture(tv.hwnd);
}

bool SelectsRow(TreeView &tv, UINT flags)
{
  // With full row selection the indent and the space right of the label select as well; the button
  // does not.
  return (flags & TVHT_ONITEM) ||
         (tv.HasStyle(TVS_FULLROWSELECT) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)));
}

void ButtonUp(TreeView &tv, bool right)
{
  // Ignores a release without a recorded press of the same button, such as after a drag began or
  // the capture was lost.
  if (!tv.pressing || tv.rightPress != right)
    return;
  tv.pressing = false;
  if (GetCapture() == tv.hwnd)
    ReleaseCapture();
  const HTREEITEM handle = tv.pressItem;
  const UINT flags = tv.pressFlags;
  LRESULT answer = 0;
  if (right) {
    NotifySimple(tv, NM_RCLICK, answer);
    // Unless the parent claims the click, a context menu is requested at the point of the press,
    // in screen coordinates. The selection does not move.
    if (!answer) {
      POINT screen = tv.pressPoint;
      ClientToScreen(tv.hwnd, &screen);
      SendMessageW(tv.hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tv.hwnd),
                   MAKELPARAM(screen.x, screen.y));
    }
    return;
  }
  // The parent hears of the click before the selection moves, as callers of this control expect.
  NotifySimple(tv, NM_CLICK, answer);
  // A nonzero answer cancels the default action, and the handler may also have deleted the item.
  if (answer || !handle || !tv.model.Find(handle) || !SelectsRow(tv, flags))
    return;
  Select(tv, handle, TVC_BYMOUSE, true);
  // Editing starts on a click on the label of an item that was already selected in a focused tree.
  // It waits for the double-click time, so that a double click can still cancel it.
  if (tv.pressOnCaret && (flags & TVHT_ONITEMLABEL) && tv.HasStyle(TVS_EDITLABELS)) {
    tv.pendingEdit = handle;
    SetTimer(tv.hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
  }
}

// --- Info tips

constexpr int kInfoTipSize = 1024;
constexpr UINT_PTR kTipTool = 1;

void UpdateInfoTip(TreeView &tv)
{
  const bool wanted = tv.HasStyle(TVS_INFOTIP) && !tv.HasStyle(TVS_NOTOOLTIPS);
  // Compares the wish with what exists, so it can run on every style change without creating a
  // second tooltip.
  if (wanted == (tv.tip != nullptr))
    return;
  if (!wanted) {
    DestroyWindow(tv.tip);
    tv.tip = nullptr;
    return;
  }
  tv.tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           0, 0, 0, 0, tv.hwnd, nullptr, nullptr, nullptr);
  if (!tv.tip)
    return;
  // One tool, moved to the row under the cursor: a new row is a new tool to the tooltip.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // The tooltip watches the mouse messages of the tree by itself.
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = tv.hwnd;
  tool.uId = kTipTool;
  // The text is requested when a tip is about to show, which arrives as TTN_GETDISPINFOW and is
  // answered by AnswerInfoTip.
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tv.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // A maximum width makes the tooltip break long text into lines.
  SendMessageW(tv.tip, TTM_SETMAXTIPWIDTH, 0, 300);
}

// TTN_GETDISPINFOW of the info tip: the parent is asked for the text of the item under the
// cursor, starting from its label.
void AnswerInfoTip(TreeView &tv, NMTTDISPINFOW *info)
{
  // Stays null on the early returns, so no text is offered when the cursor is on no item.
  info->lpszText = nullptr;
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(tv.hwnd, &pt);
  UINT flags = 0;
  TreeItem *item = tv.HitTest(pt, flags);
  if (!item || !(flags & TVHT_ONITEM))
    return;
  std::wstring buffer(kInfoTipSize, L'\0');
  const HTREEITEM handle = item->handle;
  const std::wstring label = tv.DisplayText(item);
  if (!(item = tv.model.Find(handle)))
    return;
  CopyText(label, buffer.data(), kInfoTipSize);
  NMTVGETINFOTIPW ask{};
  ask.pszText = buffer.data();
  ask.cchTextMax = kInfoTipSize;
  ask.hItem = item->handle;
  ask.lParam = item->lParam;
  NotifyParent(tv.hwnd, ask.hdr, TVN_GETINFOTIPW);
  // The parent may have pointed at its own text; what it wrote into ours is cut at the buffer.
  const wchar_t *answer = ask.pszText ? ask.pszText : L"";
  size_t n = 0;
  // Text in our buffer ends at 1023 characters at the latest, the parent's own string at 65536.
  const size_t limit = answer == buffer.data() ? kInfoTipSize - 1 : 0x10000;
  while (n < limit && answer[n])
    ++n;
  // Held in the tree because the tooltip reads the pointer after this function has returned.
  tv.tipText.assign(answer, n);
  info->lpszText = tv.tipText.empty() ? nullptr : tv.tipText.data();
}

// Handles the info tip, the start of a drag and hot tracking, in this order. While a press on an
// item is held, the last step is skipped.
void MouseMove(TreeView &tv, LPARAM lParam)
{
  const POINT pt = PointOf(lParam);
  if (tv.tip) {
    UINT flags = 0;
    TreeItem *under = tv.HitTest(pt, flags);
    const HTREEITEM handle = under && (flags & TVHT_ONITEM) ? under->handle : nullptr;
    if (handle != tv.tipItem) {
      // Another item: the tool moves there, and the tooltip hears of the move again so that
      // it starts over for the new row.
      tv.tipItem = handle;
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof(tool);
      tool.hwnd = tv.hwnd;
      tool.uId = kTipTool;
      // Away from any item the rectangle stays empty, so the tool covers nothing and no tip
      // appears.
      if (handle)
        tool.rect = tv.Geometry(under, tv.model.RowOf(under)).row;
      SendMessageW(tv.tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
      MSG move{tv.hwnd, WM_MOUSEMOVE, 0, lParam, 0, {}};
      SendMessageW(tv.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    }
  }
  if (tv.pressing && tv.pressItem && (tv.pressFlags & TVHT_ONITEM)) {
    // Within the system's drag distance the movement still belongs to a click.
    if (std::abs(pt.x - tv.pressPoint.x) > GetSystemMetrics(SM_CXDRAG) ||
        std::abs(pt.y - tv.pressPoint.y) > GetSystemMetrics(SM_CYDRAG)) {
      const bool right = tv.rightPress;
      // The press ends here, so the later release sends no click and does not select the dragged
      // item.
      tv.pressing = false;
      if (GetCapture() == tv.hwnd)
        ReleaseCapture();
      TreeItem *item = tv.model.Find(tv.pressItem);
      if (item && !tv.HasStyle(TVS_DISABLEDRAGDROP)) {
        NMTREEVIEWW nm{};
        nm.action = TVC_BYMOUSE;
        nm.itemNew = ItemRecord(item);
        // Where the button went down, not where the drag was noticed, so the parent can tell which
        // part was gripped.
        nm.ptDrag = tv.pressPoint;
        NotifyParent(tv.hwnd, nm.hdr, right ? TVN_BEGINRDRAGW : TVN_BEGINDRAGW);
      }
    }
    return;
  }
  if (!tv.HasStyle(TVS_TRACKSELECT))
    return;
  UINT flags = 0;
  TreeItem *item = tv.HitTest(pt, flags);
  if (!(flags & TVHT_ONITEM))
    item = nullptr;
  if (item != tv.hot) {
    tv.InvalidateItem(tv.hot);
    tv.hot = item;
    tv.InvalidateItem(item);
    if (item) {
      // A request for WM_MOUSELEAVE is good for one message, so it is renewed for each new hot
      // item. That message clears the hot item when the mouse leaves the window.
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof(track);
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = tv.hwnd;
      TrackMouseEvent(&track);
    }
  }
}

void DoubleClick(TreeView &tv, LPARAM lParam)
{
  KillTimer(tv.hwnd, kEditTimer);
  // The first click of the pair may have scheduled an edit, which must not open now.
  tv.pendingEdit = nullptr;
  UINT flags = 0;
  TreeItem *item = tv.HitTest(PointOf(lParam), flags);
  // Acts like another press on the button, so two quick clicks open and close the item, with no
  // NM_DBLCLK sent.
  if (item && flags == TVHT_ONITEMBUTTON) {
    Expand(tv, item->handle, TVE_TOGGLE, true);
    return;
  }
  const HTREEITEM handle = item ? item->handle : nullptr;
  LRESULT answer = 0;
  NotifySimple(tv, NM_DBLCLK, answer);
  // Expands or collapses unless the parent answered nonzero or deleted the item.
  if (!answer && handle && tv.model.Find(handle) && SelectsRow(tv, flags))
    Expand(tv, handle, TVE_TOGGLE, true);
}

void Scroll(TreeView &tv, bool vertical, WPARAM wParam)
{
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // Includes the 32-bit thumb position; the message itself carries only 16 bits of it.
  info.fMask = SIF_ALL;
  GetScrollInfo(tv.hwnd, vertical ? SB_VERT : SB_HORZ, &info);
  // One row vertically; horizontally half an indent, and at least a pixel.
  const int line = vertical ? 1 : std::max(1, tv.indent / 2);
  const int page = vertical ? std::max(1, tv.PageRows()) : std::max(1, static_cast<int>(info.nPage));
  const std::optional<int> target =
      ScrollCodeTarget(LOWORD(wParam), vertical ? tv.top : tv.xScroll, line, page, info.nTrackPos, info.nMax);
  // Some scroll codes ask for no movement.
  if (!target)
    return;
  const int pos = *target;
  if (vertical)
    tv.ScrollTo(pos, tv.xScroll);
  else
    tv.ScrollTo(tv.top, pos);
}

// --- The check boxes of TVS_CHECKBOXES: state image 1 unchecked, 2 checked.

HIMAGELIST MakeCheckBoxes()
{
  constexpr int kSize = 16;
  // Three cells with the first left blank, because state image index 0 means that there is none.
  HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, 3, 0);
  if (!list)
    return nullptr;
  HDC screen = GetDC(nullptr);
  HDC hdc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kSize * 3, kSize);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(hdc, bitmap);
  // The key colour fills everything outside the boxes and becomes transparent in
  // ImageList_AddMasked.
  const COLORREF key = RGB(255, 0, 255);
  HBRUSH keyBrush = CreateSolidBrush(key);
  RECT all{0, 0, kSize * 3, kSize};
  FillRect(hdc, &all, keyBrush);
  DeleteObject(keyBrush);
  for (int i = 1; i <= 2; ++i) {
    // A box of 13 by 13 with a margin of one pixel: for cell 1 it runs from 17 to 30.
    RECT box{i * kSize + 1, 1, i * kSize + 14, 14};
    DrawFrameControl(hdc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (i == 2 ? DFCS_CHECKED : 0));
  }
  // The bitmap has to leave the DC before the image list reads it.
  SelectObject(hdc, old);
  DeleteDC(hdc);
  ImageList_AddMasked(list, bitmap, key);
  DeleteObject(bitmap);
  return list;
}

void UpdateCheckBoxes(TreeView &tv)
{
  // A list that the caller has set is kept. The tree frees only one it made itself, which
  // ownStateImages records.
  if (tv.HasStyle(TVS_CHECKBOXES) && !tv.stateImages) {
    tv.stateImages = MakeCheckBoxes();
    tv.ownStateImages = tv.stateImages != nullptr;
    tv.Measure();
  }
}

void UpdateBoldFont(TreeView &tv)
{
  // The bold copy is remade only when the base font handle has changed since it was derived.
  if (tv.boldBase == tv.font && tv.boldFont)
    return;
  if (tv.boldFont)
    DeleteObject(tv.boldFont);
  LOGFONTW lf{};
  // Without a font of its own the tree derives the bold one from the default GUI font.
  GetObjectW(tv.font ? tv.font : GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  lf.lfWeight = FW_BOLD;
  tv.boldFont = CreateFontIndirectW(&lf);
  tv.boldBase = tv.font;
}

// The items go while the window still exists, so the parent gets a TVN_DELETEITEMW for each and
// can free its data. The editor is cancelled first, and the images and the bold font go last. The
// normal image list is left alone, as the caller owns it.
void Destroy(TreeView &tv)
{
  if (tv.tip)
    DestroyWindow(tv.tip);
  tv.tip = nullptr;
  if (tv.edit)
    EndEdit(tv, true);
  Delete(tv, TVI_ROOT);
  if (tv.ownStateImages && tv.stateImages)
    ImageList_Destroy(tv.stateImages);
  tv.stateImages = nullptr;
  tv.ownStateImages = false;
  if (tv.boldFont)
    DeleteObject(tv.boldFont);
  tv.boldFont = nullptr;
}

COLORREF SwapColour(COLORREF &slot, LPARAM value)
{
  const COLORREF old = slot;
  slot = static_cast<COLORREF>(value);
  return old == CLR_NONE ? static_cast<COLORREF>(-1) : old;
}

// Unpacks the parameters and hands over to the functions above. The marker for an unknown message
// lets the window procedure tell it from an ordinary 0.
LRESULT HandleTreeMessage(HWND hwnd, TreeView &tv, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case TVM_INSERTITEMW:
    return reinterpret_cast<LRESULT>(Insert(tv, reinterpret_cast<const TVINSERTSTRUCTW *>(lParam)));
  case TVM_DELETEITEM:
    return Delete(tv, reinterpret_cast<HTREEITEM>(lParam));
  case TVM_EXPAND:
    return Expand(tv, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam), false);
  case TVM_GETITEMRECT:
    return ItemRect(tv, static_cast<BOOL>(wParam), reinterpret_cast<RECT *>(lParam));
  case TVM_GETCOUNT:
    return static_cast<LRESULT>(tv.model.Count());
  case TVM_GETINDENT:
    return tv.indent;
  case TVM_SETINDENT: {
    int minimum = 0;
    int cy = 0;
    // The indent cannot go below the icon width, or below 16 when there are no images: asking for
    // 5 with 16 pixel icons gives 16.
    if (!tv.images || !ImageList_GetIconSize(tv.images, &minimum, &cy))
      minimum = 16;
    tv.indent = std::max(static_cast<int>(wParam), minimum);
    Changed(tv);
    return 0;
  }
  case TVM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE    ? tv.stateImages
                                     : wParam == TVSIL_NORMAL ? tv.images
                                                              : nullptr);
  case TVM_SETIMAGELIST: {
    if (wParam != TVSIL_NORMAL && wParam != TVSIL_STATE)
      return 0;
    HIMAGELIST &slot = wParam == TVSIL_STATE ? tv.stateImages : tv.images;
    // The previous list goes back to the caller and is not freed here.
    HIMAGELIST old = slot;
    if (wParam == TVSIL_STATE && tv.ownStateImages) {
      // The check boxes the tree made are handed over, as the caller now holds them.
      tv.ownStateImages = false;
    }
    slot = reinterpret_cast<HIMAGELIST>(lParam);
    // The height of the images takes part in the row height.
    tv.Measure();
    Changed(tv);
    return reinterpret_cast<LRESULT>(old);
  }
  case TVM_GETNEXTITEM:
    return reinterpret_cast<LRESULT>(
        NextItem(tv, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
  case TVM_SELECTITEM:
    return SelectItem(tv, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam));
  case TVM_GETITEMW:
    return GetItem(tv, reinterpret_cast<TVITEMW *>(lParam));
  case TVM_SETITEMW:
    return SetItem(tv, reinterpret_cast<const TVITEMW *>(lParam));
  case TVM_GETITEMSTATE: {
    TreeItem *item = tv.model.Find(reinterpret_cast<HTREEITEM>(wParam));
    return item ? static_cast<LRESULT>(item->state & static_cast<UINT>(lParam)) : 0;
  }
  case TVM_EDITLABELW:
    return reinterpret_cast<LRESULT>(BeginEdit(tv, reinterpret_cast<HTREEITEM>(lParam)));
  case TVM_GETEDITCONTROL:
    return reinterpret_cast<LRESULT>(tv.edit);
  case TVM_ENDEDITLABELNOW:
    if (!tv.edit)
      return FALSE;
    // A nonzero wParam cancels the edit, zero offers the text for saving.
    EndEdit(tv, wParam != FALSE);
    return TRUE;
  case TVM_GETVISIBLECOUNT:
    return tv.PageRows();
  case TVM_HITTEST: {
    auto *info = reinterpret_cast<TVHITTESTINFO *>(lParam);
    if (!info)
      return 0;
    TreeItem *item = tv.HitTest(info->pt, info->flags);
    info->hItem = item ? item->handle : nullptr;
    return reinterpret_cast<LRESULT>(info->hItem);
  }
  case TVM_ENSUREVISIBLE:
    return EnsureVisible(tv, reinterpret_cast<HTREEITEM>(lParam));
  case TVM_SORTCHILDREN:
    Sort(tv, reinterpret_cast<HTREEITEM>(lParam), wParam != FALSE, nullptr, 0);
    return TRUE;
  case TVM_SORTCHILDRENCB: {
    const auto *sort = reinterpret_cast<const TVSORTCB *>(lParam);
    if (!sort || !sort->lpfnCompare)
      return FALSE;
    Sort(tv, sort->hParent, wParam != FALSE, sort->lpfnCompare, sort->lParam);
    return TRUE;
  }
  case TVM_SETITEMHEIGHT: {
    const int old = tv.itemHeight;
    // The low word is read as signed, so 0xFFFF is -1. Anything not positive brings back the
    // height derived from font and images.
    tv.customHeight = static_cast<int>(static_cast<short>(LOWORD(wParam))) > 0
                          ? static_cast<int>(static_cast<short>(LOWORD(wParam)))
                          : -1;
    tv.Measure();
    Changed(tv);
    return old;
  }
  case TVM_GETITEMHEIGHT:
    return tv.itemHeight;
  case TVM_SETBKCOLOR: {
    const COLORREF old = SwapColour(tv.background, lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  }
  case TVM_GETBKCOLOR:
    return static_cast<LRESULT>(tv.background == CLR_NONE ? static_cast<COLORREF>(-1) : tv.background);
  case TVM_SETTEXTCOLOR: {
    const COLORREF old = SwapColour(tv.textColour, lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  }
  case TVM_GETTEXTCOLOR:
    return static_cast<LRESULT>(tv.textColour == CLR_NONE ? static_cast<COLORREF>(-1) : tv.textColour);
  case TVM_SETLINECOLOR: {
    const COLORREF old = tv.lineColour;
    tv.lineColour = static_cast<COLORREF>(lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  }
  case TVM_GETLINECOLOR:
    return static_cast<LRESULT>(tv.lineColour);
  case TVM_SETSCROLLTIME: {
    const UINT old = tv.scrollTime;
    // Values below 100 are raised to 100.
    tv.scrollTime = std::max<UINT>(100, static_cast<UINT>(wParam));
    return old;
  }
  case TVM_GETSCROLLTIME:
    return tv.scrollTime;
  case TVM_GETISEARCHSTRINGW: {
    // A search older than the typing pause counts as empty, as the next letter would clear it.
    const bool live = GetTickCount() - tv.searchTime <= kSearchPause;
    if (!live || tv.search.empty())
      return 0;
    // The buffer needs room for the text and its terminator; a null one just asks for the length.
    if (auto *buffer = reinterpret_cast<LPWSTR>(lParam))
      std::copy(tv.search.c_str(), tv.search.c_str() + tv.search.size() + 1, buffer);
    return static_cast<LRESULT>(tv.search.size());
  }
  default:
    return kUnknownMessage;
  }
}

// The messages that change or read items without looking at the screen.
bool EditsItemsOnly(UINT message)
{
  // These skip SyncBars in the window procedure, so filling a tree with many insertions does not
  // lay it out after each one.
  switch (message) {
  case TVM_INSERTITEMW:
  case TVM_DELETEITEM:
  case TVM_SETITEMW:
  case TVM_GETITEMW:
  case TVM_GETITEMSTATE:
  case TVM_GETNEXTITEM:
  case TVM_GETCOUNT:
  case TVM_EXPAND:
  case TVM_SORTCHILDREN:
  case TVM_SORTCHILDRENCB:
  case WM_SETREDRAW:
  case WM_NCDESTROY:
  case WM_DESTROY:
    return true;
  default:
    return false;
  }
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  TreeView *data = nullptr;
  LRESULT result = 0;
  const bool fontChange = message == WM_SETFONT;
  // Messages that the shared control code has dealt with end here. A font change still needs the
  // rows measured again and the bold font rebuilt.
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result)) {
    if (fontChange && (data = DataOf(hwnd))) {
      data->hwnd = hwnd;
      data->Measure();
      UpdateBoldFont(*data);
      Changed(*data);
    }
    return result;
  }
  TreeView &tv = *data;
  tv.hwnd = hwnd;
  // Settles pending scroll bar work before anything reads positions, so hit tests, painting and
  // scrolling start from a valid top and xScroll.
  if (!EditsItemsOnly(message))
    tv.SyncBars();
  if (message >= TV_FIRST && message < TV_FIRST + 0x100) {
    const LRESULT answer = HandleTreeMessage(hwnd, tv, message, wParam, lParam);
    return answer == kUnknownMessage ? 0 : answer;
  }
  switch (message) {
  case WM_CREATE:
    // Fonts and check box images come before the measuring, which needs both; the scroll bars come
    // last, as they need the row height.
    UpdateBoldFont(tv);
    UpdateCheckBoxes(tv);
    UpdateInfoTip(tv);
    tv.Measure();
    tv.UpdateScrollBars();
    return 0;
  case WM_DESTROY:
    Destroy(tv);
    return 0;
  case WM_STYLECHANGED:
    if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
      UpdateCheckBoxes(tv);
      UpdateInfoTip(tv);
      Changed(tv);
    }
    return 0;
  case WM_SIZE:
    // UpdateScrollBars can itself cause this message by showing or hiding a bar; its own flag
    // makes that inner call return.
    tv.UpdateScrollBars();
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_ERASEBKGND:
    // Reported as erased without drawing, since Paint fills the background; erasing here as well
    // would flicker.
    return 1;
  case WM_PAINT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { tv.Paint(hdc); });
    return 0;
  case WM_PRINTCLIENT:
    if (wParam)
      tv.Paint(reinterpret_cast<HDC>(wParam)); // the background is always part of it
    return 0;
  case WM_GETDLGCODE:
    // Keeps a dialog from taking the arrow keys and characters for its own navigation.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFOCUS: {
    tv.focused = true;
    tv.InvalidateItem(tv.caret);
    LRESULT ignored = 0;
    NotifySimple(tv, NM_SETFOCUS, ignored);
    return 0;
  }
  case WM_KILLFOCUS: {
    tv.focused = false;
    tv.InvalidateItem(tv.caret);
    LRESULT ignored = 0;
    NotifySimple(tv, NM_KILLFOCUS, ignored);
    return 0;
  }
  case WM_KEYDOWN:
    KeyDown(tv, static_cast<UINT>(wParam));
    return 0;
  case WM_CHAR:
    // Control characters such as Backspace or Enter stay out of the search, and with check boxes
    // so does the space, which KeyDown uses to toggle.
    if (wParam > L' ' || (wParam == L' ' && !tv.HasStyle(TVS_CHECKBOXES))) {
      if (!tv.searchRefused)
        TypeAhead(tv, static_cast<wchar_t>(wParam));
    }
    // The parent's refusal covers one character only.
    tv.searchRefused = false;
    return 0;
  case WM_LBUTTONDOWN:
    ButtonDown(tv, lParam, false);
    return 0;
  case WM_RBUTTONDOWN:
    ButtonDown(tv, lParam, true);
    return 0;
  case WM_LBUTTONUP:
    ButtonUp(tv, false);
    return 0;
  case WM_RBUTTONUP:
    ButtonUp(tv, true);
    return 0;
  case WM_LBUTTONDBLCLK:
    DoubleClick(tv, lParam);
    return 0;
  case WM_RBUTTONDBLCLK: {
    LRESULT ignored = 0;
    NotifySimple(tv, NM_RDBLCLK, ignored);
    return 0;
  }
  case WM_MOUSEMOVE:
    MouseMove(tv, lParam);
    return 0;
  case WM_MOUSELEAVE:
    tv.InvalidateItem(tv.hot);
    tv.hot = nullptr;
    return 0;
  case WM_CAPTURECHANGED:
    // Whoever took the capture ends the press, so a later release is ignored.
    tv.pressing = false;
    return 0;
  case WM_MOUSEWHEEL: {
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // Two notches, a delta of 240, at 3 lines each lower top by 6 rows; turning the wheel the
    // other way gives a negative count and raises it.
    const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
    tv.ScrollTo(tv.top - notches * static_cast<int>(lines), tv.xScroll);
    return 0;
  }
  case WM_VSCROLL:
  case WM_HSCROLL:
    Scroll(tv, message == WM_VSCROLL, wParam);
    return 0;
  case WM_TIMER:
    if (wParam == kEditTimer) {
      KillTimer(hwnd, kEditTimer);
      const HTREEITEM pending = tv.pendingEdit;
      tv.pendingEdit = nullptr;
      // The edit opens only if the clicked item is still the selected one when the time is up.
      if (pending && tv.caret && tv.caret->handle == pending)
        BeginEdit(tv, pending);
      return 0;
    }
    break;
  case WM_COMMAND:
    return 0;
  case WM_NOTIFY: {
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    // Only the tree's own tooltip is answered; other notifications end here with 0.
    if (hdr && tv.tip && hdr->hwndFrom == tv.tip && hdr->code == TTN_GETDISPINFOW)
      AnswerInfoTip(tv, reinterpret_cast<NMTTDISPINFOW *>(lParam));
    return 0;
  }
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

} // namespace aur::platform::controls::tree_view

namespace aur::platform::controls {

void RegisterTreeViewClass()
{
  ControlClass cls;
  cls.name = WC_TREEVIEWW;
  cls.proc = tree_view::TreeViewProc;
  // Without CS_DBLCLKS Windows would send a second press instead of the double-click messages that
  // DoubleClick and NM_RDBLCLK depend on.
  cls.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
