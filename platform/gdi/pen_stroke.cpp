/*
 * Turns a DC's pen into pixels on a raster. The constructor reads the pen, raster operation and
 * colours once, so a stroke already built ignores later changes to the DC. Segment then either
 * plots single points, asking StyleOn about each, or gathers a wide line into one region and fills
 * it. The dash position carries over between calls, so one figure's segments must go through the
 * same object in drawing order.
 */
#include "pen_stroke.h"

#include "region_object.h"

namespace aur::platform::gdi {

PenStroke::PenStroke(DeviceContext &dc, Raster &raster) : m_raster(raster)
{
  const std::shared_ptr<Pen> &pen = dc.State().pen;
  if (!pen || !pen->Visible())
    return;
  m_visible = true;
  m_width = pen->width;
  m_rop = Rop2ToRop3(dc.State().rop2);
  m_paint = dc.PenPaint();
  const Surface &s = raster.Target();
  m_gap = Paint::Solid(s.FromColour(PlainColour(dc.State().colours.background)));
  m_opaqueGaps = dc.State().colours.backgroundMode == OPAQUE;
  if (m_width > 1)
    return;
  switch (pen->Kind()) {
  case PS_DASH:
    m_dashes = {18, 6};
    break;
  case PS_DOT:
    m_dashes = {3, 3};
    break;
  case PS_DASHDOT:
    m_dashes = {9, 6, 3, 6};
    break;
  case PS_DASHDOTDOT:
    m_dashes = {9, 3, 3, 3, 3, 3};
    break;
  case PS_ALTERNATE:
    m_dashes = {1, 1};
    break;
  case PS_USERSTYLE:
    // StyleOn decrements before it tests, so a length of zero would wrap around; it is raised to
    // 1.
    for (DWORD d : pen->userStyle)
      m_dashes.push_back(std::max<DWORD>(1, d));
    break;
  default:
    break;
  }
  if (!m_dashes.empty())
    m_dashLeft = m_dashes[0];
}

// Consumes one pixel of the pattern, so call it exactly once per point. With {3, 3} it returns
// true three times, false three times, then starts again.
bool PenStroke::StyleOn()
{
  if (m_dashes.empty())
    return true;
  const bool on = (m_dash % 2) == 0;
  if (--m_dashLeft == 0) {
    m_dash = (m_dash + 1) % m_dashes.size();
    m_dashLeft = m_dashes[m_dash];
  }
  return on;
}

void PenStroke::Segment(POINT from, POINT to)
{
  if (!m_visible)
    return;
  if (m_width <= 1) {
    ForEachLinePoint(from, to, [&](int x, int y) {
      if (StyleOn())
        m_raster.Plot(x, y, m_paint, m_rop);
      else if (m_opaqueGaps)
        m_raster.Plot(x, y, m_gap, m_rop);
    });
    return;
  }
  // A round stamp of the pen's width at every point, both ends included.
  const int lo = (m_width - 1) / 2;
  static thread_local int stampWidth = 0;
  static thread_local std::vector<std::pair<int, int>> stamp;
  if (stampWidth != m_width) {
    stamp = RoundedBoxRows(RECT{0, 0, m_width, m_width}, m_width, m_width);
    stampWidth = m_width;
  }
  std::vector<POINT> points;
  ForEachLinePoint(from, to, [&](int x, int y) { points.push_back(POINT{x, y}); });
  // Covers the far end, and gives a segment of no length one stamp.
  points.push_back(to);
  int top = INT32_MAX, bottom = INT32_MIN;
  for (const POINT &p : points) {
    top = std::min<int>(top, p.y - lo);
    bottom = std::max<int>(bottom, p.y - lo + m_width);
  }
  std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(bottom - top));
  for (const POINT &p : points)
    for (int j = 0; j < m_width; ++j)
      rows[static_cast<size_t>(p.y - lo + j - top)].emplace_back(p.x - lo + stamp[j].first,
                                                                 p.x - lo + stamp[j].second + 1);
  for (auto &row : rows)
    std::sort(row.begin(), row.end());
  // Neighbouring stamps overlap, and painting them one by one under an XOR operation would flip
  // shared pixels back.
  m_raster.FillRegion(Region::FromRows(top, rows), m_paint, m_rop);
}

} // namespace aur::platform::gdi
