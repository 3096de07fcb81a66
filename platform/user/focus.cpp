// Activation, the keyboard focus and the enabled state.
#include "dialog_manager.h"
#include "hooks.h"
#include "input_state.h"
#include "platform/kernel/thread_object.h"
#include "presenter.h"
#include "send_message.h"
#include "thread_queue.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"

namespace aur::platform::user {

namespace {

// Gives null for a window that is gone or has no queue. InputStateOfLocked runs before the field
// is read, and the shared pointer keeps the state usable after the caller has let go of the lock.
std::shared_ptr<InputState> StateOfWindowLocked(HWND hwnd)
{
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || !window->queue)
    return nullptr;
  InputStateOfLocked(*window->queue);
  return window->queue->inputState;
}

std::shared_ptr<InputState> CurrentStateLocked()
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  InputStateOfLocked(*queue);
  return queue->inputState;
}

DWORD ThreadOfLocked(HWND hwnd)
{
  WindowRecord *window = FindWindowLocked(hwnd);
  return window ? window->threadId : 0;
}

// Copies the handles out, so that the caller can send messages to them once the lock is released.
std::vector<HWND> TopLevelsOfThreadLocked(DWORD threadId)
{
  std::vector<HWND> windows;
  for (WindowRecord *top : DesktopLocked().children)
    if (top->threadId == threadId)
      windows.push_back(top->handle);
  return windows;
}

// A null ancestor contains nothing, so when no window is to be active any focus counts as lying
// outside.
bool Contains(HWND ancestor, HWND hwnd)
{
  return ancestor && (ancestor == hwnd || IsChild(ancestor, hwnd));
}

// The window that takes over the activation from one going away: its owner when that can
// be active, else the topmost visible, enabled window of the same input state.
HWND SuccessorLocked(WindowRecord &leaving, const std::shared_ptr<InputState> &state)
{
  WindowRecord *owner = FindWindowLocked(leaving.owner);
  if (owner && IsVisibleLocked(*owner) && !(owner->style & WS_DISABLED) && !(owner->style & WS_MINIMIZE))
    return owner->handle;
  for (WindowRecord *top : DesktopLocked().children) {
    // Windows of another input state are passed over: activating one of them would move the
    // foreground to other threads.
    if (top == &leaving || !top->queue || top->queue->inputState != state)
      continue;
    if ((top->style & WS_VISIBLE) && !(top->style & (WS_DISABLED | WS_MINIMIZE)) &&
        !(top->exStyle & WS_EX_NOACTIVATE))
      return top->handle;
  }
  return nullptr;
}

} // namespace

// The new focus is recorded before any message goes out, so a WM_KILLFOCUS handler that asks for
// the focus already sees hwnd. Null clears the focus of the calling thread's input state. Messages
// are sent without the lock because their handlers run program code that may call back in here.
void MoveFocus(HWND hwnd)
{
  HWND previous = nullptr;
  std::shared_ptr<InputState> state;
  {
    UserGuard guard(UserLock());
    state = hwnd ? StateOfWindowLocked(hwnd) : CurrentStateLocked();
    if (!state)
      return;
    previous = state->focus;
    if (previous == hwnd)
      return;
    state->focus = hwnd;
  }
  if (previous && IsWindow(previous))
    SendToWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  bool stillFocused = false;
  {
    UserGuard guard(UserLock());
    // The WM_KILLFOCUS handler may have moved the focus again. That inner call has then sent its
    // own messages, and a WM_SETFOCUS from here would name a window that no longer has the focus.
    stillFocused = hwnd && state->focus == hwnd;
  }
  if (stillFocused) {
    SendToWindow(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    DialogFocusMoved(previous, hwnd);
  }
}

// Works in a fixed order: the hook may refuse, the old window is told, the state changes under the
// lock, stale focus is dropped, other threads are told, and the new window is raised and told
// last. Null leaves no window active. The answer is true when nothing had to change, false when
// the window is gone or the hook refused.
bool ActivateWindow(HWND hwnd, bool byMouse)
{
  HWND previous = nullptr;
  HWND previousForeground = nullptr;
  std::shared_ptr<InputState> state;
  std::shared_ptr<InputState> foregroundState;
  {
    UserGuard guard(UserLock());
    if (hwnd && !FindWindowLocked(hwnd))
      return false;
    state = hwnd ? StateOfWindowLocked(hwnd) : CurrentStateLocked();
    if (!state)
      return false;
    previous = state->active;
    previousForeground = ForegroundLocked();
    foregroundState = previousForeground ? StateOfWindowLocked(previousForeground) : nullptr;
    // Being active in its own input state is not enough, the window must also be the foreground.
    // If another thread holds the foreground, the call goes on, but skips the hook and the
    // deactivation messages because previous equals hwnd.
    if (previous == hwnd && (!hwnd || previousForeground == hwnd))
      return true;
  }
  // The hook is asked before any state changes or messages, so a refusal leaves everything as it
  // was.
  if (hwnd && previous != hwnd && HasHooks(WH_CBT)) {
    CBTACTIVATESTRUCT activate{byMouse ? TRUE : FALSE, previous};
    if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&activate)))
      return false;
  }
  if (previous != hwnd && previous && IsWindow(previous)) {
    SendToWindow(previous, WM_NCACTIVATE, FALSE, 0);
    SendToWindow(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(previous) ? 1 : 0),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  DWORD previousThread = 0;
  DWORD newThread = 0;
  HWND otherActive = nullptr;
  HWND otherFocus = nullptr;
  {
    UserGuard guard(UserLock());
    // Looked up again because the hook and the deactivation handlers ran without the lock and may
    // have destroyed the window.
    if (hwnd && !FindWindowLocked(hwnd))
      return false;
    state->active = hwnd;
    if (hwnd) {
      if (WindowRecord *window = FindWindowLocked(hwnd))
        if (WindowRecord *owner = FindWindowLocked(window->owner))
          owner->lastActivePopup = hwnd;
      previousThread = ThreadOfLocked(previousForeground);
      newThread = ThreadOfLocked(hwnd);
      ForegroundLocked() = hwnd;
      // The input state that held the foreground before loses its activation and focus.
      if (foregroundState && foregroundState != state) {
        // Both handles are kept here because the fields are cleared at once, while the messages to
        // these windows wait until the lock is released.
        otherActive = foregroundState->active;
        otherFocus = foregroundState->focus;
        foregroundState->active = nullptr;
        foregroundState->focus = nullptr;
      }
    } else if (ForegroundLocked() == previous) {
      // Only the window that was active here gives up the foreground; a thread that deactivates in
      // the background leaves another thread's foreground alone.
      ForegroundLocked() = nullptr;
    }
  }
  // The focus does not stay in a window that is no longer active.
  HWND focus = GetFocus();
  if (focus && !Contains(hwnd, focus)) {
    UserGuard guard(UserLock());
    // GetFocus took its answer without holding this lock, so the field is compared again before it
    // is cleared. The lock is released before WM_KILLFOCUS, whose handler runs program code.
    if (state->focus == focus) {
      state->focus = nullptr;
      guard.unlock();
      SendToWindow(focus, WM_KILLFOCUS, 0, 0);
    }
  }
  if (otherActive) {
    NotifyWindow(otherActive, WM_NCACTIVATE, FALSE, 0);
    NotifyWindow(otherActive, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  }
  if (otherFocus)
    NotifyWindow(otherFocus, WM_KILLFOCUS, 0, 0);
  // Sent only when the foreground passes between threads, each side getting the other's thread id.
  // With no foreground before, previousThread is 0: nobody is told of leaving, and the arriving
  // windows get 0.
  if (hwnd && previousThread != newThread) {
    std::vector<HWND> leaving, arriving;
    {
      UserGuard guard(UserLock());
      if (previousThread)
        leaving = TopLevelsOfThreadLocked(previousThread);
      arriving = TopLevelsOfThreadLocked(newThread);
    }
    for (HWND window : leaving)
      NotifyWindow(window, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(newThread));
    for (HWND window : arriving)
      NotifyWindow(window, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(previousThread));
  }
  // A menu does not outlive its thread's activation: the focus going to another program
  // ends it, as a click elsewhere does.
  if (!hwnd) {
    if (previous)
      EndMenu();
    return true;
  }
  // SWP_NOACTIVATE keeps the raise from starting another activation from inside this one.
  if (IsWindowOfCurrentThread(hwnd))
    SetWindowPosOnThread(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendToWindow(hwnd, WM_NCACTIVATE, TRUE, 0);
  SendToWindow(hwnd, WM_ACTIVATE, MAKEWPARAM(byMouse ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
               reinterpret_cast<LPARAM>(previous));
  NotifyPresenter([&](IPresenter &presenter) { presenter.WindowActivated(hwnd); });
  return true;
}

// A disabled window keeps its activation and loses only the focus. For other reasons an active
// window hands over to its successor, while an inactive one at most passes the focus to its
// parent.
void LeaveActivationAndFocus(HWND hwnd, Leaving why)
{
  const bool keepActivation = why == Leaving::Disabled;
  HWND successor = nullptr;
  bool wasActive = false;
  bool focusInside = false;
  HWND parent = nullptr;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    std::shared_ptr<InputState> state = StateOfWindowLocked(hwnd);
    if (!window || !state)
      return;
    wasActive = state->active == hwnd;
    WindowRecord *focus = FindWindowLocked(state->focus);
    // A focused descendant counts too, as it cannot keep the focus when the window around it goes.
    focusInside = focus && (focus == window || IsDescendantLocked(window, focus));
    if (wasActive && !keepActivation)
      successor = SuccessorLocked(*window, state);
    // The desktop and the message root are parents in the tree only and cannot take the focus.
    if ((window->style & WS_CHILD) && window->parent && !window->parent->isDesktop &&
        !window->parent->isMessageRoot)
      parent = window->parent->handle;
  }
  if (wasActive && !keepActivation) {
    ActivateWindow(successor, false);
    // With a successor, ActivateWindow has already dealt with the focus; without one it is cleared
    // here as well.
    if (!successor)
      MoveFocus(nullptr);
    return;
  }
  // When a child that holds the focus is hidden, a visible parent gets it; when the child is
  // disabled, no window does.
  if (focusInside)
    MoveFocus(why != Leaving::Disabled && parent && IsWindowVisible(parent) ? parent : nullptr);
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

// Null means either failure or that no window had the focus before, so the result alone does not
// tell the two apart.
HWND WINAPI SetFocus(HWND hWnd)
{
  HWND previous = nullptr;
  HWND top = nullptr;
  bool needsActivation = false;
  {
    UserGuard guard(UserLock());
    std::shared_ptr<InputState> state = CurrentStateLocked();
    previous = FindWindowLocked(state->focus) ? state->focus : nullptr;
    if (hWnd) {
      WindowRecord *window = WindowOfInputStateLocked(hWnd, *state);
      if (!window)
        return nullptr;
      // Returns before the hook and the activation: setting the focus where it already is has no
      // effect.
      if (previous == hWnd)
        return previous;
      top = RootLocked(window)->handle;
      needsActivation = state->active != top && IsTopLevel(*RootLocked(window));
    }
  }
  if (HasHooks(WH_CBT) &&
      CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(previous)))
    return nullptr;
  // Activation comes first, since ActivateWindow drops a focus that lies outside the window it
  // activates. If it is refused, the focus stays unmoved.
  if (needsActivation && !ActivateWindow(top, false))
    return nullptr;
  MoveFocus(hWnd);
  return previous;
}

HWND WINAPI GetFocus(void)
{
  return CurrentInputWindow(&InputState::focus);
}

// A child window stands for its top-level window. With null, top stays null and the thread is left
// without an active window.
HWND WINAPI SetActiveWindow(HWND hWnd)
{
  HWND previous = nullptr;
  HWND top = nullptr;
  {
    UserGuard guard(UserLock());
    std::shared_ptr<InputState> state = CurrentStateLocked();
    previous = FindWindowLocked(state->active) ? state->active : nullptr;
    if (hWnd) {
      WindowRecord *window = WindowOfInputStateLocked(hWnd, *state);
      if (!window)
        return nullptr;
      top = RootLocked(window)->handle;
    }
  }
  if (!ActivateWindow(top, false))
    return nullptr;
  return previous;
}

HWND WINAPI GetActiveWindow(void)
{
  return CurrentInputWindow(&InputState::active);
}

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
  HWND top = nullptr;
  bool sameState = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return FALSE;
    top = RootLocked(window)->handle;
    // Input states are compared, not threads, so threads that share one state activate each
    // other's windows directly.
    sameState = StateOfWindowLocked(top) == CurrentStateLocked();
  }
  if (sameState)
    return ActivateWindow(top, false) ? TRUE : FALSE;
  // The window's own thread activates it when it next looks at its queue.
  QueueOnWindowThread(top, [top]() -> LRESULT { return ActivateWindow(top, false); });
  // TRUE here says that the request was queued, not that the activation succeeded.
  return TRUE;
}

BOOL WINAPI GetGUIThreadInfo(DWORD idThread, PGUITHREADINFO pgui)
{
  if (!pgui || pgui->cbSize != sizeof(GUITHREADINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (idThread == 0) {
    UserGuard guard(UserLock());
    // Thread 0 asks for the foreground's thread. With no foreground the id stays 0 and the call
    // fails with ERROR_INVALID_THREAD_ID.
    idThread = ThreadOfLocked(ForegroundLocked());
  }
  const std::shared_ptr<ThreadQueue> queue = idThread ? QueueOfThread(idThread) : nullptr;
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  UserGuard guard(UserLock());
  const InputState &state = InputStateOfLocked(*queue);
  // The state can still name a destroyed window, so each handle is looked up before it is handed
  // out.
  auto live = [](HWND hwnd) { return FindWindowLocked(hwnd) ? hwnd : nullptr; };
  *pgui = GUITHREADINFO{};
  // The reset before this also zeroed the size the caller had filled in.
  pgui->cbSize = sizeof(GUITHREADINFO);
  pgui->hwndActive = live(state.active);
  pgui->hwndFocus = live(state.focus);
  pgui->hwndCapture = live(state.capture);
  if (state.menuLoop)
    pgui->flags |= GUI_INMENUMODE;
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void)
{
  UserGuard guard(UserLock());
  HWND foreground = ForegroundLocked();
  return FindWindowLocked(foreground) ? foreground : nullptr;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable)
{
  bool wasDisabled = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return FALSE;
    wasDisabled = (window->style & WS_DISABLED) != 0;
  }
  const bool enable = bEnable != FALSE;
  // True exactly when the state changes: enabling (true) a window that was disabled (true), or
  // disabling (false) one that was enabled (false). Otherwise no message is sent.
  if (enable == wasDisabled) {
    // Sent before the style changes, so the window ends its capture or menu while it is still
    // enabled.
    if (!enable)
      SendToWindow(hWnd, WM_CANCELMODE, 0, 0);
    {
      UserGuard guard(UserLock());
      WindowRecord *window = CheckWindowLocked(hWnd);
      if (!window)
        return wasDisabled;
      if (enable)
        window->style &= ~WS_DISABLED;
      else
        window->style |= WS_DISABLED;
    }
    // Must run on the window's thread: clearing the focus with MoveFocus(nullptr) acts on the
    // input state of whichever thread calls it.
    if (!enable)
      CallOnWindowThread(hWnd, [hWnd]() -> LRESULT {
        LeaveActivationAndFocus(hWnd, Leaving::Disabled);
        return 0;
      });
    SendToWindow(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own style only; a disabled parent does not make its children answer false.
BOOL WINAPI IsWindowEnabled(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hWnd);
  return window && !(window->style & WS_DISABLED);
}

} // extern "C"
