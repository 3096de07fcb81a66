// The shell's colour helpers: conversions between RGB and hue, luminance and saturation on the
// 0 to 240 scale, in integer arithmetic with rounding at each division.
#include "shlwapi.h"
#include "windows.h"

#include <algorithm>

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
// The hue reported for greys, where hue has no meaning.
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// One channel of the conversion back: m1 and m2 are the two extremes of the colour.
int HueToChannel(int m1, int m2, int hue)
{
  // Callers pass a hue moved by up to a third of the circle either way, so it is first wrapped
  // back: -80 becomes 160.
  if (hue < 0)
    hue += kHlsMax;
  if (hue > kHlsMax)
    hue -= kHlsMax;
  // The channel climbs from m1 to m2 over the first sixth of the circle, stays at m2 up to the
  // half, falls back by two thirds and then rests at m1. The added 20 is half the divisor 40, for
  // rounding.
  if (hue < kHlsMax / 6)
    return m1 + ((m2 - m1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2)
    return m2;
  if (hue < kHlsMax * 2 / 3)
    return m1 + ((m2 - m1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return m1;
}

// Scales 0 to 240 up to 0 to 255, rounding to nearest: 120 gives 30720 / 240 = 128. The clamp
// catches values pushed outside the range by out-of-range input.
int ToByte(int channel)
{
  return std::clamp((channel * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
}

} // namespace

extern "C" {

// Pure red shows the path: sum and delta are both 255, luminance is 61455 / 510 = 120, saturation
// 240 and hue 40 - 40 = 0. Null output pointers are skipped.
void WINAPI ColorRGBToHLS(COLORREF clrRGB, WORD *pwHue, WORD *pwLuminance, WORD *pwSaturation)
{
  const int r = GetRValue(clrRGB), g = GetGValue(clrRGB), b = GetBValue(clrRGB);
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  const int sum = high + low, delta = high - low;
  const int luminance = (sum * kHlsMax + kRgbMax) / (2 * kRgbMax);
  int hue = kUndefinedHue, saturation = 0;
  if (delta != 0) {
    // Neither divisor can be zero, because a nonzero delta rules out both black and white.
    if (luminance <= kHlsMax / 2)
      saturation = (delta * kHlsMax + sum / 2) / sum;
    else
      saturation = (delta * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    const int dr = ((high - r) * (kHlsMax / 6) + delta / 2) / delta;
    const int dg = ((high - g) * (kHlsMax / 6) + delta / 2) / delta;
    const int db = ((high - b) * (kHlsMax / 6) + delta / 2) / delta;
    // The strongest channel picks the third of the circle; on a tie red goes before green and
    // green before blue.
    if (r == high)
      hue = db - dg;
    else if (g == high)
      hue = kHlsMax / 3 + dr - db;
    else
      hue = kHlsMax * 2 / 3 + dg - dr;
    // Reds leaning to blue come out negative: (255, 0, 128) gives 20 - 40 = -20, which wraps to
    // 220.
    if (hue < 0)
      hue += kHlsMax;
    if (hue > kHlsMax)
      hue -= kHlsMax;
  }
  if (pwHue)
    *pwHue = static_cast<WORD>(hue);
  if (pwLuminance)
    *pwLuminance = static_cast<WORD>(luminance);
  if (pwSaturation)
    *pwSaturation = static_cast<WORD>(saturation);
}

COLORREF WINAPI ColorHLSToRGB(WORD wHue, WORD wLuminance, WORD wSaturation)
{
  const int hue = wHue, luminance = wLuminance, saturation = wSaturation;
  // Greys need no hue, and a luminance above 240 is held at white.
  if (saturation == 0) {
    const int grey = std::min(luminance * kRgbMax / kHlsMax, kRgbMax);
    return RGB(grey, grey, grey);
  }
  // For luminance 120 and saturation 240, m2 is 240 and m1 is 0, so hue 0 gives back pure red.
  const int m2 = luminance <= kHlsMax / 2
                     ? (luminance * (kHlsMax + saturation) + kHlsMax / 2) / kHlsMax
                     : luminance + saturation - (luminance * saturation + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * luminance - m2;
  return RGB(ToByte(HueToChannel(m1, m2, hue + kHlsMax / 3)), ToByte(HueToChannel(m1, m2, hue)),
             ToByte(HueToChannel(m1, m2, hue - kHlsMax / 3)));
}

COLORREF WINAPI ColorAdjustLuma(COLORREF clrRGB, int n, BOOL fScale)
{
  // Returning early spares an unchanged colour the rounding of a trip through HLS and back.
  if (n == 0)
    return clrRGB;
  WORD hue = 0, luminance = 0, saturation = 0;
  ColorRGBToHLS(clrRGB, &hue, &luminance, &saturation);
  int adjusted = luminance;
  // Without fScale, n alone sets the luminance in thousandths of 240. With it, n covers that share
  // of the way to white or black: from 120, 500 gives 180 and -500 gives 60.
  if (!fScale)
    adjusted = MulDiv(n, kHlsMax, 1000);
  else if (n > 0)
    adjusted += MulDiv(kHlsMax - luminance, n, 1000);
  else
    adjusted += MulDiv(luminance, n, 1000);
  adjusted = std::clamp(adjusted, 0, kHlsMax);
  return ColorHLSToRGB(hue, static_cast<WORD>(adjusted), saturation);
}

} // extern "C"
