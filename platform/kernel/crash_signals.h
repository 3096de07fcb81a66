// Fatal signals as structured exceptions: the part of the unhandled-exception filter that other
// areas of the layer share (threads prepare their alternate stack; the dump writer reads what
// the signal handler captured).
#pragma once

#include "windows.h"

#include <cstddef>

namespace aur::platform {

// Gives the calling thread an alternate signal stack, so that a stack overflow still reaches
// the filter. Idempotent; the stack is freed when the thread ends. Threads the layer starts
// call it themselves; others get it from the program's thread-naming helper.
void PrepareThreadForCrashes();

// What the signal handler saw on the thread that crashed first.
struct CrashCapture
{
  DWORD threadId{0};
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  void *frames[64]{};
  int frameCount{0};
};

// The capture of the given thread's crash, or null when that thread has not crashed.
const CrashCapture *FindCrashCapture(DWORD threadId);

} // namespace aur::platform
