// Placing rectangles and windows on the virtual screen and its monitors, and the message font.
#pragma once

#include <windows.h>

namespace aur {

// Moves the rectangle (grown by margin on every side) into the virtual screen; true when it
// had to move.
bool FitRectToVirtualScreen(RECT &rect, int margin);
bool FitWindowToVirtualScreen(HWND window);
// Shrinks a rectangle wider or taller than the work area of the window's monitor to 90% of
// it, keeping its position; false without a window or monitor.
bool LimitRectToMonitor(RECT &rect, HWND window);
// Centres the rectangle, keeping its size, on the window's rectangle.
bool CentreRectOnWindow(HWND window, RECT &rect);
// The system's message-box font.
void GetMessageFont(LOGFONTW &font);

} // namespace aur
