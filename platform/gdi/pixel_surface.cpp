/*
 * Allocates DIB-style pixel memory and translates between stored pixel values and COLORREFs.
 * Create checks the size and depth, then sets up the masks or palette which FromColour and
 * ToColour later depend on. Those two choose by depth: direct byte swaps for 24 bits and standard
 * 32 bits, masks for other packed formats, and a palette search or lookup up to 8 bits.
 */
#include "pixel_surface.h"

#include <bit>
#include <new>

namespace aur::platform::gdi {

namespace {

// Large enough for any window or image the programs draw, small enough that a corrupt size
// in an image file cannot ask for gigabytes.
constexpr size_t kMaxSurfaceBytes = size_t{512} << 20;

// The zero test matters: countr_zero(0) is 32, and shifting a 32-bit value that far is undefined.
int MaskShift(uint32_t mask)
{
  return mask ? std::countr_zero(mask) : 0;
}

int MaskBits(uint32_t mask)
{
  return mask ? std::popcount(mask) : 0;
}

// The 8-bit value of a channel packed under mask, scaled to the full range.
uint32_t ExtractChannel(uint32_t value, uint32_t mask)
{
  if (!mask)
    return 0;
  const int bits = MaskBits(mask);
  uint32_t v = (value & mask) >> MaskShift(mask);
  if (bits >= 8)
    return v >> (bits - 8);
  // Replicate the high bits so that full scale stays 255.
  uint32_t out = 0;
  // For a 5-bit channel of 16, two rounds give 16 * 32 + 16 = 528 with 10 bits filled, and
  // dropping the 2 spare bits leaves 132. A value of 31 gives 1023, then 255.
  int filled = 0;
  while (filled < 8) {
    out = (out << bits) | v;
    filled += bits;
  }
  return out >> (filled - 8);
}

// Narrow channels lose their low bits without rounding: 200 under 0x7C00 becomes 25, stored as
// 0x6400.
uint32_t PackChannel(uint32_t channel, uint32_t mask)
{
  if (!mask)
    return 0;
  const int bits = MaskBits(mask);
  const uint32_t v = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
  return (v << MaskShift(mask)) & mask;
}

} // namespace

std::vector<RGBQUAD> MonoPalette()
{
  return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

std::shared_ptr<Surface> Surface::Create(int width, int height, int bitsPerPixel, bool bottomUp)
{
  if (width <= 0 || height <= 0)
    return nullptr;
  switch (bitsPerPixel) {
  case 1:
  case 4:
  case 8:
  case 16:
  case 24:
  case 32:
    break;
  default:
    return nullptr;
  }
  // Rounds each row up to whole DWORDs: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bitsPerPixel + 31) / 32) * 4;
  // Dividing the limit avoids forming stride * height before it is known to fit.
  if (stride == 0 || static_cast<size_t>(height) > kMaxSurfaceBytes / stride)
    return nullptr;
  std::shared_ptr<Surface> s(new Surface);
  s->m_memory.reset(new (std::nothrow) uint8_t[stride * height]());
  if (!s->m_memory)
    return nullptr;
  s->m_width = width;
  s->m_height = height;
  s->m_bpp = bitsPerPixel;
  s->m_bottomUp = bottomUp;
  s->m_stride = stride;
  // The default 8-8-8 masks reach beyond 16 bits, so this depth starts as 5-5-5.
  if (bitsPerPixel == 16)
    s->SetMasks(0x7C00, 0x03E0, 0x001F);
  if (bitsPerPixel == 1)
    s->m_palette = MonoPalette();
  return s;
}

void Surface::SetMasks(uint32_t red, uint32_t green, uint32_t blue)
{
  m_masks[0] = red;
  m_masks[1] = green;
  m_masks[2] = blue;
  m_standard = red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF;
}

uint32_t Surface::Get(int x, int y) const
{
  return ReadRowValue(Row(y), x, m_bpp);
}

void Surface::Put(int x, int y, uint32_t value)
{
  WriteRowValue(Row(y), x, m_bpp, value);
}

uint32_t Surface::FromColour(COLORREF colour) const
{
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  switch (m_bpp) {
  case 32:
  case 16:
    if (m_standard && m_bpp == 32)
      return (r << 16) | (g << 8) | b;
    return PackChannel(r, m_masks[0]) | PackChannel(g, m_masks[1]) | PackChannel(b, m_masks[2]);
  case 24:
    return (r << 16) | (g << 8) | b;
  default: {
    // Squared RGB distance decides; on a tie the lowest index wins, and an empty palette yields 0.
    // Entries beyond what the depth can store are not considered.
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    const size_t limit = std::min<size_t>(m_palette.size(), size_t{1} << m_bpp);
    for (size_t i = 0; i < limit; ++i) {
      const RGBQUAD &q = m_palette[i];
      const int dr = static_cast<int>(q.rgbRed) - static_cast<int>(r);
      const int dg = static_cast<int>(q.rgbGreen) - static_cast<int>(g);
      const int db = static_cast<int>(q.rgbBlue) - static_cast<int>(b);
      const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<uint32_t>(i);
        if (d == 0)
          break;
      }
    }
    return best;
  }
  }
}

COLORREF Surface::ToColour(uint32_t value) const
{
  switch (m_bpp) {
  case 32:
  case 16:
    if (m_standard && m_bpp == 32)
      return Pixel32ToColour(value);
    return RGB(ExtractChannel(value, m_masks[0]), ExtractChannel(value, m_masks[1]),
               ExtractChannel(value, m_masks[2]));
  case 24:
    return Pixel32ToColour(value);
  default:
    if (value < m_palette.size()) {
      const RGBQUAD &q = m_palette[value];
      return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    // An index past the end of the palette reads as black.
    return 0;
  }
}

} // namespace aur::platform::gdi
