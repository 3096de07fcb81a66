// The default window procedure.
#include "hooks.h"
#include "menu.h"
#include "missing_piece.h"
#include "nonclient.h"
#include "paint_state.h"
#include "presenter.h"
#include "send_message.h"
#include "size_move.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"
#include "window_scroll_bars.h"
#include "window_tree.h"

#include <algorithm>
#include <string.h>

namespace {

using namespace aur::platform;
using namespace aur::platform::user;

// Answers the messages a window procedure passes on, mostly by turning one message into another:
// mouse presses on the frame and Alt keys become WM_SYSCOMMAND, which SysCommand carries out, and
// a changed position becomes WM_SIZE and WM_MOVE. State is read from the window record under
// UserLock, often as a Snapshot, and messages go out after the lock's scope has closed, because
// handlers can run any code. Painting goes to a handler the drawing layer installs. g_altAlone
// lives per thread and links a WM_SYSKEYDOWN to the WM_SYSKEYUP that follows it.
thread_local bool g_altAlone = false;

// A copy of the record's values, so that a caller can send messages without holding the lock or a
// WindowRecord pointer that a handler could make stale.
struct Snapshot
{
  bool valid{false};
  DWORD style{0};
  DWORD exStyle{0};
  bool menu{false};
  // Stays null for a top-level window and when the snapshot is not valid, so callers that only
  // forward to a parent need not test valid.
  HWND parent{nullptr}; // of a child window
  RECT screenRect{};
  RECT client{};
};

// Copies the record under the lock. An unknown handle, the desktop and the message root all come
// back with valid false and every other field at its default.
Snapshot Take(HWND hwnd)
{
  Snapshot s;
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || window->isDesktop || window->isMessageRoot)
    return s;
  s.valid = true;
  s.style = window->style;
  s.exStyle = window->exStyle;
  s.menu = !(window->style & WS_CHILD) && window->menu;
  if ((window->style & WS_CHILD) && window->parent && !window->parent->isDesktop &&
      !window->parent->isMessageRoot)
    s.parent = window->parent->handle;
  s.screenRect = ScreenRectLocked(*window);
  s.client = window->client;
  return s;
}

LRESULT SetText(HWND hwnd, LPCWSTR text)
{
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return FALSE;
    // Null text is stored as an empty string.
    window->text = text ? text : L"";
    InvalidateLocked(*window, nullptr, false, true);
  }
  // Told after the guarded block has ended, so the presenter's callback does not run under the
  // guard taken here.
  NotifyPresenter([&](IPresenter &presenter) { presenter.WindowTextChanged(hwnd); });
  return TRUE;
}

LRESULT GetText(HWND hwnd, WPARAM size, LPWSTR buffer)
{
  // A size of 0 must leave here, since size - 1 below would wrap round to a huge count.
  if (!buffer || size == 0)
    return 0;
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window) {
    buffer[0] = 0;
    return 0;
  }
  // The size includes the terminating zero. With the text "Window" and a size of 5, min(6, 4)
  // copies "Wind", the zero goes to buffer[4], and 4 is returned.
  const size_t count = std::min(window->text.size(), static_cast<size_t>(size - 1));
  wmemcpy(buffer, window->text.data(), count);
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

// Edits the proposed size in place, before the window takes it.
void ClampToTrackSize(HWND hwnd, WINDOWPOS &pos, const Snapshot &s)
{
  if ((pos.flags & SWP_NOSIZE) || (s.style & WS_MINIMIZE))
    return;
  // Popup and child windows without a sizing frame may take any size. An overlapped window has
  // neither style bit and is held to the limits even without WS_THICKFRAME.
  if (!(s.style & WS_THICKFRAME) && (s.style & (WS_POPUP | WS_CHILD)))
    return;
  const MINMAXINFO info = QueryMinMaxInfo(hwnd);
  // The minimum wins when the limits contradict each other: with a minimum of 120, a maximum of
  // 100 and a width of 110, the inner max gives 120, the upper bound becomes max(100, 120), and
  // the result is 120.
  pos.cx = std::min<int>(std::max<int>(pos.cx, info.ptMinTrackSize.x),
                         std::max(info.ptMaxTrackSize.x, info.ptMinTrackSize.x));
  pos.cy = std::min<int>(std::max<int>(pos.cy, info.ptMinTrackSize.y),
                         std::max(info.ptMaxTrackSize.y, info.ptMinTrackSize.y));
}

LRESULT SysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
  // A nonzero answer from a CBT hook cancels the command before anything is done.
  if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SYSCOMMAND, wParam, lParam))
    return 0;
  // The low four bits carry extra data and must be masked off before comparing: a caption drag
  // arrives as SC_MOVE | HTCAPTION, 0xF012, and matches SC_MOVE, 0xF010. The size and move loop
  // gets wParam whole, as it still needs those bits.
  switch (wParam & 0xFFF0) {
  case SC_CLOSE:
    SendToWindow(hwnd, WM_CLOSE, 0, 0);
    break;
  case SC_MINIMIZE:
    ShowWindowOnThread(hwnd, SW_MINIMIZE);
    break;
  case SC_MAXIMIZE:
    ShowWindowOnThread(hwnd, SW_SHOWMAXIMIZED);
    break;
  case SC_RESTORE:
    ShowWindowOnThread(hwnd, SW_RESTORE);
    break;
  case SC_MOVE:
  case SC_SIZE:
    RunSizeMoveLoop(hwnd, wParam, lParam);
    break;
  case SC_KEYMENU:
    // lParam holds the character typed with Alt. It is 0 when Alt or F10 was pressed alone, and
    // that 0 goes on to TrackMenuBarByKey.
    if (lParam == L' ')
      TrackSystemMenu(hwnd, true);
    else
      TrackMenuBarByKey(hwnd, static_cast<wchar_t>(lParam));
    break;
  case SC_MOUSEMENU:
    TrackSystemMenu(hwnd, false);
    break;
  default:
    break;
  }
  return 0;
}

// Applies the change to this window, then sends the same message to its children. Children that
// pass it on to DefWindowProcW come back here, and so the change walks down the tree.
LRESULT UpdateUiState(HWND hwnd, WPARAM wParam)
{
  std::vector<HWND> children;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return 0;
    // The low word names the action and the high word the flags; other flags are dropped. With a
    // state of 3, UIS_CLEAR with UISF_HIDEFOCUS (1) leaves 2, while UIS_INITIALIZE with the same
    // flag replaces the state with 1.
    const DWORD bits = HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL | UISF_ACTIVE);
    switch (LOWORD(wParam)) {
    case UIS_SET:
      window->uiState |= bits;
      break;
    case UIS_CLEAR:
      window->uiState &= ~bits;
      break;
    case UIS_INITIALIZE:
      window->uiState = bits;
      break;
    // An unknown action ends here, so the children do not hear of it either.
    default:
      return 0;
    }
    // The handles are copied under the lock because the handlers called below may change the list
    // of children.
    children = ChildHandlesLocked(*window);
  }
  for (HWND child : children)
    SendToWindow(child, WM_UPDATEUISTATE, wParam, 0);
  return 0;
}

} // namespace

extern "C" {

// Runs on the caller's thread and may re-enter itself, since many cases send further messages to
// the same window or its parent. No case may hold UserLock while it sends.
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  switch (Msg) {
  case WM_PAINT:
  case WM_ERASEBKGND:
  case WM_NCPAINT:
  case WM_PRINT:
  case WM_PRINTCLIENT:
  case WM_SYNCPAINT:
  case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC: {
    LRESULT result = 0;
    // The handler returns false to decline a message; only when it returns true does result count.
    if (DefaultPaintHandler handler = GetDefaultPaintHandler())
      if (handler(hWnd, Msg, wParam, lParam, &result))
        return result;
    // Reached when no handler is installed or the handler declined the message.
    if (Msg == WM_PAINT) {
      ReportMissingPiece(WindowSystemPiece::Painting);
      GetUpdateArea(hWnd, true);
    }
    return 0;
  }
  case WM_NCCREATE: {
    const auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lParam);
    // The name may be an ordinal packed into the pointer, which must not be read as a string.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
      SetText(hWnd, cs->lpszName);
    return TRUE;
  }
  case WM_NCCALCSIZE: {
    Snapshot s = Take(hWnd);
    if (!s.valid || !lParam)
      return 0;
    // With wParam set, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the proposed
    // window rectangle; otherwise it points to a single RECT. Either is overwritten with the
    // client rectangle.
    RECT *rect =
        wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam)->rgrc[0] : reinterpret_cast<RECT *>(lParam);
    *rect = ClientFromWindowRect(*rect, s.style, s.exStyle, s.menu);
    return 0;
  }
  case WM_NCHITTEST: {
    Snapshot s = Take(hWnd);
    if (!s.valid)
      return HTNOWHERE;
    // The macros keep the sign, which points left of or above the primary monitor need: a low word
    // of 0xFFF6 is -10, not 65526.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return DefaultHitTest(s.screenRect, pt, s.style, s.exStyle, s.menu);
  }
  case WM_NCACTIVATE: {
    // The drawing layer repaints the frame in its new state.
    LRESULT result = TRUE;
    if (DefaultPaintHandler handler = GetDefaultPaintHandler())
      if (handler(hWnd, Msg, wParam, lParam, &result))
        return result;
    // TRUE lets the change of activation go ahead even if nothing repainted the frame.
    return TRUE;
  }
  case WM_ACTIVATE:
    if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hWnd))
      SetFocus(hWnd);
    return 0;
  case WM_MOUSEACTIVATE: {
    Snapshot s = Take(hWnd);
    // The parent's nonzero answer stands, so an ancestor can refuse activation for a click on a
    // child.
    if (s.parent) {
      LRESULT answer = SendToWindow(s.parent, WM_MOUSEACTIVATE, wParam, lParam);
      if (answer)
        return answer;
    }
    return MA_ACTIVATE;
  }
  case WM_SETCURSOR: {
    Snapshot s = Take(hWnd);
    // The parent is asked first and can settle the cursor by returning nonzero.
    if (s.parent && SendToWindow(s.parent, WM_SETCURSOR, wParam, lParam))
      return TRUE;
    if (LOWORD(lParam) == HTCLIENT) {
      // A class without a cursor falls through to the paint handler, like a hit on the frame.
      if (auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hWnd, GCLP_HCURSOR))) {
        SetCursor(cursor);
        return TRUE;
      }
    }
    // The frame's sizing cursors come from the drawing layer, which has the cursors.
    LRESULT result = FALSE;
    if (DefaultPaintHandler handler = GetDefaultPaintHandler())
      if (handler(hWnd, Msg, wParam, lParam, &result))
        return result;
    return FALSE;
  }
  case WM_WINDOWPOSCHANGING: {
    Snapshot s = Take(hWnd);
    if (s.valid && lParam)
      ClampToTrackSize(hWnd, *reinterpret_cast<WINDOWPOS *>(lParam), s);
    return 0;
  }
  case WM_WINDOWPOSCHANGED: {
    const auto *pos = reinterpret_cast<const WINDOWPOS *>(lParam);
    Snapshot s = Take(hWnd);
    if (!s.valid || !pos)
      return 0;
    // WM_SIZE and WM_MOVE are born here. A window procedure that keeps WM_WINDOWPOSCHANGED to
    // itself does not get them from this path.
    if (!(pos->flags & kSwpNoClientSize)) {
      const WPARAM type = (s.style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (s.style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                    : SIZE_RESTORED;
      SendToWindow(hWnd, WM_SIZE, type,
                   MAKELPARAM(s.client.right - s.client.left, s.client.bottom - s.client.top));
    }
    if (!(pos->flags & kSwpNoClientMove))
      SendToWindow(hWnd, WM_MOVE, 0,
                   MAKELPARAM(static_cast<SHORT>(s.client.left), static_cast<SHORT>(s.client.top)));
    return 0;
  }
  case WM_SETTEXT:
    return SetText(hWnd, reinterpret_cast<LPCWSTR>(lParam));
  case WM_GETTEXT:
    return GetText(hWnd, wParam, reinterpret_cast<LPWSTR>(lParam));
  case WM_GETTEXTLENGTH: {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hWnd);
    return window ? static_cast<LRESULT>(window->text.size()) : 0;
  }
  case WM_CLOSE:
    // A program that wants to ask before closing must answer WM_CLOSE itself and not pass it on.
    DestroyWindow(hWnd);
    return 0;
  case WM_SYSCOMMAND:
    return SysCommand(hWnd, wParam, lParam);
  case WM_SYSKEYDOWN:
    // Alt pressed and let go alone enters the menu bar; any key in between cancels that.
    g_altAlone = wParam == VK_MENU && !(HIWORD(lParam) & KF_REPEAT);
    if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN)) {
      // The command goes to the root window, so Alt+F4 with the focus in a child closes the whole
      // top-level window.
      HWND top = GetAncestor(hWnd, GA_ROOT);
      if (top)
        SendToWindow(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
      // An lParam of -1 says that the request came from the keyboard and has no mouse position.
      SendToWindow(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
    }
    return 0;
  case WM_SYSKEYUP:
    // F10 enters the menu bar as Alt does, but Shift+F10 has already asked for the context menu on
    // the key press.
    if ((wParam == VK_MENU && g_altAlone) || (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0)) {
      g_altAlone = false;
      if (HWND top = GetAncestor(hWnd, GA_ROOT))
        SendToWindow(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    }
    return 0;
  // Control characters below Space, such as Escape (27), are ignored. The character travels in
  // lParam to SysCommand, which tells Space from the letters.
  case WM_SYSCHAR:
    // Alt with a letter opens the menu bar; Alt with Space the system menu.
    if (wParam >= L' ' && (HIWORD(lParam) & KF_ALTDOWN))
      if (HWND top = GetAncestor(hWnd, GA_ROOT))
        SendToWindow(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    return 0;
  case WM_KEYUP:
    if (wParam == VK_APPS)
      SendToWindow(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
    return 0;
  case WM_RBUTTONUP: {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // WM_CONTEXTMENU carries screen coordinates while WM_RBUTTONUP has client ones. WM_NCRBUTTONUP
    // is in screen coordinates already, so its lParam is passed on as it is.
    ClientToScreen(hWnd, &pt);
    SendToWindow(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd),
                 MAKELPARAM(static_cast<SHORT>(pt.x), static_cast<SHORT>(pt.y)));
    return 0;
  }
  case WM_NCRBUTTONUP:
    SendToWindow(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
    return 0;
  case WM_CONTEXTMENU:
  case WM_MOUSEWHEEL:
  case WM_MOUSEHWHEEL:
  case WM_HELP:
  case WM_APPCOMMAND: {
    // Children pass these up to their parents.
    Snapshot s = Take(hWnd);
    if (s.parent)
      return SendToWindow(s.parent, Msg, Msg == WM_CONTEXTMENU ? wParam : wParam, lParam);
    return 0;
  }
  case WM_NCLBUTTONDOWN:
    switch (wParam) {
    case HTSYSMENU:
      SendToWindow(hWnd, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
      break;
    case HTCLOSE:
      SendToWindow(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      break;
    case HTMINBUTTON:
      SendToWindow(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
      break;
    case HTMAXBUTTON:
      SendToWindow(hWnd, WM_SYSCOMMAND, IsZoomed(hWnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      break;
    case HTCAPTION:
      SendToWindow(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      break;
    case HTMENU:
      TrackMenuBarByMouse(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case HTHSCROLL:
    case HTVSCROLL:
      TrackWindowScrollBar(hWnd, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    default:
      // The edge is put in the low bits of the command, which SysCommand masks off to recognise
      // SC_SIZE. A hit that gives edge 0 does nothing.
      if (int edge = SizingEdgeOfHitTest(static_cast<int>(wParam)))
        SendToWindow(hWnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(edge), lParam);
      break;
    }
    return 0;
  case WM_NCLBUTTONDBLCLK:
    // Quick clicks on a scroll bar scroll as often as they come, and a caption button does its
    // command again: the press before may have been answered at once (a question the close box
    // raised, cancelled with Escape), and the second press of the pair is the user's next click.
    if (wParam == HTHSCROLL || wParam == HTVSCROLL || wParam == HTCLOSE || wParam == HTMINBUTTON ||
        wParam == HTMAXBUTTON)
      return DefWindowProcW(hWnd, WM_NCLBUTTONDOWN, wParam, lParam);
    if (wParam == HTCAPTION) {
      Snapshot s = Take(hWnd);
      // An unknown window gives a style of 0 and so does nothing here.
      if (s.style & WS_MAXIMIZEBOX)
        SendToWindow(hWnd, WM_SYSCOMMAND, IsZoomed(hWnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
    }
    return 0;
  case WM_CANCELMODE:
    // Capture held by another window is left alone.
    if (GetCapture() == hWnd)
      ReleaseCapture();
    return 0;
  case WM_SETREDRAW: {
    UserGuard guard(UserLock());
    // Only the flag changes; turning drawing back on repaints nothing by itself.
    if (WindowRecord *window = FindWindowLocked(hWnd))
      window->redrawDisabled = wParam == FALSE;
    return 0;
  }
  case WM_GETICON: {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hWnd);
    if (!window)
      return 0;
    if (wParam == ICON_BIG)
      return reinterpret_cast<LRESULT>(window->bigIcon);
    // ICON_SMALL2 tries the window's small icon, its big icon, the class's small icon and then the
    // class's icon. Plain ICON_SMALL has no such fallback and may return null.
    if (wParam == ICON_SMALL2 && !window->smallIcon) {
      // The icon the caption shows: a window given only its big icon shows that one, drawn small.
      if (window->bigIcon)
        return reinterpret_cast<LRESULT>(window->bigIcon);
      return reinterpret_cast<LRESULT>(window->windowClass->smallIcon ? window->windowClass->smallIcon
                                                                      : window->windowClass->icon);
    }
    return reinterpret_cast<LRESULT>(window->smallIcon);
  }
  case WM_SETICON: {
    HICON previous = nullptr;
    {
      UserGuard guard(UserLock());
      WindowRecord *window = FindWindowLocked(hWnd);
      if (!window)
        return 0;
      // Any value other than ICON_BIG sets the small icon. The replaced icon is returned, not
      // destroyed, so the caller still has to deal with it.
      HICON &slot = wParam == ICON_BIG ? window->bigIcon : window->smallIcon;
      previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
    }
    // The caption shows the icon.
    if (previous != reinterpret_cast<HICON>(lParam) && IsWindowVisible(hWnd))
      RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return reinterpret_cast<LRESULT>(previous);
  }
  case WM_NOTIFYFORMAT:
    return lParam == NF_QUERY ? NFR_UNICODE : 0;
  case WM_QUERYUISTATE: {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hWnd);
    return window ? static_cast<LRESULT>(window->uiState) : 0;
  }
  case WM_CHANGEUISTATE: {
    // The request climbs from parent to parent; the topmost window then turns it into
    // WM_UPDATEUISTATE, which spreads down again through UpdateUiState.
    Snapshot s = Take(hWnd);
    if (s.parent)
      return SendToWindow(s.parent, WM_CHANGEUISTATE, wParam, lParam);
    return SendToWindow(hWnd, WM_UPDATEUISTATE, wParam, lParam);
  }
  case WM_UPDATEUISTATE:
    return UpdateUiState(hWnd, wParam);
  case WM_QUERYENDSESSION:
  case WM_QUERYOPEN:
    return TRUE;
  default:
    return 0;
  }
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  // A null procedure yields 0 instead of a call through a null pointer.
  if (!lpPrevWndFunc)
    return 0;
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

} // extern "C"
