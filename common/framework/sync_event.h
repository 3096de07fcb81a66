// A manual-reset waitable flag. Its three members are public because some users wait on the
// condition variable themselves with a deadline of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace aur {

class CSyncEvent
{
public:
  explicit CSyncEvent(bool initial) : state(initial) {}
  CSyncEvent(const CSyncEvent &) = delete;
  CSyncEvent &operator=(const CSyncEvent &) = delete;
  ~CSyncEvent() = default;

  // Waiters are woken also when false is stored; they re-check and wait on. They are woken
  // under the lock: a waiter released by true may destroy the event (a command's owner does)
  // as soon as it can return, so nothing of the event may be touched after the unlock.
  void Set(bool value)
  {
    std::lock_guard<std::mutex> guard(lock);
    state = value;
    signal.notify_all();
  }

  void Wait()
  {
    std::unique_lock<std::mutex> guard(lock);
    signal.wait(guard, [this] { return state; });
  }

  bool WaitFor(std::chrono::milliseconds timeout)
  {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> guard(lock);
    return signal.wait_until(guard, deadline, [this] { return state; });
  }

  bool state;
  std::mutex lock;
  std::condition_variable signal;
};

} // namespace aur
