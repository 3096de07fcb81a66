// Pixel processors that turn a bitmap into a derived bitmap pixel by pixel: grey and lightened
// images for disabled entries, opaque images for lists, overlays. Every processed image starts
// filled with the key colour RGB(0, 255, 255), which the key-aware processors leave alone.
// UI thread only.
#pragma once

#include <atlgdi.h>
#include <cstdint>
#include <memory>
#include <vector>
#include <windows.h>

namespace BmpUtils {

// One pixel in 32-bit DIB order.
struct CPixel
{
  BYTE blue = 0;
  BYTE green = 0;
  BYTE red = 0;
  BYTE alpha = 255;

  CPixel() = default;
  CPixel(BYTE r, BYTE g, BYTE b, BYTE a) : blue(b), green(g), red(r), alpha(a) {}
  explicit CPixel(COLORREF colour) : blue(GetBValue(colour)), green(GetGValue(colour)), red(GetRValue(colour))
  {
  }

  COLORREF ToColorRef() const { return RGB(red, green, blue); }
  // (3 red + 6 green + blue) / 10 in all three channels; alpha kept.
  CPixel ToGrey() const;
  // ColorAdjustLuma by amount (tenths of a percent, scaled); alpha kept.
  CPixel AdjustLuma(int amount) const;
  CPixel WithAlpha(BYTE a) const { return CPixel(red, green, blue, a); }
};
static_assert(sizeof(CPixel) == 4);

class CImageProcessor
{
public:
  CImageProcessor() = default;
  virtual ~CImageProcessor() = default;

  // Both buffers hold width x height pixels row after row. This base copies the source with
  // the destination's dimensions.
  virtual bool Process(const CPixel *source, int sourceWidth, int sourceHeight, CPixel *destination,
                       int destinationWidth, int destinationHeight);

  void SetKeyColour(COLORREF colour);
  // Alpha is not compared.
  bool IsKeyColour(const CPixel &pixel) const;

private:
  int32_t m_keyEnabled = 0;
  int32_t m_keyRed = 0;
  int32_t m_keyGreen = 0;
  int32_t m_keyBlue = 0;
};

// Non-key pixels become grey with alpha 0.
class CGrayScaleProcessor : public CImageProcessor
{
public:
  bool Process(const CPixel *source, int width, int height, CPixel *destination, int, int) override;
};

// Non-key pixels get their luminance adjusted, alpha 255.
class CLuminanceProcessor : public CImageProcessor
{
public:
  explicit CLuminanceProcessor(int32_t amount) : m_amount(amount) {}
  bool Process(const CPixel *source, int width, int height, CPixel *destination, int, int) override;

private:
  int32_t m_amount = 0;
};

// Every pixel gets its luminance adjusted, alpha kept.
class CLuminanceProcessor32 : public CImageProcessor
{
public:
  explicit CLuminanceProcessor32(int32_t amount) : m_amount(amount) {}
  bool Process(const CPixel *source, int width, int height, CPixel *destination, int, int) override;

private:
  int32_t m_amount = 0;
};

// Every pixel gets the alpha (its low 8 bits).
class CAlphaProcessor : public CImageProcessor
{
public:
  explicit CAlphaProcessor(int32_t alpha) : m_alpha(alpha) {}
  bool Process(const CPixel *source, int width, int height, CPixel *destination, int, int) override;

private:
  int32_t m_alpha = 255;
};

// The overlay's pixels, except where the overlay has the key colour. The overlay (32 bits per
// pixel, the source's size) stays the caller's.
class COverlayProcessor : public CImageProcessor
{
public:
  explicit COverlayProcessor(HBITMAP overlay) : m_overlay(overlay) {}
  bool Process(const CPixel *source, int width, int height, CPixel *destination, int, int) override;

private:
  HBITMAP m_overlay = nullptr;
};

// Runs the processors in order over the source's pixels (each after the first on the previous
// one's output) and hands the result to output, which owns it; the source is never changed.
// False for an unusable source or when no buffer can be had; a failure to make the output
// bitmap leaves output as it was.
bool ProcessBitmap(WTL::CBitmap &output, HBITMAP source, const std::vector<CImageProcessor *> &processors);

// The bitmap's pixels, top-down, or null.
std::unique_ptr<CPixel[]> ReadPixels32(HBITMAP bitmap);
// A top-down 32-bit header for the bitmap; returns its height, 0 when it cannot be read.
int Make32BitHeader(BITMAPINFOHEADER &header, HBITMAP bitmap);
bool FillPixels(CPixel *buffer, int width, int height, COLORREF colour);
// A one-bit mask: white where the bitmap has the colour, black elsewhere.
bool CreateMask(HBITMAP bitmap, COLORREF colour, HBITMAP &mask);

} // namespace BmpUtils
