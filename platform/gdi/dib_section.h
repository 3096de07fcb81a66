// The picture buffer that image decoders, the web view and the video renderer paint into: a
// 32-bit DIB whose rows run from the top, one DWORD 0x00RRGGBB a pixel, rows without padding.
#pragma once

#include <windows.h>

namespace aur::platform::gdi {

// The header of such a DIB of that size, for CreateDIBSection, GetDIBits and SetDIBits.
inline BITMAPINFO TopDownDibInfo(int width, int height)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A DIB section of that kind, its pixels in *bits; null, and *bits null, when it cannot be made.
inline HBITMAP CreateTopDownDibSection(HDC dc, int width, int height, void **bits)
{
  const BITMAPINFO info = TopDownDibInfo(width, height);
  return ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

} // namespace aur::platform::gdi
