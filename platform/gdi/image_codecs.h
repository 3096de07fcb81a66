// The picture formats the image class reads beside PNG, BMP and ICO: JPEG, GIF (its first
// frame) and TIFF, through the system's libraries. Each decoder answers false for data that is
// not its format or is damaged, and refuses pictures too large to hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aur::platform::gdi {

struct DecodedPicture
{
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels; // top-down 0xAARRGGBB, straight alpha
  bool alpha = false;           // some pixel is not opaque
};

bool IsJpeg(const uint8_t *data, size_t size);
bool IsGif(const uint8_t *data, size_t size);
bool IsTiff(const uint8_t *data, size_t size);

bool ReadJpeg(const uint8_t *data, size_t size, DecodedPicture &out);
bool ReadGif(const uint8_t *data, size_t size, DecodedPicture &out);
bool ReadTiff(const uint8_t *data, size_t size, DecodedPicture &out);

} // namespace aur::platform::gdi
