/*
 * Checks fonts and text drawing through GDI by comparing measured sizes with each other and with
 * the pixels that reach a small canvas. A test selects a font into the canvas DC, then queries
 * metrics or draws and reads the result back. The checks lean on GDI rules more than on fixed
 * pictures: an extent is a sum of advances, and opaque text fills its cell exactly. Text mode,
 * colours and alignment stay in the DC from one step to the next, so the order of calls within a
 * test matters.
 */
#include "tests/support/gdi_canvas.h"

#include <cwchar>
#include <vector>

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class GdiTextTest : public GdiTest
{
};

// A negative height asks for that em height and a positive one for that cell height; width 0
// leaves the natural width of the face. The caller owns the returned font.
HFONT Font(LONG height, LPCWSTR face, LONG weight = FW_NORMAL, BYTE italic = 0, BYTE underline = 0,
           BYTE strike = 0, LONG width = 0, BYTE quality = DEFAULT_QUALITY)
{
  return CreateFontW(height, width, 0, 0, weight, italic, underline, strike, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH, face);
}

struct FaceCase
{
  LPCWSTR face;
  LONG height;
  LONG weight;
  BYTE italic;
};

TEST_F(GdiTextTest, MetricsOfTheMappedFacesAreConsistent)
{
  const FaceCase cases[] = {
      {L"MS Shell Dlg", -11, FW_NORMAL, 0},
      {L"MS Shell Dlg 2", -11, FW_NORMAL, 0},
      {L"Tahoma", -13, FW_BOLD, 0},
      {L"Segoe UI", -12, FW_NORMAL, 1},
      {L"MS Sans Serif", -11, FW_NORMAL, 0},
      {L"Arial", -16, FW_NORMAL, 0},
      {L"Verdana", 20, FW_NORMAL, 0},
      {L"Microsoft Sans Serif", 13, FW_BOLD, 0},
      {L"Courier New", -12, FW_NORMAL, 0},
      {L"Consolas", -14, FW_NORMAL, 0},
      {L"Lucida Console", 12, FW_NORMAL, 0},
      {L"Times New Roman", -15, FW_NORMAL, 1},
      {L"", -11, FW_NORMAL, 0},
  };
  Canvas c(10, 10);
  for (const FaceCase &fc : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << fc.face << "' " << fc.height);
    HFONT font = Font(fc.height, fc.face, fc.weight, fc.italic);
    Selected s(c.dc(), font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    // Internal leading is the part of the cell beyond the em height, so for -11 a cell 13 high
    // with a leading of 2 gives 13 - 2 = 11. A positive height is compared with the whole cell.
    if (fc.height < 0)
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -fc.height);
    else
      EXPECT_EQ(tm.tmHeight, fc.height);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmWeight, fc.weight);
    EXPECT_EQ(tm.tmItalic != 0, fc.italic != 0);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, TMPF_TRUETYPE);
    // The same font asked for again measures the same.
    TEXTMETRICW again{};
    HFONT twin = Font(fc.height, fc.face, fc.weight, fc.italic);
    SelectObject(c.dc(), twin);
    GetTextMetricsW(c.dc(), &again);
    // The twin has to leave the DC before it is deleted, because a font must not be deleted while
    // it is selected.
    SelectObject(c.dc(), font);
    DeleteObject(twin);
    EXPECT_EQ(again.tmHeight, tm.tmHeight);
    EXPECT_EQ(again.tmAveCharWidth, tm.tmAveCharWidth);
  }
}

TEST_F(GdiTextTest, TheClassicEightPointFontIsThirteenPixelsHigh)
{
  Canvas c(10, 10);
  SelectObject(c.dc(), GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmInternalLeading, 2);
  WCHAR face[LF_FACESIZE] = {};
  // Expects 12, the characters of "MS Shell Dlg" without the terminating null, and the logical
  // name rather than that of a face it maps to.
  EXPECT_EQ(GetTextFaceW(c.dc(), LF_FACESIZE, face), 12);
  EXPECT_STREQ(face, L"MS Shell Dlg");
  // A DC starts with the bold system font.
  HDC fresh = CreateCompatibleDC(nullptr);
  GetTextMetricsW(fresh, &tm);
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  DeleteDC(fresh);
}

TEST_F(GdiTextTest, ExtentsAreTheSumOfTheCharacterWidths)
{
  Canvas c(10, 10);
  HFONT font = Font(-11, L"Tahoma");
  Selected s(c.dc(), font);
  const wchar_t *text = L"Hello, World! 0123";
  const int n = static_cast<int>(std::wcslen(text));
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), text, n, &size));
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    INT w = 0;
    // Each character is measured alone, so the sum matches the string only if no kerning or
    // rounding enters the extent.
    GetCharWidth32W(c.dc(), text[i], text[i], &w);
    sum += w;
  }
  EXPECT_EQ(size.cx, sum);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc(), &tm);
  EXPECT_EQ(size.cy, tm.tmHeight);
  // Partial extents and how many characters fit.
  std::vector<INT> dx(static_cast<size_t>(n));
  INT fit = 0;
  SIZE total{};
  // Half the width is the limit that decides fit, while total ignores it and measures the full
  // string. dx holds the running extent up to and including each character.
  ASSERT_TRUE(GetTextExtentExPointW(c.dc(), text, n, size.cx / 2, &fit, dx.data(), &total));
  EXPECT_EQ(total.cx, size.cx);
  EXPECT_GT(fit, 0);
  EXPECT_LT(fit, n);
  EXPECT_LE(dx[static_cast<size_t>(fit - 1)], size.cx / 2);
  SIZE head{};
  GetTextExtentPoint32W(c.dc(), text, fit + 1, &head);
  EXPECT_GT(head.cx, size.cx / 2);
  EXPECT_EQ(dx[static_cast<size_t>(fit - 1)], [&] {
    SIZE part{};
    GetTextExtentPoint32W(c.dc(), text, fit, &part);
    return part.cx;
  }());
  // ABC widths add up to the advance.
  ABC abc{};
  INT advance = 0;
  ASSERT_TRUE(GetCharABCWidthsW(c.dc(), L'W', L'W', &abc));
  GetCharWidth32W(c.dc(), L'W', L'W', &advance);
  // The A and C parts are signed and may be negative where a glyph overhangs its cell; B is
  // unsigned, hence the cast.
  EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, advance);
  // Character extra spacing widens every character.
  SetTextCharacterExtra(c.dc(), 2);
  SIZE wider{};
  GetTextExtentPoint32W(c.dc(), text, n, &wider);
  // The text has 18 characters, so 2 extra pixels each add 36, the last character included.
  EXPECT_EQ(wider.cx, size.cx + 2 * n);
  EXPECT_FALSE(GetTextExtentPoint32W(c.dc(), text, -1, &wider));
}

TEST_F(GdiTextTest, DrawnTextStaysInsideItsMeasuredBox)
{
  Canvas c(300, 40);
  // In the opaque mode the filled cell would count as ink, and the box would say nothing about the
  // glyphs.
  SetBkMode(c.dc(), TRANSPARENT);
  for (LPCWSTR face : {L"Tahoma", L"Courier New", L"Times New Roman"}) {
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
      SCOPED_TRACE(::testing::Message() << face << " " << weight);
      c.Clear(kWhite);
      HFONT font = Font(-13, face, weight);
      Selected s(c.dc(), font);
      const wchar_t *text = L"Quick jumping gypsy, 8/9 Wq";
      SIZE size{};
      GetTextExtentPoint32W(c.dc(), text, static_cast<int>(std::wcslen(text)), &size);
      ASSERT_TRUE(TextOutW(c.dc(), 10, 5, text, static_cast<int>(std::wcslen(text))));
      const RECT ink = c.InkBox(kWhite);
      EXPECT_GE(ink.left, 10);
      EXPECT_GE(ink.top, 5);
      // right is one past the last inked column, and one pixel of overhang is allowed: text 150
      // wide drawn at 10 may end at 161.
      EXPECT_LE(ink.right, 10 + size.cx + 1);
      EXPECT_LE(ink.bottom, 5 + size.cy);
      // The ink fills most of the box: nothing was lost.
      EXPECT_GT(ink.right - ink.left, size.cx * 9 / 10);
      EXPECT_GT(ink.bottom - ink.top, size.cy / 2);
    }
  }
  c.Keep("text_box");
}

TEST_F(GdiTextTest, GlyphsAreBlendedWithTheTextColour)
{
  Canvas c(100, 20);
  HFONT font = Font(-11, L"DejaVu Sans");
  Selected s(c.dc(), font);
  SetBkMode(c.dc(), TRANSPARENT);
  SetTextColor(c.dc(), RGB(0, 0, 255));
  TextOutW(c.dc(), 2, 2, L"Antialiased", 11);
  int full = 0, partial = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      const COLORREF p = c.At(x, y);
      if (p == RGB(0, 0, 255))
        ++full;
      else if (p != kWhite) {
        ++partial;
        // Every shade lies between the background and the text colour.
        EXPECT_EQ(GetRValue(p), GetGValue(p));
        // White and the text colour both have a blue of 255, so blending changes just red and
        // green, and both alike: half coverage gives about (128, 128, 255).
        EXPECT_EQ(GetBValue(p), 255);
      }
    }
  EXPECT_GT(full, 20);
  EXPECT_GT(partial, 10);
  // Without antialiasing there are only the two colours.
  c.Clear(kWhite);
  HFONT sharp = Font(-11, L"DejaVu Sans", FW_NORMAL, 0, 0, 0, 0, NONANTIALIASED_QUALITY);
  Selected s2(c.dc(), sharp);
  TextOutW(c.dc(), 2, 2, L"Antialiased", 11);
  // 100 by 20 pixels make 2000, so a single blended pixel would make the sum fall short.
  EXPECT_EQ(c.Count(kWhite) + c.Count(RGB(0, 0, 255)), 2000);
  EXPECT_GT(c.Count(RGB(0, 0, 255)), 20);
}

TEST_F(GdiTextTest, BackgroundModesAndOpaqueRectangles)
{
  Canvas c(100, 30);
  HFONT font = Font(-11, L"Tahoma");
  Selected s(c.dc(), font);
  SIZE size{};
  GetTextExtentPoint32W(c.dc(), L"Box", 3, &size);
  SetBkColor(c.dc(), RGB(255, 255, 0));
  // The opaque mode paints the text's cell in the background colour.
  TextOutW(c.dc(), 5, 5, L"Box", 3);
  const RECT ink = c.InkBox(kWhite);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.top, 5);
  EXPECT_EQ(ink.right, 5 + size.cx);
  EXPECT_EQ(ink.bottom, 5 + size.cy);
  // ETO_OPAQUE fills its rectangle, ETO_CLIPPED keeps the text inside it.
  c.Clear(kWhite);
  SetBkMode(c.dc(), TRANSPARENT);
  const RECT r{0, 0, 12, 30};
  ExtTextOutW(c.dc(), 5, 5, ETO_OPAQUE | ETO_CLIPPED, &r, L"Clipped text", 12, nullptr);
  EXPECT_EQ(c.Count(RGB(255, 255, 0), r) + c.Count(kBlack, r) > 0, true);
  // ETO_OPAQUE fills all of r with the background colour even though the background mode is
  // transparent.
  EXPECT_EQ(c.Count(kWhite, RECT{0, 0, 12, 30}), 0);
  EXPECT_EQ(c.InkBox(kWhite).right, 12);
  // A spacing array places the characters.
  c.Clear(kWhite);
  const INT dx[3] = {30, 30, 30};
  ExtTextOutW(c.dc(), 0, 0, 0, nullptr, L"|||", 3, dx);
  // The advances put the bars at x = 0, 30 and 60. Each 10 by 20 rectangle has 200 pixels, so
  // fewer white ones mean that a bar is there.
  EXPECT_LT(c.Count(kWhite, RECT{30, 0, 40, 20}), 200);
  EXPECT_LT(c.Count(kWhite, RECT{60, 0, 70, 20}), 200);
  EXPECT_EQ(c.Count(kWhite, RECT{12, 0, 28, 20}), 16 * 20);
}

TEST_F(GdiTextTest, AlignmentMovesTheReferencePoint)
{
  Canvas c(200, 60);
  HFONT font = Font(-13, L"Tahoma");
  Selected s(c.dc(), font);
  // Black text on a black opaque background makes the cell a solid block, so its ink box gives the
  // position of the cell itself.
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), kBlack);
  SIZE size{};
  GetTextExtentPoint32W(c.dc(), L"Align", 5, &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc(), &tm);
  // Expected left and top of the cell when the reference point is (100, 30). A baseline at 30 puts
  // the top tmAscent higher, and centring a cell 31 wide starts it at 100 - 15 = 85.
  struct
  {
    UINT align;
    int left;
    int top;
  } cases[] = {
      {TA_LEFT | TA_TOP, 100, 30},
      {TA_RIGHT | TA_TOP, 100 - size.cx, 30},
      {TA_CENTER | TA_TOP, 100 - size.cx / 2, 30},
      {TA_LEFT | TA_BASELINE, 100, 30 - tm.tmAscent},
      {TA_LEFT | TA_BOTTOM, 100, 30 - tm.tmHeight},
  };
  for (const auto &a : cases) {
    SCOPED_TRACE(a.align);
    c.Clear(kWhite);
    SetTextAlign(c.dc(), a.align);
    TextOutW(c.dc(), 100, 30, L"Align", 5);
    const RECT ink = c.InkBox(kWhite);
    EXPECT_EQ(ink.left, a.left);
    EXPECT_EQ(ink.top, a.top);
    EXPECT_EQ(ink.right - ink.left, size.cx);
  }
  // TA_UPDATECP draws at the current position and moves it on.
  SetTextAlign(c.dc(), TA_UPDATECP);
  MoveToEx(c.dc(), 7, 0, nullptr);
  // The point (150, 50) is ignored here in favour of the current position; x moves on from 7 by
  // the text's advance.
  TextOutW(c.dc(), 150, 50, L"Align", 5);
  POINT pos{};
  GetCurrentPositionEx(c.dc(), &pos);
  EXPECT_EQ(pos.x, 7 + size.cx);
  EXPECT_EQ(GetTextAlign(c.dc()), static_cast<UINT>(TA_UPDATECP));
}

TEST_F(GdiTextTest, UnderlineStrikeOutWidthAndPitch)
{
  Canvas c(200, 30);
  SetBkMode(c.dc(), TRANSPARENT);
  HFONT plain = Font(-13, L"Tahoma");
  HFONT under = Font(-13, L"Tahoma", FW_NORMAL, 0, 1);
  HFONT strike = Font(-13, L"Tahoma", FW_NORMAL, 0, 0, 1);
  // Returns the number of white pixels left after drawing, so less means more ink. It puts the old
  // font back so that the fonts can be deleted afterwards.
  auto inkOf = [&](HFONT f) {
    c.Clear(kWhite);
    HGDIOBJ old = SelectObject(c.dc(), f);
    TextOutW(c.dc(), 2, 2, L"ace", 3);
    SelectObject(c.dc(), old);
    return c.Count(kWhite);
  };
  const int whitePlain = inkOf(plain);
  EXPECT_LT(inkOf(under), whitePlain);
  EXPECT_LT(inkOf(strike), whitePlain);
  for (HFONT f : {plain, under, strike})
    DeleteObject(f);
  // A narrower width asks for narrower characters.
  HFONT normal = Font(-13, L"Arial"), narrow = Font(-13, L"Arial", FW_NORMAL, 0, 0, 0, 4);
  SIZE a{}, b{};
  SelectObject(c.dc(), normal);
  GetTextExtentPoint32W(c.dc(), L"Narrow text", 11, &a);
  SelectObject(c.dc(), narrow);
  GetTextExtentPoint32W(c.dc(), L"Narrow text", 11, &b);
  EXPECT_LT(b.cx, a.cx);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc(), &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 4);
  // A stock font takes the place of narrow in the DC, which frees both fonts for deletion.
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(normal);
  DeleteObject(narrow);
  // A fixed-pitch face gives every character the same advance, and says so.
  HFONT mono = Font(-12, L"Courier New");
  Selected s(c.dc(), mono);
  INT w[3] = {};
  GetCharWidth32W(c.dc(), L'i', L'i', &w[0]);
  GetCharWidth32W(c.dc(), L'W', L'W', &w[1]);
  GetCharWidth32W(c.dc(), L'.', L'.', &w[2]);
  EXPECT_EQ(w[0], w[1]);
  EXPECT_EQ(w[1], w[2]);
  GetTextMetricsW(c.dc(), &tm);
  // TMPF_FIXED_PITCH means the reverse of its name: the bit is set for variable pitch, so a clear
  // bit means fixed.
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
}

TEST_F(GdiTextTest, TextOutsideTheBasicPlane)
{
  Canvas c(100, 20);
  HFONT font = Font(-13, L"Tahoma");
  Selected s(c.dc(), font);
  // A surrogate pair is one character: its first unit takes no room.
  const wchar_t pair[] = {0xD83D, 0xDE00, 0};
  SIZE two{};
  // -1 is no valid extent here, so an entry the call leaves unwritten cannot pass for 0.
  INT dx[2] = {-1, -1};
  // With no fit pointer the limit of 0 is not applied, and both units are measured. The pair is
  // U+1F600: 0x10000 + (0x3D << 10) + 0x200.
  ASSERT_TRUE(GetTextExtentExPointW(c.dc(), pair, 2, 0, nullptr, dx, &two));
  EXPECT_GT(two.cx, 0);
  EXPECT_EQ(dx[0], 0);
  EXPECT_EQ(dx[1], two.cx);
  EXPECT_TRUE(TextOutW(c.dc(), 0, 0, pair, 2));
  // A lone surrogate is drawn as a missing character and does not break anything.
  EXPECT_TRUE(TextOutW(c.dc(), 0, 0, pair, 1));
}

} // namespace
