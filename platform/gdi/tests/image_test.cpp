/*
 * Loads bitmaps, icons and cursors from the module's resources, from files and from the system's
 * standard set, then checks their size, depth, hotspot and pixels. Loaded images are inspected in
 * two ways: Describe and PixelOf read a bitmap directly, while icons and cursors are drawn on a
 * Canvas whose background reveals masked or translucent pixels. The later tests go the other way
 * and build, copy, draw and save images. Ownership runs through all of it: bitmaps returned by
 * GetIconInfo belong to the caller, whereas shared images must outlive a DestroyIcon call.
 */
#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"
#include "resources/test_image_ids.h"
#include "tests/support/gdi_canvas.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class GdiImageTest : public GdiTest
{
protected:
  HINSTANCE Module() const { return GetModuleHandleW(nullptr); }
  // Builds the path of a test resource from the AUR_SOURCE_DIR environment variable. When it is
  // unset the path is relative to the current directory, so the tests must then be run from the
  // source root.
  static std::string SourcePath(const char *name)
  {
    const char *root = getenv("AUR_SOURCE_DIR");
    return std::string(root ? root : ".") + "/platform/gdi/tests/resources/" + name;
  }
  // Widens byte by byte without decoding any encoding, so it gives the right name for ASCII paths.
  static std::wstring Wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }
  static std::wstring SourceFile(const char *name) { return Wide(SourcePath(name)); }
  // Names a file for output under AUR_TEST_SCRATCH, or under /tmp when that is unset. It neither
  // creates the folder nor removes a file that is already there.
  static std::filesystem::path Scratch(const char *name)
  {
    const char *root = getenv("AUR_TEST_SCRATCH");
    return std::filesystem::path(root ? root : "/tmp") / name;
  }
};

// Returns the basic description of a bitmap, which GetObjectW also supplies for a DIB section when
// the buffer is this small. A bad handle fails the expectation but does not stop the test, and the
// caller then sees a zeroed BITMAP.
BITMAP Describe(HBITMAP h)
{
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(h, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  return bm;
}

// Reads one pixel through a temporary memory DC. The bitmap must not be selected into another DC
// at the time, or GDI refuses to select it here. A position outside the bitmap gives CLR_INVALID.
COLORREF PixelOf(HBITMAP h, int x, int y)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, h);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST_F(GdiImageTest, BitmapResourcesLoadInTheirOwnFormatOrTheDisplays)
{
  HBITMAP dib = static_cast<HBITMAP>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDB_INDEXED4), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(dib, nullptr);
  DIBSECTION ds{};
  // GetObjectW fills a whole DIBSECTION for a DIB section alone, so the returned size proves what
  // kind of bitmap was made. The 4-bit depth checked below shows that the resource's own format
  // was kept.
  ASSERT_EQ(GetObjectW(dib, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_EQ(ds.dsBm.bmWidth, 10);
  EXPECT_EQ(ds.dsBm.bmHeight, 6);
  EXPECT_EQ(ds.dsBmih.biBitCount, 4);
  // Index (x + y) % 16 of the VGA colours: index 9 is red, 12 blue.
  EXPECT_EQ(PixelOf(dib, 9, 0), kRed);
  // The index here is 7 + 5 = 12. Testing a pixel in the last row also catches an image that was
  // loaded upside down.
  EXPECT_EQ(PixelOf(dib, 7, 5), kBlue);
  EXPECT_EQ(PixelOf(dib, 0, 0), RGB(0, 0, 0));

  HBITMAP ddb = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_INDEXED4));
  ASSERT_NE(ddb, nullptr);
  // Without LR_CREATEDIBSECTION the 4-bit resource is converted to the display's depth, 32 bits
  // here, and its colours must survive the conversion.
  EXPECT_EQ(Describe(ddb).bmBitsPixel, 32);
  EXPECT_EQ(PixelOf(ddb, 9, 0), kRed);

  HBITMAP rgb =
      static_cast<HBITMAP>(LoadImageW(Module(), MAKEINTRESOURCEW(IDB_TRUE24), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(PixelOf(rgb, 0, 0), kRed);
  EXPECT_EQ(PixelOf(rgb, 4, 2), kBlue);
  EXPECT_EQ(PixelOf(rgb, 2, 1), RGB(20, 20, 200));

  HBITMAP rle = static_cast<HBITMAP>(LoadImageW(Module(), MAKEINTRESOURCEW(IDB_RLE8), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(rle, nullptr);
  // The expected colours follow the rule (16i, 255 - 16i, 8i) for index i. Index 9, for instance,
  // gives 144, 255 - 144 = 111 and 72.
  EXPECT_EQ(PixelOf(rle, 0, 0), RGB(16, 239, 8));   // index 1
  EXPECT_EQ(PixelOf(rle, 1, 1), RGB(32, 223, 16));  // index 2
  EXPECT_EQ(PixelOf(rle, 2, 1), RGB(48, 207, 24));  // index 3
  EXPECT_EQ(PixelOf(rle, 5, 2), RGB(144, 111, 72)); // index 9
  EXPECT_EQ(PixelOf(rle, 3, 3), RGB(0, 255, 0));    // index 0

  // A size asked for scales the picture.
  HBITMAP big =
      static_cast<HBITMAP>(LoadImageW(Module(), MAKEINTRESOURCEW(IDB_TRUE24), IMAGE_BITMAP, 10, 6, 0));
  EXPECT_EQ(Describe(big).bmWidth, 10);
  // In the enlarged picture pixel (1, 1) still shows the red of source pixel (0, 0).
  EXPECT_EQ(PixelOf(big, 1, 1), kRed);
  for (HBITMAP h : {dib, ddb, rgb, rle, big})
    DeleteObject(h);
  // The last error is cleared first, so a value other than zero afterwards must come from the
  // failed load.
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(Module(), MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_NE(GetLastError(), 0u);
}

TEST_F(GdiImageTest, ColourTableFlagsAdaptTheBitmap)
{
  HBITMAP transparent = static_cast<HBITMAP>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDB_INDEXED4), IMAGE_BITMAP, 0, 0, LR_LOADTRANSPARENT));
  ASSERT_NE(transparent, nullptr);
  // The top-left pixel's colour (index 0) becomes the window colour everywhere it is used.
  EXPECT_EQ(PixelOf(transparent, 0, 0), GetSysColor(COLOR_WINDOW));
  // The flag changes an entry of the colour table, not single pixels. Index 9 is a different
  // entry, so its red is untouched.
  EXPECT_EQ(PixelOf(transparent, 9, 0), kRed);
  HBITMAP mapped = static_cast<HBITMAP>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDB_INDEXED4), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
  // Index 8 is grey 128 and index 7 grey 192: they become the 3D shadow and face.
  EXPECT_EQ(PixelOf(mapped, 8, 0), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(PixelOf(mapped, 7, 0), GetSysColor(COLOR_3DFACE));
  DeleteObject(transparent);
  DeleteObject(mapped);
}

TEST_F(GdiImageTest, IconResourcesChooseTheirBestSize)
{
  HICON small =
      static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 16, 16, 0));
  // With a size of 0, LR_DEFAULTSIZE asks for the system's icon size, which is 32 here. The next
  // load leaves the flag out and so gets the size stored in the resource.
  HICON large = static_cast<HICON>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  HICON own = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 0, 0, 0));
  // The group is expected to have no 24-pixel image, so one of its images has to be scaled to the
  // size asked for.
  HICON scaled =
      static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 24, 24, 0));
  for (HICON h : {small, large, own, scaled})
    ASSERT_NE(h, nullptr);
  // GetIconInfo hands out new copies of both bitmaps on success, so they are deleted here once the
  // width has been read. Skipping that would leak two bitmaps per call.
  auto sizeOf = [](HICON h) {
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(h, &info));
    const BITMAP bm = Describe(info.hbmColor);
    EXPECT_EQ(Describe(info.hbmMask).bmBitsPixel, 1);
    EXPECT_TRUE(info.fIcon);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bm.bmWidth;
  };
  EXPECT_EQ(sizeOf(small), 16);
  EXPECT_EQ(sizeOf(large), 32);
  EXPECT_EQ(sizeOf(own), 16); // the first image of the group
  EXPECT_EQ(sizeOf(scaled), 24);

  // Drawn: the 16-pixel image is a masked red square, the 32-pixel one blends its alpha.
  Canvas c(40, 40, kBlue);
  // A width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size, so the 16-pixel
  // icon is not stretched to 32.
  EXPECT_TRUE(DrawIconEx(c.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(0, 0), kBlue);
  EXPECT_EQ(c.At(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(c.At(12, 12), kBlue);
  c.Clear(kWhite);
  DrawIconEx(c.dc(), 0, 0, large, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(10, 10), kBlue);
  // The pixel is blue at about half alpha over white: blue stays at 255, while red and green keep
  // 127 of the canvas's 255.
  EXPECT_EQ(c.At(7, 7), RGB(127, 127, 255));
  EXPECT_EQ(c.At(2, 2), kWhite);
  // The flicker-free brush fills behind the icon.
  DrawIconEx(c.dc(), 0, 0, large, 0, 0, 0, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), DI_NORMAL);
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
  for (HICON h : {small, large, own, scaled})
    EXPECT_TRUE(DestroyIcon(h));
  // The handle was destroyed in the loop above, so a second call must report failure.
  EXPECT_FALSE(DestroyIcon(small));
}

TEST_F(GdiImageTest, PngIconImagesLoad)
{
  HICON icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_PNG), IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(icon, nullptr);
  Canvas c(48, 48, kWhite);
  DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(10, 10), RGB(0, 200, 0));
  // This pixel of the PNG image is transparent, so the white canvas shows through. A decoder that
  // dropped the alpha channel would fail here.
  EXPECT_EQ(c.At(30, 10), kWhite);
  DestroyIcon(icon);
}

// A cursor compiled from a .cur file: its hotspot, and its image drawn through its mask.
TEST_F(GdiImageTest, CursorResourceKeepsItsHotspotAndImage)
{
  HCURSOR cursor = LoadCursorW(Module(), MAKEINTRESOURCEW(IDC_FRAMED));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(LoadCursorW(Module(), MAKEINTRESOURCEW(IDC_FRAMED)), cursor) << "shared";
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  // A cursor and an icon share the same handle kind and drawing calls. This flag tells them apart,
  // and for a cursor the hotspot comes from the resource.
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 7u);
  EXPECT_EQ(Describe(info.hbmMask).bmWidth, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  Canvas c(40, 40, kBlue);
  EXPECT_TRUE(DrawIconEx(c.dc(), 0, 0, cursor, 0, 0, 0, nullptr, DI_NORMAL));
  // White frame, black inside and untouched blue beyond it: the three samples cover a drawn light
  // pixel, a drawn dark pixel and a masked one.
  EXPECT_EQ(c.At(3, 3), kWhite);
  EXPECT_EQ(c.At(7, 7), RGB(0, 0, 0));
  EXPECT_EQ(c.At(20, 20), kBlue);
  EXPECT_EQ(LoadCursorW(Module(), MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_RESOURCE_NAME_NOT_FOUND});
}

TEST_F(GdiImageTest, SharedImagesAreLoadedOnce)
{
  HICON a = static_cast<HICON>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 16, 16, LR_SHARED));
  HICON b = static_cast<HICON>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 16, 16, LR_SHARED));
  // The size is part of what identifies a shared image, so the same resource at 32 pixels must be
  // a separate icon.
  HICON c = static_cast<HICON>(
      LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 32, 32, LR_SHARED));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // A shared icon survives DestroyIcon.
  EXPECT_TRUE(DestroyIcon(a));
  ICONINFO info{};
  // a and b are the same handle, so a successful query on b proves that destroying a did not free
  // the icon.
  ASSERT_TRUE(GetIconInfo(b, &info));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(LoadIconW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES)),
            LoadIconW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES)));
}

TEST_F(GdiImageTest, StandardIconsAndCursors)
{
  for (LPCWSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_WARNING, IDI_INFORMATION, IDI_QUESTION, IDI_WINLOGO}) {
    // The standard identifiers are small integers stored in a pointer type. Streaming one as a
    // string would read from that address, so the number is traced instead.
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(id));
    HICON icon = LoadIconW(nullptr, id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, id), icon);
    HICON small = static_cast<HICON>(LoadImageW(nullptr, id, IMAGE_ICON, 16, 16, LR_SHARED));
    ASSERT_NE(small, nullptr);
    Canvas c(32, 32, RGB(1, 2, 3));
    DrawIcon(c.dc(), 0, 0, icon);
    // Most of the middle is drawn.
    EXPECT_LT(c.Count(RGB(1, 2, 3), RECT{8, 8, 24, 24}), 16 * 16 / 4);
    c.Clear(RGB(1, 2, 3));
    DrawIconEx(c.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL);
    // A 16-pixel icon drawn at the left must leave the right half of the canvas alone: 16 columns
    // by 32 rows. This shows that the small load did not return the large icon.
    EXPECT_EQ(c.Count(RGB(1, 2, 3), RECT{16, 0, 32, 32}), 16 * 32);
  }
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  Canvas c(33, 33, kWhite);
  for (LPCWSTR id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENWSE,
                     IDC_SIZENESW, IDC_SIZEALL, IDC_HAND, IDC_NO, IDC_UPARROW, IDC_APPSTARTING, IDC_HELP}) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(id));
    HCURSOR cursor = LoadCursorW(nullptr, id);
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_LT(info.xHotspot, 32u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    c.Clear(kWhite);
    DrawIcon(c.dc(), 0, 0, cursor);
    // The shapes differ from cursor to cursor, so the test asks for more than ten black pixels
    // instead of an exact picture.
    EXPECT_GT(c.Count(RGB(0, 0, 0)), 10);
  }
  ICONINFO arrow{};
  GetIconInfo(LoadCursorW(nullptr, IDC_ARROW), &arrow);
  EXPECT_EQ(arrow.xHotspot, 0u);
  EXPECT_EQ(arrow.yHotspot, 0u);
  DeleteObject(arrow.hbmColor);
  DeleteObject(arrow.hbmMask);
}

TEST_F(GdiImageTest, IconsFromBitmapsAndBack)
{
  // A 4x4 icon: red where the mask is 0, the background where it is 1.
  Canvas colour(4, 4, kRed);
  // 0x30 is 00110000, so pixels 2 and 3 of the first two rows are masked and the last two rows are
  // fully opaque. The second byte pads each row to 16 bits.
  const BYTE rows[4][2] = {{0x30, 0}, {0x30, 0}, {0x00, 0}, {0x00, 0}};
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, rows);
  ICONINFO info{TRUE, 0, 0, mask, colour.bitmap()};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  // CreateIconIndirect copies both bitmaps, so the caller keeps ownership of the mask and may
  // delete it while the icon lives on.
  DeleteObject(mask);
  Canvas c(8, 8, kBlue);
  // Without the mask's masked pixels being black the XOR shows: make them black first.
  SetPixel(colour.dc(), 2, 0, RGB(0, 0, 0));
  DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(2, 0), RGB(255, 0, 255)); // blue XOR red: the copy was taken before the change
  EXPECT_EQ(c.At(2, 2), kRed);
  // DI_MASK applies the mask alone, combined with the background by AND. Mask bit 0 at icon pixel
  // (0, 0) turns the canvas black, and bit 1 at (2, 0) keeps it blue.
  DrawIconEx(c.dc(), 4, 4, icon, 0, 0, 0, nullptr, DI_MASK);
  EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(c.At(6, 4), kBlue);
  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(icon, &back));
  EXPECT_EQ(Describe(back.hbmColor).bmWidth, 4);
  EXPECT_EQ(PixelOf(back.hbmMask, 2, 0), kWhite);
  EXPECT_EQ(PixelOf(back.hbmMask, 0, 0), RGB(0, 0, 0));
  DeleteObject(back.hbmColor);
  DeleteObject(back.hbmMask);
  // Copies at another size.
  HICON copy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 8, 8, 0));
  ASSERT_NE(copy, nullptr);
  c.Clear(kBlue);
  DrawIconEx(c.dc(), 0, 0, copy, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(1, 1), kRed);
  // At twice the size, pixel (5, 1) comes from source pixel (2, 0), which is masked but red, so
  // the same XOR result shows up in the copy. Mask and colour must therefore be scaled together.
  EXPECT_EQ(c.At(5, 1), RGB(255, 0, 255));
  DestroyIcon(copy);
  HICON same = CopyIcon(icon);
  // CopyIcon makes an independent icon, so copy and original are destroyed separately.
  EXPECT_NE(same, icon);
  DestroyIcon(same);
  DestroyIcon(icon);
}

TEST_F(GdiImageTest, CopyImageOfBitmaps)
{
  Canvas c(4, 2, kRed);
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(c.bitmap(), IMAGE_BITMAP, 8, 4, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Describe(copy).bmWidth, 8);
  EXPECT_EQ(Describe(copy).bmBitsPixel, 32);
  EXPECT_EQ(PixelOf(copy, 7, 3), kRed);
  // LR_COPYDELETEORG deletes the source after copying. GetObjectType returning 0 confirms that the
  // old handle is dead, which is why it is not deleted at the end of the test.
  HBITMAP mono = static_cast<HBITMAP>(CopyImage(copy, IMAGE_BITMAP, 0, 0, LR_MONOCHROME | LR_COPYDELETEORG));
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(GetObjectType(copy), 0u);
  EXPECT_EQ(Describe(mono).bmBitsPixel, 1);
  HBITMAP dib = static_cast<HBITMAP>(CopyImage(mono, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectW(dib, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
  // The bitmap already meets the request, so LR_COPYRETURNORG gives back the same handle. Deleting
  // the result as well would delete the bitmap twice.
  EXPECT_EQ(CopyImage(mono, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG), mono);
  DeleteObject(mono);
  DeleteObject(dib);
}

TEST_F(GdiImageTest, ImagesFromFiles)
{
  HBITMAP bmp = static_cast<HBITMAP>(
      LoadImageW(nullptr, SourceFile("true24.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(PixelOf(bmp, 0, 0), kRed);
  DeleteObject(bmp);
  HICON ico = static_cast<HICON>(
      LoadImageW(nullptr, SourceFile("two_sizes.ico").c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
  ASSERT_NE(ico, nullptr);
  DestroyIcon(ico);

  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, L"/nonexistent/picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A truncated file is refused, not half read.
  std::ifstream in(SourcePath("true24.bmp"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path cut = Scratch("cut.bmp");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load below opens the file. The last 10 bytes are left out.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 10));
  const std::wstring cutName = Wide(cut.string());
  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, cutName.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadImageW(nullptr, cutName.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  // Icon images that claim more than they hold are refused.
  BYTE header[40] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
  SetLastError(0);
  // The 40 bytes are a bitmap header for 16 x 32 pixels at 32 bits. The height is doubled because
  // an icon stores its colour rows and mask rows together. No pixel data follows, so the size
  // check must fail.
  EXPECT_EQ(CreateIconFromResourceEx(header, sizeof(header), TRUE, 0x30000, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // Bytes 4 to 7 hold the width with the low byte first, giving 0x7F0000FF. At four bytes per
  // pixel a row no longer fits in 32 bits, so the size calculation has to reject it without
  // wrapping round.
  header[4] = 0xFF;
  header[7] = 0x7F; // a width of two thousand million
  EXPECT_EQ(CreateIconFromResourceEx(header, sizeof(header), TRUE, 0x30000, 0, 0, 0), nullptr);
}

TEST_F(GdiImageTest, OemBitmapsAndDrawState)
{
  HBITMAP check = LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(Describe(check).bmBitsPixel, 1);
  Canvas c(20, 20, RGB(0, 128, 0));
  // A monochrome bitmap has no colours of its own and is drawn in the DC's text and background
  // colours. Both are set so that the mark comes out black on white, and no green may remain in
  // the 16 x 16 area.
  SetTextColor(c.dc(), RGB(0, 0, 0));
  SetBkColor(c.dc(), kWhite);
  EXPECT_TRUE(DrawStateW(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, 2, 2, 0, 0,
                         DST_BITMAP | DSS_NORMAL));
  EXPECT_GT(c.Count(RGB(0, 0, 0)), 10);
  EXPECT_EQ(c.Count(RGB(0, 128, 0), RECT{2, 2, 18, 18}), 0);
  DeleteObject(check);
  // A silhouette of an icon in one colour.
  HICON icon =
      static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_TWO_SIZES), IMAGE_ICON, 16, 16, 0));
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  c.Clear(kWhite);
  EXPECT_TRUE(DrawStateW(c.dc(), grey, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 16, 16,
                         DST_ICON | DSS_MONO));
  // The opaque part of the 16-pixel icon is 8 x 8, so its silhouette has 64 pixels in the brush's
  // colour.
  EXPECT_EQ(c.Count(RGB(128, 128, 128)), 64);
  c.Clear(kWhite);
  DrawStateW(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 16, 16,
             DST_ICON | DSS_DISABLED);
  EXPECT_EQ(c.Count(GetSysColor(COLOR_3DSHADOW)), 64);
  DeleteObject(grey);
  DestroyIcon(icon);
  // Text states measure themselves.
  c.Clear(kWhite);
  // The size is given as 0 x 0, so the text's extent must be measured before it can be drawn. The
  // shadow colour appearing at all shows that this did not end in an empty area.
  EXPECT_TRUE(DrawStateW(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(L"&Ok"), 0, 0, 0, 0, 0,
                         DST_PREFIXTEXT | DSS_DISABLED));
  EXPECT_GT(c.Count(GetSysColor(COLOR_3DSHADOW)), 0);
}

TEST_F(GdiImageTest, CapturesAreWrittenAsPng)
{
  Canvas c(5, 3, kRed);
  // The far corner gets a colour of its own, so swapped axes, a flipped image or a row cut short
  // would show when the file is read back.
  SetPixel(c.dc(), 4, 2, kBlue);
  const std::filesystem::path file = Scratch("capture.png");
  ASSERT_TRUE(aur::platform::gdi::SaveDcAsPng(c.dc(), file.string()));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<aur::platform::gdi::Surface> back =
      aur::platform::gdi::ReadPng(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 5);
  EXPECT_EQ(back->Height(), 3);
  // Surface pixels are converted to COLORREF before comparing, because the surface's stored format
  // need not have the same channel order.
  EXPECT_EQ(back->ToColour(back->Get(0, 0)), kRed);
  EXPECT_EQ(back->ToColour(back->Get(4, 2)), kBlue);
  // A DC without pixels has nothing to capture, and no file is left behind.
  HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  const std::filesystem::path none = Scratch("none.png");
  EXPECT_FALSE(aur::platform::gdi::SaveDcAsPng(display, none.string()));
  EXPECT_FALSE(std::filesystem::exists(none));
  DeleteDC(display);
  // The folder does not exist, so the file cannot be created and the failure must be reported
  // through the return value.
  EXPECT_FALSE(aur::platform::gdi::SaveBitmapAsPng(c.bitmap(), "/nonexistent/folder/x.png"));
}

} // namespace
