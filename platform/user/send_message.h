// Calling window procedures: on the window's own thread directly, from another thread through
// the owner's queue, where the owner runs them inside GetMessageW, PeekMessageW, WaitMessage
// and its own sends.
#pragma once

#include "thread_queue.h"

namespace aur::platform::user {

// Calls the window procedure on the calling thread, with the WH_CALLWNDPROC and
// WH_CALLWNDPROCRET hooks around it; 0 when the window has gone.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// SendMessageTimeoutW without its argument checks: false when the window is gone, the time
// ran out or the owner thread ended. Timeout INFINITE waits for ever.
bool SendMessageToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout,
                         LRESULT *result);
inline LRESULT SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  LRESULT result = 0;
  SendMessageToWindow(hwnd, message, wParam, lParam, 0, INFINITE, &result);
  return result;
}
// Sends to a window of the calling thread and posts without waiting to one of another.
void NotifyWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs work on the thread of the window and waits for its result (at once on that thread).
LRESULT CallOnWindowThread(HWND hwnd, std::function<LRESULT()> work);
// Queues work for the window's thread without waiting (runs it at once on that thread).
void QueueOnWindowThread(HWND hwnd, std::function<LRESULT()> work);
// True when the window belongs to the calling thread (lock not needed).
bool IsWindowOfCurrentThread(HWND hwnd);

// Runs the messages sent to the calling thread from other threads, oldest first.
void ProcessIncomingSends(ThreadQueue &queue);
// Answers a sent message and wakes its sender.
void ReplyToSender(SentMessage &sent, LRESULT result);

} // namespace aur::platform::user
