// The message queue of one thread: posted messages, raw input waiting to be turned into
// messages, messages sent from other threads, timers and the quit request. It is a waitable
// kernel object, so MsgWaitForMultipleObjects waits for it together with the caller's
// handles, and every wait of the window system (GetMessageW, a SendMessageW waiting for its
// reply) is a wait for it.
#pragma once

#include "platform/kernel/kernel_object.h"
#include "windows.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace aur::platform::user {

struct InputState;
class ThreadQueue;

using SteadyClock = std::chrono::steady_clock;

// A message sent to a window of another thread, or work to be run on that thread.
struct SentMessage
{
  HWND hwnd{nullptr};
  UINT message{0};
  WPARAM wParam{0};
  LPARAM lParam{0};
  std::function<LRESULT()> call;
  // The queue of the thread waiting for the answer; null for a notification.
  std::shared_ptr<ThreadQueue> sender;
  bool started{false}; // guarded by the receiving queue's lock
  std::atomic<bool> replied{false};
  LRESULT result{0};
};

// Mouse or keyboard input before it becomes a window message: the window is chosen when the
// owning thread retrieves it, as the system does.
struct InputEvent
{
  UINT message{0}; // WM_MOUSEMOVE ... WM_MOUSEHWHEEL, WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP
  POINT pt{};      // screen position
  WPARAM wParam{0};
  LPARAM lParam{0};
  HWND target{nullptr}; // for mouse input, the window holding the capture (when queued or taken)
  DWORD time{0};
  ULONG_PTR extraInfo{0};
  bool claimed{false};
  bool resolved{false};
  MSG msg{};
  int hitTest{0};
  bool doubleClick{false};
};

struct Timer
{
  HWND hwnd{nullptr};
  UINT_PTR id{0};
  UINT elapse{0};
  TIMERPROC proc{nullptr};
  SteadyClock::time_point due;
  uint64_t order{0};
};

enum class WaitMode
{
  None,
  // Wakes on any change of the queue (GetMessageW with a filter rescans).
  Any,
  // Wakes for the QS_ bits of the wait mask (MsgWaitForMultipleObjects, WaitMessage).
  Wake,
  // Wakes for the awaited reply, and for incoming sends unless blocked.
  Reply,
  ReplyBlocked,
};

class ThreadQueue : public WaitableObject
{
public:
  explicit ThreadQueue(DWORD threadId) : threadId(threadId) {}

  bool IsSignalled(DWORD threadId) override;

  // Runs change under the queue's lock, records the QS_ bits, then offers the queue to its
  // waiter. Never call with the queue's lock held.
  template <class F> void Change(DWORD bits, F &&change)
  {
    {
      std::lock_guard<std::mutex> guard(lock);
      change();
      changedBits |= bits;
      ++sequence;
    }
    Update([] {});
  }
  void Wake(DWORD bits)
  {
    Change(bits, [] {});
  }

  // The QS_ bits of what the queue holds now (lock held).
  DWORD PresentBitsLocked() const;

  const DWORD threadId;

  // --- Guarded by lock.
  std::mutex lock;
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::vector<Timer> timers;
  uint64_t timerOrder{0};
  bool quitPosted{false};
  int quitCode{0};
  DWORD changedBits{0};
  uint64_t sequence{0};
  int paintCount{0};
  bool ended{false};
  // What the owner thread waits for.
  WaitMode waitMode{WaitMode::None};
  DWORD waitMask{0};
  bool waitInputAvailable{false};
  uint64_t waitSequence{0};
  const SentMessage *awaited{nullptr};
  SteadyClock::time_point lastLook{SteadyClock::now()};
  bool inWait{false};

  // --- Used by the owner thread only.
  std::vector<std::shared_ptr<SentMessage>> receiving;
  DWORD messageTime{0};
  POINT messagePos{};
  LPARAM messageExtra{0};

  // --- Guarded by UserLock().
  std::shared_ptr<InputState> inputState;
};

// The calling thread's queue, made on first use; it goes when the thread ends, and with it
// the thread's windows, timers and hooks.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The calling thread's queue if it has one.
std::shared_ptr<ThreadQueue> CurrentQueueIfAny();
// The queue of a thread that has one, or null.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

// Waits on the calling thread's queue (and the other objects, when given) as mode says, at
// most milliseconds (INFINITE for no limit). Returns as WaitForMultipleObjects does, with the
// queue as the object after the others.
DWORD WaitForQueue(ThreadQueue &queue, WaitMode mode, DWORD wakeMask, bool inputAvailable,
                   const SentMessage *awaited, uint64_t seenSequence, DWORD milliseconds,
                   std::span<const std::shared_ptr<WaitableObject>> others = {}, bool waitAll = false);

// Milliseconds until the next timer of the queue is due (0 when one is due), or INFINITE.
DWORD MillisecondsToNextTimerLocked(ThreadQueue &queue);

} // namespace aur::platform::user
