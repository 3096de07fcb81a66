/*
 * Paints colour gradients into a DC's surface, as rectangles or as triangles with a colour at each
 * corner. GradientFill checks the mode and every mesh index before it opens the DrawScope, so a
 * bad index draws nothing at all. It then hands the vertices of each mesh element to one of the
 * two fill routines in mesh order, so later elements paint over earlier ones. Both routines
 * convert the vertices to surface coordinates, cut the area to the surface bounds and write pixels
 * through the clip.
 */
#include "draw_scope.h"

#include <cmath>

using namespace aur::platform::gdi;

namespace {

// The channels are 16-bit values held in 64 bits, so multiplying them by a pixel distance cannot
// overflow.
struct Colour16
{
  int64_t r, g, b, a;
};

Colour16 ColourOf(const TRIVERTEX &v)
{
  return Colour16{v.Red, v.Green, v.Blue, v.Alpha};
}

// The value of a colour given in 16-bit channels, alpha included for 32-bit surfaces.
uint32_t ValueOf(const Surface &s, int64_t r, int64_t g, int64_t b, int64_t a)
{
  // Only the high byte of a channel counts: 0xFF00 and 0xFFFF both become 0xFF.
  const uint32_t r8 = static_cast<uint32_t>(r >> 8), g8 = static_cast<uint32_t>(g >> 8),
                 b8 = static_cast<uint32_t>(b >> 8), a8 = static_cast<uint32_t>(a >> 8);
  if (s.IsStandard32())
    return (a8 << 24) | (r8 << 16) | (g8 << 8) | b8;
  return s.FromColour(RGB(r8, g8, b8));
}

void FillGradientRect(DrawScope &scope, const TRIVERTEX &a, const TRIVERTEX &b, bool vertical)
{
  DeviceContext &dc = *scope.dc;
  // The gradient runs from the left or top vertex whichever order the mesh names them in; on a tie
  // a comes first.
  const TRIVERTEX &first = (vertical ? a.y <= b.y : a.x <= b.x) ? a : b;
  const TRIVERTEX &second = &first == &a ? b : a;
  const RECT r =
      dc.ToSurface(RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  const int span = vertical ? r.bottom - r.top : r.right - r.left;
  if (span <= 0 || r.left >= r.right || r.top >= r.bottom)
    return;
  const Colour16 c0 = ColourOf(first), c1 = ColourOf(second);
  // The colour changes along one axis only, so it is worked out once per column or row and then
  // looked up for each pixel.
  std::vector<uint32_t> values(static_cast<size_t>(span));
  for (int i = 0; i < span; ++i) {
    // i stops at span - 1, so the second colour itself is not reached: from 0 to 0xFF00 over 4
    // pixels gives 0, 0x3FC0, 0x7F80 and 0xBF40.
    auto mix = [&](int64_t from, int64_t to) { return (from * (span - i) + to * i) / span; };
    values[static_cast<size_t>(i)] =
        ValueOf(*scope.target, mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), mix(c0.a, c1.a));
  }
  Surface &s = *scope.target;
  const RECT bounds = s.Bounds();
  const RECT area{std::max(r.left, bounds.left), std::max(r.top, bounds.top), std::min(r.right, bounds.right),
                  std::min(r.bottom, bounds.bottom)};
  scope.Touch(area);
  scope.clip->ForEachClipped(area, [&](const RECT &c) {
    // The index counts from the edge of the uncut rectangle, so clipping hides part of the
    // gradient without shifting it.
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x)
        s.Put(x, y, values[static_cast<size_t>(vertical ? y - r.top : x - r.left)]);
  });
}

void FillGradientTriangle(DrawScope &scope, const TRIVERTEX &a, const TRIVERTEX &b, const TRIVERTEX &c)
{
  DeviceContext &dc = *scope.dc;
  Surface &s = *scope.target;
  const POINT pa = dc.ToSurface(a.x, a.y), pb = dc.ToSurface(b.x, b.y), pc = dc.ToSurface(c.x, c.y);
  // Twice the signed area, its sign depending on the winding. It is zero when the corners lie on
  // one line, and the weights below divide by it.
  const double area = double(pb.x - pa.x) * (pc.y - pa.y) - double(pc.x - pa.x) * (pb.y - pa.y);
  if (area == 0)
    return;
  const RECT box{std::min({pa.x, pb.x, pc.x}), std::min({pa.y, pb.y, pc.y}), std::max({pa.x, pb.x, pc.x}),
                 std::max({pa.y, pb.y, pc.y})};
  const RECT bounds = s.Bounds();
  const RECT clipped{std::max(box.left, bounds.left), std::max(box.top, bounds.top),
                     std::min(box.right, bounds.right), std::min(box.bottom, bounds.bottom)};
  const Colour16 ca = ColourOf(a), cb = ColourOf(b), cc = ColourOf(c);
  scope.Touch(clipped);
  scope.clip->ForEachClipped(clipped, [&](const RECT &r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Each weight is the signed area opposite a corner over the whole, so inside points get
        // positive weights for either winding. With corners (0,0), (4,0) and (0,4) the area is 16,
        // and pixel (0,0), taken at its centre, gets 0.75, 0.125 and 0.125.
        const double wa = (double(pb.x - px) * (pc.y - py) - double(pc.x - px) * (pb.y - py)) / area;
        const double wb = (double(pc.x - px) * (pa.y - py) - double(pa.x - px) * (pc.y - py)) / area;
        const double wc = 1.0 - wa - wb;
        // A weight of exactly zero is inside, so a pixel centre on an edge shared by two triangles
        // is painted by both.
        if (wa < 0 || wb < 0 || wc < 0)
          continue;
        auto mix = [&](int64_t ua, int64_t ub, int64_t uc) {
          // The weights are floating point, so a rounded channel is held to the 16-bit range
          // before ValueOf shifts it.
          return std::clamp<int64_t>(std::llround(ua * wa + ub * wb + uc * wc), 0, 0xFFFF);
        };
        s.Put(x, y,
              ValueOf(s, mix(ca.r, cb.r, cc.r), mix(ca.g, cb.g, cc.g), mix(ca.b, cb.b, cc.b),
                      mix(ca.a, cb.a, cc.a)));
      }
  });
}

} // namespace

extern "C" BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                                    ULONG ulMode)
{
  if (!pVertex || !pMesh ||
      (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V &&
       ulMode != GRADIENT_FILL_TRIANGLE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool triangles = ulMode == GRADIENT_FILL_TRIANGLE;
  for (ULONG i = 0; i < nMesh; ++i) {
    bool valid;
    if (triangles) {
      const GRADIENT_TRIANGLE &t = static_cast<const GRADIENT_TRIANGLE *>(pMesh)[i];
      valid = t.Vertex1 < nVertex && t.Vertex2 < nVertex && t.Vertex3 < nVertex;
    } else {
      const GRADIENT_RECT &r = static_cast<const GRADIENT_RECT *>(pMesh)[i];
      valid = r.UpperLeft < nVertex && r.LowerRight < nVertex;
    }
    if (!valid) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  // With no surface to draw on, the call succeeds without painting.
  if (!scope.target)
    return TRUE;
  for (ULONG i = 0; i < nMesh; ++i) {
    if (triangles) {
      const GRADIENT_TRIANGLE &t = static_cast<const GRADIENT_TRIANGLE *>(pMesh)[i];
      FillGradientTriangle(scope, pVertex[t.Vertex1], pVertex[t.Vertex2], pVertex[t.Vertex3]);
    } else {
      const GRADIENT_RECT &r = static_cast<const GRADIENT_RECT *>(pMesh)[i];
      FillGradientRect(scope, pVertex[r.UpperLeft], pVertex[r.LowerRight], ulMode == GRADIENT_FILL_RECT_V);
    }
  }
  return TRUE;
}
