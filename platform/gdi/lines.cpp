/*
 * Draws lines with the DC's pen and keeps its current position. The drawing calls open a DrawScope
 * on the DC and pass logical points to StrokeFigure, which converts them to surface coordinates.
 * LineTo and PolylineTo start at the current position and move it to their last point; Polyline
 * neither reads nor changes it.
 */
#include "draw_scope.h"
#include "pen_stroke.h"

using namespace aur::platform::gdi;

namespace {

// Draws the figure through the points (logical coordinates) with the DC's pen.
void StrokeFigure(DrawScope &scope, const POINT *points, size_t count)
{
  // With no target nothing is drawn, yet the callers still succeed and move the position.
  if (!scope.target || count < 2)
    return;
  Raster raster = scope.Rasteriser();
  PenStroke stroke(*scope.dc, raster);
  if (!stroke.Visible())
    return;
  // Neighbouring segments share a point: four points give three segments.
  for (size_t i = 0; i + 1 < count; ++i)
    stroke.Segment(scope.dc->ToSurface(points[i].x, points[i].y),
                   scope.dc->ToSurface(points[i + 1].x, points[i + 1].y));
}

} // namespace

extern "C" {

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lppt)
    *lppt = dc->State().position;
  dc->State().position = POINT{x, y};
  return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc || !lppt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lppt = dc->State().position;
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y)
{
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  // The start is copied before the position is overwritten below.
  const POINT points[2] = {scope.dc->State().position, POINT{x, y}};
  StrokeFigure(scope, points, 2);
  scope.dc->State().position = points[1];
  return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT *apt, int cpt)
{
  DrawScope scope;
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hdc))
    return FALSE;
  StrokeFigure(scope, apt, static_cast<size_t>(cpt));
  return TRUE;
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT *apt, DWORD cpt)
{
  DrawScope scope;
  if (!apt && cpt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.Begin(hdc))
    return FALSE;
  // The current position becomes the first point. With cpt = 0 it is the only one, so nothing is
  // drawn and the position stays.
  std::vector<POINT> points;
  points.push_back(scope.dc->State().position);
  points.insert(points.end(), apt, apt + cpt);
  StrokeFigure(scope, points.data(), points.size());
  scope.dc->State().position = points.back();
  return TRUE;
}

} // extern "C"
