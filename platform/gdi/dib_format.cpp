/*
 * Converts between Windows DIB memory and pixel surfaces, in both directions. ParseDibInfo checks
 * a raw header and turns it into a DibInfo, which then steers the rest: SurfaceForDib makes a
 * surface of the same format, DecodeDibBits writes rows into a surface and EncodeDibBits reads
 * them back out. Colours are converted through DibColours, while RLE data is first expanded to
 * indices and repacked as plain rows so that StoreRow can store either kind. Decoding and encoding
 * each keep a cache, for one call, from palette index to converted value.
 */
#include "dib_format.h"

#include <algorithm>
#include <cstring>

namespace aur::platform::gdi {

namespace {

constexpr DWORD kAlphaBitfields = 6; // BI_ALPHABITFIELDS

uint32_t ReadU32(const uint8_t *p)
{
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t *p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

const std::vector<RGBQUAD> &VgaColours()
{
  static const std::vector<RGBQUAD> colours = [] {
    static const uint8_t rgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    std::vector<RGBQUAD> out;
    for (const auto &c : rgb)
      out.push_back(RGBQUAD{c[2], c[1], c[0], 0});
    return out;
  }();
  return colours;
}

// How the values of a DIB turn into colours: a throw-away surface of one pixel holds the
// masks and colour table so that the surface's own conversions apply.
class DibColours
{
public:
  explicit DibColours(const DibInfo &info) : m_info(info)
  {
    // Depths of 8 bits or less look colours up in the table, and 16 and 32 bits go through the
    // masks; 24 bits needs neither. The table is copied here, so later changes to info.colours do
    // not reach the probe, but info itself is held by reference and must outlive this object.
    m_probe = Surface::Create(1, 1, info.bpp);
    if (info.bpp <= 8)
      m_probe->Palette() = info.colours;
    else if (info.bpp != 24)
      m_probe->SetMasks(info.masks[0], info.masks[1], info.masks[2]);
  }
  COLORREF Colour(uint32_t v) const
  {
    if (m_info.bpp <= 8 && v >= m_info.colours.size())
      return 0;
    return m_probe->ToColour(v);
  }
  uint32_t Value(COLORREF c) const { return m_probe->FromColour(c); }
  bool Standard32() const { return m_info.bpp == 32 && m_probe->IsStandard32(); }

private:
  const DibInfo &m_info;
  std::shared_ptr<Surface> m_probe;
};

// Writes one row of DIB values into the surface row y.
void StoreRow(const DibInfo &info, const DibColours &colours, const uint8_t *row, Surface &target, int y,
              std::vector<int64_t> &indexCache)
{
  const int w = std::min(info.width, target.Width());
  if (target.IsStandard32()) {
    uint32_t *out = target.Row32(y);
    if (colours.Standard32()) {
      std::memcpy(out, row, static_cast<size_t>(w) * 4);
      return;
    }
    if (info.bpp == 24) {
      for (int x = 0; x < w; ++x)
        out[x] = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      return;
    }
    for (int x = 0; x < w; ++x) {
      const uint32_t v = ReadRowValue(row, x, info.bpp);
      uint32_t pixel = ColourToPixel32(colours.Colour(v));
      // The alpha field is shifted down by its mask's trailing zeros and then up to the top byte:
      // mask 0xFF000000 and value 0x80123456 give 0x80. The mask must be tested first because
      // __builtin_ctz is undefined for 0.
      if (info.alphaMask && info.bpp == 32)
        pixel |= ((v & info.alphaMask) >> __builtin_ctz(info.alphaMask)) << 24;
      out[x] = pixel;
    }
    return;
  }
  for (int x = 0; x < w; ++x) {
    const uint32_t v = ReadRowValue(row, x, info.bpp);
    // An entry of -1 means not converted yet; 64 bits leave room for it beside any 32-bit pixel
    // value. The entries hold values of this target, so a cache must not be reused with another
    // target or colour table.
    if (info.bpp <= 8 && v < indexCache.size()) {
      int64_t &cached = indexCache[v];
      if (cached < 0)
        cached = target.FromColour(colours.Colour(v));
      target.Put(x, y, static_cast<uint32_t>(cached));
    } else {
      target.Put(x, y, target.FromColour(colours.Colour(v)));
    }
  }
}

// Expands RLE-compressed bits into one index per pixel, bottom row first. False when the data
// ends before the end-of-bitmap mark would have been needed is not an error; malformed
// counts that would leave the image are.
bool DecodeRle(const DibInfo &info, const uint8_t *bits, size_t available, std::vector<uint8_t> &indices)
{
  const int w = info.width, h = info.height;
  indices.assign(static_cast<size_t>(w) * h, 0);
  int x = 0, y = 0;
  size_t i = 0;
  const bool four = info.compression == BI_RLE4;
  // x advances even when the pixel falls outside, so a run past the right edge is dropped instead
  // of wrapping into the next line.
  auto put = [&](int value) {
    if (x < w && y < h)
      indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(value);
    ++x;
  };
  while (i + 1 < available && y < h) {
    const uint8_t count = bits[i], value = bits[i + 1];
    i += 2;
    if (count) {
      for (int k = 0; k < count; ++k)
        put(four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    switch (value) {
    case 0: // end of line
      x = 0;
      ++y;
      break;
    case 1: // end of bitmap
      return true;
    case 2: // delta
      if (i + 1 >= available)
        return false;
      x += bits[i];
      y += bits[i + 1];
      i += 2;
      break;
    default: { // absolute run
      // The literal pixels are padded to an even number of bytes: an RLE4 run of 5 pixels takes 3
      // bytes and moves i by 4.
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (i + bytes > available)
        return false;
      for (int k = 0; k < value; ++k)
        put(four ? ((k & 1) ? (bits[i + k / 2] & 0x0F) : (bits[i + k / 2] >> 4)) : bits[i + k]);
      i += (bytes + 1) & ~size_t{1};
      break;
    }
    }
  }
  return true;
}

} // namespace

// The size field at the start picks the header layout, and each later block is checked against
// available before it is read. The result is assembled in a local and moved to out at the very
// end, so a rejected header leaves out unchanged.
bool ParseDibInfo(const void *infoPtr, size_t available, UINT usage, DibInfo &out)
{
  const uint8_t *p = static_cast<const uint8_t *>(infoPtr);
  if (!p || available < 4)
    return false;
  const uint32_t size = ReadU32(p);
  DibInfo info;
  size_t entrySize = 4;
  if (size == sizeof(BITMAPCOREHEADER)) {
    if (available < size)
      return false;
    info.width = ReadU16(p + 4);
    info.height = ReadU16(p + 6);
    info.bpp = ReadU16(p + 10);
    entrySize = 3;
  } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 4096) {
    if (available < size)
      return false;
    const int32_t width = static_cast<int32_t>(ReadU32(p + 4));
    const int32_t height = static_cast<int32_t>(ReadU32(p + 8));
    if (width <= 0 || height == 0 || height == INT32_MIN)
      return false;
    info.width = width;
    info.height = height < 0 ? -height : height;
    info.topDown = height < 0;
    info.bpp = ReadU16(p + 14);
    info.compression = ReadU32(p + 16);
    info.sizeImage = ReadU32(p + 20);
  } else {
    return false;
  }
  if (info.width <= 0 || info.height <= 0 || info.width > 0x7FFF * 4 || info.height > 0x7FFF * 4)
    return false;
  switch (info.bpp) {
  case 1:
  case 4:
  case 8:
  case 16:
  case 24:
  case 32:
    break;
  default:
    return false;
  }
  switch (info.compression) {
  case BI_RGB:
    break;
  case BI_BITFIELDS:
  case kAlphaBitfields:
    if (info.bpp != 16 && info.bpp != 32)
      return false;
    break;
  case BI_RLE8:
    // DecodeDibBits flips RLE rows without consulting topDown, so a top-down RLE image has to be
    // turned away here.
    if (info.bpp != 8 || info.topDown)
      return false;
    break;
  case BI_RLE4:
    if (info.bpp != 4 || info.topDown)
      return false;
    break;
  default:
    return false;
  }

  size_t offset = size;
  if (info.compression == BI_BITFIELDS || info.compression == kAlphaBitfields) {
    const size_t count = info.compression == kAlphaBitfields ? 4 : 3;
    // Version 2 headers and later carry the masks; a plain info header is followed by them.
    const size_t at = size >= 52 ? 40 : size;
    if (available < at + count * 4)
      return false;
    for (size_t k = 0; k < 3; ++k)
      info.masks[k] = ReadU32(p + at + k * 4);
    if (count == 4 || size >= 56)
      info.alphaMask = ReadU32(p + at + 12);
    // A 40-byte header with BI_BITFIELDS has its three masks at bytes 40 to 51, which moves the
    // colour table to 52; headers of 52 bytes or more already count those masks in their size.
    if (size < 52)
      offset = size + count * 4;
    if (!info.masks[0] && !info.masks[1] && !info.masks[2])
      return false;
  } else if (info.bpp == 16) {
    info.masks[0] = 0x7C00;
    info.masks[1] = 0x03E0;
    info.masks[2] = 0x001F;
  } else if (info.bpp == 32) {
    info.masks[0] = 0x00FF0000;
    info.masks[1] = 0x0000FF00;
    info.masks[2] = 0x000000FF;
  }

  size_t colourCount = 0;
  if (size >= sizeof(BITMAPINFOHEADER))
    colourCount = ReadU32(p + 32);
  if (info.bpp <= 8) {
    const size_t maximum = size_t{1} << info.bpp;
    // A count of 0 stands for the full table, and a count beyond what the depth can address is cut
    // to it: 300 at 8 bits becomes 256.
    if (colourCount == 0 || colourCount > maximum)
      colourCount = maximum;
  } else if (colourCount > 256) {
    return false;
  }
  if (usage == DIB_PAL_COLORS && size != sizeof(BITMAPCOREHEADER))
    entrySize = 2;
  if (available < offset || (available - offset) / entrySize < colourCount)
    return false;
  if (info.bpp <= 8) {
    for (size_t k = 0; k < colourCount; ++k) {
      const uint8_t *e = p + offset + k * entrySize;
      if (entrySize == 2) {
        const BYTE grey = static_cast<BYTE>(ReadU16(e));
        info.colours.push_back(RGBQUAD{grey, grey, grey, 0});
      } else {
        info.colours.push_back(RGBQUAD{e[0], e[1], e[2], 0});
      }
    }
  }
  // Also counts a table that an image above 8 bits carries but that is not read, so that pixels
  // stored right behind the header are found.
  info.headerBytes = offset + colourCount * entrySize;
  out = std::move(info);
  return true;
}

std::shared_ptr<Surface> SurfaceForDib(const DibInfo &info)
{
  std::shared_ptr<Surface> s = Surface::Create(info.width, info.height, info.bpp, !info.topDown);
  if (!s)
    return nullptr;
  if (info.bpp <= 8) {
    s->Palette() = info.colours;
    // Filled up with black so that every index the depth allows has an entry: 10 colours at 4 bits
    // gain 6.
    s->Palette().resize(size_t{1} << info.bpp, RGBQUAD{0, 0, 0, 0});
  } else if (info.bpp != 24) {
    s->SetMasks(info.masks[0], info.masks[1], info.masks[2]);
  }
  return s;
}

// Compressed images ignore start and lines, since a row's place in the data is known only by
// decoding what precedes it. For plain images bits points at row start, not at row 0, and
// available is measured from there.
int DecodeDibBits(const DibInfo &info, const uint8_t *bits, size_t available, Surface &target, int start,
                  int lines)
{
  if (!bits)
    return -1;
  DibColours colours(info);
  std::vector<int64_t> indexCache(info.bpp <= 8 ? (size_t{1} << info.bpp) : 0, -1);
  if (info.compression == BI_RLE8 || info.compression == BI_RLE4) {
    std::vector<uint8_t> indices;
    if (!DecodeRle(info, bits, available, indices))
      return -1;
    std::vector<uint8_t> row(info.Stride());
    for (int n = 0; n < info.height; ++n) {
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < info.width; ++x)
        WriteRowValue(row.data(), x, info.bpp, indices[static_cast<size_t>(n) * info.width + x]);
      const int y = info.height - 1 - n;
      if (y < target.Height())
        StoreRow(info, colours, row.data(), target, y, indexCache);
    }
    return info.height;
  }
  if (start < 0 || lines <= 0 || start >= info.height)
    return 0;
  lines = std::min(lines, info.height - start);
  const size_t stride = info.Stride();
  if (available / stride < static_cast<size_t>(lines))
    return -1;
  for (int k = 0; k < lines; ++k) {
    const int n = start + k;
    const int y = info.topDown ? n : info.height - 1 - n;
    if (y < 0 || y >= target.Height())
      continue;
    StoreRow(info, colours, bits + static_cast<size_t>(k) * stride, target, y, indexCache);
  }
  return lines;
}

// The counterpart of DecodeDibBits: row start goes to the beginning of bits, which must have room
// for a full stride per row written. For depths of 8 bits or less info.colours has to be filled in
// beforehand, because the conversion uses that table.
int EncodeDibBits(const Surface &source, const DibInfo &info, uint8_t *bits, int start, int lines)
{
  if (!bits || start < 0 || lines <= 0 || start >= info.height)
    return 0;
  if (info.compression != BI_RGB && info.compression != BI_BITFIELDS)
    return 0;
  lines = std::min(lines, info.height - start);
  DibColours colours(info);
  const size_t stride = info.Stride();
  std::vector<int64_t> indexCache(source.Bpp() <= 8 ? (size_t{1} << source.Bpp()) : 0, -1);
  for (int k = 0; k < lines; ++k) {
    const int n = start + k;
    const int y = info.topDown ? n : info.height - 1 - n;
    uint8_t *row = bits + static_cast<size_t>(k) * stride;
    // Clears the padding and whatever lies beyond the source's width or height, so those bytes
    // come out as 0.
    std::memset(row, 0, stride);
    if (y < 0 || y >= source.Height())
      continue;
    const int w = std::min(info.width, source.Width());
    if (source.IsStandard32() && colours.Standard32()) {
      std::memcpy(row, source.Row32(y), static_cast<size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const uint32_t sv = source.Get(x, y);
      uint32_t v;
      if (source.Bpp() <= 8 && sv < indexCache.size()) {
        int64_t &cached = indexCache[sv];
        if (cached < 0)
          cached = info.bpp == 24 ? ColourToPixel32(source.ToColour(sv)) : colours.Value(source.ToColour(sv));
        v = static_cast<uint32_t>(cached);
      } else if (info.bpp == 24) {
        v = ColourToPixel32(source.ToColour(sv));
      } else {
        v = colours.Value(source.ToColour(sv));
        // Carries the source's top byte over unless a colour mask claims those bits; a red mask of
        // 0xFF000000 leaves none of it.
        if (info.bpp == 32 && source.Bpp() == 32)
          v |= sv & 0xFF000000u & ~(info.masks[0] | info.masks[1] | info.masks[2]);
      }
      WriteRowValue(row, x, info.bpp, v);
    }
  }
  return lines;
}

std::vector<RGBQUAD> DefaultColourTable(int bpp, const Surface &source)
{
  if (source.Bpp() == bpp && !source.Palette().empty())
    return source.Palette();
  if (bpp == 1)
    return MonoPalette();
  if (bpp == 4)
    return VgaColours();
  // The 16 VGA colours and a 6 by 6 by 6 cube in steps of 51 make 232 entries; 24 greys from 8 to
  // 238 then fill the table to 256.
  std::vector<RGBQUAD> out = VgaColours();
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        out.push_back(
            RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0});
  for (int i = 0; out.size() < 256; ++i) {
    const BYTE v = static_cast<BYTE>(8 + i * 10);
    out.push_back(RGBQUAD{v, v, v, 0});
  }
  return out;
}

} // namespace aur::platform::gdi
