// ostrel's start-up: the services it hands to the app context and its parts of the shared
// main frame; the process around them is the frame's programs' own.
#pragma once

#include "apps/busprobe/exe/main_frame.h"

namespace OT::exe {

// The busprobe frame with ostrel's title, actions, view and About box, and no document.
BP::exe::CMainFrameParts OstrelParts();

void InitialiseServices();
// Returns the loop's exit code, or 0 when start-up stops early.
int Run();
// The whole process: preparation, Run, and the release in reverse order.
int RunProcess();

} // namespace OT::exe
