/*
 * Keeps a tree of menu objects and the native Windows menus built from it in step. A popup holds
 * its children sorted by order and deletes them with itself; it can exist without a native handle,
 * and then edits touch only the tree until Create builds the handles from the top down. Separators
 * live only in the native menu, so an entry is found by command id or submenu handle, not by its
 * index among the children. Merging adds marked copies of another popup's children, and unmerging
 * takes back just those. TrackPopup ties it together: it builds the menu, raises the events, shows
 * it and runs the chosen command.
 */
#include "ui/bars/menu.h"

#include "framework/app_context.h"
#include "ui/bars/command_bar.h"

#include <algorithm>

namespace {

constexpr UINT kInfoMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;

MENUITEMINFOW ReadEntry(HMENU menu, int position)
{
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = kInfoMask;
  // The separator type makes IndexOf and GetItemAt pass over the entry instead of comparing zeroed
  // ids and handles.
  if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info))
    info.fType = MFT_SEPARATOR; // an unreadable entry matches nothing
  return info;
}

bool IsSeparatorAt(HMENU menu, int position)
{
  return (ReadEntry(menu, position).fType & MFT_SEPARATOR) != 0;
}

} // namespace

// ---- CAurMenu ----

CAurMenu::CAurMenu(const CAurMenu &other)
    : m_order(other.m_order), m_separatorBefore(other.m_separatorBefore),
      m_separatorAfter(other.m_separatorAfter), m_tag(other.m_tag)
{
}

// Needs the parent's native menu to exist, so a popup creates its own handle before its
// children's. The entry goes in front of the next sibling's entry; if that sibling has none yet,
// it is appended, which gives the right order while Create walks the children from first to last.
void CAurMenu::InsertIntoParent(UINT_PTR entryId)
{
  CAurPopupMenu *parent = GetParent();
  if (!parent || !parent->GetHandle())
    return;
  const aur::tstring text = GetText();
  const UINT flags = GetFlags();
  CAurMenu *next = parent->GetNextChild(this);
  const int position = next && next->GetHandle() ? parent->IndexOf(next) : -1;
  if (position >= 0)
    ::InsertMenuW(parent->GetHandle(), static_cast<UINT>(position), flags | MF_BYPOSITION, entryId,
                  text.c_str());
  else
    ::AppendMenuW(parent->GetHandle(), flags, entryId, text.c_str());
}

// ---- CAurPopupMenu ----

CAurPopupMenu::CAurPopupMenu(int captionId)
{
  m_caption.SetId(captionId);
}

// Copies neither children, parent, native handle nor event handlers. Merge relies on this: it adds
// the bare copy and then merges the children and handlers into it.
CAurPopupMenu::CAurPopupMenu(const CAurPopupMenu &other)
    : CAurMenu(other), IMenuHandler(), m_enabled(other.m_enabled)
{
  // An id of -1 means the caption has none. The text is set last, so the copy ends with the
  // other's current text whatever SetId did.
  if (other.m_caption.GetId() != -1)
    m_caption.SetId(other.m_caption.GetId());
  m_caption.SetText(other.m_caption.GetText());
}

CAurPopupMenu::~CAurPopupMenu()
{
  std::vector<CAurMenu *> children;
  // The list is emptied first, so nothing that runs while a child is deleted can find
  // half-destroyed siblings through it.
  children.swap(m_children);
  for (CAurMenu *child : children) {
    child->SetParent(nullptr);
    delete child;
  }
  if (m_menu)
    ::DestroyMenu(m_menu);
  m_menu = nullptr;
}

// Can be called again at any time: an existing handle is kept, and the children and separators are
// brought up to date under it.
void CAurPopupMenu::Create()
{
  if (!m_menu) {
    m_menu = ::CreatePopupMenu();
    InsertIntoParent(reinterpret_cast<UINT_PTR>(m_menu));
  }
  for (CAurMenu *child : std::vector<CAurMenu *>(m_children))
    child->Create();
  UpdateSeparators();
}

// Releases the native menus but keeps the objects, so a later Create can build them again.
void CAurPopupMenu::Destroy()
{
  if (!m_menu)
    return;
  for (CAurMenu *child : std::vector<CAurMenu *>(m_children))
    child->Destroy();
  // The entry is taken out of the parent while m_menu is still set, because IndexOf finds it by
  // that handle. RemoveMenu only detaches the submenu, so it must still be destroyed afterwards.
  if (CAurPopupMenu *parent = GetParent()) {
    const int position = parent->IndexOf(this);
    if (position >= 0)
      ::RemoveMenu(parent->GetHandle(), static_cast<UINT>(position), MF_BYPOSITION);
  }
  ::DestroyMenu(m_menu);
  m_menu = nullptr;
}

// Searches depth first in child order, so of several items with the same id the first one wins.
CAurMenu *CAurPopupMenu::FindById(UINT command)
{
  for (CAurMenu *child : m_children)
    if (CAurMenu *found = child->FindById(command))
      return found;
  return nullptr;
}

void CAurPopupMenu::SetText(const aur::tstring &text)
{
  m_caption.SetText(text);
  if (CAurPopupMenu *parent = GetParent())
    parent->OnChildChanged(this, kAurMenuTextChanged);
}

void CAurPopupMenu::SetEnabled(bool enabled)
{
  if (m_enabled == enabled)
    return;
  m_enabled = enabled;
  if (CAurPopupMenu *parent = GetParent())
    parent->OnChildChanged(this, kAurMenuEnabledChanged);
}

// Carries a child's change over to its native entry. Items are addressed by command id, popups by
// position since they have no command id; popups also drop the checked bit.
void CAurPopupMenu::OnChildChanged(CAurMenu *child, uint32_t mask)
{
  if (!m_menu || !child)
    return;
  CAurMenuItem *item = child->AsMenuItem();
  UINT address = 0;
  UINT byPosition = 0;
  if (item) {
    address = item->GetCommandId();
  } else {
    const int position = IndexOf(child);
    if (position < 0)
      return; // no entry to update
    address = static_cast<UINT>(position);
    byPosition = MF_BYPOSITION;
    mask &= ~static_cast<uint32_t>(kAurMenuCheckedChanged);
  }
  if (mask & kAurMenuEnabledChanged)
    ::EnableMenuItem(m_menu, address, child->GetStateFlags() | byPosition);
  if (mask & kAurMenuTextChanged) {
    aur::tstring text = child->GetText();
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    if (!text.empty() && text[0] == L'@') {
      // "@" marks the default entry; it is not shown.
      text.erase(0, 1);
      info.fMask |= MIIM_STATE;
      info.fState = MFS_DEFAULT;
    }
    info.dwTypeData = text.data();
    info.cch = static_cast<UINT>(text.size());
    ::SetMenuItemInfoW(m_menu, address, byPosition != 0, &info);
  }
  if ((mask & kAurMenuCheckedChanged) && item)
    ::CheckMenuItem(m_menu, address, child->IsChecked() ? MF_CHECKED : MF_UNCHECKED);
}

// Returns the chosen command id, or 0 if nothing was chosen. TPM_RETURNCMD makes Windows return
// the id instead of sending WM_COMMAND, so the command is run here.
UINT CAurPopupMenu::TrackPopup(HWND window, POINT point, bool clientCoordinates, bool focusWindow)
{
  Create();
  POINT screen = point;
  if (clientCoordinates)
    ::ClientToScreen(window, &screen);
  // Opening handlers run before the images are loaded, so items they add get their images too.
  RaiseOpening();
  UINT command = 0;
  if (CAurCommandBar *bar = GetAppContext()->GetMenuBar()) {
    bar->UpdateMenuImages(this);
    command = bar->TrackPopupMenu(m_menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, nullptr);
  } else {
    // Without a registered command bar the menu is still shown, plainly, owned by the window.
    command = static_cast<UINT>(
        ::TrackPopupMenuEx(m_menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, window, nullptr));
  }
  if (command != 0) {
    // Focus moves before the command runs, so the action finds the window focused.
    if (focusWindow)
      ::SetFocus(window);
    int result = -1;
    OnCommand(command, &result, &screen);
  }
  RaiseClosed();
  return command;
}

// Takes ownership of the child. Its order must be set beforehand, since the place is searched in a
// list sorted by order.
void CAurPopupMenu::Add(CAurMenu *child, bool updateSeparators)
{
  if (!child || child == this)
    return;
  // A child added again moves to its place; one of another popup leaves that popup first.
  if (CAurPopupMenu *old = child->GetParent())
    old->Remove(child, false);
  // Goes behind siblings of equal order: with orders 10, 20, 20, 30, a new 20 lands at index 3.
  auto place = std::upper_bound(m_children.begin(), m_children.end(), child->GetOrder(),
                                [](int32_t order, CAurMenu *sibling) { return order < sibling->GetOrder(); });
  m_children.insert(place, child);
  // The parent and the place in the list must be set before Create, which uses both to position
  // the native entry.
  child->SetParent(this);
  if (m_menu)
    child->Create();
  if (updateSeparators)
    UpdateSeparators();
}

// Only detaches the child; the caller then owns it and must delete it or add it elsewhere.
bool CAurPopupMenu::Remove(CAurMenu *child, bool updateSeparators)
{
  auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found == m_children.end())
    return false;
  // Destroy comes before the parent is cleared, because a popup reaches its native entry through
  // the parent.
  child->Destroy();
  child->SetParent(nullptr);
  m_children.erase(std::find(m_children.begin(), m_children.end(), child));
  if (updateSeparators)
    UpdateSeparators();
  return true;
}

void CAurPopupMenu::DeleteAll()
{
  std::vector<CAurMenu *> children;
  children.swap(m_children);
  for (CAurMenu *child : children) {
    // A popup's entry is still found with m_children already empty, since IndexOf searches the
    // native menu.
    child->Destroy();
    child->SetParent(nullptr);
    delete child;
  }
  UpdateSeparators();
}

// Leaves the source unchanged and works on copies. An item whose id is already among the direct
// children is skipped, and popups with the same text are merged into one, level by level.
void CAurPopupMenu::Merge(CAurMenu *other)
{
  CAurPopupMenu *source = other ? other->AsPopupMenu() : nullptr;
  if (!source || source == this)
    return;
  Opening.AddClonesOf(source->Opening);
  Closed.AddClonesOf(source->Closed);
  for (CAurMenu *child : std::vector<CAurMenu *>(source->m_children)) {
    if (CAurMenuItem *item = child->AsMenuItem()) {
      if (FindItemById(item->GetCommandId()))
        continue;
      auto *copy = new CAurMenuItem(*item);
      // One more than the source's order puts the copy behind this popup's own entries: a source
      // item of order 20 becomes 21 and follows those of 20 and 21.
      copy->SetOrder(item->GetOrder() + 1);
      copy->MarkMergedCopy();
      Add(copy, false);
    } else if (CAurPopupMenu *popup = child->AsPopupMenu()) {
      CAurPopupMenu *target = FindPopupByText(popup->GetText());
      if (!target) {
        target = new CAurPopupMenu(*popup);
        target->SetOrder(popup->GetOrder() + 1);
        target->MarkMergedCopy();
        Add(target, false);
      }
      target->Merge(popup);
    }
  }
  UpdateSeparators();
}

// Undoes Merge when given the same source, matching items by id and popups by text, so neither
// should have changed in between.
void CAurPopupMenu::Unmerge(CAurMenu *other)
{
  CAurPopupMenu *source = other ? other->AsPopupMenu() : nullptr;
  if (!source || source == this)
    return;
  Closed.RemoveEqualTo(source->Closed);
  Opening.RemoveEqualTo(source->Opening);
  for (CAurMenu *child : std::vector<CAurMenu *>(source->m_children)) {
    if (CAurMenuItem *item = child->AsMenuItem()) {
      // Only the copy that Merge added goes; an item of this popup's own with the same id stays.
      for (CAurMenu *mine : std::vector<CAurMenu *>(m_children)) {
        CAurMenuItem *candidate = mine->AsMenuItem();
        if (candidate && candidate->IsMergedCopy() && candidate->GetCommandId() == item->GetCommandId()) {
          Remove(candidate, false);
          delete candidate;
          break;
        }
      }
    } else if (CAurPopupMenu *popup = child->AsPopupMenu()) {
      CAurPopupMenu *target = FindPopupByText(popup->GetText());
      if (!target)
        continue;
      target->Unmerge(popup);
      // Checked after the nested unmerge has emptied it. A popup of this menu's own stays even
      // when empty, and so does a merged one that still has children.
      if (target->GetChildCount() == 0 && target->IsMergedCopy()) {
        Remove(target, false);
        delete target;
      }
    }
  }
  UpdateSeparators();
}

// A click handler that returns true replaces the action. False means nothing here handled the
// command: the id is unknown, or the action is absent, disabled or itself returned false.
bool CAurPopupMenu::OnCommand(UINT command, int *, const POINT *point)
{
  CAurMenu *found = FindById(command);
  CAurMenuItem *item = found ? found->AsMenuItem() : nullptr;
  if (!item)
    return false;
  if (item->RaiseClick())
    return true;
  IAurAction *action = item->GetAction();
  if (!action || !action->IsEnabled())
    return false;
  return point ? action->ExecuteAt(*point) : action->Execute();
}

bool CAurPopupMenu::OnInitMenuPopup(HMENU menu)
{
  // The null test matters because a popup not yet created has a null m_menu and would otherwise
  // match a null handle.
  if (menu && menu == m_menu) {
    Opening.Raise(CWin32Args(nullptr));
    return true;
  }
  for (CAurMenu *child : std::vector<CAurMenu *>(m_children))
    if (CAurPopupMenu *popup = child->AsPopupMenu())
      if (popup->OnInitMenuPopup(menu))
        return true;
  return false;
}

CAurMenu *CAurPopupMenu::GetChild(int index) const
{
  if (index < 0 || index >= GetChildCount())
    return nullptr;
  return m_children[static_cast<size_t>(index)];
}

CAurMenu *CAurPopupMenu::GetNextChild(CAurMenu *child) const
{
  auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found == m_children.end() || found + 1 == m_children.end())
    return nullptr;
  return *(found + 1);
}

CAurMenu *CAurPopupMenu::GetPreviousChild(CAurMenu *child) const
{
  auto found = std::find(m_children.begin(), m_children.end(), child);
  if (found == m_children.end() || found == m_children.begin())
    return nullptr;
  return *(found - 1);
}

// Gives the position in the native menu, separators included, or -1 without an entry. With the
// entries A, separator, B, child B has index 1 in the list but position 2 here.
int CAurPopupMenu::IndexOf(CAurMenu *child)
{
  if (!m_menu || !child)
    return -1;
  CAurMenuItem *item = child->AsMenuItem();
  const int count = ::GetMenuItemCount(m_menu);
  for (int position = 0; position < count; ++position) {
    const MENUITEMINFOW info = ReadEntry(m_menu, position);
    if (info.fType & MFT_SEPARATOR)
      continue;
    // The submenu test keeps an item's id from matching a popup's entry, and a popup without a
    // handle from matching a plain entry.
    if (item ? (!info.hSubMenu && info.wID == item->GetCommandId())
             : (info.hSubMenu && info.hSubMenu == child->GetHandle()))
      return position;
  }
  return -1;
}

CAurMenuItem *CAurPopupMenu::FindItemById(UINT command) const
{
  for (CAurMenu *child : m_children)
    if (CAurMenuItem *item = child->AsMenuItem())
      if (item->GetCommandId() == command)
        return item;
  return nullptr;
}

CAurPopupMenu *CAurPopupMenu::FindPopupByText(const aur::tstring &text) const
{
  for (CAurMenu *child : m_children)
    if (CAurPopupMenu *popup = child->AsPopupMenu())
      if (popup->GetText() == text)
        return popup;
  return nullptr;
}

CAurPopupMenu *CAurPopupMenu::FindPopupByTextId(int textId) const
{
  for (CAurMenu *child : m_children)
    if (CAurPopupMenu *popup = child->AsPopupMenu())
      if (popup->GetCaptionId() == textId)
        return popup;
  return nullptr;
}

CAurMenuItem *CAurPopupMenu::GetItemAt(int position) const
{
  if (!m_menu || position < 0 || position >= ::GetMenuItemCount(m_menu))
    return nullptr;
  const MENUITEMINFOW info = ReadEntry(m_menu, position);
  if (info.fType & MFT_SEPARATOR)
    return nullptr;
  return FindItemById(info.wID);
}

// Walks a snapshot, so the function may add or remove children, but it must not delete one that is
// still to be visited.
void CAurPopupMenu::ForEach(const std::function<void(CAurMenu *)> &function) const
{
  for (CAurMenu *child : std::vector<CAurMenu *>(m_children))
    function(child);
}

// Removes every separator and sets them anew from the children's flags, so it can run after any
// change. If A wants one after it and C one before it, A, B, C becomes A, separator, B, separator,
// C.
void CAurPopupMenu::UpdateSeparators()
{
  if (!m_menu)
    return;
  for (int position = 0; position < ::GetMenuItemCount(m_menu);) {
    // After a removal the next entry moves into this position, so the position must not advance.
    if (IsSeparatorAt(m_menu, position))
      ::RemoveMenu(m_menu, static_cast<UINT>(position), MF_BYPOSITION);
    else
      ++position;
  }
  CAurMenu *previous = nullptr;
  for (CAurMenu *child : m_children) {
    if (child->HasSeparatorBefore() || (previous && previous->HasSeparatorAfter())) {
      const int position = IndexOf(child);
      // Position 0 is excluded so that the menu never starts with a separator; a child without an
      // entry gives -1 and is skipped.
      if (position > 0 && position < ::GetMenuItemCount(m_menu) && !IsSeparatorAt(m_menu, position - 1))
        ::InsertMenuW(m_menu, static_cast<UINT>(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    previous = child;
  }
  // A separator-after flag of the last entry, or of the one before a child without an entry,
  // never leaves a separator at the end.
  const int count = ::GetMenuItemCount(m_menu);
  if (count > 0 && IsSeparatorAt(m_menu, count - 1))
    ::RemoveMenu(m_menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
}

// Raises the event for the whole subtree, parent first. The children are read afterwards, so
// popups added by this popup's own handlers are included.
void CAurPopupMenu::RaiseOpening()
{
  Opening.Raise(CWin32Args(nullptr));
  for (CAurMenu *child : std::vector<CAurMenu *>(m_children))
    if (CAurPopupMenu *popup = child->AsPopupMenu())
      popup->RaiseOpening();
}

void CAurPopupMenu::RaiseClosed()
{
  Closed.Raise(CWin32Args(nullptr));
  for (CAurMenu *child : std::vector<CAurMenu *>(m_children))
    if (CAurPopupMenu *popup = child->AsPopupMenu())
      popup->RaiseClosed();
}

// ---- CAurMenuBar ----

bool CAurMenuBar::RemoveRecursive(CAurPopupMenu *root, CAurMenu *menu)
{
  // A child that is no popup arrives here as a null root, which ends the descent.
  if (!root || !menu)
    return false;
  bool matched = false;
  bool removed = false;
  root->ForEach([&](CAurMenu *child) {
    if (child == menu)
      matched = true;
    else if (!removed)
      removed = RemoveRecursive(child->AsPopupMenu(), menu);
  });
  // Removal waits until the walk is over. The menu is only detached, not deleted, and the
  // separators of the popup that held it are rebuilt.
  if (matched)
    removed = root->Remove(menu, true);
  return removed;
}
