// Bitmap and icon data reach the image loader from resources and from files: any bytes must
// decode or be refused, never crash, hang or read outside the input.
#include "platform/gdi/image_files.h"
#include "platform/gdi/png_codec.h"

#include <atlimage.h>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace aur::platform::gdi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  PackedDib dib;
  DecodePackedDib(data, size, dib);
  DecodeBmpFile(data, size, dib);
  DecodeIconImage(data, size, true, POINT{0, 0});
  ReadPng(data, size);
  std::vector<IconEntry> entries;
  bool cursor = false;
  if (ParseIconFile(data, size, entries, cursor)) {
    const IconEntry &e = entries[ChooseIconEntry(entries, 32, 32)];
    DecodeIconImage(data + e.location, e.bytes, !cursor, e.hotspot);
  }
  ParseIconGroup(data, size, false, entries);
  ParseIconGroup(data, size, true, entries);
  // The image class decodes PNG, BMP and ICO data into a picture it can draw.
  ATL::CImage image;
  if (image.LoadFromMemory(data, size) == S_OK) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    image.Draw(dc, 0, 0, 8, 8, 0, 0, image.GetWidth(), image.GetHeight());
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
  }
  return 0;
}
