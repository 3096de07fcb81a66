// ATL's image class: PNG made by libpng (alpha kept and premultiplied), BMP and ICO files,
// JPEG, GIF and TIFF files (the fuzzers' seeds), the three ways of drawing, and bad data
// refused with no picture.
#include <atlimage.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

// Finds test files under AUR_SOURCE_DIR, or under the current directory when that is unset, in
// which case the tests must be started from the source root.
std::string Resource(const char *name)
{
  const char *root = getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/platform/gdi/tests/resources/" + name;
}

// Widens character by character, which is right for ASCII paths only.
std::wstring Wide(const std::string &s)
{
  return std::wstring(s.begin(), s.end());
}

// An RGBA PNG written by libpng from rows of 0xAARRGGBB.
std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint32_t> &argb)
{
  std::vector<uint8_t> rgba;
  for (uint32_t p : argb) {
    // PNG_FORMAT_RGBA wants the bytes as red, green, blue, alpha whatever the machine's byte
    // order, so they are picked out by shifts: 0x800000FF becomes 00 00 FF 80.
    rgba.push_back(static_cast<uint8_t>(p >> 16));
    rgba.push_back(static_cast<uint8_t>(p >> 8));
    rgba.push_back(static_cast<uint8_t>(p));
    rgba.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes the data. A row
  // stride of 0 means rows packed without padding.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  // The second call sets size to the bytes really written, so the vector is trimmed to that.
  out.resize(size);
  return out;
}

// A 32-bit bitmap selected into a memory DC and filled with one colour, for a test to draw on and
// read back with GetPixel. It owns its handles and frees them at the end of the scope.
struct Canvas
{
  explicit Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255))
  {
    BITMAPINFO info{};
    // The negative height makes the rows run from top to bottom.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    dc = ::CreateCompatibleDC(nullptr);
    old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    ::SetDCBrushColor(dc, fill);
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  }
  // The old bitmap goes back first, because one that is still selected cannot be deleted.
  ~Canvas()
  {
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(bitmap);
  }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

TEST(AtlImage, PngWithAlphaIsBlendedPerPixel)
{
  const std::vector<uint8_t> png =
      MakePng(3, 1, {0xFFFF0000u, 0x800000FFu, 0x0000FF00u}); // opaque red, half blue, clear green
  ATL::CImage image;
  ASSERT_EQ(image.LoadFromMemory(png.data(), png.size()), S_OK);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 1);
  EXPECT_EQ(image.GetBPP(), 32);
  EXPECT_TRUE(image.HasAlphaChannel());
  Canvas canvas(3, 1);
  ASSERT_TRUE(image.Draw(canvas.dc, 0, 0, 3, 1, 0, 0, 3, 1));
  EXPECT_EQ(::GetPixel(canvas.dc, 0, 0), RGB(255, 0, 0));
  const COLORREF half = ::GetPixel(canvas.dc, 1, 0);
  // Blue with alpha 0x80 over white leaves 255 * (255 - 128) / 255 = 127 of the red, while blue
  // stays at 255. The tolerances leave room for rounding.
  EXPECT_NEAR(GetRValue(half), 127, 2);
  EXPECT_NEAR(GetBValue(half), 255, 1);
  EXPECT_EQ(::GetPixel(canvas.dc, 2, 0), RGB(255, 255, 255)) << "a clear pixel shows the background";
  // Scaled to twice the size, the picture keeps its order.
  Canvas wide(6, 2);
  // At double width, target pixel 1 comes from source pixel 0 (red) and pixel 5 from source pixel
  // 2 (clear), so a mirrored or shifted picture would fail.
  ASSERT_TRUE(image.Draw(wide.dc, 0, 0, 6, 2, 0, 0, 3, 1));
  EXPECT_EQ(::GetPixel(wide.dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(::GetPixel(wide.dc, 5, 0), RGB(255, 255, 255));
}

TEST(AtlImage, OpaquePngAndBitmapFilesCopyAndTakeAKeyColour)
{
  const std::vector<uint8_t> png = MakePng(2, 1, {0xFF00FFFFu, 0xFF102030u});
  ATL::CImage image;
  ASSERT_EQ(image.LoadFromMemory(png.data(), png.size()), S_OK);
  EXPECT_FALSE(image.HasAlphaChannel()) << "all opaque";
  Canvas canvas(2, 1, RGB(9, 9, 9));
  // The key is the first pixel's own colour, 0x00FFFF. The near-black background occurs in neither
  // source pixel, so finding it at (0, 0) shows that nothing was drawn there.
  ASSERT_TRUE(image.TransparentBlt(canvas.dc, 0, 0, 2, 1, 0, 0, 2, 1, RGB(0, 255, 255)));
  EXPECT_EQ(::GetPixel(canvas.dc, 0, 0), RGB(9, 9, 9)) << "the key colour is left out";
  EXPECT_EQ(::GetPixel(canvas.dc, 1, 0), RGB(0x10, 0x20, 0x30));

  ATL::CImage bmp;
  // Width and height differ, so that mixing them up would be noticed.
  ASSERT_EQ(bmp.Load(Wide(Resource("true24.bmp")).c_str()), S_OK);
  EXPECT_EQ(bmp.GetWidth(), 5);
  EXPECT_EQ(bmp.GetHeight(), 3);
  EXPECT_FALSE(bmp.HasAlphaChannel());
  Canvas copy(5, 3);
  ASSERT_TRUE(bmp.Draw(copy.dc, 0, 0, 5, 3, 0, 0, 5, 3));
  EXPECT_EQ(::GetPixel(copy.dc, 0, 0), RGB(255, 0, 0));
  ATL::CImage indexed;
  ASSERT_EQ(indexed.Load(Wide(Resource("indexed4.bmp")).c_str()), S_OK);
  EXPECT_EQ(indexed.GetWidth(), 10);
}

TEST(AtlImage, IconFilesTakeTheirLargestImage)
{
  ATL::CImage icon;
  // The width alone tells which image of the file was chosen.
  ASSERT_EQ(icon.Load(Wide(Resource("two_sizes.ico")).c_str()), S_OK);
  EXPECT_EQ(icon.GetWidth(), 32);
  ATL::CImage pngIcon;
  ASSERT_EQ(pngIcon.Load(Wide(Resource("png_image.ico")).c_str()), S_OK);
  EXPECT_EQ(pngIcon.GetWidth(), 48);
  EXPECT_TRUE(pngIcon.HasAlphaChannel());
}

// Reads a file from the fuzzing corpus. One that cannot be opened gives an empty vector, which
// then shows up as a failed load in the test.
std::vector<uint8_t> Seed(const char *corpus, const char *name)
{
  const char *root = getenv("AUR_SOURCE_DIR");
  std::ifstream file(std::string(root ? root : ".") + "/tests/fuzz/corpus/" + corpus + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(AtlImage, JpegGifAndTiffFilesAreRead)
{
  // A red 16 x 8 JPEG made by GStreamer's encoder: red within the codec's rounding.
  const std::vector<uint8_t> jpeg = Seed("gdi_jpeg", "red_16x8.jpg");
  ATL::CImage photo;
  ASSERT_EQ(photo.LoadFromMemory(jpeg.data(), jpeg.size()), S_OK);
  EXPECT_EQ(photo.GetWidth(), 16);
  EXPECT_EQ(photo.GetHeight(), 8);
  EXPECT_FALSE(photo.HasAlphaChannel());
  Canvas canvas(16, 8);
  photo.Draw(canvas.dc, 0, 0, 16, 8, 0, 0, 16, 8);
  // Sampled in the middle of the picture. JPEG is lossy, so the channels are held to limits and
  // not to exact values.
  const COLORREF red = ::GetPixel(canvas.dc, 8, 4);
  EXPECT_GE(GetRValue(red), 220);
  EXPECT_LE(GetGValue(red), 30);
  EXPECT_LE(GetBValue(red), 30);

  // A 2 x 2 GIF: red, blue / blue, and its transparent index showing the background.
  const std::vector<uint8_t> gif = Seed("gdi_gif", "two_by_two.gif");
  ATL::CImage frame;
  ASSERT_EQ(frame.LoadFromMemory(gif.data(), gif.size()), S_OK);
  EXPECT_EQ(frame.GetWidth(), 2);
  EXPECT_TRUE(frame.HasAlphaChannel());
  // The background colour is not in the picture, so pixel (1, 1) can only show it if the
  // transparent pixel was left undrawn.
  Canvas gifCanvas(2, 2, RGB(1, 2, 3));
  frame.Draw(gifCanvas.dc, 0, 0, 2, 2, 0, 0, 2, 2);
  EXPECT_EQ(::GetPixel(gifCanvas.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(::GetPixel(gifCanvas.dc, 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(gifCanvas.dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(gifCanvas.dc, 1, 1), RGB(1, 2, 3)) << "the transparent pixel";

  // A 2 x 2 uncompressed RGB TIFF: red, green / blue, white.
  const std::vector<uint8_t> tiff = Seed("gdi_tiff", "two_by_two.tif");
  ATL::CImage scan;
  ASSERT_EQ(scan.LoadFromMemory(tiff.data(), tiff.size()), S_OK);
  // Here the odd background has the opposite use: a pixel that was never drawn would differ from
  // all four expected colours, white included.
  Canvas tiffCanvas(2, 2, RGB(1, 2, 3));
  scan.Draw(tiffCanvas.dc, 0, 0, 2, 2, 0, 0, 2, 2);
  EXPECT_EQ(::GetPixel(tiffCanvas.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(::GetPixel(tiffCanvas.dc, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(::GetPixel(tiffCanvas.dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(tiffCanvas.dc, 1, 1), RGB(255, 255, 255));

  // Cut short, each is refused with no picture.
  for (const std::vector<uint8_t> *whole : {&jpeg, &gif, &tiff}) {
    // Exactly half of each file is kept, so the beginning is genuine and the decoder has to notice
    // the missing rest by itself.
    const std::vector<uint8_t> half(whole->begin(), whole->begin() + static_cast<long>(whole->size() / 2));
    ATL::CImage image;
    EXPECT_EQ(image.LoadFromMemory(half.data(), half.size()), E_FAIL) << half.size() << " bytes";
    EXPECT_TRUE(image.IsNull());
  }
}

TEST(AtlImage, BadDataIsRefusedWithNoPicture)
{
  const std::vector<uint8_t> png = MakePng(4, 4, std::vector<uint32_t>(16, 0xFF336699u));
  // The inputs range from nothing at all, through a short beginning and half of a valid PNG, to a
  // run of one repeated byte. Each must give E_FAIL and an empty image, not a partial picture.
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {0x89, 'P', 'N', 'G'},
      std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
      std::vector<uint8_t>(100, 0xAB),
      {'B', 'M', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 54, 0, 0, 0},
      {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xFF, 0xFF, 0xFF, 0x7F, 22, 0, 0, 0},
  };
  for (const std::vector<uint8_t> &data : bad) {
    // A new image for each input, so that IsNull cannot be answered by what an earlier round left
    // behind.
    ATL::CImage image;
    EXPECT_EQ(image.LoadFromMemory(data.data(), data.size()), E_FAIL) << data.size() << " bytes";
    EXPECT_TRUE(image.IsNull());
  }
  ATL::CImage missing;
  EXPECT_EQ(missing.Load(L"/nonexistent/picture.png"), E_FAIL);
  EXPECT_TRUE(missing.IsNull());
  // A failed load drops the picture held before.
  ATL::CImage held;
  // The good load comes first and is asserted, as otherwise IsNull at the end would hold without
  // proving anything.
  ASSERT_EQ(held.LoadFromMemory(png.data(), png.size()), S_OK);
  EXPECT_EQ(held.LoadFromMemory(bad[3].data(), bad[3].size()), E_FAIL);
  EXPECT_TRUE(held.IsNull());
}

TEST(AtlImage, AttachedBitmapsAreOwnedUnlessDetached)
{
  // One bitmap serves both halves of the test, first detached and then left attached, so the
  // second half also does the cleaning up. Its sides of 7 and 5 differ to catch a swap.
  HBITMAP bitmap = ::CreateBitmap(7, 5, 1, 32, nullptr);
  {
    ATL::CImage image;
    image.Attach(bitmap);
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 5);
    // Detach hands the same handle back and ends the ownership, so the image's destructor at the
    // end of this block must leave the bitmap alone.
    EXPECT_EQ(image.Detach(), bitmap);
  }
  BITMAP described{};
  // GetObjectW returns 0 for a handle that is no longer valid, which makes it a test of whether
  // the bitmap still exists.
  EXPECT_NE(::GetObjectW(bitmap, sizeof(described), &described), 0) << "a detached bitmap lives on";
  {
    ATL::CImage image;
    // No Detach this time: the destructor at the closing brace deletes the bitmap, and the check
    // below expects its handle to be dead.
    image.Attach(bitmap);
  }
  EXPECT_EQ(::GetObjectW(bitmap, sizeof(described), &described), 0) << "an attached bitmap is deleted";
}

} // namespace
