/*
 * Combines pixel sets by sweeping over their edges. Combine cuts the plane into horizontal strips
 * at every top and bottom edge, reads the runs of both operands in each strip, lets Combine1D
 * merge them along x, and passes the result to AppendBand, which joins equal neighbouring strips.
 * FromRows feeds AppendBand with one-pixel rows instead. Both finish with UpdateBounds, since
 * Contains rejects points by the stored bounds before it searches the bands.
 */
#include "region.h"

#include <algorithm>

namespace aur::platform::gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

bool Inside(bool a, bool b, int mode)
{
  switch (mode) {
  case RGN_AND:
    return a && b;
  case RGN_OR:
    return a || b;
  case RGN_XOR:
    return a != b;
  default: // RGN_DIFF
    return a && !b;
  }
}

// Between two neighbouring edges membership cannot change, so testing the left edge of each piece
// settles the whole piece. With a = [0,10), b = [5,15) and RGN_XOR the edges are 0, 5, 10, 15 and
// the result is [0,5) and [10,15).
void Combine1D(const Spans &a, const Spans &b, int mode, Spans &out)
{
  out.clear();
  std::vector<int> xs;
  xs.reserve((a.size() + b.size()) * 2);
  for (const auto &s : a) {
    xs.push_back(s.first);
    xs.push_back(s.second);
  }
  for (const auto &s : b) {
    xs.push_back(s.first);
    xs.push_back(s.second);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  size_t ia = 0, ib = 0;
  for (size_t t = 0; t + 1 < xs.size(); ++t) {
    const int x = xs[t];
    while (ia < a.size() && a[ia].second <= x)
      ++ia;
    while (ib < b.size() && b[ib].second <= x)
      ++ib;
    const bool inA = ia < a.size() && a[ia].first <= x;
    const bool inB = ib < b.size() && b[ib].first <= x;
    if (!Inside(inA, inB, mode))
      continue;
    // Joins a piece to the run it touches, because runs in a band must not touch; RGN_OR of the
    // same two spans thus gives one run, [0,15).
    if (!out.empty() && out.back().second == x)
      out.back().second = xs[t + 1];
    else
      out.emplace_back(x, xs[t + 1]);
  }
}

// The band starting at rects[i]: its end index.
size_t BandEnd(const std::vector<RECT> &rects, size_t i)
{
  size_t j = i;
  while (j < rects.size() && rects[j].top == rects[i].top)
    ++j;
  return j;
}

// Appends one band, merging it into the last band when that one ends at top with equal runs.
void AppendBand(std::vector<RECT> &rects, size_t &lastBand, int top, int bottom, const Spans &spans)
{
  // An empty strip adds nothing and leaves a gap, so the next band's top no longer equals the last
  // bottom and the two stay apart.
  if (spans.empty())
    return;
  // The callers start lastBand at SIZE_MAX, which fails the first test while there is no band yet.
  if (lastBand < rects.size() && rects[lastBand].bottom == top && rects.size() - lastBand == spans.size()) {
    bool same = true;
    for (size_t k = 0; k < spans.size() && same; ++k)
      same = rects[lastBand + k].left == spans[k].first && rects[lastBand + k].right == spans[k].second;
    if (same) {
      for (size_t k = lastBand; k < rects.size(); ++k)
        rects[k].bottom = bottom;
      return;
    }
  }
  lastBand = rects.size();
  for (const auto &s : spans)
    rects.push_back(RECT{s.first, top, s.second, bottom});
}

} // namespace

Region::Region(const RECT &rect)
{
  // An empty or inverted rectangle gives the empty region; Intersected relies on this when the two
  // rectangles do not meet.
  if (rect.left < rect.right && rect.top < rect.bottom) {
    m_rects.push_back(rect);
    m_bounds = rect;
  }
}

Region Region::FromRows(int top, const std::vector<std::vector<std::pair<int, int>>> &spans)
{
  Region out;
  size_t lastBand = SIZE_MAX;
  for (size_t i = 0; i < spans.size(); ++i) {
    Spans clean;
    // Drops empty spans and fuses touching or overlapping ones, which works because the input is
    // sorted: {0,3}, {3,5}, {7,7} becomes {0,5}.
    for (const auto &s : spans[i])
      if (s.first < s.second) {
        if (!clean.empty() && clean.back().second >= s.first)
          clean.back().second = std::max(clean.back().second, s.second);
        else
          clean.push_back(s);
      }
    const int y = top + static_cast<int>(i);
    AppendBand(out.m_rects, lastBand, y, y + 1, clean);
  }
  out.UpdateBounds();
  return out;
}

bool Region::operator==(const Region &other) const
{
  // Comparing the lists in order is enough because a set has just one banded form.
  return std::equal(m_rects.begin(), m_rects.end(), other.m_rects.begin(), other.m_rects.end(),
                    [](const RECT &a, const RECT &b) {
                      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
                    });
}

int Region::Kind() const
{
  if (m_rects.empty())
    return NULLREGION;
  return m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Offset(int dx, int dy)
{
  for (RECT &r : m_rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  UpdateBounds();
}

size_t Region::FirstBandAtOrBelow(int y) const
{
  // Bottom edges never decrease along the list, so a binary search finds the place; it returns the
  // list's size when y is below everything.
  auto it =
      std::partition_point(m_rects.begin(), m_rects.end(), [y](const RECT &r) { return r.bottom <= y; });
  return static_cast<size_t>(it - m_rects.begin());
}

bool Region::Contains(int x, int y) const
{
  if (x < m_bounds.left || x >= m_bounds.right || y < m_bounds.top || y >= m_bounds.bottom)
    return false;
  bool found = false;
  ForEachSpan(y, x, x + 1, [&](int, int) { found = true; });
  return found;
}

bool Region::Intersects(const RECT &rect) const
{
  bool found = false;
  ForEachClipped(rect, [&](const RECT &) { found = true; });
  return found;
}

Region Region::Intersected(const RECT &rect) const
{
  Region out;
  if (rect.left >= rect.right || rect.top >= rect.bottom)
    return out;
  if (m_rects.size() == 1) {
    const RECT &c = m_rects[0];
    return Region(RECT{std::max(c.left, rect.left), std::max(c.top, rect.top), std::min(c.right, rect.right),
                       std::min(c.bottom, rect.bottom)});
  }
  return Combine(*this, Region(rect), RGN_AND);
}

Region Region::Combine(const Region &a, const Region &b, int mode)
{
  // The shortcuts settle the cases with an empty operand, so the sweep below starts with
  // rectangles on both sides. A mode other than AND, OR or XOR is treated as RGN_DIFF by Inside.
  Region out;
  if (mode == RGN_AND && (a.Empty() || b.Empty()))
    return out;
  if ((mode == RGN_OR || mode == RGN_XOR) && b.Empty())
    return a;
  if ((mode == RGN_OR || mode == RGN_XOR) && a.Empty())
    return b;
  if (mode == RGN_DIFF && (a.Empty() || b.Empty()))
    return a;

  std::vector<int> ys;
  ys.reserve((a.m_rects.size() + b.m_rects.size()) * 2);
  for (const RECT &r : a.m_rects) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  for (const RECT &r : b.m_rects) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  size_t ia = 0, ib = 0;
  size_t lastBand = SIZE_MAX;
  Spans sa, sb, result;
  // Collects the runs of one operand at row y, or none if y falls in a gap. The index just moves
  // forward, so the calls must come with ascending y.
  auto bandSpans = [](const std::vector<RECT> &rects, size_t &index, int y, Spans &spans) {
    spans.clear();
    while (index < rects.size() && rects[index].bottom <= y)
      index = BandEnd(rects, index);
    if (index < rects.size() && rects[index].top <= y) {
      const size_t end = BandEnd(rects, index);
      for (size_t k = index; k < end; ++k)
        spans.emplace_back(rects[k].left, rects[k].right);
    }
  };
  // Taking the square [5,15) x [5,15) from [0,10) x [0,10) gives strips at 0, 5, 10 and 15: the
  // first keeps [0,10), the second [0,5) and the third nothing.
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    bandSpans(a.m_rects, ia, ys[k], sa);
    bandSpans(b.m_rects, ib, ys[k], sb);
    Combine1D(sa, sb, mode, result);
    AppendBand(out.m_rects, lastBand, ys[k], ys[k + 1], result);
  }
  out.UpdateBounds();
  return out;
}

void Region::UpdateBounds()
{
  if (m_rects.empty()) {
    m_bounds = RECT{0, 0, 0, 0};
    return;
  }
  // The first rectangle already has the smallest top, as bands run downwards; the other three
  // sides need the scan.
  RECT b = m_rects.front();
  for (const RECT &r : m_rects) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  m_bounds = b;
}

} // namespace aur::platform::gdi
