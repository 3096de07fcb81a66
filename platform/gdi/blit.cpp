/*
 * Copies pixels between device contexts with raster operations, masks, a colour key or alpha
 * blending. An entry point opens a scope on its DCs, maps both rectangles to surface coordinates,
 * and visits the destination pixels inside the clip, usually through ForEachStretchPixel, while
 * SourceReader converts source values to the target's format. Same-sized 32-bit copies and blends
 * have faster row loops that must give the same result as the general path. A blit within one
 * surface reads from a snapshot, so overlapping areas do not read pixels already written.
 */
#include "blit.h"

#include "draw_scope.h"

#include <cstring>

namespace aur::platform::gdi {

// Settles the conversion once per blit, so that Read only has to switch on a mode. A pair of
// surfaces that matches none of these tests is converted through COLORREF for each pixel.
SourceReader::SourceReader(const Surface &source, const DrawColours &sourceColours, const Surface &target,
                           const DrawColours &targetColours)
    : m_source(source), m_target(target)
{
  const bool sourceMono = source.Bpp() == 1, targetMono = target.Bpp() == 1;
  if (sourceMono && targetMono) {
    m_mode = Mode::Raw;
  } else if (sourceMono) {
    m_mode = Mode::MonoToColour;
    // The target DC's two colours are put into the target's format here, so expanding a mono pixel
    // is just a choice between two values.
    m_fore = target.FromColour(PlainColour(targetColours.text));
    m_back = target.FromColour(PlainColour(targetColours.background));
  } else if (targetMono) {
    m_mode = Mode::ColourToMono;
    // Reducing to mono is a comparison, not a brightness test: pixels equal to the source DC's
    // background colour become 1, the rest 0.
    m_sourceBackground = PlainColour(sourceColours.background);
  } else if (source.Bpp() == target.Bpp() && (source.IsStandard32() == target.IsStandard32()) &&
             (source.Bpp() > 8 || source.Palette().size() == target.Palette().size()) &&
             std::memcmp(source.Masks(), target.Masks(), sizeof(uint32_t) * 3) == 0 &&
             (source.Bpp() > 8 || std::memcmp(source.Palette().data(), target.Palette().data(),
                                              source.Palette().size() * 4) == 0)) {
    // Equal depth and masks, and an equal palette up to 8 bits, mean that a value stands for the
    // same colour on both sides. The palette sizes are compared before memcmp so that it stays
    // within both tables.
    m_mode = Mode::Raw;
  }
}

uint32_t SourceReader::Read(int x, int y) const
{
  const uint32_t v = m_source.Get(x, y);
  switch (m_mode) {
  case Mode::Raw:
    return v;
  case Mode::MonoToColour:
    // A set bit takes the background colour and a clear bit the text colour, the reverse of what
    // the words may suggest.
    return v ? m_back : m_fore;
  case Mode::ColourToMono:
    return m_source.ToColour(v) == m_sourceBackground ? 1u : 0u;
  default: {
    uint32_t out = m_target.FromColour(m_source.ToColour(v));
    // Alpha travels between 32-bit surfaces.
    if (m_source.Bpp() == 32 && m_target.IsStandard32())
      out |= v & 0xFF000000u;
    return out;
  }
  }
}

// Returns null when the surfaces differ, and the caller then reads the source directly. The test
// is by address, so two DCs that share one surface count as the same.
std::shared_ptr<Surface> SnapshotIfSame(const Surface *source, const Surface *target)
{
  if (!source || source != target)
    return nullptr;
  return CopySurface(*source);
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

// Destination and source extents in surface coordinates, normalised, with mirroring.
struct StretchGeometry
{
  RECT dst;
  RECT src;
  bool flipX;
  bool flipY;

  // Maps the centre of a destination pixel to a source column. Stretching 2 columns to 4 gives
  // 2/8, 6/8, 10/8 and 14/8, thus 0, 0, 1, 1; at equal widths each column maps to itself. The
  // 64-bit product avoids overflow, and the destination width must not be zero.
  int SourceX(int x) const
  {
    const int w = dst.right - dst.left, sw = src.right - src.left;
    int j =
        static_cast<int>((static_cast<int64_t>(x - dst.left) * 2 + 1) * sw / (2 * static_cast<int64_t>(w)));
    // Mirroring is applied after scaling, within the source width: with 4 columns, 0 becomes 3.
    if (flipX)
      j = sw - 1 - j;
    return src.left + j;
  }
  int SourceY(int y) const
  {
    const int h = dst.bottom - dst.top, sh = src.bottom - src.top;
    int j =
        static_cast<int>((static_cast<int64_t>(y - dst.top) * 2 + 1) * sh / (2 * static_cast<int64_t>(h)));
    if (flipY)
      j = sh - 1 - j;
    return src.top + j;
  }
};

// Negative extents give reversed rectangles, which are sorted here. For xd = 10 and wd = -4 the
// edges 10 and 6 become 6 to 10, and the direction survives only in the flip flags.
StretchGeometry MakeGeometry(DeviceContext &dst, int xd, int yd, int wd, int hd, DeviceContext &src, int xs,
                             int ys, int ws, int hs)
{
  StretchGeometry g;
  const RECT d = dst.ToSurface(RECT{xd, yd, xd + wd, yd + hd});
  const RECT s = src.ToSurface(RECT{xs, ys, xs + ws, ys + hs});
  g.dst = RECT{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
               std::max(d.top, d.bottom)};
  g.src = RECT{std::min(s.left, s.right), std::min(s.top, s.bottom), std::max(s.left, s.right),
               std::max(s.top, s.bottom)};
  // Two negative extents cancel out: the picture is mirrored only when exactly one side runs
  // backwards.
  g.flipX = (wd < 0) != (ws < 0);
  g.flipY = (hd < 0) != (hs < 0);
  return g;
}

// The destination rectangles of a stretch (or 1:1 copy) whose source pixels lie inside the
// source surface, clipped to the destination's clip; f(x, y, sx, sy) for each pixel.
template <class F>
void ForEachStretchPixel(const StretchGeometry &g, const Surface &source, const Region &clip,
                         const RECT &bounds, F &&f)
{
  const int w = g.dst.right - g.dst.left, h = g.dst.bottom - g.dst.top;
  // Empty rectangles stop here, before SourceX or SourceY could divide by zero.
  if (w <= 0 || h <= 0 || g.src.right <= g.src.left || g.src.bottom <= g.src.top)
    return;
  RECT area{std::max(g.dst.left, bounds.left), std::max(g.dst.top, bounds.top),
            std::min(g.dst.right, bounds.right), std::min(g.dst.bottom, bounds.bottom)};
  // Source columns are the same for each row, so they are worked out once. The table is indexed
  // from area.left, so the clip rectangles must stay within area.
  std::vector<int> columns(static_cast<size_t>(std::max(0, area.right - area.left)));
  for (int x = area.left; x < area.right; ++x)
    columns[static_cast<size_t>(x - area.left)] = g.SourceX(x);
  clip.ForEachClipped(area, [&](const RECT &c) {
    for (int y = c.top; y < c.bottom; ++y) {
      const int sy = g.SourceY(y);
      // Pixels that map outside the source are skipped, leaving the destination as it was.
      if (sy < 0 || sy >= source.Height())
        continue;
      for (int x = c.left; x < c.right; ++x) {
        const int sx = columns[static_cast<size_t>(x - area.left)];
        if (sx < 0 || sx >= source.Width())
          continue;
        f(x, y, sx, sy);
      }
    }
  });
}

// The two DCs of a blit. Begin fails, with ERROR_INVALID_HANDLE, when either is not a DC;
// target (as for any drawing) and source are null for a DC without pixels.
struct BlitScope : DrawScope
{
  std::shared_ptr<DeviceContext> src;
  // Shares ownership so that the raw pointer in source stays valid for the whole blit.
  std::shared_ptr<Surface> sourceHeld;
  Surface *source{nullptr};

  bool Begin(HDC hdcDest, HDC hdcSrc)
  {
    if (!DrawScope::Begin(hdcDest))
      return false;
    src = FindDC(hdcSrc);
    if (!src) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    sourceHeld = src->TargetShared();
    source = sourceHeld.get();
    return true;
  }
  // The source pixels to read, copied first when source and target are one surface.
  const Surface &From()
  {
    m_copy = SnapshotIfSame(source, target);
    return m_copy ? *m_copy : *source;
  }
  // Pass the surface returned by From, so that pixels are read from the snapshot when there is
  // one.
  SourceReader Reader(const Surface &from) const
  {
    return SourceReader(from, src->State().colours, *target, dc->State().colours);
  }

private:
  std::shared_ptr<Surface> m_copy;
};

BOOL StretchCommon(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs,
                   DWORD rop)
{
  const uint8_t code = RopIndex(rop);
  // Operations without a source, such as a pattern fill, do not need a valid hdcSrc, so this comes
  // before the DC lookup.
  if (!RopUsesSource(code))
    return PatBlt(hdcDest, xd, yd, wd, hd, rop);
  BlitScope scope;
  if (!scope.Begin(hdcDest, hdcSrc))
    return FALSE;
  // A DC without pixels is not an error: the call succeeds and draws nothing.
  if (!scope.target || !scope.source)
    return TRUE;
  Surface &target = *scope.target;
  const Surface &from = scope.From();
  const SourceReader reader = scope.Reader(from);
  // The brush is fetched only for operations that use it; otherwise p stays 0 for each pixel.
  const Paint pattern = RopUsesPattern(code) ? scope.dc->BrushPaint() : Paint{};
  const uint32_t mask = target.ValueMask();
  const StretchGeometry g = MakeGeometry(*scope.dc, xd, yd, wd, hd, *scope.src, xs, ys, ws, hs);
  // Whole rows can be copied only if values need no conversion and columns run left to right at
  // equal width. flipY is not excluded, since the row loop asks SourceY for each row and so
  // handles vertical mirroring.
  const bool fastCopy = code == kRopSrcCopy && reader.Raw() && target.Bpp() == 32 && !g.flipX &&
                        (g.dst.right - g.dst.left) == (g.src.right - g.src.left) &&
                        (g.dst.bottom - g.dst.top) == (g.src.bottom - g.src.top);
  if (fastCopy) {
    // Row copies for the common case of same-sized 32-bit blits.
    const int dxOff = g.src.left - g.dst.left;
    // memcpy has no per-pixel test, so the columns are limited to both surfaces beforehand. With
    // the source starting at -3 and the destination at 10, dxOff is -13 and copying starts at
    // column 13, skipping the three columns that have no source.
    const RECT area{std::max({static_cast<int>(g.dst.left), 0, -dxOff}), g.dst.top,
                    std::min({static_cast<int>(g.dst.right), target.Width(), from.Width() - dxOff}),
                    g.dst.bottom};
    scope.Touch(area);
    scope.clip->ForEachClipped(area, [&](const RECT &c) {
      for (int y = c.top; y < c.bottom; ++y) {
        // Source rows are tested one by one, as the area above is limited to the source only in
        // width.
        const int sy = g.SourceY(y);
        if (sy < 0 || sy >= from.Height())
          continue;
        std::memcpy(target.Row32(y) + c.left, from.Row32(sy) + c.left + dxOff,
                    static_cast<size_t>(c.right - c.left) * 4);
      }
    });
    return TRUE;
  }
  scope.Touch(g.dst);
  ForEachStretchPixel(g, from, *scope.clip, target.Bounds(), [&](int x, int y, int sx, int sy) {
    uint32_t p = 0;
    if (pattern.visible)
      pattern.At(x, y, p);
    const uint32_t s = reader.Read(sx, sy);
    // The target is read only when the operation depends on it.
    const uint32_t d = RopUsesDestination(code) ? target.Get(x, y) : 0;
    // The raster operation works on all 32 bits, and inverting ones would set bits beyond the
    // target's depth. The mask keeps only those the format can hold.
    target.Put(x, y, ApplyRop(code, p, s, d) & mask);
  });
  return TRUE;
}

// Computes a * b / 255 rounded to nearest without a division, for inputs from 0 to 255. For 255 *
// 255: 65025 + 128 = 65153, plus 254 is 65407, shifted by 8 gives 255, so full strength leaves a
// value unchanged.
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

} // namespace

extern "C" {

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
  return StretchCommon(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                       int ySrc, int wSrc, int hSrc, DWORD rop)
{
  return StretchCommon(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    HBITMAP hbmMask, int xMask, int yMask, DWORD rop)
{
  // The top byte holds the operation for mask bits that are 0, and RopIndex takes the one for bits
  // that are 1. In 0xAACC0020 the background code is 0xAA, which keeps the destination.
  const uint8_t fore = RopIndex(rop), back = static_cast<uint8_t>((rop >> 24) & 0xFF);
  // Without a mask the foreground operation applies everywhere, so the background byte is removed
  // before BitBlt sees it.
  if (!hbmMask)
    return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0x00FFFFFF);
  std::shared_ptr<Bitmap> maskBitmap = Find<Bitmap>(hbmMask, OBJ_BITMAP);
  if (!maskBitmap || maskBitmap->surface->Bpp() != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawScope scope;
  if (!scope.Begin(hdcDest))
    return FALSE;
  std::shared_ptr<DeviceContext> src = hdcSrc ? FindDC(hdcSrc) : nullptr;
  // A source DC is required only if at least one of the two operations reads it.
  if ((RopUsesSource(fore) || RopUsesSource(back)) && !src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!scope.target)
    return TRUE;
  Surface &target = *scope.target;
  Surface *source = src ? src->Target() : nullptr;
  // Held in this local so that from and the reader stay valid until the loop has ended.
  const std::shared_ptr<Surface> copy = SnapshotIfSame(source, &target);
  const Surface *from = copy ? copy.get() : source;
  std::unique_ptr<SourceReader> reader;
  if (from)
    reader = std::make_unique<SourceReader>(*from, src->State().colours, target, scope.dc->State().colours);
  const Paint pattern = scope.dc->BrushPaint();
  const Surface &maskSurface = *maskBitmap->surface;
  const uint32_t valueMask = target.ValueMask();
  const RECT d = scope.dc->ToSurface(RECT{xDest, yDest, xDest + width, yDest + height});
  const POINT s0 = src ? src->ToSurface(xSrc, ySrc) : POINT{0, 0};
  const RECT bounds = target.Bounds();
  const RECT area{std::max(d.left, bounds.left), std::max(d.top, bounds.top), std::min(d.right, bounds.right),
                  std::min(d.bottom, bounds.bottom)};
  scope.Touch(area);
  scope.clip->ForEachClipped(area, [&](const RECT &c) {
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) {
        const int mx = xMask + (x - d.left), my = yMask + (y - d.top);
        // Positions outside the mask bitmap count as 0 bits and take the background operation; the
        // mask is not tiled.
        const bool on = mx >= 0 && my >= 0 && mx < maskSurface.Width() && my < maskSurface.Height() &&
                        maskSurface.Get(mx, my);
        const uint8_t code = on ? fore : back;
        uint32_t s = 0;
        if (RopUsesSource(code)) {
          const int sx = s0.x + (x - d.left), sy = s0.y + (y - d.top);
          // A pixel without a source is left unchanged, but only where the chosen operation needs
          // one. This also covers a source DC without pixels, for which no reader was made.
          if (!from || sx < 0 || sy < 0 || sx >= from->Width() || sy >= from->Height())
            continue;
          s = reader->Read(sx, sy);
        }
        uint32_t p = 0;
        if (pattern.visible)
          pattern.At(x, y, p);
        target.Put(x, y, ApplyRop(code, p, s, target.Get(x, y)) & valueMask);
      }
  });
  return TRUE;
}

BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent)
{
  // Mirroring is not offered here, so negative extents are refused. Zero extents pass and draw
  // nothing.
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlitScope scope;
  if (!scope.Begin(hdcDest, hdcSrc))
    return FALSE;
  if (!scope.target || !scope.source)
    return TRUE;
  Surface &target = *scope.target;
  const Surface &from = scope.From();
  const SourceReader reader = scope.Reader(from);
  const COLORREF key = PlainColour(crTransparent);
  const StretchGeometry g = MakeGeometry(*scope.dc, xoriginDest, yoriginDest, wDest, hDest, *scope.src,
                                         xoriginSrc, yoriginSrc, wSrc, hSrc);
  scope.Touch(g.dst);
  ForEachStretchPixel(g, from, *scope.clip, target.Bounds(), [&](int x, int y, int sx, int sy) {
    // The key is compared with the source colour before conversion, so that two colours which
    // merge in the target's format are still told apart.
    if (from.ToColour(from.Get(sx, sy)) == key)
      return;
    target.Put(x, y, reader.Read(sx, sy));
  });
  return TRUE;
}

BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn)
{
  // Of the blend operations only AC_SRC_OVER is accepted.
  if (ftn.BlendOp != AC_SRC_OVER || wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlitScope scope;
  if (!scope.Begin(hdcDest, hdcSrc))
    return FALSE;
  DeviceContext *src = scope.src.get();
  const Surface *source = scope.source;
  if (!source)
    return TRUE;
  // The source rectangle must lie within the source bitmap.
  const RECT s = src->ToSurface(RECT{xoriginSrc, yoriginSrc, xoriginSrc + wSrc, yoriginSrc + hSrc});
  const bool perPixel = (ftn.AlphaFormat & AC_SRC_ALPHA) != 0;
  // Unlike the other blits, a source rectangle that reaches outside the bitmap is an error, not
  // clipped. Per-pixel alpha also needs a 32-bit source to hold it. Both are checked before the
  // target, so they are reported even when the target has no pixels.
  if (s.left < 0 || s.top < 0 || s.right > source->Width() || s.bottom > source->Height() ||
      (perPixel && source->Bpp() != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!scope.target)
    return TRUE;
  Surface &target = *scope.target;
  const Surface &from = scope.From();
  const uint32_t constant = ftn.SourceConstantAlpha;
  const StretchGeometry g = MakeGeometry(*scope.dc, xoriginDest, yoriginDest, wDest, hDest, *src, xoriginSrc,
                                         yoriginSrc, wSrc, hSrc);
  // A standard 32-bit target is blended directly on its packed bytes, alpha included; others go
  // through COLORREF.
  const bool fast = target.IsStandard32();
  scope.Touch(g.dst);
  const int w = g.dst.right - g.dst.left, h = g.dst.bottom - g.dst.top;
  if (fast && from.IsStandard32() && !g.flipX && !g.flipY && w == g.src.right - g.src.left &&
      h == g.src.bottom - g.src.top) {
    // Same size, both 32-bit: row by row.
    const int dx = g.src.left - g.dst.left, dy = g.src.top - g.dst.top;
    const RECT bounds = target.Bounds();
    const RECT area{std::max(g.dst.left, bounds.left), std::max(g.dst.top, bounds.top),
                    std::min(g.dst.right, bounds.right), std::min(g.dst.bottom, bounds.bottom)};
    scope.clip->ForEachClipped(area, [&](const RECT &c) {
      for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t *src = from.Row32(y + dy) + dx;
        uint32_t *dst = target.Row32(y);
        for (int x = c.left; x < c.right; ++x) {
          const uint32_t sv = src[x];
          uint32_t sa = perPixel ? (sv >> 24) : 255;
          uint32_t sr = (sv >> 16) & 0xFF, sg = (sv >> 8) & 0xFF, sb = sv & 0xFF;
          // The constant scales the colours as well as the alpha, which keeps the pixel
          // premultiplied. An opaque channel of 200 at constant 128 becomes 100, with alpha 128.
          if (constant != 255) {
            sr = Mul255(sr, constant);
            sg = Mul255(sg, constant);
            sb = Mul255(sb, constant);
            sa = Mul255(sa, constant);
          }
          // Source channels are already multiplied by alpha, so only the destination is weighted.
          // Source 0x80800000 over 0xFF0000FF has inv = 127, giving red 128, blue 127 and alpha
          // 255: 0xFF80007F.
          const uint32_t inv = 255 - sa, d = dst[x];
          // The cap matters when a source colour exceeds its alpha, as in pixels that were not
          // premultiplied; otherwise the sum would spill into the next channel.
          const uint32_t r = std::min<uint32_t>(255, sr + Mul255((d >> 16) & 0xFF, inv));
          const uint32_t gg = std::min<uint32_t>(255, sg + Mul255((d >> 8) & 0xFF, inv));
          const uint32_t b = std::min<uint32_t>(255, sb + Mul255(d & 0xFF, inv));
          const uint32_t a = std::min<uint32_t>(255, sa + Mul255(d >> 24, inv));
          dst[x] = (a << 24) | (r << 16) | (gg << 8) | b;
        }
      }
    });
    return TRUE;
  }
  // The general path handles scaling and other formats, with the same arithmetic as the row loop
  // above.
  ForEachStretchPixel(g, from, *scope.clip, target.Bounds(), [&](int x, int y, int sx, int sy) {
    const uint32_t sv = from.Get(sx, sy);
    uint32_t sr, sg, sb, sa;
    if (from.Bpp() == 32 && from.IsStandard32()) {
      sr = (sv >> 16) & 0xFF;
      sg = (sv >> 8) & 0xFF;
      sb = sv & 0xFF;
      sa = perPixel ? (sv >> 24) : 255;
    } else {
      // COLORREF keeps red in the low byte, so the shifts run opposite to those for packed pixels.
      // It has no alpha, so the pixel counts as opaque before the constant is applied.
      const COLORREF c = from.ToColour(sv);
      sr = c & 0xFF;
      sg = (c >> 8) & 0xFF;
      sb = (c >> 16) & 0xFF;
      sa = 255;
    }
    if (constant != 255) {
      sr = Mul255(sr, constant);
      sg = Mul255(sg, constant);
      sb = Mul255(sb, constant);
      sa = Mul255(sa, constant);
    } else if (!perPixel) {
      // Opaque source: a plain copy.
      sa = 255;
    }
    const uint32_t inv = 255 - sa;
    if (fast) {
      const uint32_t d = target.Row32(y)[x];
      const uint32_t r = std::min<uint32_t>(255, sr + Mul255((d >> 16) & 0xFF, inv));
      const uint32_t gg = std::min<uint32_t>(255, sg + Mul255((d >> 8) & 0xFF, inv));
      const uint32_t b = std::min<uint32_t>(255, sb + Mul255(d & 0xFF, inv));
      const uint32_t a = std::min<uint32_t>(255, sa + Mul255(d >> 24, inv));
      target.Row32(y)[x] = (a << 24) | (r << 16) | (gg << 8) | b;
      return;
    }
    // Other formats are blended as colours and converted back, so no alpha is computed for the
    // destination.
    const COLORREF dc = target.ToColour(target.Get(x, y));
    const uint32_t r = std::min<uint32_t>(255, sr + Mul255(dc & 0xFF, inv));
    const uint32_t gg = std::min<uint32_t>(255, sg + Mul255((dc >> 8) & 0xFF, inv));
    const uint32_t b = std::min<uint32_t>(255, sb + Mul255((dc >> 16) & 0xFF, inv));
    target.Put(x, y, target.FromColour(RGB(r, gg, b)));
  });
  return TRUE;
}

} // extern "C"
