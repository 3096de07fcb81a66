/*
 * Creates, replaces and removes entries in the calling thread's timer list. SetTimer and KillTimer
 * both work on the queue of the thread that calls them, so KillTimer finds no timer set by another
 * thread; the two Locked helpers rely on the caller holding the queue lock. SetTimer and KillTimer
 * match entries by window and id, and the due time and order number stored here decide which timer
 * TakeDueTimerLocked picks first.
 */
#include "timers.h"

#include "platform/kernel/thread_object.h"
#include "user_lock.h"
#include "window_record.h"

#include <algorithm>

namespace aur::platform::user {

bool HasTimerLocked(ThreadQueue &queue, HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
  return std::any_of(queue.timers.begin(), queue.timers.end(),
                     [&](const Timer &t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

void KillTimersOfWindowLocked(ThreadQueue &queue, HWND hwnd)
{
  std::erase_if(queue.timers, [&](const Timer &t) { return t.hwnd == hwnd; });
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

namespace {

// Thread timers get ids of their own, unique in the process.
UINT_PTR NextThreadTimerId()
{
  // The counter is atomic, so threads can draw ids without a lock: the first call gives
  // 0x7FFF0001, the next 0x7FFF0002.
  static std::atomic<UINT_PTR> next{0x7FFF0001};
  return next++;
}

} // namespace

extern "C" {

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (hWnd) {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return 0;
    // The timer belongs to the window's thread; only that thread may set it.
    if (window->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  UINT_PTR id = nIDEvent;
  queue->Change(0, [&] {
    auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                                 [&](const Timer &t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    // An unknown id on a thread timer gives way to a fresh one. A known id is kept, so passing
    // back a returned id restarts that timer.
    if (!hWnd && existing == queue->timers.end())
      id = NextThreadTimerId();
    Timer timer;
    timer.hwnd = hWnd;
    timer.id = id;
    timer.elapse = uElapse;
    timer.proc = lpTimerFunc;
    timer.due = SteadyClock::now() + std::chrono::milliseconds(uElapse);
    timer.order = ++queue->timerOrder;
    if (existing != queue->timers.end())
      *existing = timer;
    else
      queue->timers.push_back(timer);
  });
  // A window timer may have id 0, but 0 means failure to the caller, so 1 is returned instead.
  return hWnd && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer &t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it != queue->timers.end()) {
      queue->timers.erase(it);
      found = true;
    }
  }
  if (!found)
    SetLastError(ERROR_INVALID_PARAMETER);
  return found ? TRUE : FALSE;
}

} // extern "C"
