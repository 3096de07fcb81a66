// Two-tone fills shared by panels, buttons, lists, trees and bars: a light and a dark shade of
// one base colour, laid out as a solid fill, a gradient, two halves or a split gradient.
#pragma once

#include <windows.h>

namespace aur::gdi {

// Styles: 0 solid; 1 light to dark; 2 dark to light; 3 dark then light halves; 4 light then
// dark halves; any other value splits at that percentage into light to dark and back.
// Returns the dark shade (callers frame the fill with it).
COLORREF FillShadedRectH(HDC dc, const RECT &rect, const COLORREF &base, int level, int style);
COLORREF FillShadedRectV(HDC dc, const RECT &rect, const COLORREF &base, int level, int style);

// Split points on the width (H) or the height (V). Nothing is painted outside the rectangle,
// also when a split percentage lies beyond it.
void FillGradientRectH(HDC dc, const RECT &rect, COLORREF light, COLORREF dark, int style);
void FillGradientRectV(HDC dc, const RECT &rect, COLORREF light, COLORREF dark, int style);

// One GradientFill of the rectangle; mode GRADIENT_FILL_RECT_H or GRADIENT_FILL_RECT_V.
void GradientFillRect(HDC dc, const RECT &rect, COLORREF from, COLORREF to, ULONG mode);

// The light and dark shades of a base colour at a shading level; style 0 keeps the base.
void ShadeColours(COLORREF base, int level, int style, COLORREF *light, COLORREF *dark);

} // namespace aur::gdi
