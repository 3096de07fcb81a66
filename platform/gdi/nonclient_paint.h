// The classic frame of a window drawn into a DC whose origin is the window's top-left:
// borders, edges, the caption with its icon, text and buttons, the menu bar area as a plain
// fill (its contents belong to the menu), and the window scroll bars.
#pragma once

#include "windows.h"

namespace aur::platform::gdi {

void PaintNonClient(HWND hwnd, HDC hdc, bool active);
// WM_NCPAINT's default: the frame through the window's own DC, the client area left alone.
void PaintNonClientOf(HWND hwnd, bool active);

} // namespace aur::platform::gdi
