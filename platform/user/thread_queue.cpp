/*
 * Gives each thread a message queue on first use and lets the thread block on it. The thread-local
 * holder owns a reference, while a map under UserLock keeps a weak one through which other threads
 * find the queue. WaitForQueue writes the wait conditions into the queue under its lock and then
 * waits for it as a kernel object; IsSignalled reads the same fields to decide whether the wait is
 * over. When the thread ends, the holder's destructor calls EndQueue, which removes hooks and
 * windows, empties the queue and answers the senders still waiting.
 */
#include "thread_queue.h"

#include "hooks.h"
#include "input_state.h"
#include "platform/kernel/thread_object.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_lifetime.h"

#include <map>

namespace aur::platform::user {

namespace {

// Allocated and never freed, so that it is still there for threads that end during program exit.
// Access needs UserLock.
std::map<DWORD, std::weak_ptr<ThreadQueue>> &Queues()
{
  static auto *queues = new std::map<DWORD, std::weak_ptr<ThreadQueue>>;
  return *queues;
}

// Ends the queue with its thread: the thread's windows go without messages (nothing can run
// on the thread any more), and every thread still waiting for an answer is released.
void EndQueue(const std::shared_ptr<ThreadQueue> &queue)
{
  RemoveHooksOfThread(queue->threadId);
  DestroyWindowsOfEndedThread(queue->threadId);
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->ended = true;
    // Taken out under the lock and answered after its release, so ReplyToSender does not run with
    // this queue locked.
    pending.swap(queue->incoming);
    queue->posted.clear();
    queue->input.clear();
    queue->timers.clear();
  }
  for (auto &sent : pending)
    ReplyToSender(*sent, 0);
  UserGuard guard(UserLock());
  auto found = Queues().find(queue->threadId);
  // Thread ids can be reused, so the entry is erased only if it still refers to this queue.
  if (found != Queues().end() && found->second.lock() == queue)
    Queues().erase(found);
}

struct QueueHolder
{
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder()
  {
    if (queue)
      EndQueue(queue);
  }
};

thread_local QueueHolder t_queue;

} // namespace

DWORD ThreadQueue::PresentBitsLocked() const
{
  DWORD bits = 0;
  if (!posted.empty() || quitPosted)
    bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const InputEvent &event : input) {
    // Tested first because WM_MOUSEMOVE also lies within the mouse range below and would count as
    // a button.
    if (event.message == WM_MOUSEMOVE)
      bits |= QS_MOUSEMOVE;
    else if (event.message >= WM_MOUSEFIRST && event.message <= WM_MOUSELAST)
      bits |= QS_MOUSEBUTTON;
    else
      bits |= QS_KEY;
  }
  if (!incoming.empty())
    bits |= QS_SENDMESSAGE;
  if (paintCount > 0)
    bits |= QS_PAINT;
  const SteadyClock::time_point now = SteadyClock::now();
  for (const Timer &timer : timers)
    if (timer.due <= now)
      bits |= QS_TIMER;
  return bits;
}

bool ThreadQueue::IsSignalled(DWORD)
{
  std::lock_guard<std::mutex> guard(lock);
  // An answered send ends the wait in every mode, including ReplyBlocked.
  if (awaited && awaited->replied)
    return true;
  const bool sends = !incoming.empty();
  switch (waitMode) {
  case WaitMode::None:
  case WaitMode::ReplyBlocked:
    return false;
  case WaitMode::Reply:
    return sends;
  case WaitMode::Any:
    // Comparing with the number the caller saw catches a change made between its last look and the
    // start of the wait.
    return sends || sequence != waitSequence;
  case WaitMode::Wake: {
    // Without waitInputAvailable only bits recorded as changed count: a posted message whose bit
    // is no longer in changedBits does not wake the thread. Pending sends are added in both cases.
    DWORD bits = waitInputAvailable ? PresentBitsLocked() : changedBits;
    if (sends)
      bits |= QS_SENDMESSAGE;
    return (bits & waitMask) != 0;
  }
  }
  return false;
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
  if (!t_queue.queue) {
    auto queue = std::make_shared<ThreadQueue>(CurrentThreadId());
    UserGuard guard(UserLock());
    Queues()[queue->threadId] = queue;
    t_queue.queue = std::move(queue);
  }
  return t_queue.queue;
}

std::shared_ptr<ThreadQueue> CurrentQueueIfAny()
{
  return t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId)
{
  UserGuard guard(UserLock());
  auto found = Queues().find(threadId);
  if (found == Queues().end())
    return nullptr;
  // Gives null if the queue has already gone but its entry is still in the map.
  return found->second.lock();
}

DWORD MillisecondsToNextTimerLocked(ThreadQueue &queue)
{
  if (queue.timers.empty())
    return INFINITE;
  SteadyClock::time_point next = SteadyClock::time_point::max();
  for (const Timer &timer : queue.timers)
    next = std::min(next, timer.due);
  const auto now = SteadyClock::now();
  if (next <= now)
    return 0;
  // Rounded up, so that a wait that ends finds the timer due.
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + std::chrono::milliseconds(1);
  // With 9.4 ms left the cast gives 9 and the added one makes 10. The cap keeps a very distant
  // timer from turning into INFINITE.
  return static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
}

DWORD WaitForQueue(ThreadQueue &queue, WaitMode mode, DWORD wakeMask, bool inputAvailable,
                   const SentMessage *awaited, uint64_t seenSequence, DWORD milliseconds,
                   std::span<const std::shared_ptr<WaitableObject>> others, bool waitAll)
{
  // The outer wait's settings are saved and put back at the end, so one wait can be nested in
  // another on the same queue.
  const SentMessage *previousAwaited = nullptr;
  WaitMode previousMode = WaitMode::None;
  DWORD previousMask = 0;
  bool previousInputAvailable = false;
  uint64_t previousSequence = 0;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    previousAwaited = queue.awaited;
    previousMode = queue.waitMode;
    previousMask = queue.waitMask;
    previousInputAvailable = queue.waitInputAvailable;
    previousSequence = queue.waitSequence;
    queue.waitMode = mode;
    queue.waitMask = wakeMask;
    queue.waitInputAvailable = inputAvailable;
    queue.waitSequence = seenSequence;
    queue.awaited = awaited;
    queue.inWait = true;
  }
  std::vector<std::shared_ptr<WaitableObject>> objects(others.begin(), others.end());
  // The queue goes last, so the caller's handles keep their indexes: with two handles, the queue
  // is index 2.
  objects.push_back(std::static_pointer_cast<WaitableObject>(queue.shared_from_this()));
  const DWORD result = WaitForObjects(objects, waitAll, milliseconds);
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.waitMode = previousMode;
    queue.waitMask = previousMask;
    queue.waitInputAvailable = previousInputAvailable;
    queue.waitSequence = previousSequence;
    queue.awaited = previousAwaited;
    // Stays true if the restored mode belongs to an outer wait.
    queue.inWait = previousMode != WaitMode::None;
  }
  return result;
}

} // namespace aur::platform::user
