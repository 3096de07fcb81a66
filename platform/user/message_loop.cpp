// Retrieving and dispatching messages: GetMessageW, PeekMessageW, WaitMessage,
// MsgWaitForMultipleObjects, DispatchMessageW. A thread takes, in this order: the messages
// sent to it from other threads (run at once), posted messages, input, the quit request,
// WM_PAINT and WM_TIMER.
#include "hooks.h"
#include "input_injection.h"
#include "platform/kernel/thread_object.h"
#include "send_message.h"
#include "thread_queue.h"
#include "timers.h"
#include "user_lock.h"
#include "window_record.h"

namespace aur::platform::user {

namespace {

// What a caller asks for: a null hwnd takes messages for whatever window, -1 only those without
// one, and a real handle that window and its descendants. A range of 0 to 0 lets through whatever
// message comes.
struct Filter
{
  HWND hwnd{nullptr};
  UINT first{0};
  UINT last{0};

  bool MessageMatches(UINT message) const
  {
    if (first == 0 && last == 0)
      return true;
    // A range whose first lies above its last wraps around: 0x200 to 0x100 takes 0x200 and up as
    // well as 0x100 and down.
    if (first <= last)
      return message >= first && message <= last;
    return message >= first || message <= last;
  }

  // Lock held.
  bool WindowMatches(HWND target) const
  {
    if (!hwnd)
      return true;
    if (hwnd == reinterpret_cast<HWND>(-1))
      return target == nullptr;
    if (target == hwnd)
      return true;
    // Both handles are looked up afresh under the lock, so a window that has gone by now matches
    // nothing.
    WindowRecord *filterWindow = FindWindowLocked(hwnd);
    WindowRecord *window = FindWindowLocked(target);
    return filterWindow && window && IsDescendantLocked(filterWindow, window);
  }
};

// The first window of the thread, parents before children, that needs painting (lock held).
WindowRecord *WindowToPaintLocked(WindowRecord &root, DWORD threadId, const Filter &filter)
{
  for (WindowRecord *child : root.children) {
    // Skipping a hidden window skips its whole subtree, as its children cannot be seen either.
    if (!(child->style & WS_VISIBLE))
      continue;
    if (child->threadId == threadId && child->needsPaint && filter.WindowMatches(child->handle))
      return child;
    // Reached also for windows of other threads and for those the filter refuses, since a child
    // below them may still belong to this thread and match.
    if (WindowRecord *found = WindowToPaintLocked(*child, threadId, filter))
      return found;
  }
  return nullptr;
}

// The answer of one source. None sends Peek on to the next source, Message means msg is filled in,
// and Retry means an input event was taken out but refused, so the look starts over.
enum class Found
{
  None,
  Message,
  Retry,
};

// Hands out the first posted message that passes the filter, in posting order. The user lock is
// taken before the queue's lock, as in TakeInput and TakeRest; turning the order round in one
// place could deadlock two threads.
Found TakePostedOrGenerated(ThreadQueue &queue, const Filter &filter, UINT types, bool remove, MSG &msg)
{
  UserGuard userGuard(UserLock());
  std::lock_guard<std::mutex> guard(queue.lock);
  if (types & QS_POSTMESSAGE) {
    for (auto it = queue.posted.begin(); it != queue.posted.end();) {
      // Messages for windows that have gone are dropped.
      if (it->hwnd && !FindWindowLocked(it->hwnd)) {
        // This happens on a look without PM_REMOVE too.
        it = queue.posted.erase(it);
        continue;
      }
      if (filter.WindowMatches(it->hwnd) && filter.MessageMatches(it->message)) {
        msg = *it;
        if (remove)
          queue.posted.erase(it);
        return Found::Message;
      }
      // A message the filter refuses stays in its place for a later look with another filter.
      ++it;
    }
  }
  return Found::None;
}

// Works on one event at a time: copies it under the queue's lock, resolves the copy with no lock
// held, then takes both locks to judge it and to remove it or write it back. The index is used
// again after the lock was let go, so the events up to it must stay where they are in between.
Found TakeInput(ThreadQueue &queue, const Filter &filter, bool remove, MSG &msg)
{
  for (size_t index = 0;;) {
    InputEvent event;
    {
      std::lock_guard<std::mutex> guard(queue.lock);
      if (index >= queue.input.size())
        return Found::None;
      // Taken out of the reach of move folding while it is looked at.
      queue.input[index].claimed = true;
      event = queue.input[index];
    }
    const bool known = ResolveInputEvent(event);
    bool matches = false;
    {
      UserGuard userGuard(UserLock());
      std::lock_guard<std::mutex> guard(queue.lock);
      if (!known) {
        // The index is not moved on: the next event has slid into this place.
        queue.input.erase(queue.input.begin() + static_cast<std::ptrdiff_t>(index));
        continue;
      }
      matches = filter.WindowMatches(event.msg.hwnd) && filter.MessageMatches(event.msg.message);
      if (matches && remove)
        queue.input.erase(queue.input.begin() + static_cast<std::ptrdiff_t>(index));
      else
        queue.input[index] = event;
    }
    // The event stayed in the queue, so the search goes on behind it.
    if (!matches) {
      ++index;
      continue;
    }
    msg = event.msg;
    // Only a removed event needs accepting; a peeked one is still waiting. A refused event is
    // already out of the queue, so Retry looks for another without finding it again.
    if (remove && !AcceptInputEvent(event))
      return Found::Retry;
    return Found::Message;
  }
}

// The sources that come after posted messages and input: the quit request, then painting, then
// timers.
Found TakeRest(ThreadQueue &queue, const Filter &filter, UINT types, bool remove, MSG &msg)
{
  UserGuard userGuard(UserLock());
  std::lock_guard<std::mutex> guard(queue.lock);
  // Neither the message filter nor the wanted types are asked, so a quit request gets through to a
  // caller who filters for something else. It stays pending until a look removes it.
  if (queue.quitPosted) {
    msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), CursorPosition()};
    if (remove)
      queue.quitPosted = false;
    return Found::Message;
  }
  if (types & QS_PAINT) {
    // WM_PAINT is made up from the window's needsPaint mark, which is not cleared here even when
    // remove is set. The same window is therefore found again until something else clears the
    // mark.
    if (WindowRecord *window = WindowToPaintLocked(DesktopLocked(), queue.threadId, filter)) {
      if (filter.MessageMatches(WM_PAINT)) {
        msg = MSG{window->handle, WM_PAINT, 0, 0, GetTickCount(), CursorPosition()};
        return Found::Message;
      }
    }
  }
  if ((types & QS_TIMER) && filter.MessageMatches(WM_TIMER)) {
    // Hands the window part of the filter to the timer search; the message part was tested just
    // above.
    auto matches = [&](HWND hwnd) { return filter.WindowMatches(hwnd); };
    if (TakeDueTimerLocked(queue, remove, matches, msg)) {
      msg.time = GetTickCount();
      msg.pt = CursorPosition();
      return Found::Message;
    }
  }
  return Found::None;
}

// One look at the queue, as PeekMessageW takes it. seen is the queue's change count from
// before the look, for a wait that follows.
bool Peek(MSG &msg, const Filter &filter, UINT flags, uint64_t &seen)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  UINT types = flags >> 16;
  // The high half of the flags names the kinds of message wanted. Plain PM_REMOVE leaves it 0,
  // which stands for all kinds; PM_REMOVE with QS_PAINT shifted up by 16 leaves QS_PAINT alone.
  if (!types)
    types = QS_ALLINPUT | QS_ALLPOSTMESSAGE;
  const bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      // Read before the sources are searched: a message that arrives during the search moves the
      // count past seen, so the wait in GetMessageW can tell that something came. Clearing
      // changedBits makes what is here now count as looked at for WaitMessage and GetQueueStatus.
      seen = queue->sequence;
      queue->changedBits = 0;
      queue->lastLook = SteadyClock::now();
    }
    // Runs after the guard above has ended, because a sent message runs window code that may use
    // this queue itself.
    if (types & QS_SENDMESSAGE)
      ProcessIncomingSends(*queue);
    Found found = TakePostedOrGenerated(*queue, filter, types, remove, msg);
    if (found == Found::None && (types & QS_INPUT))
      found = TakeInput(*queue, filter, remove, msg);
    // Starts from the top, so sends that came in meanwhile run first and seen is taken anew.
    if (found == Found::Retry)
      continue;
    if (found == Found::None)
      found = TakeRest(*queue, filter, types, remove, msg);
    if (found == Found::None)
      return false;
    // What GetMessageTime and GetMessagePos report; a look that leaves the message in the queue
    // does not change it.
    if (remove) {
      queue->messageTime = msg.time;
      queue->messagePos = msg.pt;
    }
    // The hooks get a pointer to the caller's message and may change it. GetMessageW tests for
    // WM_QUIT only afterwards, so it judges the changed message.
    if (HasHooks(WH_GETMESSAGE))
      CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(&msg));
    return true;
  }
}

DWORD TimerWait(ThreadQueue &queue)
{
  std::lock_guard<std::mutex> guard(queue.lock);
  return MillisecondsToNextTimerLocked(queue);
}

bool TimerDue(ThreadQueue &queue)
{
  std::lock_guard<std::mutex> guard(queue.lock);
  return (queue.PresentBitsLocked() & QS_TIMER) != 0;
}

} // namespace

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Needed by Peek but not used here, as no wait follows.
  uint64_t seen = 0;
  return Peek(*lpMsg, Filter{hWnd, wMsgFilterMin, wMsgFilterMax}, wRemoveMsg, seen) ? TRUE : FALSE;
}

// Gives -1 for bad arguments, 0 for WM_QUIT and 1 otherwise, so a loop that only tests for
// non-zero goes on after an error.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The value -1 is a filter for messages without a window, not a handle, and must get past the
  // window test.
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  const Filter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
  for (;;) {
    uint64_t seen = 0;
    if (Peek(*lpMsg, filter, PM_REMOVE, seen))
      return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    // Sleeps until the queue changes from seen or the next timer is due. The result is not looked
    // at: the next Peek finds out what there is.
    WaitForQueue(*queue, WaitMode::Any, 0, false, nullptr, seen, TimerWait(*queue));
  }
}

BOOL WINAPI WaitMessage(void)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  for (;;) {
    // Sent messages are run here and do not end the wait, which is why their bit is masked out
    // below.
    ProcessIncomingSends(*queue);
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      // The changed bits are cleared by Peek, so a message that was already looked at and left in
      // the queue does not end the wait.
      if (queue->changedBits & ~QS_SENDMESSAGE)
        return TRUE;
    }
    // Timers are asked for separately, since one may have fallen due without a change to the
    // queue; the wait below ends in time for the next one.
    if (TimerDue(*queue))
      return TRUE;
    WaitForQueue(*queue, WaitMode::Wake, QS_ALLINPUT, false, nullptr, 0, TimerWait(*queue));
  }
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE *pHandles, DWORD dwMilliseconds,
                                         DWORD dwWakeMask, DWORD dwFlags)
{
  // One result value is kept for the queue itself: with nCount handles it is WAIT_OBJECT_0 +
  // nCount. That leaves room for one handle fewer than MAXIMUM_WAIT_OBJECTS.
  if (nCount >= MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<WaitableObject>> objects;
  // The references are held in the vector until the function returns, through all rounds of the
  // wait.
  for (DWORD i = 0; i < nCount; ++i) {
    std::shared_ptr<WaitableObject> object = ReferenceHandle<WaitableObject>(pHandles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  const bool inputAvailable = (dwFlags & MWMO_INPUTAVAILABLE) != 0;
  const bool waitAll = (dwFlags & MWMO_WAITALL) != 0;
  const bool infinite = dwMilliseconds == INFINITE;
  // Fixed once, so rounds that end early for a timer do not lengthen the whole wait.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(infinite ? 0 : dwMilliseconds);
  for (;;) {
    DWORD wait = INFINITE;
    if (!infinite) {
      const auto now = SteadyClock::now();
      // The part of a millisecond that the cast drops is made up by adding 1: with 0.3 ms left the
      // wait is 1, not 0, which would spin until the deadline.
      wait = now >= deadline
                 ? 0
                 : static_cast<DWORD>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
    }
    // With MWMO_WAITALL a due timer alone cannot satisfy the wait, so it must not cut the wait
    // short.
    const bool watchTimers = (dwWakeMask & QS_TIMER) != 0 && !waitAll;
    if (watchTimers)
      wait = std::min(wait, TimerWait(*queue));
    const DWORD result =
        WaitForQueue(*queue, WaitMode::Wake, dwWakeMask, inputAvailable, nullptr, 0, wait, objects, waitAll);
    if (result != WAIT_TIMEOUT)
      return result;
    // A time-out may come from the shortened timer wait or from the caller's limit. The timer is
    // tested first and wins when both are due; when neither is, another round follows.
    if (watchTimers && TimerDue(*queue))
      return WAIT_OBJECT_0 + nCount;
    if (!infinite && SteadyClock::now() >= deadline)
      return WAIT_TIMEOUT;
  }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE *pHandles, BOOL fWaitAll,
                                       DWORD dwMilliseconds, DWORD dwWakeMask)
{
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask,
                                     fWaitAll ? MWMO_WAITALL : 0);
}

// The low word tells what arrived since the last look, the high word what is there now.
DWORD WINAPI GetQueueStatus(UINT flags)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  const DWORD present = queue->PresentBitsLocked() & flags;
  // Masked with what is present, so a message that came and has already been taken is not reported
  // as new.
  const DWORD changed = queue->changedBits & present;
  // Only the kinds asked for are marked as seen: asking for QS_KEY leaves a changed QS_TIMER to be
  // reported later.
  queue->changedBits &= ~flags;
  return MAKELONG(changed, present);
}

BOOL WINAPI GetInputState(void)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  return (queue->PresentBitsLocked() & (QS_KEY | QS_MOUSEBUTTON)) != 0;
}

DWORD WINAPI GetMessagePos(void)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  // Each coordinate is cut to 16 bits with its sign: an x of -5 becomes 0xFFFB, which a caller
  // must read back as a signed short.
  return static_cast<DWORD>(
      MAKELONG(static_cast<SHORT>(queue->messagePos.x), static_cast<SHORT>(queue->messagePos.y)));
}

LONG WINAPI GetMessageTime(void)
{
  return static_cast<LONG>(CurrentQueue()->messageTime);
}

LPARAM WINAPI GetMessageExtraInfo(void)
{
  return CurrentQueue()->messageExtra;
}

// Two ways lead out of here: a WM_TIMER with a callback in lParam goes to that callback, and other
// messages go to the procedure of their window.
LRESULT WINAPI DispatchMessageW(const MSG *lpMsg)
{
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // Only a callback that a timer of this thread names is called, whatever was posted.
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    bool registered = false;
    {
      // The lock covers the lookup alone, so that the callback can set or kill timers without
      // meeting a lock its own thread holds.
      std::lock_guard<std::mutex> guard(queue->lock);
      registered = HasTimerLocked(*queue, lpMsg->hwnd, lpMsg->wParam, proc);
    }
    if (registered)
      proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  // A message posted to the thread itself has no window procedure to go to.
  if (!lpMsg->hwnd)
    return 0;
  WNDPROC proc = nullptr;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(lpMsg->hwnd);
    if (!window)
      return 0;
    // A window procedure runs only on the thread that owns the window.
    if (window->threadId != CurrentThreadId()) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
    // Copied under the lock and called after it is let go, as the procedure may run for long and
    // use windows itself.
    proc = window->proc;
  }
  // A null entry lies on top of the receiving stack while the procedure runs. Pop takes it off in
  // its destructor, so the stack stays balanced on both returns and when the procedure throws.
  queue->receiving.push_back(nullptr);
  struct Pop
  {
    ThreadQueue &queue;
    ~Pop() { queue.receiving.pop_back(); }
  } pop{*queue};
  return proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam)
              : DefWindowProcW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI CallMsgFilterW(LPMSG lpMsg, int nCode)
{
  if (!lpMsg)
    return FALSE;
  // The system-wide hooks come first; if they claim the message, the WH_MSGFILTER hooks do not
  // hear of it.
  if (HasHooks(WH_SYSMSGFILTER) && CallHooks(WH_SYSMSGFILTER, nCode, 0, reinterpret_cast<LPARAM>(lpMsg)))
    return TRUE;
  return HasHooks(WH_MSGFILTER) && CallHooks(WH_MSGFILTER, nCode, 0, reinterpret_cast<LPARAM>(lpMsg)) ? TRUE
                                                                                                      : FALSE;
}

} // extern "C"
