/*
 * Runs bitmaps through a chain of pixel filters and builds monochrome masks. ProcessBitmap reads
 * the source as a top-down array of 32-bit pixels, passes it through each processor in order, with
 * the output of one becoming the input of the next, and writes the last result to a new
 * screen-compatible bitmap. Pixels of the key colour stand for transparent areas, so several
 * processors copy them unchanged, and the buffers are filled with that colour before each step.
 */
#include "ui/core/bitmap_processor.h"

#include "framework/screen_dc.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <shlwapi.h>

namespace BmpUtils {

namespace {

constexpr COLORREF kKeyColour = RGB(0, 255, 255);

bool BitmapSize(HBITMAP bitmap, int &width, int &height)
{
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
    return false;
  width = info.bmWidth;
  height = info.bmHeight;
  return true;
}

std::unique_ptr<CPixel[]> NewPixels(size_t count)
{
  // The nothrow form returns null when memory runs out, so callers test the pointer and report
  // failure instead of handling an exception.
  return std::unique_ptr<CPixel[]>(new (std::nothrow) CPixel[count]);
}

size_t PixelCount(int width, int height)
{
  // Both sides are widened before the multiplication, so the product is not computed in int. An
  // empty or negative size gives 0, which makes the pixel loops do nothing.
  return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

} // namespace

// --- Pixels

CPixel CPixel::ToGrey() const
{
  // The weights 3, 6 and 1 add up to 10, so the result stays within a byte. Red 200, green 100 and
  // blue 50 give 1250 / 10 = 125.
  const BYTE grey = static_cast<BYTE>((3 * red + 6 * green + blue) / 10);
  return CPixel(grey, grey, grey, alpha);
}

CPixel CPixel::AdjustLuma(int amount) const
{
  // With TRUE, ColorAdjustLuma shifts the luminance by the amount in tenths of a percent of the
  // full range, so 50 means 5 percent brighter. A COLORREF carries no alpha, which is why it is
  // copied back afterwards.
  CPixel adjusted(ColorAdjustLuma(ToColorRef(), amount, TRUE));
  adjusted.alpha = alpha;
  return adjusted;
}

// --- Processors

bool CImageProcessor::Process(const CPixel *source, int sourceWidth, int sourceHeight, CPixel *destination,
                              int destinationWidth, int destinationHeight)
{
  (void)sourceWidth;
  (void)sourceHeight;
  if (!source || !destination)
    return false;
  // The count comes from the destination size, so the source must hold at least that many pixels.
  std::copy_n(source, PixelCount(destinationWidth, destinationHeight), destination);
  return true;
}

void CImageProcessor::SetKeyColour(COLORREF colour)
{
  m_keyEnabled = 1;
  m_keyRed = GetRValue(colour);
  m_keyGreen = GetGValue(colour);
  m_keyBlue = GetBValue(colour);
}

bool CImageProcessor::IsKeyColour(const CPixel &pixel) const
{
  // Alpha takes no part in the comparison, and nothing matches until SetKeyColour has been called.
  return m_keyEnabled != 0 && pixel.red == m_keyRed && pixel.green == m_keyGreen && pixel.blue == m_keyBlue;
}

bool CGrayScaleProcessor::Process(const CPixel *source, int width, int height, CPixel *destination, int, int)
{
  if (!source || !destination)
    return false;
  for (size_t i = 0, n = PixelCount(width, height); i < n; ++i)
    destination[i] = IsKeyColour(source[i]) ? source[i] : source[i].ToGrey().WithAlpha(0);
  return true;
}

bool CLuminanceProcessor::Process(const CPixel *source, int width, int height, CPixel *destination, int, int)
{
  if (!source || !destination)
    return false;
  for (size_t i = 0, n = PixelCount(width, height); i < n; ++i)
    destination[i] = IsKeyColour(source[i]) ? source[i] : source[i].AdjustLuma(m_amount).WithAlpha(255);
  return true;
}

bool CLuminanceProcessor32::Process(const CPixel *source, int width, int height, CPixel *destination, int,
                                    int)
{
  if (!source || !destination)
    return false;
  // Unlike CLuminanceProcessor, this keeps each pixel's alpha and makes no exception for the key
  // colour, so key-coloured pixels are changed too.
  for (size_t i = 0, n = PixelCount(width, height); i < n; ++i)
    destination[i] = source[i].AdjustLuma(m_amount);
  return true;
}

bool CAlphaProcessor::Process(const CPixel *source, int width, int height, CPixel *destination, int, int)
{
  if (!source || !destination)
    return false;
  for (size_t i = 0, n = PixelCount(width, height); i < n; ++i)
    destination[i] = source[i].WithAlpha(static_cast<BYTE>(m_alpha & 0xFF));
  return true;
}

bool COverlayProcessor::Process(const CPixel *source, int width, int height, CPixel *destination, int, int)
{
  int overlayWidth = 0, overlayHeight = 0;
  // The overlay must match the image exactly, because both are walked with one index and no
  // scaling.
  if (!source || !destination || !BitmapSize(m_overlay, overlayWidth, overlayHeight) ||
      overlayWidth != width || overlayHeight != height)
    return false;
  // Read as 32 bits per pixel whatever the overlay's own depth, rows top-down.
  std::unique_ptr<CPixel[]> overlay = ReadPixels32(m_overlay);
  if (!overlay)
    return false;
  // The key colour is looked for in the overlay, not in the source: the image shows through there,
  // and overlay pixels replace it elsewhere.
  for (size_t i = 0, n = PixelCount(width, height); i < n; ++i)
    destination[i] = IsKeyColour(overlay[i]) ? source[i] : overlay[i];
  return true;
}

// --- Buffers

int Make32BitHeader(BITMAPINFOHEADER &header, HBITMAP bitmap)
{
  int width = 0, height = 0;
  if (!BitmapSize(bitmap, width, height))
    return 0;
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  // A negative height asks GDI for rows from the top down, so index 0 is the top left pixel. The
  // function still returns the positive height.
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so a 10 by 4 bitmap takes 10 * 4 * 4 = 160 bytes.
  header.biSizeImage = static_cast<DWORD>(width) * 4 * static_cast<DWORD>(height);
  return height;
}

std::unique_ptr<CPixel[]> ReadPixels32(HBITMAP bitmap)
{
  BITMAPINFO info{};
  const int height = Make32BitHeader(info.bmiHeader, bitmap);
  // If the bitmap's size cannot be read, the zeroed header gives a width of 0 and the count ends
  // the function here.
  const size_t count = PixelCount(info.bmiHeader.biWidth, height);
  if (count == 0)
    return nullptr;
  std::unique_ptr<CPixel[]> pixels = NewPixels(count);
  if (!pixels)
    return nullptr;
  aur::CScreenDC screen;
  if (!GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.get(), &info, DIB_RGB_COLORS))
    return nullptr;
  return pixels;
}

bool FillPixels(CPixel *buffer, int width, int height, COLORREF colour)
{
  if (!buffer)
    return false;
  if (width <= 0 || height <= 0)
    return true;
  buffer[0] = CPixel(colour);
  // The filled part doubles with each pass. For a width of 5, the passes copy 1, 2 and 1 pixels,
  // the last cut short by min. The same scheme then copies whole rows.
  for (int n = 1; n <= width; n *= 2)
    std::memcpy(buffer + n, buffer, sizeof(CPixel) * static_cast<size_t>(std::min(width - n, n)));
  const size_t row = static_cast<size_t>(width);
  for (int n = 1; n <= height; n *= 2)
    std::memcpy(buffer + row * static_cast<size_t>(n), buffer,
                sizeof(CPixel) * row * static_cast<size_t>(std::min(height - n, n)));
  return true;
}

bool ProcessBitmap(WTL::CBitmap &output, HBITMAP source, const std::vector<CImageProcessor *> &processors)
{
  int width = 0, height = 0;
  if (!BitmapSize(source, width, height))
    return false;
  std::unique_ptr<CPixel[]> input = ReadPixels32(source);
  if (!input)
    return false;
  const size_t count = PixelCount(width, height);
  std::unique_ptr<CPixel[]> result = NewPixels(count);
  if (!result)
    return false;
  FillPixels(result.get(), width, height, kKeyColour);
  for (size_t i = 0; i < processors.size(); ++i) {
    // From the second processor on, the previous result becomes the input. The refill ensures that
    // pixels a processor leaves unwritten read as transparent and not as leftovers of the step
    // before.
    if (i > 0) {
      std::copy_n(result.get(), count, input.get());
      FillPixels(result.get(), width, height, kKeyColour);
    }
    processors[i]->SetKeyColour(kKeyColour);
    processors[i]->Process(input.get(), width, height, result.get(), width, height);
  }
  aur::CScreenDC screen;
  HBITMAP made = CreateCompatibleBitmap(screen, width, height);
  if (made) {
    BITMAPINFO info{};
    Make32BitHeader(info.bmiHeader, made);
    // The new bitmap is not selected into any DC, as SetDIBits requires. On success output takes
    // ownership of it; otherwise it is deleted here.
    if (SetDIBits(screen, made, 0, static_cast<UINT>(height), result.get(), &info, DIB_RGB_COLORS))
      output.Attach(made);
    else
      DeleteObject(made);
  }
  return true;
}

bool CreateMask(HBITMAP bitmap, COLORREF colour, HBITMAP &mask)
{
  int width = 0, height = 0;
  BitmapSize(bitmap, width, height);
  HDC imageDC = CreateCompatibleDC(nullptr);
  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ previousImage = SelectObject(imageDC, bitmap);
  mask = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ previousMask = SelectObject(maskDC, mask);
  // When GDI copies from a colour DC to a monochrome one, pixels equal to the source's background
  // colour become 1 and the others 0. Setting that colour before the copy is what builds the mask.
  SetBkColor(imageDC, colour);
  BitBlt(maskDC, 0, 0, width, height, imageDC, 0, 0, SRCCOPY);
  SelectObject(maskDC, previousMask);
  SelectObject(imageDC, previousImage);
  DeleteDC(maskDC);
  DeleteDC(imageDC);
  return true;
}

} // namespace BmpUtils
