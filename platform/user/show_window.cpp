// Showing, hiding, minimising, maximising and restoring windows, and their placement.
#include "hooks.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"

namespace aur::platform::user {

namespace {

enum class SizeState
{
  Minimised,
  Maximised,
  Restored
};

// Position and size become edges: a position of -4,-4 and a size of 1928 by 1088 give -4, -4,
// 1924, 1084.
RECT MaximisedRect(const MINMAXINFO &info)
{
  return RECT{info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
              info.ptMaxPosition.y + info.ptMaxSize.y};
}

// Changes the minimised/maximised state and moves the window to the matching rectangle;
// false when a hook refused.
bool ChangeSizeState(HWND hwnd, SizeState target, int command, UINT extraFlags)
{
  // The hook is asked before anything is changed, so a refusal here leaves style and position as
  // they were.
  if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_MINMAX, reinterpret_cast<WPARAM>(hwnd), command))
    return false;
  MINMAXINFO info{};
  if (target == SizeState::Maximised)
    info = QueryMinMaxInfo(hwnd);
  RECT rect{};
  {
    UserGuard guard(UserLock());
    // Looked up only now, because the hook may have destroyed the window.
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return false;
    const bool minimised = window->style & WS_MINIMIZE;
    const bool maximised = window->style & WS_MAXIMIZE;
    switch (target) {
    case SizeState::Minimised: {
      if (minimised)
        return true;
      // Remembered because the next line clears the maximised bit, and a later restore must know
      // which state to return to.
      window->restoreToMaximized = maximised;
      window->style = (window->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
      const int width = GetSystemMetrics(SM_CXMINIMIZED);
      const int height = GetSystemMetrics(SM_CYMINIMIZED);
      POINT at = window->minPosition;
      // A position of -1,-1 stands for none chosen. A top-level window is then parked far off the
      // screen, while a child goes to the bottom left of its parent: a client height of 600 and a
      // minimised height of 30 give y = 570.
      if (at.x == -1 && at.y == -1) {
        if (IsTopLevel(*window))
          at = POINT{-32000, -32000};
        else
          at = POINT{0, window->parent->client.bottom - window->parent->client.top - height};
      }
      rect = RECT{at.x, at.y, at.x + width, at.y + height};
      break;
    }
    case SizeState::Maximised:
      if (maximised)
        return true;
      window->style = (window->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      window->maxPosition = info.ptMaxPosition;
      rect = MaximisedRect(info);
      break;
    case SizeState::Restored:
      if (!minimised && !maximised)
        return true;
      // A window minimised while maximised goes back to maximised rather than to its normal
      // rectangle. Minimising cleared its maximised bit, so the nested call does not stop at the
      // test for already being maximised.
      if (minimised && window->restoreToMaximized) {
        window->style &= ~WS_MINIMIZE;
        // The nested call runs hooks and takes the lock itself, so the lock is released first.
        guard.unlock();
        return ChangeSizeState(hwnd, SizeState::Maximised, SW_SHOWMAXIMIZED, extraFlags);
      }
      window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      rect = window->normalRect;
      break;
    }
  }
  // The new style is in place before the move, and SWP_FRAMECHANGED has the frame calculated again
  // for it.
  return SetWindowPosOnThread(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top,
                              SWP_NOZORDER | SWP_FRAMECHANGED | kSwpStateChanged | extraFlags);
}

} // namespace

// Moves a maximised window to the rectangle its limits give now, without activating it or changing
// its order. False when the window is not maximised or is minimised.
bool FitMaximised(HWND hwnd)
{
  if (!IsZoomed(hwnd))
    return false;
  const MINMAXINFO info = QueryMinMaxInfo(hwnd);
  const RECT rect = MaximisedRect(info);
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    // Tested again because the lock was not held while the limits were queried, and the state may
    // have changed since.
    if (!window || !(window->style & WS_MAXIMIZE) || (window->style & WS_MINIMIZE))
      return false;
    window->maxPosition = info.ptMaxPosition;
  }
  return SetWindowPosOnThread(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns whether the window was visible before, as ShowWindow does, and not whether the command
// succeeded. The size-changing commands go through ChangeSizeState, with the flags that show the
// window passed along so that resizing and showing are one step.
bool ShowWindowOnThread(HWND hwnd, int command)
{
  bool wasVisible = false;
  bool child = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return false;
    wasVisible = (window->style & WS_VISIBLE) != 0;
    child = (window->style & WS_CHILD) != 0;
  }
  // Showing a child does not activate it, whatever the command.
  const UINT activation = child ? SWP_NOACTIVATE : 0;
  switch (command) {
  case SW_HIDE:
    if (!wasVisible)
      return false;
    // Sent before the window is hidden, and only when its visibility really changes; the showing
    // commands below follow the same rule.
    SendToWindow(hwnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPosOnThread(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return wasVisible;
  case SW_SHOWMINIMIZED:
  case SW_MINIMIZE:
  case SW_SHOWMINNOACTIVE:
  case SW_FORCEMINIMIZE: {
    if (!wasVisible)
      SendToWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
    // Of the four minimising commands only SW_SHOWMINIMIZED may activate the window, and only when
    // it is not a child.
    const UINT flags = SWP_SHOWWINDOW | (command == SW_SHOWMINIMIZED ? activation : SWP_NOACTIVATE);
    if (!ChangeSizeState(hwnd, SizeState::Minimised, command, flags))
      SetWindowPosOnThread(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | flags);
    // A minimised window gives the activation to another one.
    if (command != SW_SHOWMINIMIZED)
      LeaveActivationAndFocus(hwnd, Leaving::Hidden);
    return wasVisible;
  }
  case SW_SHOWMAXIMIZED:
    if (!wasVisible)
      SendToWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
    // When the change is refused, the window is still shown at its present size, and a child keeps
    // its place among its siblings.
    if (!ChangeSizeState(hwnd, SizeState::Maximised, command, SWP_SHOWWINDOW | activation))
      SetWindowPosOnThread(hwnd, nullptr, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | activation |
                               (child ? SWP_NOZORDER : 0));
    return wasVisible;
  case SW_SHOWNORMAL:
  case SW_RESTORE:
  case SW_SHOWDEFAULT:
  case SW_SHOWNOACTIVATE:
  case SW_SHOW:
  case SW_SHOWNA: {
    if (!wasVisible)
      SendToWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
    UINT flags = SWP_SHOWWINDOW;
    if (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || child)
      flags |= SWP_NOACTIVATE;
    // Showing a child leaves it where it is among its siblings (and with it the tab order).
    if (command == SW_SHOWNA || child)
      flags |= SWP_NOZORDER;
    // SW_SHOW and SW_SHOWNA are left out: they show a minimised or maximised window in the state
    // it is in.
    const bool restore = command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT ||
                         command == SW_SHOWNOACTIVATE;
    // The state is tested first because ChangeSizeState returns true without showing anything when
    // the window is already normal. In that case, or after a refusal, the plain call below shows
    // it.
    if (restore && (IsIconic(hwnd) || IsZoomed(hwnd)) &&
        ChangeSizeState(hwnd, SizeState::Restored, command, flags))
      return wasVisible;
    SetWindowPosOnThread(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | flags);
    return wasVisible;
  }
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Waits for the owner thread, so the result is the window's earlier visibility even when called
  // from another thread.
  return CallOnWindowThread(hWnd, [=]() -> LRESULT { return ShowWindowOnThread(hWnd, nCmdShow); }) != 0;
}

BOOL WINAPI ShowWindowAsync(HWND hWnd, int nCmdShow)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The handle and the command are captured by value, since the work may run after this call has
  // returned. TRUE therefore does not mean that the window is already shown.
  QueueOnWindowThread(hWnd, [=]() -> LRESULT { return ShowWindowOnThread(hWnd, nCmdShow); });
  return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hWnd);
  return window && IsVisibleLocked(*window);
}

BOOL WINAPI IsIconic(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hWnd);
  return window && (window->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hWnd);
  return window && (window->style & WS_MAXIMIZE);
}

BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT *lpwndpl)
{
  if (!lpwndpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return FALSE;
  lpwndpl->length = sizeof(WINDOWPLACEMENT);
  // The remembered state is reported only while the window is minimised; the field can keep its
  // value after the window has been restored.
  lpwndpl->flags = window->restoreToMaximized && (window->style & WS_MINIMIZE) ? WPF_RESTORETOMAXIMIZED : 0;
  // Minimised is tested before maximised, so it decides should both bits be set.
  if (window->style & WS_MINIMIZE)
    lpwndpl->showCmd = SW_SHOWMINIMIZED;
  else if (window->style & WS_MAXIMIZE)
    lpwndpl->showCmd = SW_SHOWMAXIMIZED;
  else
    lpwndpl->showCmd = SW_SHOWNORMAL;
  lpwndpl->ptMinPosition = window->minPosition;
  lpwndpl->ptMaxPosition = window->maxPosition;
  lpwndpl->rcNormalPosition = window->normalRect;
  return TRUE;
}

BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT *lpwndpl)
{
  // The caller must fill in length beforehand; any other size is refused.
  if (!lpwndpl || lpwndpl->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const WINDOWPLACEMENT placement = *lpwndpl;
  return CallOnWindowThread(hWnd, [=]() -> LRESULT {
           bool normal = false;
           {
             UserGuard guard(UserLock());
             WindowRecord *window = CheckWindowLocked(hWnd);
             if (!window)
               return FALSE;
             // The minimised position is taken only when the flag asks for it, whereas the
             // maximised position and the normal rectangle are replaced on each call.
             if (placement.flags & WPF_SETMINPOSITION)
               window->minPosition = placement.ptMinPosition;
             window->maxPosition = placement.ptMaxPosition;
             window->normalRect = placement.rcNormalPosition;
             window->restoreToMaximized = (placement.flags & WPF_RESTORETOMAXIMIZED) != 0;
             // Noted under the lock, since the move below has to run after the lock is released.
             normal = !(window->style & (WS_MINIMIZE | WS_MAXIMIZE));
           }
           const RECT &r = placement.rcNormalPosition;
           // Only a window in its normal state moves now, so 100, 100, 500, 400 becomes a size of
           // 400 by 300. A minimised or maximised one takes up the stored rectangle when it is
           // restored.
           if (normal)
             SetWindowPosOnThread(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                  SWP_NOZORDER | SWP_NOACTIVATE);
           // Runs last, so that a restore caused by showCmd already finds the new rectangle. The
           // earlier visibility it returns is not passed on.
           ShowWindowOnThread(hWnd, static_cast<int>(placement.showCmd));
           return TRUE;
         }) != 0;
}

} // extern "C"
