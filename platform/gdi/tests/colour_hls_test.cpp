/*
 * Checks the shell's conversions between RGB and hue, luminance and saturation, on a scale where
 * white has luminance 240. One table drives the way there and a second the way back, as rounding
 * keeps some colours from returning unchanged. The luma test then combines both directions by
 * changing the luminance alone.
 */
#include "shlwapi.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace {

struct Hls
{
  // In the order of the ColorRGBToHLS outputs, with luminance before saturation.
  WORD hue, luminance, saturation;
};

struct ColourCase
{
  COLORREF rgb;
  Hls hls;
};

// The colour wheel on the 0 to 240 scale, greys with the undefined hue 160.
const ColourCase kWheel[] = {
    {RGB(255, 0, 0), {0, 120, 240}},     {RGB(255, 255, 0), {40, 120, 240}},
    {RGB(0, 255, 0), {80, 120, 240}},    {RGB(0, 255, 255), {120, 120, 240}},
    {RGB(0, 0, 255), {160, 120, 240}},   {RGB(255, 0, 255), {200, 120, 240}},
    {RGB(255, 255, 255), {160, 240, 0}}, {RGB(0, 0, 0), {160, 0, 0}},
    {RGB(128, 128, 128), {160, 120, 0}}, {RGB(128, 0, 0), {0, 60, 240}},
    {RGB(255, 128, 128), {0, 180, 240}}, {RGB(0, 128, 128), {120, 60, 240}},
};

} // namespace

TEST(ColourHls, RgbToHlsGivesTheWheelOnTheShellScale)
{
  for (const ColourCase &c : kWheel) {
    // No expected value in the table is 1, so an output that was never written fails.
    Hls got{1, 1, 1};
    ColorRGBToHLS(c.rgb, &got.hue, &got.luminance, &got.saturation);
    EXPECT_EQ(got.hue, c.hls.hue) << std::hex << c.rgb;
    EXPECT_EQ(got.luminance, c.hls.luminance) << std::hex << c.rgb;
    EXPECT_EQ(got.saturation, c.hls.saturation) << std::hex << c.rgb;
  }
}

TEST(ColourHls, HlsToRgbInvertsTheWheel)
{
  // Not simply kWheel reversed: grey 128 has luminance 120, but luminance 120 gives grey 127.
  const ColourCase back[] = {
      {RGB(255, 0, 0), {0, 120, 240}},
      {RGB(255, 255, 0), {40, 120, 240}},
      {RGB(0, 255, 0), {80, 120, 240}},
      {RGB(0, 255, 255), {120, 120, 240}},
      {RGB(0, 0, 255), {160, 120, 240}},
      {RGB(255, 0, 255), {200, 120, 240}},
      {RGB(255, 255, 255), {160, 240, 0}},
      {RGB(0, 0, 0), {160, 0, 0}},
      // A grey keeps its hue out of the result; 120 of 240 is 127.5, truncated.
      {RGB(127, 127, 127), {37, 120, 0}},
      {RGB(255, 128, 128), {0, 180, 240}},
  };
  for (const ColourCase &c : back)
    EXPECT_EQ(ColorHLSToRGB(c.hls.hue, c.hls.luminance, c.hls.saturation), c.rgb)
        << c.hls.hue << " " << c.hls.luminance << " " << c.hls.saturation;
}

TEST(ColourHls, AdjustLumaScalesTowardsWhiteOrBlackAndClamps)
{
  struct Case
  {
    COLORREF in;
    int n;
    BOOL scale;
    COLORREF out;
  };
  // When scaling, n moves the luminance n thousandths of the way to 240, or to 0 if negative. Red
  // has 120, so 500 gives 120 + 120 / 2 = 180, which is (255, 128, 128). Without scaling, n
  // thousandths of 240 replace it: 750 gives 180 too.
  const Case cases[] = {
      // Nothing to do: the colour comes back untouched, not through the conversions.
      {RGB(128, 128, 128), 0, TRUE, RGB(128, 128, 128)},
      {RGB(0, 0, 0), 1000, TRUE, RGB(255, 255, 255)},
      {RGB(255, 255, 255), -1000, TRUE, RGB(0, 0, 0)},
      {RGB(0, 0, 0), 500, TRUE, RGB(127, 127, 127)},
      {RGB(255, 0, 0), 500, TRUE, RGB(255, 128, 128)},
      {RGB(255, 0, 0), -500, TRUE, RGB(128, 0, 0)},
      {RGB(255, 255, 255), 250, TRUE, RGB(255, 255, 255)},
      {RGB(255, 255, 255), -2000, TRUE, RGB(0, 0, 0)},
      {RGB(0, 0, 0), 3000, TRUE, RGB(255, 255, 255)},
      // Absolute: 500 tenths of a percent is luminance 120.
      {RGB(10, 10, 10), 500, FALSE, RGB(127, 127, 127)},
      {RGB(255, 0, 0), 750, FALSE, RGB(255, 128, 128)},
      {RGB(0, 0, 255), 1500, FALSE, RGB(255, 255, 255)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ColorAdjustLuma(c.in, c.n, c.scale), c.out) << std::hex << c.in << std::dec << " " << c.n;
}

TEST(ColourHls, NullOutputsAreSkipped)
{
  WORD luminance = 0;
  // Each output is optional by itself; the one asked for must still be written.
  ColorRGBToHLS(RGB(0, 0, 255), nullptr, &luminance, nullptr);
  EXPECT_EQ(luminance, 120);
}
