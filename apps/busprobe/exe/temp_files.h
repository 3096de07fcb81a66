// The files busprobe keeps in the temporary folder (the capture's log, the archive handed to
// the mail client), removed also when the process is told to end by a signal (SIGTERM, SIGINT,
// SIGHUP), which would otherwise leave them behind. The owner still removes them itself on
// every other way out. UI thread, except the signal handler.
#pragma once

#include "framework/tstring.h"

namespace BP::exe {

// Removed at a terminating signal until Forget; false when no room is left to note it.
bool RemoveAtSignal(const aur::tstring &path);
void Forget(const aur::tstring &path);

} // namespace BP::exe
