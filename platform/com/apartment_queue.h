// Calls from other processes to objects of a single-threaded apartment: queued for the
// apartment's thread, which runs them in its message loop (a message-only window of its own)
// and while it waits for a call of its own to be answered.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <windows.h>

namespace aur::com {

bool InSingleThreadedApartment();

class CApartmentQueue
{
public:
  // The calling thread's queue, made on first use; null outside a single-threaded apartment.
  static std::shared_ptr<CApartmentQueue> Current();
  // The queue of the calling thread when it has one, without making it.
  static CApartmentQueue *Existing();
  ~CApartmentQueue();

  // From any thread: the call runs on the apartment's thread.
  void Post(std::function<void()> call);
  // On the apartment's thread: runs what has been queued.
  void RunPending();

private:
  HWND m_window = nullptr;
  std::mutex m_lock;
  std::deque<std::function<void()>> m_calls;
};

} // namespace aur::com
