// The menu loop: popup menus opened by TrackPopupMenuEx or from a window's menu bar, driven by
// the mouse and the keyboard while the loop holds the capture. Each open level is a popup
// window of the menu class; the drawing layer paints it from the view kept here.
#include "capture_loop.h"
#include "input_state.h"
#include "menu.h"
#include "nonclient.h"
#include "user_lock.h"
#include "window_class.h"
#include "window_record.h"

#include <algorithm>
#include <cwctype>
#include <mutex>

namespace aur::platform::user {

namespace {

// Lays out menus, opens each level as a topmost popup window and runs a modal loop until something
// is chosen or cancelled. TrackPopupMenuEx and TrackBar keep a Tracker on their stack and make it
// reachable through g_tracker for painting, ReadMenuBar and EndMenu. RunLoop feeds mouse messages
// to MouseMoved, ButtonDown and ButtonUp, and keys to Key and Mnemonic; these push or pop levels,
// or set done through Choose or Cancel. The chosen command is returned or posted only after
// g_tracker is cleared and the owner has been told that the loop ended.
constexpr wchar_t kMenuClass[] = L"#32768";
// The frame on each side of a popup: items start at this offset, and the window is twice this much
// wider than its items.
constexpr int kPopupBorder = 3;
constexpr int kSeparatorHeight = 9;
// Every text item leaves this room for the check mark on the left and kArrowColumn for the submenu
// arrow on the right.
constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 16;
// Counted in a popup's width only when at least one item has a shortcut text.
constexpr int kAccelGap = 20;
// Added on both sides of a bar text: "&File" at the default 7 per character is 28 wide, so its
// item takes 42.
constexpr int kBarItemPadding = 7;

// Both hooks are null until SetMenuDrawing fills them, so each use tests its hook first.
MenuDrawing &Drawing()
{
  static MenuDrawing drawing;
  return drawing;
}

// Drops the '&' marks before measuring: "&&" counts as one ampersand, and a lone '&' at the end is
// kept. Without a hook each character is 7 wide, so "&Open" measures 28 by 13.
SIZE MeasureText(const std::wstring &text, bool bold)
{
  std::wstring shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size())
      ++i;
    shown += text[i];
  }
  if (Drawing().measureText)
    return Drawing().measureText(shown, bold);
  return SIZE{static_cast<LONG>(shown.size() * 7), 13};
}

// One open popup. The selected index and the selected flags in the view say the same thing, and
// Select changes them together.
struct Level
{
  MenuView view;
  HWND window{nullptr};
  int selected{-1};
};

// The state of one run of the menu loop, living on the stack of the call that started it. Messages
// sent to the owner can re-enter this code and change it, above all done.
struct Tracker
{
  HWND owner{nullptr};
  UINT flags{0};
  // Cleared by TPM_NONOTIFY; Notify then sends nothing.
  bool notify{true};
  // Set by Choose and Cancel, and through EndMenu also from inside a message handler, so the loop
  // tests it again after calls that send messages.
  bool done{false};
  // Zero stands for no choice, so choosing an item whose id is 0 ends the loop without a command.
  UINT chosen{0};
  bool chosenSystem{false};
  // The menu bar when the loop runs for one: its window, menu and the item whose popup is
  // open (or selected, from the keyboard, with none open).
  HMENU bar{nullptr};
  int barSelected{-1};
  bool barOpen{false};
  // Outermost popup first, deepest last; each level after the first was opened from an item of the
  // one before it.
  std::vector<Level> levels;
  // The window holding the loop's capture while the loop runs.
  HWND captureWindow{nullptr};
};

// One per thread and non-null while a menu is tracked. TrackBar, TrackSystemMenu and
// TrackPopupMenuEx refuse to start when it is set.
thread_local Tracker *g_tracker = nullptr;

// Where the items of every open popup level are, whichever thread tracks it: the tracker
// itself belongs to its thread, but any thread (a test driving the menu, an accessibility
// reader) may ask GetMenuItemRect about an open menu.
struct OpenPopup
{
  DWORD threadId{0};
  HMENU menu{nullptr};
  HWND window{nullptr};
  std::vector<RECT> items; // popup client coordinates
};

std::mutex &OpenPopupsLock()
{
  static std::mutex *lock = new std::mutex; // threads may still close menus at exit
  return *lock;
}

// Guarded by OpenPopupsLock() and, like that lock, allocated without ever being freed.
std::vector<OpenPopup> &OpenPopups()
{
  static auto *popups = new std::vector<OpenPopup>;
  return *popups;
}

// The rectangles are copied before the lock is taken. They stay right while the popup is open,
// because a level is laid out once, before its window is created.
void PublishLevel(const Level &level)
{
  OpenPopup popup{GetCurrentThreadId(), level.view.menu, level.window, {}};
  for (const MenuItemView &item : level.view.items)
    popup.items.push_back(item.rect);
  std::lock_guard<std::mutex> guard(OpenPopupsLock());
  OpenPopups().push_back(std::move(popup));
}

// Must run before the window is destroyed, so that no other thread is handed a popup that is
// already gone.
void WithdrawLevel(const Level &level)
{
  std::lock_guard<std::mutex> guard(OpenPopupsLock());
  std::vector<OpenPopup> &popups = OpenPopups();
  popups.erase(std::remove_if(popups.begin(), popups.end(),
                              [&](const OpenPopup &p) { return p.window == level.window; }),
               popups.end());
}

// The item's rectangle in the open popup of the menu (in its window's coordinates) and that
// window; the calling thread's own menu first.
bool OpenPopupItem(HMENU menu, UINT item, HWND &window, RECT &rect)
{
  std::lock_guard<std::mutex> guard(OpenPopupsLock());
  const OpenPopup *found = nullptr;
  // A match on the calling thread replaces an earlier one, while a match on another thread counts
  // only if nothing was found yet. The last opened popup of the own thread thus wins.
  for (const OpenPopup &popup : OpenPopups())
    if (popup.menu == menu && item < popup.items.size() && (!found || popup.threadId == GetCurrentThreadId()))
      found = &popup;
  if (!found)
    return false;
  window = found->window;
  rect = found->items[item];
  return true;
}

// The owner is tested each time because a handler may have destroyed it. The message is sent, not
// posted, so the handler runs before this returns; no lock may be held around the call.
void Notify(Tracker &t, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (t.notify && IsWindow(t.owner))
    SendMessageW(t.owner, message, wParam, lParam);
}

void SendSelect(Tracker &t, HMENU menu, const std::vector<MenuItemView> &items, int index)
{
  // An index of -1, for no selection, sends nothing.
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return;
  const MenuItem &item = items[static_cast<size_t>(index)].item;
  UINT flags =
      MF_HILITE | (item.state & (MF_GRAYED | MF_CHECKED)) | (item.type & (MF_OWNERDRAW | MF_SEPARATOR));
  UINT idOrIndex = item.id;
  // WM_MENUSELECT names an item that opens a submenu by its position and any other item by its
  // command id.
  if (item.subMenu) {
    flags |= MF_POPUP;
    idOrIndex = static_cast<UINT>(index);
  }
  Notify(t, WM_MENUSELECT, MAKEWPARAM(idOrIndex, flags), reinterpret_cast<LPARAM>(menu));
}

// Greyed items can be selected, just not chosen; only separators are skipped.
bool Selectable(const MenuItem &item)
{
  return !(item.type & MFT_SEPARATOR);
}

// MFS_GRAYED covers the bits of both MF_GRAYED and MF_DISABLED, so either one disables the item.
bool Enabled(const MenuItem &item)
{
  return !(item.state & MFS_GRAYED);
}

RECT ScreenRectOf(HWND hwnd)
{
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

void RedrawBar(Tracker &t)
{
  if (t.bar && IsWindow(t.owner))
    DrawMenuBar(t.owner);
}

// Closes from the deepest level outward until the given number remain; 0 closes all of them. Each
// level is taken off the list before the owner hears of it, so a handler that re-enters no longer
// finds it there.
void CloseLevelsFrom(Tracker &t, size_t first)
{
  while (t.levels.size() > first) {
    Level level = std::move(t.levels.back());
    t.levels.pop_back();
    WithdrawLevel(level);
    if (level.window)
      DestroyWindow(level.window);
    Notify(t, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.view.menu), 0);
  }
}

// Where a popup of the size goes for the anchor point and alignment, kept on the screen and
// off the excluded rectangle.
POINT PlacePopup(SIZE size, POINT anchor, UINT flags, const RECT *exclude)
{
  // The alignment flags say which part of the popup sits at the anchor: with TPM_RIGHTALIGN, an
  // anchor at x 500 and a width of 200 put the left edge at 300.
  POINT p = anchor;
  if (flags & TPM_CENTERALIGN)
    p.x -= size.cx / 2;
  else if (flags & TPM_RIGHTALIGN)
    p.x -= size.cx;
  if (flags & TPM_VCENTERALIGN)
    p.y -= size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN)
    p.y -= size.cy;
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  auto overlaps = [&](POINT q) {
    if (!exclude || IsRectEmpty(exclude))
      return false;
    RECT r{q.x, q.y, q.x + size.cx, q.y + size.cy}, i{};
    return IntersectRect(&i, &r, exclude) != FALSE;
  };
  if (overlaps(p)) {
    // Next to the rectangle: below or above it first (TPM_VERTICAL), else right or left.
    const POINT below{p.x, exclude->bottom}, above{p.x, exclude->top - size.cy};
    const POINT right{exclude->right, p.y}, left{exclude->left - size.cx, p.y};
    const POINT order[4] = {(flags & TPM_VERTICAL) ? below : right, (flags & TPM_VERTICAL) ? above : left,
                            (flags & TPM_VERTICAL) ? right : below, (flags & TPM_VERTICAL) ? left : above};
    // The first candidate that fits wholly on the screen is taken. When none does, the point stays
    // as it was and is only pushed back onto the screen below.
    for (POINT q : order)
      if (q.x >= 0 && q.y >= 0 && q.x + size.cx <= screenW && q.y + size.cy <= screenH) {
        p = q;
        break;
      }
  }
  if (p.x + size.cx > screenW)
    p.x = screenW - size.cx;
  // A popup hanging below the excluded rectangle flips above it rather than sliding over it. With
  // the rectangle from 680 to 700, a height of 150 and a screen of 800, it moves from 700 to 530.
  if (p.y + size.cy > screenH)
    p.y = (exclude && !IsRectEmpty(exclude) && anchor.y >= exclude->bottom) ? exclude->top - size.cy
                                                                            : screenH - size.cy;
  // Done last, so that a popup larger than the screen keeps its top left corner visible.
  p.x = std::max<LONG>(p.x, 0);
  p.y = std::max<LONG>(p.y, 0);
  return p;
}

// Opens a popup level for the menu: WM_INITMENUPOPUP first, so that the owner can change it.
bool OpenLevel(Tracker &t, HMENU menu, UINT indexInParent, POINT anchor, UINT flags, const RECT *exclude)
{
  Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(indexInParent, 0));
  Level level;
  level.view.owner = t.owner;
  level.view.menu = menu;
  std::vector<MenuItem> items;
  if (!ReadMenuItems(menu, items))
    return false;
  for (MenuItem &item : items)
    level.view.items.push_back(MenuItemView{std::move(item), {}, false});
  const SIZE size = LayoutPopupMenu(t.owner, level.view);
  const POINT at = PlacePopup(size, anchor, flags, exclude);
  // Created without an owner window and shown below with SW_SHOWNA, so opening a menu does not
  // take the activation from the program's window.
  level.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, L"", WS_POPUP, at.x, at.y,
                                 size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
  if (!level.window)
    return false;
  // The level must be in the list before the window is shown, because MenuWindowProc finds the
  // view to paint by searching the levels for the window's handle.
  t.levels.push_back(std::move(level));
  PublishLevel(t.levels.back());
  ShowWindow(t.levels.back().window, SW_SHOWNA);
  UpdateWindow(t.levels.back().window);
  return true;
}

void Select(Tracker &t, size_t levelIndex, int item)
{
  Level &level = t.levels[levelIndex];
  // Mouse moves within one item end here, which avoids repeated painting and repeated
  // WM_MENUSELECT messages. Deeper levels are not touched; the caller closes them where needed.
  if (level.selected == item)
    return;
  level.selected = item;
  for (size_t i = 0; i < level.view.items.size(); ++i)
    level.view.items[i].selected = static_cast<int>(i) == item;
  InvalidateRect(level.window, nullptr, TRUE);
  SendSelect(t, level.view.menu, level.view.items, item);
}

// Opens the submenu of the level's selected item, to the right of it (left where the screen
// ends); with selectFirst its first item is selected, as the keyboard does.
void OpenSubmenu(Tracker &t, size_t levelIndex, bool selectFirst)
{
  // Whatever was open below this level goes first, so a level has at most one submenu showing.
  CloseLevelsFrom(t, levelIndex + 1);
  Level &level = t.levels[levelIndex];
  if (level.selected < 0)
    return;
  const MenuItemView &view = level.view.items[static_cast<size_t>(level.selected)];
  if (!view.item.subMenu || !Enabled(view.item))
    return;
  const RECT popup = ScreenRectOf(level.window);
  RECT itemRect = view.rect;
  OffsetRect(&itemRect, popup.left, popup.top);
  // As wide as the popup but only as high as the item. The anchor lies 3 inside its right edge, so
  // PlacePopup sees an overlap and tries the right side, then the left. For a popup from 400 to
  // 600 on a screen 700 wide, a submenu 150 wide does not fit at 600 and goes to 250.
  const RECT beside{popup.left, itemRect.top, popup.right, itemRect.bottom};
  const UINT index = static_cast<UINT>(level.selected);
  if (!OpenLevel(t, view.item.subMenu, index, POINT{popup.right - kPopupBorder, itemRect.top - kPopupBorder},
                 0, &beside))
    return;
  // From here on the levels are reached through the tracker again: adding one can move the others
  // in memory and leave the references above dangling.
  if (selectFirst)
    for (size_t i = 0; i < t.levels.back().view.items.size(); ++i)
      if (Selectable(t.levels.back().view.items[i].item)) {
        Select(t, t.levels.size() - 1, static_cast<int>(i));
        break;
      }
}

// The bar item's popup, below it.
void OpenBarItem(Tracker &t, int index, bool selectFirst)
{
  // Any popup of the previous bar item is closed before the new item is noted. An item that is
  // greyed or has no submenu ends up selected with nothing open.
  CloseLevelsFrom(t, 0);
  t.barSelected = index;
  t.barOpen = false;
  MenuView bar;
  RECT barRect{};
  if (!ReadMenuBar(t.owner, bar, barRect) || index < 0 || static_cast<size_t>(index) >= bar.items.size()) {
    RedrawBar(t);
    return;
  }
  SendSelect(t, t.bar, bar.items, index);
  const MenuItem &item = bar.items[static_cast<size_t>(index)].item;
  if (item.subMenu && Enabled(item)) {
    const RECT window = ScreenRectOf(t.owner);
    RECT itemRect = bar.items[static_cast<size_t>(index)].rect;
    // Bar items are laid out in window coordinates, while popups are placed in screen coordinates.
    OffsetRect(&itemRect, window.left, window.top);
    // The item itself is the excluded rectangle, and TPM_VERTICAL makes PlacePopup try below and
    // above it before the sides. The result records whether a popup really opened.
    t.barOpen = OpenLevel(t, item.subMenu, static_cast<UINT>(index), POINT{itemRect.left, itemRect.bottom},
                          TPM_VERTICAL, &itemRect);
    if (t.barOpen && selectFirst)
      for (size_t i = 0; i < t.levels[0].view.items.size(); ++i)
        if (Selectable(t.levels[0].view.items[i].item)) {
          Select(t, 0, static_cast<int>(i));
          break;
        }
  }
  RedrawBar(t);
}

// Greyed items, separators and items with a submenu are ignored, and the loop goes on.
void Choose(Tracker &t, const MenuItem &item)
{
  if (!Enabled(item) || !Selectable(item))
    return;
  if (item.subMenu)
    return;
  t.chosen = item.id;
  t.done = true;
}

void Cancel(Tracker &t)
{
  // Clears any choice made before, so ending this way produces no command.
  t.chosen = 0;
  t.done = true;
}

// The bar item under a screen point, or -1.
int BarItemAt(Tracker &t, POINT screen)
{
  if (!t.bar)
    return -1;
  MenuView bar;
  RECT barRect{};
  // The bar is read anew for each query, so changes the program makes to it during the loop are
  // taken into account.
  if (!ReadMenuBar(t.owner, bar, barRect))
    return -1;
  const RECT window = ScreenRectOf(t.owner);
  POINT local{screen.x - window.left, screen.y - window.top};
  for (size_t i = 0; i < bar.items.size(); ++i)
    if (PtInRect(&bar.items[i].rect, local))
      return static_cast<int>(i);
  return -1;
}

// The deepest open level under the point and the item there (-1 for none).
bool HitLevel(Tracker &t, POINT screen, size_t &levelIndex, int &item)
{
  // Popups can overlap, so the deepest one is asked first. The decrement sits in the condition
  // because the index is unsigned and could not go below zero.
  for (size_t l = t.levels.size(); l-- > 0;) {
    const RECT r = ScreenRectOf(t.levels[l].window);
    if (!PtInRect(&r, screen))
      continue;
    levelIndex = l;
    // A hit on the border or between items still returns true, with -1, so that the caller does
    // not take it for a click outside the menu.
    item = -1;
    POINT local{screen.x - r.left, screen.y - r.top};
    for (size_t i = 0; i < t.levels[l].view.items.size(); ++i)
      if (PtInRect(&t.levels[l].view.items[i].rect, local))
        item = static_cast<int>(i);
    return true;
  }
  return false;
}

void MouseMoved(Tracker &t, POINT screen)
{
  size_t levelIndex = 0;
  int item = -1;
  if (HitLevel(t, screen, levelIndex, item)) {
    // Over a border or a separator everything stays as it is, including an open submenu.
    if (item < 0 || !Selectable(t.levels[levelIndex].view.items[static_cast<size_t>(item)].item))
      return;
    Select(t, levelIndex, item);
    if (t.levels[levelIndex].view.items[static_cast<size_t>(item)].item.subMenu)
      OpenSubmenu(t, levelIndex, false);
    else
      CloseLevelsFrom(t, levelIndex + 1);
    return;
  }
  const int barItem = BarItemAt(t, screen);
  // Sliding along the bar switches menus only once one is open; with only a selected item the
  // mouse does not change it.
  if (barItem >= 0 && barItem != t.barSelected && (t.barOpen || !t.levels.empty()))
    OpenBarItem(t, barItem, false);
}

void ButtonDown(Tracker &t, POINT screen)
{
  size_t levelIndex = 0;
  int item = -1;
  // Pressing inside a popup does nothing; the choice is made when the button is released.
  if (HitLevel(t, screen, levelIndex, item))
    return;
  const int barItem = BarItemAt(t, screen);
  if (barItem >= 0) {
    if (barItem == t.barSelected && t.barOpen)
      Cancel(t); // a second click on the open item closes the menu
    else
      OpenBarItem(t, barItem, false);
    return;
  }
  // A press outside the popups and the bar closes the menu, and RunLoop does not pass the click on
  // to the window under it.
  Cancel(t);
}

void ButtonUp(Tracker &t, POINT screen)
{
  size_t levelIndex = 0;
  int item = -1;
  // A release outside every popup is ignored. This lets the user press on a bar item, drag down
  // and release on a command, and also lets the first click's release leave the menu open.
  if (HitLevel(t, screen, levelIndex, item) && item >= 0)
    Choose(t, t.levels[levelIndex].view.items[static_cast<size_t>(item)].item);
}

// Moves the selection of the deepest level by one selectable item, wrapping around.
void Step(Tracker &t, int direction)
{
  // Needs at least one open level; Key calls it only then.
  Level &level = t.levels.back();
  const int count = static_cast<int>(level.view.items.size());
  if (count == 0)
    return;
  int index = level.selected;
  // No more tries than items, so a menu made up only of separators ends the search without a
  // selection.
  for (int tries = 0; tries < count; ++tries) {
    // Without a selection, Down starts at the first item and Up at the last. Adding count keeps
    // the remainder from going negative: from 0 upwards among 5 items gives (0 - 1 + 5) % 5 = 4.
    index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    if (Selectable(level.view.items[static_cast<size_t>(index)].item)) {
      Select(t, t.levels.size() - 1, index);
      CloseLevelsFrom(t, t.levels.size());
      return;
    }
  }
}

int BarItemCount(Tracker &t)
{
  return t.bar ? GetMenuItemCount(t.bar) : 0;
}

void StepBar(Tracker &t, int direction)
{
  const int count = BarItemCount(t);
  // GetMenuItemCount answers -1 for a menu that was destroyed meanwhile, and an empty bar gives 0;
  // both would spoil the remainder below.
  if (count <= 0)
    return;
  // Wraps at both ends: among 3 items, Right from item 2 gives 0. No selection counts as item 0,
  // so Right then gives 1.
  const int next = ((t.barSelected < 0 ? 0 : t.barSelected) + direction + count) % count;
  // With a popup open the neighbour's popup opens in its place; otherwise only the selection on
  // the bar moves.
  if (t.barOpen)
    OpenBarItem(t, next, true);
  else {
    t.barSelected = next;
    MenuView bar;
    RECT barRect{};
    if (ReadMenuBar(t.owner, bar, barRect))
      SendSelect(t, t.bar, bar.items, next);
    RedrawBar(t);
  }
}

void Mnemonic(Tracker &t, wchar_t ch)
{
  const wchar_t key = static_cast<wchar_t>(std::towupper(ch));
  // The letter applies to the deepest open popup, or to the bar when none is open.
  const bool inBar = t.levels.empty();
  MenuView bar;
  RECT barRect{};
  const std::vector<MenuItemView> *items = nullptr;
  if (inBar) {
    if (!ReadMenuBar(t.owner, bar, barRect))
      return;
    items = &bar.items;
  } else {
    items = &t.levels.back().view.items;
  }
  std::vector<int> matches;
  for (size_t i = 0; i < items->size(); ++i)
    if (Selectable((*items)[i].item) && MnemonicOf((*items)[i].item.text) == key)
      matches.push_back(static_cast<int>(i));
  int index = -1;
  bool execute = matches.size() == 1;
  if (matches.size() > 1) {
    // Several share the letter: the next of them is selected.
    const int current = inBar ? t.barSelected : t.levels.back().selected;
    // The matches are in ascending order, so this finds the first one after the current item: with
    // matches 1, 4 and 6, item 4 leads to 6 and item 6 back to 1. Such a letter only selects and
    // does not execute.
    auto next = std::upper_bound(matches.begin(), matches.end(), current);
    index = next == matches.end() ? matches.front() : *next;
  } else if (matches.size() == 1) {
    index = matches.front();
  } else {
    const HMENU menu = inBar ? t.bar : t.levels.back().view.menu;
    // Sent directly and not through Notify, so the owner is asked about an unknown letter even
    // when TPM_NONOTIFY is set.
    const LRESULT answer = IsWindow(t.owner)
                               ? SendMessageW(t.owner, WM_MENUCHAR, MAKEWPARAM(ch, inBar ? 0 : MF_POPUP),
                                              reinterpret_cast<LPARAM>(menu))
                               : 0;
    // The high word of the answer is the action and the low word the item's position. Any other
    // action, including a plain 0, leaves the menu as it is.
    switch (HIWORD(answer)) {
    case MNC_EXECUTE:
      execute = true;
      [[fallthrough]];
    case MNC_SELECT:
      index = LOWORD(answer);
      break;
    case MNC_CLOSE:
      Cancel(t);
      return;
    default:
      return;
    }
    // The position may come from the owner's answer, so it is checked before it is used as an
    // index.
    if (index < 0 || static_cast<size_t>(index) >= items->size())
      return;
  }
  if (inBar) {
    if (execute)
      OpenBarItem(t, index, true);
    else {
      t.barSelected = index;
      RedrawBar(t);
    }
    return;
  }
  // Selected first, so that OpenSubmenu, which works from the level's selected item, opens the
  // right one.
  Select(t, t.levels.size() - 1, index);
  if (!execute)
    return;
  const MenuItem item = t.levels.back().view.items[static_cast<size_t>(index)].item;
  if (item.subMenu)
    OpenSubmenu(t, t.levels.size() - 1, true);
  else
    Choose(t, item);
}

void Key(Tracker &t, UINT vk)
{
  const bool inBar = t.levels.empty();
  switch (vk) {
  case VK_UP:
  case VK_DOWN:
    if (inBar) {
      // On the bar Down opens the selected item's popup, while Up does nothing.
      if (vk == VK_DOWN && t.barSelected >= 0)
        OpenBarItem(t, t.barSelected, true);
    } else {
      Step(t, vk == VK_DOWN ? 1 : -1);
    }
    break;
  case VK_RIGHT: {
    // Right enters an enabled submenu if the selected item has one; in every other case it moves
    // on to the next bar item, when there is a bar.
    if (!inBar) {
      Level &level = t.levels.back();
      if (level.selected >= 0 && level.view.items[static_cast<size_t>(level.selected)].item.subMenu &&
          Enabled(level.view.items[static_cast<size_t>(level.selected)].item)) {
        OpenSubmenu(t, t.levels.size() - 1, true);
        break;
      }
    }
    if (t.bar)
      StepBar(t, 1);
    break;
  }
  case VK_LEFT:
    // Left leaves a submenu one level at a time, and from the first popup or the bar itself it
    // goes to the previous bar item.
    if (t.levels.size() > 1)
      CloseLevelsFrom(t, t.levels.size() - 1);
    else if (t.bar)
      StepBar(t, -1);
    break;
  case VK_RETURN:
    if (inBar) {
      if (t.barSelected >= 0)
        OpenBarItem(t, t.barSelected, true);
    } else if (t.levels.back().selected >= 0) {
      const MenuItem item = t.levels.back().view.items[static_cast<size_t>(t.levels.back().selected)].item;
      if (item.subMenu)
        OpenSubmenu(t, t.levels.size() - 1, true);
      else
        Choose(t, item);
    }
    break;
  case VK_ESCAPE:
    // Escape goes back one step at a time: submenu, first popup, bar, and only then out of the
    // loop.
    if (t.levels.size() > 1) {
      CloseLevelsFrom(t, t.levels.size() - 1);
    } else if (t.bar && !inBar) {
      // Back to the bar with its item still selected.
      CloseLevelsFrom(t, 0);
      t.barOpen = false;
      RedrawBar(t);
    } else {
      Cancel(t);
    }
    break;
  case VK_MENU:
  case VK_F10:
    Cancel(t);
    break;
  default:
    break;
  }
}

POINT ScreenPointOfMessage(const MSG &msg)
{
  // The casts to SHORT keep the sign: while the mouse is captured, positions left of or above the
  // window are negative. Client coordinates become screen coordinates, except for the wheel, whose
  // message already carries the latter.
  POINT pt{static_cast<SHORT>(LOWORD(msg.lParam)), static_cast<SHORT>(HIWORD(msg.lParam))};
  if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL)
    ClientToScreen(msg.hwnd, &pt);
  return pt;
}

bool IsNcMouse(UINT message)
{
  return message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK;
}

void MarkMenuLoop(bool on)
{
  UserGuard guard(UserLock());
  CurrentInputStateLocked().menuLoop = on;
}

// Runs until a choice, a cancel, the capture's loss or WM_QUIT.
void RunLoop(Tracker &t, HWND captureWindow)
{
  // Marked before the capture is taken, so that a display sees the menu loop's capture as one.
  MarkMenuLoop(true);
  // Kept so that EndMenu knows where to post the message that wakes the loop.
  t.captureWindow = captureWindow;
  SetCapture(captureWindow);
  // A right button release chooses an item only with TPM_RIGHTBUTTON, or when the loop runs for a
  // menu bar.
  const bool right = (t.flags & TPM_RIGHTBUTTON) != 0 || t.bar;
  MSG msg{};
  while (!t.done) {
    MSG peek{};
    // Peeks without removing: an empty queue means that the loop is about to wait, which the owner
    // learns through WM_ENTERIDLE.
    if (!PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
      Notify(t, WM_ENTERIDLE, MSGF_MENU,
             reinterpret_cast<LPARAM>(t.levels.empty() ? t.owner : t.levels.back().window));
    // A handler run by the peek or by WM_ENTERIDLE may have ended the menu, so this is checked
    // before waiting for another message.
    if (t.done)
      break;
    if (!NextCapturedMessage(captureWindow, msg) || !IsWindow(t.owner)) {
      Cancel(t);
      break;
    }
    // The application's message filter sees each message of the menu loop first.
    if (CallMsgFilterW(&msg, MSGF_MENU))
      continue;
    UINT message = msg.message;
    // The two message ranges run in the same order, so an offset is enough: WM_NCLBUTTONDOWN
    // (0xA1) becomes WM_LBUTTONDOWN (0x201).
    if (IsNcMouse(message))
      message = message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    const bool mouse = message >= WM_MOUSEFIRST && message <= WM_MBUTTONDBLCLK;
    if (mouse) {
      // Tests the original message, since non-client messages already carry screen coordinates.
      const POINT screen = IsNcMouse(msg.message) ? POINT{static_cast<SHORT>(LOWORD(msg.lParam)),
                                                          static_cast<SHORT>(HIWORD(msg.lParam))}
                                                  : ScreenPointOfMessage(msg);
      switch (message) {
      case WM_MOUSEMOVE:
        MouseMoved(t, screen);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
        ButtonDown(t, screen);
        break;
      case WM_LBUTTONUP:
        ButtonUp(t, screen);
        break;
      case WM_RBUTTONUP:
        if (right)
          ButtonUp(t, screen);
        break;
      default:
        break;
      }
      // Mouse messages handled here are not dispatched, so the windows beneath do not react to
      // clicks meant for the menu.
      continue;
    }
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Translated before the key is handled, so that a letter comes back as WM_CHAR and can act
      // as a mnemonic.
      TranslateMessage(&msg);
      Key(t, static_cast<UINT>(msg.wParam));
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      // Leaves out the space and the control characters, such as those from Enter and Escape,
      // which Key has already dealt with as key presses.
      if (msg.wParam > L' ')
        Mnemonic(t, static_cast<wchar_t>(msg.wParam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      break;
    default:
      // Everything else, such as painting and timers, is still dispatched, so the program's
      // windows stay alive behind the menu.
      DispatchMessageW(&msg);
      break;
    }
  }
  CloseLevelsFrom(t, 0);
  // Released only if it is still held by this window, since another window may have taken the
  // capture meanwhile.
  if (GetCapture() == captureWindow)
    ReleaseCapture();
  t.captureWindow = nullptr;
  MarkMenuLoop(false);
}

void EnterLoop(Tracker &t, bool popup)
{
  Notify(t, WM_ENTERMENULOOP, popup, 0);
  Notify(t, WM_SETCURSOR, reinterpret_cast<WPARAM>(t.owner), MAKELPARAM(HTCAPTION, WM_MOUSEMOVE));
}

void LeaveLoop(Tracker &t, bool popup)
{
  // A flags word of 0xFFFF with a null menu is how WM_MENUSELECT says that the menu has closed.
  Notify(t, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Notify(t, WM_EXITMENULOOP, popup, 0);
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_PAINT: {
    // A window procedure runs on the thread that created the window, which for a popup is the
    // tracking thread, so its own tracker is the right one.
    Tracker *t = g_tracker;
    if (t && Drawing().paintPopup)
      for (const Level &level : t->levels)
        if (level.window == hwnd) {
          Drawing().paintPopup(hwnd, level.view);
          return 0;
        }
    // Without a hook or a matching level the area is still marked as painted; otherwise WM_PAINT
    // would come again and again.
    ValidateRect(hwnd, nullptr);
    return 0;
  }
  case WM_ERASEBKGND:
    return 1;
  case WM_MOUSEACTIVATE:
    // A click on the popup must not activate it, so the program's window stays the active one.
    return MA_NOACTIVATE;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Exists for its initialiser, which hands over a callback that registers the popup class; the
// value itself is not used.
[[maybe_unused]] const bool g_registered = [] {
  AddSystemClassProvider([] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_SAVEBITS | CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    RegisterSystemClass(wc);
  });
  return true;
}();

bool BarMenuOf(HWND hwnd, HMENU &menu)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || (window->style & WS_CHILD) || !window->menu)
    return false;
  menu = window->menu;
  return true;
}

void TrackBar(HWND hwnd, int initial, bool byMouse, wchar_t mnemonic)
{
  HMENU bar = nullptr;
  if (g_tracker || !BarMenuOf(hwnd, bar) || !IsMenu(bar))
    return;
  Tracker t;
  t.owner = hwnd;
  t.bar = bar;
  t.barSelected = initial;
  // Set before the first message goes to the owner, so that EndMenu works from those handlers and
  // ReadMenuBar reports the bar as active.
  g_tracker = &t;
  EnterLoop(t, false);
  Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  if (byMouse) {
    OpenBarItem(t, initial, false);
  } else if (mnemonic) {
    // Starts without a selection so that an unmatched letter leaves no item highlighted, and the
    // first of several matches is taken.
    t.barSelected = -1;
    Mnemonic(t, mnemonic);
    if (!t.barOpen && t.levels.empty())
      t.done = true; // no bar item has the letter
  } else {
    MenuView view;
    RECT barRect{};
    if (ReadMenuBar(hwnd, view, barRect))
      SendSelect(t, bar, view.items, initial);
    RedrawBar(t);
  }
  if (!t.done)
    RunLoop(t, hwnd);
  // Cleared before the closing messages and the redraw: the bar is then drawn as inactive, and a
  // handler may start another menu.
  g_tracker = nullptr;
  t.barSelected = -1;
  LeaveLoop(t, false);
  DrawMenuBar(hwnd);
  // Posted rather than sent, so the command is handled after this call has returned.
  if (t.chosen && IsWindow(hwnd))
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
}

} // namespace

void SetMenuDrawing(const MenuDrawing &drawing)
{
  Drawing() = drawing;
}

const MenuDrawing &GetMenuDrawing()
{
  return Drawing();
}

// Works in two passes, because all items share the width of the widest: the first collects heights
// and widths, the second sets the rectangles.
SIZE LayoutPopupMenu(HWND owner, MenuView &view)
{
  int textWidth = 0, accelWidth = 0;
  std::vector<int> heights(view.items.size());
  std::vector<int> ownerWidths(view.items.size(), 0);
  const int minHeight = std::max(GetSystemMetrics(SM_CYMENU) - 1, 16);
  for (size_t i = 0; i < view.items.size(); ++i) {
    const MenuItem &item = view.items[i].item;
    if (item.type & MFT_SEPARATOR) {
      heights[i] = kSeparatorHeight;
    } else if (item.type & MFT_OWNERDRAW) {
      // The height is filled in beforehand, so an owner that does not answer gets an item of
      // normal height and no extra width.
      MEASUREITEMSTRUCT measure{ODT_MENU, 0, item.id, 0, static_cast<UINT>(minHeight), item.data};
      if (IsWindow(owner))
        SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
      heights[i] = static_cast<int>(measure.itemHeight);
      ownerWidths[i] = static_cast<int>(measure.itemWidth);
    } else {
      // Without a tab the search gives npos, and the substring below is then the whole text.
      const size_t tab = item.text.find(L'\t');
      const bool bold = (item.state & MFS_DEFAULT) != 0;
      const SIZE text = MeasureText(item.text.substr(0, tab), bold);
      textWidth = std::max<int>(textWidth, text.cx);
      if (tab != std::wstring::npos)
        accelWidth = std::max<int>(accelWidth, MeasureText(item.text.substr(tab + 1), bold).cx);
      heights[i] = std::max<int>(minHeight, text.cy + 6);
    }
  }
  // At the default text size, "Open" (28) with "Ctrl+O" (42) gives 18 + 28 + 20 + 42 + 16 = 124,
  // and a window 130 wide. The shortcuts start at 18 + 28 + 20 = 66.
  int width = kCheckColumn + textWidth + (accelWidth ? kAccelGap + accelWidth : 0) + kArrowColumn;
  view.shortcutLeft = kCheckColumn + textWidth + kAccelGap;
  for (int w : ownerWidths)
    width = std::max(width, w + kCheckColumn);
  int y = kPopupBorder;
  for (size_t i = 0; i < view.items.size(); ++i) {
    view.items[i].rect = RECT{kPopupBorder, y, kPopupBorder + width, y + heights[i]};
    y += heights[i];
  }
  // The top border is already in y, so only the bottom one is added.
  return SIZE{width + 2 * kPopupBorder, y + kPopupBorder};
}

bool ReadMenuBar(HWND hwnd, MenuView &view, RECT &barRect)
{
  HMENU bar = nullptr;
  RECT window{};
  DWORD style = 0, exStyle = 0;
  {
    // The needed values are copied and the user lock is released before ReadMenuItems takes the
    // menu table's lock, so the two are not held together here.
    UserGuard guard(UserLock());
    WindowRecord *record = FindWindowLocked(hwnd);
    if (!record || (record->style & WS_CHILD) || !record->menu)
      return false;
    bar = record->menu;
    style = record->style;
    exStyle = record->exStyle;
    window = ScreenRectLocked(*record);
  }
  std::vector<MenuItem> items;
  if (!ReadMenuItems(bar, items))
    return false;
  // The client and static edges are left out, so the bar is placed against the window's outer
  // frame.
  const RECT insets = FrameInsets(style, exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false, false);
  barRect = RECT{insets.left, insets.top, window.right - window.left - insets.right,
                 insets.top + GetSystemMetrics(SM_CYMENU)};
  view = MenuView{};
  view.owner = hwnd;
  view.menu = bar;
  // The tracker belongs to its thread, so the selection and the open state show only when the
  // tracking thread reads the bar.
  Tracker *t = g_tracker;
  const bool tracking = t && t->owner == hwnd && t->bar == bar;
  view.barActive = tracking;
  view.barOpen = tracking && t->barOpen;
  int x = barRect.left;
  for (size_t i = 0; i < items.size(); ++i) {
    const SIZE text = MeasureText(items[i].text, false);
    const int w = text.cx + 2 * kBarItemPadding;
    // The item ends one row above the bar's lower edge, which leaves that row free under every
    // item.
    MenuItemView item{std::move(items[i]), RECT{x, barRect.top, x + w, barRect.bottom - 1}, false};
    item.selected = tracking && t->barSelected == static_cast<int>(i);
    view.items.push_back(std::move(item));
    x += w;
  }
  return true;
}

// A click on the bar beside its items starts nothing.
void TrackMenuBarByMouse(HWND hwnd, POINT screenPoint)
{
  MenuView view;
  RECT barRect{};
  if (!ReadMenuBar(hwnd, view, barRect))
    return;
  const RECT window = ScreenRectOf(hwnd);
  const POINT local{screenPoint.x - window.left, screenPoint.y - window.top};
  for (size_t i = 0; i < view.items.size(); ++i)
    if (PtInRect(&view.items[i].rect, local)) {
      TrackBar(hwnd, static_cast<int>(i), true, 0);
      return;
    }
}

void TrackMenuBarByKey(HWND hwnd, wchar_t mnemonic)
{
  TrackBar(hwnd, 0, false, mnemonic);
}

void TrackSystemMenu(HWND hwnd, bool byKey)
{
  if (g_tracker || !(GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU))
    return;
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu)
    return;
  const bool iconic = IsIconic(hwnd) != FALSE, zoomed = IsZoomed(hwnd) != FALSE;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  auto enable = [&](UINT command, bool on) { EnableMenuItem(menu, command, on ? MF_ENABLED : MF_GRAYED); };
  // Set on every opening, because the copy from GetSystemMenu keeps its states between uses. A
  // maximized window, for instance, can be restored but not moved or sized.
  enable(SC_RESTORE, iconic || zoomed);
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, !zoomed && !iconic && (style & WS_THICKFRAME));
  enable(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
  enable(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
  RECT window{};
  GetWindowRect(hwnd, &window);
  const RECT insets = FrameInsets(style, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), false, false);
  const int x = window.left + insets.left;
  // Below the caption, over the menu bar when there is one.
  const int y = window.top + insets.top;
  // The loop takes the Down key as its first message: the first item selected.
  if (byKey)
    PostMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 1);
  // The id is returned rather than posted, because a command of this menu must reach the window as
  // WM_SYSCOMMAND and not as WM_COMMAND.
  const UINT command = static_cast<UINT>(
      TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, hwnd, nullptr));
  if (command && IsWindow(hwnd))
    PostMessageW(hwnd, WM_SYSCOMMAND, command, 0);
}

} // namespace aur::platform::user

using namespace aur::platform::user;

extern "C" {

HMENU WINAPI GetMenu(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hWnd);
  return window && !(window->style & WS_CHILD) ? window->menu : nullptr;
}

BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu)
{
  if (hMenu && !IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hWnd);
    if (!window || (window->style & WS_CHILD)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The menu held before is only replaced, not destroyed. A null handle takes the bar away.
    window->menu = hMenu;
  }
  // Called after the lock is released, since SetWindowPos can send messages to the window.
  return DrawMenuBar(hWnd);
}

BOOL WINAPI DrawMenuBar(HWND hWnd)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Nothing is moved, sized or activated; SWP_FRAMECHANGED alone makes the window work out and
  // redraw its frame, which holds the bar.
  return SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                      SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// An open popup of the menu is looked for first, and hWnd plays no part in that; only then is the
// menu tried as the bar of hWnd.
BOOL WINAPI GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem)
{
  if (!lprcItem)
    return FALSE;
  HWND popup = nullptr;
  RECT item{};
  // The popup may close meanwhile: its window is gone then and nothing is answered.
  if (OpenPopupItem(hMenu, uItem, popup, item)) {
    RECT window{};
    if (!GetWindowRect(popup, &window))
      return FALSE;
    *lprcItem = item;
    OffsetRect(lprcItem, window.left, window.top);
    return TRUE;
  }
  MenuView view;
  RECT barRect{};
  // The bar must be the menu that was asked about, as hWnd may show a different one.
  if (hWnd && ReadMenuBar(hWnd, view, barRect) && view.menu == hMenu && uItem < view.items.size()) {
    *lprcItem = view.items[uItem].rect;
    const RECT window = ScreenRectOf(hWnd);
    OffsetRect(lprcItem, window.left, window.top);
    return TRUE;
  }
  return FALSE;
}

BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm)
{
  if (!IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (lptpm && lptpm->cbSize != sizeof(TPMPARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (g_tracker) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  Tracker t;
  t.owner = hwnd;
  t.flags = uFlags;
  t.notify = !(uFlags & TPM_NONOTIFY);
  g_tracker = &t;
  EnterLoop(t, true);
  Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
  // The first popup's window holds the capture for the whole loop, so closing that level must wait
  // until the end.
  if (OpenLevel(t, hMenu, 0, POINT{x, y}, uFlags, lptpm ? &lptpm->rcExclude : nullptr))
    RunLoop(t, t.levels.front().window);
  else
    Cancel(t);
  // Finds nothing left after RunLoop, which closes the levels itself.
  CloseLevelsFrom(t, 0);
  g_tracker = nullptr;
  LeaveLoop(t, true);
  // The command is the return value here, with 0 for a cancelled menu, and no WM_COMMAND is
  // posted.
  if (uFlags & TPM_RETURNCMD)
    return static_cast<BOOL>(t.chosen);
  if (t.chosen && t.notify && IsWindow(hwnd))
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
  return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                           const RECT *prcRect)
{
  (void)nReserved;
  (void)prcRect; // ignored, as it always was
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

// Reaches only the calling thread's menu, and answers TRUE even when none is open. The levels are
// not closed here but by the loop as it ends.
BOOL WINAPI EndMenu(void)
{
  if (Tracker *t = g_tracker) {
    Cancel(*t);
    // Called from within the loop's wait (a sent message, a deactivation) the loop wakes to end.
    if (t->captureWindow)
      PostMessageW(t->captureWindow, WM_NULL, 0, 0);
  }
  return TRUE;
}

} // extern "C"
