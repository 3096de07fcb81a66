// The one virtual screen of the window system and its work area. Its size comes from
// AUR_SCREEN_SIZE ("1920x1080", the default) or from SetScreen; the display may set it too.
#pragma once

#include "windows.h"

namespace aur::platform::user {

struct ScreenLayout
{
  RECT screen{0, 0, 1920, 1080};
  RECT work{0, 0, 1920, 1080};
};

ScreenLayout GetScreenLayout();
// Replaces the layout; the work area is clipped to the screen. Windows keep their places.
void SetScreenLayout(const ScreenLayout &layout);

} // namespace aur::platform::user
