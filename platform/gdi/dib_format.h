// Device-independent bitmaps: the BITMAPINFO of a caller or a file, and moving pixels
// between DIB rows and surfaces.
//
// Everything that reads a header or bits from outside checks it against the sizes it is
// given; callers that pass Windows-style pointers without sizes give SIZE_MAX, as Windows
// trusts them too.
#pragma once

#include "pixel_surface.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace aur::platform::gdi {

struct DibInfo
{
  int width{0};
  int height{0}; // rows, positive
  bool topDown{false};
  int bpp{0};
  DWORD compression{BI_RGB};
  // For BI_BITFIELDS and the default 16 and 32-bit layouts.
  uint32_t masks[3]{0, 0, 0};
  uint32_t alphaMask{0};
  std::vector<RGBQUAD> colours;
  // Bytes of the header with its masks and colour table.
  size_t headerBytes{0};
  DWORD sizeImage{0};

  size_t Stride() const { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }
  size_t ImageBytes() const { return Stride() * static_cast<size_t>(height); }
};

// Reads a BITMAPINFOHEADER, BITMAPV4/V5HEADER or BITMAPCOREHEADER with what follows it.
// available: the bytes readable from info. DIB_PAL_COLORS tables are taken as grey indices.
bool ParseDibInfo(const void *info, size_t available, UINT usage, DibInfo &out);

// Decodes DIB bits into the surface, which has the DIB's size. Rows of BI_RGB and
// BI_BITFIELDS images are start .. start + lines - 1 counted from the bottom (from the top
// for a top-down DIB), as SetDIBits numbers them; compressed images are always whole.
// Returns the rows written, or -1 when the bits are too short or malformed.
int DecodeDibBits(const DibInfo &info, const uint8_t *bits, size_t available, Surface &target, int start,
                  int lines);

// Encodes rows of the surface into the DIB format (BI_RGB or BI_BITFIELDS; 1 to 32 bits).
int EncodeDibBits(const Surface &source, const DibInfo &info, uint8_t *bits, int start, int lines);

// A surface in the DIB's own format (bits per pixel, colour table, masks), top-down.
std::shared_ptr<Surface> SurfaceForDib(const DibInfo &info);

// The colour table GetDIBits fills in for a bit depth of 8 or less, taken from the source
// when it has a table of that depth.
std::vector<RGBQUAD> DefaultColourTable(int bpp, const Surface &source);

} // namespace aur::platform::gdi
