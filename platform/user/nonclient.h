// The non-client frame of the classic look: borders, caption, menu bar and scroll bars, as
// AdjustWindowRectEx and the default WM_NCCALCSIZE and WM_NCHITTEST see them.
#pragma once

#include "windows.h"

namespace aur::platform::user {

// The thickness of the frame on each side (left, top, right, bottom).
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu, bool scrollBars);
// The client rectangle for a window rectangle.
RECT ClientFromWindowRect(const RECT &window, DWORD style, DWORD exStyle, bool menu);
// The default hit-test code for a point in window coordinates.
int DefaultHitTest(const RECT &windowRect, POINT pt, DWORD style, DWORD exStyle, bool menu);

} // namespace aur::platform::user
