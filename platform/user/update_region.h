// The part of a window's client area that needs painting: disjoint rectangles. A region that
// grows too fragmented becomes its bounding box, since painting a little more is always safe.
#pragma once

#include "windows.h"

#include <vector>

namespace aur::platform::user {

class UpdateRegion
{
public:
  bool Empty() const { return m_rects.empty(); }
  const std::vector<RECT> &Rects() const { return m_rects; }
  const RECT &Bounds() const { return m_bounds; }

  void Add(const RECT &rect);
  void Subtract(const RECT &rect);
  void Clear();

private:
  void UpdateBounds();

  std::vector<RECT> m_rects;
  RECT m_bounds{};
};

} // namespace aur::platform::user
