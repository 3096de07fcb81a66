// Window rectangles, coordinate mapping and finding the window at a point.
#include "user_lock.h"
#include "window_record.h"

namespace {

using namespace aur::platform;
using namespace aur::platform::user;

// The screen position of a window's client origin; the screen origin for null (lock held).
bool ClientOriginLocked(HWND hwnd, POINT &origin)
{
  if (!hwnd || hwnd == HWND_DESKTOP) {
    origin = POINT{0, 0};
    return true;
  }
  WindowRecord *window = CheckWindowLocked(hwnd);
  if (!window)
    return false;
  RECT client = ScreenClientRectLocked(*window);
  origin = POINT{client.left, client.top};
  return true;
}

// Looks at direct children only, in list order, so of two overlapping siblings the earlier one
// wins. Each flag leaves out one kind of child, and CWP_ALL leaves out none.
WindowRecord *ChildAtLocked(WindowRecord &parent, POINT clientPoint, UINT flags)
{
  for (WindowRecord *child : parent.children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(child->style & WS_VISIBLE))
      continue;
    if ((flags & CWP_SKIPDISABLED) && (child->style & WS_DISABLED))
      continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (child->exStyle & WS_EX_TRANSPARENT))
      continue;
    // Child rectangles are in the parent's client coordinates.
    if (PtInRect(&child->rect, clientPoint))
      return child;
  }
  return nullptr;
}

// Moves the point by the window's client origin: to the screen (direction 1) or from it (-1).
bool MoveByClientOrigin(HWND hwnd, POINT *point, int direction)
{
  // A null window is refused here, although ClientOriginLocked would take it for the screen;
  // MapWindowPoints is the function that accepts null.
  if (!point || !hwnd)
    return false;
  UserGuard guard(UserLock());
  POINT origin;
  if (!ClientOriginLocked(hwnd, origin))
    return false;
  // With a client origin of 100,50 the client point 10,10 becomes 110,60 on the screen, and
  // direction -1 takes it back.
  point->x += direction * origin.x;
  point->y += direction * origin.y;
  return true;
}

} // namespace

extern "C" {

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return FALSE;
  *lpRect = ScreenRectLocked(*window);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The result holds the size alone, with the corner at 0,0: a client rectangle of 8,31,208,131
  // gives 0,0,200,100.
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return FALSE;
  *lpRect =
      RECT{0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
  return MoveByClientOrigin(hWnd, lpPoint, 1) ? TRUE : FALSE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
  return MoveByClientOrigin(hWnd, lpPoint, -1) ? TRUE : FALSE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
  UserGuard guard(UserLock());
  POINT from, to;
  // Both windows are resolved before a point is touched, so a bad handle leaves the array
  // unchanged.
  if (!ClientOriginLocked(hWndFrom, from) || !ClientOriginLocked(hWndTo, to))
    return 0;
  // Going to the screen and back down to the other window comes to one offset: origins 100,50 and
  // 30,20 give dx 70 and dy 30.
  const LONG dx = from.x - to.x;
  const LONG dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // Two windows with the same origin return 0, which is also the failure value; the cleared last
  // error tells the cases apart.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND WINAPI WindowFromPoint(POINT Point)
{
  UserGuard guard(UserLock());
  WindowRecord *found = TopLevelAtLocked(Point);
  if (!found)
    return DesktopLocked().handle;
  // Down through the visible, enabled children whose parents' client areas hold the point.
  for (;;) {
    // The client area is worked out again for each level, since a child's rectangle is relative to
    // its parent's client origin.
    RECT client = ScreenClientRectLocked(*found);
    if (!PtInRect(&client, Point))
      return found->handle;
    POINT local{Point.x - client.left, Point.y - client.top};
    WindowRecord *child = ChildAtLocked(*found, local, CWP_SKIPINVISIBLE);
    // A disabled child ends the search with its parent as the answer. Passing CWP_SKIPDISABLED
    // above would let a sibling beneath it be found instead.
    if (!child || (child->style & WS_DISABLED))
      return found->handle;
    found = child;
  }
}

HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags)
{
  UserGuard guard(UserLock());
  WindowRecord *parent = CheckWindowLocked(hwnd);
  if (!parent)
    return nullptr;
  // A point outside the client area gives null, while a point inside that hits no child gives the
  // parent itself.
  RECT client{0, 0, parent->client.right - parent->client.left, parent->client.bottom - parent->client.top};
  if (!PtInRect(&client, pt))
    return nullptr;
  WindowRecord *child = ChildAtLocked(*parent, pt, flags);
  return child ? child->handle : hwnd;
}

HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point)
{
  return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

} // extern "C"
