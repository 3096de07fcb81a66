// vrd's start-up: one instance at a time, the application services, the control class of
// the CAN-address editor, then the main dialog's modal run as the program's message loop.
#pragma once

#include "framework/tstring.h"

class CAurCommandBar;

namespace VRD {

inline constexpr const wchar_t *kInstanceMutexName = L"{18C7EEE0-5639-4D22-AD27-81B3EE9A238E}";

// "-debug" anywhere in the command line, case-sensitive.
bool IsDebugCommandLine(const aur::tstring &commandLine);
// True for the only running instance (which keeps the mutex for its life); otherwise the
// "Multiple Instances" box is shown.
bool CheckSingleInstance();
// The services in the app context; the hidden command bar is returned, owned by the caller.
CAurCommandBar *InitialiseServices();
void RegisterControls();
// Shows the main dialog until it is closed; 0 in every case.
int Run(const aur::tstring &commandLine);

} // namespace VRD
