// The caret: one per thread, owned by a window of that thread. It is never drawn into a
// window's pixels; whoever reads the pixels for showing them (the X display, window capture)
// lays the visible carets over them, so painting under a caret never leaves a trace of it.
#pragma once

#include "windows.h"

#include <vector>

namespace aur::platform::user {

struct CaretPicture
{
  RECT area{}; // in the top-level window's coordinates, clipped to the caret window
  bool grey{false};
};

// The carets in their visible blink phase over a top-level window's tree.
std::vector<CaretPicture> VisibleCaretsOf(HWND topLevel);

// The window is being freed (window system lock held): its caret goes with it.
void ForgetCaretOfWindowLocked(HWND hwnd);

} // namespace aur::platform::user
