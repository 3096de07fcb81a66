// Solid colour painting in a DC's logical coordinates, for the system's own drawing (edges,
// frame controls, standard images) that does not go through the DC's pen and brush.
#pragma once

#include "draw_scope.h"

namespace aur::platform::gdi {

class ScopePainter
{
public:
  explicit ScopePainter(DrawScope &scope) : m_scope(scope) {}

  bool Active() const { return m_scope.target != nullptr; }
  void Fill(const RECT &rect, COLORREF colour);
  void FillSystem(const RECT &rect, int index) { Fill(rect, GetSysColor(index)); }
  void FillRegion(const Region &logical, COLORREF colour);
  void Pixel(int x, int y, COLORREF colour) { Fill(RECT{x, y, x + 1, y + 1}, colour); }
  // A one-pixel line, its end point left out.
  void Line(POINT from, POINT to, COLORREF colour);

private:
  Paint PaintOf(COLORREF colour) const;
  DrawScope &m_scope;
};

} // namespace aur::platform::gdi
