// The "Button" class through real mouse and key input.
#include "control_test_parent.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "tests/support/gdi_canvas.h"

#include <gtest/gtest.h>

namespace {

using aur::test::CControlTestParent;
using namespace aur::testing;

// Works "Button" controls of many kinds with real mouse and key input or with button messages, and
// checks their state, their pixels and what they tell the parent. CControlTestParent makes the
// buttons and keeps records that tests look up by control id or by message; a new one for each
// test keeps the records apart. Real input arrives through the message queue, so the tests pump
// until idle before they read a state or a record. Tests that look at pixels have the button paint
// into a Canvas by WM_PRINTCLIENT.
class ButtonTest : public ::testing::Test
{
protected:
  CControlTestParent parent;

  HWND Add(DWORD style, int id, RECT r = RECT{10, 10, 110, 33}, const wchar_t *text = L"Button")
  {
    return parent.Add(L"Button", text, style, r, id);
  }
  // BM_GETSTATE returns several flags in one value, so callers mask out the bit they need;
  // BM_GETCHECK below gives the check state alone.
  static UINT State(HWND button) { return static_cast<UINT>(SendMessageW(button, BM_GETSTATE, 0, 0)); }
  static UINT Check(HWND button) { return static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)); }
};

TEST_F(ButtonTest, APressFollowsTheMouseAndReleasingOutsideClicksNothing)
{
  HWND button = Add(BS_PUSHBUTTON, 7);
  // The button is 100 pixels wide, so x = 20 is on it and x = 200 is well outside.
  const POINT inside = ScreenPointOf(button, POINT{20, 10});
  const POINT outside = ScreenPointOf(button, POINT{200, 10});

  PressMouse(MouseButton::Left, inside);
  PumpUntilIdle();
  EXPECT_TRUE(State(button) & BST_PUSHED);
  // With the capture the button keeps getting mouse messages outside its own area, which it needs
  // to come up and go down again as the mouse leaves and returns.
  EXPECT_EQ(GetCapture(), button);
  EXPECT_EQ(GetFocus(), button);
  MoveMouseTo(outside);
  PumpUntilIdle();
  EXPECT_FALSE(State(button) & BST_PUSHED);
  MoveMouseTo(inside);
  PumpUntilIdle();
  EXPECT_TRUE(State(button) & BST_PUSHED);
  MoveMouseTo(outside);
  ReleaseMouse(MouseButton::Left, outside);
  PumpUntilIdle();
  EXPECT_TRUE(parent.Commands(7).empty());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(State(button) & BST_PUSHED);

  // A full click on the same button gives one BN_CLICKED, which shows that the empty list above
  // was not just a parent that records nothing.
  Click(button);
  PumpUntilIdle();
  EXPECT_EQ(parent.Commands(7), std::vector<UINT>{BN_CLICKED});
}

TEST_F(ButtonTest, ClicksCycleTheCheckOfEachKind)
{
  struct Case
  {
    DWORD style;
    std::vector<UINT> checks; // after each of four clicks
  };
  // The automatic kinds step their own check, 0, 1, 0 for two states and 0, 1, 2, 0 for three. The
  // plain kinds leave that to the parent, which does nothing here, and a push button has no check
  // to change.
  const Case cases[] = {
      {BS_AUTOCHECKBOX, {1, 0, 1, 0}}, {BS_AUTO3STATE, {1, 2, 0, 1}}, {BS_CHECKBOX, {0, 0, 0, 0}},
      {BS_3STATE, {0, 0, 0, 0}},       {BS_PUSHBUTTON, {0, 0, 0, 0}},
  };
  int id = 100;
  for (const Case &c : cases) {
    // Each button gets its own id, because the parent's records last for the whole test and are
    // counted by id below.
    HWND button = Add(c.style, ++id);
    for (size_t i = 0; i < c.checks.size(); ++i) {
      Click(button);
      PumpUntilIdle();
      EXPECT_EQ(Check(button), c.checks[i]) << "style " << c.style << " click " << i;
    }
    // Each click is reported, even for the kinds whose check never moves.
    EXPECT_EQ(parent.Commands(id).size(), 4u) << "style " << c.style;
    // The next button takes the same rectangle, so this one must be gone before it is clicked.
    DestroyWindow(button);
  }
}

TEST_F(ButtonTest, SetCheckKeepsToTheStatesOfTheKind)
{
  HWND two = Add(BS_AUTOCHECKBOX, 1);
  HWND three = Add(BS_AUTO3STATE, 2);
  HWND push = Add(BS_PUSHBUTTON, 3);
  SendMessageW(two, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessageW(three, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
  // A two-state box has no indeterminate state and takes the value as checked; the push button
  // below ignores the check altogether.
  EXPECT_EQ(Check(two), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(Check(three), static_cast<UINT>(BST_INDETERMINATE));
  EXPECT_EQ(Check(push), 0u);
  // Setting a check sends no notification.
  EXPECT_TRUE(parent.Records(WM_COMMAND).empty());
}

TEST_F(ButtonTest, AnAutomaticRadioUnchecksTheRestOfItsGroupOnly)
{
  // WS_GROUP starts a group that runs up to the next control with that style, so a, b and c belong
  // together and the fourth radio starts another.
  HWND a = Add(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1, RECT{10, 10, 110, 30});
  HWND b = Add(BS_AUTORADIOBUTTON, 2, RECT{10, 40, 110, 60});
  HWND c = Add(BS_AUTORADIOBUTTON, 3, RECT{10, 70, 110, 90});
  HWND other = Add(BS_AUTORADIOBUTTON | WS_GROUP, 4, RECT{10, 100, 110, 120});
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  EnableWindow(c, FALSE);
  // Gives the click on b a checked but disabled radio to clear, besides the enabled one.
  SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);

  Click(b);
  PumpUntilIdle();
  EXPECT_EQ(Check(a), 0u);
  EXPECT_EQ(Check(b), 1u);
  EXPECT_EQ(Check(c), 0u) << "a disabled radio of the group is unchecked too";
  EXPECT_EQ(Check(other), 1u);
  // The checked radio is the group's tab stop.
  EXPECT_TRUE(GetWindowLongW(b, GWL_STYLE) & WS_TABSTOP);
  // The first radio was made with WS_TABSTOP, so the style has moved from it to b.
  EXPECT_FALSE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(parent.Commands(2), std::vector<UINT>{BN_CLICKED});
}

TEST_F(ButtonTest, SpacePressesAndReleasesLikeTheMouse)
{
  HWND box = Add(BS_AUTOCHECKBOX, 5);
  SetFocus(box);
  KeyDown(VK_SPACE);
  PumpUntilIdle();
  EXPECT_TRUE(State(box) & BST_PUSHED);
  // The press alone tells the parent nothing; check and notification wait for the key to come up.
  EXPECT_TRUE(parent.Commands(5).empty());
  KeyUp(VK_SPACE);
  PumpUntilIdle();
  EXPECT_EQ(Check(box), 1u);
  EXPECT_EQ(parent.Commands(5), std::vector<UINT>{BN_CLICKED});

  // A press whose button loses the focus before space comes up is no click.
  HWND other = Add(BS_PUSHBUTTON, 6, RECT{10, 50, 110, 73});
  SetFocus(box);
  KeyDown(VK_SPACE);
  PumpUntilIdle();
  SetFocus(other);
  KeyUp(VK_SPACE);
  PumpUntilIdle();
  // The one command is from the first press, so the cancelled press added none.
  EXPECT_EQ(parent.Commands(5).size(), 1u);
  EXPECT_EQ(Check(box), 1u);
  EXPECT_FALSE(State(box) & BST_PUSHED);
}

TEST_F(ButtonTest, ClickMessagesAreRefusedByADisabledButton)
{
  HWND button = Add(BS_AUTOCHECKBOX, 8);
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(Check(button), 1u);
  EnableWindow(button, FALSE);
  // The button is now disabled, so the check stays 1 and the command count stays at the one from
  // the first message.
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(Check(button), 1u);
  EXPECT_EQ(parent.Commands(8).size(), 1u);
}

TEST_F(ButtonTest, NotifyStyleReportsFocusChanges)
{
  HWND quiet = Add(BS_PUSHBUTTON, 1);
  HWND notifying = Add(BS_PUSHBUTTON | BS_NOTIFY, 2, RECT{10, 50, 110, 73});
  // Moving the focus here and then away gives the notifying button one gain and one loss, in that
  // order. The other button gains the focus too, but without BS_NOTIFY it reports nothing.
  SetFocus(notifying);
  SetFocus(quiet);
  PumpUntilIdle();
  EXPECT_EQ(parent.Commands(2), (std::vector<UINT>{BN_SETFOCUS, BN_KILLFOCUS}));
  EXPECT_TRUE(parent.Commands(1).empty());
}

TEST_F(ButtonTest, OwnerDrawnButtonsAreDrawnByTheParentWithTheirState)
{
  HWND button = Add(BS_OWNERDRAW, 9);
  UpdateWindow(button);
  // A mouse press both pushes the button and gives it the focus, which accounts for two of the
  // three flags expected at the end.
  PressMouse(MouseButton::Left, ScreenPointOf(button, POINT{5, 5}));
  PumpUntilIdle();
  // Hiding the focus cues reaches the parent as ODS_NOFOCUSRECT, the third flag; ODS_FOCUS stays
  // set beside it.
  SendMessageW(button, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  UpdateWindow(button);
  const auto draws = parent.Records(WM_DRAWITEM);
  // The number of repaints in between is left open, so only the first and the last drawing are
  // compared.
  ASSERT_GE(draws.size(), 2u);
  EXPECT_EQ(draws.front().itemState & (ODS_SELECTED | ODS_FOCUS), 0u);
  EXPECT_EQ(draws.back().itemState & (ODS_SELECTED | ODS_FOCUS | ODS_NOFOCUSRECT),
            static_cast<UINT>(ODS_SELECTED | ODS_FOCUS | ODS_NOFOCUSRECT));
  EXPECT_EQ(draws.back().from, button);
  ReleaseMouse(MouseButton::Left, ScreenPointOf(button, POINT{5, 5}));
  PumpUntilIdle();
  EXPECT_EQ(parent.Commands(9), std::vector<UINT>{BN_CLICKED});
  // The dialog manager's default look leaves it owner-drawn.
  SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // The type bits in the style must still say owner-drawn, or the button would start to paint
  // itself.
  EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
}

TEST_F(ButtonTest, ColoursAreAskedOfTheParentByKind)
{
  HWND push = Add(BS_PUSHBUTTON, 1);
  HWND box = Add(BS_AUTOCHECKBOX, 2, RECT{10, 40, 110, 60});
  HWND group = Add(BS_GROUPBOX, 3, RECT{120, 10, 300, 100});
  // Painting is when a button asks for its colours, so each must paint before the records are
  // searched.
  for (HWND w : {push, box, group})
    UpdateWindow(w);
  auto asked = [&](UINT message, HWND from) {
    for (const auto &r : parent.Records(message))
      if (r.from == from)
        return true;
    return false;
  };
  EXPECT_TRUE(asked(WM_CTLCOLORBTN, push));
  EXPECT_TRUE(asked(WM_CTLCOLORSTATIC, box));
  EXPECT_TRUE(asked(WM_CTLCOLORSTATIC, group));
  EXPECT_FALSE(asked(WM_CTLCOLORSTATIC, push));
}

TEST_F(ButtonTest, AGroupBoxLetsClicksThroughToTheControlsItFrames)
{
  HWND group = Add(BS_GROUPBOX, 1, RECT{5, 5, 200, 100}, L"Group");
  HWND inside = Add(BS_PUSHBUTTON, 2, RECT{20, 30, 120, 53});
  // The group box was made first, so it lies above the button.
  ASSERT_EQ(GetWindow(parent.hwnd(), GW_CHILD), group);
  Click(inside);
  PumpUntilIdle();
  EXPECT_EQ(parent.Commands(2), std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(parent.Commands(1).empty());
}

TEST_F(ButtonTest, TheParentsBrushPaintsACheckBoxBackground)
{
  parent.AnswerColours(RGB(255, 0, 0));
  HWND box = Add(BS_AUTOCHECKBOX, 2, RECT{10, 40, 150, 60}, L"Red");
  // The canvas has the size of the box and starts green, so a green pixel at the end is one that
  // the box left unpainted.
  aur::test::Canvas canvas(140, 20, RGB(0, 255, 0));
  SendMessageW(box, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
  EXPECT_EQ(canvas.At(139, 0), RGB(255, 0, 0));
  // Counts pixels whose blue exceeds both red and green by more than 60, which also takes in
  // softened text edges. The scan starts at x = 17 to leave out the check mark's square.
  int blue = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 17; x < canvas.width(); ++x) {
      const COLORREF c = canvas.At(x, y);
      blue += GetBValue(c) > GetRValue(c) + 60 && GetBValue(c) > GetGValue(c) + 60;
    }
  EXPECT_GT(blue, 10) << "the text colour the parent chose";
  EXPECT_EQ(canvas.Count(RGB(0, 255, 0)), 0);
}

TEST_F(ButtonTest, IdealSizeGrowsWithTheTextAndKeepsTheMargins)
{
  HWND shortText = Add(BS_PUSHBUTTON, 1, RECT{10, 10, 110, 33}, L"OK");
  HWND longText = Add(BS_PUSHBUTTON, 2, RECT{10, 40, 110, 63}, L"A much longer caption");
  HWND box = Add(BS_AUTOCHECKBOX, 3, RECT{10, 70, 110, 90}, L"OK");
  SIZE a{}, b{}, c{};
  ASSERT_TRUE(SendMessageW(shortText, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&a)));
  ASSERT_TRUE(SendMessageW(longText, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&b)));
  ASSERT_TRUE(SendMessageW(box, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&c)));
  EXPECT_GT(b.cx, a.cx + 50);
  EXPECT_EQ(a.cy, b.cy);
  EXPECT_GE(a.cy, 21);
  EXPECT_LE(a.cy, 25);
  // A check box needs room for its glyph, not for a face.
  EXPECT_GE(c.cy, 13);
  EXPECT_LT(c.cy, a.cy);
  // Without a SIZE to fill in, the message reports failure.
  EXPECT_FALSE(SendMessageW(box, BCM_GETIDEALSIZE, 0, 0));

  RECT margin{4, 2, 6, 3};
  EXPECT_TRUE(SendMessageW(shortText, BCM_SETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(&margin)));
  RECT back{};
  EXPECT_TRUE(SendMessageW(shortText, BCM_GETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(&back)));
  EXPECT_TRUE(EqualRect(&back, &margin));
  SIZE wider{};
  SendMessageW(shortText, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&wider));
  // The new side margins add 4 + 6 = 10 pixels, and the 2 taken off are the margins already
  // counted in the first width.
  EXPECT_EQ(wider.cx, a.cx + 10 - 2);
}

TEST_F(ButtonTest, ImagesAreKeptByKindAndDrawnInPlaceOfTheText)
{
  HWND button = Add(BS_PUSHBUTTON | BS_ICON, 12, RECT{10, 10, 60, 60}, L"");
  HICON first = LoadIconW(nullptr, IDI_ASTERISK), second = LoadIconW(nullptr, IDI_HAND);
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(first)), 0);
  // BM_SETIMAGE returns the image it replaces: nothing the first time, then the first icon.
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(second)),
            reinterpret_cast<LRESULT>(first));
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(second));
  // The button holds an icon, so asking for a bitmap finds nothing.
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, 7, 1), 0) << "no such image kind";
  aur::test::Canvas canvas(50, 50);
  SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
  // The red of the hand icon, in the middle of the face.
  int red = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 40; ++x) {
      const COLORREF c = canvas.At(x, y);
      red += GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
  EXPECT_GT(red, 50);
}

TEST_F(ButtonTest, TheDropDownPartOfASplitButtonNotifiesInsteadOfClicking)
{
  HWND split = Add(BS_SPLITBUTTON, 11, RECT{10, 10, 130, 33});
  // The button is 120 pixels wide, so x = 115 hits the drop-down part at its right end, while x =
  // 30 below hits the main face.
  Click(split, POINT{115, 10});
  PumpUntilIdle();
  const auto notes = parent.Records(WM_NOTIFY);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, static_cast<UINT>(BCN_DROPDOWN));
  EXPECT_TRUE(parent.Commands(11).empty());
  Click(split, POINT{30, 10});
  PumpUntilIdle();
  EXPECT_EQ(parent.Commands(11), std::vector<UINT>{BN_CLICKED});
  // The default look keeps the split kind.
  SendMessageW(split, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // The request names the plain default style, but the button takes the split form of it and so
  // keeps its drop-down part.
  EXPECT_EQ(GetWindowLongW(split, GWL_STYLE) & BS_TYPEMASK, BS_DEFSPLITBUTTON);
  EXPECT_EQ(SendMessageW(split, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
}

TEST_F(ButtonTest, TheFocusRectangleAndTheDefaultFrameShowInThePixels)
{
  // The caption is empty, so no letters disturb the pixels compared below.
  HWND button = Add(BS_PUSHBUTTON, 1, RECT{10, 10, 110, 33}, L"");
  aur::test::Canvas plain(100, 23), focused(100, 23), pressed(100, 23), asDefault(100, 23);
  SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(plain.dc()), PRF_CLIENT);
  SetFocus(button);
  SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(focused.dc()), PRF_CLIENT);
  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(pressed.dc()), PRF_CLIENT);
  // Releasing the button and dropping the focus leaves the default frame as the only difference in
  // the last picture.
  SendMessageW(button, BM_SETSTATE, FALSE, 0);
  SetFocus(nullptr);
  SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(asDefault.dc()), PRF_CLIENT);

  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(COLOR_WINDOWFRAME);
  EXPECT_EQ(plain.At(0, 0), light) << "a raised face lit from the top left";
  EXPECT_EQ(plain.At(50, 3), face);
  // The dotted focus rectangle sits three pixels inside the face.
  int dots = 0;
  for (int x = 3; x < 97; ++x)
    dots += focused.At(x, 3) != face;
  EXPECT_GT(dots, 30);
  EXPECT_LT(dots, 60);
  EXPECT_EQ(pressed.At(0, 0), GetSysColor(COLOR_BTNSHADOW)) << "a pressed face is framed in shadow";
  EXPECT_EQ(asDefault.At(0, 0), dark);
  // The opposite corner, the last pixel of a 100 by 23 button, shows that the frame reaches the
  // far edges too.
  EXPECT_EQ(asDefault.At(99, 22), dark);
}

} // namespace
