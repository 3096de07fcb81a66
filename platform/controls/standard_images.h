// The common controls' standard image sets (IDB_STD_*, IDB_VIEW_*, IDB_HIST_*), drawn by the
// layer itself: TB_LOADIMAGES adds them to a tool bar's image list.
#pragma once

#include "windows.h"

namespace aur::platform::controls {

constexpr COLORREF kStandardImageKey = RGB(255, 0, 255);

// A new strip bitmap (count images of size by size side by side) on the key colour, owned by
// the caller; null for a set that does not exist.
HBITMAP DrawStandardImages(WPARAM set, int &count, int &size);

} // namespace aur::platform::controls
