// The image control: the fit rule as a table, a PNG with alpha (written by libpng) and a BMP
// file with a key colour fitted, centred and drawn disabled, read back pixel by pixel; the
// checkerboard, opacity, icon and text fallbacks, measuring, and unreadable pictures.
#include "platform/testing/message_pump.h"
#include "ui/controls/image.h"
#include "ui/controls/tests/host.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ui_controls_test::Host;

// Puts the file under the AUR_TEST_SCRATCH directory, or under /tmp when that variable is unset.
// The path is only composed here: the directory must already exist, and the test that writes the
// file removes it at its end.
fs::path Scratch(const char *name)
{
  const char *root = getenv("AUR_TEST_SCRATCH");
  return fs::path(root ? root : "/tmp") / name;
}

// Widens each char to one wchar_t without decoding, which is right for ASCII paths only. The
// scratch directory and the file names should therefore stay plain ASCII.
std::wstring Wide(const fs::path &path)
{
  const std::string s = path.string();
  return std::wstring(s.begin(), s.end());
}

// A top-down 32-bit bitmap filled by the function.
HBITMAP MakeBitmap(int w, int h, const std::function<COLORREF(int, int)> &colour)
{
  BITMAPINFO info{};
  // The negative height makes the rows run from the top down, so that row y of the buffer is row y
  // of the picture and colour(x, y) needs no flipping.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto *pixels = static_cast<uint32_t *>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colour(x, y);
      // A COLORREF holds red in its lowest byte, while a 32-bit DIB pixel holds blue there, so the
      // channels are put in place one by one. RGB(1, 2, 3) is 0x00030201 as a COLORREF and is
      // stored as 0x00010203. The top byte stays zero.
      pixels[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  return bitmap;
}

// A 24-bit .bmp file: left half red, right half cyan (the key colour).
void WriteBmp(const fs::path &path, int w, int h)
{
  // BMP rows are padded to a multiple of four bytes. A width of 5 takes 15 bytes and gives (15 +
  // 3) & ~3 = 16; a width of 20 takes 60 and stays 60.
  const int stride = (w * 3 + 3) & ~3;
  // The pixels follow a 14-byte file header and a 40-byte info header, hence 54.
  const uint32_t size = 54 + stride * h;
  std::vector<uint8_t> file(size, 0);
  // Writes the value lowest byte first, as the format asks, whatever the byte order of the
  // machine. Header fields that are not written keep the zero the vector was filled with.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height means that the rows are stored from the bottom up. The loop below need not
  // care, because the colour depends on x alone and all rows are equal.
  put32(22, static_cast<uint32_t>(h));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &file[54 + y * stride + x * 3];
      const bool red = x < w / 2;
      p[0] = red ? 0 : 255; // blue
      p[1] = red ? 0 : 255; // green
      p[2] = red ? 255 : 0; // red
    }
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // caller can load the file at once.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), size);
}

// An RGBA PNG by libpng: opaque blue, with a clear border of two pixels.
void WritePng(const fs::path &path, int w, int h)
{
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // For 40 x 20 the opaque part is columns 2 to 37 and rows 2 to 17. The border keeps its blue
      // and differs only in alpha, so a reader that ignored alpha would show blue there.
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;
      p[3] = border ? 0 : 255;
    }
  png_image image{};
  // libpng refuses a png_image whose version is not set; the braces above zeroed the other fields.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  // The last zero is the row stride, which lets libpng derive it from the width and format, since
  // the rows are packed without gaps. A failed ASSERT returns from this helper only, and the
  // calling test goes on to its own check of the loaded bitmap.
  ASSERT_TRUE(png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr));
}

// Reads one pixel of the control's client area. The pending paint is carried out first, so a test
// can change a property and read the result without pumping messages, provided that the setter
// invalidated the window.
COLORREF Pixel(CAurImage *image, int x, int y)
{
  ::UpdateWindow(image->GetHwnd());
  HDC dc = ::GetDC(image->GetHwnd());
  const COLORREF colour = ::GetPixel(dc, x, y);
  ::ReleaseDC(image->GetHwnd(), dc);
  return colour;
}

TEST(Image, TheFitRuleKeepsTheWholePictureInside)
{
  struct Case
  {
    int w, h, W, H;
    bool shrinkOnly;
    RECT placed;
  };
  // Each row gives the picture, the box, the shrink-only flag and the expected rectangle. 50 x 20
  // in 100 x 100 doubles to 100 x 40 and leaves (100 - 40) / 2 = 30 above, but with shrink-only it
  // keeps its size at (25, 40). Odd remainders round down: 75 wide in 100 starts at 12. In the
  // last row 1 x 1000 shrinks to a width of zero, so left and right are both 5.
  for (const Case &c : {
           Case{100, 50, 100, 50, false, {0, 0, 100, 50}},
           Case{200, 100, 100, 100, false, {0, 25, 100, 75}},
           Case{50, 20, 100, 100, false, {0, 30, 100, 70}},
           Case{50, 20, 100, 100, true, {25, 40, 75, 60}},
           Case{150, 100, 100, 50, false, {12, 0, 87, 50}}, // by ratio: 75 x 50, not 100 x 66
           Case{300, 100, 100, 100, true, {0, 33, 100, 66}},
           Case{1, 1000, 10, 10, false, {5, 0, 5, 10}},
       }) {
    // The control never gets a window here: the fit is worked out from the bitmap and the box
    // alone.
    CAurImage image;
    image.AttachBitmap(MakeBitmap(c.w, c.h, [](int, int) { return RGB(1, 2, 3); }));
    image.SetShrinkOnly(c.shrinkOnly ? 1 : 0);
    RECT placed{};
    image.FitPicture(c.W, c.H, placed);
    EXPECT_EQ(placed.left, c.placed.left) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
    EXPECT_EQ(placed.top, c.placed.top) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
    EXPECT_EQ(placed.right, c.placed.right) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
    EXPECT_EQ(placed.bottom, c.placed.bottom) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
    EXPECT_LE(placed.right - placed.left, c.W);
    EXPECT_LE(placed.bottom - placed.top, c.H);
  }
}

TEST(Image, PngWithAlphaScaledToFitCentredAndDisabled)
{
  const fs::path file = Scratch("image_control_alpha.png");
  WritePng(file, 40, 20);
  Host host(300, 200);
  host.panel->SetBackgroundColor(RGB(255, 255, 255));
  auto *image = new CAurImage;
  image->LoadImageFile(Wide(file));
  ASSERT_NE(image->GetBitmap(), nullptr);
  host.Add(image, 0, 0, 80, 80);
  // 40 x 20 fitted into 80 x 80: 80 x 40 at (0, 20); the clear border (4 pixels scaled) shows
  // the background.
  const COLORREF face = image->GetEffectiveBackgroundColor();
  // The scale is 2, so a control pixel (x, y) shows picture pixel (x / 2, (y - 20) / 2). (40, 21)
  // falls on row 0 and (1, 40) on column 0, both in the clear border, while (10, 30) falls on (5,
  // 5), which is opaque.
  EXPECT_EQ(Pixel(image, 40, 40), RGB(0, 0, 255)) << "the middle is the picture";
  EXPECT_EQ(Pixel(image, 40, 10), face) << "above the fitted picture";
  EXPECT_EQ(Pixel(image, 40, 21), face) << "the picture's clear border blends to the background";
  EXPECT_EQ(Pixel(image, 1, 40), face);
  EXPECT_EQ(Pixel(image, 10, 30), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(image, 40, 70), face) << "below it";

  image->SetEnabled(false);
  // Equal red, green and blue are all that is asked of the disabled look; the shade itself is left
  // open.
  const COLORREF grey = Pixel(image, 40, 40);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey)) << "disabled: grey";
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
  EXPECT_EQ(Pixel(image, 40, 10), face) << "the background stays";
  fs::remove(file);
}

TEST(Image, BmpWithAKeyColourIsTransparentThere)
{
  const fs::path file = Scratch("image_control_key.bmp");
  WriteBmp(file, 20, 10);
  Host host(300, 200);
  auto *image = new CAurImage;
  image->LoadImageFile(Wide(file));
  ASSERT_NE(image->GetBitmap(), nullptr);
  host.Add(image, 0, 0, 40, 40);
  const COLORREF face = image->GetEffectiveBackgroundColor();
  // 20 x 10 in 40 x 40: 40 x 20 at (0, 10); the cyan right half is left out.
  EXPECT_EQ(Pixel(image, 10, 20), RGB(255, 0, 0));
  // The scale is 2 again, so x = 30 shows column 15 of the file, in the cyan half, and x = 10
  // shows column 5, in the red half.
  EXPECT_EQ(Pixel(image, 30, 20), face) << "cyan is the default key";
  EXPECT_EQ(Pixel(image, 10, 5), face);
  image->SetKeyColor(CLR_INVALID);
  EXPECT_EQ(Pixel(image, 30, 20), RGB(0, 255, 255)) << "no transparent colour of its own";
  // This special value in place of a key colour turns scaling off. The picture then covers x 0 to
  // 19 and y 10 to 19, red up to x = 9 and cyan from x = 10. Cyan is drawn, so no key applies in
  // this mode either.
  image->SetKeyColor(CAurImage::kOwnSize);
  // At its own size from the top left: 20 x 10 of the fitted 40 x 20 rectangle at (0, 10).
  EXPECT_EQ(Pixel(image, 5, 15), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(image, 15, 15), RGB(0, 255, 255));
  EXPECT_EQ(Pixel(image, 25, 15), face) << "not scaled";
  fs::remove(file);
}

TEST(Image, CheckerboardOpacityAndFallbacks)
{
  Host host(300, 200);
  auto *image = new CAurImage;
  // The checkerboard is set through its property key before the window exists and must still be
  // there when the control is first painted.
  image->SetIntProperty(24, 1);
  EXPECT_TRUE(image->IsCheckerboard());
  int value = 0;
  EXPECT_FALSE(image->GetIntProperty(24, &value)) << "write-only";
  host.Add(image, 0, 0, 40, 40);
  const COLORREF face = image->GetEffectiveBackgroundColor();
  // The four samples lie 8 pixels apart on both axes. The colour must change with one step across
  // or down and return after a step along the diagonal.
  EXPECT_EQ(Pixel(image, 2, 2), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(Pixel(image, 10, 2), face);
  EXPECT_EQ(Pixel(image, 2, 10), face);
  EXPECT_EQ(Pixel(image, 10, 10), RGB(0xC0, 0xC0, 0xC0));
  image->SetCheckerboard(false);

  // The bitmap has exactly the size of the control, so it is drawn without scaling and covers the
  // pixel read below.
  image->AttachBitmap(MakeBitmap(40, 40, [](int, int) { return RGB(0, 0, 0); }));
  // Values above 255 are clamped, not wrapped: 300 would otherwise become 44 in a byte.
  image->SetOpacity(300);
  EXPECT_EQ(image->GetOpacity(), 255);
  image->SetOpacity(128);
  const COLORREF half = Pixel(image, 20, 20);
  // Black at 128 of 255 leaves 127 / 255 of the background: a red of 240 becomes about 120. The
  // tolerance of 3 covers rounding in the blend.
  EXPECT_NEAR(GetRValue(half), GetRValue(face) / 2, 3) << "half way between black and the background";

  image->SetOpacity(255);
  // The text is only a fallback, so the picture has to go before it can show.
  image->ClearImage();
  EXPECT_EQ(image->GetBitmap(), nullptr);
  image->SetText(L"No logo");
  bool grey = false;
  ::UpdateWindow(image->GetHwnd());
  HDC dc = ::GetDC(image->GetHwnd());
  // Looks for a single pixel of the exact system grey, because the edges of smoothed glyphs are
  // mixed with the background. Both loops stop at the first match.
  for (int x = 0; x < 40 && !grey; ++x)
    for (int y = 0; y < 40 && !grey; ++y)
      grey = ::GetPixel(dc, x, y) == ::GetSysColor(COLOR_GRAYTEXT);
  ::ReleaseDC(image->GetHwnd(), dc);
  EXPECT_TRUE(grey) << "the text in grey";
}

TEST(Image, MeasuresToItsPictureUnlessAPreferredSizeIsSet)
{
  CAurImage image;
  image.Measure();
  EXPECT_EQ(image.GetDesiredSize().cx, 0);
  image.AttachBitmap(MakeBitmap(89, 28, [](int, int) { return RGB(9, 9, 9); }));
  image.Measure();
  EXPECT_EQ(image.GetDesiredSize().cx, 89);
  EXPECT_EQ(image.GetDesiredSize().cy, 28);
  CAurImage logo;
  logo.SetPreferredWidth(89);
  logo.SetPreferredHeight(28);
  // The picture is larger than the preferred size on both axes, so the result cannot have come
  // from the bitmap.
  logo.AttachBitmap(MakeBitmap(200, 100, [](int, int) { return RGB(9, 9, 9); }));
  logo.Measure();
  EXPECT_EQ(logo.GetDesiredSize().cx, 89);
  EXPECT_EQ(logo.GetDesiredSize().cy, 28);
}

TEST(Image, UnreadablePicturesLeaveNone)
{
  const fs::path corrupt = Scratch("image_control_corrupt.png");
  {
    std::ofstream out(corrupt, std::ios::binary);
    // The signature is valid and the bytes after it are not, so the file passes for a PNG at first
    // sight and fails only when its chunks are read.
    out << "\x89PNG\r\n\x1a\n" << std::string(40, '\x01');
  }
  CAurImage image;
  for (const fs::path &path : {corrupt, Scratch("image_control_missing.png")}) {
    // Each round starts with a picture in place. A null bitmap afterwards proves that a failed
    // load drops the old picture instead of leaving it on show.
    image.AttachBitmap(MakeBitmap(4, 4, [](int, int) { return RGB(1, 1, 1); }));
    image.LoadImageFile(Wide(path));
    EXPECT_EQ(image.GetBitmap(), nullptr) << path;
    image.Measure();
    EXPECT_EQ(image.GetDesiredSize().cx, 0);
  }
  image.LoadImageResource(nullptr, 4711);
  EXPECT_EQ(image.GetBitmap(), nullptr);
  image.LoadImageStreamResource(::GetModuleHandleW(nullptr), L"NOSUCH", L"PNG");
  EXPECT_EQ(image.GetBitmap(), nullptr);
  fs::remove(corrupt);
}

TEST(Image, ASharedBitmapOutlivesTheControl)
{
  HBITMAP shared = MakeBitmap(8, 8, [](int, int) { return RGB(4, 4, 4); });
  {
    CAurImage image;
    image.AttachSharedBitmap(shared);
    EXPECT_EQ(image.GetBitmap(), shared);
  }
  BITMAP described{};
  // GetObject returns 0 for a handle that has been deleted, so a nonzero result shows that the
  // control left the bitmap alone. The test still owns it and deletes it.
  EXPECT_NE(::GetObjectW(shared, sizeof(described), &described), 0);
  ::DeleteObject(shared);
}

} // namespace
