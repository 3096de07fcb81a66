/*
 * Draws 3D edges from one-pixel borders, and the dotted focus frame. PaintEdge works inwards on a
 * copy of the rectangle: the outer border shrinks it, the inner border uses what remains, and the
 * middle fills the rest. DrawEdge wraps this for a device context. DrawFocusRect takes a separate
 * path and inverts pixels through a raster, so it depends on touching each pixel just once.
 */
#include "edges.h"

#include "pen_stroke.h"

namespace aur::platform::gdi {

namespace {

struct EdgeColours
{
  // Indices of system colours, looked up with GetSysColor only when drawing.
  int topLeft;
  int bottomRight;
};

// The classic 3D colours of one border of an edge.
EdgeColours BorderColours(bool outer, bool raised, UINT flags)
{
  // BF_MONO wins over BF_FLAT, and both over BF_SOFT; the first two ignore whether the edge is
  // raised.
  if (flags & BF_MONO)
    return outer ? EdgeColours{COLOR_WINDOWFRAME, COLOR_WINDOWFRAME}
                 : EdgeColours{COLOR_WINDOW, COLOR_WINDOW};
  if (flags & BF_FLAT)
    return outer ? EdgeColours{COLOR_3DSHADOW, COLOR_3DSHADOW} : EdgeColours{COLOR_3DFACE, COLOR_3DFACE};
  // Soft edges exchange the top-left colours of the outer and inner border; the bottom-right ones
  // stay the same.
  const bool soft = (flags & BF_SOFT) != 0;
  if (outer)
    return raised ? EdgeColours{soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                  : EdgeColours{soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW, COLOR_3DHIGHLIGHT};
  return raised ? EdgeColours{soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT, COLOR_3DSHADOW}
                : EdgeColours{soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT};
}

// One border one pixel wide on the sides the flags name; the rectangle shrinks on them.
void DrawBorder(ScopePainter &p, RECT &r, const EdgeColours &c, UINT flags)
{
  // A narrow rectangle can be used up by the outer border: one 2 pixels wide has left equal to
  // right afterwards, and the inner border draws nothing.
  if (r.left >= r.right || r.top >= r.bottom)
    return;
  const COLORREF tl = GetSysColor(c.topLeft), br = GetSysColor(c.bottomRight);
  // The top-left colour first, so that the two far corners take the bottom-right one.
  if (flags & BF_TOP)
    p.Fill(RECT{r.left, r.top, r.right, r.top + 1}, tl);
  if (flags & BF_LEFT)
    p.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
  if (flags & BF_BOTTOM)
    p.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
  if (flags & BF_RIGHT)
    p.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  // Shrinks only after all the fills, since each of them needs the full rectangle.
  if (flags & BF_LEFT)
    ++r.left;
  if (flags & BF_TOP)
    ++r.top;
  if (flags & BF_RIGHT)
    --r.right;
  if (flags & BF_BOTTOM)
    --r.bottom;
}

void DrawDiagonal(ScopePainter &p, RECT &r, UINT edge, UINT flags)
{
  // The line runs from the corner the flags leave out to the one they name.
  POINT from{r.left, r.bottom - 1}, to{r.right, r.top - 1};
  // The starting values serve top-right and any combination not listed. In a rectangle from 0 to
  // 10 they run from (0, 9) to (10, -1), one step past the corner pixel (9, 0).
  switch (flags & (BF_TOP | BF_BOTTOM | BF_LEFT | BF_RIGHT)) {
  case BF_TOP | BF_LEFT:
    from = POINT{r.right - 1, r.bottom - 1};
    to = POINT{r.left - 1, r.top - 1};
    break;
  case BF_BOTTOM | BF_LEFT:
    from = POINT{r.right - 1, r.top};
    to = POINT{r.left - 1, r.bottom};
    break;
  case BF_BOTTOM | BF_RIGHT:
    from = POINT{r.left, r.top};
    to = POINT{r.right, r.bottom};
    break;
  default:
    break;
  }
  const bool raised = (edge & BDR_RAISEDOUTER) != 0;
  const EdgeColours c = BorderColours(true, raised, flags);
  // Only a diagonal that names neither bottom nor right takes the top-left colour.
  p.Line(from, to, GetSysColor((flags & (BF_BOTTOM | BF_RIGHT)) ? c.bottomRight : c.topLeft));
}

} // namespace

bool PaintEdge(ScopePainter &p, RECT &rect, UINT edge, UINT flags)
{
  // A copy, so that the caller's rectangle changes only with BF_ADJUST.
  RECT r = rect;
  // A diagonal takes the place of borders, middle and adjustment alike.
  if (flags & BF_DIAGONAL) {
    DrawDiagonal(p, r, edge, flags);
    return true;
  }
  if (edge & BDR_OUTER)
    DrawBorder(p, r, BorderColours(true, (edge & BDR_RAISEDOUTER) != 0, flags), flags);
  if (edge & BDR_INNER)
    DrawBorder(p, r, BorderColours(false, (edge & BDR_RAISEDINNER) != 0, flags), flags);
  if (flags & BF_MIDDLE)
    p.FillSystem(r, (flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE);
  if (flags & BF_ADJUST)
    rect = r;
  return true;
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

extern "C" {

BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags)
{
  if (!qrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  ScopePainter painter(scope);
  return PaintEdge(painter, *qrc, edge, grfFlags);
}

BOOL WINAPI DrawFocusRect(HDC hDC, const RECT *lprc)
{
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawScope scope;
  if (!scope.Begin(hDC))
    return FALSE;
  const RECT r = *lprc;
  // Nothing to draw counts as success.
  if (!scope.target || r.left >= r.right || r.top >= r.bottom)
    return TRUE;
  // Every other pixel of the frame inverted, in step with the device's pixel grid, so that a
  // second call takes the rectangle away again.
  auto tile = std::make_shared<Tile>();
  tile->width = tile->height = 2;
  const uint32_t white = scope.target->Bpp() == 1 ? 1u : (scope.target->FromColour(RGB(255, 255, 255)));
  // A two-by-two checkerboard: combining by exclusive or with white flips a pixel, and with 0
  // leaves it as it was.
  tile->values = {white, 0, 0, white};
  Paint paint;
  paint.visible = true;
  paint.tile = tile;
  paint.originX = scope.dc->DeviceOrigin().x;
  paint.originY = scope.dc->DeviceOrigin().y;
  Raster raster = scope.Rasteriser();
  auto band = [&](const RECT &logical) {
    if (logical.left < logical.right && logical.top < logical.bottom)
      raster.FillRect(scope.dc->ToSurface(logical), paint, kRopPatInvert);
  };
  // No pixel may be covered twice, or the second inversion would undo the first. The rows
  // therefore take the corners, the columns stay between them, and a frame one pixel high or wide
  // skips its second row or column.
  band(RECT{r.left, r.top, r.right, r.top + 1});
  if (r.bottom - 1 > r.top)
    band(RECT{r.left, r.bottom - 1, r.right, r.bottom});
  band(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1});
  if (r.right - 1 > r.left)
    band(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1});
  return TRUE;
}

} // extern "C"
