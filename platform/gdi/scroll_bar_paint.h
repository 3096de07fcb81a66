// The classic look of a scroll bar: arrow buttons, the dithered track (dark where a page part is
// held down) and a raised thumb; inactive arrows and no thumb when there is nothing to scroll.
// Shared by the window scroll bars of the frame and the "ScrollBar" control.
#pragma once

#include "platform/user/scroll_bar.h"

namespace aur::platform::gdi {

// Paints into hdc, whose coordinates the layout is in. trackBrush null: the classic dither of
// the highlight and face colours.
void PaintScrollBar(HDC hdc, const user::ScrollBarLayout &layout, const user::ScrollBarState &state,
                    HBRUSH trackBrush = nullptr);

// The window scroll bars of hwnd and the box where they meet, into its window DC.
void PaintWindowScrollBars(HWND hwnd, HDC hdc);
// One of them (SB_HORZ, SB_VERT) through a window DC of its own, the rest of the frame left be.
void PaintWindowScrollBar(HWND hwnd, int bar);

} // namespace aur::platform::gdi
