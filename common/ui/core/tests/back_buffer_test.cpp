/*
 * Draws through off-screen buffers and memory paint DCs onto a CTarget and reads pixels back at
 * the edges of the copied rectangle. A buffer is filled through its own DC and reaches the target
 * by a draw call, while a paint DC copies when its scope closes, so those pixels are read after
 * the brace. Ownership is checked through the GDI object count and GetObjectW, and the selection
 * scopes by comparing the DC's current objects before, during and after.
 */
#include "platform/gdi/gdi_object.h"
#include "resources/gdi_test_ids.h"
#include "tests/support/gdi_canvas.h"
#include "ui/core/back_buffer.h"
#include "ui/core/gdi_select.h"
#include "ui/core/mem_paint_dc.h"

#include <atlgdi.h>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kKey = RGB(0, 255, 255);

// A 32-bit target to draw on and read back, cleared to one colour.
class CTarget
{
public:
  CTarget(int width, int height, COLORREF colour = RGB(0, 0, 0))
  {
    m_dc.CreateCompatibleDC();
    m_bitmap.CreateBitmap(width, height, 1, 32, nullptr);
    // A new memory DC holds a 1 x 1 monochrome bitmap, so the 32-bit one must be selected before
    // the fill.
    m_previous = m_dc.SelectBitmap(m_bitmap);
    const RECT all{0, 0, width, height};
    m_dc.FillSolidRect(&all, colour);
  }
  // Members are destroyed after this body, m_bitmap before m_dc, and a bitmap still selected into
  // a DC cannot be deleted.
  ~CTarget() { m_dc.SelectBitmap(m_previous); }
  operator HDC() const { return m_dc; }
  COLORREF At(int x, int y) const { return m_dc.GetPixel(x, y); }

private:
  WTL::CDC m_dc;
  WTL::CBitmap m_bitmap;
  HBITMAP m_previous = nullptr;
};

using BackBuffers = aur::test::GdiTest;

} // namespace

TEST_F(BackBuffers, CreateKeepsTheBufferForTheSameSizeAndRefusesEmptySizes)
{
  CTarget screen(4, 4);
  CBackBuffer buffer;
  int cx = 0, cy = 0;
  EXPECT_FALSE(buffer.GetSize(cx, cy));
  ASSERT_TRUE(buffer.Create(screen, 16, 8));
  HBITMAP first = buffer.GetBitmap();
  const RECT all{0, 0, 16, 8};
  WTL::CDCHandle(buffer.GetDC()).FillSolidRect(&all, RGB(1, 2, 3));

  EXPECT_TRUE(buffer.Create(screen, 16, 8));
  EXPECT_EQ(buffer.GetBitmap(), first);
  EXPECT_EQ(GetPixel(buffer.GetDC(), 5, 5), RGB(1, 2, 3)) << "contents are kept";

  // An empty or negative size is refused before the current bitmap is given up, so the handle
  // stays the first one.
  EXPECT_FALSE(buffer.Create(screen, 0, 8));
  EXPECT_FALSE(buffer.Create(screen, 8, -1));
  EXPECT_EQ(buffer.GetBitmap(), first);

  ASSERT_TRUE(buffer.Create(screen, 9, 9));
  ASSERT_TRUE(buffer.GetSize(cx, cy));
  EXPECT_EQ(cx, 9);
  EXPECT_EQ(cy, 9);
}

TEST_F(BackBuffers, DrawPartLimitsTheSourceToTheBitmap)
{
  CTarget target(40, 40);
  CBackBuffer buffer;
  ASSERT_TRUE(buffer.Create(target, 16, 16));
  const RECT all{0, 0, 16, 16};
  WTL::CDCHandle(buffer.GetDC()).FillSolidRect(&all, RGB(200, 0, 0));
  // The source is cut to 0..16 on both axes, but the destination is not moved by the 5 pixels cut
  // off. The last copied pixel is therefore (10 + 15, 12 + 15) = (25, 27).
  EXPECT_TRUE(buffer.DrawPart(target, POINT{10, 12}, RECT{-5, -5, 1000, 1000}, false));
  EXPECT_EQ(target.At(10, 12), RGB(200, 0, 0));
  EXPECT_EQ(target.At(25, 27), RGB(200, 0, 0));
  EXPECT_EQ(target.At(26, 27), RGB(0, 0, 0));
  EXPECT_EQ(target.At(25, 28), RGB(0, 0, 0));
  EXPECT_EQ(target.At(9, 12), RGB(0, 0, 0));

  CTarget part(40, 40);
  // The bottom is cut from 20 to 16, which leaves 2 x 12 pixels: columns 0 to 1 and rows 0 to 11.
  EXPECT_TRUE(buffer.DrawPart(part, POINT{0, 0}, RECT{4, 4, 6, 20}, false));
  EXPECT_EQ(part.At(1, 11), RGB(200, 0, 0));
  EXPECT_EQ(part.At(2, 0), RGB(0, 0, 0));
  EXPECT_EQ(part.At(0, 12), RGB(0, 0, 0));
}

TEST_F(BackBuffers, TransparentDrawingLeavesKeyPixelsOutAndAlphaBuffersBlend)
{
  CTarget target(8, 8, RGB(10, 10, 10));
  CBackBuffer buffer;
  ASSERT_TRUE(buffer.Create(target, 4, 4));
  WTL::CDCHandle dc(buffer.GetDC());
  const RECT all{0, 0, 4, 4}, left{0, 0, 2, 4};
  dc.FillSolidRect(&all, kKey);
  dc.FillSolidRect(&left, RGB(0, 0, 250));
  // Drawn at x = 1, the blue half covers columns 1 and 2 and the key half falls on 3 and 4, where
  // the background stays.
  buffer.DrawTransparent(target, 1, 1);
  EXPECT_EQ(target.At(1, 1), RGB(0, 0, 250));
  EXPECT_EQ(target.At(3, 1), RGB(10, 10, 10));
  buffer.DrawPart(target, POINT{4, 4}, all, true);
  EXPECT_EQ(target.At(4, 4), RGB(0, 0, 250));
  EXPECT_EQ(target.At(7, 4), RGB(10, 10, 10));
  // The plain copy has no key colour, so the buffer's column 3 arrives at x = 7 as the key itself.
  buffer.Draw(target, 4, 0);
  EXPECT_EQ(target.At(7, 0), kKey);

  CTarget blended(4, 4, RGB(0, 0, 0));
  CAlphaBackBuffer half(128);
  ASSERT_TRUE(half.Create(blended, 4, 4));
  WTL::CDCHandle(half.GetDC()).FillSolidRect(&all, RGB(255, 255, 255));
  half.DrawTransparent(blended, 0, 0);
  EXPECT_EQ(blended.At(0, 0), RGB(0, 0, 0)) << "an alpha buffer has no transparent form";
  half.DrawAlpha(blended, 0, 0);
  // White at 128 of 255 over black gives about 128; the range leaves room for rounding.
  const int grey = GetRValue(blended.At(2, 2));
  EXPECT_GE(grey, 126);
  EXPECT_LE(grey, 130);
}

TEST_F(BackBuffers, AttachDetachAndReleaseKeepOwnershipStraight)
{
  CTarget target(4, 4);
  // Counted before the bitmap below exists, so the count matches again once the buffer has
  // destroyed that bitmap too.
  const size_t objects = aur::platform::GdiObjectCount();
  HBITMAP given = CreateBitmap(3, 3, 1, 32, nullptr);
  {
    CBackBuffer buffer;
    ASSERT_TRUE(buffer.Attach(target, given));
    EXPECT_EQ(buffer.GetBitmap(), given);
    EXPECT_EQ(buffer.Detach(), given);
    EXPECT_EQ(buffer.GetDC(), nullptr);
    BITMAP info{};
    EXPECT_NE(GetObjectW(given, sizeof(info), &info), 0) << "a detached bitmap survives";
    ASSERT_TRUE(buffer.Attach(target, given));
    ASSERT_TRUE(buffer.LoadBitmap(target, IDB_PIXEL_TABLE));
    EXPECT_EQ(GetObjectW(given, sizeof(info), &info), 0) << "an attached bitmap is the buffer's";
    int cx = 0, cy = 0;
    ASSERT_TRUE(buffer.GetSize(cx, cy));
    EXPECT_EQ(cx, 7);
    EXPECT_EQ(GetPixel(buffer.GetDC(), 3, 0), kKey);
    buffer.Release();
    EXPECT_EQ(buffer.GetBitmap(), nullptr);
    EXPECT_EQ(aur::platform::GdiObjectCount(), objects);
    // Leaves a bitmap in the buffer for the destructor to free, which the count after the scope
    // checks.
    ASSERT_TRUE(buffer.Create(target, 5, 5));
  }
  EXPECT_EQ(aur::platform::GdiObjectCount(), objects);
}

TEST_F(BackBuffers, SelectionScopesRestoreWhatWasSelected)
{
  CTarget target(4, 4);
  const HGDIOBJ pen = GetCurrentObject(target, OBJ_PEN);
  const HGDIOBJ brush = GetCurrentObject(target, OBJ_BRUSH);
  {
    CSelectPen red(target, RGB(255, 0, 0));
    EXPECT_NE(GetCurrentObject(target, OBJ_PEN), pen);
    EXPECT_EQ(red.GetColor(), RGB(255, 0, 0));
    red.SetColor(RGB(0, 9, 0));
    EXPECT_EQ(red.GetColor(), RGB(0, 9, 0));
    CSelectBrush none(target, CSelectBrush::kNoBrush);
    EXPECT_EQ(GetCurrentObject(target, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
    none.SetColor(RGB(1, 2, 3));
    EXPECT_EQ(none.GetColor(), RGB(1, 2, 3));
    // The line runs along y = 1 in the colour set last, so SetColor must have selected its new pen
    // into the DC.
    MoveToEx(target, 0, 1, nullptr);
    LineTo(target, 4, 1);
    EXPECT_EQ(GetPixel(target, 2, 1), RGB(0, 9, 0));
  }
  EXPECT_EQ(GetCurrentObject(target, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(target, OBJ_BRUSH), brush);

  struct Case
  {
    LONG weight;
    bool bold;
    LONG selected;
  };
  // Bold selects 700 whatever the font's weight. Not bold brings exactly 700 down to 400 and
  // leaves other weights alone, so 800 stays 800.
  for (const Case &c : {Case{400, true, 700}, Case{700, false, 400}, Case{800, false, 800},
                        Case{800, true, 700}, Case{700, true, 700}, Case{400, false, 400}}) {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = c.weight;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ before = SelectObject(target, font);
    {
      CSelectBoldFont scope(target, c.bold);
      LOGFONTW now{};
      GetObjectW(GetCurrentObject(target, OBJ_FONT), sizeof(now), &now);
      EXPECT_EQ(now.lfWeight, c.selected) << c.weight << " " << c.bold;
    }
    EXPECT_EQ(GetCurrentObject(target, OBJ_FONT), font);
    // The font must be out of the DC before it is deleted.
    SelectObject(target, before);
    DeleteObject(font);
  }
}

TEST_F(BackBuffers, MemoryPaintDcCopiesOnlyItsRectangle)
{
  CTarget target(20, 20, RGB(0, 0, 0));
  {
    // Right and bottom are exclusive: (14, 15) is the last pixel copied, although the fill covers
    // the whole target.
    CMemPaintDC paint(target, RECT{5, 6, 15, 16});
    const RECT everything{0, 0, 20, 20};
    WTL::CDCHandle(paint).FillSolidRect(&everything, RGB(0, 200, 0));
  }
  EXPECT_EQ(target.At(5, 6), RGB(0, 200, 0));
  EXPECT_EQ(target.At(14, 15), RGB(0, 200, 0));
  EXPECT_EQ(target.At(4, 6), RGB(0, 0, 0));
  EXPECT_EQ(target.At(15, 15), RGB(0, 0, 0));
  EXPECT_EQ(target.At(5, 16), RGB(0, 0, 0));

  IntersectClipRect(target, 2, 2, 4, 4);
  {
    // An empty rectangle makes the paint DC take the target's clip box, here 2, 2, 4, 4.
    CMemPaintDC paint(target, RECT{0, 0, 0, 0});
    EXPECT_EQ(paint.GetRect().left, 2);
    EXPECT_EQ(paint.GetRect().bottom, 4);
    const RECT everything{0, 0, 20, 20};
    WTL::CDCHandle(paint).FillSolidRect(&everything, RGB(0, 0, 99));
  }
  // GetPixel fails outside the clip region, so the clip must go before (4, 4) can be read.
  SelectClipRgn(target, nullptr);
  EXPECT_EQ(target.At(3, 3), RGB(0, 0, 99));
  EXPECT_EQ(target.At(4, 4), RGB(0, 0, 0));

  // The template library's memory DC paints in the target's coordinates too.
  {
    WTL::CMemoryDC memory(target, RECT{10, 0, 12, 2});
    const RECT spot{10, 0, 11, 1};
    memory.FillSolidRect(&spot, RGB(7, 7, 7));
  }
  EXPECT_EQ(target.At(10, 0), RGB(7, 7, 7));
  EXPECT_NE(target.At(11, 1), RGB(7, 7, 7));
}
