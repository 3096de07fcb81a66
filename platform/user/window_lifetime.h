// Creating and destroying windows.
#pragma once

#include "window_record.h"

namespace aur::platform::user {

// Drops every window of a thread that has ended, without messages.
void DestroyWindowsOfEndedThread(DWORD threadId);

} // namespace aur::platform::user
