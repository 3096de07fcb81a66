// Painting pixel values into a surface through a clip region, with raster operations.
//
// Everything here works in surface coordinates on values of the surface's own format; the
// callers turn logical coordinates and colours into those first.
#pragma once

#include "pixel_surface.h"
#include "region.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace aur::platform::gdi {

// A brush pattern, already in the values of the surface it paints.
struct Tile
{
  int width{0};
  int height{0};
  std::vector<uint32_t> values;
  // Per pixel, whether it is painted; empty when every pixel is (a hatch in transparent mode
  // leaves its background alone).
  std::vector<uint8_t> opaque;
};

// What a brush or pen paints with.
struct Paint
{
  bool visible{false};
  uint32_t value{0};
  std::shared_ptr<const Tile> tile;
  // The surface point where the pattern's top-left pixel falls.
  int originX{0};
  int originY{0};

  static Paint Solid(uint32_t value)
  {
    Paint p;
    p.visible = true;
    p.value = value;
    return p;
  }
  // Whether the pixel at (x, y) is painted, and with which value.
  bool At(int x, int y, uint32_t &out) const
  {
    if (!tile) {
      out = value;
      return true;
    }
    int tx = (x - originX) % tile->width, ty = (y - originY) % tile->height;
    if (tx < 0)
      tx += tile->width;
    if (ty < 0)
      ty += tile->height;
    const size_t i = static_cast<size_t>(ty) * tile->width + tx;
    if (!tile->opaque.empty() && !tile->opaque[i])
      return false;
    out = tile->values[i];
    return true;
  }
};

// Ternary raster operations as their truth-table byte (bits 16 to 23 of the ROP code):
// bit (4p + 2s + d) is the result for pattern, source and destination bits p, s and d.
inline uint8_t RopIndex(DWORD rop)
{
  return static_cast<uint8_t>((rop >> 16) & 0xFF);
}
uint32_t ApplyRop(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);
// A binary raster operation (R2_*) as a ternary one that ignores the source.
uint8_t Rop2ToRop3(int rop2);
inline bool RopUsesSource(uint8_t rop)
{
  return ((rop >> 2) & 0x33) != (rop & 0x33);
}
inline bool RopUsesPattern(uint8_t rop)
{
  return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}
inline bool RopUsesDestination(uint8_t rop)
{
  return ((rop >> 1) & 0x55) != (rop & 0x55);
}

constexpr uint8_t kRopPatCopy = 0xF0;
constexpr uint8_t kRopPatInvert = 0x5A;
constexpr uint8_t kRopDstInvert = 0x55;
constexpr uint8_t kRopSrcCopy = 0xCC;

// Grows bounds to take in area; an empty bounds becomes area.
inline void GrowBounds(RECT &bounds, const RECT &area)
{
  if (area.left >= area.right || area.top >= area.bottom)
    return;
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
    bounds = area;
    return;
  }
  bounds.left = std::min(bounds.left, area.left);
  bounds.top = std::min(bounds.top, area.top);
  bounds.right = std::max(bounds.right, area.right);
  bounds.bottom = std::max(bounds.bottom, area.bottom);
}

class DeviceContext;

class Raster
{
public:
  // touched, when given, learns the bounds of what this raster painted once it goes.
  Raster(Surface &surface, const Region &clip, DeviceContext *touched = nullptr)
      : m_surface(surface), m_clip(clip), m_touchedBy(touched)
  {
  }
  ~Raster();
  Raster(const Raster &) = delete;
  Raster &operator=(const Raster &) = delete;

  Surface &Target() { return m_surface; }
  const Region &Clip() const { return m_clip; }

  void FillRect(const RECT &rect, const Paint &paint, uint8_t rop);
  void FillRegion(const Region &region, const Paint &paint, uint8_t rop);
  void FillSpan(int y, int x0, int x1, const Paint &paint, uint8_t rop);
  void Plot(int x, int y, const Paint &paint, uint8_t rop);

private:
  void FillClipped(const RECT &r, const Paint &paint, uint8_t rop);

  Surface &m_surface;
  const Region &m_clip;
  DeviceContext *m_touchedBy;
  RECT m_touched{0, 0, 0, 0};
};

} // namespace aur::platform::gdi
