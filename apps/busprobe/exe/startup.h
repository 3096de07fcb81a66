// busprobe's start-up: the process preparation, the services handed to the app context, the
// main frame and the message loop.
#pragma once

namespace BP::exe {

// The idle time-out and pause of the application module (it serves no COM classes).
inline constexpr unsigned kModuleIdleTimeoutMs = 5000;
inline constexpr unsigned kModulePauseMs = 1000;

void InitialiseServices();
// Returns the loop's exit code, or 0 when start-up stops early.
int Run();
// The whole process: preparation, Run, and the release in reverse order.
int RunProcess();

} // namespace BP::exe
