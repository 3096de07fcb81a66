// Bitmap and icon data as resources and files hold it: packed DIBs (RT_BITMAP, the bytes of a
// .bmp file after its 14-byte header), icon and cursor directories (RT_GROUP_ICON and
// RT_GROUP_CURSOR, .ico and .cur files) and their images (a DIB with its AND mask, or a PNG).
// Every length is checked against the data: malformed input gives an empty result.
#pragma once

#include "dib_format.h"
#include "icon.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace aur::platform::gdi {

struct PackedDib
{
  DibInfo info;
  std::shared_ptr<Surface> surface; // in the DIB's own format, top-down
};

// A packed DIB: header, colour table and bits.
bool DecodePackedDib(const uint8_t *data, size_t size, PackedDib &out);
// A .bmp file: its file header, then a packed DIB whose bits start at bfOffBits.
bool DecodeBmpFile(const uint8_t *data, size_t size, PackedDib &out);

struct IconEntry
{
  int width{0};
  int height{0};
  int colourCount{0};
  int bitCount{0};
  uint32_t bytes{0};
  // The RT_ICON or RT_CURSOR id (directories of resources), or the file offset (files).
  uint32_t location{0};
  POINT hotspot{0, 0}; // cursor files
};

// RT_GROUP_ICON / RT_GROUP_CURSOR data.
bool ParseIconGroup(const uint8_t *data, size_t size, bool cursor, std::vector<IconEntry> &out);
// An .ico or .cur file's directory; cursor tells which it was.
bool ParseIconFile(const uint8_t *data, size_t size, std::vector<IconEntry> &out, bool &cursor);
// The entry that suits a size best: the closest size, then the most colours.
size_t ChooseIconEntry(const std::vector<IconEntry> &entries, int width, int height);

// One image of an icon or cursor (without a cursor resource's hotspot prefix).
std::shared_ptr<IconObject> DecodeIconImage(const uint8_t *data, size_t size, bool isIcon, POINT hotspot);

} // namespace aur::platform::gdi
