// Processes as kernel objects: children started by CreateProcessW, and the process itself.
#pragma once

#include "thread_object.h"

#include <sys/types.h>

namespace aur::platform {

class ProcessObject : public WaitableObject
{
public:
  explicit ProcessObject(pid_t pid) : pid(pid) {}

  bool IsSignalled(DWORD) override { return exited; }

  // Records the exit code and signals the waiters (wait lock held).
  void End(DWORD exitCode)
  {
    this->exitCode = exitCode;
    exited = true;
    Changed();
  }

  // Guarded by the wait lock.
  pid_t pid;
  int pidFd{-1};
  bool exited{false};
  DWORD exitCode{STILL_ACTIVE};
  // Set by TerminateProcess: the code the child reports once the kill has taken effect.
  bool terminated{false};
  DWORD terminateCode{0};
  // The child's main thread, as PROCESS_INFORMATION hands it out.
  std::weak_ptr<ThreadObject> mainThread;
};

// The object that GetCurrentProcess() stands for; it is never signalled.
std::shared_ptr<ProcessObject> CurrentProcessObject();

} // namespace aur::platform
