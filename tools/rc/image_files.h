// Bitmap and icon files as resources.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aur::rc {

// A .bmp file without its 14-byte file header, as RT_BITMAP holds it.
std::vector<uint8_t> BitmapResource(const std::string &contents, const SourcePosition &where);

struct IconImage
{
  std::vector<uint8_t> data; // one image, byte for byte (a cursor's with its hotspot first)
  uint8_t width = 0, height = 0, colourCount = 0;
  uint16_t planes = 0, bitCount = 0;
};

// The images of an .ico file, or with cursor of a .cur file, in file order.
std::vector<IconImage> IconImages(const std::string &contents, const SourcePosition &where,
                                  bool cursor = false);

// The RT_GROUP_ICON (or RT_GROUP_CURSOR) directory of the images under the RT_ICON (RT_CURSOR)
// ids given.
std::vector<uint8_t> IconGroup(const std::vector<IconImage> &images, const std::vector<uint16_t> &ids,
                               bool cursor = false);

} // namespace aur::rc
