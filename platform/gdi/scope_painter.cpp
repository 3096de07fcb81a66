/*
 * Moves logical shapes to surface coordinates and paints them in one colour, replacing what is
 * there, through the scope's raster. Without a target surface the painting calls do nothing.
 */
#include "scope_painter.h"

#include "pen_stroke.h"

namespace aur::platform::gdi {

// Needs a target surface, which the callers check first.
Paint ScopePainter::PaintOf(COLORREF colour) const
{
  return Paint::Solid(m_scope.target->FromColour(PlainColour(colour)));
}

void ScopePainter::Fill(const RECT &rect, COLORREF colour)
{
  if (!m_scope.target || rect.left >= rect.right || rect.top >= rect.bottom)
    return;
  m_scope.Rasteriser().FillRect(m_scope.dc->ToSurface(rect), PaintOf(colour), kRopPatCopy);
}

void ScopePainter::FillRegion(const Region &logical, COLORREF colour)
{
  if (!m_scope.target)
    return;
  Region r = logical;
  const POINT o = m_scope.dc->SurfaceOffset();
  r.Offset(o.x, o.y);
  m_scope.Rasteriser().FillRegion(r, PaintOf(colour), kRopPatCopy);
}

void ScopePainter::Line(POINT from, POINT to, COLORREF colour)
{
  if (!m_scope.target)
    return;
  // One raster serves the whole line, so its touched bounds are reported once.
  Raster raster = m_scope.Rasteriser();
  const Paint paint = PaintOf(colour);
  ForEachLinePoint(m_scope.dc->ToSurface(from.x, from.y), m_scope.dc->ToSurface(to.x, to.y),
                   [&](int x, int y) { raster.Plot(x, y, paint, kRopPatCopy); });
}

} // namespace aur::platform::gdi
