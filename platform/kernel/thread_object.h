// Threads as kernel objects: one per thread that the layer has seen, signalled when it ends.
#pragma once

#include "kernel_object.h"

#include <condition_variable>

namespace aur::platform {

// gettid() of the calling thread, cached.
DWORD CurrentThreadId();

class ThreadObject : public WaitableObject
{
public:
  explicit ThreadObject(DWORD threadId) : id(threadId) {}

  bool IsSignalled(DWORD) override { return ended; }

  // Records the exit code and signals the waiters (wait lock held).
  void End(DWORD exitCode)
  {
    this->exitCode = exitCode;
    ended = true;
    Changed();
  }

  // All guarded by the wait lock.
  DWORD id{0};
  bool ended{false};
  DWORD exitCode{STILL_ACTIVE};
  int priority{0};
  DWORD suspendCount{0};
  std::condition_variable resumed;
};

// The calling thread's object, made on first use and ended when the thread exits.
std::shared_ptr<ThreadObject> CurrentThreadObject();
// The exit code the calling thread's object will report.
void SetCurrentThreadExitCode(DWORD exitCode);

} // namespace aur::platform
