// BeginPaint and EndPaint, and the painting calls that take regions or move pixels.
#include "device_context.h"
#include "platform/user/paint_state.h"
#include "platform/user/window_ops.h"
#include "region_object.h"
#include "window_dc.h"

#include <algorithm>
#include <cstring>

using namespace aur::platform;
using namespace aur::platform::gdi;

namespace {

// Calls f for each rectangle of a region, or once with null for no region; false when the
// handle is not a region.
template <class F> bool ForEachRect(HRGN hrgn, F &&f)
{
  if (!hrgn)
    return f(nullptr);
  std::shared_ptr<RegionObject> region = FindRegion(hrgn);
  if (!region) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bool ok = true;
  for (const RECT &r : region->region.Rects())
    ok = f(&r) && ok;
  return ok;
}

// Moves the pixels of area (client coordinates, where they land) by dx, dy within the window's
// surface, wherever both where they come from and where they go show; returns what was moved,
// in client coordinates. Moves along one axis at a time go row by row in place; others copy
// through a bitmap.
Region MovePixels(HWND hwnd, const RECT &area, int dx, int dy)
{
  Region moved;
  HDC hdc = GetDC(hwnd);
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  Surface *s = dc ? dc->Target() : nullptr;
  if (s && s->Bpp() == 32 && (dx == 0 || dy == 0)) {
    const POINT o = dc->DeviceOrigin();
    const Region &clip = dc->EffectiveClip();
    Region from = clip;
    from.Offset(dx, dy);
    RECT target = area;
    OffsetRect(&target, o.x, o.y);
    Region go = Region::Combine(Region::Combine(Region(target), clip, RGN_AND), from, RGN_AND);
    std::vector<RECT> rects = go.Rects();
    // Each row is read before anything lands on it: rows against the motion first.
    std::sort(rects.begin(), rects.end(), [&](const RECT &a, const RECT &b) {
      return dy > 0 ? a.top > b.top : dy < 0 ? a.top < b.top : dx > 0 ? a.left > b.left : a.left < b.left;
    });
    for (const RECT &r : rects) {
      const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
      for (int i = 0; i < r.bottom - r.top; ++i) {
        const int y = dy > 0 ? r.bottom - 1 - i : r.top + i;
        std::memmove(s->Row32(y) + r.left, s->Row32(y - dy) + r.left - dx, bytes);
      }
      dc->AddTouched(r);
    }
    go.Offset(-o.x, -o.y);
    moved = std::move(go);
  } else if (s) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    HDC memory = CreateCompatibleDC(hdc);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, hdc, area.left - dx, area.top - dy, SRCCOPY);
    BitBlt(hdc, area.left, area.top, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    moved = Region(area);
  }
  if (hdc)
    ReleaseDC(hwnd, hdc);
  return moved;
}

} // namespace

extern "C" {

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
  if (!lpPaint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *lpPaint = PAINTSTRUCT{};
  const user::UpdateArea area = user::GetUpdateArea(hWnd, true);
  if (area.frame)
    SendMessageW(hWnd, WM_NCPAINT, 1, 0);
  const RECT paint = area.needsPaint ? area.rect : RECT{};
  HDC hdc = OpenWindowDC(hWnd, WindowDcArea::Client, &paint, &area.rects);
  if (!hdc)
    return nullptr;
  lpPaint->hdc = hdc;
  lpPaint->rcPaint = paint;
  if (area.erase && !IsRectEmpty(&paint))
    lpPaint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint)
{
  (void)hWnd;
  if (!lpPaint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CloseWindowDC(lpPaint->hdc);
  return TRUE;
}

BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
  return ForEachRect(hRgn, [&](const RECT *r) { return InvalidateRect(hWnd, r, bErase) != FALSE; }) ? TRUE
                                                                                                    : FALSE;
}

BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn)
{
  return ForEachRect(hRgn, [&](const RECT *r) { return ValidateRect(hWnd, r) != FALSE; }) ? TRUE : FALSE;
}

int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
  (void)bErase;
  std::shared_ptr<RegionObject> region = FindRegion(hRgn);
  if (!region || !IsWindow(hWnd)) {
    SetLastError(region ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_HANDLE);
    return ERROR;
  }
  const user::UpdateArea area = user::GetUpdateArea(hWnd, false);
  Region update;
  if (area.needsPaint)
    for (const RECT &r : area.rects)
      update = Region::Combine(update, Region(r), RGN_OR);
  region->region = std::move(update);
  return region->region.Kind();
}

int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT *prcScroll, const RECT *prcClip,
                          HRGN hrgnUpdate, LPRECT prcUpdate, UINT flags)
{
  RECT client;
  if (!GetClientRect(hWnd, &client))
    return ERROR;
  RECT scroll = client;
  if (prcScroll && !IntersectRect(&scroll, prcScroll, &client))
    scroll = RECT{};
  RECT clip = scroll;
  if (prcClip && !IntersectRect(&clip, prcClip, &scroll))
    clip = RECT{};
  // The pixels that stay visible move; what they leave behind needs painting.
  RECT landing = scroll;
  OffsetRect(&landing, dx, dy);
  RECT kept{};
  IntersectRect(&kept, &landing, &clip);
  // What was still to be painted moves with the pixels, or the stale pixels it covered would
  // show where they land.
  std::vector<RECT> pending;
  if (!IsRectEmpty(&kept) && (flags & SW_INVALIDATE)) {
    const user::UpdateArea area = user::GetUpdateArea(hWnd, false);
    if (area.needsPaint)
      for (RECT r : area.rects) {
        RECT inside;
        if (!IntersectRect(&inside, &r, &scroll))
          continue;
        OffsetRect(&inside, dx, dy);
        if (IntersectRect(&inside, &inside, &clip))
          pending.push_back(inside);
      }
  }
  const Region moved = IsRectEmpty(&kept) ? Region() : MovePixels(hWnd, kept, dx, dy);
  Region uncovered = Region::Combine(Region(clip), moved, RGN_DIFF);
  RECT update = uncovered.Bounds();
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND child = GetWindow(hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT *>(&r), 2);
      RECT overlap;
      if (!prcScroll || IntersectRect(&overlap, &r, &scroll))
        SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  if (std::shared_ptr<RegionObject> region = FindRegion(hrgnUpdate))
    region->region = uncovered;
  if (prcUpdate)
    *prcUpdate = update;
  if (flags & SW_INVALIDATE) {
    for (const RECT &r : uncovered.Rects())
      InvalidateRect(hWnd, &r, (flags & SW_ERASE) ? TRUE : FALSE);
    for (const RECT &r : pending)
      InvalidateRect(hWnd, &r, (flags & SW_ERASE) ? TRUE : FALSE);
  }
  return uncovered.Kind();
}

} // extern "C"
