// The pixels of a bitmap or of a window: rows of 1, 4, 8, 16, 24 or 32 bits per pixel in the
// memory layout of a DIB, so that a DIB section's bits are the surface itself.
//
// Pixel values are what a row stores: a palette index up to 8 bits per pixel, the packed
// colour with its masks for 16 and 32 bits, 0x00RRGGBB for 24 bits. A 32-bit value is
// 0xAARRGGBB, blue in the lowest byte; GDI drawing writes alpha 0, blits carry it along.
#pragma once

#include "windows.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace aur::platform::gdi {

// One pixel value in a row laid out as a DIB's, of 1, 4, 8, 16, 24 or 32 bits a pixel (the
// lowest byte first, as on the little-endian machines we build for; the leftmost pixel in
// the highest bits of a byte).
inline uint32_t ReadRowValue(const uint8_t *row, int x, int bpp)
{
  switch (bpp) {
  case 32: {
    uint32_t value;
    std::memcpy(&value, row + x * 4, 4);
    return value;
  }
  case 24: {
    const uint8_t *p = row + x * 3;
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
  case 16: {
    const uint8_t *p = row + x * 2;
    return p[0] | (p[1] << 8);
  }
  case 8:
    return row[x];
  case 4:
    return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
  default:
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

inline void WriteRowValue(uint8_t *row, int x, int bpp, uint32_t value)
{
  switch (bpp) {
  case 32:
    std::memcpy(row + x * 4, &value, 4);
    break;
  case 24: {
    uint8_t *p = row + x * 3;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    break;
  }
  case 16: {
    uint8_t *p = row + x * 2;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    break;
  }
  case 8:
    row[x] = static_cast<uint8_t>(value);
    break;
  case 4: {
    uint8_t &b = row[x >> 1];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                : static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
    break;
  }
  default: {
    uint8_t &b = row[x >> 3];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    b = (value & 1) ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    break;
  }
  }
}

class Surface
{
public:
  // A zeroed surface with DWORD-aligned rows; null when the size is not possible.
  static std::shared_ptr<Surface> Create(int width, int height, int bitsPerPixel, bool bottomUp = false);

  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Bpp() const { return m_bpp; }
  bool BottomUp() const { return m_bottomUp; }
  size_t Stride() const { return m_stride; }
  size_t ByteSize() const { return m_stride * static_cast<size_t>(m_height); }
  // The first byte in memory order (the bottom row of a bottom-up surface).
  uint8_t *Memory() { return m_memory.get(); }
  const uint8_t *Memory() const { return m_memory.get(); }
  RECT Bounds() const { return RECT{0, 0, m_width, m_height}; }

  uint8_t *Row(int y) { return m_memory.get() + RowOffset(y); }
  const uint8_t *Row(int y) const { return m_memory.get() + RowOffset(y); }
  uint32_t *Row32(int y) { return reinterpret_cast<uint32_t *>(Row(y)); }
  const uint32_t *Row32(int y) const { return reinterpret_cast<const uint32_t *>(Row(y)); }

  uint32_t Get(int x, int y) const;
  void Put(int x, int y, uint32_t value);

  // Colour tables (up to 8 bits per pixel) and masks (16 and 32 bits).
  std::vector<RGBQUAD> &Palette() { return m_palette; }
  const std::vector<RGBQUAD> &Palette() const { return m_palette; }
  void SetMasks(uint32_t red, uint32_t green, uint32_t blue);
  const uint32_t *Masks() const { return m_masks; }
  // 32 bits with the 8-8-8 masks: values are 0xAARRGGBB.
  bool IsStandard32() const { return m_bpp == 32 && m_standard; }

  // The value nearest to a colour, and the colour of a value.
  uint32_t FromColour(COLORREF colour) const;
  COLORREF ToColour(uint32_t value) const;
  // The bits a value can have.
  uint32_t ValueMask() const { return m_bpp >= 32 ? 0xFFFFFFFFu : ((1u << m_bpp) - 1); }

private:
  Surface() = default;
  size_t RowOffset(int y) const
  {
    return (m_bottomUp ? static_cast<size_t>(m_height - 1 - y) : static_cast<size_t>(y)) * m_stride;
  }

  int m_width{0};
  int m_height{0};
  int m_bpp{32};
  bool m_bottomUp{false};
  size_t m_stride{0};
  std::unique_ptr<uint8_t[]> m_memory;
  std::vector<RGBQUAD> m_palette;
  uint32_t m_masks[3]{0x00FF0000, 0x0000FF00, 0x000000FF};
  bool m_standard{true};
};

// 0xAARRGGBB and COLORREF (0x00BBGGRR) of the standard 32-bit format.
inline uint32_t ColourToPixel32(COLORREF c)
{
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF Pixel32ToColour(uint32_t p)
{
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// A colour as drawing uses it: palette-relative forms are taken as plain RGB.
inline COLORREF PlainColour(COLORREF c)
{
  return c & 0x00FFFFFF;
}

// The colour table of a monochrome bitmap: black, then white.
std::vector<RGBQUAD> MonoPalette();

} // namespace aur::platform::gdi
