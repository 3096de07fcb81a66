// A set of pixels held as y-x banded rectangles: rows of equal rectangles form bands sorted
// top to bottom, rectangles in a band are sorted left to right and never touch, and no two
// neighbouring bands could be merged. Equal sets therefore have equal rectangle lists.
#pragma once

#include "windows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace aur::platform::gdi {

class Region
{
public:
  Region() = default;
  explicit Region(const RECT &rect);

  // The union of per-row spans: spans[i] holds the [left, right) runs of row top + i, sorted
  // and disjoint.
  static Region FromRows(int top, const std::vector<std::vector<std::pair<int, int>>> &spans);

  bool Empty() const { return m_rects.empty(); }
  const RECT &Bounds() const { return m_bounds; }
  const std::vector<RECT> &Rects() const { return m_rects; }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;

  void Offset(int dx, int dy);
  bool Contains(int x, int y) const;
  bool Intersects(const RECT &rect) const;
  bool operator==(const Region &other) const;

  // RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
  static Region Combine(const Region &a, const Region &b, int mode);
  Region Intersected(const RECT &rect) const;

  // Calls f(rect) for each rectangle that meets the given one, clipped to it.
  template <class F> void ForEachClipped(const RECT &r, F &&f) const
  {
    if (r.left >= r.right || r.top >= r.bottom)
      return;
    for (size_t i = FirstBandAtOrBelow(r.top); i < m_rects.size(); ++i) {
      const RECT &c = m_rects[i];
      if (c.top >= r.bottom)
        break;
      if (c.right <= r.left || c.left >= r.right)
        continue;
      RECT out{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
               std::min(c.bottom, r.bottom)};
      if (out.top < out.bottom)
        f(out);
    }
  }

  // Calls f(left, right) for each run of row y within [x0, x1).
  template <class F> void ForEachSpan(int y, int x0, int x1, F &&f) const
  {
    if (x0 >= x1)
      return;
    for (size_t i = FirstBandAtOrBelow(y); i < m_rects.size(); ++i) {
      const RECT &c = m_rects[i];
      if (c.top > y)
        break;
      if (c.bottom <= y)
        continue;
      const int l = std::max<int>(c.left, x0), r = std::min<int>(c.right, x1);
      if (l < r)
        f(l, r);
    }
  }

private:
  // Index of the first rectangle whose band ends below y.
  size_t FirstBandAtOrBelow(int y) const;
  void UpdateBounds();

  std::vector<RECT> m_rects;
  RECT m_bounds{0, 0, 0, 0};
};

} // namespace aur::platform::gdi
