// DCs of windows: a DC over the top-level window's surface with the window's origin in it,
// clipped to the part of the window that shows (inside every ancestor's client area, without
// siblings above it when it clips siblings, without its children when it clips children).
#pragma once

#include "windows.h"

#include <vector>

namespace aur::platform::gdi {

enum class WindowDcArea
{
  Client,
  Window,
};

// A new DC of the window; clip and clipRects (in the area's coordinates, either may be null)
// narrow it further. A window that is not shown, or has no surface, gets a DC that draws
// nothing.
HDC OpenWindowDC(HWND hwnd, WindowDcArea area, const RECT *clip,
                 const std::vector<RECT> *clipRects = nullptr);
// Releases a DC that OpenWindowDC gave out (or GetDC(NULL)) and tells the presenter what it
// may have changed; false when the DC is not one of them.
bool CloseWindowDC(HDC hdc);
// The window a DC was opened for, or null.
HWND WindowOfDC(HDC hdc);

class DeviceContext;
// Places a window DC again where its window now is when windows changed since it was placed.
void RePlaceWindowDC(DeviceContext &dc);

} // namespace aur::platform::gdi
