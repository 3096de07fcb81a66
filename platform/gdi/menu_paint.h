// The classic look of menus: popup menu windows and the menu bar in a window's frame.
#pragma once

#include "windows.h"

namespace aur::platform::gdi {

// Installs the measuring and painting of menus in the window system.
void InstallMenuDrawing();
// Paints the window's menu bar (window coordinates in hdc) into its bar rectangle.
void PaintMenuBar(HWND hwnd, HDC hdc, const RECT &barRect);

} // namespace aur::platform::gdi
