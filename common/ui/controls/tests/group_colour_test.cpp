// Group boxes (frame insets, child placement, captions, the checked box's check box, the
// drawn frame) and the colour button and swatch (clicks by mouse and keys, the colour dialog
// answered by real clicks, handlers that take the click, the drawn colour).
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/colour_button.h"
#include "ui/controls/group_box.h"
#include "ui/controls/tests/host.h"

#include <gtest/gtest.h>

namespace {

using ui_controls_test::Host;

// A fixed preferred size gives the boxes a child with known numbers to measure, whatever the font.
CAurButton *Filler(int width, int height)
{
  auto *button = new CAurButton;
  button->SetText(L"Child");
  button->SetPreferredWidth(width);
  button->SetPreferredHeight(height);
  return button;
}

// Gives the child's top left corner in the box's client coordinates, so the result does not depend
// on where the host window stands on the screen.
POINT ChildOrigin(CAurWindow *child, HWND box)
{
  RECT rect{};
  ::GetWindowRect(child->GetHwnd(), &rect);
  POINT origin{rect.left, rect.top};
  ::ScreenToClient(box, &origin);
  return origin;
}

// Measuring and placing are two separate steps that must agree on the same insets, so each frame
// style is checked through both.
TEST(GroupBox, InsetsAddToTheMeasureAndPlaceTheChildren)
{
  struct Case
  {
    bool checked;
    int style;
    int extraWidth;
    int extraHeight;
    POINT child;
  };
  // The extras are the insets of both sides added up. Style 0 puts the child at 8, 22 and adds 16
  // by 30, which leaves 8 on the right and 8 below. Styles 1 and 2 add 19 in height, all of it
  // above the child. The checked box needs two pixels more at the top.
  for (const Case &c : {Case{false, 0, 16, 30, {8, 22}}, Case{false, 1, 16, 19, {8, 19}},
                        Case{false, 2, 16, 19, {8, 19}}, Case{true, 0, 16, 32, {8, 24}}}) {
    Host host(400, 300);
    CAurGroupBox *box = c.checked ? new CAurCheckedGroupBox : new CAurGroupBox;
    box->SetFrameStyle(c.style);
    box->SetText(L"Settings");
    // With padding at zero the offsets come from the frame alone.
    box->SetPaddingSize(0);
    auto *child = Filler(100, 30);
    box->AddChild(child);
    box->Measure();
    const SIZE measured = box->GetDesiredSize();
    // The content is as wide as the child or the box's own preferred width, whichever is larger,
    // and the insets come on top: at least 100 + 16 = 116.
    EXPECT_EQ(measured.cx, std::max(100, box->GetPreferredWidth()) + c.extraWidth) << "style " << c.style;
    EXPECT_EQ(measured.cy, std::max(30, box->GetPreferredHeight()) + c.extraHeight) << "style " << c.style;
    host.Add(box, 0, 0, 300, 200);
    box->PerformLayout();
    const POINT origin = ChildOrigin(child, box->GetHwnd());
    EXPECT_EQ(origin.x, c.child.x) << "checked " << c.checked << " style " << c.style;
    EXPECT_EQ(origin.y, c.child.y) << "checked " << c.checked << " style " << c.style;
  }
}

TEST(GroupBox, StyleTwoIsBoldAndTheKeyReadsBack)
{
  CAurGroupBox box;
  int value = -1;
  ASSERT_TRUE(box.GetIntProperty(15, &value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(box.SetIntProperty(15, 2));
  EXPECT_EQ(box.GetFrameStyle(), 2);
  LOGFONTW font{};
  // GetObjectW fills the LOGFONT from the real font handle, so this checks the font the box holds
  // and not just a stored flag.
  ASSERT_NE(::GetObjectW(box.GetFontResource().GetHandle(), sizeof(font), &font), 0);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  box.SetFrameStyle(1);
  // The handle is fetched again because a change of style may have replaced the font.
  ASSERT_NE(::GetObjectW(box.GetFontResource().GetHandle(), sizeof(font), &font), 0);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  std::vector<std::pair<int, char>> schema;
  box.GetPropertySchema(schema);
  // The box's own key has to be the last entry, after those of its base class.
  EXPECT_EQ(schema.back(), std::make_pair(15, 'e'));
}

TEST(GroupBox, FrameAndCaptionAreDrawn)
{
  Host host(300, 200);
  auto *box = host.Add(new CAurGroupBox, 0, 0, 200, 100);
  box->SetText(L"Bus");
  ::UpdateWindow(box->GetHwnd());
  HDC dc = ::GetDC(box->GetHwnd());
  TEXTMETRICW metrics{};
  // The box's font is selected so that the metrics are those of the caption and not of the default
  // font. The old font goes back before the context is released.
  HGDIOBJ old = ::SelectObject(dc, box->GetFontResource().GetHandle());
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  // The frame's top line runs through the middle of the caption's height: with a text height of 16
  // it lies at row 8.
  const int line = metrics.tmHeight / 2;
  // x = 150 lies well to the right of the short caption, where the line is not interrupted.
  EXPECT_EQ(::GetPixel(dc, 150, line), ::GetSysColor(COLOR_BTNSHADOW)) << "the frame's top line";
  EXPECT_EQ(::GetPixel(dc, 150, line + 1), ::GetSysColor(COLOR_BTNHIGHLIGHT)) << "etched below it";
  EXPECT_EQ(::GetPixel(dc, 0, 50), ::GetSysColor(COLOR_BTNSHADOW)) << "the left edge";
  bool captionInk = false;
  for (int x = 8; x < 30; ++x)
    captionInk |= ::GetPixel(dc, x, line) == ::GetSysColor(COLOR_BTNTEXT);
  EXPECT_TRUE(captionInk) << "the caption cuts the top line";
  EXPECT_EQ(::GetPixel(dc, 100, 50), ::GetSysColor(COLOR_BTNFACE)) << "the inside is the background";
  ::ReleaseDC(box->GetHwnd(), dc);
}

TEST(GroupBox, TheCaptionIsRedrawnWhenTheBoxIsEnabledAgain)
{
  Host host(300, 200);
  auto *box = host.Add(new CAurGroupBox, 0, 0, 200, 100);
  box->SetText(L"Output");
  HWND hwnd = box->GetHwnd();
  // Looks for one pixel of exactly the given system colour in the caption's area. UpdateWindow
  // paints only what is already invalid, so a change of state that forgets to invalidate the
  // caption leaves the old colour and is caught.
  auto captionHas = [&](int colourIndex) {
    ::UpdateWindow(hwnd);
    HDC dc = ::GetDC(hwnd);
    TEXTMETRICW metrics{};
    HGDIOBJ old = ::SelectObject(dc, box->GetFontResource().GetHandle());
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    bool ink = false;
    for (int x = 8; x < 40; ++x)
      for (int y = 1; y < metrics.tmHeight; ++y)
        ink |= ::GetPixel(dc, x, y) == ::GetSysColor(colourIndex);
    ::ReleaseDC(hwnd, dc);
    return ink;
  };
  ASSERT_TRUE(captionHas(COLOR_BTNTEXT));
  box->SetEnabled(false);
  EXPECT_TRUE(captionHas(COLOR_GRAYTEXT));
  // The old colour must be gone as well, which shows that the caption was erased and not merely
  // drawn over.
  EXPECT_FALSE(captionHas(COLOR_BTNTEXT));
  box->SetEnabled(true);
  EXPECT_TRUE(captionHas(COLOR_BTNTEXT)) << "the caption stayed grey";
}

TEST(CheckedGroupBox, TheCaptionIsTheCheckBoxAndChangesNoChild)
{
  Host host(300, 200);
  auto *box = new CAurCheckedGroupBox;
  auto *child = Filler(80, 24);
  box->AddChild(child);
  box->SetText(L"Filter");
  host.Add(box, 0, 0, 250, 150);
  // The text is handed on to the check box, so the box has no caption of its own that could be
  // drawn beneath it.
  EXPECT_STREQ(box->GetText(), L"") << "the box keeps no caption";
  EXPECT_STREQ(box->GetCheckBox()->GetText(), L"Filter");
  HWND check = box->GetCheckBox()->GetHwnd();
  ASSERT_TRUE(::IsWindow(check));
  EXPECT_EQ(::GetParent(check), box->GetHwnd());
  EXPECT_EQ(ChildOrigin(box->GetCheckBox(), box->GetHwnd()).x, 8);
  EXPECT_EQ(ChildOrigin(box->GetCheckBox(), box->GetHwnd()).y, 0);
  aur::testing::Click(check);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(box->GetCheckBox()->GetChecked());
  // Ticking the box changes just the tick: the child stays enabled and visible, and a caller who
  // wants more has to react to the check box.
  EXPECT_TRUE(::IsWindowEnabled(child->GetHwnd()));
  EXPECT_TRUE(::IsWindowVisible(child->GetHwnd()));
}

TEST(GroupBox, NestedAtThePeriodLaysOutThroughAPost)
{
  CAurGroupBox box;
  // With 4 and 2 the layout stays direct; raising the second number to 3 turns deferring on. The
  // box needs no window, because this sets a flag alone.
  box.PropagateNesting(4, 2);
  EXPECT_FALSE(box.GetDeferLayout());
  box.PropagateNesting(4, 3);
  EXPECT_TRUE(box.GetDeferLayout());
}

struct ColourRecorder
{
  int changes = 0;
  int clicks = 0;
  void Changed(const CEventArgs &) { ++changes; }
  void Clicked(const CEventArgs &) { ++clicks; }
};

TEST(ColorButton, PropertiesEventsAndHandlersThatTakeTheClick)
{
  Host host;
  auto *button = host.Add(new CAurColorButton, 10, 10, 38, 23);
  ColourRecorder recorder;
  button->ColorChanged.Add(aur::MakeEventHandler(&recorder, &ColourRecorder::Changed));
  // Key 26 and SetColor reach the same colour, so writing the key raises ColorChanged as well.
  EXPECT_TRUE(button->SetIntProperty(26, RGB(10, 20, 30)));
  int value = 0;
  ASSERT_TRUE(button->GetIntProperty(26, &value));
  EXPECT_EQ(static_cast<COLORREF>(value), RGB(10, 20, 30));
  EXPECT_EQ(recorder.changes, 1);
  ::UpdateWindow(button->GetHwnd());
  // The pending paint was flushed just before, so an update region found below could come only
  // from this call.
  button->SetColor(RGB(10, 20, 30));
  EXPECT_EQ(recorder.changes, 1) << "the same colour changes nothing";
  RECT update{};
  EXPECT_FALSE(::GetUpdateRect(button->GetHwnd(), &update, FALSE)) << "and repaints nothing";

  // From here on a handler is attached, and the button leaves the click to it in place of opening
  // its own dialog, which would otherwise wait for an answer.
  button->ClickEvent.Add(aur::MakeEventHandler(&recorder, &ColourRecorder::Clicked));
  aur::testing::Click(button->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(recorder.clicks, 1) << "the handler has the click, no dialog opens";
  ::SetFocus(button->GetHwnd());
  aur::testing::PressKey(VK_SPACE);
  aur::testing::PressKey(VK_RETURN);
  aur::testing::PumpUntilIdle(2000);
  // Space and Return each count as one click, on top of the one by mouse: 1 + 2 = 3.
  EXPECT_EQ(recorder.clicks, 3);

  // Pressed, out (the face pops up), in again and released inside: a click; released outside:
  // none.
  // Away from the last click's point, so that no press counts as the second of a double click.
  const POINT inside = aur::testing::ScreenPointOf(button->GetHwnd(), POINT{32, 4});
  const POINT elsewhere = aur::testing::ScreenPointOf(button->GetHwnd(), POINT{6, 18});
  // The button is 38 by 23, so 120, 80 lies clearly outside it.
  const POINT outside = aur::testing::ScreenPointOf(button->GetHwnd(), POINT{120, 80});
  aur::testing::MoveMouseTo(inside);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, inside);
  aur::testing::PumpUntilIdle(2000);
  // The pushed state follows the pointer while the mouse button is held, and the state at release
  // decides whether it is a click.
  EXPECT_NE(button->GetFaceState() & DFCS_PUSHED, 0u);
  aur::testing::MoveMouseTo(outside);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(button->GetFaceState() & DFCS_PUSHED, 0u);
  aur::testing::MoveMouseTo(inside);
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, inside);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(recorder.clicks, 4);
  aur::testing::MoveMouseTo(elsewhere);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, elsewhere);
  aur::testing::MoveMouseTo(outside);
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, outside);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(recorder.clicks, 4) << "released outside";

  button->SetEnabled(false);
  aur::testing::Click(button->GetHwnd(), POINT{20, 20});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(recorder.clicks, 4) << "a disabled button does not click";
  ::UpdateWindow(button->GetHwnd());
  HDC dc = ::GetDC(button->GetHwnd());
  // The point 10, 11 lies inside the colour area, which shows the system's grey instead of the
  // chosen colour while the button is disabled.
  EXPECT_EQ(::GetPixel(dc, 10, 11), ::GetSysColor(COLOR_GRAYTEXT)) << "a grey swatch";
  ::ReleaseDC(button->GetHwnd(), dc);
}

TEST(ColorButton, TheDialogOpensWithTheColourAndKeepsTheChoice)
{
  Host host;
  auto *button = host.Add(new CAurColorButton, 10, 10, 38, 23);
  button->SetColor(RGB(0, 0, 255));
  ColourRecorder recorder;
  button->ColorChanged.Add(aur::MakeEventHandler(&recorder, &ColourRecorder::Changed));
  ::UpdateWindow(button->GetHwnd());
  HDC dc = ::GetDC(button->GetHwnd());
  EXPECT_EQ(::GetPixel(dc, 10, 11), RGB(0, 0, 255)) << "the swatch shows the colour";
  ::ReleaseDC(button->GetHwnd(), dc);

  // Answered with real clicks: the first basic colour, then OK.
  COLORREF picked = CLR_INVALID;
  // The answer is prepared before the click that opens the dialog, so that it is ready to find the
  // window by its title.
  ui_controls_test::DialogAnswer answer(L"Color", [&picked](HWND dialog, DWORD thread) {
    HWND swatch = ::GetDlgItem(dialog, 0x100);
    HDC swatchDc = ::GetDC(swatch);
    const POINT centre = aur::testing::ClientCentreOf(swatch);
    // The expected colour is read from the dialog's own pixels, so the test depends on no
    // particular palette.
    picked = ::GetPixel(swatchDc, centre.x, centre.y);
    ::ReleaseDC(swatch, swatchDc);
    aur::testing::Click(swatch);
    // The dialog has to finish handling the swatch click before OK is pressed, or it could close
    // with the old colour.
    aur::testing::WaitForThreadIdle(thread);
    aur::testing::Click(::GetDlgItem(dialog, IDOK));
  });
  aur::testing::Click(button->GetHwnd());
  ASSERT_TRUE(answer.Finish()) << "the colour dialog opened and closed with OK";
  // picked starts as CLR_INVALID, which GetPixel also returns on failure, so this proves that a
  // real colour was read before it is compared.
  ASSERT_NE(picked, CLR_INVALID);
  EXPECT_EQ(button->GetColor(), picked);
  EXPECT_EQ(recorder.changes, 1);
}

TEST(ColorSwatch, ShowsItsColourEvenDisabled)
{
  Host host;
  auto *swatch = host.Add(new CAurColorSwatch, 10, 10, 16, 16);
  swatch->SetColor(RGB(0, 160, 0));
  // Unlike the colour button, which turns grey, the swatch keeps its colour when disabled.
  swatch->SetEnabled(false);
  ::UpdateWindow(swatch->GetHwnd());
  HDC dc = ::GetDC(swatch->GetHwnd());
  EXPECT_EQ(::GetPixel(dc, 8, 8), RGB(0, 160, 0));
  // The corner belongs to the border, so the colour must not reach it, while 8, 8 is the middle of
  // the 16-pixel square.
  EXPECT_NE(::GetPixel(dc, 0, 0), RGB(0, 160, 0)) << "a one-pixel border";
  ::ReleaseDC(swatch->GetHwnd(), dc);
  swatch->Measure();
  EXPECT_EQ(swatch->GetDesiredSize().cx, 16);
}

} // namespace
