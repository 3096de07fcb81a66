// Lines drawn with a DC's pen: one-pixel lines with the end point left out and the pen's dash
// pattern running on across the segments of one figure; wide pens stamp a round brush along
// the line and cover both ends.
#pragma once

#include "device_context.h"

#include <vector>

namespace aur::platform::gdi {

class PenStroke
{
public:
  PenStroke(DeviceContext &dc, Raster &raster);

  bool Visible() const { return m_visible; }
  int Width() const { return m_width; }
  // Points in surface coordinates.
  void Segment(POINT from, POINT to);

private:
  bool StyleOn();

  Raster &m_raster;
  bool m_visible{false};
  int m_width{1};
  uint8_t m_rop{0};
  Paint m_paint;
  Paint m_gap;
  bool m_opaqueGaps{false};
  std::vector<DWORD> m_dashes;
  size_t m_dash{0};
  DWORD m_dashLeft{0};
};

// Bresenham's points from a to b, b excluded, in order.
template <class F> void ForEachLinePoint(POINT a, POINT b, F &&f)
{
  int x = a.x, y = a.y;
  const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  if (dx >= dy) {
    int err = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      f(x, y);
      if (err > 0 || (err == 0 && sx < 0)) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int err = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      f(x, y);
      if (err > 0 || (err == 0 && sy < 0)) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}

} // namespace aur::platform::gdi
