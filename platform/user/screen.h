// The one virtual screen of the window system and its work area. Its size comes from
// AUR_SCREEN_SIZE ("1920x1080", the default) or from SetScreenLayout; a display sets it to its
// own screen, and one opened on demand is asked before the screen is first read.
#pragma once

#include "windows.h"

namespace aur::platform::user {

struct ScreenLayout
{
  RECT screen{0, 0, 1920, 1080};
  RECT work{0, 0, 1920, 1080};
};

// The presenter is asked to settle the screen before the first read.
ScreenLayout GetScreenLayout();
// The layout as it stands, the window system's lock held.
ScreenLayout ScreenLayoutLocked();
// Replaces the layout; the work area is clipped to the screen. Windows keep their places.
void SetScreenLayout(const ScreenLayout &layout);

} // namespace aur::platform::user
