// The common dialogs' one per-thread error code, read by CommDlgExtendedError: every dialog
// (print, file, colour, font) sets it on each call, 0 when the call succeeded or was cancelled.
#pragma once

#include "windows.h"

namespace aur::platform::gdi {

void SetCommDlgError(DWORD code);

} // namespace aur::platform::gdi
