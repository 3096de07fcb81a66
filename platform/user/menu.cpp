// The menus behind HMENU handles: creation, items and their states. Menus belong to no thread;
// one lock guards the table and no window procedure is called while it is held.
#include "menu.h"

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string.h>

namespace aur::platform::user {

namespace {

// Keeps one process-wide table from handle values to menus and builds the menu calls on it. A call
// typically takes the table's lock, turns the handle into a Menu with FindLocked and the item into
// a Place with LocateLocked or ItemLocked, then reads or edits the MenuItem in place. Submenus are
// held by handle, not by pointer, so one that has been destroyed is simply not found. The lock is
// not recursive: the functions named Locked expect it held, while NewMenu and the exported calls
// take it themselves and must be called without it.
struct Menu
{
  bool popup{false};
  UINT defaultItem{static_cast<UINT>(-1)}; // by position
  std::vector<MenuItem> items;
};

// The lock guards the three members after it. A Menu pointer taken from the table is good only
// while the lock stays held, since DestroyLocked frees the menu.
struct MenuTable
{
  std::mutex lock;
  std::map<UINT_PTR, std::unique_ptr<Menu>> menus;
  // Handles count up in steps of 4 (0x10010, 0x10014, ...) and are not handed out again after a
  // menu is destroyed, so a stale handle does not reach a newer menu.
  UINT_PTR next{0x10010};
  // The copy made by GetSystemMenu for each window. An entry can outlive its menu when the program
  // destroys it, so the handle is looked up again before it is returned.
  std::map<HWND, HMENU> systemMenus;
};

// A function-local static is built on first use, so the table is ready even for a call made during
// static initialisation.
MenuTable &Table()
{
  static MenuTable table;
  return table;
}

// Under the table's lock.
Menu *FindLocked(HMENU handle)
{
  // Null and unknown handles both end here as nullptr; no error is set, which is left to the
  // caller.
  auto found = Table().menus.find(reinterpret_cast<UINT_PTR>(handle));
  return found == Table().menus.end() ? nullptr : found->second.get();
}

HMENU NewMenu(bool popup)
{
  MenuTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const UINT_PTR handle = table.next;
  table.next += 4;
  auto menu = std::make_unique<Menu>();
  menu->popup = popup;
  table.menus.emplace(handle, std::move(menu));
  return reinterpret_cast<HMENU>(handle);
}

// Where an item was found. A null menu means nowhere, and the index counts only with a menu. The
// menu can be a submenu of the one searched, so callers must edit through this pointer. It goes
// stale once the items change or the lock is released.
struct Place
{
  Menu *menu{nullptr};
  size_t index{0};
};

// The item by position, or by command id anywhere in the menu and its submenus.
Place LocateLocked(Menu *menu, UINT item, bool byPosition, int depth = 0)
{
  // The null test also covers submenu handles whose menu is gone. The depth limit ends the
  // recursion when a menu can be reached from itself.
  if (!menu || depth > 16)
    return {};
  // A position counts only within this menu; submenus are not entered.
  if (byPosition)
    return item < menu->items.size() ? Place{menu, item} : Place{};
  // The search goes depth first in item order. An id inside an earlier submenu therefore wins over
  // the same id further down in this menu.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem &entry = menu->items[i];
    if (entry.subMenu) {
      if (Place inner = LocateLocked(FindLocked(entry.subMenu), item, false, depth + 1); inner.menu)
        return inner;
      // The submenu's contents were tried first, so a popup entry with id 5 yields to an item with
      // id 5 inside it.
      if (entry.id == item)
        return Place{menu, i};
    } else if (entry.id == item && !(entry.type & MFT_SEPARATOR)) {
      // Separators are passed over, so looking for command 0 does not land on a separator that was
      // added with id 0.
      return Place{menu, i};
    }
  }
  return {};
}

// The item of the menu by position or command, or no place with the error set: the handle is
// no menu or the menu has no such item (lock held).
Place ItemLocked(HMENU handle, UINT item, bool byPosition)
{
  Menu *menu = FindLocked(handle);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return {};
  }
  Place place = LocateLocked(menu, item, byPosition);
  if (!place.menu)
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return place;
}

// Destroys the menu and the submenus it holds, under the lock.
void DestroyLocked(HMENU handle, int depth = 0)
{
  auto found = Table().menus.find(reinterpret_cast<UINT_PTR>(handle));
  if (found == Table().menus.end() || depth > 16)
    return;
  // The menu leaves the table before its submenus are visited. A submenu that leads back to it
  // finds no entry and stops, and the item list stays alive for the loop below.
  std::unique_ptr<Menu> menu = std::move(found->second);
  Table().menus.erase(found);
  for (const MenuItem &item : menu->items)
    if (item.subMenu)
      DestroyLocked(item.subMenu, depth + 1);
}

// The item that the legacy flags describe; false on a bad combination.
bool ItemFromFlags(UINT flags, UINT_PTR idOrMenu, LPCWSTR content, MenuItem &item)
{
  // Needs the table's lock, because the popup case looks the submenu up. The item starts from
  // defaults, so nothing of its earlier content survives.
  item = MenuItem{};
  // MF_ and MFS_ state bits have the same values; MFS_GRAYED is MF_GRAYED and MF_DISABLED
  // together.
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  item.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  if (flags & MF_POPUP) {
    // With MF_POPUP the argument is the submenu's handle instead of a command id, and it must name
    // a living menu.
    HMENU sub = reinterpret_cast<HMENU>(idOrMenu);
    if (!FindLocked(sub))
      return false;
    item.subMenu = sub;
    item.id = static_cast<UINT>(idOrMenu);
  } else {
    item.id = static_cast<UINT>(idOrMenu);
  }
  // The first matching kind wins: separator, owner-drawn, bitmap, then text. Only the text case
  // reads content as a string; the owner-drawn and bitmap cases store the pointer value itself.
  if (flags & MF_SEPARATOR) {
    item.type |= MFT_SEPARATOR;
  } else if (flags & MF_OWNERDRAW) {
    item.type |= MFT_OWNERDRAW;
    item.data = reinterpret_cast<ULONG_PTR>(content);
  } else if (flags & MF_BITMAP) {
    item.type |= MFT_BITMAP;
    item.bitmap = reinterpret_cast<HBITMAP>(const_cast<LPWSTR>(content));
  } else if (content) {
    item.text = content;
  } else {
    item.type |= MFT_SEPARATOR; // a string item without text is a separator
  }
  return true;
}

// Accepts the full structure and the shorter form that ends just before hbmpItem. GetMenuItemInfoW
// must not write that last field for the shorter form.
bool ValidInfoSize(UINT size)
{
  return size == sizeof(MENUITEMINFOW) || size == offsetof(MENUITEMINFOW, hbmpItem);
}

// Applies the fields that fMask names; false (nothing changed) when a field is invalid.
bool ApplyInfoLocked(MenuItem &item, const MENUITEMINFOW &info)
{
  // All edits go to a copy that replaces the item only at the end, so a return of false leaves the
  // original as it was. The lock must be held for the submenu check.
  MenuItem changed = item;
  // MIIM_TYPE is the older combined form, in which fType decides whether dwTypeData is a bitmap
  // handle or a string. It cannot be mixed with the separate type, string and bitmap masks.
  if (info.fMask & MIIM_TYPE) {
    if (info.fMask & (MIIM_STRING | MIIM_FTYPE | MIIM_BITMAP))
      return false;
    changed.type = info.fType;
    changed.text.clear();
    changed.bitmap = nullptr;
    if (info.fType & MFT_BITMAP)
      changed.bitmap = reinterpret_cast<HBITMAP>(info.dwTypeData);
    else if (!(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && info.dwTypeData)
      changed.text = info.dwTypeData;
  }
  // The bitmap bit is kept from the item and cannot be set or cleared here: type 0x4 (MFT_BITMAP)
  // given fType 0x200 becomes 0x204.
  if (info.fMask & MIIM_FTYPE)
    changed.type = (info.fType & ~MFT_BITMAP) | (changed.type & MFT_BITMAP);
  // Comes after MIIM_FTYPE on purpose: when both are given with MFT_SEPARATOR, the string wins and
  // the item ends up as text.
  if (info.fMask & MIIM_STRING) {
    changed.text = info.dwTypeData ? info.dwTypeData : L"";
    changed.type &= ~(MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP);
  }
  if (info.fMask & MIIM_BITMAP)
    changed.bitmap = info.hbmpItem;
  // The state is replaced, not merged: an fState of 0 clears the check mark and the grey state.
  if (info.fMask & MIIM_STATE)
    changed.state = info.fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  if (info.fMask & MIIM_ID)
    changed.id = info.wID;
  if (info.fMask & MIIM_SUBMENU) {
    if (info.hSubMenu && !FindLocked(info.hSubMenu))
      return false;
    // The submenu held before is only detached; it stays in the table under its own handle.
    changed.subMenu = info.hSubMenu;
  }
  if (info.fMask & MIIM_CHECKMARKS) {
    changed.checkedBitmap = info.hbmpChecked;
    changed.uncheckedBitmap = info.hbmpUnchecked;
  }
  if (info.fMask & MIIM_DATA)
    changed.data = info.dwItemData;
  item = std::move(changed);
  return true;
}

// Sets the error and returns FALSE in one expression, for the calls that answer BOOL.
BOOL Fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

// Inserts before the item at the position (past the end appends) or before the item with the
// command id, in whichever submenu holds it; -1 by command appends.
BOOL InsertLocked(Menu *menu, UINT item, bool byPosition, MenuItem entry)
{
  Menu *target = menu;
  // Appending is the starting point; it stands when the item is -1 by command.
  size_t index = menu->items.size();
  if (byPosition) {
    // AppendMenuW passes -1 as the position, which as a UINT is the largest value and is cut to
    // the item count: with three items the index is 3.
    index = std::min<size_t>(item, menu->items.size());
  } else if (item != static_cast<UINT>(-1)) {
    Place place = LocateLocked(menu, item, false);
    if (!place.menu)
      return Fail(ERROR_MENU_ITEM_NOT_FOUND);
    // The new entry goes into the submenu that holds the command, not into the menu that was
    // named.
    target = place.menu;
    index = place.index;
  }
  target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
  return TRUE;
}

// The old state of a changed item (MF_ bits), or -1 when there is no such item.
template <class F> DWORD ChangeState(HMENU handle, UINT item, UINT flags, F &&change)
{
  // The callback runs with the lock held, so it must not call any menu function that takes it.
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = ItemLocked(handle, item, (flags & MF_BYPOSITION) != 0);
  if (!place.menu)
    return static_cast<DWORD>(-1);
  MenuItem &entry = place.menu->items[place.index];
  const DWORD old = entry.state;
  change(entry);
  return old;
}

} // namespace

// Hands out a copy so that layout, drawing and tracking can work without the lock. On an unknown
// handle the caller's vector is left alone.
bool ReadMenuItems(HMENU handle, std::vector<MenuItem> &items)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(handle);
  if (!menu)
    return false;
  items = menu->items;
  // The default item is a position kept on the menu, so it is marked in the copy here. The value
  // -1 equals no index and marks nothing.
  for (size_t i = 0; i < items.size(); ++i)
    if (i == menu->defaultItem)
      items[i].state |= MFS_DEFAULT;
  return true;
}

bool IsPopupMenu(HMENU handle)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(handle);
  return menu && menu->popup;
}

// Finds the first '&' followed by something other than '&', and looks no further than the tab.
// "&Close\tAlt+F4" gives 'C'; in "A && &B" the pair is skipped as a literal ampersand and 'B' is
// found.
wchar_t MnemonicOf(const std::wstring &text)
{
  // Comparing i + 1 keeps text[i + 1] in range, skips a lone '&' at the end, and does not
  // underflow on an empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'\t')
      break;
    if (text[i] == L'&') {
      if (text[i + 1] != L'&')
        return static_cast<wchar_t>(std::towupper(text[i + 1]));
      ++i;
    }
  }
  return 0;
}

} // namespace aur::platform::user

using namespace aur::platform::user;

extern "C" {

HMENU WINAPI CreateMenu(void)
{
  return NewMenu(false);
}

HMENU WINAPI CreatePopupMenu(void)
{
  return NewMenu(true);
}

// Takes the submenus along. Parents and windows that still hold one of the handles are not told;
// later lookups of it find nothing.
BOOL WINAPI DestroyMenu(HMENU hMenu)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  if (!FindLocked(hMenu))
    return Fail(ERROR_INVALID_MENU_HANDLE);
  DestroyLocked(hMenu);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  return FindLocked(hMenu) != nullptr;
}

BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hMenu);
  if (!menu)
    return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuItem item;
  // The item is built completely before the insertion, so a bad submenu handle leaves the menu
  // unchanged.
  if (!ItemFromFlags(uFlags, uIDNewItem, lpNewItem, item))
    return Fail(ERROR_INVALID_MENU_HANDLE);
  return InsertLocked(menu, uPosition, (uFlags & MF_BYPOSITION) != 0, std::move(item));
}

// Forces MF_BYPOSITION with the position -1, which InsertLocked cuts to the end. It takes no lock
// itself because InsertMenuW does.
BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
  return InsertMenuW(hMenu, static_cast<UINT>(-1), (uFlags & ~MF_BYPOSITION) | MF_BYPOSITION, uIDNewItem,
                     lpNewItem);
}

BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = ItemLocked(hMnu, uPosition, (uFlags & MF_BYPOSITION) != 0);
  if (!place.menu)
    return FALSE;
  MenuItem item;
  if (!ItemFromFlags(uFlags, uIDNewItem, lpNewItem, item))
    return Fail(ERROR_INVALID_MENU_HANDLE);
  // The whole item is replaced, including its check bitmaps and state. A submenu it held is
  // detached but not destroyed.
  place.menu->items[place.index] = std::move(item);
  return TRUE;
}

BOOL WINAPI InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi)
{
  if (!lpmi || !ValidInfoSize(lpmi->cbSize))
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hmenu);
  if (!menu)
    return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuItem entry;
  if (!ApplyInfoLocked(entry, *lpmi))
    return Fail(ERROR_INVALID_PARAMETER);
  return InsertLocked(menu, item, fByPosition != FALSE, std::move(entry));
}

BOOL WINAPI SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii)
{
  if (!lpmii || !ValidInfoSize(lpmii->cbSize))
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = ItemLocked(hmenu, item, fByPositon != FALSE);
  if (!place.menu)
    return FALSE;
  if (!ApplyInfoLocked(place.menu->items[place.index], *lpmii))
    return Fail(ERROR_INVALID_PARAMETER);
  // The position goes to the menu that really holds the item, which may be a submenu when the item
  // was named by command.
  if ((lpmii->fMask & MIIM_STATE) && (lpmii->fState & MFS_DEFAULT))
    place.menu->defaultItem = static_cast<UINT>(place.index);
  return TRUE;
}

BOOL WINAPI GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii)
{
  if (!lpmii || !ValidInfoSize(lpmii->cbSize))
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = ItemLocked(hmenu, item, fByPosition != FALSE);
  if (!place.menu)
    return FALSE;
  const MenuItem &entry = place.menu->items[place.index];
  const UINT mask = lpmii->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE))
    lpmii->fType = entry.type;
  if (mask & MIIM_STATE)
    lpmii->fState = entry.state | (place.index == place.menu->defaultItem ? MFS_DEFAULT : 0);
  if (mask & MIIM_ID)
    lpmii->wID = entry.id;
  if (mask & MIIM_SUBMENU)
    lpmii->hSubMenu = entry.subMenu;
  if (mask & MIIM_CHECKMARKS) {
    lpmii->hbmpChecked = entry.checkedBitmap;
    lpmii->hbmpUnchecked = entry.uncheckedBitmap;
  }
  if (mask & MIIM_DATA)
    lpmii->dwItemData = entry.data;
  // The shorter structure ends before hbmpItem, so writing it would run past the caller's memory.
  if ((mask & MIIM_BITMAP) && lpmii->cbSize == sizeof(MENUITEMINFOW))
    lpmii->hbmpItem = entry.bitmap;
  const bool textItem = !(entry.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP));
  if ((mask & MIIM_TYPE) && !textItem) {
    // Here dwTypeData is itself the answer, the bitmap handle or the owner's data; nothing is
    // written through the pointer.
    if (entry.type & MFT_BITMAP)
      lpmii->dwTypeData = reinterpret_cast<LPWSTR>(entry.bitmap);
    else if (entry.type & MFT_OWNERDRAW)
      lpmii->dwTypeData = reinterpret_cast<LPWSTR>(entry.data);
    lpmii->cch = 0;
  } else if (mask & (MIIM_TYPE | MIIM_STRING)) {
    // The text is copied, cut to the buffer with its terminator; cch answers the full length.
    if (lpmii->dwTypeData && lpmii->cch > 0) {
      // One place is kept for the terminator: "&Close" with a cch of 4 copies "&Cl" and then
      // answers cch 6.
      const size_t count = std::min<size_t>(entry.text.size(), lpmii->cch - 1);
      wmemcpy(lpmii->dwTypeData, entry.text.data(), count);
      lpmii->dwTypeData[count] = 0;
    }
    // A caller can ask first with a null buffer, then allocate this length plus one and ask again.
    lpmii->cch = static_cast<UINT>(entry.text.size());
  }
  return TRUE;
}

// Takes the item out but leaves its submenu alive, which is how it differs from DeleteMenu.
BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = ItemLocked(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0);
  if (!place.menu)
    return FALSE;
  place.menu->items.erase(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index));
  // Keeps the default on the same item: with default 3, removing item 1 makes it 2, and removing
  // item 3 leaves none.
  if (place.menu->defaultItem == place.index)
    place.menu->defaultItem = static_cast<UINT>(-1);
  else if (place.menu->defaultItem != static_cast<UINT>(-1) && place.menu->defaultItem > place.index)
    --place.menu->defaultItem;
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
  HMENU sub = nullptr;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    // The submenu must be read before RemoveMenu erases the item. A failed lookup is not reported
    // here because RemoveMenu sets the error. The block ends first, as RemoveMenu and DestroyMenu
    // both take the lock.
    Place place = LocateLocked(FindLocked(hMenu), uPosition, (uFlags & MF_BYPOSITION) != 0);
    if (place.menu)
      sub = place.menu->items[place.index].subMenu;
  }
  if (!RemoveMenu(hMenu, uPosition, uFlags))
    return FALSE;
  if (sub)
    DestroyMenu(sub);
  return TRUE;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
  const DWORD old = ChangeState(hMenu, uIDEnableItem, uEnable, [&](MenuItem &item) {
    // Both disabling bits are cleared and then set from the argument. MF_ENABLED is 0, so enabling
    // a greyed item (state 1) leaves 0 and returns the old 1.
    item.state = (item.state & ~MFS_GRAYED) | (uEnable & (MF_GRAYED | MF_DISABLED));
  });
  return old == static_cast<DWORD>(-1) ? -1 : static_cast<BOOL>(old & (MF_GRAYED | MF_DISABLED));
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
  const DWORD old = ChangeState(hMenu, uIDCheckItem, uCheck, [&](MenuItem &item) {
    item.state = (item.state & ~MFS_CHECKED) | (uCheck & MF_CHECKED);
  });
  return old == static_cast<DWORD>(-1) ? old : (old & MF_CHECKED);
}

BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hmenu);
  if (!menu)
    return Fail(ERROR_INVALID_MENU_HANDLE);
  const bool byPosition = (flags & MF_BYPOSITION) != 0;
  Place firstPlace = LocateLocked(menu, first, byPosition);
  Place lastPlace = LocateLocked(menu, last, byPosition);
  Place checkPlace = LocateLocked(menu, check, byPosition);
  // All three items must lie in one menu, with check between first and last. This is tested before
  // anything changes, so a refusal leaves the marks as they were.
  if (!firstPlace.menu || firstPlace.menu != lastPlace.menu || firstPlace.index > lastPlace.index ||
      checkPlace.menu != firstPlace.menu || checkPlace.index < firstPlace.index ||
      checkPlace.index > lastPlace.index)
    return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  for (size_t i = firstPlace.index; i <= lastPlace.index; ++i) {
    MenuItem &item = firstPlace.menu->items[i];
    if (item.type & MFT_SEPARATOR)
      continue;
    if (i == checkPlace.index) {
      item.state |= MFS_CHECKED;
      item.type |= MFT_RADIOCHECK;
    } else {
      // Only the check mark is cleared; an item that was once chosen keeps its radio type.
      item.state &= ~MFS_CHECKED;
    }
  }
  return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hMenu);
  if (!menu || nPos < 0 || static_cast<size_t>(nPos) >= menu->items.size())
    return nullptr;
  return menu->items[static_cast<size_t>(nPos)].subMenu;
}

int WINAPI GetMenuItemCount(HMENU hMenu)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hMenu);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->items.size());
}

// Answers -1 both for a bad position and for an item that opens a submenu.
UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hMenu);
  if (!menu || nPos < 0 || static_cast<size_t>(nPos) >= menu->items.size())
    return static_cast<UINT>(-1);
  const MenuItem &item = menu->items[static_cast<size_t>(nPos)];
  return item.subMenu ? static_cast<UINT>(-1) : item.id;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = ItemLocked(hMenu, uId, (uFlags & MF_BYPOSITION) != 0);
  if (!place.menu)
    return static_cast<UINT>(-1);
  const MenuItem &item = place.menu->items[place.index];
  UINT state = item.state | (item.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP | MFT_MENUBREAK |
                                          MFT_MENUBARBREAK | MFT_RIGHTJUSTIFY));
  if (place.index == place.menu->defaultItem)
    state |= MF_DEFAULT;
  if (item.subMenu) {
    // A popup answers its item count in the high byte.
    Menu *sub = FindLocked(item.subMenu);
    // Only the low byte is kept, which makes room for the count: a checked entry (0x8) whose
    // submenu has three items gives 0x8 + 0x10 + 0x300 = 0x318.
    state = (state & 0xFF) | MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return state;
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Place place = LocateLocked(FindLocked(hMenu), uIDItem, (flags & MF_BYPOSITION) != 0);
  if (!place.menu)
    return 0;
  const std::wstring &text = place.menu->items[place.index].text;
  // Without a usable buffer the full length is returned; otherwise the number of characters
  // copied. "Exit" with cchMax 3 gives "Ex" and 2.
  if (!lpString || cchMax <= 0)
    return static_cast<int>(text.size());
  const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(cchMax) - 1);
  wmemcpy(lpString, text.data(), count);
  lpString[count] = 0;
  return static_cast<int>(count);
}

BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hMenu);
  if (!menu)
    return Fail(ERROR_INVALID_MENU_HANDLE);
  if (uItem == static_cast<UINT>(-1)) {
    menu->defaultItem = static_cast<UINT>(-1);
    return TRUE;
  }
  Place place = LocateLocked(menu, uItem, fByPos != FALSE);
  if (!place.menu || place.menu != menu) // by command: only this menu's own items
    return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  menu->defaultItem = static_cast<UINT>(place.index);
  return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  Menu *menu = FindLocked(hMenu);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return static_cast<UINT>(-1);
  }
  // The value -1 is the largest UINT, so this one test covers both no default and a position past
  // the end.
  if (menu->defaultItem >= menu->items.size())
    return static_cast<UINT>(-1);
  const MenuItem &item = menu->items[menu->defaultItem];
  if ((item.state & MFS_GRAYED) && !(gmdiFlags & GMDI_USEDISABLED))
    return static_cast<UINT>(-1);
  return fByPos ? menu->defaultItem : item.id;
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HMENU old = nullptr;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto found = Table().systemMenus.find(hWnd);
    if (found != Table().systemMenus.end()) {
      // A handle that the program has destroyed fails this lookup, and a new menu is built below.
      if (!bRevert && FindLocked(found->second))
        return found->second;
      old = found->second;
      Table().systemMenus.erase(found);
    }
  }
  // DestroyMenu takes the lock, so this waits until the block above has released it.
  if (old)
    DestroyMenu(old);
  if (bRevert)
    return nullptr;
  // The window's own copy of the standard system menu.
  HMENU menu = CreatePopupMenu();
  // The grey states reflect the style at the moment of creation only; TrackSystemMenu sets them
  // again each time it opens the menu.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hWnd, GWL_STYLE));
  const UINT size = (style & WS_THICKFRAME) ? MF_ENABLED : MF_GRAYED;
  AppendMenuW(menu, MF_STRING, SC_RESTORE, L"&Restore");
  AppendMenuW(menu, MF_STRING, SC_MOVE, L"&Move");
  AppendMenuW(menu, MF_STRING | size, SC_SIZE, L"&Size");
  AppendMenuW(menu, MF_STRING | ((style & WS_MINIMIZEBOX) ? MF_ENABLED : MF_GRAYED), SC_MINIMIZE,
              L"Mi&nimize");
  AppendMenuW(menu, MF_STRING | ((style & WS_MAXIMIZEBOX) ? MF_ENABLED : MF_GRAYED), SC_MAXIMIZE,
              L"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
  SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
  // Locked only now, because the calls that create and fill the menu each take the lock
  // themselves.
  std::lock_guard<std::mutex> guard(Table().lock);
  Table().systemMenus[hWnd] = menu;
  return menu;
}

} // extern "C"
