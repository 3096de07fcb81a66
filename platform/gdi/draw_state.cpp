/*
 * Draws text, an icon, a bitmap or a callback's picture, either as it is or with a disabled,
 * single-colour or dithered highlight effect. Without an effect the image goes straight into the
 * caller's DC. With one, it is first reduced to an Ink, taken from the icon's own shape or from a
 * drawing in a scratch bitmap. PaintInk then blends one colour through that map into the target
 * surface, writing pixels directly and so applying the clip and reporting the changed area itself.
 */
#include "draw_scope.h"
#include "icon.h"
#include "text_out.h"

#include <cwchar>

using namespace aur::platform::gdi;

namespace {

// How much of each pixel of the image is ink (0 to 255), row by row.
struct Ink
{
  int width{0};
  int height{0};
  std::vector<uint8_t> coverage;
};

// Draws with the callback or text into a white memory bitmap in black and reads the ink back.
template <class F> Ink InkOfDrawing(HDC reference, int w, int h, F &&draw)
{
  Ink ink;
  ink.width = w;
  ink.height = h;
  ink.coverage.assign(static_cast<size_t>(w) * h, 0);
  HDC dc = CreateCompatibleDC(reference);
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  const RECT all{0, 0, w, h};
  // White must be laid down first, since ink is how far a pixel is from white: white gives 0,
  // black 255 and pure red 170.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, GetCurrentObject(reference, OBJ_FONT));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  draw(dc);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      ink.coverage[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(255 - (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
    }
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}

void PaintInk(HDC hdc, const Ink &ink, int x, int y, COLORREF colour)
{
  DrawScope scope;
  if (!scope.Begin(hdc) || !scope.target)
    return;
  Surface &s = *scope.target;
  const RECT d = scope.dc->ToSurface(RECT{x, y, x + ink.width, y + ink.height});
  const RECT b = s.Bounds();
  const RECT area{std::max(d.left, b.left), std::max(d.top, b.top), std::min(d.right, b.right),
                  std::min(d.bottom, b.bottom)};
  // These writes go past the rasteriser, so without this note a window DC would not know to
  // publish them.
  scope.Touch(area);
  scope.clip->ForEachClipped(area, [&](const RECT &c) {
    for (int py = c.top; py < c.bottom; ++py)
      for (int px = c.left; px < c.right; ++px) {
        // Indexed from the unclipped corner d, so ink cut off at an edge stays aligned: with
        // d.left at -5, surface column 0 takes ink column 5.
        const uint32_t a = ink.coverage[static_cast<size_t>(py - d.top) * ink.width + (px - d.left)];
        if (!a)
          continue;
        const COLORREF dst = s.ToColour(s.Get(px, py));
        // Adding 127 rounds to the nearest value: ink 128 blends 255 over 0 to 128, and ink 255
        // gives the new colour exactly.
        auto mix = [a](uint32_t dv, uint32_t sv) { return (sv * a + dv * (255 - a) + 127) / 255; };
        s.Put(px, py,
              s.FromColour(RGB(mix(GetRValue(dst), GetRValue(colour)), mix(GetGValue(dst), GetGValue(colour)),
                               mix(GetBValue(dst), GetBValue(colour)))));
      }
  });
}

COLORREF BrushColour(HBRUSH brush, HDC hdc)
{
  LOGBRUSH lb{};
  // A null brush, or one that is not solid, falls back to the DC's text colour.
  if (brush && GetObjectW(brush, sizeof(lb), &lb) == sizeof(lb) && lb.lbStyle == BS_SOLID)
    return lb.lbColor;
  return GetTextColor(hdc);
}

} // namespace

extern "C" BOOL WINAPI DrawStateW(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC qfnCallBack, LPARAM lData,
                                  WPARAM wData, int x, int y, int cx, int cy, UINT uFlags)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const UINT type = uFlags & 0x000F;
  const UINT effect = uFlags & (DSS_UNION | DSS_DISABLED | DSS_MONO);
  std::wstring text;
  std::shared_ptr<IconObject> icon;
  BITMAP bm{};
  switch (type) {
  case DST_TEXT:
  case DST_PREFIXTEXT: {
    const wchar_t *s = reinterpret_cast<const wchar_t *>(lData);
    if (!s) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    text.assign(s, wData ? wData : std::wcslen(s));
    if (!cx || !cy) {
      RECT r{0, 0, 0, 0};
      DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0));
      cx = cx ? cx : r.right;
      cy = cy ? cy : r.bottom;
    }
    break;
  }
  case DST_ICON:
    icon = FindIcon(reinterpret_cast<HICON>(lData));
    if (!icon) {
      SetLastError(ERROR_INVALID_CURSOR_HANDLE);
      return FALSE;
    }
    cx = cx ? cx : icon->width;
    cy = cy ? cy : icon->height;
    break;
  case DST_BITMAP:
    if (GetObjectW(reinterpret_cast<HBITMAP>(lData), sizeof(bm), &bm) < static_cast<int>(sizeof(BITMAP))) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    cx = cx ? cx : bm.bmWidth;
    cy = cy ? cy : bm.bmHeight;
    break;
  case DST_COMPLEX:
    if (!qfnCallBack || cx <= 0 || cy <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    break;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (cx <= 0 || cy <= 0)
    return TRUE;

  // The image itself, into the DC or into a scratch bitmap whose ink the effects use.
  auto draw = [&](HDC target, int ox, int oy) {
    switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      RECT r{ox, oy, ox + cx, oy + cy};
      UINT format = DT_SINGLELINE | DT_NOCLIP | (type == DST_TEXT ? DT_NOPREFIX : 0);
      if (uFlags & DSS_HIDEPREFIX)
        format |= DT_HIDEPREFIX;
      if (uFlags & DSS_PREFIXONLY)
        format |= DT_PREFIXONLY;
      if (uFlags & DSS_RIGHT)
        format |= DT_RIGHT;
      DrawTextW(target, text.c_str(), static_cast<int>(text.size()), &r, format);
      break;
    }
    case DST_ICON:
      DrawIconEx(target, ox, oy, reinterpret_cast<HICON>(lData), cx, cy, 0, nullptr, DI_NORMAL);
      break;
    case DST_BITMAP: {
      HDC source = CreateCompatibleDC(target);
      HGDIOBJ previous = SelectObject(source, reinterpret_cast<HBITMAP>(lData));
      // Copies pixels one to one, so a cx or cy below the bitmap's size crops it, whereas an icon
      // is scaled.
      BitBlt(target, ox, oy, cx, cy, source, 0, 0, SRCCOPY);
      SelectObject(source, previous);
      DeleteDC(source);
      break;
    }
    default: {
      // The callback draws as if its picture began at 0, 0; the old origin is put back afterwards
      // so that the caller's DC keeps its mapping.
      POINT old{};
      OffsetViewportOrgEx(target, ox, oy, &old);
      qfnCallBack(target, lData, wData, cx, cy);
      SetViewportOrgEx(target, old.x, old.y, nullptr);
      break;
    }
    }
  };

  if (effect == 0) {
    draw(hdc, x, y);
    return TRUE;
  }
  Ink ink;
  if (icon) {
    // The icon's own shape, scaled to the size asked for.
    std::shared_ptr<IconObject> scaled = ScaleIcon(icon, cx, cy);
    if (!scaled)
      return FALSE;
    ink.width = cx;
    ink.height = cy;
    ink.coverage.resize(static_cast<size_t>(cx) * cy);
    // Icons with alpha use the top byte of the colour pixel; for others a set mask bit means
    // transparent and gives no ink.
    for (int py = 0; py < cy; ++py)
      for (int px = 0; px < cx; ++px)
        ink.coverage[static_cast<size_t>(py) * cx + px] =
            scaled->alpha ? static_cast<uint8_t>(scaled->colour->Row32(py)[px] >> 24)
                          : (scaled->mask->Get(px, py) ? 0 : 255);
  } else {
    // With DSS_UNION alone the image is drawn once more below, so a DST_COMPLEX callback then runs
    // twice in one call.
    ink = InkOfDrawing(hdc, cx, cy, [&](HDC scratch) { draw(scratch, 0, 0); });
  }
  // DSS_DISABLED wins over DSS_MONO, and both win over DSS_UNION. The highlight goes first, one
  // pixel down and right, so that the shadow colour painted next covers the overlap and leaves an
  // embossed edge.
  if (effect & DSS_DISABLED) {
    PaintInk(hdc, ink, x + 1, y + 1, GetSysColor(COLOR_3DHIGHLIGHT));
    PaintInk(hdc, ink, x, y, GetSysColor(COLOR_3DSHADOW));
  } else if (effect & DSS_MONO) {
    PaintInk(hdc, ink, x, y, BrushColour(hbrFore, hdc));
  } else {
    // DSS_UNION: the image dithered with the highlight colour.
    draw(hdc, x, y);
    // Keeps ink only where px + py is even, as at 0, 0 and 1, 1, so the image shows through in a
    // checkerboard.
    for (int py = 0; py < cy; ++py)
      for (int px = 0; px < cx; ++px)
        if ((px + py) & 1)
          ink.coverage[static_cast<size_t>(py) * cx + px] = 0;
    PaintInk(hdc, ink, x, y, GetSysColor(COLOR_HIGHLIGHT));
  }
  return TRUE;
}
