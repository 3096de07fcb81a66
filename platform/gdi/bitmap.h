// Bitmaps: device-dependent bitmaps (1 or 32 bits per pixel) and DIB sections, whose pixels
// the caller reaches directly.
#pragma once

#include "dib_format.h"
#include "gdi_object.h"
#include "pixel_surface.h"

#include <memory>

namespace aur::platform::gdi {

class Bitmap : public GdiObject
{
public:
  explicit Bitmap(std::shared_ptr<Surface> surface) : GdiObject(OBJ_BITMAP), surface(std::move(surface)) {}

  std::shared_ptr<Surface> surface;
  // A DIB section: its header as created (the height keeps its sign) and its masks.
  bool dibSection{false};
  BITMAPINFOHEADER dibHeader{};
  DWORD bitfields[3]{0, 0, 0};
  // The memory DC it is selected into.
  HDC owner{nullptr};

  int Width() const { return surface->Width(); }
  int Height() const { return surface->Height(); }
  int Describe(int size, void *buffer) const override;
};

// A new handle for a bitmap over the surface (null for a null surface).
HBITMAP InsertBitmap(std::shared_ptr<Surface> surface);
// A new handle for a DIB section over a surface laid out as the DIB says.
HBITMAP InsertDibSection(std::shared_ptr<Surface> surface, const DibInfo &info);
// A device bitmap of the display's format, or monochrome.
std::shared_ptr<Surface> CreateDeviceSurface(int width, int height, bool mono);
// A copy of a surface's pixels and colour table.
std::shared_ptr<Surface> CopySurface(const Surface &source);
// The 1x1 monochrome bitmap a memory DC starts with.
std::shared_ptr<Bitmap> DefaultBitmap();

} // namespace aur::platform::gdi
