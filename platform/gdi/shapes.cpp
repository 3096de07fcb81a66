/*
 * Paints filled and outlined boxes, ellipses and polygons into a device context. The exported
 * calls check what arguments they must and hand over to DrawBox or DrawPolygons, which open a
 * DrawScope, map the corners to surface pixels, and fill through a Raster with the brush before
 * the pen. A failed Begin returns FALSE, while a scope without a target counts as success with
 * nothing drawn. The box code keeps interior and outline as separate regions, so that a raster
 * operation such as XOR meets each pixel once.
 */
#include "draw_scope.h"
#include "pen_stroke.h"
#include "region_object.h"

#include <cmath>

using namespace aur::platform::gdi;

namespace {

using Rows = std::vector<std::vector<std::pair<int, int>>>;

// Splits the rows of a shape into a one-pixel outline that stays connected from row to row,
// and the interior inside it.
void SplitOutline(const std::vector<std::pair<int, int>> &rows, Rows &outline, Rows &interior)
{
  // Row ends come in inclusive and go out half-open, hence the + 1 on the right. The first and
  // last rows are outline from end to end, which closes the shape above and below.
  const size_t n = rows.size();
  outline.assign(n, {});
  interior.assign(n, {});
  for (size_t j = 0; j < n; ++j) {
    const int xl = rows[j].first, xr = rows[j].second;
    if (j == 0 || j + 1 == n) {
      outline[j].emplace_back(xl, xr + 1);
      continue;
    }
    // The left edge runs on until it touches the start of the narrower neighbour. With this row
    // starting at 7 and its neighbours at 10 and 5, leftEnd is max(7, 10 - 1) = 9, so pixels 7 to
    // 9 are outline and meet the 10 without a gap. The right side mirrors this.
    const int leftEnd = std::max(xl, std::max(rows[j - 1].first, rows[j + 1].first) - 1);
    const int rightStart = std::min(xr, std::min(rows[j - 1].second, rows[j + 1].second) + 1);
    // When the two edges meet or leave no pixel between them, the row is all outline; otherwise
    // the interior span would be empty or reversed.
    if (leftEnd + 1 >= rightStart) {
      outline[j].emplace_back(xl, xr + 1);
      continue;
    }
    outline[j].emplace_back(xl, leftEnd + 1);
    outline[j].emplace_back(rightStart, xr + 1);
    interior[j].emplace_back(leftEnd + 1, rightStart);
  }
}

// Rectangle, RoundRect and Ellipse: a box with corner ellipses of cw by ch (logical).
BOOL DrawBox(HDC hdc, int left, int top, int right, int bottom, int cw, int ch, bool ellipse)
{
  // Picks one of four ways by the pen: none, thin and styled on a square box, thin, or wide.
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  if (!scope.target)
    return TRUE;
  DeviceContext &dc = *scope.dc;
  RECT box = dc.ToSurface(
      RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  // Corner ellipses as large as the box turn the rounded box into a full ellipse. They are
  // measured after the mapping, in surface pixels.
  if (ellipse) {
    cw = box.right - box.left;
    ch = box.bottom - box.top;
  }
  Raster raster = scope.Rasteriser();
  const uint8_t rop = Rop2ToRop3(dc.State().rop2);
  const Paint fill = dc.BrushPaint();
  const std::shared_ptr<Pen> &pen = dc.State().pen;
  const bool penVisible = pen && pen->Visible();

  if (!penVisible) {
    // Without a pen the shape is one pixel smaller to the right and below.
    const RECT inner{box.left, box.top, box.right - 1, box.bottom - 1};
    raster.FillRegion(RoundedBoxRegion(inner, cw, ch), fill, rop);
    return TRUE;
  }
  const Paint penPaint = dc.PenPaint();
  const int kind = pen->Kind();
  const bool styled =
      (kind >= PS_DASH && kind <= PS_DASHDOTDOT) || kind == PS_ALTERNATE || kind == PS_USERSTYLE;
  if (pen->width <= 1 && styled && !ellipse && (cw <= 0 || ch <= 0) && box.right - box.left > 1 &&
      box.bottom - box.top > 1) {
    // A styled outline is stroked round the box, so that dots and dashes show (focus frames).
    raster.FillRegion(Region(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}), fill, rop);
    // Right and bottom are exclusive, so the stroke runs along right - 1 and bottom - 1. The
    // fourth segment leads back to the first corner through the % 4.
    PenStroke stroke(dc, raster);
    const POINT corners[] = {{box.left, box.top},
                             {box.right - 1, box.top},
                             {box.right - 1, box.bottom - 1},
                             {box.left, box.bottom - 1}};
    for (int k = 0; k < 4; ++k)
      stroke.Segment(corners[k], corners[(k + 1) % 4]);
    return TRUE;
  }
  if (pen->width <= 1) {
    Rows outline, interior;
    SplitOutline(RoundedBoxRows(box, cw, ch), outline, interior);
    raster.FillRegion(Region::FromRows(box.top, interior), fill, rop);
    raster.FillRegion(Region::FromRows(box.top, outline), penPaint, rop);
    return TRUE;
  }
  const int w = pen->width;
  // The pen is centred on the box's border pixels, with the odd pixel of an even width going right
  // and down. For a box from 0 to 10 and w = 4, outer is -1 to 12 and inner 3 to 8. PS_INSIDEFRAME
  // keeps outer at the box, so nothing is painted beyond it.
  RECT outer = box;
  if (pen->Kind() != PS_INSIDEFRAME) {
    outer.left -= (w - 1) / 2;
    outer.top -= (w - 1) / 2;
    outer.right += w / 2;
    outer.bottom += w / 2;
  }
  int ocw = cw, och = ch;
  if (ellipse) {
    ocw = outer.right - outer.left;
    och = outer.bottom - outer.top;
  } else if (cw > 0 && ch > 0) {
    // Rounded corners grow with the box, by w - 1, and lose 2 * w again for the inner edge: a
    // corner of 6 under a pen of 3 becomes 8 outside and 2 inside. Square corners stay square.
    ocw += outer.right - outer.left - (box.right - box.left);
    och += outer.bottom - outer.top - (box.bottom - box.top);
  }
  const RECT inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
  const Region outerRegion = RoundedBoxRegion(outer, ocw, och);
  // Stays empty when the pen is wide enough to cover the middle; the difference below is then the
  // whole outer region.
  Region innerRegion;
  if (inner.left < inner.right && inner.top < inner.bottom)
    innerRegion = RoundedBoxRegion(inner, std::max(0, ocw - 2 * w), std::max(0, och - 2 * w));
  raster.FillRegion(innerRegion, fill, rop);
  raster.FillRegion(Region::Combine(outerRegion, innerRegion, RGN_DIFF), penPaint, rop);
  return TRUE;
}

BOOL DrawPolygons(HDC hdc, const POINT *points, const INT *counts, int polygons)
{
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  if (!scope.target)
    return TRUE;
  DeviceContext &dc = *scope.dc;
  std::vector<std::vector<POINT>> figures;
  // Runs on across the figures, since their points lie packed one after another: counts of 3 and 4
  // take points 0 to 2 and 3 to 6.
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    std::vector<POINT> figure;
    for (int k = 0; k < counts[i]; ++k, ++at)
      figure.push_back(dc.ToSurface(points[at].x, points[at].y));
    figures.push_back(std::move(figure));
  }
  Raster raster = scope.Rasteriser();
  // The figures are filled as one region, so the fill mode decides about overlaps between them as
  // well as within one. The strokes follow, so that they lie over the fill.
  raster.FillRegion(PolygonRegion(figures, dc.State().polyFillMode), dc.BrushPaint(),
                    Rop2ToRop3(dc.State().rop2));
  PenStroke stroke(dc, raster);
  if (stroke.Visible())
    for (const auto &figure : figures)
      for (size_t k = 0; k < figure.size(); ++k)
        stroke.Segment(figure[k], figure[(k + 1) % figure.size()]);
  return TRUE;
}

} // namespace

extern "C" {

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
  return DrawBox(hdc, left, top, right, bottom, 0, 0, false);
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
  return DrawBox(hdc, left, top, right, bottom, width, height, false);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
  return DrawBox(hdc, left, top, right, bottom, 0, 0, true);
}

BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt)
{
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const INT count = cpt;
  return DrawPolygons(hdc, apt, &count, 1);
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT *apt, const INT *asz, int csz)
{
  if (!apt || !asz || csz <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Each count is checked before drawing starts, so a bad one late in the list leaves no
  // half-drawn result.
  for (int i = 0; i < csz; ++i)
    if (asz[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  return DrawPolygons(hdc, apt, asz, csz);
}

} // extern "C"
