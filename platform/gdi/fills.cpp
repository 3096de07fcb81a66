/*
 * Fills, frames and inverts rectangles and regions, and reads or writes single pixels. The calls
 * open a DrawScope on the device context, move logical coordinates to the surface and, except for
 * single pixels, let the raster combine a paint with the surface under a raster operation. A
 * context without a target makes the fills succeed without drawing, while the pixel calls report
 * failure. FillRgn, PaintRgn and InvertRgn share FillRegionOf and differ only in the callback they
 * pass.
 */
#include "draw_scope.h"
#include "region_object.h"

using namespace aur::platform::gdi;

namespace {

RECT Normalised(RECT r)
{
  if (r.left > r.right)
    std::swap(r.left, r.right);
  if (r.top > r.bottom)
    std::swap(r.top, r.bottom);
  return r;
}

// A region in logical coordinates moved to the surface.
Region RegionOnSurface(DeviceContext &dc, const Region &r)
{
  // Moved as a copy, because the region belongs to the caller's handle and must keep its logical
  // position.
  Region out = r;
  const POINT o = dc.SurfaceOffset();
  out.Offset(o.x, o.y);
  return out;
}

// FillRgn and its relatives: fill(scope, area) paints the region, moved to the surface, when
// the DC has pixels to paint. A region handle that is not one, or a brush that is not
// (usable false), fails with ERROR_INVALID_HANDLE.
template <class Fill> BOOL FillRegionOf(HDC hdc, HRGN hrgn, bool usable, Fill &&fill)
{
  // Handle and brush are checked before the scope begins, so their error comes first even if the
  // DC is bad too.
  std::shared_ptr<RegionObject> region = FindRegion(hrgn);
  if (!region || !usable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  if (scope.target)
    fill(scope, RegionOnSurface(*scope.dc, region->region));
  return TRUE;
}

} // namespace

extern "C" {

int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr)
{
  DrawScope scope;
  std::shared_ptr<Brush> brush = ResolveBrush(hbr);
  if (!lprc || !brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hDC))
    return FALSE;
  if (scope.target)
    scope.Rasteriser().FillRect(scope.dc->ToSurface(*lprc), scope.dc->BrushPaint(*brush), kRopPatCopy);
  return TRUE;
}

int WINAPI FrameRect(HDC hDC, const RECT *lprc, HBRUSH hbr)
{
  DrawScope scope;
  std::shared_ptr<Brush> brush = ResolveBrush(hbr);
  if (!lprc || !brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hDC))
    return FALSE;
  const RECT r = scope.dc->ToSurface(*lprc);
  if (!scope.target || r.right <= r.left || r.bottom <= r.top)
    return TRUE;
  const Paint paint = scope.dc->BrushPaint(*brush);
  Raster raster = scope.Rasteriser();
  // The two rows take the corners; the columns run between them.
  raster.FillRect(RECT{r.left, r.top, r.right, r.top + 1}, paint, kRopPatCopy);
  raster.FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, paint, kRopPatCopy);
  raster.FillRect(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, paint, kRopPatCopy);
  raster.FillRect(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, paint, kRopPatCopy);
  return TRUE;
}

BOOL WINAPI InvertRect(HDC hDC, const RECT *lprc)
{
  DrawScope scope;
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hDC))
    return FALSE;
  // Inverting the destination uses no pattern, so an empty paint is enough.
  if (scope.target)
    scope.Rasteriser().FillRect(scope.dc->ToSurface(*lprc), Paint{}, kRopDstInvert);
  return TRUE;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
  DrawScope scope;
  const uint8_t code = RopIndex(rop);
  // There is no source bitmap here, so operations that read one are refused.
  if (RopUsesSource(code)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hdc))
    return FALSE;
  if (scope.target) {
    // A negative width or height extends the other way: x = 10 with w = -4 covers 6 to 10.
    const RECT r = Normalised(scope.dc->ToSurface(RECT{x, y, x + w, y + h}));
    scope.Rasteriser().FillRect(r, scope.dc->BrushPaint(), code);
  }
  return TRUE;
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
  std::shared_ptr<Brush> brush = ResolveBrush(hbr);
  // The callback may dereference the brush because FillRegionOf returns before calling it when the
  // brush is null.
  return FillRegionOf(hdc, hrgn, brush != nullptr, [&](DrawScope &scope, const Region &area) {
    scope.Rasteriser().FillRegion(area, scope.dc->BrushPaint(*brush), kRopPatCopy);
  });
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn)
{
  return FillRegionOf(hdc, hrgn, true, [](DrawScope &scope, const Region &area) {
    // Unlike FillRgn, this uses the DC's current brush and its drawing mode.
    scope.Rasteriser().FillRegion(area, scope.dc->BrushPaint(), Rop2ToRop3(scope.dc->State().rop2));
  });
}

BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn)
{
  return FillRegionOf(hdc, hrgn, true, [](DrawScope &scope, const Region &area) {
    scope.Rasteriser().FillRegion(area, Paint{}, kRopDstInvert);
  });
}

BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h)
{
  DrawScope scope;
  std::shared_ptr<RegionObject> region = FindRegion(hrgn);
  std::shared_ptr<Brush> brush = ResolveBrush(hbr);
  if (!region || !brush || w < 0 || h < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hdc))
    return FALSE;
  if (!scope.target)
    return TRUE;
  // The frame is what erosion by w and h takes off the region.
  const Region &r = region->region;
  // A point stays in inner only if the region also holds its neighbours up to w away on both sides
  // and h above and below. A 10 by 10 square with w = 2 and h = 1 keeps x from 2 to 8 and y from 1
  // to 9, and the rest is the frame.
  Region inner = r;
  // Every distance up to w is tried, not just w itself, so that a gap narrower than w is not
  // jumped over. At most 4096 steps are made.
  for (int i = 1; i <= std::min(w, 4096); ++i)
    for (int dx : {i, -i}) {
      Region shifted = r;
      shifted.Offset(dx, 0);
      inner = Region::Combine(inner, shifted, RGN_AND);
    }
  for (int i = 1; i <= std::min(h, 4096); ++i)
    for (int dy : {i, -i}) {
      Region shifted = r;
      shifted.Offset(0, dy);
      inner = Region::Combine(inner, shifted, RGN_AND);
    }
  const Region frame = Region::Combine(r, inner, RGN_DIFF);
  scope.Rasteriser().FillRegion(RegionOnSurface(*scope.dc, frame), scope.dc->BrushPaint(*brush), kRopPatCopy);
  return TRUE;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color)
{
  DrawScope scope;
  if (!scope.Begin(hdc))
    return static_cast<COLORREF>(-1);
  if (!scope.target)
    return static_cast<COLORREF>(-1);
  const POINT p = scope.dc->ToSurface(x, y);
  // The pixel is written straight to the target and not through the raster, so bounds and clip are
  // tested here, bounds first.
  if (p.x < 0 || p.y < 0 || p.x >= scope.target->Width() || p.y >= scope.target->Height() ||
      !scope.clip->Contains(p.x, p.y))
    return static_cast<COLORREF>(-1);
  const uint32_t value = scope.target->FromColour(PlainColour(color));
  scope.target->Put(p.x, p.y, value);
  scope.Touch(RECT{p.x, p.y, p.x + 1, p.y + 1});
  // Returns the colour the surface really holds, which can differ from the one asked for when its
  // format has fewer colours.
  return scope.target->ToColour(value);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color)
{
  // Succeeds only if the pixel was written, so a clipped pixel gives FALSE.
  return SetPixel(hdc, x, y, color) != static_cast<COLORREF>(-1);
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y)
{
  DrawScope scope;
  if (!scope.Begin(hdc) || !scope.target)
    return CLR_INVALID;
  const POINT p = scope.dc->ToSurface(x, y);
  // The clip limits reading as well: a pixel outside it gives CLR_INVALID.
  if (p.x < 0 || p.y < 0 || p.x >= scope.target->Width() || p.y >= scope.target->Height() ||
      !scope.clip->Contains(p.x, p.y))
    return CLR_INVALID;
  return scope.target->ToColour(scope.target->Get(p.x, p.y));
}

} // extern "C"
