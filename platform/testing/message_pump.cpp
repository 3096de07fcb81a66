/*
 * Dispatches the calling thread's messages until the queue is empty, a condition holds or time is
 * up, and watches another thread's queue from outside. The pumps share one step that handles a
 * single message, and all limits run on a steady clock.
 */
#include "message_pump.h"

#include "platform/user/thread_queue.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace aur::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kConditionSliceMs = 5;

bool DispatchOne()
{
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    return false;
  if (msg.message == WM_QUIT) {
    // The test's own loop is not the one being told to end: hand it back.
    PostQuitMessage(static_cast<int>(msg.wParam));
    // False ends the caller's drain; going on would take the reposted quit again at once.
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

DWORD Remaining(Clock::time_point deadline)
{
  const auto now = Clock::now();
  if (now >= deadline)
    return 0;
  // The cast rounds down, so one is added: 0.4 ms left gives 1, and 0 keeps meaning that the
  // deadline has passed.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() +
                            1);
}

} // namespace

bool PumpUntilIdle(DWORD timeoutMs)
{
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Tested before each message, so a message that keeps reposting itself ends in false; a zero
  // timeout dispatches nothing.
  while (Clock::now() < deadline) {
    if (!DispatchOne())
      return true;
  }
  return false;
}

bool PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs)
{
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (DispatchOne()) {
      // Checked after each message, so that those behind the one that fulfils the condition stay
      // queued.
      if (condition())
        return true;
    }
    if (condition())
      return true;
    const DWORD left = Remaining(deadline);
    if (left == 0)
      return false;
    // The condition may turn on another thread (a window it creates, a worker finishing)
    // without a message for this one: look again after a short slice.
    MsgWaitForMultipleObjectsEx(0, nullptr, std::min(left, kConditionSliceMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void PumpFor(DWORD milliseconds)
{
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    while (DispatchOne()) {
    }
    const DWORD left = Remaining(deadline);
    if (left == 0)
      return;
    MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool WaitForThreadIdle(DWORD threadId, DWORD timeoutMs)
{
  using namespace aur::platform::user;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId)) {
      // Under the lock, the wait state and the pending bits are one consistent reading. Both are
      // needed: a thread busy in a handler can have an empty queue.
      std::lock_guard<std::mutex> guard(queue->lock);
      const DWORD work = queue->PresentBitsLocked() & (QS_ALLINPUT | QS_ALLPOSTMESSAGE);
      if (queue->inWait && (queue->waitMode == WaitMode::Any || queue->waitMode == WaitMode::Wake) && !work)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

} // namespace aur::testing
