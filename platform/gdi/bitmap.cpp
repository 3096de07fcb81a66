/*
 * Wraps pixel surfaces as GDI bitmap objects, registers them for a handle, and answers size and
 * format queries about them. Device bitmaps and DIB sections share one class; the dibSection flag,
 * set after construction, decides which header fields are kept and reported. The object shares
 * ownership of its surface, so the pixels live at least as long as the object does.
 */
#include "bitmap.h"

#include <cstring>

namespace aur::platform::gdi {

namespace {

// Device bitmaps keep rows word-aligned, as GetBitmapBits and BITMAP::bmWidthBytes show them.
LONG DeviceRowBytes(int width, int bpp)
{
  // Rounds the bits up to whole 16-bit words: 10 pixels at 1 bpp give 25 / 16 = 1 word, or 2
  // bytes.
  return static_cast<LONG>(((static_cast<size_t>(width) * bpp + 15) / 16) * 2);
}

} // namespace

int Bitmap::Describe(int size, void *buffer) const
{
  // A null buffer asks for the size needed and ignores the size argument.
  if (!buffer)
    return dibSection ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
  if (size < static_cast<int>(sizeof(BITMAP)))
    return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = surface->Width();
  bm.bmHeight = surface->Height();
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(surface->Bpp());
  // Only a DIB section exposes its memory and true stride. For a device bitmap bmBits stays null.
  if (dibSection) {
    bm.bmWidthBytes = static_cast<LONG>(surface->Stride());
    bm.bmBits = surface->Memory();
  } else {
    bm.bmWidthBytes = DeviceRowBytes(surface->Width(), surface->Bpp());
  }
  // A DIB section asked with a buffer too small for DIBSECTION still gets the BITMAP part, and the
  // return value tells which was written.
  if (dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = dibHeader;
    ds.dsBitfields[0] = bitfields[0];
    ds.dsBitfields[1] = bitfields[1];
    ds.dsBitfields[2] = bitfields[2];
    std::memcpy(buffer, &ds, sizeof(ds));
    return sizeof(DIBSECTION);
  }
  std::memcpy(buffer, &bm, sizeof(bm));
  return sizeof(BITMAP);
}

HBITMAP InsertBitmap(std::shared_ptr<Surface> surface)
{
  if (!surface)
    return nullptr;
  return static_cast<HBITMAP>(InsertObject(std::make_shared<Bitmap>(std::move(surface))));
}

HBITMAP InsertDibSection(std::shared_ptr<Surface> surface, const DibInfo &info)
{
  if (!surface)
    return nullptr;
  auto bitmap = std::make_shared<Bitmap>(surface);
  bitmap->dibSection = true;
  BITMAPINFOHEADER &h = bitmap->dibHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = info.width;
  // The sign records row order: a top-down section of 20 rows is stored as -20.
  h.biHeight = surface->BottomUp() ? info.height : -info.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(info.bpp);
  h.biCompression = (info.compression == BI_BITFIELDS) ? BI_BITFIELDS : BI_RGB;
  h.biSizeImage = static_cast<DWORD>(info.ImageBytes());
  h.biClrUsed = info.bpp <= 8 ? static_cast<DWORD>(info.colours.size()) : 0;
  if (info.bpp == 16 || info.bpp == 32)
    for (int k = 0; k < 3; ++k)
      bitmap->bitfields[k] = info.masks[k];
  return static_cast<HBITMAP>(InsertObject(bitmap));
}

std::shared_ptr<Surface> CreateDeviceSurface(int width, int height, bool mono)
{
  return Surface::Create(width, height, mono ? 1 : 32);
}

std::shared_ptr<Surface> CopySurface(const Surface &source)
{
  // Creating the copy with the same size, depth and row order gives it the same memory layout, so
  // one memcpy of the whole block is enough.
  std::shared_ptr<Surface> copy =
      Surface::Create(source.Width(), source.Height(), source.Bpp(), source.BottomUp());
  if (!copy)
    return nullptr;
  std::memcpy(copy->Memory(), source.Memory(), source.ByteSize());
  copy->Palette() = source.Palette();
  copy->SetMasks(source.Masks()[0], source.Masks()[1], source.Masks()[2]);
  return copy;
}

std::shared_ptr<Bitmap> DefaultBitmap()
{
  // Built once on first use. The heap-held pointer is never deleted, so the bitmap also outlasts
  // static destructors.
  static std::shared_ptr<Bitmap> *bitmap = [] {
    auto *b = new std::shared_ptr<Bitmap>(std::make_shared<Bitmap>(Surface::Create(1, 1, 1)));
    InsertStockObject(*b);
    return b;
  }();
  return *bitmap;
}

} // namespace aur::platform::gdi
