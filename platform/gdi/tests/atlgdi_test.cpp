/*
 * Checks that the WTL wrappers work over this platform's GDI: who owns an object, and how drawing
 * state passes through wrapper classes. The first test keeps raw handles and asks whether they are
 * still alive once their wrappers have gone out of scope. The second combines regions, then paints
 * through a memory DC and puts the earlier font and bitmap back before the wrappers are destroyed.
 */
#include "tests/support/gdi_canvas.h"

#include <atlgdi.h>

using aur::platform::GdiObjectCount;
using aur::test::GdiTest;

namespace {

// GetObjectType gives 0 for a handle that no longer names an object, so this may be asked about a
// deleted handle.
bool Alive(HGDIOBJ object)
{
  return GetObjectType(object) != 0;
}

} // namespace

class AtlGdi : public GdiTest
{
};

TEST_F(AtlGdi, ManagedObjectsDeleteWhatTheyHoldAndHandlesDoNot)
{
  HPEN kept = nullptr, replaced = nullptr;
  {
    WTL::CPen pen;
    replaced = pen.CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    ASSERT_NE(replaced, nullptr);
    kept = pen.CreatePen(PS_DASH, 1, RGB(4, 5, 6));
    EXPECT_FALSE(Alive(replaced)) << "a new object replaces and frees the old one";
    LOGPEN logPen{};
    ASSERT_TRUE(pen.GetLogPen(&logPen));
    EXPECT_EQ(logPen.lopnColor, RGB(4, 5, 6));
    WTL::CPenHandle view(pen);
    EXPECT_EQ(view.m_hPen, kept);
  }
  EXPECT_FALSE(Alive(kept));

  HBRUSH detached = nullptr;
  {
    WTL::CBrush brush;
    brush.CreateSolidBrush(RGB(9, 9, 9));
    // Detach gives up ownership and CBrushHandle never takes it, so the brush outlives the scope
    // and has to be deleted by hand below.
    detached = brush.Detach();
    EXPECT_TRUE(brush.IsNull());
    WTL::CBrushHandle handle(detached);
    LOGBRUSH logBrush{};
    ASSERT_TRUE(handle.GetLogBrush(&logBrush));
    EXPECT_EQ(logBrush.lbColor, RGB(9, 9, 9));
  }
  EXPECT_TRUE(Alive(detached));
  DeleteObject(detached);

  {
    WTL::CFont font;
    LOGFONTW lf{};
    lf.lfHeight = -17;
    font.CreateFontIndirect(&lf);
    LOGFONTW read{};
    ASSERT_TRUE(font.GetLogFont(read));
    EXPECT_EQ(read.lfHeight, -17);
    WTL::CBitmap bitmap;
    bitmap.CreateBitmap(6, 4, 1, 32, nullptr);
    SIZE size{};
    ASSERT_TRUE(bitmap.GetSize(size));
    EXPECT_EQ(size.cx, 6);
    EXPECT_EQ(size.cy, 4);
    EXPECT_TRUE(font.DeleteObject());
    EXPECT_TRUE(font.IsNull());
  }
}

TEST_F(AtlGdi, RegionsCombineAndDcsSelectAndRestore)
{
  WTL::CRgn a, b;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 5, 20, 20);
  // Two squares that overlap at a corner do not form a rectangle. The point (15, 2) is inside the
  // bounding box but in neither square.
  EXPECT_EQ(a.CombineRgn(b, RGN_OR), COMPLEXREGION);
  RECT box{};
  a.GetRgnBox(&box);
  EXPECT_EQ(box.right, 20);
  EXPECT_TRUE(a.PtInRegion(15, 15));
  EXPECT_FALSE(a.PtInRegion(15, 2));
  a.OffsetRgn(1, 1);
  // Right and bottom edges are exclusive, so (20, 20) is inside only after the shift by one.
  EXPECT_TRUE(a.PtInRegion(20, 20));

  WTL::CDC dc;
  ASSERT_NE(dc.CreateCompatibleDC(), nullptr);
  WTL::CBitmap bitmap;
  bitmap.CreateBitmap(8, 8, 1, 32, nullptr);
  HBITMAP previous = dc.SelectBitmap(bitmap);
  EXPECT_EQ(dc.GetCurrentBitmap(), bitmap.m_hBitmap);
  dc.FillSolidRect(0, 0, 8, 8, RGB(0, 0, 80));
  const COLORREF background = dc.GetBkColor();
  dc.FillSolidRect(2, 2, 2, 2, RGB(90, 0, 0));
  EXPECT_EQ(dc.GetBkColor(), background) << "the fill keeps the background colour";
  EXPECT_EQ(dc.GetPixel(2, 2), RGB(90, 0, 0));
  EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 80));
  WTL::CDCHandle handle(dc);
  HFONT font = handle.SelectStockFont(DEFAULT_GUI_FONT);
  SIZE extent{};
  EXPECT_TRUE(handle.GetTextExtent(L"Wide", -1, &extent));
  EXPECT_GT(extent.cx, 0);
  handle.SelectFont(font);
  // The bitmap is destroyed before dc, being declared later, and a bitmap that is still selected
  // cannot be deleted.
  dc.SelectBitmap(previous);
}
