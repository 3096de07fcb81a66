/*
 * Paints pixel values onto a surface by combining pattern and destination bits under a ternary
 * raster operation. Rectangle, region and span fills are cut to the surface and then to the clip
 * region, and each piece ends in FillClipped, the one place that writes pixels; Plot makes the
 * same checks itself and goes there directly. FillClipped also gathers the painted bounds, which
 * the destructor hands to the device context, so that context must outlive the raster.
 */
#include "raster.h"

#include "device_context.h"

#include <algorithm>

namespace aur::platform::gdi {

uint32_t ApplyRop(uint8_t rop, uint32_t p, uint32_t s, uint32_t d)
{
  switch (rop) {
  case 0x00:
    return 0;
  case 0xFF:
    return 0xFFFFFFFFu;
  case 0xF0:
    return p;
  case 0xCC:
    return s;
  case 0xAA:
    return d;
  case 0x55:
    return ~d;
  case 0x33:
    return ~s;
  case 0x0F:
    return ~p;
  case 0x5A:
    return p ^ d;
  case 0x66:
    return s ^ d;
  case 0x88:
    return s & d;
  case 0xEE:
    return s | d;
  case 0x44:
    return s & ~d;
  case 0x11:
    return ~(s | d);
  case 0xC0:
    return p & s;
  case 0xBB:
    return ~s | d;
  case 0xFB:
    return p | ~s | d;
  case 0xA0:
    return p & d;
  case 0xFA:
    return p | d;
  case 0xB8: // PSDPxax: the pattern where the source is 0, the destination where it is 1
    return ((d ^ p) & s) ^ p;
  case 0xE2: // DSPDxax
    return ((p ^ d) & s) ^ d;
  // Builds the result from the truth table: each set bit i adds the pixels whose p, s and d bits
  // spell i. For 0xCA bits 1, 3, 6 and 7 are set, which gives s where p is 1 and d where p is 0.
  default: {
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
      if (!((rop >> i) & 1))
        continue;
      const uint32_t pp = (i & 4) ? p : ~p;
      const uint32_t ss = (i & 2) ? s : ~s;
      const uint32_t dd = (i & 1) ? d : ~d;
      out |= pp & ss & dd;
    }
    return out;
  }
  }
}

// Each two-operand result is stored for both source values, so the source drops out. R2_COPYPEN is
// 13, its table 12 has bits 2 and 3 set (p is 1), and the loop yields 0xF0.
uint8_t Rop2ToRop3(int rop2)
{
  if (rop2 < R2_BLACK || rop2 > R2_WHITE)
    rop2 = R2_COPYPEN;
  const int table = rop2 - 1; // bit (2p + d)
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> (2 * p + d)) & 1)
      out = static_cast<uint8_t>(out | (1 << i));
  }
  return out;
}

void Raster::FillRect(const RECT &rect, const Paint &paint, uint8_t rop)
{
  // An invisible paint still lets through operations without a pattern, such as 0x55, which
  // inverts the destination.
  if (!paint.visible && RopUsesPattern(rop))
    return;
  // FillClipped computes row pointers without range checks, so the rectangle must be inside the
  // surface before it gets there.
  const RECT bounds = m_surface.Bounds();
  RECT r{std::max(rect.left, bounds.left), std::max(rect.top, bounds.top), std::min(rect.right, bounds.right),
         std::min(rect.bottom, bounds.bottom)};
  if (r.left >= r.right || r.top >= r.bottom)
    return;
  m_clip.ForEachClipped(r, [&](const RECT &c) { FillClipped(c, paint, rop); });
}

void Raster::FillRegion(const Region &region, const Paint &paint, uint8_t rop)
{
  for (const RECT &r : region.Rects())
    FillRect(r, paint, rop);
}

void Raster::FillSpan(int y, int x0, int x1, const Paint &paint, uint8_t rop)
{
  FillRect(RECT{x0, y, x1, y + 1}, paint, rop);
}

void Raster::Plot(int x, int y, const Paint &paint, uint8_t rop)
{
  if (x < 0 || y < 0 || x >= m_surface.Width() || y >= m_surface.Height() || !m_clip.Contains(x, y))
    return;
  FillClipped(RECT{x, y, x + 1, y + 1}, paint, rop);
}

Raster::~Raster()
{
  if (m_touchedBy)
    m_touchedBy->AddTouched(m_touched);
}

void Raster::FillClipped(const RECT &r, const Paint &paint, uint8_t rop)
{
  // Counts the whole rectangle, including tile pixels that stay unpainted.
  GrowBounds(m_touched, r);
  const uint32_t mask = m_surface.ValueMask();
  const int width = r.right - r.left;
  if (m_surface.Bpp() == 32 && !paint.tile) {
    const uint32_t p = paint.value;
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t *row = m_surface.Row32(y) + r.left;
      switch (rop) {
      case kRopPatCopy:
        std::fill_n(row, width, p);
        break;
      case kRopPatInvert:
        for (int i = 0; i < width; ++i)
          row[i] ^= p;
        break;
      case kRopDstInvert:
        for (int i = 0; i < width; ++i)
          row[i] = ~row[i];
        break;
      default:
        for (int i = 0; i < width; ++i)
          row[i] = ApplyRop(rop, p, 0, row[i]);
        break;
      }
    }
    return;
  }
  // The destination is read back just for operations whose result depends on it.
  const bool usesDst = RopUsesDestination(rop);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t p = 0;
      if (!paint.At(x, y, p))
        continue;
      const uint32_t d = usesDst ? m_surface.Get(x, y) : 0;
      m_surface.Put(x, y, ApplyRop(rop, p, 0, d) & mask);
    }
}

} // namespace aur::platform::gdi
