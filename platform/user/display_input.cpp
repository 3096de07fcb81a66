/*
 * Carries what the display does to top-level windows (typing, focus, placement, a new work area)
 * into the window system, and gives it copies of their state. Records are looked up under the user
 * lock, and what is needed later is copied out. Characters go into the target's input queue, while
 * activation, placement and refitting are handed to QueueOnWindowThread after the lock is
 * released. Since that work runs later, activation and placement check again that they still
 * apply.
 */
#include "display_input.h"

#include "input_injection.h"
#include "input_state.h"
#include "screen.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"

namespace aur::platform::user {

bool ViewTopLevel(HWND hwnd, TopLevelView &view)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || window->destroying || window->destroyed || !IsTopLevel(*window))
    return false;
  view.rect = ScreenRectLocked(*window);
  view.style = window->style;
  view.exStyle = window->exStyle;
  view.visible = (window->style & WS_VISIBLE) != 0;
  // An owner handle whose window can no longer be found is reported as none.
  view.owner = FindWindowLocked(window->owner) ? window->owner : nullptr;
  view.text = window->text;
  // The window's own icon comes first, then its class's, then null; the small icon follows the
  // same order.
  view.bigIcon = window->bigIcon ? window->bigIcon : window->windowClass ? window->windowClass->icon : nullptr;
  view.smallIcon = window->smallIcon        ? window->smallIcon
                   : window->windowClass    ? window->windowClass->smallIcon
                                            : nullptr;
  return true;
}

std::vector<HWND> TopLevelsInZOrder()
{
  UserGuard guard(UserLock());
  std::vector<HWND> order;
  // The result holds bare handles, so a window may be gone by the time the caller uses one.
  for (WindowRecord *top : DesktopLocked().children)
    if (!top->destroying && !top->destroyed)
      order.push_back(top->handle);
  return order;
}

void InjectCharacter(wchar_t unit)
{
  std::shared_ptr<ThreadQueue> queue;
  InputEvent event;
  {
    UserGuard guard(UserLock());
    WindowRecord *foreground = FindWindowLocked(ForegroundLocked());
    if (!foreground || !foreground->queue)
      return;
    InputState &state = InputStateOfLocked(*foreground->queue);
    // The character goes to the focus of the foreground window's input state, else to its active
    // window, else to the foreground window itself.
    WindowRecord *target = FindWindowLocked(state.focus);
    if (!target)
      target = FindWindowLocked(state.active);
    if (!target)
      target = foreground;
    if (!target->queue)
      return;
    queue = target->queue;
    event.message = WM_CHAR;
    event.wParam = static_cast<WPARAM>(unit);
    event.lParam = 1;
    event.pt = CursorPosition();
    event.time = GetTickCount();
  }
  // The shared pointer keeps the queue alive after the user lock is released. Its thread may have
  // ended in between, so ended is tested inside the change, and the character is then dropped.
  queue->Change(QS_KEY, [&] {
    if (!queue->ended)
      queue->input.push_back(event);
  });
}

void ActivateFromDisplay(HWND topLevel)
{
  HWND seen = nullptr;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(topLevel);
    // The foreground window seen now travels with the queued work. If A was in front when the
    // display chose B, and the program activates C before the work runs, C differs from A and B is
    // not activated.
    seen = ForegroundLocked();
    if (!window || !IsTopLevel(*window) || seen == topLevel)
      return;
  }
  QueueOnWindowThread(topLevel, [topLevel, seen]() -> LRESULT {
    // An activation made meanwhile by the program is newer than the display's focus.
    const HWND now = GetForegroundWindow();
    if (now == topLevel || now != seen || !IsWindowVisible(topLevel) || !IsWindowEnabled(topLevel))
      return 0;
    return ActivateWindow(topLevel, false);
  });
}

void DeactivateFromDisplay(HWND topLevel)
{
  {
    UserGuard guard(UserLock());
    if (!FindWindowLocked(topLevel) || ForegroundLocked() != topLevel)
      return;
  }
  QueueOnWindowThread(topLevel, [topLevel]() -> LRESULT {
    // Something of ours may have taken the activation meanwhile.
    if (GetForegroundWindow() != topLevel)
      return 0;
    return ActivateWindow(nullptr, false);
  });
}

HWND NewestCaptureTopLevel(bool &menuLoop)
{
  UserGuard guard(UserLock());
  // Set first, so the caller's flag is defined on the early return too.
  menuLoop = false;
  WindowRecord *capture = FindWindowLocked(NewestCaptureLocked());
  WindowRecord *top = capture ? RootLocked(capture) : nullptr;
  if (!top || !IsTopLevel(*top))
    return nullptr;
  // The menu state comes from the thread of the window holding the capture, which need not be the
  // top-level window returned.
  const InputState *state = capture->queue ? capture->queue->inputState.get() : nullptr;
  menuLoop = state && state->menuLoop;
  return top->handle;
}

void WorkAreaChanged(const RECT &work)
{
  // Only the work area is replaced in the current layout, and it is stored before any refit is
  // queued. Minimised windows are passed over even if they also carry WS_MAXIMIZE.
  ScreenLayout layout = GetScreenLayout();
  layout.work = work;
  SetScreenLayout(layout);
  std::vector<HWND> maximised;
  {
    UserGuard guard(UserLock());
    for (WindowRecord *top : DesktopLocked().children)
      if (!top->destroying && !top->destroyed && (top->style & WS_MAXIMIZE) && !(top->style & WS_MINIMIZE))
        maximised.push_back(top->handle);
  }
  for (HWND hwnd : maximised)
    QueueOnWindowThread(hwnd, [hwnd]() -> LRESULT { return FitMaximised(hwnd); });
}

void PlaceFromDisplay(HWND topLevel, const RECT &screenRect, DisplaySizeState state,
                      std::function<void()> applied)
{
  // Everything is captured by value, because the work can run after the caller's rectangle is
  // gone.
  auto work = [topLevel, screenRect, state, applied]() -> LRESULT {
    RECT rect = screenRect;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    bool live = false;
    {
      UserGuard guard(UserLock());
      WindowRecord *window = FindWindowLocked(topLevel);
      // The window may have been destroyed while the work waited; placing is then skipped, but
      // applied is still called.
      live = window && !window->destroying && !window->destroyed && IsTopLevel(*window);
      if (live) {
        const DWORD sizeStyle = state == DisplaySizeState::Maximised   ? WS_MAXIMIZE
                                : state == DisplaySizeState::Minimised ? WS_MINIMIZE
                                                                       : 0;
        if ((window->style & (WS_MINIMIZE | WS_MAXIMIZE)) != sizeStyle) {
          // Noted only on the change into the minimised state, while the old style still shows
          // whether the window was maximised; the next statement overwrites it.
          if (sizeStyle == WS_MINIMIZE)
            window->restoreToMaximized = (window->style & WS_MAXIMIZE) != 0;
          window->style = (window->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | sizeStyle;
          flags |= SWP_FRAMECHANGED | kSwpStateChanged;
        }
        if (state == DisplaySizeState::Minimised) {
          // A minimised window ignores the display's rectangle: it takes its own minimised
          // position, or -32000, -32000 when that is -1, -1, with the system's minimised size.
          POINT at = window->minPosition;
          if (at.x == -1 && at.y == -1)
            at = POINT{-32000, -32000};
          rect = RECT{at.x, at.y, at.x + GetSystemMetrics(SM_CXMINIMIZED),
                      at.y + GetSystemMetrics(SM_CYMINIMIZED)};
        }
      }
    }
    // The call is made after the guard's block has closed, so the user lock taken above is not
    // held during the move.
    if (live)
      SetWindowPosOnThread(topLevel, nullptr, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, flags);
    if (applied)
      applied();
    return 0;
  };
  QueueOnWindowThread(topLevel, std::move(work));
}

} // namespace aur::platform::user
