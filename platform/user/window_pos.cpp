// Placing windows: SetWindowPos and what builds on it.
#include "missing_piece.h"
#include "nonclient.h"
#include "paint_state.h"
#include "presenter.h"
#include "screen.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"
#include "window_tree.h"

#include <algorithm>
#include <cstdlib>

namespace aur::platform::user {

namespace {

// Places, sizes, stacks, shows and hides windows. The exported calls check the handle and bring
// the work to the window's own thread, where SetWindowPosOnThread does it in stages: settle the
// request, let the window procedure change it, have the client area calculated, store the result,
// then tell the procedure and the presenter. The lock is held only within a stage, because a
// message may move or destroy the window, so each later locked stage looks the record up anew. The
// deferred calls only collect requests, which EndDeferWindowPos plays back through SetWindowPos.
void InvalidateSubtreeLocked(WindowRecord &window)
{
  for (WindowRecord *child : window.children) {
    InvalidateLocked(*child, nullptr, true, true);
    InvalidateSubtreeLocked(*child);
  }
}

// Owned windows stay above their owner when it comes to the top.
void RaiseOwnedLocked(WindowRecord &owner)
{
  WindowRecord &desktop = DesktopLocked();
  // Collected before anything is linked, since linking reorders the very list of desktop children
  // that this loop walks.
  std::vector<WindowRecord *> owned;
  for (WindowRecord *top : desktop.children)
    if (top->owner == owner.handle)
      owned.push_back(top);
  // Keep their order among themselves.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    // Going from the lowest to the highest, each lands on top of the one before: with A above B, B
    // is linked first and A second, so A ends above B again. The recursion lifts a window's own
    // owned windows before the next sibling goes on top.
    LinkChildLocked(&desktop, *it, HWND_TOP);
    RaiseOwnedLocked(**it);
  }
}

} // namespace

// Fills in the defaults under the lock, then lets the window procedure edit them in place through
// the message's pointer. An unknown window gets an all-zero structure and no message.
MINMAXINFO QueryMinMaxInfo(HWND hwnd)
{
  MINMAXINFO info{};
  const RECT work = GetScreenLayout().work;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return info;
    const RECT insets = FrameInsets(window->style, window->exStyle, false, false);
    const int frame = insets.left;
    RECT area;
    if (IsTopLevel(*window)) {
      area = work;
    } else {
      // A child is maximised within its parent's client area, moved to the origin because child
      // coordinates start there.
      area = window->parent->client;
      OffsetRect(&area, -area.left, -area.top);
    }
    info.ptReserved = POINT{window->rect.left, window->rect.top};
    // A maximised window hangs its frame over the edges of the area. With a work area of 1920 x
    // 1040 at (0, 0) and a frame of 8, the size becomes 1936 x 1056 and the position (-8, -8).
    info.ptMaxSize = POINT{area.right - area.left + 2 * frame, area.bottom - area.top + 2 * frame};
    info.ptMaxPosition = POINT{area.left - frame, area.top - frame};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  }
  SendToWindow(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

bool SetWindowPosOnThread(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
  // The two client flags are results worked out below, so whatever the caller passed in them is
  // dropped. kSwpStateChanged is let through.
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags & ~(kSwpNoClientSize | kSwpNoClientMove)};
  bool topLevel = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return false;
    if (window->isDesktop || window->isMessageRoot) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    topLevel = IsTopLevel(*window);
    const bool visible = (window->style & WS_VISIBLE) != 0;
    // The unused fields are filled with the current values, so that the window procedure sees a
    // complete rectangle in WM_WINDOWPOSCHANGING.
    if (pos.flags & SWP_NOMOVE) {
      pos.x = window->rect.left;
      pos.y = window->rect.top;
    }
    if (pos.flags & SWP_NOSIZE) {
      pos.cx = window->rect.right - window->rect.left;
      pos.cy = window->rect.bottom - window->rect.top;
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    // Showing a visible window or hiding a hidden one is no change. Dropping the flag here avoids
    // a needless repaint, loss of focus or presenter call later.
    if ((pos.flags & SWP_SHOWWINDOW) && visible)
      pos.flags &= ~SWP_SHOWWINDOW;
    if ((pos.flags & SWP_HIDEWINDOW) && !visible)
      pos.flags &= ~SWP_HIDEWINDOW;
    // A window cannot be stacked behind itself, so this request leaves the order alone.
    if (pos.hwndInsertAfter == hwnd)
      pos.flags |= SWP_NOZORDER;
    if (!topLevel)
      pos.flags |= SWP_NOACTIVATE;
  }
  if (!(pos.flags & SWP_NOSENDCHANGING))
    SendToWindow(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));

  RECT oldRect{}, oldClient{}, newRect{};
  {
    // The procedure may have edited pos, and the window may have moved or gone meanwhile. The
    // flags are therefore applied again to a freshly read rectangle: with SWP_NOMOVE still set, an
    // edited x or y has no effect.
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return false;
    oldRect = window->rect;
    oldClient = window->client;
    const int left = (pos.flags & SWP_NOMOVE) ? oldRect.left : pos.x;
    const int top = (pos.flags & SWP_NOMOVE) ? oldRect.top : pos.y;
    const int width = (pos.flags & SWP_NOSIZE) ? oldRect.right - oldRect.left : std::max(pos.cx, 0);
    const int height = (pos.flags & SWP_NOSIZE) ? oldRect.bottom - oldRect.top : std::max(pos.cy, 0);
    newRect = RECT{left, top, left + width, top + height};
  }
  const bool sized = newRect.right - newRect.left != oldRect.right - oldRect.left ||
                     newRect.bottom - newRect.top != oldRect.bottom - oldRect.top;
  const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
  RECT newClient = oldClient;
  // A frame or state change can alter the client area at the same outer size, so it is calculated
  // then too.
  if (sized || (pos.flags & (SWP_FRAMECHANGED | kSwpStateChanged))) {
    NCCALCSIZE_PARAMS params{};
    // On the way in the three rectangles are the new window, the old window and the old client
    // area. On return the first holds the new client area.
    params.rgrc[0] = newRect;
    params.rgrc[1] = oldRect;
    params.rgrc[2] = oldClient;
    params.lppos = &pos;
    SendToWindow(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    newClient = params.rgrc[0];
  } else if (moved) {
    // A pure move carries the client area along: from (10, 10) to (30, 15) it shifts by (20, 5),
    // without asking the procedure.
    OffsetRect(&newClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
  }

  bool shown = false, hidden = false, reordered = false;
  RECT screenRect{};
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return false;
    window->rect = newRect;
    window->client = newClient;
    LayoutChangedLocked();
    // While minimised or maximised, normalRect keeps the last ordinary rectangle.
    if (!(window->style & (WS_MINIMIZE | WS_MAXIMIZE)))
      window->normalRect = newRect;
    if (!(pos.flags & SWP_NOZORDER) && window->parent) {
      LinkChildLocked(window->parent, window, pos.hwndInsertAfter);
      if (topLevel && !(pos.flags & SWP_NOOWNERZORDER))
        RaiseOwnedLocked(*window);
      reordered = true;
    }
    if (pos.flags & SWP_SHOWWINDOW) {
      window->style |= WS_VISIBLE;
      shown = true;
    }
    if (pos.flags & SWP_HIDEWINDOW) {
      window->style &= ~WS_VISIBLE;
      hidden = true;
    }
    const bool clientSized = newClient.right - newClient.left != oldClient.right - oldClient.left ||
                             newClient.bottom - newClient.top != oldClient.bottom - oldClient.top;
    const bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
    // A state change leaves this flag off even when the client size is equal, so that WM_SIZE is
    // still reported.
    if (!clientSized && !(pos.flags & kSwpStateChanged))
      pos.flags |= kSwpNoClientSize;
    if (!clientMoved)
      pos.flags |= kSwpNoClientMove;
    // WM_WINDOWPOSCHANGED carries the final rectangle, even where SWP_NOMOVE or SWP_NOSIZE made
    // the requested values irrelevant.
    pos.x = newRect.left;
    pos.y = newRect.top;
    pos.cx = newRect.right - newRect.left;
    pos.cy = newRect.bottom - newRect.top;
    // A child's pixels live in its top-level window's surface: a child that moves paints
    // again in its new place, and its parent paints the place it left.
    const bool childMoved = !topLevel && (moved || sized) && (window->style & WS_VISIBLE);
    if ((shown || clientSized || childMoved || (pos.flags & SWP_FRAMECHANGED)) && !(pos.flags & SWP_NOREDRAW))
      InvalidateLocked(*window, nullptr, true, true);
    // Children that appear with their parent need painting too.
    if ((shown || childMoved) && !(pos.flags & SWP_NOREDRAW))
      InvalidateSubtreeLocked(*window);
    if (!topLevel && window->parent && (hidden || childMoved) && !(pos.flags & SWP_NOREDRAW)) {
      // The old rectangle is already in the parent's client coordinates and needs no conversion.
      // Siblings that lay under the child are marked as well.
      InvalidateLocked(*window->parent, &oldRect, true, false);
      InvalidateChildrenLocked(*window->parent, oldRect, true, true);
    }
    // Taken while the record is locked, since the presenter is called later without it.
    screenRect = ScreenRectLocked(*window);
  }
  if (hidden)
    LeaveActivationAndFocus(hwnd, Leaving::Hidden);
  if (topLevel && !(pos.flags & SWP_NOACTIVATE) && !hidden && IsWindowVisible(hwnd))
    ActivateWindow(hwnd, false);
  // The internal flag has done its work by now and must not reach the window procedure.
  pos.flags &= ~kSwpStateChanged;
  SendToWindow(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  NotifyPresenter([&](IPresenter &presenter) {
    if (sized || moved)
      presenter.WindowMoved(hwnd, screenRect);
    if (reordered)
      presenter.WindowZOrderChanged(hwnd);
    if (shown || hidden)
      presenter.WindowShown(hwnd, shown);
  });
  // With no presenter the window cannot appear. This is reported only when DISPLAY is set and not
  // empty, so a run without a display stays quiet.
  if (shown && !GetPresenter() && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
    const char *display = getenv("DISPLAY");
    if (display && *display)
      ReportMissingPiece(WindowSystemPiece::Display);
  }
  return true;
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

namespace {

// The arguments of one postponed SetWindowPos call.
struct DeferredPos
{
  HWND hwnd;
  HWND insertAfter;
  int x, y, cx, cy;
  UINT flags;
};

// The batch behind an HDWP. It lives on the heap until EndDeferWindowPos, or a DeferWindowPos call
// with an invalid window, deletes it.
struct DeferInfo
{
  std::vector<DeferredPos> positions;
};

} // namespace

extern "C" {

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (IsWindowOfCurrentThread(hWnd))
    return SetWindowPosOnThread(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
  // Captures by value, because a queued call can run after this function has returned.
  auto work = [=]() -> LRESULT { return SetWindowPosOnThread(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags); };
  if (uFlags & SWP_ASYNCWINDOWPOS) {
    // The caller learns only that the work was queued; its result is lost. On the window's own
    // thread the flag makes no difference, as that case has returned above.
    QueueOnWindowThread(hWnd, work);
    return TRUE;
  }
  return CallOnWindowThread(hWnd, work) != 0;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
  // The null insert-after handle equals HWND_TOP, so SWP_NOZORDER is what keeps the window at its
  // place in the stack.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hWnd)
{
  // Without SWP_NOACTIVATE, a visible top-level window is activated as well as raised.
  return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HDWP WINAPI BeginDeferWindowPos(int nNumWindows)
{
  if (nNumWindows < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *info = new DeferInfo;
  // The count is only a hint for the allocation; the batch grows past it if needed.
  info->positions.reserve(static_cast<size_t>(nNumWindows));
  return info;
}

HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                           UINT uFlags)
{
  auto *info = static_cast<DeferInfo *>(hWinPosInfo);
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(hWnd)) {
    // As on Windows, a failure frees the whole batch.
    delete info;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (DeferredPos &pos : info->positions) {
    if (pos.hwnd == hWnd) {
      // A window has one entry per batch. A repeated request replaces all of the earlier one,
      // flags included, but keeps its place in the order.
      pos = DeferredPos{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags};
      return info;
    }
  }
  info->positions.push_back(DeferredPos{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags});
  return info;
}

BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo)
{
  auto *info = static_cast<DeferInfo *>(hWinPosInfo);
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Windows destroyed since they were added are skipped without counting as failures. A failed
  // placement makes the result FALSE, but the rest are still applied.
  BOOL ok = TRUE;
  for (const DeferredPos &pos : info->positions)
    if (IsWindow(pos.hwnd) &&
        !SetWindowPos(pos.hwnd, pos.insertAfter, pos.x, pos.y, pos.cx, pos.cy, pos.flags))
      ok = FALSE;
  delete info;
  return ok;
}

} // extern "C"
