// The Windows version the layer reports (GetVersionExW, VerifyVersionInfoW): 6.2 unless a test
// of code written for older systems sets another.
#pragma once

#include "windows.h"

namespace aur::platform {

void SetReportedVersion(DWORD major, DWORD minor);

} // namespace aur::platform
