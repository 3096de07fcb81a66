// The window scroll bars of WS_HSCROLL/WS_VSCROLL windows, in the non-client area next to the
// client area. The drawing layer paints them from this state; DefWindowProcW tracks presses.
#pragma once

#include "scroll_bar.h"

namespace aur::platform::user {

struct WindowScrollBars
{
  // A window's bars start with the range 0 to 100.
  WindowScrollBars()
  {
    for (ScrollBarState &bar : bars)
      bar.max = 100;
  }
  ScrollBarState bars[2]; // SB_HORZ, SB_VERT
};

// The bar's rectangle in window coordinates (origin at the window's top-left), and its state;
// false when the window does not show that bar.
bool ReadWindowScrollBar(HWND hwnd, int bar, RECT &windowRect, ScrollBarState &state);

// Paints one window scroll bar straight into the window's frame, as a changed bar is redrawn
// without a whole WM_NCPAINT. The drawing layer installs it; without one the frame repaints.
using ScrollBarPainter = void (*)(HWND hwnd, int bar);
void SetScrollBarPainter(ScrollBarPainter painter);

// WM_NCLBUTTONDOWN on HTHSCROLL or HTVSCROLL: the mouse loop, sending WM_HSCROLL/WM_VSCROLL.
void TrackWindowScrollBar(HWND hwnd, int hitTest, POINT screenPoint);

} // namespace aur::platform::user
