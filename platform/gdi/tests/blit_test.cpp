/*
 * Checks how GDI moves pixels by painting into small bitmaps and reading pixels or raw memory
 * back: raster operations, monochrome conversion, clipping, stretching, colour keys, alpha,
 * gradients, masks and DIB transfers. The expected values are worked out by hand or by a table of
 * cases. Colours, clips and selections set on a DC stay in force for the later calls of the same
 * test, so the order of steps matters. Colours also come in two byte orders: a COLORREF keeps red
 * in its low byte, a raw 32-bit pixel keeps blue there.
 */
#include "platform/gdi/dib_section.h"
#include "tests/support/gdi_canvas.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kCyan = RGB(0, 255, 255);

class GdiBlitTest : public GdiTest
{
};

// A monochrome bitmap from rows of text ('#' = 1, white) in a memory DC.
class MonoSource
{
public:
  // Packs the rows into the layout CreateBitmap reads: one bit a pixel, leftmost pixel in the
  // highest bit, each row padded to a 16-bit word. There must be at least one row. The width comes
  // from the first, so the others must be at least as long.
  explicit MonoSource(std::initializer_list<const char *> rows)
  {
    height = static_cast<int>(rows.size());
    width = static_cast<int>(std::strlen(*rows.begin()));
    // A row of 4 pixels takes ((4 + 15) / 16) * 2 = 2 bytes. The vector starts zeroed, so only '#'
    // needs a write: "#..#" sets 0x80 and 0x10, giving 0x90.
    std::vector<BYTE> bits(static_cast<size_t>(((width + 15) / 16) * 2 * height));
    int y = 0;
    for (const char *row : rows) {
      for (int x = 0; x < width; ++x)
        if (row[x] == '#')
          bits[static_cast<size_t>(y * ((width + 15) / 16) * 2 + x / 8)] |=
              static_cast<BYTE>(0x80 >> (x % 8));
      ++y;
    }
    bitmap = CreateBitmap(width, height, 1, 1, bits.data());
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
  }
  // The bitmap has to leave the DC first, because DeleteObject refuses one that is still selected.
  ~MonoSource()
  {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int width{0};
  int height{0};
  HBITMAP bitmap{nullptr};
  HDC dc{nullptr};
  HGDIOBJ previous{nullptr};
};

struct RopCase
{
  const char *name;
  DWORD rop;
  // Computes the wanted pixel from pattern, source and destination. Inversions such as ~s set the
  // top byte as well, so the test masks both sides to 24 bits before comparing.
  uint32_t (*expected)(uint32_t p, uint32_t s, uint32_t d);
};

TEST_F(GdiBlitTest, EachRasterOperationCombinesSourcePatternAndDestination)
{
  // The lambdas capture nothing, which lets them convert to plain function pointers. The last
  // operation chooses by the source bit: with s = 1, ((d ^ p) & s) ^ p gives d, and with s = 0 it
  // gives p.
  const RopCase cases[] = {
      {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
      {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
      {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
      {"PSDPxax", 0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return ((d ^ p) & s) ^ p; }},
  };
  // The red bytes 0x33, 0x0F and 0x55 hold all eight combinations of source, destination and
  // pattern bits between them, so one pixel covers the full truth table of an operation.
  const COLORREF source = RGB(0x33, 0xCC, 0x5A), dest = RGB(0x0F, 0xF0, 0xA5),
                 pattern = RGB(0x55, 0x0F, 0xF0);
  for (const RopCase &rc : cases) {
    SCOPED_TRACE(rc.name);
    Canvas src(4, 4, source), dst(4, 4, dest);
    HBRUSH brush = CreateSolidBrush(pattern);
    Selected b(dst.dc(), brush);
    EXPECT_TRUE(BitBlt(dst.dc(), 1, 1, 2, 2, src.dc(), 0, 0, rc.rop));
    const uint32_t want =
        rc.expected(Canvas::Pixel(pattern), Canvas::Pixel(source), Canvas::Pixel(dest)) & 0xFFFFFF;
    EXPECT_EQ(dst.Raw(1, 1) & 0xFFFFFF, want);
    EXPECT_EQ(dst.Raw(2, 2) & 0xFFFFFF, want);
    // The blit covers columns and rows 1 and 2, so the corners at 0 and 3 show that nothing
    // spilled over the edge.
    EXPECT_EQ(dst.At(0, 0), dest);
    EXPECT_EQ(dst.At(3, 3), dest);
  }
}

TEST_F(GdiBlitTest, MonochromeSourcesPaintInTheDestinationsColours)
{
  MonoSource mono({"#..#", ".##."});
  Canvas c(4, 2, kBlue);
  SetTextColor(c.dc(), kRed);
  SetBkColor(c.dc(), RGB(0, 200, 0));
  BitBlt(c.dc(), 0, 0, 4, 2, mono.dc, 0, 0, SRCCOPY);
  // 1 bits in the background colour, 0 bits in the text colour.
  EXPECT_EQ(c.At(0, 0), RGB(0, 200, 0));
  EXPECT_EQ(c.At(1, 0), kRed);
  EXPECT_EQ(c.At(1, 1), RGB(0, 200, 0));
  EXPECT_EQ(c.At(0, 1), kRed);
  // The icon idiom: AND with the mask keeps the destination under its 1 bits.
  c.Clear(kBlue);
  // Black text and white background turn 0 bits into 0x000000 and 1 bits into 0xFFFFFF, so the AND
  // either clears a pixel or keeps it. With the colours set earlier in this test it would tint the
  // result instead.
  SetTextColor(c.dc(), kBlack);
  SetBkColor(c.dc(), kWhite);
  BitBlt(c.dc(), 0, 0, 4, 2, mono.dc, 0, 0, SRCAND);
  EXPECT_EQ(c.At(0, 0), kBlue);
  EXPECT_EQ(c.At(1, 0), kBlack);
}

TEST_F(GdiBlitTest, ColourToMonochromeMakesAMaskOfTheBackgroundColour)
{
  // The mask of a cyan-keyed picture, as the bitmap utilities make it.
  Canvas picture(4, 1, kCyan);
  SetPixel(picture.dc(), 1, 0, kRed);
  // One step of blue away from the key. The comparison is exact, so this pixel must not count as
  // background.
  SetPixel(picture.dc(), 2, 0, RGB(0, 255, 254));
  HDC maskDc = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(maskDc, mask);
  // The background colour of the source DC decides which pixels become 1; the one on the mask's DC
  // plays no part.
  SetBkColor(picture.dc(), kCyan);
  BitBlt(maskDc, 0, 0, 4, 1, picture.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(maskDc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(maskDc, 1, 0), kBlack);
  EXPECT_EQ(GetPixel(maskDc, 2, 0), kBlack);
  EXPECT_EQ(GetPixel(maskDc, 3, 0), kWhite);
  WORD bits = 0;
  EXPECT_EQ(GetBitmapBits(mask, sizeof(bits), &bits), 2);
  // Pixels 0 and 3 are set, which is 1001 in the top four bits. The first byte of the row is the
  // low byte of the WORD.
  EXPECT_EQ(bits & 0xFF, 0x90);
  SelectObject(maskDc, old);
  DeleteObject(mask);
  DeleteDC(maskDc);
}

TEST_F(GdiBlitTest, BlitsAreClippedToTheSourceAndDestination)
{
  Canvas src(4, 4, kRed), dst(8, 8);
  // Half the source rectangle lies outside the source bitmap.
  BitBlt(dst.dc(), 0, 0, 8, 8, src.dc(), 2, 2, SRCCOPY);
  // From (2, 2) a 4 by 4 source has only 2 by 2 pixels left, so 4 pixels are painted although 8 by
  // 8 were asked for. The others keep their colour.
  EXPECT_EQ(dst.Count(kRed), 4);
  EXPECT_EQ(dst.At(1, 1), kRed);
  EXPECT_EQ(dst.At(2, 2), kWhite);
  dst.Clear(kWhite);
  IntersectClipRect(dst.dc(), 0, 0, 3, 8);
  BitBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, SRCCOPY);
  // The clip leaves columns 0 to 2 and the blit covers rows 0 to 3: 3 * 4 = 12.
  EXPECT_EQ(dst.Count(kRed), 12);
}

TEST_F(GdiBlitTest, OverlappingBlitWithinOneBitmapScrolls)
{
  Canvas c(6, 1);
  for (int x = 0; x < 6; ++x)
    SetPixel(c.dc(), x, 0, RGB(x * 10, 0, 0));
  // Source and destination share pixels 1 to 4. A plain left-to-right copy would read pixels it
  // had just written and spread pixel 0 over the row.
  BitBlt(c.dc(), 1, 0, 5, 1, c.dc(), 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x)
    EXPECT_EQ(c.At(x, 0), RGB((x - 1) * 10, 0, 0)) << x;
  // The same move to the left, where a right-to-left copy would go wrong. The row is now 0, 0, 10,
  // 20, 30, 40, so the 40 at x = 5 arrives at x = 4.
  BitBlt(c.dc(), 0, 0, 5, 1, c.dc(), 1, 0, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(4, 0), RGB(40, 0, 0));
}

// Every stretching blit from one DC to another: a source that is not a DC fails with
// ERROR_INVALID_HANDLE and leaves the destination alone; a blit within one bitmap reads the
// pixels as they were before it.
TEST_F(GdiBlitTest, BlitsCheckTheirSourceAndReadOneBitmapAsItWas)
{
  // Full constant alpha without pixel alpha makes AlphaBlend a plain copy, so one set of expected
  // pixels serves all three cases.
  const BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
  struct Case
  {
    const char *name;
    // A std::function and not a function pointer, since the AlphaBlend case captures the blend
    // settings by reference.
    std::function<BOOL(HDC dst, int x, HDC src, int sx)> blit;
  };
  const Case cases[] = {
      {"StretchBlt",
       [](HDC d, int x, HDC s, int sx) { return StretchBlt(d, x, 0, 3, 1, s, sx, 0, 3, 1, SRCCOPY); }},
      {"TransparentBlt",
       [](HDC d, int x, HDC s, int sx) { return TransparentBlt(d, x, 0, 3, 1, s, sx, 0, 3, 1, kCyan); }},
      {"AlphaBlend",
       [&](HDC d, int x, HDC s, int sx) { return AlphaBlend(d, x, 0, 3, 1, s, sx, 0, 3, 1, opaque); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(4, 1, kBlack);
    for (int x = 0; x < 4; ++x)
      SetPixel(canvas.dc(), x, 0, RGB(x * 10 + 10, 0, 0));
    // Cleared so that the error read below must come from this call and not from an earlier one.
    SetLastError(0);
    // The bitmap is a live GDI handle of the wrong kind, so the blit has to check the type of its
    // source and not just that it exists.
    EXPECT_FALSE(c.blit(canvas.dc(), 0, reinterpret_cast<HDC>(canvas.bitmap()), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(canvas.At(0, 0), RGB(10, 0, 0));

    ASSERT_TRUE(c.blit(canvas.dc(), 1, canvas.dc(), 0));
    // The pixels were 10, 20, 30, 40. Moving the first three right by one leaves 10, 20, 30 at x =
    // 1 to 3, which is x * 10. A copy that read its own output would put 10 in all three.
    for (int x = 1; x < 4; ++x)
      EXPECT_EQ(canvas.At(x, 0), RGB(x * 10, 0, 0)) << x;
  }
}

TEST_F(GdiBlitTest, StretchScalesAndMirrors)
{
  Canvas src(2, 2);
  SetPixel(src.dc(), 0, 0, kRed);
  SetPixel(src.dc(), 1, 0, kBlue);
  SetPixel(src.dc(), 0, 1, kBlack);
  Canvas dst(4, 4);
  EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
  // Each source pixel grows into a 2 by 2 block. The source pixel at (1, 1) was never set, so its
  // block is the canvas white.
  EXPECT_EQ(dst.Count(kRed, RECT{0, 0, 2, 2}), 4);
  EXPECT_EQ(dst.Count(kBlue, RECT{2, 0, 4, 2}), 4);
  EXPECT_EQ(dst.Count(kBlack, RECT{0, 2, 2, 4}), 4);
  EXPECT_EQ(dst.Count(kWhite, RECT{2, 2, 4, 4}), 4);
  // A negative source width mirrors.
  dst.Clear(kWhite);
  // The source starts at x = 2 and runs left, so its column 1 lands in column 0 and blue comes
  // before red. The height is positive, so the rows keep their order.
  StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 2, 0, -2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(1, 0), kRed);
  EXPECT_EQ(dst.At(1, 1), kBlack);
  // Shrinking picks pixels.
  Canvas one(1, 1);
  StretchBlt(one.dc(), 0, 0, 1, 1, dst.dc(), 0, 0, 4, 4, SRCCOPY);
  EXPECT_NE(one.At(0, 0), RGB(1, 2, 3));
  // The call returns the mode it replaces, which is BLACKONWHITE on a DC where none was set.
  EXPECT_EQ(SetStretchBltMode(dst.dc(), COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(dst.dc()), COLORONCOLOR);
}

TEST_F(GdiBlitTest, TransparentBltLeavesTheKeyColour)
{
  Canvas src(3, 1, kCyan), dst(6, 2, kBlack);
  SetPixel(src.dc(), 1, 0, kRed);
  EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, kCyan));
  EXPECT_EQ(dst.At(0, 0), kBlack);
  EXPECT_EQ(dst.At(1, 0), kRed);
  EXPECT_EQ(dst.At(2, 0), kBlack);
  // Stretched to twice the size.
  dst.Clear(kBlack);
  EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 6, 2, src.dc(), 0, 0, 3, 1, kCyan));
  // The one red pixel becomes 2 by 2. The other 12 - 4 = 8 pixels lie under the key colour and
  // keep the black they had.
  EXPECT_EQ(dst.Count(kRed), 4);
  EXPECT_EQ(dst.Count(kBlack), 8);
  // A negative width mirrors in StretchBlt but makes this call fail.
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, -3, 1, src.dc(), 0, 0, 3, 1, kCyan));
}

TEST_F(GdiBlitTest, AlphaBlendWithConstantAlpha)
{
  Canvas src(2, 1, kWhite), dst(2, 1, kBlack);
  const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, half));
  // White at alpha 128 over black: 255 * 128 / 255 + 0 * 127 / 255 = 128 in each channel.
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));
  const BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
  SetPixel(src.dc(), 1, 0, RGB(10, 20, 30));
  AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, opaque);
  EXPECT_EQ(dst.At(1, 0), RGB(10, 20, 30));
  // The source rectangle must lie inside the source.
  SetLastError(0);
  // Two pixels from x = 1 end at 3, past the source width of 2. BitBlt would clip such a
  // rectangle, while AlphaBlend refuses the whole call.
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 1, 0, 2, 1, half));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(GdiBlitTest, AlphaBlendWithPremultipliedPixelAlpha)
{
  Canvas src(3, 1), dst(3, 1, RGB(200, 100, 0));
  src.SetRaw(0, 0, 0xFF0000FFu); // opaque blue
  src.SetRaw(1, 0, 0x80800000u); // half-transparent red, premultiplied
  src.SetRaw(2, 0, 0x00000000u); // transparent
  // Constant alpha 255 leaves the pixels' own alpha as the only weight. Premultiplied channels are
  // added as they stand, and just the destination is scaled, by 255 minus alpha.
  const BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, perPixel));
  EXPECT_EQ(dst.At(0, 0), kBlue);
  // 128 + 200 * 127 / 255 and 100 * 127 / 255, rounded.
  EXPECT_EQ(dst.At(1, 0), RGB(228, 50, 0));
  EXPECT_EQ(dst.At(2, 0), RGB(200, 100, 0));
  // With constant alpha too, the source counts for half.
  dst.Clear(RGB(0, 0, 0));
  const BLENDFUNCTION both{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  AlphaBlend(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, both);
  // Opaque blue is scaled by 128 / 255 before it is added to black, so 255 becomes 128.
  EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 128));
  // A monochrome source has no alpha.
  MonoSource mono({"#"});
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 1, 1, mono.dc, 0, 0, 1, 1, perPixel));
}

TEST_F(GdiBlitTest, GradientsRunFromOneColourToTheOther)
{
  Canvas c(101, 10);
  // Vertex colours have 16 bits a channel with the familiar byte on top, so 0xFF00 is 255. The
  // second corner is exclusive: x = 101 is one past the last column.
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {101, 10, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT r{0, 1};
  EXPECT_TRUE(GradientFill(c.dc(), v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(c.At(0, 5), RGB(255, 0, 0));
  // The end colour belongs to x = 101, so the last column is 100/101 of the way there: 255 / 101 =
  // 2.5 red and 255 * 100 / 101 = 252.5 blue, both truncated.
  EXPECT_EQ(c.At(100, 5), RGB(2, 0, 252));
  for (int x = 1; x < 101; ++x) {
    EXPECT_LE(GetRValue(c.At(x, 5)), GetRValue(c.At(x - 1, 5)));
    EXPECT_GE(GetBValue(c.At(x, 5)), GetBValue(c.At(x - 1, 5)));
  }
  // Every column one colour; vertical runs down the rows instead.
  EXPECT_EQ(c.At(50, 0), c.At(50, 9));
  EXPECT_TRUE(GradientFill(c.dc(), v, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.At(100, 0), RGB(255, 0, 0));
  // Row 9 of 10 has gone 9/10 of the way: 25.5 red and 229.5 blue, truncated again.
  EXPECT_EQ(c.At(0, 9), RGB(25, 0, 229));
  GRADIENT_TRIANGLE t{0, 1, 2};
  TRIVERTEX tv[3] = {{0, 0, 0xFF00, 0, 0, 0}, {100, 0, 0, 0xFF00, 0, 0}, {0, 10, 0, 0, 0xFF00, 0}};
  c.Clear(kWhite);
  EXPECT_TRUE(GradientFill(c.dc(), tv, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
  // The long side runs from (100, 0) to (0, 10), and this pixel lies beyond it.
  EXPECT_EQ(c.At(99, 9), kWhite);
  EXPECT_GT(GetRValue(c.At(0, 0)), 200);
  // A mesh naming a vertex that does not exist draws nothing.
  c.Clear(kWhite);
  GRADIENT_RECT bad{0, 5};
  EXPECT_FALSE(GradientFill(c.dc(), v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
  // All 101 * 10 pixels are still white, so the bad index was noticed before painting began.
  EXPECT_EQ(c.Count(kWhite), 1010);
}

TEST_F(GdiBlitTest, MaskBltChoosesTheOperationByTheMask)
{
  Canvas src(2, 1, kRed), dst(2, 1, kBlue);
  MonoSource mask({"#."});
  // MAKEROP4 takes the operation for 1 bits first. SRCCOPY paints red under the '#', and the
  // second operation leaves the destination alone under the '.'. The mask is passed as a bitmap
  // handle, not as a DC.
  EXPECT_TRUE(
      MaskBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, mask.bitmap, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  EXPECT_EQ(dst.At(0, 0), kRed);
  EXPECT_EQ(dst.At(1, 0), kBlue);
}

// A bit depth and a row order; topDown is passed on to the header as a negative height.
struct DibCase
{
  int bpp;
  bool topDown;
};

// Reads a canvas out with GetDIBits and writes the bits into a second canvas through the same
// header. Row order and colour table must mean the same to both calls, or the picture comes back
// flipped or in other colours.
TEST_F(GdiBlitTest, DibBitsRoundTripInEveryDepth)
{
  const DibCase cases[] = {{1, false}, {4, false},  {8, true},  {16, false},
                           {24, true}, {24, false}, {32, false}};
  // Black and white come first because a 1-bit DIB has only two colours, so that case takes its
  // pattern from the first two entries.
  const COLORREF colours[] = {kBlack, kWhite, RGB(255, 0, 0), RGB(0, 0, 255)};
  for (const DibCase &dc : cases) {
    SCOPED_TRACE(::testing::Message() << dc.bpp << (dc.topDown ? " top-down" : " bottom-up"));
    const int w = 5, h = 3;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        SetPixel(c.dc(), x, y, colours[(x + y) % (dc.bpp == 1 ? 2 : 4)]);
    // BITMAPINFO declares a single colour entry. GetDIBits writes the colour table behind the
    // header for depths up to 8, so there must be room for 256 entries.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFO *bi = reinterpret_cast<BITMAPINFO *>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                     w,
                                     dc.topDown ? -h : h,
                                     1,
                                     static_cast<WORD>(dc.bpp),
                                     BI_RGB,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0};
    // Rows are padded to 32 bits. Five pixels at 24 bits are 120 bits, so (120 + 31) / 32 = 4
    // words or 16 bytes; at 1 bit they still take 4 bytes.
    const size_t stride = ((w * dc.bpp + 31) / 32) * 4;
    std::vector<BYTE> bits(stride * h);
    ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, h, bits.data(), bi, DIB_RGB_COLORS), h);
    EXPECT_EQ(bi->bmiHeader.biSizeImage, stride * h);
    // A colour outside the pattern, so a pixel that SetDIBits missed would show up.
    Canvas back(w, h, RGB(9, 9, 9));
    ASSERT_EQ(SetDIBits(back.dc(), back.bitmap(), 0, h, bits.data(), bi, DIB_RGB_COLORS), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF want = colours[(x + y) % (dc.bpp == 1 ? 2 : 4)];
        const COLORREF got = back.At(x, y);
        if (dc.bpp == 16) // five bits a channel
          EXPECT_EQ(got & 0xF8F8F8, want & 0xF8F8F8) << x << "," << y;
        else
          EXPECT_EQ(got, want) << x << "," << y;
      }
  }
}

TEST_F(GdiBlitTest, DibRowsCountFromTheBottomOfABottomUpDib)
{
  Canvas c(2, 4);
  SetPixel(c.dc(), 0, 3, kRed); // bottom row
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t row[2] = {};
  ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 1, row, &bi, DIB_RGB_COLORS), 1);
  // Red is 0x0000FF as a COLORREF but 0xFF0000 in a DIB, which keeps blue in the low byte.
  EXPECT_EQ(row[0] & 0xFFFFFF, 0xFF0000u);
  // Only the format: no bits asked for, no colour table written.
  BITMAPINFO query{};
  // With just biSize set, the bit count of 0 asks GetDIBits to describe the bitmap in the header.
  // The image size is then 2 * 4 pixels of 4 bytes, 32 in all.
  query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_NE(GetDIBits(c.dc(), c.bitmap(), 0, 0, nullptr, &query, DIB_RGB_COLORS), 0);
  EXPECT_EQ(query.bmiHeader.biWidth, 2);
  EXPECT_EQ(query.bmiHeader.biHeight, 4);
  EXPECT_EQ(query.bmiHeader.biBitCount, 32);
  EXPECT_EQ(query.bmiHeader.biSizeImage, 32u);
  // Writing the top row only.
  const uint32_t blue[2] = {0x0000FF, 0x0000FF};
  EXPECT_EQ(SetDIBits(c.dc(), c.bitmap(), 3, 1, blue, &bi, DIB_RGB_COLORS), 1);
  EXPECT_EQ(c.At(0, 0), kBlue);
  EXPECT_EQ(c.At(0, 3), kRed);
}

TEST_F(GdiBlitTest, DibSectionBitsAreThePixels)
{
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t *bits = nullptr;
  // The section owns the memory that bits points to, so bits must not be used once dib is deleted.
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
  ASSERT_NE(bits, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  // Bottom-up: the first row in memory is the bottom one.
  bits[0] = 0x00FF0000;
  EXPECT_EQ(GetPixel(dc, 0, 1), kRed);
  SetPixel(dc, 2, 0, kBlue);
  // The top row is second in memory here, so (2, 0) is at 1 * 3 + 2 = 5.
  EXPECT_EQ(bits[5], 0x000000FFu);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);

  // An 8-bit DIB section paints in the nearest colour of its table.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
  BITMAPINFO *p8 = reinterpret_cast<BITMAPINFO *>(info.data());
  p8->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  p8->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  // RGBQUAD is ordered blue, green, red, so this entry is red 250.
  p8->bmiColors[1] = RGBQUAD{0, 0, 250, 0};
  BYTE *indices = nullptr;
  HBITMAP dib8 =
      CreateDIBSection(nullptr, p8, DIB_RGB_COLORS, reinterpret_cast<void **>(&indices), nullptr, 0);
  ASSERT_NE(dib8, nullptr);
  dc = CreateCompatibleDC(nullptr);
  old = SelectObject(dc, dib8);
  const RECT r{1, 0, 3, 1};
  FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  HBRUSH red = CreateSolidBrush(RGB(255, 10, 0));
  // (255, 10, 0) is not in the table. Entry 1 is nearest, so the memory gets index 1 and GetPixel
  // gives back the table's (250, 0, 0), not the brush colour.
  FillRect(dc, &r, red);
  // The rectangle starts at x = 1, so index 0 keeps its initial zero.
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 1);
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(250, 0, 0));
  DeleteObject(red);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib8);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST_F(GdiBlitTest, TopDownDibSectionsHoldTheTopRowFirst)
{
  void *memory = nullptr;
  HBITMAP dib = aur::platform::gdi::CreateTopDownDibSection(nullptr, 3, 2, &memory);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(memory, nullptr);
  auto *bits = static_cast<uint32_t *>(memory);
  DIBSECTION section{};
  ASSERT_EQ(GetObjectW(dib, sizeof(section), &section), static_cast<int>(sizeof(section)));
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(section.dsBm.bmWidthBytes, 12);
  // The negative height marks the rows as top-down. The BITMAP part describes just the memory: 3
  // pixels of 4 bytes make 12 a row.
  EXPECT_EQ(section.dsBmih.biHeight, -2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 0, kRed);
  SetPixel(dc, 2, 1, kBlue);
  EXPECT_EQ(bits[0], 0x00FF0000u);
  // (2, 1) is at 1 * 3 + 2 = 5, the place that (2, 0) has in a bottom-up section of this size.
  EXPECT_EQ(bits[5], 0x000000FFu);

  // The same header reads the pixels back in that order.
  BITMAPINFO info = aur::platform::gdi::TopDownDibInfo(3, 2);
  uint32_t read[6] = {};
  SelectObject(dc, old);
  ASSERT_EQ(GetDIBits(dc, dib, 0, 2, read, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(read[0], 0x00FF0000u);
  EXPECT_EQ(read[5], 0x000000FFu);
  DeleteDC(dc);
  DeleteObject(dib);

  // A non-null start value proves that the failing call clears the pointer, so a caller cannot go
  // on with a stale one.
  memory = reinterpret_cast<void *>(1);
  EXPECT_EQ(aur::platform::gdi::CreateTopDownDibSection(nullptr, 0, 2, &memory), nullptr);
  EXPECT_EQ(memory, nullptr);
}

TEST_F(GdiBlitTest, DeviceBitmapsFromDibBits)
{
  // A packed 24-bit image, as a video renderer hands out its frames.
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Each row has 2 * 3 = 6 bytes in blue, green, red order and 2 bytes of padding up to a multiple
  // of 4.
  const BYTE bits[16] = {0, 0,   255, 255, 0, 0, 0, 0,  // bottom row: red, blue
                         0, 255, 0,   0,   0, 0, 0, 0}; // top row: green, black
  Canvas screen(1, 1);
  // CBM_INIT has the bits copied in. The DC sets the format of the new bitmap, so 24-bit data ends
  // up in a 32-bit bitmap.
  HBITMAP colour = CreateDIBitmap(screen.dc(), &bi.bmiHeader, CBM_INIT, bits, &bi, DIB_RGB_COLORS);
  ASSERT_NE(colour, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  EXPECT_EQ(GetPixel(dc, 0, 1), kRed);
  EXPECT_EQ(GetPixel(dc, 1, 1), kBlue);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
  SelectObject(dc, old);
  BITMAP bm{};
  GetObjectW(colour, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // Without a DC the bitmap is monochrome.
  HBITMAP mono = CreateDIBitmap(nullptr, &bi.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
  GetObjectW(mono, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 2);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(dc);
}

TEST_F(GdiBlitTest, BitmapBitsAreWordAlignedRows)
{
  const BYTE rows[2][2] = {{0xF0, 0x00}, {0x0F, 0x00}};
  HBITMAP mono = CreateBitmap(8, 2, 1, 1, rows);
  BYTE back[4] = {};
  // A null buffer asks for the size: 2 rows of 2 bytes, although 8 pixels need just one byte.
  EXPECT_EQ(GetBitmapBits(mono, 0, nullptr), 4);
  EXPECT_EQ(GetBitmapBits(mono, sizeof(back), back), 4);
  EXPECT_EQ(back[0], 0xF0);
  // The second row starts at index 2, after the padding byte of the first.
  EXPECT_EQ(back[2], 0x0F);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(dc, 4, 0), kBlack);
  const BYTE inverse[4] = {0x0F, 0, 0xF0, 0};
  // Replaces the bits while the bitmap is selected, and the DC reads the new ones without another
  // SelectObject.
  EXPECT_EQ(SetBitmapBits(mono, sizeof(inverse), inverse), 4);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(mono);
  EXPECT_EQ(CreateBitmap(-1, 2, 1, 1, nullptr), nullptr);
}

} // namespace
