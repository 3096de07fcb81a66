/*
 * Appends messages to the queue of the thread that is to handle them, found through a window or a
 * thread id. PostMessageW and PostThreadMessageW turn away messages whose parameters point at the
 * sender's data, then both paths end in PostToQueue, which adds the message inside the queue's
 * Change call and sets the last error on refusal. A quit request is no queued message but a flag
 * with an exit code, which the message loop turns into WM_QUIT once posted messages and input are
 * used up.
 */
#include "message_post.h"

#include "atom_table.h"
#include "input_injection.h"
#include "platform/kernel/thread_object.h"
#include "thread_queue.h"
#include "user_lock.h"
#include "window_record.h"

namespace aur::platform::user {

namespace {

// Windows keeps at most this many posted messages per thread.
constexpr size_t kPostedLimit = 10000;

// Messages whose parameters point at the sender's data: only a send may carry them.
bool IsSyncOnly(UINT message)
{
  switch (message) {
  case WM_CREATE:
  case WM_NCCREATE:
  case WM_SETTEXT:
  case WM_GETTEXT:
  case WM_GETMINMAXINFO:
  case WM_WINDOWPOSCHANGING:
  case WM_WINDOWPOSCHANGED:
  case WM_NCCALCSIZE:
  case WM_STYLECHANGING:
  case WM_STYLECHANGED:
  case WM_DRAWITEM:
  case WM_MEASUREITEM:
  case WM_DELETEITEM:
  case WM_COMPAREITEM:
  case WM_COPYDATA:
  case WM_HELP:
    return true;
  default:
    return false;
  }
}

bool PostToQueue(const std::shared_ptr<ThreadQueue> &queue, HWND hwnd, UINT message, WPARAM wParam,
                 LPARAM lParam)
{
  MSG msg{hwnd, message, wParam, lParam, GetTickCount(), CursorPosition()};
  bool posted = false;
  bool full = false;
  // The callback only notes the outcome, and the error is set afterwards. A queue that has ended
  // leaves both flags false and gives ERROR_INVALID_THREAD_ID; one that holds 10000 messages gives
  // ERROR_NOT_ENOUGH_QUOTA.
  queue->Change(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE, [&] {
    if (queue->ended)
      return;
    if (queue->posted.size() >= kPostedLimit) {
      full = true;
      return;
    }
    queue->posted.push_back(msg);
    posted = true;
  });
  if (full)
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
  else if (!posted)
    SetLastError(ERROR_INVALID_THREAD_ID);
  return posted;
}

} // namespace

bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  std::shared_ptr<ThreadQueue> queue;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return false;
    if (!window->queue)
      return true; // the desktop takes nothing
    // The shared pointer keeps the queue alive once the user lock is let go, even if the window
    // goes away before the post.
    queue = window->queue;
  }
  return PostToQueue(queue, hwnd, message, wParam, lParam);
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  if (IsSyncOnly(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!hWnd)
    return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  if (hWnd == HWND_BROADCAST) {
    // The handles are collected first, so that the list of children is not walked while posting,
    // which takes the user lock itself. A window that goes in between fails its own lookup, and
    // the broadcast answers TRUE all the same.
    std::vector<HWND> windows;
    {
      UserGuard guard(UserLock());
      for (WindowRecord *top : DesktopLocked().children)
        windows.push_back(top->handle);
    }
    for (HWND window : windows)
      PostWindowMessage(window, Msg, wParam, lParam);
    return TRUE;
  }
  return PostWindowMessage(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  if (IsSyncOnly(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  std::shared_ptr<ThreadQueue> queue =
      idThread == CurrentThreadId() ? CurrentQueue() : QueueOfThread(idThread);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostToQueue(queue, nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
}

VOID WINAPI PostQuitMessage(int nExitCode)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  // A second call before the first is taken overwrites the exit code; there is one pending quit at
  // most.
  queue->Change(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE, [&] {
    queue->quitPosted = true;
    queue->quitCode = nExitCode;
  });
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString)
{
  if (!lpString || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return AddStringAtom(lpString);
}

} // extern "C"
