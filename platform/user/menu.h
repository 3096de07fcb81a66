// The menus behind HMENU handles, what the tracking loop and the drawing layer read of them,
// and the seam through which the drawing layer measures and paints menus.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

namespace aur::platform::user {

struct MenuItem
{
  UINT type{MFT_STRING}; // MFT_*
  UINT state{0};         // MFS_*
  UINT id{0};
  HMENU subMenu{nullptr};
  HBITMAP checkedBitmap{nullptr};
  HBITMAP uncheckedBitmap{nullptr};
  HBITMAP bitmap{nullptr};
  ULONG_PTR data{0};
  std::wstring text; // with its '&' mnemonic marks and a tab before the accelerator text
};

// A copy of a menu's items; false when the handle is no menu.
bool ReadMenuItems(HMENU menu, std::vector<MenuItem> &items);
bool IsPopupMenu(HMENU menu);

// The character after the item's '&' (upper case), or 0.
wchar_t MnemonicOf(const std::wstring &text);

// One item laid out: its rectangle (popup client or window coordinates) and what it shows.
struct MenuItemView
{
  MenuItem item;
  RECT rect{};
  bool selected{false};
};

struct MenuView
{
  HWND owner{nullptr}; // receives WM_DRAWITEM for owner-drawn items
  HMENU menu{nullptr};
  std::vector<MenuItemView> items;
  bool barActive{false}; // the menu bar is in menu mode: the selection shows pushed when open
  bool barOpen{false};
  // Where a popup's shortcut texts start (item coordinates): one left-aligned column after
  // the longest item text.
  int shortcutLeft{0};
};

// The layout of a popup menu's items or a menu bar's items, and its total size.
struct MenuDrawing
{
  // The extent of a text in the menu font (without '&' marks); the default is a fixed width.
  SIZE (*measureText)(const std::wstring &text, bool bold){nullptr};
  // Paints the popup window of a menu being tracked (WM_PAINT of its class).
  void (*paintPopup)(HWND popup, const MenuView &view){nullptr};
};
void SetMenuDrawing(const MenuDrawing &drawing);
const MenuDrawing &GetMenuDrawing();

// Lays out a popup menu's items from (0,0); sends WM_MEASUREITEM for owner-drawn ones.
SIZE LayoutPopupMenu(HWND owner, MenuView &view);
// The menu bar of a top-level window in window coordinates, its items laid out in it; false
// when the window shows no menu bar.
bool ReadMenuBar(HWND hwnd, MenuView &view, RECT &barRect);

// Runs the menu loop of a window's menu bar: from a click at a screen point, or from the
// keyboard (Alt, F10) with the mnemonic character typed with Alt (0 for none).
void TrackMenuBarByMouse(HWND hwnd, POINT screenPoint);
void TrackMenuBarByKey(HWND hwnd, wchar_t mnemonic);
// Shows the window's system menu below its caption's left end, its entries enabled for the
// window's state; the chosen command goes to the window as WM_SYSCOMMAND. Opened from the
// keyboard (Alt+Space) its first item is selected, so that Enter works at once.
void TrackSystemMenu(HWND hwnd, bool byKey);

} // namespace aur::platform::user
