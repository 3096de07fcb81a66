/*
 * Keeps an area as disjoint rectangles by cutting added or removed rectangles against the held
 * ones with CutAway. Add and Subtract first change the list, then rebuild the bounds, and apply
 * the size cap last, because the collapse to one rectangle copies the fresh bounds.
 */
#include "update_region.h"

#include <algorithm>

namespace aur::platform::user {

namespace {

constexpr size_t kMaxRects = 64;

bool IsEmpty(const RECT &r)
{
  return r.left >= r.right || r.top >= r.bottom;
}

// The parts of r outside cut (at most four), appended to out.
void CutAway(const RECT &r, const RECT &cut, std::vector<RECT> &out)
{
  // With r 0,0,10,10 and cut 4,4,6,6 the pieces are the full-width bands 0,0,10,4 and 0,6,10,10,
  // then 0,4,4,6 and 6,4,10,6 at the sides. The side pieces span just the overlap's height, so no
  // corner is covered twice.
  RECT overlap;
  if (!IntersectRect(&overlap, &r, &cut)) {
    out.push_back(r);
    return;
  }
  if (r.top < overlap.top)
    out.push_back(RECT{r.left, r.top, r.right, overlap.top});
  if (overlap.bottom < r.bottom)
    out.push_back(RECT{r.left, overlap.bottom, r.right, r.bottom});
  if (r.left < overlap.left)
    out.push_back(RECT{r.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < r.right)
    out.push_back(RECT{overlap.right, overlap.top, r.right, overlap.bottom});
}

} // namespace

void UpdateRegion::Add(const RECT &rect)
{
  if (IsEmpty(rect))
    return;
  // Only what is new joins, so that the rectangles stay disjoint.
  std::vector<RECT> pieces{rect};
  for (const RECT &held : m_rects) {
    std::vector<RECT> rest;
    for (const RECT &piece : pieces)
      CutAway(piece, held, rest);
    pieces.swap(rest);
    if (pieces.empty())
      return;
  }
  m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
  UpdateBounds();
  if (m_rects.size() > kMaxRects)
    m_rects.assign(1, m_bounds);
}

void UpdateRegion::Subtract(const RECT &rect)
{
  if (IsEmpty(rect) || m_rects.empty())
    return;
  std::vector<RECT> rest;
  for (const RECT &held : m_rects)
    CutAway(held, rect, rest);
  m_rects.swap(rest);
  UpdateBounds();
  if (m_rects.size() > kMaxRects)
    m_rects.assign(1, m_bounds);
}

void UpdateRegion::Clear()
{
  m_rects.clear();
  m_bounds = RECT{};
}

void UpdateRegion::UpdateBounds()
{
  m_bounds = RECT{};
  for (const RECT &r : m_rects)
    UnionRect(&m_bounds, &m_bounds, &r);
}

} // namespace aur::platform::user
