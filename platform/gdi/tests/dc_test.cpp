/*
 * Checks the state a device context holds and how long GDI objects live. SelectObject swaps an
 * object into the DC and returns the one it replaces, which is how a test gets the DC back to
 * where it was. Deletion depends on selection: a selected brush lingers until it is deselected, a
 * selected bitmap is refused, and stock objects outlive the call. The other tests cover device
 * caps, object descriptions, saved states, coordinate origins and handles of the wrong kind.
 */
#include "tests/support/gdi_canvas.h"

#include <cstring>

using namespace aur::test;

namespace {

class GdiDcTest : public GdiTest
{
};

TEST_F(GdiDcTest, SelectObjectReturnsThePreviousObject)
{
  Canvas c(8, 8);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
  HGDIOBJ oldPen = SelectObject(c.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(c.dc(), brush);
  HGDIOBJ oldFont = SelectObject(c.dc(), font);
  // A DC starts out with these stock objects, so they are what the first selections return.
  EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
  EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(oldFont, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BRUSH), brush);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_FONT), font);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BITMAP), c.bitmap());
  // Putting the old objects back hands out the test's own again, and they can then be deleted at
  // once.
  EXPECT_EQ(SelectObject(c.dc(), oldPen), pen);
  EXPECT_EQ(SelectObject(c.dc(), oldBrush), brush);
  EXPECT_EQ(SelectObject(c.dc(), oldFont), font);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
}

TEST_F(GdiDcTest, ObjectTypesAndStockObjects)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  HBITMAP bmp = CreateBitmap(1, 1, 1, 1, nullptr);
  const LOGBRUSH solid{BS_SOLID, 0, 0};
  HPEN ext = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &solid, 0, nullptr);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(GetObjectType(rgn), static_cast<DWORD>(OBJ_REGION));
  EXPECT_EQ(GetObjectType(bmp), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_EQ(GetObjectType(ext), static_cast<DWORD>(OBJ_EXTPEN));
  const struct
  {
    int index;
    DWORD type;
  } stock[] = {{WHITE_BRUSH, OBJ_BRUSH},  {GRAY_BRUSH, OBJ_BRUSH},   {BLACK_BRUSH, OBJ_BRUSH},
               {NULL_BRUSH, OBJ_BRUSH},   {DC_BRUSH, OBJ_BRUSH},     {WHITE_PEN, OBJ_PEN},
               {BLACK_PEN, OBJ_PEN},      {NULL_PEN, OBJ_PEN},       {DC_PEN, OBJ_PEN},
               {SYSTEM_FONT, OBJ_FONT},   {ANSI_VAR_FONT, OBJ_FONT}, {DEFAULT_GUI_FONT, OBJ_FONT},
               {DEFAULT_PALETTE, OBJ_PAL}};
  for (const auto &s : stock) {
    SCOPED_TRACE(s.index);
    HGDIOBJ h = GetStockObject(s.index);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetObjectType(h), s.type);
    // Stock handles are shared: asking again gives the same handle, not a new object.
    EXPECT_EQ(GetStockObject(s.index), h);
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(GetObjectType(h), s.type);
  }
  // Index 9 is a gap between the stock pens and fonts, so even a number within the range can name
  // nothing.
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(STOCK_LAST + 1), nullptr);
  HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetObjectType(display), static_cast<DWORD>(OBJ_DC));
  EXPECT_EQ(CreateDCW(L"WINSPOOL", L"printer", nullptr, nullptr), nullptr);
  DeleteDC(display);
  DeleteObject(ext);
  DeleteObject(bmp);
  DeleteObject(rgn);
  DeleteDC(dc);
}

TEST_F(GdiDcTest, DeviceCapsOfTheDisplay)
{
  HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(dc);
  // The memory DC must report the same values as the display DC it was made from, or sizes
  // computed on one would not fit the other.
  for (HDC h : {dc, mem}) {
    EXPECT_EQ(GetDeviceCaps(h, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(h, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(h, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(h, PLANES), 1);
    // The resolution covers the whole virtual screen, not just the primary monitor, and so does
    // the clip box below.
    EXPECT_EQ(GetDeviceCaps(h, HORZRES), GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(GetDeviceCaps(h, VERTRES), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EXPECT_EQ(GetDeviceCaps(h, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_NE(GetDeviceCaps(h, RASTERCAPS) & RC_STRETCHBLT, 0);
  }
  // A point size in pixels, as the font helpers compute it.
  EXPECT_EQ(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), -11);
  RECT clip{};
  EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
  EXPECT_EQ(clip.right - clip.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  DeleteDC(mem);
  DeleteDC(dc);
}

TEST_F(GdiDcTest, DeletingASelectedObjectWaitsForItsDeselection)
{
  Canvas c(4, 4);
  // Taken after the canvas exists, so that its own objects are part of the baseline.
  const size_t before = aur::platform::GdiObjectCount();
  HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
  HGDIOBJ previous = SelectObject(c.dc(), brush);
  // Success here means that the deletion was accepted. The brush stays usable through the DC, and
  // its handle dies only with the deselection below.
  EXPECT_TRUE(DeleteObject(brush));
  // Still selected: still there, and still painting.
  EXPECT_EQ(aur::platform::GdiObjectCount(), before + 1);
  PatBlt(c.dc(), 0, 0, 4, 4, PATCOPY);
  EXPECT_EQ(c.At(1, 1), RGB(200, 0, 0));
  SelectObject(c.dc(), previous);
  EXPECT_EQ(aur::platform::GdiObjectCount(), before);
  EXPECT_EQ(GetObjectType(brush), 0u);
}

TEST_F(GdiDcTest, ASelectedBitmapIsNotDeletedAndBelongsToOneDc)
{
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(a, 4, 4);
  HGDIOBJ oldA = SelectObject(a, bmp);
  ASSERT_NE(oldA, nullptr);
  // A bitmap can be selected into one DC at a time. The null result means that b keeps the bitmap
  // it had.
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  // Unlike a brush, a selected bitmap is not marked for later deletion. The call fails, and has to
  // be repeated after the bitmap has left its DC.
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(GetObjectType(bmp), static_cast<DWORD>(OBJ_BITMAP));
  SelectObject(a, oldA);
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  // Deleting the DC lets the bitmap go.
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(bmp));
  DeleteDC(a);
}

TEST_F(GdiDcTest, CompatibleBitmapOfAFreshMemoryDcIsMonochrome)
{
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // A fresh memory DC holds a 1 by 1 monochrome bitmap, and the new bitmap follows that one, not
  // the screen the DC was made from. To get a colour bitmap, pass the screen DC as the next line
  // does.
  HBITMAP mono = CreateCompatibleBitmap(mem, 10, 3);
  HBITMAP colour = CreateCompatibleBitmap(screen, 10, 3);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(mono, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // 10 pixels at 1 bit need 2 bytes, which already fill the 16-bit word that rows are padded to.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  ASSERT_EQ(GetObjectW(colour, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidth, 10);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmWidthBytes, 40);
  // An ordinary bitmap shows no memory pointer; a DIB section does, as the next test checks.
  EXPECT_EQ(bm.bmBits, nullptr);
  // With a colour bitmap selected, the DC makes colour bitmaps.
  HGDIOBJ old = SelectObject(mem, colour);
  HBITMAP second = CreateCompatibleBitmap(mem, 2, 2);
  GetObjectW(second, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // No size gives the stock 1x1 bitmap.
  HBITMAP none = CreateCompatibleBitmap(mem, 0, 5);
  GetObjectW(none, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  SelectObject(mem, old);
  // The bitmap made without a size is left out, as it is the stock one and not this test's to
  // delete.
  for (HBITMAP h : {mono, colour, second})
    DeleteObject(h);
  DeleteDC(mem);
  DeleteDC(screen);
}

TEST_F(GdiDcTest, GetObjectDescribesEachKind)
{
  HPEN pen = CreatePen(PS_DASH, 1, RGB(9, 8, 7));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(pen, sizeof(lp), &lp), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(9, 8, 7));
  const LOGBRUSH lb{BS_SOLID, RGB(1, 2, 3), 0};
  HPEN ext = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
  EXTLOGPEN elp{};
  // An extended pen is described by an EXTLOGPEN, so a buffer of LOGPEN size gets nothing and the
  // result is 0.
  EXPECT_EQ(GetObjectW(ext, sizeof(LOGPEN), &lp), 0);
  ASSERT_GT(GetObjectW(ext, sizeof(elp), &elp), 0);
  EXPECT_EQ(elp.elpPenStyle, static_cast<DWORD>(PS_COSMETIC | PS_ALTERNATE));
  EXPECT_EQ(elp.elpColor, RGB(1, 2, 3));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(5, 5, 5));
  LOGBRUSH got{};
  ASSERT_EQ(GetObjectW(hatch, sizeof(got), &got), static_cast<int>(sizeof(LOGBRUSH)));
  EXPECT_EQ(got.lbStyle, static_cast<UINT>(BS_HATCHED));
  EXPECT_EQ(got.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));

  LOGFONTW gui{};
  ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui),
            static_cast<int>(sizeof(LOGFONTW)));
  // 8 points at 96 dots an inch: 8 * 96 / 72 = 10.67, rounded to 11. The minus sign makes it a
  // character height and not a cell height.
  EXPECT_EQ(gui.lfHeight, -11);
  EXPECT_EQ(gui.lfWeight, FW_NORMAL);
  EXPECT_STREQ(gui.lfFaceName, L"MS Shell Dlg");
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  wcscpy(lf.lfFaceName, L"Tahoma");
  HFONT font = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof(back), &back), static_cast<int>(sizeof(LOGFONTW)));
  // Compares every byte, including those behind the end of the face name, which are zero because
  // lf was zeroed first.
  EXPECT_EQ(std::memcmp(&lf, &back, sizeof(lf)), 0);
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));

  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 7, -5, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(dib, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_EQ(ds.dsBm.bmWidth, 7);
  // BITMAP gives the height without its sign; the top-down mark stays in the DIB header as -5.
  EXPECT_EQ(ds.dsBm.bmHeight, 5);
  // 7 pixels of 3 bytes make 21, padded to 24. Five such rows give the 120 bytes of biSizeImage.
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 24);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, -5);
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  EXPECT_EQ(ds.dsBmih.biSizeImage, 120u);
  BITMAP bm{};
  // The size passed in selects the structure: a DIB section fills a plain BITMAP as well, memory
  // pointer included.
  EXPECT_EQ(GetObjectW(dib, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmBits, bits);
  for (HGDIOBJ h : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(ext), static_cast<HGDIOBJ>(hatch),
                    static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(dib)})
    DeleteObject(h);
}

TEST_F(GdiDcTest, SaveAndRestoreBringBackState)
{
  Canvas c(20, 20);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SetTextColor(c.dc(), RGB(1, 1, 1));
  // Saved states form a stack numbered from 1, and the number returned can be used to get back to
  // this point.
  const int level = SaveDC(c.dc());
  EXPECT_EQ(level, 1);
  HGDIOBJ old = SelectObject(c.dc(), red);
  SetTextColor(c.dc(), RGB(2, 2, 2));
  SetBkMode(c.dc(), TRANSPARENT);
  SetViewportOrgEx(c.dc(), 5, 5, nullptr);
  // Set after the origin has moved, so the logical corner (0, 0) is pixel (5, 5).
  IntersectClipRect(c.dc(), 0, 0, 2, 2);
  EXPECT_EQ(SaveDC(c.dc()), 2);
  SetTextColor(c.dc(), RGB(3, 3, 3));
  // A negative number counts from the top of the stack: -1 undoes the latest save and leaves level
  // 1 in place.
  EXPECT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(2, 2, 2));
  PatBlt(c.dc(), 0, 0, 20, 20, PATCOPY);
  // Clipped to (5, 5)-(7, 7) on the bitmap.
  EXPECT_EQ(c.Count(RGB(255, 0, 0)), 4);
  EXPECT_EQ(c.At(5, 5), RGB(255, 0, 0));
  // A positive number names the level itself. It brings back everything changed since, including
  // the brush, the clip and the origin.
  EXPECT_TRUE(RestoreDC(c.dc(), level));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 1, 1));
  EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BRUSH), old);
  POINT org{};
  GetViewportOrgEx(c.dc(), &org);
  EXPECT_EQ(org.x, 0);
  RECT clip{};
  GetClipBox(c.dc(), &clip);
  EXPECT_EQ(clip.right, 20);
  // Restoring level 1 removed it from the stack, so it cannot be restored twice.
  EXPECT_FALSE(RestoreDC(c.dc(), 1));
  // The brush was held by the saved state until it went.
  EXPECT_TRUE(DeleteObject(red));
}

TEST_F(GdiDcTest, OriginsMoveDrawingAndConvertPoints)
{
  Canvas c(20, 20);
  SetWindowOrgEx(c.dc(), 10, 0, nullptr);
  SetViewportOrgEx(c.dc(), 0, 3, nullptr);
  OffsetViewportOrgEx(c.dc(), 2, 0, nullptr);
  POINT p[2] = {{10, 0}, {15, 5}};
  // Device = logical - window origin + viewport origin. The x of 10 becomes 10 - 10 + 2 = 2 and
  // the y of 0 becomes 0 - 0 + 3 = 3; (15, 5) becomes (7, 8). DPtoLP runs the same sum backwards.
  LPtoDP(c.dc(), p, 2);
  EXPECT_EQ(p[0].x, 2);
  EXPECT_EQ(p[0].y, 3);
  EXPECT_EQ(p[1].x, 7);
  EXPECT_EQ(p[1].y, 8);
  DPtoLP(c.dc(), p, 2);
  EXPECT_EQ(p[1].x, 15);
  EXPECT_EQ(p[1].y, 5);
  const RECT r{10, 0, 11, 1};
  // One logical pixel at (10, 0) must land at (2, 3), so filling uses the same conversion as
  // LPtoDP.
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.At(2, 3), RGB(0, 0, 0));
  EXPECT_EQ(c.Count(RGB(0, 0, 0)), 1);
  POINT previous{};
  OffsetWindowOrgEx(c.dc(), -1, 0, &previous);
  EXPECT_EQ(previous.x, 10);
  EXPECT_EQ(SetMapMode(c.dc(), MM_TEXT), MM_TEXT);
  // The 0 reports that this mode is refused. Code that relies on scaled coordinates has to check
  // for it.
  EXPECT_EQ(SetMapMode(c.dc(), MM_ANISOTROPIC), 0);
}

TEST_F(GdiDcTest, BadHandlesAreRefused)
{
  HBRUSH brush = CreateSolidBrush(0);
  // The brush is a live handle of the wrong kind, so these calls have to check the type and not
  // just whether the handle exists.
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(brush), brush), nullptr);
  EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(brush), 0), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(brush)));
  DeleteObject(brush);
  // The handle is dead after the first deletion, so the second one fails and sets the error
  // checked below.
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HDC dc = CreateCompatibleDC(nullptr);
  // A DC is freed by DeleteDC alone. The refused call leaves it intact, so DeleteDC then succeeds,
  // and does so only once.
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

} // namespace
