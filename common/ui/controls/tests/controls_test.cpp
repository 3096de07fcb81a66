// Buttons, check boxes, radio buttons, statics and the hyperlink in live windows, driven by
// the mouse and the keyboard.
#include "platform/kernel/utf.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "tests/support/fake_opener.h"
#include "ui/controls/button.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"
#include "ui/controls/tests/host.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using ui_controls_test::Host;

// The width of a text in the control's font, on its window.
int TextWidth(CAurWindow &control, const wchar_t *text)
{
  // A window's device context starts with the system font, so the control's own font has to be
  // selected before measuring; the old one goes back before the release.
  HDC dc = ::GetDC(control.GetHwnd());
  HGDIOBJ old = ::SelectObject(dc, control.GetFontResource().GetHandle());
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control.GetHwnd(), dc);
  return static_cast<int>(size.cx);
}

// Counts raised events. There are two handlers because a button's event passes CWin32Args and a
// link's passes CEventArgs; both add to the same number.
struct Counter
{
  int clicks = 0;
  void OnClick(const CWin32Args &) { ++clicks; }
  void OnLink(const CEventArgs &) { ++clicks; }
};

TEST(Button, ClickedByMouseAndKeyboard)
{
  Host host;
  auto *button = new CAurButton;
  button->SetText(L"&Start");
  host.Add(button, 10, 10, 80, 24);
  Counter counter;
  button->ClickEvent.Add(aur::MakeEventHandler(&counter, &Counter::OnClick));
  aur::testing::Click(button->GetHwnd());
  // Mouse and keyboard input is queued, so the messages must be pumped before the count is read.
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(counter.clicks, 1);
  ::SetFocus(button->GetHwnd());
  aur::testing::PressKey(VK_SPACE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(counter.clicks, 2);
  // Click raises the event before it returns, so no pumping is needed here.
  button->Click(0, 0);
  EXPECT_EQ(counter.clicks, 3);
  button->SetEnabled(false);
  button->Click(0, 0);
  EXPECT_EQ(counter.clicks, 3) << "a disabled button raises nothing";
  // The ampersand in "&Start" makes S the mnemonic, matched here by a lower-case s. A disabled
  // button refuses it, and t is refused although the text contains that letter.
  EXPECT_FALSE(button->HandleMnemonic(L's'));
  button->SetEnabled(true);
  EXPECT_TRUE(button->HandleMnemonic(L's'));
  EXPECT_FALSE(button->HandleMnemonic(L't'));
}

// Properties set before the window exists must reach it at creation. The two differ in what they
// read back: the id in property 18 gives 0 until there is a window, although the 5 is kept and
// shows up afterwards.
TEST(Button, DefaultStyleAndIdBeforeAndAfterCreation)
{
  Host host;
  auto *button = new CAurButton;
  button->SetIntProperty(57, 1);
  button->SetIntProperty(18, 5);
  int value = -1;
  button->GetIntProperty(18, &value);
  EXPECT_EQ(value, 0) << "no window yet";
  host.Add(button);
  EXPECT_EQ(::GetWindowLongW(button->GetHwnd(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  button->GetIntProperty(18, &value);
  EXPECT_EQ(value, 5);
  // With a live window the change goes straight into the button's style bits.
  button->SetDefault(false);
  EXPECT_EQ(::GetWindowLongW(button->GetHwnd(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_FALSE(button->IsDefault());
  // A short text with fit-to-text measures below the preferred width.
  CAurButton small;
  small.SetText(L"OK");
  small.Measure();
  // Without a window and with its initial settings, the button measures 75 x 23 however short the
  // text is.
  EXPECT_EQ(small.GetDesiredSize().cx, 75);
  EXPECT_EQ(small.GetDesiredSize().cy, 23);
  // With property 82 on and 59 off, the width follows the two letters of "OK" and falls below 75.
  small.SetIntProperty(82, 1);
  small.SetIntProperty(59, 0);
  small.Measure();
  EXPECT_LT(small.GetDesiredSize().cx, 75);
  // A command link remembers its default state without a window, in both directions.
  CAurCommandButton link;
  link.SetDefault(true);
  EXPECT_TRUE(link.IsDefault());
  link.SetDefault(false);
  EXPECT_FALSE(link.IsDefault());
}

// A command link is as wide as its text, its arrow and its margins, and as high as the
// control answers; before its window exists it keeps the size it had.
TEST(Button, CommandLinkMeasuresItsTextAndArrow)
{
  Host host;
  auto *link = new CAurCommandButton;
  const wchar_t *text = L"Check the bus for gateways";
  link->SetText(L"Check");
  // Without a window there is no control to ask for an ideal size, so the 75 x 23 of a plain
  // button remains.
  link->Measure();
  EXPECT_EQ(link->GetDesiredSize().cx, 75);
  EXPECT_EQ(link->GetDesiredSize().cy, 23);
  host.Add(link, 10, 10, 300, 50);
  // Left 3 and right 5 differ, so that the width check below would notice if one side were counted
  // twice or left out.
  const RECT margin{3, 1, 5, 1};
  ::SendMessageW(link->GetHwnd(), BCM_SETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
  link->SetText(text);
  link->Measure();

  // The control is asked directly, to have a height to compare that does not come from Measure.
  SIZE ideal{0, 0};
  ASSERT_TRUE(::SendMessageW(link->GetHwnd(), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  // The width is the text in the control's font, a fixed 44, and the 3 and 5 of the text margin
  // set above.
  EXPECT_EQ(link->GetDesiredSize().cx, TextWidth(*link, text) + 44 + 3 + 5);
  EXPECT_EQ(link->GetDesiredSize().cy, ideal.cy);
  // Makes sure that the height compared above is a real answer and not the 23 from before the
  // window existed.
  EXPECT_GT(ideal.cy, 23);
}

// The arrow of a split button drops its menu down and clicks nothing; its main part clicks.
TEST(Button, SplitButtonArrowDropsDownAndTheMainPartClicks)
{
  Host host;
  auto *split = new CAurSplitButton;
  split->SetText(L"Save");
  host.Add(split, 10, 10, 120, 24);
  EXPECT_EQ(::GetWindowLongW(split->GetHwnd(), GWL_STYLE) & BS_TYPEMASK, BS_SPLITBUTTON);
  // Two counters, so that an arrow click reported as an ordinary click would show up on the wrong
  // one.
  Counter clicks, drops;
  split->ClickEvent.Add(aur::MakeEventHandler(&clicks, &Counter::OnClick));
  split->DropDownEvent.Add(aur::MakeEventHandler(&drops, &Counter::OnClick));
  // The button is 120 wide, so x = 112 falls on the arrow at its right end and x = 30 on the main
  // part.
  aur::testing::Click(split->GetHwnd(), POINT{112, 12});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(drops.clicks, 1);
  EXPECT_EQ(clicks.clicks, 0);
  aur::testing::Click(split->GetHwnd(), POINT{30, 12});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(drops.clicks, 1);
  EXPECT_EQ(clicks.clicks, 1);
  split->SetDefault(true);
  EXPECT_TRUE(split->IsDefault());
  // The default state has a style of its own for split buttons; BS_DEFPUSHBUTTON would take the
  // arrow away.
  EXPECT_EQ(::GetWindowLongW(split->GetHwnd(), GWL_STYLE) & BS_TYPEMASK, BS_DEFSPLITBUTTON);
}

TEST(CheckBoxAndRadio, StateFollowsClicksAndTheGroupRule)
{
  Host host;
  auto *check = new CAurCheckBox;
  check->SetText(L"&Log");
  host.Add(check, 10, 10, 100, 20);
  Counter counter;
  check->ClickEvent.Add(aur::MakeEventHandler(&counter, &Counter::OnClick));
  aur::testing::Click(check->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  // The box is toggled by the click itself: the handler does nothing but count, and the second
  // click clears the box again.
  EXPECT_TRUE(check->GetChecked());
  EXPECT_EQ(counter.clicks, 1);
  aur::testing::Click(check->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(check->GetChecked());

  auto *first = new CAurRadioButton;
  // Set before there is a window; the check on BM_GETCHECK below shows that the state is carried
  // over into the native button.
  first->SetChecked(true);
  auto *second = new CAurRadioButton;
  host.Add(first, 10, 40, 100, 20);
  host.Add(second, 10, 70, 100, 20);
  // The native rule that one radio button clears the others works within a group, and WS_GROUP on
  // the first button starts that group. Without it the click on the second button would not be
  // bound to clear the first.
  host.panel->GroupRadioButtons();
  EXPECT_TRUE(::GetWindowLongW(first->GetHwnd(), GWL_STYLE) & WS_GROUP);
  EXPECT_EQ(::SendMessageW(first->GetHwnd(), BM_GETCHECK, 0, 0), BST_CHECKED) << "state set before creation";
  EXPECT_EQ(second->SetFocus(), nullptr) << "an unchecked radio button does not take the focus";
  aur::testing::Click(second->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(second->GetChecked());
  EXPECT_FALSE(first->GetChecked()) << "the other button of the group follows without a call";
  // Now that it is checked, the same button accepts the focus it refused before.
  EXPECT_NE(second->SetFocus(), nullptr);

  // With no text and no window, the box falls back to a fixed size of 80 x 17.
  CAurCheckBox empty;
  empty.Measure();
  EXPECT_EQ(empty.GetDesiredSize().cx, 80);
  EXPECT_EQ(empty.GetDesiredSize().cy, 17);
}

TEST(Static, MeasuresTheLongestLineAndRulesFillTheirCell)
{
  CAurStatic label;
  // The second line is the longer one, so the label must be as wide as that line alone and higher
  // than a single line. Taking the first line, or the whole string as one, would give another
  // width.
  label.SetText(L"ab\nabcdefghij");
  label.Measure();
  CAurStatic longer;
  longer.SetText(L"abcdefghij");
  longer.Measure();
  EXPECT_EQ(label.GetDesiredSize().cx, longer.GetDesiredSize().cx);
  EXPECT_GT(label.GetDesiredSize().cy, longer.GetDesiredSize().cy);
  CAurStatic fixed;
  // With property 9 off the text no longer counts, and 10 x 13 is left whatever its length.
  fixed.SetIntProperty(9, 0);
  fixed.SetText(L"a long text that does not count");
  fixed.Measure();
  EXPECT_EQ(fixed.GetDesiredSize().cx, 10);
  EXPECT_EQ(fixed.GetDesiredSize().cy, 13);

  Host host;
  auto *text = host.Add(new CAurStatic);
  text->SetText(L"centred");
  // The label already has its window, so the property must change the live style and not just a
  // stored value.
  text->SetIntProperty(96, 1);
  EXPECT_TRUE(::GetWindowLongW(text->GetHwnd(), GWL_STYLE) & SS_CENTER);
  EXPECT_EQ(text->SetFocus(), nullptr);

  CAurHorizontalRule rule;
  rule.Measure();
  // A rule is 2 pixels thick across its direction; the horizontal one has alignment 3, by which it
  // fills the width of its cell.
  EXPECT_EQ(rule.GetDesiredSize().cy, 2);
  EXPECT_EQ(rule.GetHorizontalAlignment(), 3);
  EXPECT_EQ(rule.GetStyle() & 0x1007, 0x1007u);
  CAurVerticalRule vertical;
  vertical.Measure();
  EXPECT_EQ(vertical.GetDesiredSize().cx, 2);
  EXPECT_EQ(vertical.GetDesiredSize().cy, 13);
}

// A label in a cell narrower than its text: the layout gives it the height of every line its
// words break into at that width, also when the text changes after it was laid out.
TEST(Static, WrappedTextGetsTheHeightOfItsLinesAtTheCellWidth)
{
  Host host(300, 300);
  // Without a margin the cell is the full 300 pixels of the panel.
  host.panel->SetIntProperty(kAurPropMargin, 0);
  auto *label = new CAurStatic;
  // A large font, so that the long text below cannot fit on one line in 300 pixels.
  label->SetIntProperty(kAurPropFontHeight, -36);
  label->SetTextAlign(1);
  label->SetHorizontalAlignment(3);
  label->SetHorizontalStretch(1);
  label->SetText(L"Short");
  label->SetVisible(true);
  host.panel->AddChild(label);
  host.panel->PerformLayout();
  aur::testing::PumpUntilIdle();

  // Works out the expected height independently of the control, with the same font and word
  // breaking. The rectangle starts at 0, so its bottom is the height.
  const auto heightAt = [&](const wchar_t *text, int width) {
    HDC dc = ::GetDC(label->GetHwnd());
    HGDIOBJ old = ::SelectObject(dc, label->GetFontResource().GetHandle());
    RECT rect{0, 0, width, 0};
    ::DrawTextW(dc, text, -1, &rect, DT_CALCRECT | DT_WORDBREAK);
    ::SelectObject(dc, old);
    ::ReleaseDC(label->GetHwnd(), dc);
    return static_cast<int>(rect.bottom);
  };
  const auto windowRect = [&] {
    RECT rect{};
    ::GetWindowRect(label->GetHwnd(), &rect);
    return rect;
  };
  const int oneLine = heightAt(L"Short", 300);
  // Guards the rest of the test: a lower line would mean that the large font was not applied, and
  // the long text might then fit without wrapping.
  ASSERT_GT(oneLine, 30);
  EXPECT_EQ(windowRect().bottom - windowRect().top, oneLine);

  const wchar_t *longText = L"Update Complete Successfully";
  label->SetText(longText);
  RECT rect{};
  // The new layout does not have to be finished when SetText returns, so the test pumps messages
  // until the window has grown, for 5 seconds at most.
  ASSERT_TRUE(aur::testing::PumpUntil(
      [&] {
        rect = windowRect();
        return rect.bottom - rect.top > oneLine;
      },
      5000));
  const int width = rect.right - rect.left;
  EXPECT_LE(width, 300);
  // The expected height is taken at the width the label really got, which may be less than the 300
  // of the cell.
  const int wrapped = heightAt(longText, width);
  // At least two lines, so the comparison below cannot succeed on an unwrapped text.
  EXPECT_GE(wrapped, 2 * oneLine);
  EXPECT_EQ(rect.bottom - rect.top, wrapped);

  // Wider room takes it back to one line; a text that fits asks for nothing more.
  ::MoveWindow(host.top, 0, 0, 900, 300, TRUE);
  ::MoveWindow(host.panel->GetHwnd(), 0, 0, 900, 300, TRUE);
  // The text is still the long one here; the added width alone must bring the height back to one
  // line.
  ASSERT_TRUE(
      aur::testing::PumpUntil([&] { return windowRect().bottom - windowRect().top == oneLine; }, 5000))
      << windowRect().bottom - windowRect().top;
  label->SetText(L"Short");
  aur::testing::PumpUntilIdle();
  EXPECT_EQ(windowRect().bottom - windowRect().top, oneLine);
}

using FakeOpener = aur::test::CFakeOpener;

TEST(HyperLink, OpensItsTargetOnTheDesktopAndShowsTheHand)
{
  // Declared before the link is clicked, so that the target goes to the recorder instead of a real
  // browser.
  FakeOpener opener;
  Host host;
  auto *link = new CAurHyperLink;
  link->Measure();
  // An empty link without a window measures 50 x 13.
  EXPECT_EQ(link->GetDesiredSize().cx, 50);
  EXPECT_EQ(link->GetDesiredSize().cy, 13);
  link->SetText(L"Home page");
  // An argument a shell would split or run stays one argument.
  link->SetStringProperty(50, "https://example.org/a b;touch /tmp/x");
  host.Add(link, 10, 10, 200, 20);
  link->Measure();
  EXPECT_GE(link->GetDesiredSize().cx, 10);

  // The link reacts inside the rectangle of its label and not over its whole window: (199, 19) is
  // still within the 200 x 20 window but counts as outside.
  const RECT r = link->GetLinkRect();
  const LPARAM inside = MAKELPARAM(r.left + 2, r.top + 2);
  ::SendMessageW(link->GetHwnd(), WM_MOUSEMOVE, 0, inside);
  EXPECT_TRUE(link->IsHover());
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
  ::SendMessageW(link->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(199, 19));
  EXPECT_FALSE(link->IsHover());

  ::SendMessageW(link->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
  ::SendMessageW(link->GetHwnd(), WM_LBUTTONUP, 0, inside);
  // The space and the semicolon arrive unchanged on one recorded line, so the target was passed as
  // one argument and did not go through a shell.
  EXPECT_EQ(opener.Arguments(), "https://example.org/a b;touch /tmp/x\n");
  EXPECT_TRUE(link->IsVisited());
}

TEST(HyperLink, HandlersTakeTheClickInsteadOfTheDesktop)
{
  FakeOpener opener;
  Host host;
  auto *link = new CAurHyperLink;
  link->SetText(L"About");
  link->SetStringProperty(50, "https://example.org/");
  host.Add(link, 10, 10, 200, 20);
  Counter counter;
  // A handler on the link takes over the click completely: the target set in property 50 is not
  // opened, though the link still counts as visited.
  link->ClickEvent.Add(aur::MakeEventHandler(&counter, &Counter::OnLink));
  ::SetFocus(link->GetHwnd());
  ::SendMessageW(link->GetHwnd(), WM_CHAR, VK_RETURN, 0);
  EXPECT_EQ(counter.clicks, 1);
  EXPECT_TRUE(link->IsVisited());
  // A program started by mistake would write its record a little later, so the test waits before
  // it checks that there is none.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(opener.Record())) << "nothing was opened";
}

// Link colours left at their defaults take the user's browser settings where they name any;
// a value that does not read as "red,green,blue" and a colour set by the program are kept.
TEST(HyperLink, DefaultColoursFollowTheBrowserSettings)
{
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\Settings", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const auto write = [&](const wchar_t *name, const std::wstring &value) {
    // The length of a REG_SZ value is given in bytes and includes the terminating null, hence size
    // + 1 times the character size.
    ASSERT_EQ(::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  };
  write(L"Anchor Color", L"12,34,56");
  // The last component is above 255, so the whole value must be rejected and the built-in visited
  // colour must stay.
  write(L"Anchor Color Visited", L"12,34,999");
  ::RegCloseKey(key);

  Host host;
  auto *link = new CAurHyperLink;
  link->SetText(L"Home page");
  // A COLORREF has blue in its third byte, so 0xFF0000 is pure blue. The settings are not looked
  // at until the window is made.
  EXPECT_EQ(link->GetNormalColor(), 0xFF0000u) << "before the window exists";
  host.Add(link, 10, 10, 200, 20);
  EXPECT_EQ(link->GetNormalColor(), RGB(12, 34, 56));
  EXPECT_EQ(link->GetVisitedColor(), 0x800080u) << "a colour out of range is not taken";
  EXPECT_EQ(link->GetHoverColor(), 0xFFA000u) << "the hover colour is the control's own";

  auto *own = new CAurHyperLink;
  // Set before the window exists, so creation has the chance to overwrite it with the browser's
  // colour and must not do so.
  own->SetNormalColor(RGB(0, 128, 0));
  host.Add(own, 10, 40, 200, 20);
  EXPECT_EQ(own->GetNormalColor(), RGB(0, 128, 0));
  EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft"), ERROR_SUCCESS);
}

// A link laid out at the size of its label takes the size of a new label once it is shown.
TEST(HyperLink, ANewLabelGetsANewLayout)
{
  Host host(400, 200);
  // No margin, so the width of the link's window depends on the label and its cell alone.
  host.panel->SetIntProperty(kAurPropMargin, 0);
  auto *link = new CAurHyperLink;
  link->SetText(L"Home");
  link->SetStringProperty(50, "https://example.org/");
  link->SetVisible(true);
  host.panel->AddChild(link);
  host.panel->PerformLayout();
  aur::testing::PumpUntilIdle();

  // The label's width comes from the font and the window's from the layout; the test compares
  // these two independent values.
  const auto labelWidth = [&](const wchar_t *text) { return TextWidth(*link, text); };
  const auto windowWidth = [&] {
    RECT rect{};
    ::GetWindowRect(link->GetHwnd(), &rect);
    return static_cast<int>(rect.right - rect.left);
  };
  const int shortWidth = windowWidth();
  // The short label must fit before the change, otherwise the growth checked later would prove
  // nothing.
  ASSERT_GE(shortWidth, labelWidth(L"Home"));

  const wchar_t *longer = L"Visit the home page of the project";
  link->SetText(longer);
  // The layout may follow after SetText has returned, so the width is polled while messages are
  // pumped; on a timeout both widths are printed.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return windowWidth() >= labelWidth(longer); }, 5000))
      << windowWidth() << " < " << labelWidth(longer);
  // The clickable rectangle must grow along with the window, or the end of the longer label would
  // not react to the mouse.
  const RECT cell = link->GetLinkRect();
  EXPECT_GE(cell.right - cell.left, labelWidth(longer)) << "the whole label is in the link";
  EXPECT_GT(windowWidth(), shortWidth);
}

} // namespace
