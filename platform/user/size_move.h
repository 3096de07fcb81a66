// The move and size loop of SC_MOVE and SC_SIZE: by mouse from a press on the caption or a
// frame edge, or by keyboard (arrows, Enter, Esc) when the command comes without a point.
#pragma once

#include "windows.h"

namespace aur::platform::user {

// WM_SYSCOMMAND's SC_MOVE or SC_SIZE (wParam with its low bits: HTCAPTION for a caption drag,
// a WMSZ_ edge for SC_SIZE; none from the keyboard) and lParam, the screen point of the press.
void RunSizeMoveLoop(HWND hwnd, WPARAM command, LPARAM point);

// The SC_SIZE edge a press on a frame part starts, or 0.
int SizingEdgeOfHitTest(int hitTest);

} // namespace aur::platform::user
