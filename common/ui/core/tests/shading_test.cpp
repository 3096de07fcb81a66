// The two-tone fills read back pixel by pixel from a memory DC.
#include "platform/gdi/gdi_object.h"
#include "tests/support/gdi_canvas.h"
#include "ui/core/shading.h"

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

constexpr COLORREF kOutside = RGB(255, 0, 255);
constexpr COLORREF kLight = RGB(200, 220, 240);
constexpr COLORREF kDark = RGB(20, 40, 60);

// Filled with kOutside, which is also the DC's background colour, so that a fill that paints
// outside its rectangle or changes the DC's state shows.
class Canvas : public aur::test::Canvas
{
public:
  Canvas(int width, int height) : aur::test::Canvas(width, height, kOutside) { SetBkColor(dc(), kOutside); }
};

std::string Hex(COLORREF c)
{
  char text[16];
  snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
  return text;
}

// Along the fill's direction: expected colours at positions, and the extreme of the red channel.
struct GradientCase
{
  int style;
  struct
  {
    int at;
    COLORREF colour;
  } probes[3];
  int darkestAt; // -1: not checked
};

// A rectangle of 101 pixels from 10 to 110, inside a canvas whose other pixels must stay untouched.
constexpr int kStart = 10, kEnd = 111;

const GradientCase kCases[] = {
    {0, {{10, kLight}, {60, kLight}, {110, kLight}}, -1},
    {1, {{10, kLight}, {10, kLight}, {10, kLight}}, 110},
    {2, {{10, kDark}, {10, kDark}, {10, kDark}}, 10},
    {3, {{10, kDark}, {59, kDark}, {60, kLight}}, -1},
    {4, {{10, kLight}, {59, kLight}, {60, kDark}}, -1},
    // Darkest line at 30 percent: 10 + 101 * 30 / 100 = 40.
    {30, {{10, kLight}, {40, kDark}, {40, kDark}}, 40},
    // A split past the end: only the first gradient shows, and it never reaches the dark shade.
    {150, {{10, kLight}, {10, kLight}, {10, kLight}}, 110},
    // A split before the start: only the way back from dark to light shows.
    {-20, {{110, RGB(198, 218, 238)}, {110, RGB(198, 218, 238)}, {110, RGB(198, 218, 238)}}, 10},
};

void CheckFill(const Canvas &canvas, const GradientCase &c, bool vertical)
{
  auto at = [&](int along, int across) {
    return vertical ? canvas.At(across, along) : canvas.At(along, across);
  };
  const int acrossFrom = 2, acrossTo = 6; // the rectangle's other extent
  const int alongSize = vertical ? canvas.height() : canvas.width();
  const int acrossSize = vertical ? canvas.width() : canvas.height();
  for (int along = 0; along < alongSize; ++along) {
    for (int across = 0; across < acrossSize; ++across) {
      const bool inside = along >= kStart && along < kEnd && across >= acrossFrom && across < acrossTo;
      if (!inside) {
        ASSERT_EQ(at(along, across), kOutside) << "painted outside at " << along << "," << across;
        continue;
      }
      ASSERT_NE(at(along, across), kOutside) << "left unpainted at " << along << "," << across;
      // Every line across the direction of the fill has one colour.
      ASSERT_EQ(at(along, across), at(along, acrossFrom));
    }
  }
  for (const auto &probe : c.probes)
    EXPECT_EQ(Hex(at(probe.at, 3)), Hex(probe.colour)) << "at " << probe.at;
  if (c.darkestAt >= 0) {
    int darkest = kStart;
    for (int along = kStart; along < kEnd; ++along)
      if (GetRValue(at(along, 3)) < GetRValue(at(darkest, 3)))
        darkest = along;
    EXPECT_EQ(darkest, c.darkestAt);
  }
}

TEST(Shading, GradientStylesAlongTheWidth)
{
  const size_t objects = aur::platform::GdiObjectCount();
  for (const GradientCase &c : kCases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    Canvas canvas(130, 10);
    aur::gdi::FillGradientRectH(canvas.dc(), RECT{kStart, 2, kEnd, 6}, kLight, kDark, c.style);
    CheckFill(canvas, c, false);
    // The background colour of the DC is left as it was.
    EXPECT_EQ(GetBkColor(canvas.dc()), kOutside);
  }
  EXPECT_EQ(aur::platform::GdiObjectCount(), objects);
}

TEST(Shading, GradientStylesAlongTheHeight)
{
  for (const GradientCase &c : kCases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    Canvas canvas(10, 130);
    aur::gdi::FillGradientRectV(canvas.dc(), RECT{2, kStart, 6, kEnd}, kLight, kDark, c.style);
    CheckFill(canvas, c, true);
  }
}

TEST(Shading, GradientFillRectRunsFromTheFirstColourAtTheTopLeft)
{
  Canvas canvas(20, 20);
  aur::gdi::GradientFillRect(canvas.dc(), RECT{0, 0, 20, 20}, RGB(0, 0, 0), RGB(200, 100, 40),
                             GRADIENT_FILL_RECT_V);
  EXPECT_EQ(canvas.At(5, 0), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(5, 10), RGB(100, 50, 20));
  EXPECT_EQ(canvas.At(15, 10), RGB(100, 50, 20));
  EXPECT_EQ(canvas.At(5, 19), RGB(190, 95, 38));
}

TEST(Shading, ShadesOfABaseColourAndTheirSwapAtTheEnds)
{
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), blue = RGB(96, 172, 255),
                 grey = RGB(128, 128, 128);
  struct Case
  {
    const char *name;
    COLORREF base;
    int level, style;
    COLORREF light, dark;
  };
  const COLORREF whiteOnce = ColorAdjustLuma(white, -100, TRUE);
  const COLORREF blackOnce = ColorAdjustLuma(black, 250, TRUE);
  const Case cases[] = {
      {"style 0 keeps the base", grey, 3, 0, grey, grey},
      {"a middle grey", grey, 0, 1, ColorAdjustLuma(grey, 250, TRUE), ColorAdjustLuma(grey, -100, TRUE)},
      {"level 2", blue, 2, 1, ColorAdjustLuma(blue, 350, TRUE), ColorAdjustLuma(blue, -200, TRUE)},
      {"white cannot get lighter", white, 0, 1, whiteOnce, ColorAdjustLuma(whiteOnce, -100, TRUE)},
      {"black cannot get darker", black, 0, 1, ColorAdjustLuma(blackOnce, 250, TRUE), blackOnce},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    COLORREF light = 0, dark = 0;
    aur::gdi::ShadeColours(c.base, c.level, c.style, &light, &dark);
    EXPECT_EQ(Hex(light), Hex(c.light));
    EXPECT_EQ(Hex(dark), Hex(c.dark));
    if (c.style != 0) {
      EXPECT_GT(GetRValue(light) + GetGValue(light) + GetBValue(light),
                GetRValue(dark) + GetGValue(dark) + GetBValue(dark));
      EXPECT_NE(light, c.base);
      EXPECT_NE(dark, c.base);
    }

    Canvas canvas(40, 30);
    const RECT rect{0, 0, 40, 30};
    EXPECT_EQ(Hex(aur::gdi::FillShadedRectH(canvas.dc(), rect, c.base, c.level, c.style)), Hex(c.dark));
    EXPECT_EQ(Hex(canvas.At(0, 5)), Hex(c.light));
    EXPECT_EQ(Hex(aur::gdi::FillShadedRectV(canvas.dc(), rect, c.base, c.level, c.style)), Hex(c.dark));
    EXPECT_EQ(Hex(canvas.At(20, 0)), Hex(c.light));
  }
  // White at level 0 is lightened not at all and darkened twice.
  EXPECT_NE(whiteOnce, white);
}

} // namespace
