/*
 * Drives the GDI region calls through real handles and checks what comes back, from combining and
 * hit testing to the error returns. The combination test runs from a table: two rectangles go
 * through CombineRgn, and the result is judged by its kind, its bounding box and the area summed
 * from its region data. The other tests ask about single points, rectangles and whole-region
 * equality. Regions are made inside the test that uses them and deleted there by hand.
 */
#include "tests/support/gdi_canvas.h"

#include <vector>

using namespace aur::test;

namespace {

class GdiRegionTest : public GdiTest
{
};

// One row of the table. The box alone can't tell a square from a square with a hole, so the area
// is checked beside it.
struct Combination
{
  const char *name;
  RECT a;
  RECT b;
  int mode;
  int kind;
  RECT box;
  int area;
};

// Asks for the size with a null buffer first, then fetches the data. The rectangles of a region
// don't overlap, so their areas can simply be added: the overlapping OR gives bands of 50, 75 and
// 50, which make 175. An empty region has a count of zero and yields 0.
int Area(HRGN rgn)
{
  const DWORD size = GetRegionData(rgn, 0, nullptr);
  std::vector<char> buffer(size);
  RGNDATA *data = reinterpret_cast<RGNDATA *>(buffer.data());
  EXPECT_EQ(GetRegionData(rgn, size, data), size);
  const RECT *rects = reinterpret_cast<const RECT *>(data->Buffer);
  int area = 0;
  for (DWORD i = 0; i < data->rdh.nCount; ++i)
    area += (rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
  return area;
}

TEST_F(GdiRegionTest, CombineGivesWindowsResults)
{
  // Right and bottom edges are exclusive, so squares that meet at x = 10 share no pixel under AND,
  // yet join into one rectangle under OR. XOR drops the shared part from both squares: 100 + 100 -
  // 2 * 25 = 150. The hole leaves 100 - 16 = 84 while the box stays whole.
  const Combination cases[] = {
      {"and overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, 25},
      {"and disjoint", {0, 0, 10, 10}, {20, 20, 30, 30}, RGN_AND, NULLREGION, {0, 0, 0, 0}, 0},
      {"and touching", {0, 0, 10, 10}, {10, 0, 20, 10}, RGN_AND, NULLREGION, {0, 0, 0, 0}, 0},
      {"or overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, 175},
      {"or side by side", {0, 0, 10, 10}, {10, 0, 20, 10}, RGN_OR, SIMPLEREGION, {0, 0, 20, 10}, 200},
      {"or stacked", {0, 0, 10, 10}, {0, 10, 10, 20}, RGN_OR, SIMPLEREGION, {0, 0, 10, 20}, 200},
      {"xor overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, 150},
      {"xor equal", {0, 0, 10, 10}, {0, 0, 10, 10}, RGN_XOR, NULLREGION, {0, 0, 0, 0}, 0},
      {"diff corner", {0, 0, 10, 10}, {5, 5, 15, 15}, RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, 75},
      {"diff strip", {0, 0, 10, 10}, {0, 5, 10, 10}, RGN_DIFF, SIMPLEREGION, {0, 0, 10, 5}, 50},
      {"diff hole", {0, 0, 10, 10}, {3, 3, 7, 7}, RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, 84},
      {"diff all", {2, 2, 4, 4}, {0, 0, 10, 10}, RGN_DIFF, NULLREGION, {0, 0, 0, 0}, 0},
  };
  for (const Combination &c : cases) {
    SCOPED_TRACE(c.name);
    // CombineRgn writes into an existing region and doesn't create one, so the target starts as an
    // empty rectangle.
    HRGN a = CreateRectRgnIndirect(&c.a), b = CreateRectRgnIndirect(&c.b), out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
    RECT box{};
    EXPECT_EQ(GetRgnBox(out, &box), c.kind);
    EXPECT_TRUE(EqualRect(&box, &c.box))
        << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    EXPECT_EQ(Area(out), c.area);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(out);
  }
}

TEST_F(GdiRegionTest, RectangleExcludesRightAndBottomEdges)
{
  HRGN r = CreateRectRgn(2, 3, 6, 8);
  EXPECT_TRUE(PtInRegion(r, 2, 3));
  EXPECT_TRUE(PtInRegion(r, 5, 7));
  EXPECT_FALSE(PtInRegion(r, 6, 7));
  EXPECT_FALSE(PtInRegion(r, 5, 8));
  EXPECT_FALSE(PtInRegion(r, 1, 3));
  // The first rectangle starts on the excluded column 6 and the last on the excluded row 8. The
  // middle one overlaps the region in the single pixel (5, 7).
  const RECT touching{6, 3, 9, 8}, inside{5, 7, 20, 20}, below{2, 8, 6, 9};
  EXPECT_FALSE(RectInRegion(r, &touching));
  EXPECT_TRUE(RectInRegion(r, &inside));
  EXPECT_FALSE(RectInRegion(r, &below));
  // Corners given the wrong way round are put right.
  HRGN swapped = CreateRectRgn(6, 8, 2, 3);
  EXPECT_TRUE(EqualRgn(r, swapped));
  DeleteObject(swapped);
  DeleteObject(r);
}

TEST_F(GdiRegionTest, EqualSetsCompareEqualHoweverBuilt)
{
  // An L shape made two ways.
  HRGN a = CreateRectRgn(0, 0, 10, 5), b = CreateRectRgn(0, 5, 5, 10), l1 = CreateRectRgn(0, 0, 0, 0);
  // Both routes cover 75 pixels: 50 + 25 here, 100 - 25 below.
  CombineRgn(l1, a, b, RGN_OR);
  HRGN full = CreateRectRgn(0, 0, 10, 10), corner = CreateRectRgn(5, 5, 10, 10),
       l2 = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(l2, full, corner, RGN_DIFF);
  EXPECT_TRUE(EqualRgn(l1, l2));
  EXPECT_FALSE(EqualRgn(l1, full));
  // Two bands of equal rectangles merge into one rectangle.
  HRGN top = CreateRectRgn(0, 0, 10, 5), bottom = CreateRectRgn(0, 5, 10, 10),
       joined = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(joined, top, bottom, RGN_OR), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(joined, full));
  for (HRGN h : {a, b, l1, full, corner, l2, top, bottom, joined})
    DeleteObject(h);
}

TEST_F(GdiRegionTest, OffsetCopyAndSetRect)
{
  HRGN r = CreateRectRgn(0, 0, 4, 4), copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(OffsetRgn(r, 10, -2), SIMPLEREGION);
  RECT box{};
  GetRgnBox(r, &box);
  const RECT moved{10, -2, 14, 2};
  EXPECT_TRUE(EqualRect(&box, &moved));
  // RGN_COPY reads just the first source, so the second may be null.
  EXPECT_EQ(CombineRgn(copy, r, nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(copy, r));
  // Left equals right, so the rectangle has no width: the call succeeds and leaves an empty
  // region.
  EXPECT_TRUE(SetRectRgn(copy, 1, 1, 1, 5));
  EXPECT_EQ(GetRgnBox(copy, &box), NULLREGION);
  DeleteObject(r);
  DeleteObject(copy);
}

TEST_F(GdiRegionTest, RoundShapesAreSymmetricAndStayInTheirBox)
{
  for (int size : {3, 8, 11, 32}) {
    SCOPED_TRACE(size);
    HRGN e = CreateEllipticRgn(0, 0, size, size);
    RECT box{};
    const int kind = GetRgnBox(e, &box);
    // For size 3 the kind is left open, while the box and the symmetry are still checked.
    if (size > 3) {
      EXPECT_EQ(kind, COMPLEXREGION);
    }
    const RECT whole{0, 0, size, size};
    EXPECT_TRUE(EqualRect(&box, &whole));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const bool in = PtInRegion(e, x, y);
        // Pixels run from 0 to size - 1, so at size 8 column 0 mirrors column 7. The third check
        // below swaps x and y, which holds because the box is square.
        EXPECT_EQ(in, PtInRegion(e, size - 1 - x, y) != 0);
        EXPECT_EQ(in, PtInRegion(e, x, size - 1 - y) != 0);
        EXPECT_EQ(in, PtInRegion(e, y, x) != 0);
      }
    EXPECT_TRUE(PtInRegion(e, size / 2, size / 2));
    DeleteObject(e);
  }
  // Corner ellipses 10 wide and high curve over 5 pixels, so the top edge is already straight at x
  // = 5, while the extreme corner pixels are cut off.
  HRGN rr = CreateRoundRectRgn(0, 0, 40, 20, 10, 10);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_FALSE(PtInRegion(rr, 39, 19));
  EXPECT_TRUE(PtInRegion(rr, 5, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 10));
  EXPECT_TRUE(PtInRegion(rr, 20, 19));
  DeleteObject(rr);
}

TEST_F(GdiRegionTest, BadHandlesFail)
{
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  HBRUSH brush = CreateSolidBrush(0);
  // The brush is a live GDI object of the wrong type, and 99 below is no combine mode.
  EXPECT_EQ(CombineRgn(r, reinterpret_cast<HRGN>(brush), r, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(r, r, r, 99), ERROR);
  DeleteObject(brush);
  DeleteObject(r);
  RECT box{};
  // The region is already deleted here, so its handle is stale. Clearing the last error first
  // proves that the code read below was set by GetRgnBox.
  SetLastError(0);
  EXPECT_EQ(GetRgnBox(r, &box), ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
