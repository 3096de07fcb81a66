/*
 * Turns rounded boxes and polygons into regions, and implements the region functions of the
 * Windows API on top of Region. The shape builders work out the runs of each pixel row and leave
 * the banding to Region::FromRows. The API functions look their handles up through RegionOrFail,
 * change or query the Region inside the object, and mostly answer with its kind or a truth value.
 * Corners given as coordinates or rectangles are put in order first, so callers may pass them
 * either way round.
 */
#include "device_context.h"
#include "region_object.h"

#include <cmath>
#include <cstring>

namespace aur::platform::gdi {

std::vector<std::pair<int, int>> RoundedBoxRows(const RECT &box, int width, int height)
{
  const int w = box.right - box.left, h = box.bottom - box.top;
  std::vector<std::pair<int, int>> rows;
  if (w <= 0 || h <= 0)
    return rows;
  // Corner sizes lose their sign and are limited to the box, so the ellipse is never larger than
  // the box it rounds.
  const int cw = std::min(std::abs(width), w), ch = std::min(std::abs(height), h);
  rows.reserve(static_cast<size_t>(h));
  const double rx = cw / 2.0, ry = ch / 2.0;
  for (int j = 0; j < h; ++j) {
    int inset = 0;
    // A corner less than two pixels wide or high stays square.
    if (cw >= 2 && ch >= 2) {
      // Maps the row to a row of the corner ellipse: rows at the top count from 0, the last row of
      // the box becomes ch - 1, and rows between the corners keep -1 and no inset.
      int jj = -1;
      if (j + 0.5 < ry)
        jj = j;
      else if ((h - 1 - j) + 0.5 < ry)
        jj = ch - (h - j);
      if (jj >= 0) {
        // Pixels whose centres lie inside the corner ellipse.
        const double dy = (jj + 0.5 - ry) / ry;
        const double hw = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        // The inset is the first column whose centre reaches the ellipse; the small constant keeps
        // rounding errors from pushing out a centre that lies on the curve. In an 8 by 8 ellipse
        // row 0 has a half width of about 1.94, so the inset is ceil(1.56) = 2 and the row covers
        // columns 2 to 5.
        inset = std::max(0, static_cast<int>(std::ceil(rx - hw - 0.5 - 1e-9)));
        // The limit keeps at least one pixel in each row, even in a very narrow box.
        inset = std::min(inset, (w - 1) / 2);
      }
    }
    rows.emplace_back(box.left + inset, box.right - 1 - inset);
  }
  return rows;
}

Region RoundedBoxRegion(const RECT &box, int width, int height)
{
  std::vector<std::vector<std::pair<int, int>>> spans;
  // The rows name their last column inclusively while spans end exclusively, hence the + 1.
  for (const auto &row : RoundedBoxRows(box, width, height))
    spans.push_back({{row.first, row.second + 1}});
  return Region::FromRows(box.top, spans);
}

// The pixels whose centres lie inside the polygons (surface coordinates).
Region PolygonRegion(const std::vector<std::vector<POINT>> &polygons, int fillMode)
{
  // Edges are stored from top to bottom; dir keeps the direction in which the polygon ran, for the
  // winding count.
  struct Edge
  {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int top = INT32_MAX, bottom = INT32_MIN;
  for (const auto &poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      const POINT &a = poly[i], &b = poly[(i + 1) % poly.size()];
      top = std::min<int>(top, std::min(a.y, b.y));
      bottom = std::max<int>(bottom, std::max(a.y, b.y));
      // A horizontal edge crosses no row centre, and skipping it also avoids a division by zero
      // below.
      if (a.y == b.y)
        continue;
      if (a.y < b.y)
        edges.push_back(Edge{double(a.x), double(a.y), double(b.x), double(b.y), 1});
      else
        edges.push_back(Edge{double(b.x), double(b.y), double(a.x), double(a.y), -1});
    }
  }
  if (edges.empty() || top >= bottom)
    return Region();
  std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(bottom - top));
  std::vector<std::pair<double, int>> crossings;
  for (int y = top; y < bottom; ++y) {
    // Vertices have whole coordinates, so a row centre never hits one and each edge is clearly
    // crossed or not.
    const double cy = y + 0.5;
    crossings.clear();
    for (const Edge &e : edges)
      if (cy >= e.y0 && cy < e.y1)
        crossings.emplace_back(e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].second;
      const bool inside = fillMode == WINDING ? winding != 0 : (k % 2) == 0;
      if (!inside)
        continue;
      // Rounds to the first pixel whose centre is at or right of the crossing, so a centre on a
      // left edge is in and one on a right edge is out. For the triangle (0,0), (4,0), (0,4) row 0
      // crosses at 0 and 3.5 and fills [0,3).
      const int x0 = static_cast<int>(std::ceil(crossings[k].first - 0.5));
      const int x1 = static_cast<int>(std::ceil(crossings[k + 1].first - 0.5));
      if (x0 < x1)
        rows[static_cast<size_t>(y - top)].emplace_back(x0, x1);
    }
    std::sort(rows[static_cast<size_t>(y - top)].begin(), rows[static_cast<size_t>(y - top)].end());
  }
  return Region::FromRows(top, rows);
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

// Needed because Region takes an inverted rectangle as empty.
RECT Normalised(int x1, int y1, int x2, int y2)
{
  return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

HRGN NewRegion(Region r)
{
  return static_cast<HRGN>(InsertObject(std::make_shared<RegionObject>(std::move(r))));
}

// Sets the last error for a bad handle, so callers just return their failure value. The shared
// pointer keeps the object alive during the call.
std::shared_ptr<RegionObject> RegionOrFail(HRGN h)
{
  std::shared_ptr<RegionObject> r = FindRegion(h);
  if (!r)
    SetLastError(ERROR_INVALID_HANDLE);
  return r;
}

} // namespace

extern "C" {

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2)
{
  return NewRegion(Region(Normalised(x1, y1, x2, y2)));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT *lprect)
{
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN WINAPI CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h)
{
  return NewRegion(RoundedBoxRegion(Normalised(x1, y1, x2, y2), w, h));
}

HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
  const RECT box = Normalised(x1, y1, x2, y2);
  // A corner ellipse as large as the box leaves no straight sides.
  return NewRegion(RoundedBoxRegion(box, box.right - box.left, box.bottom - box.top));
}

HRGN WINAPI CreateEllipticRgnIndirect(const RECT *lprect)
{
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEllipticRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
  std::shared_ptr<RegionObject> dst = RegionOrFail(hrgnDst), a = RegionOrFail(hrgnSrc1);
  if (!dst || !a || iMode < RGN_MIN || iMode > RGN_MAX)
    return ERROR;
  if (iMode == RGN_COPY) {
    dst->region = a->region;
    return dst->region.Kind();
  }
  // Looked up after the copy case, because RGN_COPY ignores the second source and its handle may
  // be null.
  std::shared_ptr<RegionObject> b = RegionOrFail(hrgnSrc2);
  if (!b)
    return ERROR;
  // Combine builds a new region before the assignment, so the destination may also be one of the
  // sources.
  dst->region = Region::Combine(a->region, b->region, iMode);
  return dst->region.Kind();
}

int WINAPI OffsetRgn(HRGN hrgn, int x, int y)
{
  std::shared_ptr<RegionObject> r = RegionOrFail(hrgn);
  if (!r)
    return ERROR;
  r->region.Offset(x, y);
  return r->region.Kind();
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y)
{
  std::shared_ptr<RegionObject> r = RegionOrFail(hrgn);
  return r && r->region.Contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN hrgn, const RECT *lprect)
{
  std::shared_ptr<RegionObject> r = RegionOrFail(hrgn);
  if (!r || !lprect)
    return FALSE;
  return r->region.Intersects(Normalised(lprect->left, lprect->top, lprect->right, lprect->bottom));
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc)
{
  std::shared_ptr<RegionObject> r = RegionOrFail(hrgn);
  if (!r || !lprc)
    return ERROR;
  *lprc = r->region.Bounds();
  return r->region.Kind();
}

BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2)
{
  std::shared_ptr<RegionObject> a = RegionOrFail(hrgn1), b = RegionOrFail(hrgn2);
  if (!a || !b)
    return ERROR;
  return a->region == b->region;
}

BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom)
{
  std::shared_ptr<RegionObject> r = RegionOrFail(hrgn);
  if (!r)
    return FALSE;
  r->region = Region(Normalised(left, top, right, bottom));
  return TRUE;
}

DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData)
{
  std::shared_ptr<RegionObject> r = RegionOrFail(hrgn);
  if (!r)
    return 0;
  const std::vector<RECT> &rects = r->region.Rects();
  const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // A null buffer asks for the size: with a 32-byte header and 16-byte rectangles, a region of two
  // needs 64 bytes.
  if (!lpRgnData)
    return needed;
  if (nCount < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  lpRgnData->rdh.dwSize = sizeof(RGNDATAHEADER);
  lpRgnData->rdh.iType = RDH_RECTANGLES;
  lpRgnData->rdh.nCount = static_cast<DWORD>(rects.size());
  lpRgnData->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  lpRgnData->rdh.rcBound = r->region.Bounds();
  // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
  if (!rects.empty())
    std::memcpy(lpRgnData->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return needed;
}

} // extern "C"
