// The "Static" class: text layout, images, frames and lines, mouse transparency.
#include "control_test_parent.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "tests/support/gdi_canvas.h"

#include <gtest/gtest.h>

namespace {

using aur::test::Canvas;
using aur::test::CControlTestParent;
using namespace aur::testing;

class StaticTest : public ::testing::Test
{
protected:
  CControlTestParent parent;

  // The default rectangle is 200 by 50, the size of the canvases below; a text test that changes
  // one must change the other.
  HWND Add(DWORD style, const wchar_t *text, RECT r = RECT{10, 10, 210, 60}, int id = 1)
  {
    return parent.Add(L"Static", text, style, r, id);
  }
  // The control painted on a canvas of its size; the background is the button face.
  static RECT Ink(HWND control, Canvas &canvas)
  {
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    return canvas.InkBox(GetSysColor(COLOR_BTNFACE));
  }
};

TEST_F(StaticTest, TextIsPlacedAsItsStyleSays)
{
  struct Case
  {
    DWORD style;
    const wchar_t *text;
    const char *expect;
  };
  const Case cases[] = {
      {SS_LEFT, L"Short", "left"},
      {SS_CENTER, L"Short", "centre"},
      {SS_RIGHT, L"Short", "right"},
      {SS_LEFT | SS_CENTERIMAGE, L"Short", "middle"},
      {SS_LEFT, L"A text long enough to wrap onto a second line here", "two lines"},
      {SS_LEFT | SS_ENDELLIPSIS, L"A text long enough to wrap onto a second line here", "one line"},
      {SS_LEFTNOWORDWRAP, L"A text long enough to wrap onto a second line here", "one line"},
  };
  // Measures how high one line of "Short" comes out in the font in use, so that the line counts
  // below need no fixed pixel numbers.
  Canvas reference(200, 50);
  const RECT one = Ink(Add(SS_LEFT, L"Short", RECT{10, 10, 210, 60}, 99), reference);
  const int lineHeight = one.bottom - one.top;
  ASSERT_GT(lineHeight, 4);
  for (const Case &c : cases) {
    HWND label = Add(c.style, c.text);
    Canvas canvas(200, 50);
    const RECT ink = Ink(label, canvas);
    const std::string what = c.expect;
    // With no ink at all the bounds below could pass by chance.
    ASSERT_LT(ink.left, ink.right) << what;
    if (what == "left") {
      EXPECT_LE(ink.left, 2);
    }
    if (what == "right") {
      // The canvas is 200 wide, so the ink ends within three pixels of its right edge.
      EXPECT_GE(ink.right, 197);
    }
    if (what == "centre") {
      EXPECT_LE(std::abs((ink.left + ink.right) / 2 - 100), 2);
    }
    if (what == "middle") {
      // Text at the top would start within the first few of the 50 rows; centred, it starts well
      // below.
      EXPECT_GT(ink.top, 12);
    }
    if (what == "two lines") {
      // One and a half lines is the dividing mark: two lines exceed it, one stays under it even
      // with descenders that "Short" lacks.
      EXPECT_GT(ink.bottom - ink.top, lineHeight * 3 / 2);
    }
    if (what == "one line") {
      EXPECT_LE(ink.bottom - ink.top, lineHeight * 3 / 2) << c.style;
    }
    // The next case uses the same place and number, so this label must go first.
    DestroyWindow(label);
  }
}

TEST_F(StaticTest, PrefixesAreUnderlinedUnlessTheStyleSaysNo)
{
  Canvas withPrefix(200, 50), without(200, 50);
  const RECT a = Ink(Add(SS_LEFT, L"&File", RECT{10, 10, 210, 60}, 1), withPrefix);
  const RECT b = Ink(Add(SS_LEFT | SS_NOPREFIX, L"&File", RECT{10, 10, 210, 60}, 2), without);
  EXPECT_GT(a.bottom, b.bottom - 1) << "the underline goes below the letters";
  EXPECT_GT(b.right, a.right) << "without prefix handling the '&' is drawn";

  // Hidden keyboard cues take the underline away and leave the letters where they were.
  HWND cued = Add(SS_LEFT, L"&File", RECT{10, 10, 210, 60}, 3);
  // Sent to the label alone, to set its hidden-cue state without a key press.
  SendMessageW(cued, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEACCEL), 0);
  Canvas hidden(200, 50), plain(200, 50);
  const RECT c = Ink(cued, hidden);
  const RECT d = Ink(Add(SS_LEFT, L"File", RECT{10, 10, 210, 60}, 4), plain);
  EXPECT_TRUE(EqualRect(&c, &d)) << "drawn as the same text without a prefix";
  EXPECT_LT(c.bottom, a.bottom);
}

TEST_F(StaticTest, ParentColoursAndTheDisabledLook)
{
  parent.AnswerColours(RGB(255, 255, 0));
  HWND label = Add(SS_LEFT, L"Coloured");
  Canvas canvas(200, 50);
  SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
  // The bottom right corner, far from the text, shows the brush that the parent answered with.
  EXPECT_EQ(canvas.At(199, 49), RGB(255, 255, 0));
  EXPECT_FALSE(parent.Records(WM_CTLCOLORSTATIC).empty());

  EnableWindow(label, FALSE);
  Canvas disabled(200, 50);
  SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(disabled.dc()), PRF_CLIENT);
  // Embossed: a white highlight under the shadow (the background is yellow, with no blue).
  int highlight = 0;
  // Yellow has no blue, so a pixel with much blue can come only from the white highlight.
  for (int y = 0; y < disabled.height(); ++y)
    for (int x = 0; x < disabled.width(); ++x)
      highlight += GetBValue(disabled.At(x, y)) > 200;
  EXPECT_GT(highlight, 5);
}

TEST_F(StaticTest, OnlyANotifyingStaticTakesTheMouse)
{
  HWND quiet = Add(SS_LEFT, L"Quiet", RECT{10, 10, 110, 30}, 1);
  HWND notifying = Add(SS_LEFT | SS_NOTIFY, L"Loud", RECT{10, 40, 110, 60}, 2);
  // Any point gives this answer: the system then offers the mouse to the window below, here the
  // parent.
  EXPECT_EQ(SendMessageW(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  Click(notifying);
  DoubleClick(notifying, POINT{5, 5});
  PumpUntilIdle();
  const auto codes = parent.Commands(2);
  // Guards front and back. The single click comes first and the double click's own code must be
  // last.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes.front(), static_cast<UINT>(STN_CLICKED));
  EXPECT_EQ(codes.back(), static_cast<UINT>(STN_DBLCLK));
  // A click on the quiet one reaches the window under it.
  Click(quiet);
  PumpUntilIdle();
  // Exactly one: the presses on the notifying control stayed with it.
  EXPECT_EQ(parent.Records(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_TRUE(parent.Commands(1).empty());
}

TEST_F(StaticTest, ImagesSizeTheControlUnlessCentred)
{
  // "#" and a number name a resource by its number. The rectangle is only 10 by 10, so the size
  // checked below must come from the icon.
  HWND icon = Add(SS_ICON, L"#32516", RECT{10, 10, 20, 20}, 1);
  ASSERT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0) << "the icon named by the text";
  RECT r;
  GetClientRect(icon, &r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYICON));

  HWND centred = Add(SS_ICON | SS_CENTERIMAGE, L"", RECT{10, 50, 110, 150}, 2);
  HICON question = LoadIconW(nullptr, IDI_QUESTION);
  // Returns the icon set before, and at first there is none; the second call must give back the
  // first icon.
  EXPECT_EQ(SendMessageW(centred, STM_SETICON, reinterpret_cast<WPARAM>(question), 0), 0);
  GetClientRect(centred, &r);
  // With SS_CENTERIMAGE the control keeps its own size and places the image in the middle.
  EXPECT_EQ(r.right, 100);
  HICON hand = LoadIconW(nullptr, IDI_HAND);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(centred, STM_SETICON, reinterpret_cast<WPARAM>(hand), 0)),
            question);
  Canvas canvas(100, 100);
  const RECT ink = Ink(centred, canvas);
  EXPECT_NEAR((ink.left + ink.right) / 2, 50, 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 2);

  // A bitmap goes only into a bitmap static.
  HBITMAP bitmap = CreateBitmap(8, 4, 1, 32, nullptr);
  // An icon control refuses the bitmap and has no earlier one to return.
  EXPECT_EQ(SendMessageW(centred, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  HWND picture = Add(SS_BITMAP, L"", RECT{120, 10, 200, 80}, 3);
  SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  GetClientRect(picture, &r);
  // The control shrinks from 80 by 70 to the bitmap's 8 by 4.
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)), bitmap);
  // The control goes before the bitmap it shows; the test made the bitmap and deletes it itself.
  DestroyWindow(picture);
  DeleteObject(bitmap);
}

TEST_F(StaticTest, FramesRectanglesAndEtchedLines)
{
  // A style, one pixel to look at and the system colour it must have.
  struct Case
  {
    DWORD style;
    POINT at;
    int colour;
  };
  // Two styles are probed twice: the black frame on its edge and inside, where the face must show,
  // and the etched line on its shadow row and the highlight row under it.
  const Case cases[] = {
      {SS_BLACKRECT, {20, 10}, COLOR_WINDOWFRAME},     {SS_WHITERECT, {20, 10}, COLOR_WINDOW},
      {SS_BLACKFRAME, {0, 10}, COLOR_WINDOWFRAME},     {SS_BLACKFRAME, {20, 10}, COLOR_BTNFACE},
      {SS_ETCHEDHORZ, {20, 0}, COLOR_BTNSHADOW},       {SS_ETCHEDHORZ, {20, 1}, COLOR_BTNHIGHLIGHT},
      {SS_ETCHEDVERT, {0, 10}, COLOR_BTNSHADOW},       {SS_ETCHEDFRAME, {20, 0}, COLOR_BTNSHADOW},
      {SS_LEFT | SS_SUNKEN, {0, 10}, COLOR_BTNSHADOW},
  };
  for (const Case &c : cases) {
    HWND control = Add(c.style, L"", RECT{10, 10, 60, 40});
    // Sized like the control and filled with the button face, so a pixel left unpainted reads as
    // that colour.
    Canvas canvas(50, 30, GetSysColor(COLOR_BTNFACE));
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    EXPECT_EQ(canvas.At(c.at.x, c.at.y), GetSysColor(c.colour)) << "style " << c.style;
    DestroyWindow(control);
  }
}

} // namespace
