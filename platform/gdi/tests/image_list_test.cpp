/*
 * Draws image lists into small off-screen canvases and checks the result pixel by pixel, along
 * with the counts, indices and return values of the list calls. Most tests build their input with
 * Strip, whose images differ in fill colour but share a cyan corner, so one pixel inside the
 * corner and one outside show whether masking worked and which image was drawn. Image positions
 * matter throughout: removing, swapping and copying change what later indices refer to, so the
 * steps within a test depend on their order.
 */
#include "commctrl.h"
#include "tests/support/gdi_canvas.h"

using namespace aur::test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);

class GdiImageListTest : public GdiTest
{
};

// A strip of 8x8 images: image k is filled with colours[k] and has a cyan 4x4 corner.
HBITMAP Strip(std::initializer_list<COLORREF> colours)
{
  const int n = static_cast<int>(colours.size());
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap is one row of n images, 8 * n pixels wide. An image list cuts such a strip into
  // images by its own image width, so two colours give a 16-pixel strip and two images.
  HBITMAP bitmap = CreateBitmap(8 * n, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  int k = 0;
  for (COLORREF c : colours) {
    HBRUSH fill = CreateSolidBrush(c), key = CreateSolidBrush(kCyan);
    // For k = 1 the image spans x 8 to 15 and its corner x 8 to 11. The corner is painted second,
    // over the fill, which leaves 64 - 16 = 48 pixels in the image's own colour.
    const RECT all{8 * k, 0, 8 * k + 8, 8}, corner{8 * k, 0, 8 * k + 4, 4};
    FillRect(dc, &all, fill);
    FillRect(dc, &corner, key);
    DeleteObject(fill);
    DeleteObject(key);
    ++k;
  }
  // The bitmap has to leave the DC before it is returned, because GDI does not let a bitmap be
  // selected into two DCs at once. The caller owns it and must delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

TEST_F(GdiImageListTest, MaskedImagesDrawTransparently)
{
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 0, 4);
  ASSERT_NE(list, nullptr);
  HBITMAP strip = Strip({kRed, kBlue});
  // The return value is the index of the first image added, not the number added. The list copies
  // the pixels, so the strip can be deleted straight away.
  EXPECT_EQ(ImageList_AddMasked(list, strip, kCyan), 0);
  DeleteObject(strip);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  Canvas c(16, 8, kGreen);
  // Image 1 lands at x = 8, so canvas pixel (9, 1) is image pixel (1, 1), inside the keyed corner,
  // while (13, 1) and (9, 6) are image pixels (5, 1) and (1, 6), just outside it to the right and
  // below.
  EXPECT_TRUE(ImageList_Draw(list, 1, c.dc(), 8, 0, ILD_TRANSPARENT));
  EXPECT_EQ(c.At(9, 1), kGreen); // the key colour shows the background
  EXPECT_EQ(c.At(13, 1), kBlue);
  EXPECT_EQ(c.At(9, 6), kBlue);
  EXPECT_EQ(c.Count(kGreen, RECT{0, 0, 8, 8}), 64);
  // ILD_NORMAL paints the list's background colour under the mask, when it has one.
  EXPECT_EQ(ImageList_SetBkColor(list, kWhite), CLR_NONE);
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_NORMAL);
  EXPECT_EQ(c.At(1, 1), kWhite);
  EXPECT_EQ(c.At(6, 6), kRed);
  ImageList_SetBkColor(list, CLR_NONE);
  c.Keep("image_list");
  // Part of an image, and a size that is not the image's.
  c.Clear(kGreen);
  // Three columns of the image are drawn over its full height. Rows 0 to 3 of those columns lie in
  // the transparent corner, so red appears in rows 4 to 7 alone: 3 * 4 = 12 pixels.
  ImageList_DrawEx(list, 0, c.dc(), 0, 0, 3, 8, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  EXPECT_EQ(c.Count(kRed), 3 * 4);
  EXPECT_FALSE(ImageList_Draw(list, 2, c.dc(), 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
}

TEST_F(GdiImageListTest, AMaskedIconKeepsItsShape)
{
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 1, 1);
  // An 8x8 icon: red, with its left half masked out.
  Canvas colour(8, 8, kRed);
  const RECT left{0, 0, 4, 8};
  // The masked half is painted black because an icon's colour is XORed onto the background
  // wherever the mask is 1, and XOR with black leaves the background as it was.
  FillRect(colour.dc(), &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // 0xF0 is 11110000, so the four left pixels of a row are masked. Rows of a CreateBitmap bitmap
  // are padded to 16 bits, hence the second byte.
  const BYTE rows[8][2] = {{0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0},
                           {0xF0, 0}, {0xF0, 0}, {0xF0, 0}, {0xF0, 0}};
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, rows);
  ICONINFO info{TRUE, 0, 0, mask, colour.bitmap()};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  // Index -1 appends instead of replacing, so the icon becomes image 0 and the following
  // ImageList_AddIcon makes image 1 from the same icon.
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 0);
  EXPECT_EQ(ImageList_AddIcon(list, icon), 1);
  DestroyIcon(icon);
  Canvas c(8, 8, kBlue);
  ImageList_Draw(list, 1, c.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.Count(kBlue), 32);
  EXPECT_EQ(c.Count(kRed), 32);
  EXPECT_EQ(c.At(0, 0), kBlue);
  EXPECT_EQ(c.At(7, 7), kRed);
  // Back out as an icon with the same shape.
  HICON out = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ASSERT_NE(out, nullptr);
  c.Clear(kGreen);
  DrawIconEx(c.dc(), 0, 0, out, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(0, 0), kGreen);
  EXPECT_EQ(c.At(7, 0), kRed);
  DestroyIcon(out);
  // Replacing an image in place.
  HBITMAP strip = Strip({kBlue});
  // No mask is passed, and the cyan corner is not blue, so the drawing below shows 64 - 16 = 48
  // blue pixels.
  EXPECT_TRUE(ImageList_Replace(list, 0, strip, nullptr));
  DeleteObject(strip);
  c.Clear(kGreen);
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.Count(kBlue), 48);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 5, icon), -1);
  ImageList_Destroy(list);
}

TEST_F(GdiImageListTest, BlendingAndOverlays)
{
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 0, 4);
  HBITMAP strip = Strip({kRed, kBlue});
  ImageList_AddMasked(list, strip, kCyan);
  DeleteObject(strip);
  Canvas c(8, 8, kWhite);
  // Selected: halfway to the highlight colour.
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_TRANSPARENT | ILD_SELECTED);
  const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
  // The expected value is the mean of image and highlight, rounded up. The image's red is 255 and
  // its other channels are 0, so a highlight green of 121 would give (121 + 1) / 2 = 61.
  EXPECT_EQ(c.At(6, 6), RGB((255 + GetRValue(h) + 1) / 2, (GetGValue(h) + 1) / 2, (GetBValue(h) + 1) / 2));
  EXPECT_EQ(c.At(1, 1), kWhite);
  // Blended with no colour: half see-through.
  c.Clear(kWhite);
  // Without a blend colour the image mixes with what is already on the canvas. Red over white
  // keeps red at 255, and green and blue become 255 / 2, rounded down to 127.
  ImageList_DrawEx(list, 0, c.dc(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT | ILD_BLEND50);
  EXPECT_EQ(c.At(6, 6), RGB(255, 127, 127));
  // Overlay image 1 on image 0.
  EXPECT_TRUE(ImageList_SetOverlayImage(list, 1, 1));
  c.Clear(kWhite);
  // The overlay number travels in the draw flags. Image 1 is painted over image 0, so blue
  // replaces red, while the corner is masked in both images and stays white.
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(c.At(6, 6), kBlue);
  EXPECT_EQ(c.At(1, 1), kWhite);
  EXPECT_FALSE(ImageList_SetOverlayImage(list, 7, 1));
  // The mask alone.
  c.Clear(kGreen);
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_MASK);
  EXPECT_EQ(c.At(1, 1), kWhite);
  EXPECT_EQ(c.At(6, 6), RGB(0, 0, 0));
  ImageList_Destroy(list);
}

TEST_F(GdiImageListTest, AlphaImagesBlendByTheirAlpha)
{
  HIMAGELIST list = ImageList_Create(2, 1, ILC_COLOR32 | ILC_MASK, 0, 4);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
  bits[0] = 0xFF0000FF; // opaque blue
  bits[1] = 0x800000FF; // half blue, straight alpha
  EXPECT_EQ(ImageList_Add(list, dib, nullptr), 0);
  DeleteObject(dib);
  Canvas c(2, 1, kRed);
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.At(0, 0), kBlue);
  // Alpha 0x80 is 128 of 255, so blue contributes 128 and the red canvas keeps the remaining 127.
  // No mask was given to ImageList_Add, so the blend has to come from the alpha byte.
  EXPECT_EQ(c.At(1, 0), RGB(127, 0, 128));
  ImageList_Destroy(list);
}

TEST_F(GdiImageListTest, CountsSizesCopiesAndRemoval)
{
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 0, 4);
  HBITMAP strip = Strip({kRed, kBlue, kGreen});
  EXPECT_EQ(ImageList_AddMasked(list, strip, kCyan), 0);
  EXPECT_EQ(ImageList_AddMasked(list, strip, kCyan), 3);
  DeleteObject(strip);
  EXPECT_EQ(ImageList_GetImageCount(list), 6);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 8);
  // Removal closes the gap. Red, blue, green, red, blue, green becomes blue, green, red, blue,
  // green, so index 0 now shows blue.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  Canvas c(8, 8, kWhite);
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.At(6, 6), kBlue);
  // Swap the first two, then copy the second over the third.
  EXPECT_TRUE(ImageList_Copy(list, 0, list, 1, ILCF_SWAP));
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.At(6, 6), kGreen);
  // After the swap the list runs green, blue, red, blue, green. Copying index 1 over index 2
  // replaces that red with blue, and the count stays at 5.
  EXPECT_TRUE(ImageList_Copy(list, 2, list, 1, ILCF_MOVE));
  ImageList_Draw(list, 2, c.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.At(6, 6), kBlue);
  HIMAGELIST twin = ImageList_Duplicate(list);
  ASSERT_NE(twin, nullptr);
  // Index -1 removes all images. The duplicate still reports 5, which proves that it has storage
  // of its own.
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ImageList_GetImageCount(twin), 5);
  EXPECT_TRUE(ImageList_SetImageCount(twin, 7));
  EXPECT_EQ(ImageList_GetImageCount(twin), 7);
  // Changing the image size empties the list, because the stored pixels no longer fit the new cell
  // size.
  EXPECT_TRUE(ImageList_SetIconSize(twin, 16, 16));
  EXPECT_EQ(ImageList_GetImageCount(twin), 0);
  ImageList_Destroy(twin);
  ImageList_Destroy(list);
  // A destroyed or foreign handle is refused, not followed.
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ImageList_AddMasked(reinterpret_cast<HIMAGELIST>(c.bitmap()), c.bitmap(), kCyan), -1);
  EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 0, 1), nullptr);
}

} // namespace
