// DestroyWindow: owned windows first, then WM_DESTROY from the window down to its children
// and WM_NCDESTROY from the children up; and the silent end of the windows of a thread that
// has ended.
#include "atom_table.h"
#include "caret.h"
#include "hooks.h"
#include "input_state.h"
#include "platform/kernel/thread_object.h"
#include "presenter.h"
#include "send_message.h"
#include "thread_queue.h"
#include "timers.h"
#include "user_lock.h"
#include "window_lifetime.h"
#include "window_ops.h"
#include "window_tree.h"

#include <algorithm>

namespace aur::platform::user {

namespace {

// Frees one window whose children are gone (lock held).
void FreeSubtreeLocked(WindowRecord *window, std::vector<HWND> &freed);

// Removes every trace of one window from the shared tables. The caller holds UserLock and has
// freed the children. The record is removed last, because the steps before it still read its
// handle, queue and class.
void FreeWindowLocked(WindowRecord *window)
{
  for (WindowProp &prop : window->props)
    if (prop.ownsAtom)
      ReleaseStringAtom(prop.atom);
  window->props.clear();
  if (window->needsPaint)
    ValidateLocked(*window, nullptr);
  // The queue's lock is taken inside UserLock, so code that holds a queue lock must not wait for
  // UserLock, or the two could deadlock. Timers, posted messages and input for the handle are
  // dropped so that none is delivered to a window that is gone.
  if (std::shared_ptr<ThreadQueue> queue = window->queue) {
    std::lock_guard<std::mutex> guard(queue->lock);
    KillTimersOfWindowLocked(*queue, window->handle);
    std::erase_if(queue->posted, [&](const MSG &msg) { return msg.hwnd == window->handle; });
    std::erase_if(queue->input, [&](const InputEvent &event) {
      // A resolved event can name a different window in its message than in its target, so both
      // are checked.
      return event.target == window->handle || (event.resolved && event.msg.hwnd == window->handle);
    });
  }
  UnlinkChildLocked(window);
  ForgetCaretOfWindowLocked(window->handle);
  ForgetWindowInInputStates(window->handle);
  // The test keeps the class's window count from going below zero.
  if (window->windowClass && window->windowClass->windows > 0)
    --window->windowClass->windows;
  RemoveWindowLocked(window);
}

void SendDestroy(HWND hwnd)
{
  SendToWindow(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return;
    children = ChildHandlesLocked(*window);
  }
  // The list is a copy, and a WM_DESTROY handler may have destroyed a sibling meanwhile.
  for (HWND child : children)
    if (IsWindow(child))
      SendDestroy(child);
}

// Each child is finished and freed before its parent gets WM_NCDESTROY. A window that a handler
// has already removed is not found and is skipped.
void SendNcDestroy(HWND hwnd)
{
  std::vector<HWND> children;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return;
    children = ChildHandlesLocked(*window);
  }
  for (HWND child : children)
    SendNcDestroy(child);
  SendToWindow(hwnd, WM_NCDESTROY, 0, 0);
  std::vector<HWND> freed;
  {
    UserGuard guard(UserLock());
    // A child that a WM_NCDESTROY handler made meanwhile goes without messages.
    if (WindowRecord *window = FindWindowLocked(hwnd))
      FreeSubtreeLocked(window, freed);
  }
  for (HWND gone : freed)
    NotifyPresenter([&](IPresenter &presenter) { presenter.WindowDestroyed(gone); });
}

// With the flag set, a handler that calls DestroyWindow on a child during the teardown gets TRUE
// at once instead of starting a second teardown.
void MarkDestroyingLocked(WindowRecord &window)
{
  window.destroying = true;
  for (WindowRecord *child : window.children)
    MarkDestroyingLocked(*child);
}

void FreeSubtreeLocked(WindowRecord *window, std::vector<HWND> &freed)
{
  // The loop ends because FreeWindowLocked unlinks each child from this list.
  while (!window->children.empty())
    FreeSubtreeLocked(window->children.front(), freed);
  // The handle is saved before the record goes. A window A with children B and C yields B, C, A.
  freed.push_back(window->handle);
  FreeWindowLocked(window);
}

} // namespace

// Sends no WM_DESTROY; sendMessages decides whether the window hears WM_NCDESTROY before it is
// freed.
void DestroyFailedWindow(HWND hwnd, bool sendMessages)
{
  if (sendMessages)
    SendToWindow(hwnd, WM_NCDESTROY, 0, 0);
  std::vector<HWND> freed;
  {
    UserGuard guard(UserLock());
    if (WindowRecord *window = FindWindowLocked(hwnd))
      FreeSubtreeLocked(window, freed);
  }
}

void DestroyWindowsOfEndedThread(DWORD threadId)
{
  std::vector<HWND> freed;
  {
    UserGuard guard(UserLock());
    for (;;) {
      // The list is fetched anew on each pass, because freeing a subtree may also free other
      // windows in it and leave their pointers stale.
      std::vector<WindowRecord *> windows = WindowsOfThreadLocked(threadId);
      if (windows.empty())
        break;
      FreeSubtreeLocked(windows.front(), freed);
    }
  }
  for (HWND hwnd : freed)
    NotifyPresenter([&](IPresenter &presenter) { presenter.WindowDestroyed(hwnd); });
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

BOOL WINAPI DestroyWindow(HWND hWnd)
{
  bool visible = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return FALSE;
    // Only the thread that owns a window may destroy it.
    if (window->isDesktop || window->isMessageRoot || window->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (window->destroying)
      return TRUE;
    visible = (window->style & WS_VISIBLE) != 0;
  }
  if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hWnd), 0))
    return FALSE;
  {
    UserGuard guard(UserLock());
    // The hook ran without the lock and may have destroyed the window, so the handle is looked up
    // again.
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window || window->destroying)
      return window ? TRUE : FALSE;
    // Set before any message goes out, so a nested call for the same window returns TRUE early.
    window->destroying = true;
  }
  // The parent chain hears of it first, while the window still exists.
  NotifyParentsOf(hWnd, WM_DESTROY);
  if (visible)
    SetWindowPosOnThread(hWnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  LeaveActivationAndFocus(hWnd, Leaving::Destroyed);
  DropCaptureOf(hWnd);

  // Owned windows go first; those of other threads only lose their owner.
  std::vector<HWND> owned;
  {
    UserGuard guard(UserLock());
    // Owned windows are top-level windows, so they are looked for among the desktop's children.
    for (WindowRecord *top : DesktopLocked().children) {
      if (top->owner != hWnd)
        continue;
      if (top->threadId == CurrentThreadId())
        owned.push_back(top->handle);
      else
        top->owner = nullptr;
    }
  }
  // Destroying one owned window may take others in the list with it, hence the check.
  for (HWND window : owned)
    if (IsWindow(window))
      DestroyWindow(window);

  {
    UserGuard guard(UserLock());
    if (WindowRecord *window = FindWindowLocked(hWnd))
      MarkDestroyingLocked(*window);
  }
  // Two passes: for A with child B, WM_DESTROY goes to A then B while both records exist, then
  // WM_NCDESTROY goes to B then A, each freed after its own.
  SendDestroy(hWnd);
  SendNcDestroy(hWnd);
  return TRUE;
}

} // extern "C"
