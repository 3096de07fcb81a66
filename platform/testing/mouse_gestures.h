// Mouse gestures for tests that reach into modal mouse loops (scroll-bar tracking, the move and
// size loop): the input comes from timers while the calling thread pumps, so a loop that the
// press starts gets each move with the capture it holds, even for points outside its window.
#pragma once

#include "windows.h"

#include <vector>

namespace aur::testing {

// Presses the left button at from, moves along the path one step every stepMs and lets go at
// its end; then pumps until idle. False when that did not finish in time.
bool DragAlong(POINT from, const std::vector<POINT> &path, DWORD stepMs = 30);
// Presses the left button at a point, holds it for the time and lets go; then pumps until idle.
bool HoldMouse(POINT at, DWORD milliseconds);

} // namespace aur::testing
