/*
 * Converts the contents of bitmap, icon and cursor files into resource data. A bitmap loses only
 * its file header. An icon or cursor file is split by IconImages into separate images, and
 * IconGroup then writes the directory that refers to them by resource id. Sizes and offsets read
 * from a file are checked against its length before they are used.
 */
#include "image_files.h"

#include "byte_writer.h"

#include <cstring>

namespace aur::rc {

namespace {

// The caller must have checked that at + width lies within bytes, and width may be at most 4. The
// cast to uint8_t comes first because a negative char, such as 0xFF where char is signed, would
// otherwise spread ones over the higher bytes.
uint32_t Le(const std::string &bytes, size_t at, size_t width)
{
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

} // namespace

std::vector<uint8_t> BitmapResource(const std::string &contents, const SourcePosition &where)
{
  constexpr size_t kFileHeader = 14;
  // 26 bytes are the least accepted: the file header and a 12-byte info header. This check also
  // keeps the subtraction below from wrapping.
  if (contents.size() < kFileHeader + 12 || contents[0] != 'B' || contents[1] != 'M')
    throw CompileError(where, "not a bitmap file (no \"BM\" header)");
  const uint32_t infoSize = Le(contents, kFileHeader, 4);
  if (infoSize < 12 || infoSize > contents.size() - kFileHeader)
    throw CompileError(where, "bitmap file has a damaged info header");
  return std::vector<uint8_t>(contents.begin() + kFileHeader, contents.end());
}

std::vector<IconImage> IconImages(const std::string &contents, const SourcePosition &where, bool cursor)
{
  if (contents.size() < 6 || Le(contents, 0, 2) != 0 || Le(contents, 2, 2) != (cursor ? 2u : 1u))
    throw CompileError(where, cursor ? "not a cursor file" : "not an icon file");
  const uint32_t count = Le(contents, 4, 2);
  if (count == 0)
    throw CompileError(where, "icon file holds no images");
  // A 6-byte header is followed by 16 bytes for each image, so three images need at least 54
  // bytes. With this settled, the entry reads in the loop stay in range.
  if (contents.size() < 6 + size_t(count) * 16)
    throw CompileError(where, "icon file directory is cut short");
  std::vector<IconImage> images;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + size_t(i) * 16;
    IconImage image;
    image.width = static_cast<uint8_t>(contents[entry]);
    image.height = static_cast<uint8_t>(contents[entry + 1]);
    image.colourCount = static_cast<uint8_t>(contents[entry + 2]);
    image.planes = static_cast<uint16_t>(Le(contents, entry + 4, 2));
    image.bitCount = static_cast<uint16_t>(Le(contents, entry + 6, 2));
    const uint32_t size = Le(contents, entry + 8, 4);
    const uint32_t offset = Le(contents, entry + 12, 4);
    // Testing offset first keeps the subtraction from wrapping; adding offset and size instead
    // could overflow 32 bits and let a bad entry through.
    if (size == 0 || offset > contents.size() || size > contents.size() - offset)
      throw CompileError(where, "icon image " + std::to_string(i + 1) + " lies outside the file");
    if (cursor) {
      // A cursor file keeps the hotspot where an icon file has planes and depth; RT_CURSOR
      // puts it before the image.
      CByteWriter withHotspot;
      withHotspot.U16(image.planes);
      withHotspot.U16(image.bitCount);
      withHotspot.Bytes(contents.data() + offset, size);
      image.data = withHotspot.Take();
      image.planes = 1;
      // 40 is the length of a BITMAPINFOHEADER, whose bit depth is at offset 14; 16 bytes are
      // needed to read it. Image data of another form, such as PNG, gets a depth of 1.
      image.bitCount = size >= 16 && Le(contents, offset, 4) == 40
                           ? static_cast<uint16_t>(Le(contents, offset + 14, 2))
                           : 1;
      images.push_back(std::move(image));
      continue;
    }
    image.data.assign(contents.begin() + offset, contents.begin() + offset + size);
    // Many icon files leave planes and depth 0 in the directory; the image's header has them.
    if ((image.planes == 0 || image.bitCount == 0) && size >= 16 && Le(contents, offset, 4) == 40) {
      if (image.planes == 0)
        image.planes = static_cast<uint16_t>(Le(contents, offset + 12, 2));
      if (image.bitCount == 0)
        image.bitCount = static_cast<uint16_t>(Le(contents, offset + 14, 2));
    }
    images.push_back(std::move(image));
  }
  return images;
}

// ids runs parallel to images and must be at least as long. Entries take 14 bytes here, not the 16
// of a file, because a 2-byte id replaces the 4-byte file offset.
std::vector<uint8_t> IconGroup(const std::vector<IconImage> &images, const std::vector<uint16_t> &ids,
                               bool cursor)
{
  CByteWriter out;
  out.U16(0);
  out.U16(cursor ? 2 : 1);
  out.U16(static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage &image = images[i];
    if (cursor) {
      // Width and the doubled height (the image and its mask) as 16-bit values.
      out.U16(image.width ? image.width : 256);
      out.U16(static_cast<uint16_t>((image.height ? image.height : 256) * 2));
      out.U16(image.planes);
      out.U16(image.bitCount);
      // For a cursor this size includes the 4 hotspot bytes that IconImages put before the image.
      out.U32(static_cast<uint32_t>(image.data.size()));
      out.U16(ids[i]);
      continue;
    }
    out.U8(image.width);
    out.U8(image.height);
    out.U8(image.colourCount);
    out.U8(0);
    out.U16(image.planes);
    out.U16(image.bitCount);
    out.U32(static_cast<uint32_t>(image.data.size()));
    out.U16(ids[i]);
  }
  return out.Take();
}

} // namespace aur::rc
