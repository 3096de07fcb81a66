/*
 * Implements pens and brushes: how they are created, described and, for brushes, turned into
 * paint. The exported functions check their arguments, fill a shared object and get its handle
 * from InsertObject; on bad input they set the last error and return null. A brush stores only its
 * description and perhaps a pattern. MakePaint resolves these for each target and DC state into a
 * solid value or a tile in the target's own pixel values.
 */
#include "pen_brush.h"

#include "bitmap.h"

#include <algorithm>
#include <cstring>

namespace aur::platform::gdi {

// Gives eight bytes, one for each row, with the leftmost pixel in the top bit. The table is
// static, so the caller does not free it.
const uint8_t *HatchBits(int style)
{
  static const uint8_t kHatches[6][8] = {
      {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, // HS_HORIZONTAL
      {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // HS_FDIAGONAL
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL
      {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}, // HS_CROSS
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // HS_DIAGCROSS
  };
  // An unknown style falls back to horizontal, which keeps the index inside the table.
  if (style < HS_HORIZONTAL || style > HS_DIAGCROSS)
    style = HS_HORIZONTAL;
  return kHatches[style];
}

// A null buffer asks for the size needed. A buffer that is too small gets nothing written and the
// answer 0.
int Brush::Describe(int size, void *buffer) const
{
  if (!buffer)
    return sizeof(LOGBRUSH);
  if (size < static_cast<int>(sizeof(LOGBRUSH)))
    return 0;
  std::memcpy(buffer, &log, sizeof(LOGBRUSH));
  return sizeof(LOGBRUSH);
}

Paint Brush::MakePaint(const Surface &target, const DrawColours &colours, POINT origin) const
{
  switch (log.lbStyle) {
  case BS_SOLID:
    // A brush with dcBrush set has no colour of its own; it takes the DC's brush colour at the
    // moment of painting.
    return Paint::Solid(target.FromColour(PlainColour(dcBrush ? colours.dcBrush : log.lbColor)));
  case BS_HATCHED: {
    auto tile = std::make_shared<Tile>();
    tile->width = tile->height = 8;
    tile->values.resize(64);
    // In transparent mode the gaps between the lines must not be painted, so the tile also gets a
    // mask of the pixels that count. In opaque mode the mask stays empty and the gaps take the
    // background colour.
    const bool transparent = colours.backgroundMode == TRANSPARENT;
    if (transparent)
      tile->opaque.resize(64);
    const uint32_t fore = target.FromColour(PlainColour(log.lbColor));
    const uint32_t back = target.FromColour(PlainColour(colours.background));
    const uint8_t *bits = HatchBits(static_cast<int>(log.lbHatch));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Bit 7 is the leftmost pixel: x = 0 shifts by 7, x = 7 by 0.
        const bool on = (bits[y] >> (7 - x)) & 1;
        tile->values[static_cast<size_t>(y * 8 + x)] = on ? fore : back;
        if (transparent)
          tile->opaque[static_cast<size_t>(y * 8 + x)] = on;
      }
    Paint p;
    p.visible = true;
    p.tile = tile;
    p.originX = origin.x;
    p.originY = origin.y;
    return p;
  }
  case BS_PATTERN:
  case BS_DIBPATTERN:
  case BS_DIBPATTERNPT: {
    // Without a pattern the result is a default Paint, the same as for BS_NULL and unknown styles.
    if (!pattern)
      return Paint{};
    auto tile = std::make_shared<Tile>();
    tile->width = pattern->Width();
    tile->height = pattern->Height();
    // Widened before the multiplication, so that a large pattern does not overflow int.
    tile->values.resize(static_cast<size_t>(tile->width) * tile->height);
    // A monochrome pattern paints in the DC's text and background colours.
    const bool mono = pattern->Bpp() == 1 && log.lbStyle == BS_PATTERN;
    // Used by monochrome patterns only: clear bits take the text colour and set bits the
    // background colour. A one-bit DIB pattern keeps its own colours.
    const uint32_t fore = target.FromColour(PlainColour(colours.text));
    const uint32_t back = target.FromColour(PlainColour(colours.background));
    for (int y = 0; y < tile->height; ++y)
      for (int x = 0; x < tile->width; ++x) {
        const uint32_t v = pattern->Get(x, y);
        tile->values[static_cast<size_t>(y) * tile->width + x] =
            mono ? (v ? back : fore) : target.FromColour(pattern->ToColour(v));
      }
    Paint p;
    p.visible = true;
    p.tile = tile;
    p.originX = origin.x;
    p.originY = origin.y;
    return p;
  }
  default:
    return Paint{};
  }
}

int Pen::Describe(int size, void *buffer) const
{
  // Simple pens are described by a LOGPEN of fixed size, extended ones by an EXTLOGPEN whose
  // length depends on the dash entries.
  if (Type() == OBJ_PEN) {
    if (!buffer)
      return sizeof(LOGPEN);
    if (size < static_cast<int>(sizeof(LOGPEN)))
      return 0;
    LOGPEN lp{style, POINT{width, 0}, colour};
    std::memcpy(buffer, &lp, sizeof(lp));
    return sizeof(LOGPEN);
  }
  const size_t entries = userStyle.size();
  // The structure always includes one entry, so 0 and 1 entries need the same size, while 3 need
  // 12 bytes after the fixed part.
  const size_t needed = offsetof(EXTLOGPEN, elpStyleEntry) + std::max<size_t>(1, entries) * sizeof(DWORD);
  if (!buffer)
    return static_cast<int>(needed);
  if (size < static_cast<int>(needed))
    return 0;
  EXTLOGPEN *out = static_cast<EXTLOGPEN *>(buffer);
  out->elpPenStyle = style;
  out->elpWidth = static_cast<DWORD>(width);
  out->elpBrushStyle = brush.lbStyle;
  out->elpColor = brush.lbColor;
  out->elpHatch = brush.lbHatch;
  out->elpNumEntries = static_cast<DWORD>(entries);
  // With no entries the one slot is still part of the reported size; it is zeroed so that it does
  // not keep the buffer's old contents.
  out->elpStyleEntry[0] = 0;
  for (size_t i = 0; i < entries; ++i)
    out->elpStyleEntry[i] = userStyle[i];
  return static_cast<int>(needed);
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

extern "C" {

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color)
{
  // User-defined and alternating styles lie above PS_INSIDEFRAME and are refused here;
  // ExtCreatePen takes them.
  if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_shared<Pen>(false);
  pen->style = static_cast<DWORD>(iStyle);
  // Width 0 becomes 1, and -3 becomes 3.
  pen->width = std::max(1, std::abs(cWidth));
  pen->colour = color;
  pen->brush = LOGBRUSH{BS_SOLID, color, 0};
  return static_cast<HPEN>(InsertObject(pen));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN *plpen)
{
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x of the width point matters.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH *plbrush, DWORD cStyle,
                         const DWORD *pstyle)
{
  const DWORD kind = iPenStyle & PS_STYLE_MASK;
  const bool geometric = (iPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
  // Cosmetic pens are one pixel wide; only they may alternate, only geometric ones be wide.
  if (!plbrush || kind > PS_ALTERNATE || (!geometric && cWidth != 1) || (geometric && kind == PS_ALTERNATE) ||
      (kind == PS_USERSTYLE) != (cStyle > 0) || (cStyle > 16) || (cStyle && !pstyle)) {
    // Also refused: PS_USERSTYLE without dash entries, entries with another style, and more than
    // 16 of them.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_shared<Pen>(true);
  pen->style = iPenStyle;
  // Limited before the cast, because a DWORD such as 0xFFFFFFFF would turn negative as an int; it
  // becomes 32767. A geometric width of 0 becomes 1.
  pen->width = std::max<int>(1, static_cast<int>(std::min<DWORD>(cWidth, 0x7FFF)));
  pen->brush = *plbrush;
  pen->colour = plbrush->lbStyle == BS_NULL ? 0 : plbrush->lbColor;
  // A pen with a null brush draws nothing, so its style becomes PS_NULL; the type, cap and join
  // bits stay.
  if (plbrush->lbStyle == BS_NULL)
    pen->style = (iPenStyle & ~PS_STYLE_MASK) | PS_NULL;
  // With cStyle 0 the range is empty, even when pstyle is null.
  pen->userStyle.assign(pstyle, pstyle + cStyle);
  return static_cast<HPEN>(InsertObject(pen));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
  auto brush = std::make_shared<Brush>();
  brush->log = LOGBRUSH{BS_SOLID, color, 0};
  return static_cast<HBRUSH>(InsertObject(brush));
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color)
{
  // Refused here, unlike in HatchBits, which falls back to a default.
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto brush = std::make_shared<Brush>();
  brush->log = LOGBRUSH{BS_HATCHED, color, static_cast<ULONG_PTR>(iHatch)};
  return static_cast<HBRUSH>(InsertObject(brush));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm)
{
  std::shared_ptr<Bitmap> bitmap = Find<Bitmap>(hbm, OBJ_BITMAP);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto brush = std::make_shared<Brush>();
  // The handle is kept for Describe only; painting uses the pattern.
  brush->log = LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm)};
  // The brush holds what CopySurface returns, not the bitmap's own surface. Null is reported as a
  // lack of memory.
  brush->pattern = CopySurface(*bitmap->surface);
  if (!brush->pattern) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HBRUSH>(InsertObject(brush));
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *plbrush)
{
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The meaning of lbHatch depends on the style: a hatch number for BS_HATCHED, a bitmap handle
  // for the patterns. DIB pattern styles are not accepted here and end in the default case.
  switch (plbrush->lbStyle) {
  case BS_SOLID:
    return CreateSolidBrush(plbrush->lbColor);
  case BS_HATCHED:
    return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
  case BS_PATTERN:
  case BS_PATTERN8X8:
    return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
  case BS_NULL: {
    auto brush = std::make_shared<Brush>();
    // MakePaint has no case for this style and so returns its default Paint.
    brush->log = LOGBRUSH{BS_NULL, 0, 0};
    return static_cast<HBRUSH>(InsertObject(brush));
  }
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
}

} // extern "C"
