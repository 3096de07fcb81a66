/*
 * Turns bitmap and icon bytes into surfaces and directory entries. Packed DIBs and .bmp files go
 * through one shared decoder, which checks dimensions and data length before it allocates a
 * surface. Icons take separate steps: a directory is parsed into entries, one is chosen by size,
 * and the caller passes that entry's bytes on to be decoded as a PNG or as a DIB with a mask.
 */
#include "image_files.h"

#include "png_codec.h"

#include <cstring>

namespace aur::platform::gdi {

namespace {

// 16 << 20 is 16,777,216 pixels, so 4096 by 4096 is just accepted.
constexpr uint64_t kMaxImagePixels = uint64_t{16} << 20;

// Reads little-endian bytes one at a time, so p needs no alignment; the caller has already checked
// the length.
uint16_t U16(const uint8_t *p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t *p)
{
  // The top byte is widened to unsigned first, because 0x80 or more shifted by 24 would not fit an
  // int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// bitsOffset: where the bits start, from data; SIZE_MAX for right after the header.
bool DecodeDib(const uint8_t *data, size_t size, size_t bitsOffset, PackedDib &out)
{
  DibInfo info;
  if (!ParseDibInfo(data, size, DIB_RGB_COLORS, info))
    return false;
  // An offset that points inside the header is moved to its end.
  if (bitsOffset == SIZE_MAX || bitsOffset < info.headerBytes)
    bitsOffset = info.headerBytes;
  // Keeps size - bitsOffset below from wrapping around.
  if (bitsOffset > size)
    return false;
  // Uncompressed bits must all be there before anything is allocated for them, and no image
  // the programs carry comes near this many pixels.
  if (static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) > kMaxImagePixels)
    return false;
  // Dividing avoids an overflowing product: 23 bytes at a stride of 8 hold 2 rows, too few for a
  // height of 3. RLE data has no fixed length, so it is left to the decoder.
  if (info.compression != BI_RLE8 && info.compression != BI_RLE4 &&
      (size - bitsOffset) / info.Stride() < static_cast<size_t>(info.height))
    return false;
  std::shared_ptr<Surface> s = SurfaceForDib(info);
  if (!s)
    return false;
  if (DecodeDibBits(info, data + bitsOffset, size - bitsOffset, *s, 0, info.height) < 0)
    return false;
  out.info = std::move(info);
  out.surface = std::move(s);
  return true;
}

} // namespace

bool DecodePackedDib(const uint8_t *data, size_t size, PackedDib &out)
{
  return DecodeDib(data, size, SIZE_MAX, out);
}

bool DecodeBmpFile(const uint8_t *data, size_t size, PackedDib &out)
{
  if (!data || size < sizeof(BITMAPFILEHEADER) || data[0] != 'B' || data[1] != 'M')
    return false;
  const uint32_t offBits = U32(data + 10);
  const size_t header = sizeof(BITMAPFILEHEADER);
  // The file counts its offset from the file header, DecodeDib from the DIB: 54 becomes 40. A
  // value below 14 selects the bits right after the DIB header.
  const size_t bits = offBits >= header ? offBits - header : SIZE_MAX;
  return DecodeDib(data + header, size - header, bits, out);
}

bool ParseIconGroup(const uint8_t *data, size_t size, bool cursor, std::vector<IconEntry> &out)
{
  out.clear();
  if (!data || size < 6 || U16(data) != 0 || U16(data + 2) != (cursor ? 2 : 1))
    return false;
  const size_t count = U16(data + 4);
  // A resource entry takes 14 bytes, so 34 bytes of data hold at most 2.
  if (count == 0 || (size - 6) / 14 < count)
    return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = data + 6 + i * 14;
    IconEntry entry;
    if (cursor) {
      entry.width = U16(e);
      // A cursor resource's height covers the image and its mask: 64 stands for 32 rows.
      entry.height = U16(e + 2) / 2;
      entry.bitCount = U16(e + 6);
    } else {
      // A byte cannot hold 256, so 0 stands for it.
      entry.width = e[0] ? e[0] : 256;
      entry.height = e[1] ? e[1] : 256;
      entry.colourCount = e[2];
      entry.bitCount = U16(e + 6);
    }
    entry.bytes = U32(e + 8);
    entry.location = U16(e + 12);
    out.push_back(entry);
  }
  return true;
}

bool ParseIconFile(const uint8_t *data, size_t size, std::vector<IconEntry> &out, bool &cursor)
{
  out.clear();
  if (!data || size < 6 || U16(data) != 0)
    return false;
  const uint16_t type = U16(data + 2);
  if (type != 1 && type != 2)
    return false;
  cursor = type == 2;
  const size_t count = U16(data + 4);
  if (count == 0 || (size - 6) / 16 < count)
    return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = data + 6 + i * 16;
    IconEntry entry;
    entry.width = e[0] ? e[0] : 256;
    entry.height = e[1] ? e[1] : 256;
    entry.colourCount = e[2];
    // The same four bytes hold the hotspot in a cursor file, and the planes and bit count in an
    // icon file.
    if (cursor)
      entry.hotspot = POINT{U16(e + 4), U16(e + 6)};
    else
      entry.bitCount = U16(e + 6);
    entry.bytes = U32(e + 8);
    entry.location = U32(e + 12);
    // The subtraction runs only once location is known to be within size. One entry that reaches
    // past the end fails the whole file.
    if (entry.location > size || entry.bytes > size - entry.location)
      return false;
    out.push_back(entry);
  }
  return true;
}

// Adds the differences in width and height. Wanting 24 by 24 from 16 and 32 gives 16 for both, and
// the tie goes to the wider. An empty list also gives 0, so callers must check for that first.
size_t ChooseIconEntry(const std::vector<IconEntry> &entries, int width, int height)
{
  size_t best = 0;
  long bestScore = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IconEntry &e = entries[i];
    const long score = std::labs(e.width - width) + std::labs(e.height - height);
    const int bits = e.bitCount ? e.bitCount : (e.colourCount ? 4 : 8);
    const IconEntry &b = entries[best];
    const int bestBits = b.bitCount ? b.bitCount : (b.colourCount ? 4 : 8);
    if (bestScore < 0 || score < bestScore ||
        (score == bestScore && (e.width > b.width || (e.width == b.width && bits > bestBits)))) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

std::shared_ptr<IconObject> DecodeIconImage(const uint8_t *data, size_t size, bool isIcon, POINT hotspot)
{
  if (IsPng(data, size)) {
    std::shared_ptr<Surface> png = ReadPng(data, size);
    if (!png)
      return nullptr;
    return MakeIcon(png.get(), nullptr, isIcon, hotspot);
  }
  DibInfo info;
  if (!ParseDibInfo(data, size, DIB_RGB_COLORS, info) || info.compression != BI_RGB || info.topDown)
    return nullptr;
  // The header counts the colour image and the AND mask below it.
  const int h = info.height / 2;
  if (h <= 0 || info.width > 1024 || h > 1024)
    return nullptr;
  // With the height halved, the size and the decoding cover the colour rows alone.
  DibInfo colourInfo = info;
  colourInfo.height = h;
  std::shared_ptr<Surface> colour = Surface::Create(info.width, h, 32);
  if (!colour)
    return nullptr;
  const size_t xorBytes = colourInfo.ImageBytes();
  if (info.headerBytes > size ||
      DecodeDibBits(colourInfo, data + info.headerBytes, size - info.headerBytes, *colour, 0, h) < 0)
    return nullptr;
  std::shared_ptr<Surface> mask = Surface::Create(info.width, h, 1);
  if (!mask)
    return nullptr;
  // Mask rows are padded to 32 bits: a width of 48 takes 8 bytes.
  const size_t maskStride = ((static_cast<size_t>(info.width) + 31) / 32) * 4;
  const size_t maskAt = info.headerBytes + xorBytes;
  // The data holds the mask bottom-up and the surface top-down, hence the reversed row. Only a
  // 32-bit image may come without a complete mask.
  if (maskAt <= size && (size - maskAt) / maskStride >= static_cast<size_t>(h)) {
    for (int n = 0; n < h; ++n)
      std::memcpy(mask->Row(h - 1 - n), data + maskAt + static_cast<size_t>(n) * maskStride,
                  std::min(maskStride, mask->Stride()));
  } else if (info.bpp != 32) {
    return nullptr;
  }
  const bool alpha = info.bpp == 32 && HasAlpha(*colour);
  std::shared_ptr<IconObject> icon = MakeIcon(colour.get(), alpha ? nullptr : mask.get(), isIcon, hotspot);
  return icon;
}

} // namespace aur::platform::gdi
