/*
 * Draws scroll bars from a computed layout and the state of the mouse tracking. PaintScrollBar
 * draws the arrows, then the track on both sides of the thumb, then the thumb. The two window
 * functions read each bar's rectangle and state, lay it out and pass it on; the one for both bars
 * also fills the corner between them.
 */
#include "scroll_bar_paint.h"

#include "platform/user/window_scroll_bars.h"

namespace aur::platform::gdi {

namespace {

// Made per call: the dither follows the system colours, which a program may change.
HBRUSH CreateDitherBrush()
{
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF has red in its low byte, a 32-bit bitmap pixel has blue there: 0x0000FF becomes
  // 0xFF0000.
  auto pixel = [](COLORREF c) {
    return DWORD{GetBValue(c)} | DWORD{GetGValue(c)} << 8 | DWORD{GetRValue(c)} << 16;
  };
  DWORD bits[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      bits[y * 8 + x] = ((x + y) & 1) ? pixel(face) : pixel(light);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, bits);
  HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
  // The pattern brush does not need the bitmap once created; the brush itself belongs to the
  // caller, who must delete it.
  if (bitmap)
    DeleteObject(bitmap);
  return brush;
}

void FillPart(HDC hdc, const RECT &r, HBRUSH brush)
{
  // Skips the empty part left when the thumb sits at an end of the track.
  if (r.left < r.right && r.top < r.bottom)
    FillRect(hdc, &r, brush);
}

} // namespace

void PaintScrollBar(HDC hdc, const user::ScrollBarLayout &layout, const user::ScrollBarState &state,
                    HBRUSH trackBrush)
{
  using namespace user;
  const ScrollTracking &tracking = state.tracking;
  auto arrow = [&](const RECT &r, int part, UINT direction) {
    if (r.left >= r.right || r.top >= r.bottom)
      return;
    UINT flags = direction;
    // A disabled arrow is drawn inactive even while it is held down.
    if (!ArrowEnabled(state, part))
      flags |= DFCS_INACTIVE;
    else if (tracking.part == part && tracking.pressed)
      flags |= DFCS_PUSHED;
    RECT box = r;
    DrawFrameControl(hdc, &box, DFC_SCROLL, flags);
  };
  arrow(layout.up, kPartLineUp, layout.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
  arrow(layout.down, kPartLineDown, layout.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);

  HBRUSH dither = trackBrush ? nullptr : CreateDitherBrush();
  // Falls back to the system's brush if the dither could not be made. Just the dither is deleted
  // at the end, since neither the caller's brush nor a system brush belongs to this function.
  HBRUSH track = trackBrush ? trackBrush : dither ? dither : GetSysColorBrush(COLOR_SCROLLBAR);
  if (!layout.hasThumb) {
    FillPart(hdc, layout.track, track);
  } else {
    // For a vertical track from 16 to 84 with the thumb at 30 to 50, the parts are 16 to 30 and 50
    // to 84. The part being held for paging is filled dark.
    RECT before = layout.track, after = layout.track;
    if (layout.vertical) {
      before.bottom = layout.thumb.top;
      after.top = layout.thumb.bottom;
    } else {
      before.right = layout.thumb.left;
      after.left = layout.thumb.right;
    }
    HBRUSH held = GetSysColorBrush(COLOR_3DDKSHADOW);
    const bool pageUp = tracking.part == kPartPageUp && tracking.pressed;
    const bool pageDown = tracking.part == kPartPageDown && tracking.pressed;
    FillPart(hdc, before, pageUp ? held : track);
    FillPart(hdc, after, pageDown ? held : track);
    RECT thumb = layout.thumb;
    DrawFrameControl(hdc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  if (dither)
    DeleteObject(dither);
}

// The context must use window coordinates, as one from GetWindowDC does.
void PaintWindowScrollBars(HWND hwnd, HDC hdc)
{
  RECT rects[2];
  bool shown[2] = {false, false};
  for (int bar : {SB_HORZ, SB_VERT}) {
    user::ScrollBarState state;
    if (!(shown[bar] = user::ReadWindowScrollBar(hwnd, bar, rects[bar], state)))
      continue;
    PaintScrollBar(hdc, user::LayoutScrollBar(rects[bar], bar == SB_VERT, state), state);
  }
  // The corner exists just when both bars are shown, and both rectangles are filled in only then.
  if (!shown[SB_HORZ] || !shown[SB_VERT])
    return;
  // The box where the bars meet; a sizable window shows its grip there.
  RECT corner{rects[SB_VERT].left, rects[SB_HORZ].top, rects[SB_VERT].right, rects[SB_HORZ].bottom};
  FillRect(hdc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if ((style & WS_THICKFRAME) && !(style & WS_MAXIMIZE))
    DrawFrameControl(hdc, &corner, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void PaintWindowScrollBar(HWND hwnd, int bar)
{
  RECT rect;
  user::ScrollBarState state;
  if (!user::ReadWindowScrollBar(hwnd, bar, rect, state))
    return;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc)
    return;
  PaintScrollBar(hdc, user::LayoutScrollBar(rect, bar == SB_VERT, state), state);
  ReleaseDC(hwnd, hdc);
}

} // namespace aur::platform::gdi
