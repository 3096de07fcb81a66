/*
 * Paints rectangles in two tones derived from one base colour. The shaded fills get a light and a
 * dark colour from ShadeColours and hand them to the gradient fills, which differ in their axis
 * alone and share one routine. That routine turns the style into flat fills or linear gradients.
 * Nothing is kept between calls, and the background colour and clipping changed on the way are put
 * back on the device context.
 */
#include "ui/core/shading.h"

#include <shlwapi.h>

namespace aur::gdi {

namespace {

void FillSolid(HDC dc, const RECT &rect, COLORREF colour)
{
  // A split can leave an empty part: a length of 1 gives 1 * 50 / 100 = 0, so the first half has
  // no extent and is skipped here.
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  const COLORREF previous = SetBkColor(dc, colour);
  // With a count of zero characters this draws just the opaque rectangle in the background colour,
  // so no brush has to be created and deleted.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
  SetBkColor(dc, previous);
}

void FillGradient(HDC dc, const RECT &rect, COLORREF light, COLORREF dark, int style, bool vertical)
{
  const ULONG mode = vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H;
  const LONG start = vertical ? rect.top : rect.left;
  const LONG end = vertical ? rect.bottom : rect.right;
  const int length = end - start;
  // The two parts of a split, before and after the split point.
  auto part = [&](LONG from, LONG to) {
    RECT r = rect;
    (vertical ? r.top : r.left) = from;
    (vertical ? r.bottom : r.right) = to;
    return r;
  };
  switch (style) {
  case 0:
    FillSolid(dc, rect, light);
    return;
  case 1:
    GradientFillRect(dc, rect, light, dark, mode);
    return;
  case 2:
    GradientFillRect(dc, rect, dark, light, mode);
    return;
  case 3:
  case 4: {
    const LONG split = start + (length * 50) / 100;
    FillSolid(dc, part(start, split), style == 3 ? dark : light);
    FillSolid(dc, part(split, end), style == 3 ? light : dark);
    return;
  }
  default:
    break;
  }
  // The style is a percentage here. Length 200 and style 25 put the split 50 from the start: light
  // to dark over 50, then dark to light over 150. The 64-bit product keeps a large style from
  // overflowing.
  const LONG split = start + static_cast<LONG>((static_cast<long long>(length) * style) / 100);
  // A split beyond the rectangle keeps the shape of its gradients but is clipped to the
  // rectangle rather than painting over the neighbours.
  const bool outside = split < start || split > end;
  int saved = 0;
  if (outside) {
    saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  }
  // Style 150 on length 200 splits at 300: the first gradient is cut off at 200, two thirds of the
  // way to dark, and the second is left out.
  if (split > start)
    GradientFillRect(dc, part(start, split), light, dark, mode);
  if (end > split)
    GradientFillRect(dc, part(split, end), dark, light, mode);
  if (outside)
    RestoreDC(dc, saved);
}

} // namespace

void GradientFillRect(HDC dc, const RECT &rect, COLORREF from, COLORREF to, ULONG mode)
{
  TRIVERTEX vertices[2] = {};
  vertices[0].x = rect.left;
  vertices[0].y = rect.top;
  // The vertex channels have 16 bits, so an 8-bit value goes into the high byte: 255 becomes
  // 65280.
  vertices[0].Red = static_cast<COLOR16>(GetRValue(from) << 8);
  vertices[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
  vertices[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
  vertices[1].x = rect.right;
  vertices[1].y = rect.bottom;
  vertices[1].Red = static_cast<COLOR16>(GetRValue(to) << 8);
  vertices[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
  vertices[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
  GRADIENT_RECT mesh = {0, 1};
  GradientFill(dc, vertices, 2, &mesh, 1, mode);
}

void ShadeColours(COLORREF base, int level, int style, COLORREF *light, COLORREF *dark)
{
  COLORREF l = base, d = base;
  if (style != 0) {
    // Level 0 gives +250 and -100, level 2 gives +350 and -200.
    const int lighten = 250 + 50 * level, darken = -(100 + 50 * level);
    l = ColorAdjustLuma(base, lighten, TRUE);
    d = ColorAdjustLuma(base, darken, TRUE);
    // A colour that cannot get lighter (or darker) takes its two shades from the other side.
    if (l == base) {
      // White cannot get lighter, so light becomes white darkened once and dark becomes white
      // darkened twice. Black goes the opposite way below.
      l = d;
      d = ColorAdjustLuma(l, darken, TRUE);
    }
    if (d == base) {
      d = l;
      l = ColorAdjustLuma(d, lighten, TRUE);
    }
  }
  if (light)
    *light = l;
  if (dark)
    *dark = d;
}

COLORREF FillShadedRectH(HDC dc, const RECT &rect, const COLORREF &base, int level, int style)
{
  COLORREF light, dark;
  ShadeColours(base, level, style, &light, &dark);
  FillGradientRectH(dc, rect, light, dark, style);
  return dark;
}

COLORREF FillShadedRectV(HDC dc, const RECT &rect, const COLORREF &base, int level, int style)
{
  COLORREF light, dark;
  ShadeColours(base, level, style, &light, &dark);
  FillGradientRectV(dc, rect, light, dark, style);
  return dark;
}

void FillGradientRectH(HDC dc, const RECT &rect, COLORREF light, COLORREF dark, int style)
{
  FillGradient(dc, rect, light, dark, style, false);
}

void FillGradientRectV(HDC dc, const RECT &rect, COLORREF light, COLORREF dark, int style)
{
  FillGradient(dc, rect, light, dark, style, true);
}

} // namespace aur::gdi
