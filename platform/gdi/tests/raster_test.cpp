/*
 * Checks GDI drawing exactly: fills, outlines, lines, polygons, clipping, brushes, raster
 * operations and the classic control decorations. A typical test draws on a small Canvas, then
 * counts pixels of a colour, takes the bounding box of the ink or compares a text picture. The
 * expected counts come from GDI's coverage rules: right and bottom edges are left out, lines stop
 * before their end point, and shapes without a pen are one pixel smaller. State set on a DC, such
 * as mix mode, origins, clip and selected objects, carries over from step to step within a test.
 */
#include "tests/support/gdi_canvas.h"

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class GdiRasterTest : public GdiTest
{
};

TEST_F(GdiRasterTest, FillRectCoversLeftTopButNotRightBottom)
{
  Canvas c(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  const RECT r{2, 3, 6, 8};
  EXPECT_TRUE(FillRect(c.dc(), &r, red));
  // Columns 2 to 5 and rows 3 to 7 are covered, so 4 * 5 = 20 pixels. The ink box below uses the
  // same convention, with right and bottom one past the last painted pixel.
  EXPECT_EQ(c.Count(kRed), 4 * 5);
  EXPECT_EQ(c.InkBox(kWhite).left, 2);
  EXPECT_EQ(c.InkBox(kWhite).top, 3);
  EXPECT_EQ(c.InkBox(kWhite).right, 6);
  EXPECT_EQ(c.InkBox(kWhite).bottom, 8);
  // An empty or inverted rectangle paints nothing; a system colour index works as a brush.
  const RECT inverted{6, 8, 2, 3};
  FillRect(c.dc(), &inverted, red);
  EXPECT_EQ(c.Count(kRed), 20);
  const RECT all{0, 0, 10, 10};
  // A system colour can stand in for a brush handle as its index plus one. The addition keeps
  // index 0 from looking like a null handle.
  FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(c.Count(GetSysColor(COLOR_BTNFACE)), 100);
  FillRect(c.dc(), &all, GetSysColorBrush(COLOR_WINDOWTEXT));
  EXPECT_EQ(c.Count(GetSysColor(COLOR_WINDOWTEXT)), 100);
  DeleteObject(red);
}

TEST_F(GdiRasterTest, FrameAndInvertRect)
{
  Canvas c(10, 10);
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT r{1, 1, 6, 5};
  // FrameRect draws its one-pixel border with the brush and uses no pen. Right 6 and bottom 5 are
  // excluded, so the last column is 5 and the last row is 4.
  FrameRect(c.dc(), &r, blue);
  EXPECT_EQ(c.Picture(RECT{0, 0, 7, 6}, kBlue), ".......\n"
                                                ".#####.\n"
                                                ".#...#.\n"
                                                ".#...#.\n"
                                                ".#####.\n"
                                                ".......\n");
  // Inversion flips each channel: blue (0, 0, 255) becomes (255, 255, 0) and white becomes black.
  // Doing it a second time restores both.
  InvertRect(c.dc(), &r);
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 0));
  EXPECT_EQ(c.At(2, 2), kBlack);
  InvertRect(c.dc(), &r);
  EXPECT_EQ(c.At(1, 1), kBlue);
  EXPECT_EQ(c.At(2, 2), kWhite);
  DeleteObject(blue);
}

// FillRgn with a brush, PaintRgn with the selected brush and the DC's mix mode, InvertRgn:
// each paints the region where the viewport origin moves it, and refuses a handle that is not
// a region (or, for FillRgn, not a brush).
TEST_F(GdiRasterTest, RegionFillsPaintTheRegionThroughTheViewportOrigin)
{
  Canvas c(10, 10);
  HRGN region = CreateRectRgn(0, 0, 3, 2);
  HBRUSH red = CreateSolidBrush(kRed);
  // The region is 3 x 2 at the origin, so with this viewport origin it covers (1, 1) to (3, 2),
  // six pixels in all.
  SetViewportOrgEx(c.dc(), 1, 1, nullptr);
  EXPECT_TRUE(FillRgn(c.dc(), region, red));
  EXPECT_EQ(c.Count(kRed), 6);
  EXPECT_EQ(c.At(1, 1), kRed);
  EXPECT_EQ(c.At(3, 2), kRed);
  EXPECT_EQ(c.At(0, 0), kWhite);

  SetViewportOrgEx(c.dc(), 5, 5, nullptr);
  // The new brush is held by the DC alone. SelectObject returns it when the old brush goes back in
  // further down, and that returned handle is what gets deleted.
  HGDIOBJ old = SelectObject(c.dc(), CreateSolidBrush(kBlue));
  EXPECT_TRUE(PaintRgn(c.dc(), region));
  EXPECT_EQ(c.At(5, 5), kBlue);
  EXPECT_EQ(c.At(7, 6), kBlue);
  // R2_NOT ignores the brush and inverts the destination, so the blue painted just before turns
  // yellow. A PaintRgn that disregarded the mix mode would leave it blue.
  SetROP2(c.dc(), R2_NOT);
  EXPECT_TRUE(PaintRgn(c.dc(), region)) << "the mix mode applies";
  EXPECT_EQ(c.At(5, 5), RGB(255, 255, 0));
  DeleteObject(SelectObject(c.dc(), old));

  // The origin goes back to where FillRgn painted, so the six red pixels are the ones inverted,
  // and (255, 0, 0) becomes (0, 255, 255).
  SetViewportOrgEx(c.dc(), 1, 1, nullptr);
  EXPECT_TRUE(InvertRgn(c.dc(), region));
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 255));
  EXPECT_EQ(c.Count(kRed), 0);
  EXPECT_EQ(c.Count(RGB(0, 255, 255)), 6);

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    SetLastError(0);
    // The brush is a live GDI object of the wrong type, so the calls must check the type of a
    // handle and not merely whether it exists.
    const HRGN notRegion = reinterpret_cast<HRGN>(red);
    const BOOL done = i == 0   ? FillRgn(c.dc(), notRegion, red)
                      : i == 1 ? PaintRgn(c.dc(), notRegion)
                               : InvertRgn(c.dc(), notRegion);
    EXPECT_FALSE(done);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  SetLastError(0);
  EXPECT_FALSE(FillRgn(c.dc(), region, reinterpret_cast<HBRUSH>(region)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(c.Count(RGB(0, 255, 255)), 6) << "refused fills paint nothing";
  DeleteObject(red);
  DeleteObject(region);
}

TEST_F(GdiRasterTest, RectangleWithPenAndWithoutOne)
{
  Canvas c(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ oldPen = SelectObject(c.dc(), pen), oldBrush = SelectObject(c.dc(), red);
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Picture(RECT{0, 0, 7, 6}, kBlue), ".......\n"
                                                ".#####.\n"
                                                ".#...#.\n"
                                                ".#...#.\n"
                                                ".#####.\n"
                                                ".......\n");
  // The box is 5 wide and 4 high. Taking off the one-pixel outline leaves 3 * 2 pixels for the
  // brush.
  EXPECT_EQ(c.Count(kRed), 3 * 2);
  // Without a pen the shape is a pixel smaller to the right and below.
  c.Clear(kWhite);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 1, 1, 6, 5);
  // Columns 1 to 4 and rows 1 to 3 are filled, 4 * 3 = 12 pixels, where the box with a pen covers
  // 5 * 4.
  EXPECT_EQ(c.Count(kRed), 4 * 3);
  EXPECT_EQ(c.InkBox(kWhite).right, 5);
  EXPECT_EQ(c.InkBox(kWhite).bottom, 4);
  // A hollow brush leaves the inside alone.
  c.Clear(kWhite);
  SelectObject(c.dc(), pen);
  SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  Rectangle(c.dc(), 1, 1, 6, 5);
  // The outline has two rows of 5 and two sides of 2 more, 14 pixels, with the corners counted
  // once.
  EXPECT_EQ(c.Count(kBlue), 14);
  EXPECT_EQ(c.Count(kWhite), 100 - 14);
  // The original objects go back into the DC first, because a pen or brush should not be deleted
  // while it is selected.
  SelectObject(c.dc(), oldPen);
  SelectObject(c.dc(), oldBrush);
  DeleteObject(pen);
  DeleteObject(red);
}

TEST_F(GdiRasterTest, EllipseAndRoundRectFitTheirBoxes)
{
  Canvas c(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  HBRUSH red = CreateSolidBrush(kRed);
  Selected p(c.dc(), pen), b(c.dc(), red);
  Ellipse(c.dc(), 5, 5, 25, 15);
  RECT ink = c.InkBox(kWhite);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.top, 5);
  EXPECT_EQ(ink.right, 25);
  EXPECT_EQ(ink.bottom, 15);
  // The outline is closed: every row has blue at both ends and red only between them.
  for (int y = 5; y < 15; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < 40; ++x)
      if (c.At(x, y) != kWhite) {
        if (first < 0)
          first = x;
        last = x;
      }
    EXPECT_EQ(c.At(first, y), kBlue) << y;
    EXPECT_EQ(c.At(last, y), kBlue) << y;
    // The box spans columns 5 to 24, so the gap on the left is first - 5 and the gap on the right
    // is 24 - last. A row that starts at 8 must end at 21.
    EXPECT_EQ(first - 5, 24 - last) << "row " << y << " is not symmetric";
  }
  EXPECT_GT(c.Count(kRed), 100);
  c.Keep("ellipse");

  c.Clear(kWhite);
  RoundRect(c.dc(), 2, 2, 30, 20, 8, 8);
  ink = c.InkBox(kWhite);
  EXPECT_EQ(ink.left, 2);
  EXPECT_EQ(ink.right, 30);
  EXPECT_EQ(ink.bottom, 20);
  // The corner pixels of the box stay white because the rounding cuts them off, while the
  // midpoints of the top and left sides lie on the straight parts of the outline.
  EXPECT_EQ(c.At(2, 2), kWhite);
  EXPECT_EQ(c.At(29, 19), kWhite);
  EXPECT_EQ(c.At(16, 2), kBlue);
  EXPECT_EQ(c.At(2, 11), kBlue);
  EXPECT_EQ(c.At(16, 11), kRed);
}

// One line to draw and what it must leave behind. The pixel count is the larger of the horizontal
// and vertical distances, since the end point is left out. For a line of no length, last is a
// placeholder that is not read.
struct LineCase
{
  POINT from;
  POINT to;
  int pixels;
  POINT last; // the last pixel drawn
};

TEST_F(GdiRasterTest, LinesLeaveOutTheirEndPoint)
{
  // The cases cover both directions, a vertical, two diagonals, a shallow slope and a line of no
  // length. From (0, 0) to (7, 3) the longer distance is 7, so seven pixels are drawn and the last
  // is (6, 3).
  const LineCase cases[] = {
      {{1, 1}, {6, 1}, 5, {5, 1}},   {{6, 1}, {1, 1}, 5, {2, 1}}, {{2, 0}, {2, 4}, 4, {2, 3}},
      {{0, 0}, {4, 4}, 4, {3, 3}},   {{4, 0}, {0, 4}, 4, {1, 3}}, {{0, 0}, {7, 3}, 7, {6, 3}},
      {{3, 3}, {3, 3}, 0, {-1, -1}},
  };
  for (const LineCase &lc : cases) {
    SCOPED_TRACE(::testing::Message()
                 << lc.from.x << "," << lc.from.y << " -> " << lc.to.x << "," << lc.to.y);
    Canvas c(10, 10);
    MoveToEx(c.dc(), lc.from.x, lc.from.y, nullptr);
    EXPECT_TRUE(LineTo(c.dc(), lc.to.x, lc.to.y));
    EXPECT_EQ(c.Count(kBlack), lc.pixels);
    EXPECT_EQ(c.At(lc.to.x, lc.to.y), kWhite);
    if (lc.pixels) {
      EXPECT_EQ(c.At(lc.from.x, lc.from.y), kBlack);
      EXPECT_EQ(c.At(lc.last.x, lc.last.y), kBlack);
    }
    POINT pos{};
    // The current position moves to the end point although that pixel is not painted. A following
    // LineTo then starts there, which is how joined lines avoid both gaps and double pixels.
    GetCurrentPositionEx(c.dc(), &pos);
    EXPECT_EQ(pos.x, lc.to.x);
    EXPECT_EQ(pos.y, lc.to.y);
  }
}

TEST_F(GdiRasterTest, PolylineDrawsEachJoinOnce)
{
  Canvas c(10, 10);
  // XOR with a white pen inverts the destination, so white turns black on the first pass and goes
  // back to white on the second.
  SetROP2(c.dc(), R2_XORPEN);
  HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  Selected p(c.dc(), white);
  // XOR would cancel any pixel drawn twice: each of the closed square's 16 pixels is drawn once.
  const POINT square[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}};
  Polyline(c.dc(), square, 5);
  // Each side runs 4 pixels and leaves its end to the next side, so 4 * 4 = 16. The last side ends
  // at the starting corner, which the first side has already drawn.
  EXPECT_EQ(c.Count(kBlack), 16);
  Polyline(c.dc(), square, 5);
  EXPECT_EQ(c.Count(kWhite), 100);
}

TEST_F(GdiRasterTest, StyledAndWidePens)
{
  Canvas c(40, 6);
  {
    HPEN dot = CreatePen(PS_DOT, 1, kBlack);
    Selected p(c.dc(), dot);
    SetBkMode(c.dc(), TRANSPARENT);
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 12, 1);
    // The dotted style repeats three pixels on and three off. In transparent mode the gaps are not
    // painted at all.
    EXPECT_EQ(c.Picture(RECT{0, 1, 12, 2}, kBlack), "###...###...\n");
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), kRed);
    MoveToEx(c.dc(), 0, 2, nullptr);
    LineTo(c.dc(), 12, 2);
    // In opaque mode the gaps take the background colour. Twelve pixels hold two gaps of three, so
    // six are red.
    EXPECT_EQ(c.Count(kRed, RECT{0, 2, 12, 3}), 6);
  }
  {
    const LOGBRUSH brush{BS_SOLID, kBlue, 0};
    // PS_ALTERNATE sets every other pixel and applies to cosmetic pens, whose width must be 1.
    HPEN alternate = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
    Selected p(c.dc(), alternate);
    MoveToEx(c.dc(), 0, 3, nullptr);
    LineTo(c.dc(), 8, 3);
    EXPECT_EQ(c.Picture(RECT{0, 3, 8, 4}, kBlue), "#.#.#.#.\n");
  }
  {
    c.Clear(kWhite);
    HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
    Selected p(c.dc(), wide);
    MoveToEx(c.dc(), 5, 3, nullptr);
    LineTo(c.dc(), 30, 3);
    const RECT ink = c.InkBox(kWhite);
    // A pen 3 wide is centred on the line, so y = 3 covers rows 2 to 4. The ends reach at least
    // one pixel past the start and end points, and the bounds allow more, since the shape of the
    // cap is not fixed here.
    EXPECT_EQ(ink.top, 2);
    EXPECT_EQ(ink.bottom, 5);
    EXPECT_LE(ink.left, 4);
    EXPECT_GE(ink.right, 31);
  }
}

// A rectangle outlined with a styled pen shows the style all round, as focus frames need; the
// brush fills only inside the outline.
TEST_F(GdiRasterTest, RectangleWithAStyledPenIsDottedAllRound)
{
  Canvas c(12, 8);
  const LOGBRUSH brush{BS_SOLID, kBlue, 0};
  HPEN alternate = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
  ASSERT_NE(alternate, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  Selected p(c.dc(), alternate);
  Selected b(c.dc(), red);
  Rectangle(c.dc(), 1, 1, 9, 6);
  EXPECT_EQ(c.Picture(RECT{1, 1, 9, 2}, kBlue), "#.#.#.#.\n");
  // The bottom edge is 8 pixels long. Where its dots fall depends on how the style carries on
  // round the corners, so the test asks for some but not all of them.
  EXPECT_LT(c.Count(kBlue, RECT{1, 5, 9, 6}), 8) << "the bottom edge is dotted too";
  EXPECT_GT(c.Count(kBlue, RECT{1, 5, 9, 6}), 0);
  EXPECT_LT(c.Count(kBlue, RECT{1, 1, 2, 6}), 5) << "and the sides";
  // The box is 8 x 5, so the interior is 6 * 3 = 18 pixels. A higher count would mean that the
  // brush had leaked into the gaps between the dots.
  EXPECT_EQ(c.Count(kRed), 6 * 3) << "the inside, and never the gaps of the outline";
  EXPECT_EQ(c.Count(kBlue, RECT{9, 0, 12, 8}), 0) << "nothing right of the box";

  // A solid pen still gives a closed outline.
  c.Clear(kWhite);
  HPEN solid = CreatePen(PS_SOLID, 1, kBlack);
  Selected s(c.dc(), solid);
  Rectangle(c.dc(), 1, 1, 9, 6);
  // Two full edges of 8 and two sides of 3 between them make 22 pixels.
  EXPECT_EQ(c.Count(kBlack), 2 * 8 + 2 * 3);
}

TEST_F(GdiRasterTest, PolygonFillFollowsTheFillMode)
{
  Canvas c(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  Selected b(c.dc(), red);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  Polygon(c.dc(), triangle, 3);
  // Half of the 10x10 square, pixels by their centres.
  EXPECT_EQ(c.Count(kRed), 55 - 10);
  c.Clear(kWhite);
  // A square drawn twice over the same area: the inside is a hole in ALTERNATE mode.
  const POINT twice[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}, {12, 2}, {12, 12}, {2, 12}};
  const INT counts[] = {4, 4};
  // The points form two separate quadrilaterals of four points each. A ray from the inside crosses
  // two edges, an even number, so ALTERNATE mode treats it as outside.
  PolyPolygon(c.dc(), twice, counts, 2);
  EXPECT_EQ(c.Count(kRed), 0);
  SetPolyFillMode(c.dc(), WINDING);
  // Both outlines run the same way, so the winding number inside is 2. Anything but zero is
  // filled, giving the full 10 * 10 pixels.
  PolyPolygon(c.dc(), twice, counts, 2);
  EXPECT_EQ(c.Count(kRed), 100);
}

TEST_F(GdiRasterTest, PixelsAndTheClip)
{
  Canvas c(10, 10);
  EXPECT_EQ(SetPixel(c.dc(), 3, 4, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(c.dc(), 3, 4), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(c.dc(), 10, 4), CLR_INVALID);
  EXPECT_EQ(SetPixel(c.dc(), -1, 0, kRed), static_cast<COLORREF>(-1));
  HRGN clip = CreateRectRgn(0, 0, 5, 5);
  EXPECT_EQ(SelectClipRgn(c.dc(), clip), SIMPLEREGION);
  // The DC keeps a copy: changing the region afterwards changes nothing.
  OffsetRgn(clip, 100, 100);
  // The clip still ends at 5, so (6, 6) is unreadable and unwritable even though it lies on the
  // bitmap.
  EXPECT_EQ(GetPixel(c.dc(), 6, 6), CLR_INVALID);
  EXPECT_FALSE(SetPixelV(c.dc(), 6, 6, kRed));
  EXPECT_EQ(GetPixel(c.dc(), 4, 4), kWhite);
  ExcludeClipRect(c.dc(), 1, 1, 3, 3);
  PatBlt(c.dc(), 0, 0, 10, 10, BLACKNESS);
  // The clip is 5 x 5 with a 2 x 2 hole at (1, 1), so PatBlt over the whole canvas reaches 21
  // pixels.
  EXPECT_EQ(c.Count(kBlack), 25 - 4);
  RECT box{};
  // The hole makes the region complex, but the box reported is its bounding rectangle, still the
  // full 5 x 5.
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  const RECT expected{0, 0, 5, 5};
  EXPECT_TRUE(EqualRect(&box, &expected));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 when a clip is set and copies it into the region passed in, which must
  // already exist. It returns 0 when there is no clip, as checked after the clip is removed.
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  EXPECT_FALSE(PtInRegion(got, 2, 2));
  EXPECT_TRUE(PtInRegion(got, 4, 4));
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 0);
  EXPECT_TRUE(RectVisible(c.dc(), &expected));
  const RECT outside{20, 20, 30, 30};
  EXPECT_FALSE(RectVisible(c.dc(), &outside));
  DeleteObject(got);
  DeleteObject(clip);
}

TEST_F(GdiRasterTest, ClipRegionsCombineWithTheirModes)
{
  Canvas c(10, 10);
  HRGN left = CreateRectRgn(0, 0, 5, 10), top = CreateRectRgn(0, 0, 10, 5);
  SelectClipRgn(c.dc(), left);
  EXPECT_EQ(ExtSelectClipRgn(c.dc(), top, RGN_AND), SIMPLEREGION);
  PatBlt(c.dc(), 0, 0, 10, 10, BLACKNESS);
  EXPECT_EQ(c.Count(kBlack), 25);
  c.Clear(kWhite);
  SelectClipRgn(c.dc(), left);
  // Two halves of 50 pixels share 25, so their union is an L shape of 75. It cannot be described
  // by one rectangle, hence the complex result.
  EXPECT_EQ(ExtSelectClipRgn(c.dc(), top, RGN_OR), COMPLEXREGION);
  PatBlt(c.dc(), 0, 0, 10, 10, BLACKNESS);
  EXPECT_EQ(c.Count(kBlack), 75);
  c.Clear(kWhite);
  // The clip is still the L shape from the previous step. Taking away the top half leaves the
  // lower left 5 x 5, a single rectangle again.
  EXPECT_EQ(ExtSelectClipRgn(c.dc(), top, RGN_DIFF), SIMPLEREGION);
  PatBlt(c.dc(), 0, 0, 10, 10, BLACKNESS);
  EXPECT_EQ(c.Count(kBlack), 25);
  // Selecting a region with SelectObject clips as well.
  c.Clear(kWhite);
  SelectObject(c.dc(), top);
  PatBlt(c.dc(), 0, 0, 10, 10, BLACKNESS);
  // Selecting the region replaces the existing clip instead of intersecting with it, so the entire
  // top half, 10 * 5 pixels, is painted.
  EXPECT_EQ(c.Count(kBlack), 50);
  DeleteObject(left);
  DeleteObject(top);
}

TEST_F(GdiRasterTest, BrushesPaintTheirPatterns)
{
  Canvas c(16, 16);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, kBlue);
  const RECT r{0, 0, 16, 16};
  SetBkColor(c.dc(), kRed);
  FillRect(c.dc(), &r, hatch);
  // Crosses one pixel wide every eight pixels, the gaps in the background colour.
  EXPECT_EQ(c.Count(kBlue), 2 * (16 + 16) - 4);
  EXPECT_EQ(c.Count(kRed), 256 - 60);
  c.Clear(kWhite);
  SetBkMode(c.dc(), TRANSPARENT);
  FillRect(c.dc(), &r, hatch);
  EXPECT_EQ(c.Count(kWhite), 256 - 60);
  DeleteObject(hatch);

  // A monochrome pattern paints 0 bits in the text colour, 1 bits in the background colour.
  const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(bits);
  DeleteObject(bits); // the brush keeps its own copy
  SetBkMode(c.dc(), OPAQUE);
  SetTextColor(c.dc(), kBlack);
  SetBkColor(c.dc(), kWhite);
  FillRect(c.dc(), &r, pattern);
  // 0x55 is 01010101, so the first pixel is a 0 bit in the text colour and the second a 1 bit in
  // the background colour. The next row, 0xAA, starts the other way round.
  EXPECT_EQ(c.At(0, 0), kBlack);
  EXPECT_EQ(c.At(1, 0), kWhite);
  EXPECT_EQ(c.At(0, 1), kWhite);
  // The brush origin moves the pattern.
  SetBrushOrgEx(c.dc(), 1, 0, nullptr);
  FillRect(c.dc(), &r, pattern);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(1, 0), kBlack);
  DeleteObject(pattern);

  // DC_BRUSH paints in the DC's brush colour.
  SetDCBrushColor(c.dc(), RGB(7, 8, 9));
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  EXPECT_EQ(c.Count(RGB(7, 8, 9)), 256);
}

TEST_F(GdiRasterTest, AColourPatternBrushTilesFromTheBrushOriginUnderRectangle)
{
  // A 16 x 16 colour tile: column 0 red, the rest blue.
  std::vector<uint32_t> pixels(16 * 16, 0x000000FF);
  for (int y = 0; y < 16; ++y)
    pixels[static_cast<size_t>(y) * 16] = 0x00FF0000;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 16;
  // A negative height means that the first row in memory is the top row. Each 32-bit value holds
  // red, green and blue from the high to the low byte, so 0x00FF0000 is red.
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(nullptr);
  HBITMAP tile = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  ASSERT_NE(tile, nullptr);
  HBRUSH pattern = CreatePatternBrush(tile);
  DeleteObject(tile); // the brush keeps its own copy
  Canvas c(40, 4);
  Selected b(c.dc(), pattern), p(c.dc(), GetStockObject(NULL_PEN));
  // Without a pen the shape loses its last column and row, so 41 x 5 is what it takes to fill the
  // 40 x 4 canvas.
  Rectangle(c.dc(), 0, 0, 41, 5);
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(16, 3), kRed) << "the tile repeats every 16 pixels";
  EXPECT_EQ(c.At(1, 0), kBlue);
  // The red column repeats at x = 0, 16 and 32, and the canvas has 4 rows.
  EXPECT_EQ(c.Count(kRed), 3 * 4);
  // The origin moves the tile: with (3, 0) the red column lands on x = 3, 19 and 35.
  POINT previous{};
  SetBrushOrgEx(c.dc(), 3, 0, &previous);
  EXPECT_EQ(previous.x, 0);
  Rectangle(c.dc(), 0, 0, 41, 5);
  EXPECT_EQ(c.At(3, 1), kRed);
  EXPECT_EQ(c.At(19, 2), kRed);
  EXPECT_EQ(c.At(0, 0), kBlue);
  EXPECT_EQ(c.Count(kRed), 3 * 4);
  SetBrushOrgEx(c.dc(), previous.x, previous.y, nullptr);
  DeleteObject(pattern);
}

TEST_F(GdiRasterTest, TheDcPenDrawsInTheDcPenColour)
{
  Canvas c(10, 10);
  HGDIOBJ oldPen = SelectObject(c.dc(), GetStockObject(DC_PEN));
  HGDIOBJ oldBrush = SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  // The call returns the colour it replaces, which is kept so that the DC can be put back at the
  // end.
  const COLORREF before = SetDCPenColor(c.dc(), RGB(10, 20, 30));
  EXPECT_EQ(GetDCPenColor(c.dc()), RGB(10, 20, 30));
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Count(RGB(10, 20, 30)), 14) << "the outline only";
  // A new colour takes effect on the pen already selected.
  SetDCPenColor(c.dc(), kRed);
  // The same outline is drawn over the first one, so none of the old colour may remain.
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Count(kRed), 14);
  EXPECT_EQ(c.Count(RGB(10, 20, 30)), 0);
  SetDCPenColor(c.dc(), before);
  SelectObject(c.dc(), oldBrush);
  SelectObject(c.dc(), oldPen);
}

TEST_F(GdiRasterTest, RasterOperationsOfPensAndPatBlt)
{
  Canvas c(4, 4, RGB(0x0F, 0xF0, 0x55));
  HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0x0F, 0x00));
  Selected b(c.dc(), brush);
  // PATINVERT is brush XOR destination: 0xFF ^ 0x0F = 0xF0, 0x0F ^ 0xF0 = 0xFF and 0x00 ^ 0x55 =
  // 0x55.
  PatBlt(c.dc(), 0, 0, 1, 1, PATINVERT);
  EXPECT_EQ(c.At(0, 0), RGB(0xF0, 0xFF, 0x55));
  PatBlt(c.dc(), 1, 0, 1, 1, DSTINVERT);
  EXPECT_EQ(c.At(1, 0), RGB(0xF0, 0x0F, 0xAA));
  PatBlt(c.dc(), 2, 0, 1, 1, WHITENESS);
  EXPECT_EQ(c.At(2, 0), RGB(255, 255, 255));
  PatBlt(c.dc(), 3, 0, 1, 1, PATCOPY);
  EXPECT_EQ(c.At(3, 0), RGB(0xFF, 0x0F, 0x00));
  // SRCCOPY needs a source bitmap, and PatBlt has only the brush and the destination, so the
  // operation is refused.
  EXPECT_FALSE(PatBlt(c.dc(), 0, 0, 1, 1, SRCCOPY));
  // A negative extent paints the rectangle on the other side.
  PatBlt(c.dc(), 4, 4, -1, -1, BLACKNESS);
  EXPECT_EQ(c.At(3, 3), RGB(0, 0, 0));
  // Each entry combines pen (FF, 0F, 00) with canvas (0F, F0, 55) bit by bit. R2_MASKPEN is their
  // AND, so 0F, 00, 00; R2_MERGEPEN is their OR, so FF, FF, 55; R2_NOTCOPYPEN is the inverted pen
  // whatever the canvas holds.
  struct
  {
    int rop2;
    COLORREF expected;
  } pens[] = {{R2_COPYPEN, RGB(0xFF, 0x0F, 0x00)},
              {R2_XORPEN, RGB(0xF0, 0xFF, 0x55)},
              {R2_MASKPEN, RGB(0x0F, 0x00, 0x00)},
              {R2_MERGEPEN, RGB(0xFF, 0xFF, 0x55)},
              {R2_NOT, RGB(0xF0, 0x0F, 0xAA)},
              {R2_NOP, RGB(0x0F, 0xF0, 0x55)},
              {R2_BLACK, RGB(0, 0, 0)},
              {R2_NOTCOPYPEN, RGB(0x00, 0xF0, 0xFF)}};
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xFF, 0x0F, 0x00));
  Selected p(c.dc(), pen);
  for (const auto &t : pens) {
    SCOPED_TRACE(t.rop2);
    // The canvas is reset for each mode, because most results depend on the colour underneath.
    c.Clear(RGB(0x0F, 0xF0, 0x55));
    SetROP2(c.dc(), t.rop2);
    MoveToEx(c.dc(), 0, 1, nullptr);
    // The line leaves out its end point, so it paints the single pixel (0, 1).
    LineTo(c.dc(), 1, 1);
    EXPECT_EQ(c.At(0, 1), t.expected);
  }
}

TEST_F(GdiRasterTest, EdgesUseTheClassicColours)
{
  Canvas c(10, 10);
  const COLORREF light = GetSysColor(COLOR_3DLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW);
  const COLORREF hilight = GetSysColor(COLOR_3DHIGHLIGHT), shadow = GetSysColor(COLOR_3DSHADOW);
  RECT r{0, 0, 6, 5};
  EXPECT_TRUE(DrawEdge(c.dc(), &r, BDR_RAISEDOUTER, BF_RECT));
  // Top and left in the light colour; bottom and right, both far corners included, dark.
  EXPECT_EQ(c.At(0, 0), light);
  EXPECT_EQ(c.At(4, 0), light);
  EXPECT_EQ(c.At(5, 0), dark);
  EXPECT_EQ(c.At(0, 3), light);
  EXPECT_EQ(c.At(0, 4), dark);
  EXPECT_EQ(c.At(5, 4), dark);
  EXPECT_EQ(c.At(1, 1), kWhite);
  // Without BF_ADJUST the rectangle passed in must come back unchanged.
  const RECT unchanged{0, 0, 6, 5};
  EXPECT_TRUE(EqualRect(&r, &unchanged));

  c.Clear(kWhite);
  r = RECT{0, 0, 8, 8};
  DrawEdge(c.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE);
  // A sunken edge has an outer and an inner ring of one pixel each, so BF_ADJUST moves the sides
  // in by 2, and BF_MIDDLE fills what is left with the face colour.
  const RECT inside{2, 2, 6, 6};
  EXPECT_TRUE(EqualRect(&r, &inside));
  EXPECT_EQ(c.At(0, 0), shadow);
  EXPECT_EQ(c.At(7, 7), hilight);
  EXPECT_EQ(c.At(1, 1), dark);
  EXPECT_EQ(c.At(6, 6), light);
  EXPECT_EQ(c.At(3, 3), GetSysColor(COLOR_3DFACE));

  // One side only, and flat.
  c.Clear(kWhite);
  r = RECT{0, 0, 8, 8};
  DrawEdge(c.dc(), &r, EDGE_ETCHED, BF_LEFT | BF_ADJUST);
  // Only the left edge is drawn, so only the left side moves, by the two columns of the etched
  // line: shadow outside and highlight inside.
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(c.Count(shadow, RECT{0, 0, 1, 8}), 8);
  EXPECT_EQ(c.Count(hilight, RECT{1, 0, 2, 8}), 8);
  EXPECT_EQ(c.Count(kWhite, RECT{2, 0, 8, 8}), 48);
  c.Clear(kWhite);
  r = RECT{0, 0, 5, 5};
  DrawEdge(c.dc(), &r, BDR_RAISEDOUTER, BF_RECT | BF_FLAT);
  // A flat border is drawn in one colour all round. The outline of a 5 x 5 square has 25 - 9 = 16
  // pixels.
  EXPECT_EQ(c.Count(shadow), 16);
  c.Keep("edges");
}

TEST_F(GdiRasterTest, FocusRectangleIsDottedAndUndoesItself)
{
  Canvas c(12, 8);
  const RECT r{1, 1, 11, 7};
  EXPECT_TRUE(DrawFocusRect(c.dc(), &r));
  // The dots are the border pixels whose x + y is even, so the pattern follows the position on the
  // surface and does not restart at each side. The bottom row, y = 6, therefore begins at x = 2.
  EXPECT_EQ(c.Picture(RECT{0, 0, 12, 8}, kBlack), "............\n"
                                                  ".#.#.#.#.#..\n"
                                                  "..........#.\n"
                                                  ".#..........\n"
                                                  "..........#.\n"
                                                  ".#..........\n"
                                                  "..#.#.#.#.#.\n"
                                                  "............\n");
  // The dots are drawn by XOR, so drawing the same rectangle again erases it. All 12 * 8 = 96
  // pixels are white once more.
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.Count(kWhite), 96);
}

TEST_F(GdiRasterTest, FrameControlsDrawInsideTheirRectangle)
{
  // The odd background colour marks untouched pixels, since the control colours are not expected
  // to match it. Twelve controls at 20-pixel steps end before x = 242, within the width.
  Canvas c(250, 40, RGB(1, 2, 3));
  struct
  {
    UINT type;
    UINT state;
  } controls[] = {
      {DFC_BUTTON, DFCS_BUTTONPUSH},
      {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_INACTIVE},
      {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED},
      {DFC_SCROLL, DFCS_SCROLLUP},
      {DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED},
      {DFC_SCROLL, DFCS_SCROLLRIGHT | DFCS_INACTIVE},
      {DFC_CAPTION, DFCS_CAPTIONCLOSE},
      {DFC_CAPTION, DFCS_CAPTIONMAX},
      {DFC_MENU, DFCS_MENUCHECK},
      {DFC_SCROLL, DFCS_SCROLLSIZEGRIP},
  };
  int x = 2;
  for (const auto &fc : controls) {
    SCOPED_TRACE(::testing::Message() << fc.type << "/" << fc.state);
    RECT r{x, 2, x + 16, 18};
    EXPECT_TRUE(DrawFrameControl(c.dc(), &r, fc.type, fc.state));
    // This is the 16 x 16 rectangle grown by one pixel on each side. Only the ring around the
    // control is tested, and the 4-pixel gap between controls keeps the rings from touching a
    // neighbour.
    const RECT outside{x - 1, 1, x + 17, 19};
    int drawnOutside = 0;
    for (int yy = outside.top; yy < outside.bottom; ++yy)
      for (int xx = outside.left; xx < outside.right; ++xx)
        if ((xx < r.left || xx >= r.right || yy < r.top || yy >= r.bottom) && c.At(xx, yy) != RGB(1, 2, 3))
          ++drawnOutside;
    EXPECT_EQ(drawnOutside, 0);
    // Fewer than 256 untouched pixels means that something was drawn. The exact look of each
    // control is left open.
    EXPECT_LT(c.Count(RGB(1, 2, 3), r), 256);
    x += 20;
  }
  c.Keep("frame_controls");
  // A checked box shows its mark in the window text colour; a pushed button face adjusts.
  c.Clear(RGB(1, 2, 3));
  RECT box{0, 20, 13, 33};
  DrawFrameControl(c.dc(), &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_GT(c.Count(GetSysColor(COLOR_WINDOWTEXT), box), 10);
  RECT button{20, 20, 60, 36};
  DrawFrameControl(c.dc(), &button, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
  // DFCS_ADJUSTRECT shrinks the rectangle to the area inside the button's two-pixel edge, so 20 to
  // 60 becomes 22 to 58 and 20 to 36 becomes 22 to 34.
  const RECT inner{22, 22, 58, 34};
  EXPECT_TRUE(EqualRect(&button, &inner));
}

} // namespace
