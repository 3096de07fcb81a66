// Text drawn with a font whose escapement turns the baseline: where and how the pixels land,
// read back from a DIB section.
#include "tests/support/gdi_canvas.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kSize = 240;
// The centre of the canvas, which leaves a run 120 pixels of room whichever way it turns.
constexpr POINT kRef{120, 120};

// Angles are in tenths of a degree, anticlockwise. A negative height asks for a character height
// rather than a cell height. Escapement and orientation are set alike so that the glyphs turn
// together with the baseline. The result is a new font handle that has to be deleted in the end.
HFONT TurnedFont(LONG escapement, LONG height = -16)
{
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  wcscpy(lf.lfFaceName, L"Arial");
  return CreateFontIndirectW(&lf);
}

// The bounds are tested before the pixel is read. Whatever isn't pure white counts as ink, so
// faint edge pixels do too.
bool Inked(const Canvas &c, int x, int y)
{
  return x >= 0 && y >= 0 && x < c.width() && y < c.height() && c.At(x, y) != kWhite;
}

class GdiRotatedTextTest : public GdiTest
{
protected:
  // Draws transparently in black at the reference point with the DC's current alignment.
  void Draw(Canvas &c, LONG escapement, const std::wstring &text, POINT at = kRef, UINT options = 0,
            const RECT *rect = nullptr)
  {
    Selected font(c.dc(), TurnedFont(escapement));
    SetBkMode(c.dc(), TRANSPARENT);
    // A failed ASSERT leaves just this helper; the calling test carries on.
    ASSERT_TRUE(ExtTextOutW(c.dc(), at.x, at.y, options, rect, text.c_str(), static_cast<UINT>(text.size()),
                            nullptr));
  }
  // Measuring draws nothing, so a tiny canvas is enough. The check is an EXPECT because ASSERT
  // can't be used in a function that returns a value.
  SIZE Extent(const std::wstring &text, LONG escapement = 0)
  {
    Canvas c(4, 4);
    Selected font(c.dc(), TurnedFont(escapement));
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(c.dc(), text.c_str(), static_cast<int>(text.size()), &size));
    return size;
  }
};

// Where a pixel drawn level at an offset from the reference point lands for a quarter turn
// (screen y grows downwards; escapements turn anticlockwise).
using QuarterMap = std::function<POINT(int dx, int dy)>;
// Pairs an escapement with the map that predicts where a pixel of the level run must land.
struct QuarterCase
{
  LONG escapement;
  QuarterMap map;
};

const QuarterCase kQuarters[] = {
    {900,
     [](int dx, int dy) {
       // A pixel covers the span from dx to dx + 1. Turned upwards that becomes -dx - 1 to -dx,
       // and its top-left corner gives the extra -1. Offset (5, 2) lands on (122, 114).
       return POINT{kRef.x + dy, kRef.y - dx - 1};
     }},
    {1800,
     [](int dx, int dy) {
       // Half a turn reverses both axes, so both need the -1: offset (5, 2) lands on (114, 117).
       return POINT{kRef.x - dx - 1, kRef.y - dy - 1};
     }},
    {2700,
     [](int dx, int dy) {
       // Here the run goes down and its height goes left, so the -1 moves to x: offset (5, 2)
       // lands on (117, 125).
       return POINT{kRef.x - dy - 1, kRef.y + dx};
     }},
    // Escapements outside one turn mean the same angle.
    {-900,
     [](int dx, int dy) {
       // -900 + 3600 = 2700, hence the same map as above.
       return POINT{kRef.x - dy - 1, kRef.y + dx};
     }},
    {4500,
     [](int dx, int dy) {
       // 4500 - 3600 = 900, hence the map of the first case.
       return POINT{kRef.x + dy, kRef.y - dx - 1};
     }},
};

TEST_F(GdiRotatedTextTest, QuarterTurnsPutEveryPixelOfTheLevelRunOnTheGrid)
{
  const std::wstring text = L"Gateway 7";
  Canvas level(kSize, kSize);
  Draw(level, 0, text);
  const RECT levelInk = level.InkBox(kWhite);
  // Without this, two blank canvases would match perfectly.
  ASSERT_LT(levelInk.left, levelInk.right);
  for (const QuarterCase &q : kQuarters) {
    SCOPED_TRACE(q.escapement);
    Canvas turned(kSize, kSize);
    Draw(turned, q.escapement, text);
    int mismatches = 0, inked = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // With the reference point in the middle of an even-sized canvas, the maps send the grid
        // onto itself, so background pixels are compared as well as ink.
        const POINT to = q.map(x - kRef.x, y - kRef.y);
        if (to.x < 0 || to.y < 0 || to.x >= kSize || to.y >= kSize)
          continue;
        inked += level.At(x, y) != kWhite;
        mismatches += level.Raw(x, y) != turned.Raw(to.x, to.y);
      }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(mismatches, 0);
    // Nothing else was drawn: the turned ink box is the level one turned.
    const RECT box = turned.InkBox(kWhite);
    // A quarter turn swaps width and height, so the product of the two is compared.
    EXPECT_EQ((box.right - box.left) * (box.bottom - box.top),
              (levelInk.right - levelInk.left) * (levelInk.bottom - levelInk.top));
  }
}

TEST_F(GdiRotatedTextTest, TheRunLeavesTheReferencePointAlongItsBaseline)
{
  const SIZE extent = Extent(L"Hello");
  struct Case
  {
    LONG escapement;
    // The cell of a TA_TOP | TA_LEFT run from the reference point (w along, h across).
    std::function<RECT(int w, int h)> cell;
  };
  const Case cases[] = {
      {0,
       [](int w, int h) {
         return RECT{kRef.x, kRef.y, kRef.x + w, kRef.y + h};
       }},
      {900,
       [](int w, int h) {
         // Going up, the length is taken off y and the height spreads to the right: w = 40 and h =
         // 18 give {120, 80, 138, 120}.
         return RECT{kRef.x, kRef.y - w, kRef.x + h, kRef.y};
       }},
      {2700,
       [](int w, int h) {
         // Going down, the height spreads to the left: the same 40 by 18 gives {102, 120, 120,
         // 160}.
         return RECT{kRef.x - h, kRef.y, kRef.x, kRef.y + w};
       }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.escapement);
    Canvas c(kSize, kSize);
    Draw(c, k.escapement, L"Hello");
    const RECT ink = c.InkBox(kWhite);
    const RECT cell = k.cell(extent.cx, extent.cy);
    EXPECT_GE(ink.left, cell.left);
    EXPECT_GE(ink.top, cell.top);
    EXPECT_LE(ink.right, cell.right);
    EXPECT_LE(ink.bottom, cell.bottom);
    // The ink fills most of the cell's length: the run was not cut short.
    const int along = k.escapement == 0 ? ink.right - ink.left : ink.bottom - ink.top;
    // The extent counts advance widths, which include the blank space beside the outer glyphs, so
    // the ink may fall a little short.
    EXPECT_GE(along, extent.cx - 4);
  }
  // At 45 degrees the run climbs to the upper right, its length unchanged.
  Canvas c(kSize, kSize);
  Draw(c, 450, L"Hello");
  const RECT ink = c.InkBox(kWhite);
  EXPECT_GE(ink.left, kRef.x - 1);
  // At 45 degrees the run rises about 0.7 of its length, so half the length is a loose bound.
  EXPECT_LT(ink.top, kRef.y - extent.cx / 2);
  // Every inked pixel lies in the turned cell, and the ink spans the run's length.
  int off = 0;
  double nearest = 1e9, furthest = -1e9;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x)
      if (Inked(c, x, y)) {
        const double dx = x + 0.5 - kRef.x, dy = y + 0.5 - kRef.y;
        // Turns the pixel centre back to level axes. With y growing downwards, the baseline
        // direction is (1, -1) / sqrt(2): a point 10 right and 10 up gives along = 14.1 and across
        // = 0.
        const double along = (dx - dy) / std::sqrt(2.0), across = (dx + dy) / std::sqrt(2.0);
        // The 1.5 pixels of slack allow for edge pixels that a slanted outline covers in part.
        off += along < -1.5 || along > extent.cx + 1.5 || across < -1.5 || across > extent.cy + 1.5;
        nearest = std::min(nearest, along);
        furthest = std::max(furthest, along);
      }
  EXPECT_EQ(off, 0);
  EXPECT_LT(nearest, 3);
  EXPECT_GT(furthest, extent.cx - 4);
}

TEST_F(GdiRotatedTextTest, GlyphsFollowTheBaselineInOrderWithTheirTopsTurned)
{
  // The first glyph is the one at the reference point: "W." ends, past the W alone, with its dot.
  for (LONG escapement : {900, 2700}) {
    SCOPED_TRACE(escapement);
    Canvas both(kSize, kSize), first(kSize, kSize);
    Draw(both, escapement, L"W.");
    Draw(first, escapement, L"W");
    const RECT all = both.InkBox(kWhite), w = first.InkBox(kWhite);
    // The W spans the run's full height from the baseline up, so adding the dot must not widen the
    // ink across the run.
    EXPECT_EQ(w.left, all.left);
    EXPECT_EQ(w.right, all.right);
    if (escapement == 900) {
      EXPECT_EQ(w.bottom, all.bottom);
      // The run climbs, so the dot lies above the W and must extend the ink by more than 2 pixels.
      EXPECT_GT(w.top, all.top + 2);
    } else {
      EXPECT_EQ(w.top, all.top);
      EXPECT_LT(w.bottom, all.bottom - 2);
    }
  }
  // A T's bar is its top: on the left at 900, on the right at 2700.
  for (LONG escapement : {900, 2700}) {
    SCOPED_TRACE(escapement);
    Canvas c(kSize, kSize);
    Draw(c, escapement, L"T");
    const RECT ink = c.InkBox(kWhite);
    // The turned bar is a vertical stroke, so its column holds the most ink, while the stem lies
    // flat and adds little to a column. On a tie the leftmost column wins, and the checks below
    // accept the outer two columns.
    int heaviest = 0, heaviestColumn = -1;
    for (int x = ink.left; x < ink.right; ++x) {
      int n = 0;
      for (int y = ink.top; y < ink.bottom; ++y)
        n += Inked(c, x, y);
      if (n > heaviest) {
        heaviest = n;
        heaviestColumn = x;
      }
    }
    if (escapement == 900)
      EXPECT_LE(heaviestColumn, ink.left + 1) << c.Picture(ink, RGB(0, 0, 0));
    else
      EXPECT_GE(heaviestColumn, ink.right - 2) << c.Picture(ink, RGB(0, 0, 0));
  }
}

TEST_F(GdiRotatedTextTest, TheOpaqueCellTurnsWithTheAlignment)
{
  const std::wstring text = L"Dock";
  const SIZE e = Extent(text);
  Canvas probe(4, 4);
  TEXTMETRICW tm{};
  {
    // Ascent and descent come from the level font and are needed to place the baseline-aligned
    // cell.
    Selected font(probe.dc(), TurnedFont(0));
    GetTextMetricsW(probe.dc(), &tm);
  }
  struct Case
  {
    LONG escapement;
    UINT align;
    RECT cell;
  };
  const int w = e.cx, h = e.cy, x = kRef.x, y = kRef.y;
  // At 900 "below the text" points right, so TA_TOP puts the cell right of x, TA_BOTTOM left of
  // it, and TA_BASELINE splits it by ascent and descent. TA_RIGHT ends the run at the reference
  // point, so an upward run starts below it. Centring puts w / 2, rounded down, before the point:
  // for w = 31 an upward run has 15 pixels below y and 16 above, and a downward run 15 above and
  // 16 below.
  const Case cases[] = {
      {900, TA_TOP | TA_LEFT, {x, y - w, x + h, y}},
      {900, TA_BOTTOM | TA_LEFT, {x - h, y - w, x, y}},
      {900, TA_BASELINE | TA_LEFT, {x - tm.tmAscent, y - w, x + tm.tmDescent, y}},
      {900, TA_TOP | TA_RIGHT, {x, y, x + h, y + w}},
      {900, TA_TOP | TA_CENTER, {x, y - (w - w / 2), x + h, y + w / 2}},
      {2700, TA_TOP | TA_LEFT, {x - h, y, x, y + w}},
      {2700, TA_BOTTOM | TA_LEFT, {x, y, x + h, y + w}},
      {2700, TA_TOP | TA_CENTER, {x - h, y - w / 2, x, y + (w - w / 2)}},
      {2700, TA_BOTTOM | TA_CENTER, {x, y - w / 2, x + h, y + (w - w / 2)}},
      {2700, TA_TOP | TA_RIGHT, {x - h, y - w, x, y}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.escapement << " align " << k.align);
    Canvas c(kSize, kSize);
    Selected font(c.dc(), TurnedFont(k.escapement));
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), kRed);
    SetTextColor(c.dc(), kBlue);
    SetTextAlign(c.dc(), k.align);
    ASSERT_TRUE(ExtTextOutW(c.dc(), x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr));
    const RECT &cell = k.cell;
    const int area = (cell.right - cell.left) * (cell.bottom - cell.top);
    EXPECT_EQ(c.Count(kWhite, cell), 0) << "the cell is not all background";
    // No white inside and nothing but white outside together fix the painted area to exactly the
    // cell.
    EXPECT_EQ(c.Count(kWhite), kSize * kSize - area) << "background outside the cell";
    // Text pixels may be blends of blue and red, so the test counts pure background and treats the
    // remainder as text.
    EXPECT_GT(c.Count(kRed, cell), area / 3);
    EXPECT_GT(area - c.Count(kRed, cell), 20) << "no text in the cell";
  }
}

TEST_F(GdiRotatedTextTest, ClippingHoldsForTurnedText)
{
  const std::wstring text = L"Auto hide tab";
  Canvas whole(kSize, kSize);
  Draw(whole, 2700, text);
  const RECT ink = whole.InkBox(kWhite);
  // The ink must be long enough for a cut through its middle to leave text on both sides.
  ASSERT_GT(ink.bottom - ink.top, 40);
  // ETO_CLIPPED keeps to the rectangle; what is inside is what the unclipped run drew.
  const RECT half{0, 0, kSize, (ink.top + ink.bottom) / 2};
  Canvas clipped(kSize, kSize);
  Draw(clipped, 2700, text, kRef, ETO_CLIPPED, &half);
  EXPECT_EQ(clipped.Count(kWhite, RECT{0, half.bottom, kSize, kSize}), kSize * (kSize - half.bottom));
  int differences = 0;
  for (int y = half.top; y < half.bottom; ++y)
    for (int x = 0; x < kSize; ++x)
      differences += clipped.Raw(x, y) != whole.Raw(x, y);
  EXPECT_EQ(differences, 0);
  // Some ink must remain above the cut, or a call that drew nothing would pass.
  EXPECT_GT(kSize * half.bottom - clipped.Count(kWhite, half), 20);

  // The DC's clip region holds too, at any angle.
  for (LONG escapement : {900, 450, 2700}) {
    SCOPED_TRACE(escapement);
    Canvas c(kSize, kSize);
    IntersectClipRect(c.dc(), 0, 0, kRef.x, kSize);
    // The text starts 6 pixels right of the clip edge. At 2700 its cell reaches back left across
    // that edge and is cut; at 900 and 450 it runs on the far side, where nothing may show.
    Draw(c, escapement, text, POINT{kRef.x + 6, kRef.y});
    EXPECT_EQ(c.Count(kWhite, RECT{kRef.x, 0, kSize, kSize}), (kSize - kRef.x) * kSize);
    SelectClipRgn(c.dc(), nullptr);
  }
}

TEST_F(GdiRotatedTextTest, AnOpaqueRectangleStaysLevel)
{
  Canvas c(kSize, kSize);
  Selected font(c.dc(), TurnedFont(900));
  SetBkColor(c.dc(), kRed);
  const RECT r{100, 40, 160, 130};
  // The start point is chosen so that the turned text and its own background stay inside the
  // rectangle. The white count below would fail if either spilled out, or if the rectangle itself
  // were turned.
  ASSERT_TRUE(ExtTextOutW(c.dc(), 120, 125, ETO_OPAQUE, &r, L"Tab", 3, nullptr));
  EXPECT_EQ(c.Count(kWhite, r), 0);
  EXPECT_EQ(c.Count(kWhite), kSize * kSize - (r.right - r.left) * (r.bottom - r.top));
  EXPECT_GT(c.Count(RGB(0, 0, 0), r), 10);
}

TEST_F(GdiRotatedTextTest, MeasuringAndTheFontObjectIgnoreTheTurn)
{
  const std::wstring text = L"Output window";
  const SIZE level = Extent(text, 0);
  for (LONG escapement : {900, 2700, 450}) {
    SCOPED_TRACE(escapement);
    const SIZE turned = Extent(text, escapement);
    EXPECT_EQ(turned.cx, level.cx);
    EXPECT_EQ(turned.cy, level.cy);
    Canvas c(4, 4);
    // The handle is kept in a variable because GetObjectW needs it after the drawing context has
    // let go of it.
    HFONT font = TurnedFont(escapement);
    TEXTMETRICW a{}, b{};
    {
      Selected plain(c.dc(), TurnedFont(0));
      GetTextMetricsW(c.dc(), &a);
    }
    HGDIOBJ old = SelectObject(c.dc(), font);
    GetTextMetricsW(c.dc(), &b);
    // The font has to be deselected before it is deleted below.
    SelectObject(c.dc(), old);
    // Compares the whole structure, so a change in a single metric caused by the turn would show.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof(back), &back), static_cast<int>(sizeof(back)));
    EXPECT_EQ(back.lfEscapement, escapement);
    EXPECT_EQ(back.lfOrientation, escapement);
    EXPECT_EQ(back.lfOutPrecision, OUT_TT_ONLY_PRECIS);
    EXPECT_STREQ(back.lfFaceName, L"Arial");
    DeleteObject(font);
  }
}

TEST_F(GdiRotatedTextTest, DrawTextTurnsTheLineAboutItsStart)
{
  const std::wstring text = L"Properties";
  Canvas direct(kSize, kSize);
  Draw(direct, 2700, text, POINT{60, 20});
  Canvas viaDrawText(kSize, kSize);
  {
    Selected font(viaDrawText.dc(), TurnedFont(2700));
    SetBkMode(viaDrawText.dc(), TRANSPARENT);
    RECT r{60, 20, 200, 40};
    // The downward run leaves the 20-pixel-high rectangle, so DT_NOCLIP is needed to keep it
    // whole. The rectangle's top-left corner is the start point used for the direct drawing.
    DrawTextW(viaDrawText.dc(), text.c_str(), -1, &r, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  }
  int differences = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      differences += direct.Raw(x, y) != viaDrawText.Raw(x, y);
  EXPECT_EQ(differences, 0);
  EXPECT_GT(kSize * kSize - direct.Count(kWhite), 50);

  // A mnemonic's underline turns with the text: a line down the glyphs' bottom edge.
  Canvas plain(kSize, kSize), marked(kSize, kSize);
  // Both canvases get the same glyphs, since the ampersand is consumed as a prefix. The pixels
  // that differ are therefore the underline.
  for (Canvas *c : {&plain, &marked}) {
    Selected font(c->dc(), TurnedFont(2700));
    SetBkMode(c->dc(), TRANSPARENT);
    RECT r{60, 20, 200, 40};
    DrawTextW(c->dc(), c == &plain ? L"File" : L"&File", -1, &r,
              DT_SINGLELINE | DT_NOCLIP | (c == &plain ? DT_NOPREFIX : 0));
  }
  // Starts inside out, so the first differing pixel sets all four sides. If none differs, left
  // stays at 240 and right at 0, which the assertion after the loop catches.
  RECT line{kSize, kSize, 0, 0};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (plain.Raw(x, y) != marked.Raw(x, y)) {
        line = RECT{std::min<LONG>(line.left, x), std::min<LONG>(line.top, y),
                    std::max<LONG>(line.right, x + 1), std::max<LONG>(line.bottom, y + 1)};
      }
  ASSERT_LT(line.left, line.right);
  // A level underline one pixel thick becomes one pixel wide. It must lie left of x = 60, because
  // at 2700 the glyphs' bottoms face left.
  EXPECT_EQ(line.right - line.left, 1);
  EXPECT_GE(line.bottom - line.top, 5);
  EXPECT_GE(line.top, 20);
  EXPECT_LT(line.right, 60);
}

TEST_F(GdiRotatedTextTest, TheCurrentPositionMovesAlongTheTurnedBaseline)
{
  const SIZE e = Extent(L"Bus");
  Canvas c(kSize, kSize);
  Selected font(c.dc(), TurnedFont(900));
  // With TA_UPDATECP, TextOutW ignores the coordinates passed to it, starts at the current
  // position and moves that on by the run's advance.
  SetTextAlign(c.dc(), TA_UPDATECP);
  MoveToEx(c.dc(), 50, 200, nullptr);
  ASSERT_TRUE(TextOutW(c.dc(), 0, 0, L"Bus", 3));
  POINT at{};
  GetCurrentPositionEx(c.dc(), &at);
  EXPECT_EQ(at.x, 50);
  // The whole advance goes into y: a run 26 pixels wide would end at 200 - 26 = 174, with x
  // unchanged.
  EXPECT_EQ(at.y, 200 - e.cx);
}

TEST_F(GdiRotatedTextTest, APictureOfTurnedStrings)
{
  Canvas c(320, 320);
  struct Item
  {
    LONG escapement;
    POINT at;
    LPCWSTR text;
  };
  const Item items[] = {
      {0, {20, 20}, L"Level: Gateway 1"}, {900, {20, 300}, L"Up: 900"},
      {2700, {300, 40}, L"Down: 2700"},   {450, {60, 250}, L"Climbing 450"},
      {1800, {300, 300}, L"Upside down"}, {3150, {80, 60}, L"Falling 3150"},
  };
  for (const Item &item : items) {
    Selected font(c.dc(), TurnedFont(item.escapement, -15));
    // One string is drawn with its background, so that the picture also shows a turned cell.
    SetBkMode(c.dc(), item.escapement == 2700 ? OPAQUE : TRANSPARENT);
    SetBkColor(c.dc(), RGB(255, 255, 160));
    TextOutW(c.dc(), item.at.x, item.at.y, item.text, static_cast<int>(wcslen(item.text)));
  }
  // A coarse check that the strings were drawn at all; the exact placement is left to the other
  // tests.
  EXPECT_GT(320 * 320 - c.Count(kWhite), 1000);
  const char *root = getenv("AUR_BINARY_DIR");
  // The picture goes below the directory named by the environment variable, or below the current
  // one if that isn't set.
  const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "ui-artifacts";
  std::error_code ec;
  // The error_code overload reports failure without throwing, and an existing directory is no
  // error. If the directory can't be made, the save below is what fails the test.
  std::filesystem::create_directories(dir, ec);
  EXPECT_TRUE(aur::platform::gdi::SaveBitmapAsPng(c.bitmap(), (dir / "gdi_rotated_text.png").string()));
}

} // namespace
