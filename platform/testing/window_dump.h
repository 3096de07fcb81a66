// A window tree as text, one window a line, children indented under their parent:
//   "Button" "OK" id=1 at (10,10) 75x23 style=0x50010000 visible
#pragma once

#include "windows.h"

#include <string>

namespace aur::testing {

// The tree under root, root included; every top-level window, then the message-only
// windows, when root is null.
std::wstring DumpWindowTree(HWND root = nullptr);

} // namespace aur::testing
