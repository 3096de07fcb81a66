// The menu handle wrapper: CMenu owns its menu (destroyed with the object), CMenuHandle does
// not.
#pragma once

#include "atlapp.h"
#include "windows.h"

namespace WTL {

// Holds one menu handle and forwards its calls to the Win32 menu functions, with t_bManaged
// deciding who destroys the menu. With true, the destructor and Attach destroy the held menu and
// copying is deleted, so that two objects do not destroy the same handle. With false, objects may
// share a handle, and it lives until DestroyMenu is called. The create methods and assignment from
// an HMENU go through Attach, so an owner gives up its earlier menu when it takes a new one.
template <bool t_bManaged> class CMenuT
{
public:
  HMENU m_hMenu;

  CMenuT(HMENU hMenu = nullptr) : m_hMenu(hMenu) {}
  ~CMenuT()
  {
    if (t_bManaged && m_hMenu)
      DestroyMenu();
  }
  // A handle copies freely; an owning menu does not.
  CMenuT(const CMenuT &other) requires(!t_bManaged) : m_hMenu(other.m_hMenu) {}
  CMenuT(const CMenuT &) requires(t_bManaged) = delete;
  CMenuT &operator=(const CMenuT &other) requires(!t_bManaged)
  {
    m_hMenu = other.m_hMenu;
    return *this;
  }
  CMenuT &operator=(const CMenuT &) requires(t_bManaged) = delete;
  CMenuT &operator=(HMENU hMenu)
  {
    Attach(hMenu);
    return *this;
  }

  void Attach(HMENU hMenuNew)
  {
    // Attaching the handle that is already held must not destroy it, or the object would keep a
    // dead menu.
    if (t_bManaged && m_hMenu && m_hMenu != hMenuNew)
      ::DestroyMenu(m_hMenu);
    m_hMenu = hMenuNew;
  }
  // Hands ownership to the caller: the destructor then finds null and destroys nothing.
  HMENU Detach()
  {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
  }
  operator HMENU() const { return m_hMenu; }
  bool IsNull() const { return m_hMenu == nullptr; }
  BOOL IsMenu() const { return ::IsMenu(m_hMenu); }

  BOOL CreateMenu()
  {
    // If creation fails, Attach still runs with null, so an owner has lost its earlier menu by
    // then.
    Attach(::CreateMenu());
    return m_hMenu != nullptr;
  }
  BOOL CreatePopupMenu()
  {
    Attach(::CreatePopupMenu());
    return m_hMenu != nullptr;
  }
  // Destroys the menu for a non-owning handle too. The member is cleared whatever the result, so a
  // second call returns FALSE.
  BOOL DestroyMenu()
  {
    if (!m_hMenu)
      return FALSE;
    const BOOL done = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return done;
  }

  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr)
  {
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL AppendMenu(UINT nFlags, HMENU hSubMenu, LPCWSTR lpszNewItem)
  {
    // MF_POPUP makes the system read the id parameter as a submenu handle, which is why the handle
    // is cast into that place.
    return ::AppendMenuW(m_hMenu, nFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(hSubMenu), lpszNewItem);
  }
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr)
  {
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL InsertMenu(UINT nPosition, UINT nFlags, HMENU hSubMenu, LPCWSTR lpszNewItem)
  {
    return ::InsertMenuW(m_hMenu, nPosition, nFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(hSubMenu),
                         lpszNewItem);
  }
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr)
  {
    return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL InsertMenuItem(UINT uItem, BOOL bByPosition, LPCMENUITEMINFOW lpmii)
  {
    return ::InsertMenuItemW(m_hMenu, uItem, bByPosition, lpmii);
  }
  BOOL GetMenuItemInfo(UINT uItem, BOOL bByPosition, LPMENUITEMINFOW lpmii) const
  {
    return ::GetMenuItemInfoW(m_hMenu, uItem, bByPosition, lpmii);
  }
  BOOL SetMenuItemInfo(UINT uItem, BOOL bByPosition, LPCMENUITEMINFOW lpmii)
  {
    return ::SetMenuItemInfoW(m_hMenu, uItem, bByPosition, lpmii);
  }
  // Detaches a submenu without destroying it, whereas DeleteMenu destroys the submenu along with
  // the item.
  BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
  BOOL DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
  {
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
  }
  DWORD CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
  {
    return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
  }
  BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
  {
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
  }
  // The default of -1 leaves the menu with no default item.
  BOOL SetMenuDefaultItem(UINT uItem = static_cast<UINT>(-1), BOOL bByPos = FALSE)
  {
    return ::SetMenuDefaultItem(m_hMenu, uItem, bByPos);
  }
  UINT GetMenuDefaultItem(BOOL bByPos = FALSE, UINT uFlags = 0) const
  {
    return ::GetMenuDefaultItem(m_hMenu, bByPos, uFlags);
  }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
  UINT GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
  int GetMenuString(UINT nIDItem, LPWSTR lpString, int nMaxCount, UINT nFlags) const
  {
    return ::GetMenuStringW(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
  }
  // Returned as a non-owning handle because the parent menu destroys its submenus. Null results
  // when the item opens no submenu.
  CMenuT<false> GetSubMenu(int nPos) const { return CMenuT<false>(::GetSubMenu(m_hMenu, nPos)); }
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, HWND hWnd, LPCRECT lpRect = nullptr)
  {
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, hWnd, lpRect);
  }
  BOOL TrackPopupMenuEx(UINT uFlags, int x, int y, HWND hWnd, LPTPMPARAMS lptpm = nullptr)
  {
    return ::TrackPopupMenuEx(m_hMenu, uFlags, x, y, hWnd, lptpm);
  }
};

typedef CMenuT<false> CMenuHandle;
typedef CMenuT<true> CMenu;

} // namespace WTL
