/*
 * Keeps the program's clip of a DC, an optional region in device coordinates, and reports what can
 * be seen through it. The calls that change it build a new region, starting from the present clip
 * or from the whole device when there is none, and hand it to SetClip to store. The visibility
 * queries go through VisibleDeviceRegion, which also counts the limits of the target surface,
 * while GetClipRgn copies out the program's clip alone.
 */
#include "device_context.h"
#include "region_object.h"

using namespace aur::platform::gdi;

namespace {

std::shared_ptr<DeviceContext> DcOrFail(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc)
    SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// The program's clip, or the whole device when there is none.
Region CurrentClip(DeviceContext &dc)
{
  return dc.State().clip ? *dc.State().clip : Region(dc.DeviceRect());
}

// The clip is stored uncut, but the returned kind is that of its part inside the device, so a clip
// lying wholly outside is remembered and still reported as NULLREGION.
int SetClip(DeviceContext &dc, Region clip)
{
  dc.State().clip = std::move(clip);
  // EffectiveClip works from a cached region, so a changed clip has to be announced before the
  // next use.
  dc.ClipChanged();
  return dc.State().clip->Intersected(dc.DeviceRect()).Kind();
}

// What a program sees of the drawable area, in device coordinates.
Region VisibleDeviceRegion(DeviceContext &dc)
{
  if (!dc.Target())
    return dc.State().clip ? dc.State().clip->Intersected(dc.DeviceRect()) : Region(dc.DeviceRect());
  // The effective clip is in surface coordinates. Taking the origin off a copy leaves the cached
  // region unmoved: with origin (100, 50), surface point (110, 60) becomes (10, 10).
  Region r = dc.EffectiveClip();
  const POINT o = dc.DeviceOrigin();
  r.Offset(-o.x, -o.y);
  return r;
}

// Puts swapped edges in order, so {30, 5, 10, 20} becomes {10, 5, 30, 20}.
RECT Normalised(const RECT &r)
{
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

} // namespace

extern "C" {

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || mode < RGN_MIN || mode > RGN_MAX)
    return ERROR;
  if (!hrgn) {
    // A null region means "remove the clip", which has a meaning for RGN_COPY alone; the combining
    // modes need a second operand.
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    dc->State().clip.reset();
    dc->ClipChanged();
    return Region(dc->DeviceRect()).Kind() == NULLREGION ? NULLREGION : SIMPLEREGION;
  }
  std::shared_ptr<RegionObject> r = FindRegion(hrgn);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  if (mode == RGN_COPY)
    return SetClip(*dc, r->region);
  return SetClip(*dc, Region::Combine(CurrentClip(*dc), r->region, mode));
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn)
{
  return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return ERROR;
  const RECT r = Normalised(dc->ToDevice(RECT{left, top, right, bottom}));
  return SetClip(*dc, CurrentClip(*dc).Intersected(r));
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return ERROR;
  const RECT r = Normalised(dc->ToDevice(RECT{left, top, right, bottom}));
  return SetClip(*dc, Region::Combine(CurrentClip(*dc), Region(r), RGN_DIFF));
}

int WINAPI OffsetClipRgn(HDC hdc, int x, int y)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return ERROR;
  // With no clip there is nothing to move: the whole-device default stays where it is and no clip
  // is created.
  if (!dc->State().clip)
    return SIMPLEREGION;
  Region clip = *dc->State().clip;
  clip.Offset(x, y);
  return SetClip(*dc, std::move(clip));
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lprect)
    return ERROR;
  const Region visible = VisibleDeviceRegion(*dc);
  const RECT b = visible.Bounds();
  const POINT tl = dc->ToLogical(b.left, b.top), br = dc->ToLogical(b.right, b.bottom);
  *lprect = RECT{tl.x, tl.y, br.x, br.y};
  return visible.Kind();
}

// Returns 1 with the clip copied into the caller's region, 0 when there is no clip, leaving that
// region as it was, and -1 for a bad handle.
int WINAPI GetClipRgn(HDC hdc, HRGN hrgn)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  std::shared_ptr<RegionObject> r = FindRegion(hrgn);
  if (!dc || !r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (!dc->State().clip)
    return 0;
  r->region = *dc->State().clip;
  return 1;
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return -1;
  const POINT p = dc->ToDevice(x, y);
  return VisibleDeviceRegion(*dc).Contains(p.x, p.y);
}

BOOL WINAPI RectVisible(HDC hdc, const RECT *lprect)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lprect)
    return FALSE;
  return VisibleDeviceRegion(*dc).Intersects(Normalised(dc->ToDevice(*lprect)));
}

} // extern "C"
