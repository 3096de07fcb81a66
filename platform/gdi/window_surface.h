// The pixels of top-level windows. Each top-level window paints into one 32-bit surface the
// size of its window rectangle (non-client area included); window DCs of the window and of
// its descendants draw into it at their offsets.
#pragma once

#include "windows.h"

#include <cstdint>
#include <memory>

namespace aur::platform::gdi {

class Surface;

// Copies an area of a top-level window's painted pixels (0x00RRGGBB, rows top-down) into
// pixels, whose rows are stridePixels apart; the area is in window coordinates (the window
// rectangle's top-left is 0,0) and is clipped to the surface, the rest of the buffer left as
// it was. Nothing is painted first: this is what the window's closed DCs have drawn, each
// DC's drawing whole (a DC still open shows nothing of its drawing yet). Safe to call from any
// thread; painting goes first when both want the window's pixels. False for a window without
// a surface (never painted, not top-level, or gone).
bool CopyWindowSurface(HWND topLevel, const RECT &windowArea, uint32_t *pixels, int stridePixels);

// Makes what a closed DC drew into an area (window coordinates) what CopyWindowSurface reads.
void PublishWindowSurface(HWND topLevel, const RECT &windowArea);

// The surface of a top-level window, made or resized to the window's size (its pixels kept
// where they overlap); null for a window that is not top-level or has no area. resized tells
// whether it was made or resized now.
std::shared_ptr<Surface> AcquireWindowSurface(HWND topLevel, bool *resized = nullptr);

} // namespace aur::platform::gdi
