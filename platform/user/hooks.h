// Hook chains. A thread's own hooks run before the process-wide ones; within each, the most
// recently installed first. Procedures run on the thread whose event they see, without locks.
#pragma once

#include "windows.h"

namespace aur::platform::user {

// Whether the calling thread has any hook of the type.
bool HasHooks(int type);
// Calls the chain of the type for the calling thread; the first procedure's answer, 0 when
// there is none.
LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam);
// Removes the hooks that watch a thread or were installed by it.
void RemoveHooksOfThread(DWORD threadId);

} // namespace aur::platform::user
