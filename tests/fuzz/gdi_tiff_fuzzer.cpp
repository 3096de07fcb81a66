// TIFF pictures reach the image control from files: any bytes must decode or be refused,
// never crash, hang or read outside the input.
#include "platform/gdi/image_codecs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  aur::platform::gdi::DecodedPicture picture;
  aur::platform::gdi::ReadTiff(data, size, picture);
  return 0;
}
