// Pictures of windows for tests: any window, with its children, as it has painted itself.
#pragma once

#include "windows.h"

#include <string>

namespace aur::testing {

// Paints what is pending in the window's tree first (on the threads that own the windows),
// then writes the window's rectangle as an RGB PNG file. A shown window is taken from its
// top-level window's pixels; a hidden one is asked to print itself (WM_PRINT). False when the
// window does not exist or the file could not be written (no partial file is left).
bool CaptureWindowToPng(HWND hwnd, const std::string &path);

} // namespace aur::testing
