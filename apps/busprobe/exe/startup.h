// busprobe's start-up: the process preparation, the services handed to the app context, the
// main frame and the message loop.
#pragma once

#include "apps/busprobe/exe/main_frame.h"

#include <functional>

namespace BP::exe {

// The idle time-out and pause of the application module (it serves no COM classes).
inline constexpr unsigned kModuleIdleTimeoutMs = 5000;
inline constexpr unsigned kModulePauseMs = 1000;

void InitialiseServices();
// Returns the loop's exit code, or 0 when start-up stops early.
int Run();
// The whole process: preparation, Run, and the release in reverse order.
int RunProcess();

// What every program built on this frame shares: Winsock, the IPv6 check under the title, the
// services, the frame made of the parts and its message loop; the loop's exit code, or 0 when
// start-up stops early. The process around it is aur::app::RunPrepared's.
int RunFrame(UINT titleId, const std::function<void()> &initialiseServices,
             const std::function<CMainFrameParts()> &makeParts);

} // namespace BP::exe
