/*
 * Converts between surfaces and PNG data through libpng's simplified API. Both save functions and
 * WritePng end in WriteRegion, which turns each pixel into RGB or RGBA bytes and writes them out,
 * whatever the surface's depth. ReadPng goes the other way and decodes straight into the memory of
 * a new 32-bit surface.
 */
#include "png_codec.h"

#include "bitmap.h"
#include "device_context.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <unistd.h>
#include <vector>

namespace aur::platform::gdi {

bool IsPng(const uint8_t *data, size_t size)
{
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

namespace {

bool WriteRegion(const Surface &s, const RECT &area, const std::string &path, bool withAlpha)
{
  const int w = area.right - area.left, h = area.bottom - area.top;
  // Also catches the inverted rectangle that SaveDcAsPng's clipping yields when the DC lies wholly
  // outside the surface.
  if (w <= 0 || h <= 0)
    return false;
  const int channels = withAlpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    uint8_t *out = pixels.data() + static_cast<size_t>(y) * w * channels;
    for (int x = 0; x < w; ++x, out += channels) {
      const uint32_t v = s.Get(area.left + x, area.top + y);
      const COLORREF c = s.ToColour(v);
      out[0] = GetRValue(c);
      out[1] = GetGValue(c);
      out[2] = GetBValue(c);
      // Only 32-bit values carry alpha; other depths are written as opaque.
      if (withAlpha)
        out[3] = s.Bpp() == 32 ? static_cast<uint8_t>(v >> 24) : 255;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // Writing beside the target and then renaming keeps an existing file intact until the new one is
  // complete. Either failure removes the partial file.
  const std::string partial = path + ".part";
  if (!png_image_write_to_file(&image, partial.c_str(), 0, pixels.data(), 0, nullptr)) {
    unlink(partial.c_str());
    return false;
  }
  if (rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    return false;
  }
  return true;
}

} // namespace

bool WritePng(const Surface &surface, const std::string &path, bool withAlpha)
{
  return WriteRegion(surface, surface.Bounds(), path, withAlpha);
}

std::shared_ptr<Surface> ReadPng(const uint8_t *data, size_t size)
{
  if (!IsPng(data, size))
    return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size))
    return nullptr;
  // BGRA bytes in memory are 0xAARRGGBB as a little-endian value, so no conversion pass is needed.
  image.format = PNG_FORMAT_BGRA;
  std::shared_ptr<Surface> s;
  // The header has been read but no pixels yet, so an oversized image is refused before its memory
  // is allocated.
  if (image.width > 0 && image.height > 0 && image.width <= 4096 && image.height <= 4096)
    s = Surface::Create(static_cast<int>(image.width), static_cast<int>(image.height), 32);
  if (!s) {
    // A successful begin leaves libpng state behind, which must be released when the read is not
    // finished.
    png_image_free(&image);
    return nullptr;
  }
  if (!png_image_finish_read(&image, nullptr, s->Memory(), static_cast<png_int_32>(s->Stride()), nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return s;
}

bool SaveBitmapAsPng(HBITMAP bitmap, const std::string &path)
{
  std::shared_ptr<Bitmap> b = Find<Bitmap>(bitmap, OBJ_BITMAP);
  // Alpha is left out because GDI drawing stores 0 there, which would make the picture
  // transparent.
  return b && WritePng(*b->surface, path, false);
}

bool SaveDcAsPng(HDC hdc, const std::string &path)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc || !dc->Target())
    return false;
  Surface &s = *dc->Target();
  const RECT device = dc->DeviceRect();
  const POINT o = dc->DeviceOrigin();
  RECT area{device.left + o.x, device.top + o.y, device.right + o.x, device.bottom + o.y};
  const RECT b = s.Bounds();
  // WriteRegion reads pixels without checking bounds, so the area is cut to the surface first.
  area = RECT{std::max(area.left, b.left), std::max(area.top, b.top), std::min(area.right, b.right),
              std::min(area.bottom, b.bottom)};
  return WriteRegion(s, area, path, false);
}

} // namespace aur::platform::gdi
