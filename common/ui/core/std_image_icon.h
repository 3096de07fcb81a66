// Icons of the common controls' standard image sets, through hidden tool bars that load them.
#pragma once

#include <windows.h>

// HIWORD of id is the set (IDB_STD_SMALL_COLOR ...), LOWORD the image in it. A new icon that
// the caller destroys, or null. The set's hidden tool bar is a child of the application's main
// window, made on first use and gone with that window. UI thread only.
HICON GetStdImageIcon(DWORD id);
