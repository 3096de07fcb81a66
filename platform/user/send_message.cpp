/*
 * Delivers messages and pieces of work to the thread that owns a window. On that thread they run
 * at once; otherwise a SentMessage goes onto the owner's incoming list, and a caller that wants
 * the result waits in AwaitReply. The owner drains the list in ProcessIncomingSends, stores each
 * result and wakes the sender. Each thread's receiving stack records what it is answering, which
 * is what InSendMessage and ReplyMessage look at. The window lock covers only lookups here and is
 * released before a window procedure is called.
 */
#include "send_message.h"

#include "hooks.h"
#include "platform/kernel/thread_object.h"
#include "user_lock.h"
#include "window_record.h"

#include <stdexcept>

namespace aur::platform::user {

namespace {

// A thread that has looked at its queue neither in this time nor while waiting counts as hung.
constexpr auto kHungAfter = std::chrono::seconds(5);

bool IsHung(ThreadQueue &queue)
{
  std::lock_guard<std::mutex> guard(queue.lock);
  return !queue.inWait && SteadyClock::now() - queue.lastLook > kHungAfter;
}

// The receiving stack holds the sent message being answered, or null for a call made on the
// thread itself, so that InSendMessage sees the innermost one.
struct ReceivingScope
{
  ThreadQueue &queue;
  ReceivingScope(ThreadQueue &queue, std::shared_ptr<SentMessage> sent) : queue(queue)
  {
    queue.receiving.push_back(std::move(sent));
  }
  ~ReceivingScope() { queue.receiving.pop_back(); }
};

// False means the thread has ended and nothing was queued, so the caller must not wait for an
// answer.
bool QueueSent(const std::shared_ptr<ThreadQueue> &target, const std::shared_ptr<SentMessage> &sent)
{
  bool queued = false;
  target->Change(QS_SENDMESSAGE, [&] {
    if (!target->ended) {
      target->incoming.push_back(sent);
      queued = true;
    }
  });
  return queued;
}

// Waits for the answer to a sent message, serving the messages sent to this thread meanwhile
// unless blocked. False when the time ran out.
bool AwaitReply(const std::shared_ptr<ThreadQueue> &target, const std::shared_ptr<SentMessage> &sent,
                UINT flags, DWORD timeout)
{
  ThreadQueue &self = *sent->sender;
  const bool blocked = (flags & SMTO_BLOCK) != 0;
  const bool infinite = timeout == INFINITE;
  SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(infinite ? 0 : timeout);
  for (;;) {
    // Serving incoming sends here keeps two threads that send to each other from waiting on each
    // other for ever.
    if (!blocked)
      ProcessIncomingSends(self);
    // Tested before the clock, so an answer that is already there wins over an expired deadline.
    // The acquire pairs with the release in ReplyToSender and makes the result visible.
    if (sent->replied.load(std::memory_order_acquire))
      return true;
    DWORD wait = INFINITE;
    if (!infinite) {
      const auto now = SteadyClock::now();
      if (now >= deadline) {
        // As long as the receiver is not hung, the full timeout starts over.
        if ((flags & SMTO_NOTIMEOUTIFNOTHUNG) && !IsHung(*target)) {
          deadline = now + std::chrono::milliseconds(timeout);
          continue;
        }
        break;
      }
      // The cast rounds down, so one is added: with 0.4 ms left the wait is 1 ms rather than 0,
      // which would spin until the deadline.
      wait = static_cast<DWORD>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
    }
    WaitForQueue(self, blocked ? WaitMode::ReplyBlocked : WaitMode::Reply, 0, false, sent.get(), 0, wait);
  }
  // A message that has not started yet is taken back, so that its parameters, which may point
  // into the sender's frame, are never used after the sender has gone on.
  {
    // ProcessIncomingSends sets started under this same lock, so the message is either taken back
    // here or has already begun.
    std::lock_guard<std::mutex> guard(target->lock);
    if (!sent->started) {
      for (auto it = target->incoming.begin(); it != target->incoming.end(); ++it) {
        if (*it == sent) {
          target->incoming.erase(it);
          break;
        }
      }
    }
  }
  // The answer may have arrived since the last test, and then the send still succeeds.
  return sent->replied.load(std::memory_order_acquire);
}

// A null queue with valid set means a window without an owning thread queue. The shared pointer
// keeps the queue alive after the lock is released.
std::shared_ptr<ThreadQueue> OwnerQueue(HWND hwnd, bool &valid)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hwnd);
  valid = window != nullptr;
  return window ? window->queue : nullptr;
}

} // namespace

bool IsWindowOfCurrentThread(HWND hwnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  return window && window->queue && window->threadId == CurrentThreadId();
}

// Takes the procedure's address under the lock but calls it without, since the procedure may send
// messages or destroy the window.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  WNDPROC proc = nullptr;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window || window->isDesktop || window->isMessageRoot)
      return 0;
    proc = window->proc;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  // True only when the innermost entry is this very message. A direct call on the same thread
  // pushes null, so a nested send does not pass for one from outside.
  const bool fromOtherThread = !queue->receiving.empty() && queue->receiving.back() &&
                               queue->receiving.back()->hwnd == hwnd &&
                               queue->receiving.back()->message == message;
  if (HasHooks(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lParam, wParam, message, hwnd};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, fromOtherThread ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
  }
  LRESULT result = proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
  if (HasHooks(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{result, lParam, wParam, message, hwnd};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, fromOtherThread ? 1 : 0, reinterpret_cast<LPARAM>(&ret));
  }
  return result;
}

bool SendMessageToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout,
                         LRESULT *result)
{
  *result = 0;
  bool valid = false;
  std::shared_ptr<ThreadQueue> target = OwnerQueue(hwnd, valid);
  if (!valid)
    return false;
  if (!target)
    return true; // the desktop and the message root answer nothing
  // A direct call, so the timeout and the flags play no part.
  if (target->threadId == CurrentThreadId()) {
    std::shared_ptr<ThreadQueue> self = CurrentQueue();
    ReceivingScope scope(*self, nullptr);
    *result = CallWindowProcedure(hwnd, message, wParam, lParam);
    return true;
  }
  if ((flags & SMTO_ABORTIFHUNG) && IsHung(*target)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  // Shared with the receiver, which may still be working on the message after this side has timed
  // out.
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = CurrentQueue();
  if (!QueueSent(target, sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!AwaitReply(target, sent, flags, timeout)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  *result = sent->result;
  return true;
}

// The sender stays null in the queued message, so no one is woken by the reply and ReplyMessage
// refuses it. Pointers in the parameters must outlive this call, because the message may run after
// it returns.
void NotifyWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  bool valid = false;
  std::shared_ptr<ThreadQueue> target = OwnerQueue(hwnd, valid);
  if (!target)
    return;
  if (target->threadId == CurrentThreadId()) {
    std::shared_ptr<ThreadQueue> self = CurrentQueue();
    ReceivingScope scope(*self, nullptr);
    CallWindowProcedure(hwnd, message, wParam, lParam);
    return;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  QueueSent(target, sent);
}

// Work also runs on the calling thread when the window has no queue or no longer exists, so it has
// to check the window itself. The result is 0 when the owner thread has ended.
LRESULT CallOnWindowThread(HWND hwnd, std::function<LRESULT()> work)
{
  bool valid = false;
  std::shared_ptr<ThreadQueue> target = OwnerQueue(hwnd, valid);
  if (!target || target->threadId == CurrentThreadId())
    return work();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->call = std::move(work);
  sent->sender = CurrentQueue();
  if (!QueueSent(target, sent) || !AwaitReply(target, sent, 0, INFINITE))
    return 0;
  return sent->result;
}

// The work is dropped silently when there is no queue or the thread has ended. It may run after
// the caller has returned, so it must own what it captures.
void QueueOnWindowThread(HWND hwnd, std::function<LRESULT()> work)
{
  bool valid = false;
  std::shared_ptr<ThreadQueue> target = OwnerQueue(hwnd, valid);
  if (!target)
    return;
  if (target->threadId == CurrentThreadId()) {
    work();
    return;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->call = std::move(work);
  QueueSent(target, sent);
}

// The first answer counts: after ReplyMessage, the value the procedure returns is ignored.
void ReplyToSender(SentMessage &sent, LRESULT result)
{
  if (sent.replied.load(std::memory_order_acquire))
    return;
  // The result must be written before replied is set, because the sender may read it as soon as it
  // sees the flag.
  sent.result = result;
  sent.replied.store(true, std::memory_order_release);
  if (sent.sender)
    sent.sender->Wake(0);
}

// Holds the queue's lock only while taking one message, so more can be queued while a procedure
// runs; those are served before returning.
void ProcessIncomingSends(ThreadQueue &queue)
{
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> guard(queue.lock);
      if (queue.incoming.empty())
        return;
      sent = queue.incoming.front();
      queue.incoming.pop_front();
      sent->started = true;
    }
    // This stays the answer when the window is gone or is not owned by this thread.
    LRESULT result = 0;
    // The sender is answered even when the procedure throws, or it could wait for ever; the
    // exception then carries on.
    try {
      ReceivingScope scope(queue, sent);
      if (sent->call)
        result = sent->call();
      else if (IsWindowOfCurrentThread(sent->hwnd))
        result = CallWindowProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    } catch (...) {
      ReplyToSender(*sent, 0);
      throw;
    }
    ReplyToSender(*sent, result);
  }
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

namespace {

// Copies the handles so that a broadcast can run without the lock while windows come and go.
std::vector<HWND> TopLevelWindows()
{
  UserGuard guard(UserLock());
  std::vector<HWND> windows;
  for (WindowRecord *child : DesktopLocked().children)
    windows.push_back(child->handle);
  return windows;
}

} // namespace

extern "C" {

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  if (hWnd == HWND_BROADCAST) {
    for (HWND window : TopLevelWindows())
      SendToWindow(window, Msg, wParam, lParam);
    return 0;
  }
  return SendToWindow(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                   UINT uTimeout, PDWORD_PTR lpdwResult)
{
  // The timeout applies to each window in turn: ten windows at 100 ms can take a second.
  // Individual failures are not reported.
  if (hWnd == HWND_BROADCAST) {
    for (HWND window : TopLevelWindows()) {
      LRESULT ignored = 0;
      SendMessageToWindow(window, Msg, wParam, lParam, fuFlags, uTimeout, &ignored);
    }
    if (lpdwResult)
      *lpdwResult = 0;
    return 1;
  }
  LRESULT result = 0;
  if (!SendMessageToWindow(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, &result))
    return 0;
  if (lpdwResult)
    *lpdwResult = static_cast<DWORD_PTR>(result);
  return 1;
}

BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  if (hWnd == HWND_BROADCAST) {
    for (HWND window : TopLevelWindows())
      NotifyWindow(window, Msg, wParam, lParam);
    return TRUE;
  }
  // Checked here because NotifyWindow gives no sign of failure.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  NotifyWindow(hWnd, Msg, wParam, lParam);
  return TRUE;
}

// False for direct calls on the thread, whose entry is null, and for notifications, which have no
// sender.
BOOL WINAPI InSendMessage(void)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
  if (!queue || queue->receiving.empty() || !queue->receiving.back())
    return FALSE;
  return queue->receiving.back()->sender != nullptr;
}

DWORD WINAPI InSendMessageEx(LPVOID lpReserved)
{
  (void)lpReserved;
  std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
  if (!queue || queue->receiving.empty() || !queue->receiving.back())
    return ISMEX_NOSEND;
  const SentMessage &sent = *queue->receiving.back();
  if (!sent.sender)
    return ISMEX_NOTIFY;
  return ISMEX_SEND | (sent.replied ? ISMEX_REPLIED : 0);
}

BOOL WINAPI ReplyMessage(LRESULT lResult)
{
  std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
  if (!queue || queue->receiving.empty() || !queue->receiving.back())
    return FALSE;
  SentMessage &sent = *queue->receiving.back();
  if (!sent.sender || sent.replied)
    return FALSE;
  // The sender goes on from here while the procedure is still running, so memory that lParam
  // points to may no longer be valid afterwards.
  ReplyToSender(sent, lResult);
  return TRUE;
}

} // extern "C"
