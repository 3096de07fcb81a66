// The info panel: the rounded box in the background colour inside the parent's colour, the
// automatic text colour, the text and icon centred together, and the shaded form.
#include "platform/testing/message_pump.h"
#include "ui/controls/info_panel.h"
#include "ui/controls/tests/host.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

namespace {

using ui_controls_test::Host;

// The columns and rows in which the region holds a pixel other than the background.
RECT InkBounds(HDC dc, RECT region, COLORREF background)
{
  // Starts inside out, with left at the region's right edge and right at its left edge, so the
  // first pixel found sets all four sides. If none is found, left stays greater than right, which
  // a caller can test for.
  RECT ink{region.right, region.bottom, region.left, region.top};
  for (int y = region.top; y < region.bottom; ++y)
    for (int x = region.left; x < region.right; ++x)
      if (::GetPixel(dc, x, y) != background) {
        ink.left = std::min<LONG>(ink.left, x);
        ink.top = std::min<LONG>(ink.top, y);
        // Right and bottom are exclusive, as usual for a RECT, so the width is right - left.
        ink.right = std::max<LONG>(ink.right, x + 1);
        ink.bottom = std::max<LONG>(ink.bottom, y + 1);
      }
  return ink;
}

// Makes a 16 x 16 icon of one colour. CreateIconIndirect copies both bitmaps, so they are deleted
// here and only the icon is handed to the caller.
HICON SolidIcon(COLORREF colour)
{
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP colourBits = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto *pixels = static_cast<uint32_t *>(bits);
  // The top byte is the alpha. At 255 each pixel is drawn opaque, so the test can look for the
  // exact colour.
  for (int i = 0; i < 256; ++i)
    pixels[i] = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  HBITMAP mask = ::CreateBitmap(16, 16, 1, 1, nullptr);
  ICONINFO icon{TRUE, 0, 0, mask, colourBits};
  HICON handle = ::CreateIconIndirect(&icon);
  ::DeleteObject(mask);
  ::DeleteObject(colourBits);
  return handle;
}

TEST(InfoPanel, AutomaticTextColour)
{
  CAurInfoPanel panel;
  // In a COLORREF the lowest byte is red, so this is red 0xF0, green 0xE4 and blue 0xB0: a light
  // colour, which gets black text.
  EXPECT_EQ(panel.GetBackgroundColor(), 0xB0E4F0u);
  EXPECT_EQ(panel.GetAutoTextColor(), RGB(0, 0, 0));
  panel.SetBackgroundColor(0x400000);
  EXPECT_EQ(panel.GetAutoTextColor(), RGB(255, 255, 255));
  // With three equal channels any weighted mean of them is the same number, so 141 and 140 test
  // the threshold from both sides without depending on the weights.
  panel.SetBackgroundColor(RGB(141, 141, 141));
  EXPECT_EQ(panel.GetAutoTextColor(), RGB(0, 0, 0)) << "141 and above is light";
  panel.SetBackgroundColor(RGB(140, 140, 140));
  EXPECT_EQ(panel.GetAutoTextColor(), RGB(255, 255, 255));
  EXPECT_TRUE(panel.SetIntProperty(14, 6));
  int inset = 0;
  ASSERT_TRUE(panel.GetIntProperty(14, &inset));
  EXPECT_EQ(inset, 6);
}

TEST(InfoPanel, RoundedBoxWithTheTextAndIconCentredTogether)
{
  Host host(300, 120);
  // White differs from the box colour, so pixels outside the rounded corners can be told from
  // those inside.
  host.panel->SetBackgroundColor(RGB(255, 255, 255));
  auto *info = new CAurInfoPanel;
  info->SetText(L"Connected");
  host.Add(info, 20, 20, 200, 60);
  ::RedrawWindow(info->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  HDC dc = ::GetDC(info->GetHwnd());
  const COLORREF bg = 0xB0E4F0;
  EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "the corner outside the rounded box";
  EXPECT_EQ(::GetPixel(dc, 100, 1), bg) << "inside the box";
  // ColorAdjustLuma counts in tenths of a percent, so -300 makes the border 30 percent darker than
  // the background.
  EXPECT_EQ(::GetPixel(dc, 100, 0), ::ColorAdjustLuma(bg, -300, TRUE)) << "the border";
  // The region leaves out 3 pixels on each side of the 200 x 60 box, so that the border and the
  // corners do not count as ink.
  const RECT text = InkBounds(dc, RECT{3, 3, 197, 57}, bg);
  ASSERT_LT(text.left, text.right);
  // For centred text left + right equals the box width: ink from 71 to 129 gives 200. A tolerance
  // of 3 on the sum allows the centre to be off by 1.5 pixels.
  EXPECT_LE(std::abs((text.left + text.right) - 200), 3) << "the text is centred";
  EXPECT_LE(std::abs((text.top + text.bottom) - 60), 3);
  ::ReleaseDC(info->GetHwnd(), dc);

  // The icon is set on a live window and followed by UpdateWindow alone, so the change itself has
  // to invalidate the panel.
  info->GetIconResource().SetHandle(SolidIcon(RGB(255, 0, 0)));
  ::UpdateWindow(info->GetHwnd());
  dc = ::GetDC(info->GetHwnd());
  // Inside out at first, as in InkBounds. If no red pixel is found the width comes to -200 and the
  // assertion below fails.
  RECT icon{200, 60, 0, 0};
  for (int y = 3; y < 57; ++y)
    for (int x = 3; x < 197; ++x)
      if (::GetPixel(dc, x, y) == RGB(255, 0, 0)) {
        icon.left = std::min<LONG>(icon.left, x);
        icon.top = std::min<LONG>(icon.top, y);
        icon.right = std::max<LONG>(icon.right, x + 1);
        icon.bottom = std::max<LONG>(icon.bottom, y + 1);
      }
  ASSERT_EQ(icon.right - icon.left, 16) << "the icon is drawn";
  // The search starts at the icon's right edge, so that only the text counts as ink.
  const RECT words = InkBounds(dc, RECT{icon.right, 3, 197, 57}, bg);
  EXPECT_GE(words.left - icon.right, 4) << "4 pixels between icon and text";
  // The upper limit leaves room for the blank column or two that a font may put before its first
  // letter.
  EXPECT_LE(words.left - icon.right, 6);
  // The outer edges of the pair are measured: an icon from 60 and text ending at 140 add up to
  // 200.
  EXPECT_LE(std::abs((icon.left + words.right) - 200), 3) << "icon and text centred as a pair";
  ::ReleaseDC(info->GetHwnd(), dc);
}

TEST(InfoPanel, ShadedWithoutBorderOrRoundCorners)
{
  Host host(300, 120);
  host.panel->SetBackgroundColor(RGB(255, 255, 255));
  auto *info = new CAurInfoPanel;
  info->SetShadeStyle(1);
  info->SetShadeLevel(1);
  host.Add(info, 20, 20, 200, 60);
  ::RedrawWindow(info->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  HDC dc = ::GetDC(info->GetHwnd());
  // The same corner pixel shows the white panel when the box is rounded.
  EXPECT_NE(::GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "the shaded box fills its corners";
  // Both samples share a column and lie near the two ends of the 60 rows, so only a vertical
  // change of colour can tell them apart.
  EXPECT_NE(::GetPixel(dc, 100, 2), ::GetPixel(dc, 100, 57)) << "a gradient from top to bottom";
  ::ReleaseDC(info->GetHwnd(), dc);
}

} // namespace
