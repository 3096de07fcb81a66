/*
 * Checks the text form of LOGFONTW, font size conversion, mnemonic detection and the HLS colour
 * functions against fixed results. Most tests run a table of inputs or a round trip, and several
 * expected values pin down truncation or wrapping rather than ideal arithmetic. The size tests
 * derive their heights from the screen's resolution, so they hold at different dpi values.
 */
#include "framework/screen_dc.h"
#include "ui/core/colour_convert.h"
#include "ui/core/gdi_text.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <string>

namespace {

LOGFONTW Font(LONG height, LONG weight, const wchar_t *face)
{
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// Compares by field because memcmp would also see leftover characters behind the face name's
// terminator, where wcsncmp stops.
bool SameFields(const LOGFONTW &a, const LOGFONTW &b)
{
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         std::wcsncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

int ScreenPixelsY()
{
  // The temporary screen DC lives until the end of the full expression, so it is still valid
  // during the call.
  return GetDeviceCaps(aur::CScreenDC(), LOGPIXELSY);
}

} // namespace

TEST(LogFontText, WritesTheStoredFormAndReadsItBack)
{
  const LOGFONTW tahoma = Font(-13, 400, L"Tahoma");
  // The form is the 13 numeric fields in structure order, then the face name, all separated by
  // commas.
  EXPECT_EQ(LogFontToString(tahoma), L"-13,0,0,0,400,0,0,0,0,0,0,0,0,Tahoma");

  LOGFONTW every{-20, 7, 900, 900, 700, 1, 1, 1, 204, 3, 2, 5, 0x31, L"DejaVu Sans Mono"};
  // Replaces the 204 of the initialiser. Like it, 238 is above 127, so a reader that took the
  // character set as a signed byte would fail.
  every.lfCharSet = 238;
  // The face "A b, c" holds a comma, so the reader must take everything after the 13th comma as
  // the name. The last entry has an empty face, which is accepted as long as that comma is there.
  const LOGFONTW originals[] = {tahoma, every, Font(12, 0, L"A b, c"), Font(0, 1000, L"")};
  for (const LOGFONTW &original : originals) {
    LOGFONTW read{};
    // The filler makes sure that the terminator comes from the reader and not from a zeroed
    // structure.
    std::fill(std::begin(read.lfFaceName), std::end(read.lfFaceName), L'#');
    const std::wstring text = LogFontToString(original);
    EXPECT_TRUE(StringToLogFont(text.c_str(), read)) << text;
    EXPECT_TRUE(SameFields(read, original)) << text;
    EXPECT_EQ(read.lfFaceName[LF_FACESIZE - 1], L'\0');
  }
}

TEST(LogFontText, ReadingRefusesShortOrMalformedTextsAndNeverOverflows)
{
  struct Case
  {
    const wchar_t *text;
    bool ok;
    LONG height;
    BYTE charSet;
    std::wstring face;
  };
  const std::wstring longFace(100, L'x');
  const std::wstring longText = L"-13,0,0,0,400,0,0,0,0,0,0,0,0," + longFace;
  // A refused text may still have filled fields: the short ones leave height -13. In the accepted
  // ones a quote ends the face, a character set of 300 wraps to 300 - 256 = 44, and 100 letters
  // are cut to 31 plus the terminator.
  const Case cases[] = {
      {L"-13,0,0,0,400,0,0,0,0,0,0,0,0", false, -13, 0, L""},
      {L"-13,0,0,0,400,0,0,0,0,0,0,0", false, -13, 0, L""},
      {L"", false, 0, 0, L""},
      {L"abc", false, 0, 0, L""},
      {L"-13;0,0,0,400,0,0,0,0,0,0,0,0,Tahoma", false, -13, 0, L""},
      {L"  -13, 0,0,0,400,0,0,0,200,0,0,0,0,Tahoma", true, -13, 200, L"Tahoma"},
      {L"-13,0,0,0,400,0,0,0,255,0,0,0,0,Face\"rest", true, -13, 255, L"Face"},
      {L"+9,0,0,0,400,0,0,0,300,0,0,0,0,Wrapped", true, 9, 44, L"Wrapped"},
      {longText.c_str(), true, -13, 0, std::wstring(LF_FACESIZE - 1, L'x')},
  };
  for (const Case &c : cases) {
    LOGFONTW lf{};
    EXPECT_EQ(StringToLogFont(c.text, lf), c.ok) << c.text;
    EXPECT_EQ(lf.lfHeight, c.height) << c.text;
    EXPECT_EQ(lf.lfCharSet, c.charSet) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::wstring(lf.lfFaceName), c.face) << c.text;
    }
  }
  LOGFONTW untouched{};
  EXPECT_FALSE(StringToLogFont(nullptr, untouched));
}

TEST(FontSizes, PointsAndDecipointsFollowTheScreen)
{
  const int dpi = ScreenPixelsY();
  ASSERT_GT(dpi, 0);
  for (int points : {8, 10, 12, 20}) {
    // The round trip relies on rounding: at 96 dpi 10 points are 13.33 pixels, stored as -13, and
    // 13 * 72 / 96 = 9.75 rounds back to 10.
    const LOGFONTW lf = Font(-MulDiv(points, dpi, 72), 400, L"DejaVu Sans");
    EXPECT_EQ(LogFontToPointSize(lf), points);
  }
  EXPECT_EQ(FontHeightToDecipoints(-MulDiv(12, dpi, 72)), 120);
  // A positive height counts the same as a negative one: at 96 dpi 9 points are 12 pixels, which
  // give 90 decipoints.
  EXPECT_EQ(FontHeightToDecipoints(MulDiv(9, dpi, 72)), 90);
}

TEST(FontSizes, DisplayTextNamesFaceSizeAndStyle)
{
  const int height = -MulDiv(10, ScreenPixelsY(), 72);
  LOGFONTW lf = Font(height, 700, L"DejaVu Sans");
  lf.lfItalic = 1;
  EXPECT_EQ(CFontDescription::GetDisplayText(lf), L"DejaVu Sans, 10, Bold Italic");
  lf = Font(height, 800, L"DejaVu Serif");
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  EXPECT_EQ(CFontDescription::GetDisplayText(lf), L"DejaVu Serif, 10, Regular Underline Strikeout");
}

TEST(Mnemonics, AmpersandMarksTheKeyAndDoubledAmpersandsDoNot)
{
  struct Case
  {
    const wchar_t *text;
    wchar_t key;
    bool expected;
  };
  // Pairs are consumed from the left: in "&&&x" the first two are a literal ampersand and the
  // third marks x, while "&&x" marks nothing. A trailing ampersand has no key, case is ignored
  // even for Ö, and a later marker such as the b in "&a &b" counts too.
  const Case cases[] = {
      {L"Save &As", L'a', true}, {L"Save &As", L'A', true}, {L"Fish && Chips", L'c', false},
      {L"&&&x", L'x', true},     {L"&&x", L'x', false},     {L"End &", L'&', false},
      {L"&Öffnen", L'ö', true},  {L"Open", L'o', false},    {L"", L'a', false},
      {L"&a &b", L'b', true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(HasMnemonic(c.text, c.key), c.expected) << c.text << " " << static_cast<int>(c.key);
  EXPECT_FALSE(HasMnemonic(nullptr, L'a'));
}

TEST(ColourConvert, HlsOnTheByteScale)
{
  // The result holds hue in the low byte, lightness in the middle and saturation on top. Pure red
  // gets hue 0xFF, not 0, and its lightness of 127.5 is cut to 0x7F. That is why the way back
  // yields 2 * 127 = 254, or 0xFE.
  EXPECT_EQ(RGBToHLS(0x0000FF), 0xFF7FFFu);
  EXPECT_EQ(HLSToRGB(0xFF7FFF), 0x0000FEu);
  EXPECT_EQ(RGBToHLS(0xFFFFFF), 0x00FF00u);
  EXPECT_EQ(RGBToHLS(0x000000), 0x000000u);
  // Saturation is zero here, so the hue of 0x17 has no effect and each channel equals the
  // lightness.
  EXPECT_EQ(HLSToRGB(0x004D00 | 0x17), RGB(0x4D, 0x4D, 0x4D));
  // Green and blue: hue 120 and 240 degrees.
  EXPECT_EQ(RGBToHLS(RGB(0, 255, 0)) & 0xFF, 85u);
  // A full circle is 255 steps, so 240 degrees become 240 * 255 / 360 = 170.
  EXPECT_EQ(RGBToHLS(RGB(0, 0, 255)) & 0xFF, 170u);
  EXPECT_EQ(HueToChannel(0.0f, 1.0f, 90.0f), 255);
  // The channel climbs from the low to the high value over the first 60 degrees, so 30 gives
  // 127.5, cut to 127. Angles outside the circle wrap: 420 acts as 60 and -30 as 330.
  EXPECT_EQ(HueToChannel(0.0f, 1.0f, 30.0f), 127);
  EXPECT_EQ(HueToChannel(0.0f, 1.0f, 420.0f), 255);
  EXPECT_EQ(HueToChannel(0.0f, 1.0f, -30.0f), 0);
}

TEST(ColourConvert, AdjustMovesLightnessAndSaturationByPercent)
{
  // A zero adjustment is compared with the plain round trip, not with the colour itself, because
  // the byte scale loses steps: red 255 comes back as 254.
  for (COLORREF c : {RGB(255, 0, 0), RGB(12, 200, 99), RGB(128, 128, 128), RGB(1, 2, 3)})
    EXPECT_EQ(AdjustColorHLS(c, 0, 0), HLSToRGB(RGBToHLS(c))) << std::hex << c;
  // Half of 255 is 127.5, cut to 127 from either end. Raising white by 100 percent stays at 255
  // instead of overflowing the byte.
  EXPECT_EQ(AdjustColorHLS(RGB(0, 0, 0), 50, 0), RGB(127, 127, 127));
  EXPECT_EQ(AdjustColorHLS(RGB(255, 255, 255), -50, 0), RGB(127, 127, 127));
  EXPECT_EQ(AdjustColorHLS(RGB(255, 255, 255), 100, 0), RGB(255, 255, 255));
  // Saturation to zero leaves the grey of the lightness.
  const DWORD hls = RGBToHLS(RGB(200, 40, 40));
  // Lightness is the middle byte of the HLS value; reading it from RGBToHLS keeps the expected
  // grey in step with that function's rounding.
  const BYTE lightness = (hls >> 8) & 0xFF;
  EXPECT_EQ(AdjustColorHLS(RGB(200, 40, 40), 0, -100), RGB(lightness, lightness, lightness));
}
