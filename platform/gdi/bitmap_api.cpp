/*
 * Implements the GDI calls that create bitmaps and move pixels between them and caller memory. New
 * bitmaps get a 1-bit or 32-bit device surface, except DIB sections, which keep the layout the
 * caller describes. Pixel data takes one of two routes: word-aligned device rows go through
 * CopyDeviceRows, while DIB data is described by ParseDibInfo and converted by DecodeDibBits or
 * EncodeDibBits. Failures set the last error and return null or 0.
 */
#include "bitmap.h"
#include "device_context.h"
#include "dib_format.h"

#include <cstring>

using namespace aur::platform::gdi;

namespace {

// A bitmap compatible with a DC: monochrome for a memory DC that holds a monochrome bitmap
// (as a fresh one does), of the display's format otherwise.
bool CompatibleIsMono(HDC hdc, bool &mono)
{
  mono = false;
  // A null DC counts as the colour display. CreateDIBitmap wants the opposite and therefore tests
  // for null itself.
  if (!hdc)
    return true;
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  // False means the handle is not a DC, not that the bitmap is in colour.
  if (!dc)
    return false;
  if (dc->GetKind() == DeviceContext::Kind::Memory && dc->State().bitmap)
    mono = dc->State().bitmap->surface->Bpp() == 1;
  return true;
}

// Gives the row size callers see, which can differ from the surface's own stride: 17 pixels at 1
// bpp take 32 / 16 = 2 words, or 4 bytes.
size_t DeviceRowBytes(const Surface &s)
{
  return ((static_cast<size_t>(s.Width()) * s.Bpp() + 15) / 16) * 2;
}

// Copies word-aligned top-down device rows into the surface (or out of it).
void CopyDeviceRows(Surface &s, const uint8_t *in, uint8_t *out, size_t bytes)
{
  const size_t rowBytes = DeviceRowBytes(s);
  // Padding can make either row the longer one, so the shorter length keeps each copy within both.
  const size_t copy = std::min(rowBytes, s.Stride());
  for (int y = 0; y < s.Height(); ++y) {
    const size_t at = static_cast<size_t>(y) * rowBytes;
    if (at >= bytes)
      break;
    const size_t n = std::min(copy, bytes - at);
    if (in)
      std::memcpy(s.Row(y), in + at, n);
    else
      std::memcpy(out + at, s.Row(y), n);
  }
}

HBITMAP DefaultBitmapHandle()
{
  return static_cast<HBITMAP>(DefaultBitmap()->Handle());
}

} // namespace

extern "C" {

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void *lpBits)
{
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || nBitCount == 0 || nBitCount > 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A zero extent yields the shared 1x1 stock bitmap, not a new object.
  if (nWidth == 0 || nHeight == 0)
    return DefaultBitmapHandle();
  const bool mono = nBitCount == 1;
  std::shared_ptr<Surface> s = CreateDeviceSurface(nWidth, nHeight, mono);
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpBits) {
    // These depths already match the device surface, so rows are copied without conversion.
    if (mono || nBitCount == 32) {
      CopyDeviceRows(*s, static_cast<const uint8_t *>(lpBits), nullptr, DeviceRowBytes(*s) * nHeight);
    } else if (nBitCount == 24 || nBitCount == 16 || nBitCount == 8 || nBitCount == 4) {
      // Other depths become the display's: decode their word-aligned rows as a top-down DIB.
      DibInfo info;
      info.width = nWidth;
      info.height = nHeight;
      info.topDown = true;
      info.bpp = static_cast<int>(nBitCount);
      // 16-bit device rows are read as 5-5-5, with the top bit unused.
      if (nBitCount == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
      }
      if (nBitCount <= 8)
        info.colours = DefaultColourTable(static_cast<int>(nBitCount), *s);
      // Input rows are aligned to 2 bytes but DIB rows to 4, so each row is moved to its new
      // offset. Three pixels at 24 bpp take 10 bytes in the input and 12 in the DIB; the vector
      // starts zeroed, so the padding is 0.
      const size_t inRow = ((static_cast<size_t>(nWidth) * nBitCount + 15) / 16) * 2;
      std::vector<uint8_t> rows(info.ImageBytes());
      for (int y = 0; y < nHeight; ++y)
        std::memcpy(rows.data() + y * info.Stride(), static_cast<const uint8_t *>(lpBits) + y * inRow, inRow);
      DecodeDibBits(info, rows.data(), rows.size(), *s, 0, nHeight);
    }
  }
  return InsertBitmap(s);
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP *pbm)
{
  if (!pbm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
  bool mono = false;
  // The DC is checked before the extents, so an invalid handle is reported even when the size is
  // wrong too.
  if (!CompatibleIsMono(hdc, mono)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cx == 0 || cy == 0)
    return DefaultBitmapHandle();
  std::shared_ptr<Surface> s = CreateDeviceSurface(cx, cy, mono);
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return InsertBitmap(s);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits, HANDLE hSection,
                                DWORD offset)
{
  (void)hdc;
  (void)offset;
  // Cleared before any check, so the caller finds null after a failure.
  if (ppvBits)
    *ppvBits = nullptr;
  DibInfo info;
  // File mappings are refused, and so are compressed formats, since the caller addresses the
  // pixels directly. SIZE_MAX stands for the unknown length of the caller's structure.
  if (hSection || !ParseDibInfo(pbmi, SIZE_MAX, usage, info) ||
      (info.compression != BI_RGB && info.compression != BI_BITFIELDS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Surface> s = SurfaceForDib(info);
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HBITMAP handle = InsertDibSection(s, info);
  // The address points into the surface that the new bitmap object keeps alive, so it is valid
  // only while that bitmap exists.
  if (ppvBits && handle)
    *ppvBits = s->Memory();
  return handle;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *pbmih, DWORD flInit, const void *pjBits,
                              const BITMAPINFO *pbmi, UINT iUsage)
{
  // Only the header's size counts here: the colour table, if any, comes with pbmi.
  if (!pbmih || (pbmih->biSize < sizeof(BITMAPINFOHEADER) && pbmih->biSize != sizeof(BITMAPCOREHEADER))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int width, height;
  // The old core header has 16-bit unsigned dimensions at other offsets, so it must be read
  // through its own type; it has no negative, top-down heights.
  if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
    const BITMAPCOREHEADER *core = reinterpret_cast<const BITMAPCOREHEADER *>(pbmih);
    width = core->bcWidth;
    height = core->bcHeight;
  } else {
    width = pbmih->biWidth;
    height = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  }
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Without a DC the bitmap is monochrome, as on Windows.
  bool mono = true;
  if (hdc && !CompatibleIsMono(hdc, mono)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::shared_ptr<Surface> s = CreateDeviceSurface(width, height, mono);
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // pbmi describes the supplied bits and is parsed only when there are bits to decode. On failure
  // the surface is released with its last pointer, as no handle has been made yet.
  if ((flInit & CBM_INIT) && pjBits) {
    DibInfo info;
    if (!ParseDibInfo(pbmi, SIZE_MAX, iUsage, info)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    DecodeDibBits(info, static_cast<const uint8_t *>(pjBits), SIZE_MAX, *s, 0, info.height);
  }
  return InsertBitmap(s);
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                     UINT usage)
{
  (void)hdc;
  std::shared_ptr<Bitmap> bitmap = Find<Bitmap>(hbm, OBJ_BITMAP);
  if (!bitmap || !lpbmi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Surface &s = *bitmap->surface;
  BITMAPINFOHEADER &h = lpbmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) && h.biSize != sizeof(BITMAPCOREHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (h.biSize == sizeof(BITMAPCOREHEADER)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // The first step of the usual two-call pattern: a zero bit count with no buffer asks for the
  // format. Only the header is written, so the caller needs no room for masks or colours.
  if (!lpvBits && h.biBitCount == 0) {
    // The bitmap's own format, without a colour table.
    h.biWidth = s.Width();
    h.biHeight = s.Height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.Bpp());
    h.biCompression = (s.Bpp() == 16 || s.Bpp() == 32) ? BI_BITFIELDS : BI_RGB;
    // DIB rows are padded to 4 bytes: 10 pixels at 1 bpp take (10 + 31) / 32 * 4 = 4 bytes, so 3
    // rows take 12.
    h.biSizeImage =
        static_cast<DWORD>(((static_cast<size_t>(s.Width()) * s.Bpp() + 31) / 32) * 4 * s.Height());
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    return s.Height();
  }
  if (h.biCompression == BI_BITFIELDS && h.biBitCount != 16 && h.biBitCount != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (h.biCompression == BI_BITFIELDS) {
    // Only the layouts the display uses are produced.
    DWORD *masks = reinterpret_cast<DWORD *>(lpbmi->bmiColors);
    if (h.biBitCount == 16) {
      masks[0] = 0xF800;
      masks[1] = 0x07E0;
      masks[2] = 0x001F;
    } else {
      masks[0] = 0x00FF0000;
      masks[1] = 0x0000FF00;
      masks[2] = 0x000000FF;
    }
  }
  if (h.biBitCount <= 8 && h.biBitCount > 0) {
    const std::vector<RGBQUAD> table = DefaultColourTable(h.biBitCount, s);
    // Never writes more than the depth can index: 16 entries at 4 bits, 256 at 8. The caller's
    // structure must have that room.
    const size_t n = std::min<size_t>(table.size(), size_t{1} << h.biBitCount);
    std::memcpy(lpbmi->bmiColors, table.data(), n * sizeof(RGBQUAD));
    // Lowered so that the header does not claim colours that were not written.
    if (h.biClrUsed > n)
      h.biClrUsed = static_cast<DWORD>(n);
  }
  DibInfo info;
  if (!ParseDibInfo(lpbmi, SIZE_MAX, usage, info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  h.biSizeImage = static_cast<DWORD>(info.ImageBytes());
  // With a format given but no buffer, the call only completes the header, including biSizeImage.
  if (!lpvBits)
    return s.Height();
  // Values above 0x7FFFFFFF would turn negative as int, so start and cLines are capped first.
  return EncodeDibBits(s, info, static_cast<uint8_t *>(lpvBits),
                       static_cast<int>(std::min<UINT>(start, 0x7FFFFFFF)),
                       static_cast<int>(std::min<UINT>(cLines, 0x7FFFFFFF)));
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void *lpBits,
                     const BITMAPINFO *lpbmi, UINT ColorUse)
{
  (void)hdc;
  std::shared_ptr<Bitmap> bitmap = Find<Bitmap>(hbm, OBJ_BITMAP);
  DibInfo info;
  if (!bitmap || !lpBits || !ParseDibInfo(lpbmi, SIZE_MAX, ColorUse, info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The length of the caller's buffer is unknown, hence SIZE_MAX; it must hold all the rows that
  // lpbmi and cLines describe.
  const int n = DecodeDibBits(info, static_cast<const uint8_t *>(lpBits), SIZE_MAX, *bitmap->surface,
                              static_cast<int>(std::min<UINT>(start, 0x7FFFFFFF)),
                              static_cast<int>(std::min<UINT>(cLines, 0x7FFFFFFF)));
  // A negative result from the decoder is reported as no lines set.
  return n < 0 ? 0 : n;
}

LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits)
{
  std::shared_ptr<Bitmap> bitmap = Find<Bitmap>(hbit, OBJ_BITMAP);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Surface &s = *bitmap->surface;
  const size_t total = DeviceRowBytes(s) * s.Height();
  // A null buffer asks for the total size: 3 rows of 10 pixels at 1 bpp give 6 bytes.
  if (!lpvBits)
    return static_cast<LONG>(total);
  if (cb <= 0)
    return 0;
  const size_t n = std::min(total, static_cast<size_t>(cb));
  // Cleared first because CopyDeviceRows may write less than a full row when the surface stride is
  // the shorter, and those bytes must not be left undefined.
  std::memset(lpvBits, 0, n);
  CopyDeviceRows(s, nullptr, static_cast<uint8_t *>(lpvBits), n);
  return static_cast<LONG>(n);
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void *pvBits)
{
  std::shared_ptr<Bitmap> bitmap = Find<Bitmap>(hbm, OBJ_BITMAP);
  if (!bitmap || !pvBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Surface &s = *bitmap->surface;
  // Extra input is ignored, and short input changes only the leading rows.
  const size_t n = std::min(DeviceRowBytes(s) * s.Height(), static_cast<size_t>(cb));
  CopyDeviceRows(s, static_cast<const uint8_t *>(pvBits), nullptr, n);
  return static_cast<LONG>(n);
}

} // extern "C"
