// Window and thread timers. A due timer is turned into WM_TIMER when its thread looks at its
// queue and nothing else is waiting, as on Windows; a timer that falls behind fires once.
#pragma once

#include "thread_queue.h"

namespace aur::platform::user {

// The earliest due timer whose WM_TIMER passes the filter (queue lock held); when remove is
// set, it is due again one period from now. False when none is due.
template <class Filter> bool TakeDueTimerLocked(ThreadQueue &queue, bool remove, Filter &&matches, MSG &msg)
{
  const SteadyClock::time_point now = SteadyClock::now();
  Timer *best = nullptr;
  for (Timer &timer : queue.timers) {
    if (timer.due > now || !matches(timer.hwnd))
      continue;
    if (!best || timer.due < best->due || (timer.due == best->due && timer.order < best->order))
      best = &timer;
  }
  if (!best)
    return false;
  msg.hwnd = best->hwnd;
  msg.message = WM_TIMER;
  msg.wParam = best->id;
  msg.lParam = reinterpret_cast<LPARAM>(best->proc);
  if (remove) {
    best->due = now + std::chrono::milliseconds(best->elapse);
    best->order = ++queue.timerOrder;
  }
  return true;
}

// Whether the thread has a timer with this window, id and callback (queue lock held).
bool HasTimerLocked(ThreadQueue &queue, HWND hwnd, UINT_PTR id, TIMERPROC proc);
// Drops every timer of a window (queue lock held).
void KillTimersOfWindowLocked(ThreadQueue &queue, HWND hwnd);

} // namespace aur::platform::user
