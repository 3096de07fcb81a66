// Running a thread's messages from a test.
#pragma once

#include "windows.h"

#include <functional>

namespace aur::testing {

// Dispatches the calling thread's messages until nothing is left to do: no sent, posted or
// input message, no window to paint and no timer due. False when that did not happen within
// the time limit (a window that never validates, a message that keeps reposting itself).
bool PumpUntilIdle(DWORD timeoutMs = 10000);
// Dispatches messages, waiting for them in between, until the condition holds; false when
// the time ran out first.
bool PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs = 10000);
// Dispatches messages for the given time, so that timers get their turn.
void PumpFor(DWORD milliseconds);
// Waits until another thread has nothing left in its queue and waits for messages.
bool WaitForThreadIdle(DWORD threadId, DWORD timeoutMs = 10000);

} // namespace aur::testing
