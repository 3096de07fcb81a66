/*
 * Packs an RGB colour into hue, lightness and saturation bytes and unpacks it again.
 * AdjustColorHLS makes the whole trip, shifting the lightness and saturation bytes in between and
 * leaving the hue byte alone. Both directions truncate, so even zero percentages can return a
 * slightly different colour: pure green has lightness 127.5, which is stored as 127.
 */
#include "ui/core/colour_convert.h"

#include <algorithm>

DWORD RGBToHLS(COLORREF colour)
{
  const float r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const float high = std::max({r, g, b}), low = std::min({r, g, b});
  const float delta = high - low, sum = high + low;
  const float l = sum / 510.0f;
  float h = 0.0f, s = 0.0f;
  if (high != low) {
    const float rc = (high - r) / delta, gc = (high - g) / delta, bc = (high - b) / delta;
    // Channels that differ keep sum above 0 and below 510, so neither divisor can be zero.
    s = l <= 0.5f ? delta / sum : delta / (510.0f - sum);
    // Later tests win when channels tie.
    if (r == high)
      h = (6.0f + bc - gc) * 60.0f;
    if (g == high)
      h = (2.0f + rc - bc) * 60.0f;
    if (b == high)
      h = (4.0f + gc - rc) * 60.0f;
    if (h > 360.0f)
      h -= 360.0f;
  }
  // Pure green lies at 120 degrees and is stored as 120 * 255 / 360 = 85.
  const DWORD hue = static_cast<DWORD>(static_cast<int>(h * 255.0f / 360.0f)) & 0xFF;
  const DWORD lightness = static_cast<DWORD>(static_cast<int>(l * 255.0f)) & 0xFF;
  const DWORD saturation = static_cast<DWORD>(static_cast<int>(s * 255.0f)) & 0xFF;
  return hue | lightness << 8 | saturation << 16;
}

int HueToChannel(float t1, float t2, float hue)
{
  // HLSToRGB passes hues at most 120 degrees outside 0 to 360, so one turn is enough.
  if (hue > 360.0f)
    hue -= 360.0f;
  else if (hue < 0.0f)
    hue += 360.0f;
  float value = t1;
  if (hue < 60.0f)
    value = ((t2 - t1) * hue) / 60.0f + t1;
  else if (hue < 180.0f)
    value = t2;
  else if (hue < 240.0f)
    value = ((t2 - t1) * (240.0f - hue)) / 60.0f + t1;
  return static_cast<int>(value * 255.0f);
}

COLORREF HLSToRGB(DWORD hls)
{
  const int lightnessByte = (hls >> 8) & 0xFF;
  const float h = static_cast<float>((hls & 0xFF) * 360) / 255.0f;
  const float l = static_cast<float>(lightnessByte) / 255.0f;
  const float s = static_cast<float>((hls >> 16) & 0xFF) / 255.0f;
  if (s == 0.0f)
    return RGB(lightnessByte, lightnessByte, lightnessByte);
  const float t2 = l <= 0.5f ? l * s + l : (l + s) - l * s;
  const float t1 = 2.0f * l - t2;
  return RGB(HueToChannel(t1, t2, h + 120.0f), HueToChannel(t1, t2, h), HueToChannel(t1, t2, h - 120.0f));
}

namespace {

// A byte of 100 becomes 100 + 155 * 20 / 100 = 131 at 20 percent and 100 * 80 / 100 = 80 at -20.
// Percentages from -100 to 100 keep the result within a byte; beyond that the mask wraps it.
int Adjust(int value, int percent)
{
  if (percent >= 1)
    value = value + (255 - value) * percent / 100;
  else if (percent < 0)
    value = value * (percent + 100) / 100;
  return value & 0xFF;
}

} // namespace

COLORREF AdjustColorHLS(COLORREF colour, int lightnessPercent, int saturationPercent)
{
  const DWORD hls = RGBToHLS(colour);
  const int lightness = Adjust((hls >> 8) & 0xFF, lightnessPercent);
  const int saturation = Adjust((hls >> 16) & 0xFF, saturationPercent);
  return HLSToRGB((hls & 0xFF) | static_cast<DWORD>(lightness) << 8 | static_cast<DWORD>(saturation) << 16);
}
