/*
 * Runs pixel processors in two ways: directly on CPixel arrays, where alpha can be compared too,
 * and through ProcessBitmap, which chains a list of them over a bitmap and leaves the result in a
 * WTL holder. ReadPixels32 turns such a result back into pixels. The test deletes its own source
 * bitmaps, while the holder owns the results. A key colour marks pixels that some of the
 * processors leave as they are.
 */
#include "platform/gdi/dib_section.h"
#include "platform/gdi/gdi_object.h"
#include "resources/gdi_test_ids.h"
#include "tests/support/gdi_canvas.h"
#include "ui/core/bitmap_processor.h"

#include <gtest/gtest.h>
#include <vector>

using BmpUtils::CPixel;

namespace {

constexpr COLORREF kKey = RGB(0, 255, 255);

// Includes alpha, which a comparison through ToColorRef leaves out.
bool Same(const CPixel &a, const CPixel &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A 32-bit bitmap with the given pixels, top-down.
HBITMAP MakeBitmap(int width, int height, const std::vector<CPixel> &pixels)
{
  void *bits = nullptr;
  HBITMAP bitmap = aur::platform::gdi::CreateTopDownDibSection(nullptr, width, height, &bits);
  // Rows of 32-bit pixels have no padding, so the vector goes in as one run, top row first. The
  // caller deletes the bitmap.
  if (bitmap && bits)
    std::copy(pixels.begin(), pixels.end(), static_cast<CPixel *>(bits));
  return bitmap;
}

using Processors = aur::test::GdiTest;

} // namespace

TEST_F(Processors, EachProcessorWritesItsPixelRule)
{
  // The four alpha values differ, so each result shows whether a processor kept, cleared or
  // replaced alpha.
  const std::vector<CPixel> source = {CPixel(0, 255, 255, 77), CPixel(255, 255, 255, 9),
                                      CPixel(10, 20, 30, 200), CPixel(255, 0, 0, 0)};
  std::vector<CPixel> out(source.size());

  BmpUtils::CGrayScaleProcessor grey;
  grey.SetKeyColour(kKey);
  // The key pixel is copied whole, alpha 77 included. The others get a weighted grey with alpha 0:
  // (10, 20, 30) has a mean of 20 but gives 18, and pure red gives 76 instead of 85.
  ASSERT_TRUE(grey.Process(source.data(), 2, 2, out.data(), 2, 2));
  EXPECT_TRUE(Same(out[0], source[0]));
  EXPECT_TRUE(Same(out[1], CPixel(255, 255, 255, 0)));
  EXPECT_TRUE(Same(out[2], CPixel(18, 18, 18, 0)));
  EXPECT_TRUE(Same(out[3], CPixel(76, 76, 76, 0)));

  // A value above one byte ends up as 255. The key pixel is not spared here: its alpha 77 becomes
  // 255 as well.
  BmpUtils::CAlphaProcessor opaque(0x1FF);
  opaque.SetKeyColour(kKey);
  ASSERT_TRUE(opaque.Process(source.data(), 2, 2, out.data(), 2, 2));
  for (size_t i = 0; i < source.size(); ++i)
    EXPECT_TRUE(Same(out[i], source[i].WithAlpha(255))) << i;

  // The amount is in thousandths of the way to white. Red has luminance 120 of 240, so 500 takes
  // it to 180, which is (255, 128, 128).
  BmpUtils::CLuminanceProcessor lighter(500);
  lighter.SetKeyColour(kKey);
  ASSERT_TRUE(lighter.Process(source.data(), 2, 2, out.data(), 2, 2));
  EXPECT_TRUE(Same(out[0], source[0]));
  EXPECT_TRUE(Same(out[3], CPixel(255, 128, 128, 255)));

  // This variant keeps the source's alpha, 77 and 0 here, and lightens the key pixel despite the
  // key colour set.
  BmpUtils::CLuminanceProcessor32 lighter32(500);
  lighter32.SetKeyColour(kKey);
  ASSERT_TRUE(lighter32.Process(source.data(), 2, 2, out.data(), 2, 2));
  EXPECT_FALSE(Same(out[0], source[0]));
  EXPECT_EQ(out[0].alpha, 77);
  EXPECT_TRUE(Same(out[3], CPixel(255, 128, 128, 0)));

  // Without a key colour nothing is spared.
  BmpUtils::CGrayScaleProcessor plain;
  ASSERT_TRUE(plain.Process(source.data(), 2, 2, out.data(), 2, 2));
  EXPECT_TRUE(Same(out[0], CPixel(178, 178, 178, 0)));

  BmpUtils::CImageProcessor copy;
  // The smaller target takes just the source's first row; there is no room for a write past its
  // two pixels.
  std::vector<CPixel> half(2);
  ASSERT_TRUE(copy.Process(source.data(), 2, 2, half.data(), 2, 1));
  EXPECT_TRUE(Same(half[1], source[1]));
}

TEST_F(Processors, DisabledImageOfABitmapResourceKeepsTheKeyColour)
{
  auto source = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_PIXEL_TABLE), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(source, nullptr);
  {
    WTL::CBitmap disabled;
    // Neither processor is given a key here, yet key pixels must survive, so ProcessBitmap has to
    // supply it.
    BmpUtils::CGrayScaleProcessor grey;
    BmpUtils::CLuminanceProcessor lighter(600);
    ASSERT_TRUE(BmpUtils::ProcessBitmap(disabled, source, {&grey, &lighter}));
    ASSERT_FALSE(disabled.IsNull());
    SIZE size{};
    ASSERT_TRUE(disabled.GetSize(size));
    EXPECT_EQ(size.cx, 7);
    EXPECT_EQ(size.cy, 2);

    // Grey first, then 60 % of the way to white on the 0 to 240 luminance scale.
    struct Expected
    {
      COLORREF source;
      BYTE grey;
    };
    // Black goes from 0 to 60 % of 240, which is 144, and 144 * 255 / 240 = 153. White is already
    // at 240 and stays 255. The 0 beside kKey is not read.
    const Expected row[] = {
        {RGB(255, 0, 0), 183},     {RGB(0, 255, 0), 214},  {RGB(0, 0, 255), 163}, {kKey, 0},
        {RGB(255, 255, 255), 255}, {RGB(10, 20, 30), 160}, {RGB(0, 0, 0), 153}};
    std::unique_ptr<CPixel[]> pixels = BmpUtils::ReadPixels32(disabled);
    ASSERT_TRUE(pixels);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 7; ++x) {
        // The bitmap's second row is the first one mirrored, so at y = 1 and x = 0 the expected
        // entry is row[6], black.
        const Expected &e = row[y == 0 ? x : 6 - x];
        const CPixel &p = pixels[y * 7 + x];
        if (e.source == kKey)
          EXPECT_EQ(p.ToColorRef(), kKey) << x << "," << y;
        else
          EXPECT_EQ(p.ToColorRef(), RGB(e.grey, e.grey, e.grey)) << x << "," << y;
      }
    // The holder owns one bitmap: processing again replaces it.
    const size_t objects = aur::platform::GdiObjectCount();
    ASSERT_TRUE(BmpUtils::ProcessBitmap(disabled, source, {}));
    EXPECT_EQ(aur::platform::GdiObjectCount(), objects);
  }
  BITMAP info{};
  EXPECT_NE(GetObjectW(source, sizeof(info), &info), 0) << "the source must survive";
  DeleteObject(source);
}

TEST_F(Processors, EmptyListGivesTheKeyColourAndLaterProcessorsSeeEarlierOutput)
{
  HBITMAP source = MakeBitmap(3, 2, std::vector<CPixel>(6, CPixel(200, 100, 50, 255)));
  WTL::CBitmap out;
  // With no processor nothing is copied from the source: the result is a bitmap filled with the
  // key colour.
  ASSERT_TRUE(BmpUtils::ProcessBitmap(out, source, {}));
  std::unique_ptr<CPixel[]> pixels = BmpUtils::ReadPixels32(out);
  ASSERT_TRUE(pixels);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(pixels[i].ToColorRef(), kKey) << i;

  // Grey, then opaque: the second must see the first one's grey, not the source's colour.
  BmpUtils::CGrayScaleProcessor grey;
  // The alpha processor keeps the colour it reads, so reading the source again would give (200,
  // 100, 50) instead of grey 125.
  BmpUtils::CAlphaProcessor opaque(255);
  ASSERT_TRUE(BmpUtils::ProcessBitmap(out, source, {&grey, &opaque}));
  pixels = BmpUtils::ReadPixels32(out);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels[5].ToColorRef(), RGB(125, 125, 125));

  WTL::CBitmap untouched;
  EXPECT_FALSE(BmpUtils::ProcessBitmap(untouched, nullptr, {}));
  EXPECT_TRUE(untouched.IsNull());
  DeleteObject(source);
}

TEST_F(Processors, OverlayShowsTheSourceThroughItsKeyPixels)
{
  const std::vector<CPixel> base(4, CPixel(1, 2, 3, 255));
  const std::vector<CPixel> top = {CPixel(kKey), CPixel(9, 9, 9, 255), CPixel(kKey), CPixel(7, 7, 7, 255)};
  HBITMAP overlay = MakeBitmap(2, 2, top);
  std::vector<CPixel> out(4);
  BmpUtils::COverlayProcessor processor(overlay);
  processor.SetKeyColour(kKey);
  ASSERT_TRUE(processor.Process(base.data(), 2, 2, out.data(), 2, 2));
  EXPECT_TRUE(Same(out[0], base[0]));
  EXPECT_EQ(out[1].ToColorRef(), RGB(9, 9, 9));
  EXPECT_TRUE(Same(out[2], base[2]));
  EXPECT_EQ(out[3].ToColorRef(), RGB(7, 7, 7));
  // 1 x 4 has as many pixels as the 2 x 2 overlay, but width and height must both match.
  EXPECT_FALSE(processor.Process(base.data(), 1, 4, out.data(), 1, 4));
  BmpUtils::COverlayProcessor none(nullptr);
  EXPECT_FALSE(none.Process(base.data(), 2, 2, out.data(), 2, 2));
  DeleteObject(overlay);
}

TEST_F(Processors, FillCoversEveryPixelOfAnyShape)
{
  // The pixel counts are 1, 35, 27, 256 and 33, so a fill working in blocks or by doubling must
  // also get the remainder right. The colour carries no alpha; the pixels get 255.
  for (SIZE size : {SIZE{1, 1}, SIZE{7, 5}, SIZE{3, 9}, SIZE{16, 16}, SIZE{33, 1}}) {
    std::vector<CPixel> buffer(static_cast<size_t>(size.cx * size.cy), CPixel(1, 1, 1, 1));
    ASSERT_TRUE(BmpUtils::FillPixels(buffer.data(), size.cx, size.cy, RGB(10, 20, 30)));
    for (const CPixel &p : buffer)
      ASSERT_TRUE(Same(p, CPixel(10, 20, 30, 255))) << size.cx << "x" << size.cy;
  }
  EXPECT_FALSE(BmpUtils::FillPixels(nullptr, 2, 2, 0));
}

TEST_F(Processors, MaskIsWhiteWhereTheBitmapHasTheColour)
{
  HBITMAP bitmap = MakeBitmap(2, 1, {CPixel(kKey), CPixel(5, 6, 7, 255)});
  HBITMAP mask = nullptr;
  ASSERT_TRUE(BmpUtils::CreateMask(bitmap, kKey, mask));
  ASSERT_NE(mask, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, mask);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  // The mask has to leave the DC before it can be deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(mask);
  DeleteObject(bitmap);
}

TEST_F(Processors, HeaderDescribesTheBitmapTopDown)
{
  HBITMAP bitmap = CreateBitmap(5, 3, 1, 32, nullptr);
  BITMAPINFOHEADER header{};
  // The answer is the row count, 3, while biHeight is negative to mark top-down rows. The image
  // size is 5 * 3 * 4 = 60 bytes. A null bitmap gives 0 rows.
  EXPECT_EQ(BmpUtils::Make32BitHeader(header, bitmap), 3);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 5);
  EXPECT_EQ(header.biHeight, -3);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biSizeImage, 60u);
  DeleteObject(bitmap);
  EXPECT_EQ(BmpUtils::Make32BitHeader(header, nullptr), 0);
  EXPECT_FALSE(BmpUtils::ReadPixels32(nullptr));
}
