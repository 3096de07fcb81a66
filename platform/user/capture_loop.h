// The message loop of a mouse loop that runs while a window holds the capture (scroll-bar
// tracking, the move and size loop).
#pragma once

#include "windows.h"

namespace aur::platform::user {

// Waits for the next message; false when the loop is to end: the window lost the capture or
// is gone, or WM_QUIT came (posted again for the loop outside).
bool NextCapturedMessage(HWND captureWindow, MSG &msg);

} // namespace aur::platform::user
