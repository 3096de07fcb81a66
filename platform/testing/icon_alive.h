// Whether an icon handle still names a live icon, for tests of who destroys icons and when.
#pragma once

#include <windows.h>

namespace aur::testing {

// True while the icon exists; reading it leaves nothing behind.
inline bool IconAlive(HICON icon)
{
  ICONINFO info{};
  if (!GetIconInfo(icon, &info))
    return false;
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return true;
}

} // namespace aur::testing
