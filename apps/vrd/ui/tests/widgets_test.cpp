// vrd's own controls and texts: the CAN-address editor through real keys and the clipboard,
// the result panel's states, the version and fixed-point texts, the debug switch.
#include "apps/vrd/ui/can_address.h"
#include "apps/vrd/ui/main_dialog.h"
#include "apps/vrd/ui/startup.h"
#include "apps/vrd/ui/test_result.h"
#include "common/ui/controls/tests/host.h"
#include "ui/controls/combo_box.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

using namespace aur::testing;
using ui_controls_test::Host;

// The correction rounds down to a multiple of 4 and keeps the result within 4 to 0x7FC. So 0x2B
// becomes 0x28, 1 rounds to 0 and is raised to 4, and 0x800 is already a multiple of 4 but is cut
// to 0x7FC.
TEST(VrdTexts, CanIdCorrectionRoundsDownAndClamps)
{
  const struct
  {
    int in;
    int out;
  } cases[] = {{0x7FF, 0x7FC}, {1, 4}, {0x2B, 0x28}, {0, 4}, {-5, 4}, {0x800, 0x7FC}, {0x30, 0x30}, {4, 4}};
  for (const auto &c : cases)
    EXPECT_EQ(VRD::ctrl::CorrectCanId(c.in), c.out) << c.in;
  // Text with no hex digit reads as 0, which the correction then raises to 4; the pasted "zz"
  // further down ends as "4" this way.
  EXPECT_EQ(VRD::ctrl::ParseCanIdText(L"zz"), 0);
  EXPECT_EQ(VRD::ctrl::ParseCanIdText(L"2b"), 0x2B);
}

TEST(VrdTexts, FirmwareVersionFromTheNoticeText)
{
  const struct
  {
    const wchar_t *notice;
    const wchar_t *shown;
  } cases[] = {// The first capital V decides: in "VRD V1.05" it is the one of "VRD".
               {L"V1.05 Aurik VRD", L"1.05"},
               {L"x V1.23 build", L"1.23"},
               {L"Aurik VRD V1.05", L"0.00"},
               {L"vrd v1.23", L"0.00"},
               {L"V1", L"0.00"},
               {L"", L"0.00"},
               {L"V 1. 5", L"1.05"},
               {L"V1.0", L"1.00"}};
  // Each notice goes through parsing and formatting together. A text too short after its V gives
  // 0.00, while a blank or a missing last digit counts as zero: "V 1. 5" shows 1.05 and "V1.0"
  // shows 1.00.
  for (const auto &c : cases)
    EXPECT_EQ(VRD::FormatFirmwareVersion(VRD::ParseFirmwareVersion(c.notice)), c.shown) << c.notice;
  const VRD::FirmwareVersion v = VRD::ParseFirmwareVersion(L"V1.05");
  // The parts do not split at the point: major takes the digits 1 and 0 as 10, and minor takes the
  // last digit.
  EXPECT_EQ(v.major, 10);
  EXPECT_EQ(v.minor, 5);
}

TEST(VrdTexts, FixedPointTexts)
{
  EXPECT_EQ(VRD::FormatFixed(10, 1, 0), L"1.0");
  // The second argument is the number of decimals, the third the least number of digits before the
  // point. The sign is not counted in that width: -75 with 2 and 3 gives "-000.75".
  EXPECT_EQ(VRD::FormatFixed(-75, 2, 3), L"-000.75");
  EXPECT_EQ(VRD::FormatFixed(7, 0, 3), L"007");
}

TEST(VrdTexts, DebugSwitchIsACaseSensitiveSubstring)
{
  EXPECT_TRUE(VRD::IsDebugCommandLine(L"-debug"));
  EXPECT_TRUE(VRD::IsDebugCommandLine(L"x-debugy"));
  EXPECT_FALSE(VRD::IsDebugCommandLine(L"-DEBUG"));
  EXPECT_FALSE(VRD::IsDebugCommandLine(L""));
}

TEST(VrdResult, StatesShowTheirWordsAndColours)
{
  Host host(500, 120);
  auto *result = host.Add(new VRD::CTestResult, 0, 0, 480, 60);
  // A new panel is in state 3 before any SetResult call.
  EXPECT_EQ(result->GetResult(), 3);
  EXPECT_STREQ(result->GetText(), L"No VRD Connected");
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const struct
  {
    int state;
    const wchar_t *text;
    COLORREF textColour;
    COLORREF background;
  } cases[] = {{1, L"Updating", RGB(255, 255, 255), RGB(255, 192, 0)},
               {7, L"Update Complete Successfully", RGB(255, 255, 255), RGB(0, 192, 0)},
               {6, L"Update Failed", RGB(255, 255, 255), RGB(192, 0, 0)},
               {5, L"Update Cancelled", RGB(255, 255, 255), RGB(192, 0, 0)},
               {0, L"Connecting", ::GetSysColor(COLOR_BTNTEXT), face},
               {4, L"", ::GetSysColor(COLOR_BTNTEXT), face},
               {-1, L"", ::GetSysColor(COLOR_BTNTEXT), face}};
  // One panel goes through all states in turn, so each state must also replace the colours of the
  // one before: state 0 has to clear the red left by 5.
  for (const auto &c : cases) {
    result->SetResult(c.state);
    EXPECT_EQ(result->GetResult(), c.state);
    EXPECT_STREQ(result->GetText(), c.text) << c.state;
    EXPECT_EQ(result->GetTextColor(), c.textColour) << c.state;
    EXPECT_EQ(result->GetBackgroundColor(), c.background) << c.state;
  }
}

TEST(VrdResult, TheSameStateDoesNotRedraw)
{
  Host host(500, 120);
  auto *result = host.Add(new VRD::CTestResult, 0, 0, 480, 60);
  result->SetResult(7);
  // The first change is painted and the window validated, so an update region found below can only
  // come from the second SetResult.
  PumpUntilIdle();
  ::ValidateRect(result->GetHwnd(), nullptr);
  // No messages are pumped between this call and GetUpdateRect, because painting would empty the
  // region and hide a redraw.
  result->SetResult(7);
  RECT dirty{};
  EXPECT_FALSE(::GetUpdateRect(result->GetHwnd(), &dirty, FALSE));
  result->SetResult(6);
  PumpUntilIdle();
  EXPECT_STREQ(result->GetText(), L"Update Failed");
}

class CanAddress : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Set before Bind, so the field starts out showing 100.
    value = 0x100;
    control = host.Add(new VRD::ctrl::CCANAddress, 0, 0, 200, 24);
    other = ::CreateWindowExW(0, L"BUTTON", L"other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 40, 80, 24,
                              host.panel->GetHwnd(), nullptr, nullptr, nullptr);
    control->Bind(&value);
    control->ChangedEvent.Add(aur::MakeEventHandler(this, &CanAddress::OnChanged));
    edit = FindEdit();
    ASSERT_NE(edit, nullptr);
    PumpUntilIdle();
  }
  void OnChanged(const CWin32Args &) { ++changes; }
  HWND FindEdit()
  {
    // Takes the panel's first combo box and that box's first child as the edit field, which holds
    // while the panel has just one combo box.
    HWND combo = ::FindWindowExW(host.panel->GetHwnd(), nullptr, L"AurComboBox", nullptr);
    return combo ? ::GetWindow(combo, GW_CHILD) : nullptr;
  }
  std::wstring EditText()
  {
    wchar_t text[32] = {};
    ::GetWindowTextW(edit, text, 32);
    return text;
  }
  // Replaces the field's text by typing and leaves it for the other window.
  void TypeAndLeave(const wchar_t *text)
  {
    ::SetFocus(edit);
    PumpUntilIdle();
    // Ctrl+A selects the old text, so that the typed text replaces it instead of joining it.
    PressKey('A', {VK_CONTROL});
    PumpUntilIdle();
    ASSERT_TRUE(TypeText(text));
    PumpUntilIdle();
    ::SetFocus(other);
    PumpUntilIdle();
  }

  Host host{300, 100};
  uint16_t value = 0;
  VRD::ctrl::CCANAddress *control = nullptr;
  HWND other = nullptr;
  HWND edit = nullptr;
  int changes = 0;
};

TEST_F(CanAddress, ShowsTheBoundValueInHex)
{
  EXPECT_EQ(EditText(), L"100");
  value = 0x2C;
  // The control does not watch the bound variable; a value written from outside shows only after
  // Refresh.
  control->Refresh();
  EXPECT_EQ(EditText(), L"2C");
}

TEST_F(CanAddress, TypedValuesAreCorrectedWhenTheFieldIsLeft)
{
  const struct
  {
    const wchar_t *typed;
    const wchar_t *shown;
    uint16_t stored;
  } cases[] = {{L"7FF", L"7FC", 0x7FC}, {L"1", L"4", 4}, {L"2B", L"28", 0x28}, {L"30", L"30", 0x30}};
  for (const auto &c : cases) {
    TypeAndLeave(c.typed);
    EXPECT_EQ(EditText(), c.shown) << c.typed;
    EXPECT_EQ(value, c.stored) << c.typed;
  }
  EXPECT_GT(changes, 0);
}

TEST_F(CanAddress, LettersOutsideHexAreRefusedButPastedTextIsCorrected)
{
  // The g is refused at the keyboard and leaves "2", which rounds down to 0 and is raised to 4.
  TypeAndLeave(L"2g");
  EXPECT_EQ(EditText(), L"4");

  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  // The clipboard needs a movable block and owns it once SetClipboardData succeeds, so it is not
  // freed here.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 3 * sizeof(WCHAR));
  auto *p = static_cast<WCHAR *>(::GlobalLock(block));
  p[0] = L'z';
  p[1] = L'z';
  p[2] = 0;
  ::GlobalUnlock(block);
  ::SetClipboardData(CF_UNICODETEXT, block);
  ::CloseClipboard();
  // The first part left 4 in the value; starting from 0x30 makes the last check prove that leaving
  // the field stored a new 4.
  value = 0x30;
  control->Refresh();
  ::SetFocus(edit);
  PressKey('A', {VK_CONTROL});
  PressKey('V', {VK_CONTROL});
  PumpUntilIdle();
  // Pasting passes by the key filter, and the text stays as it is until the field loses the focus.
  EXPECT_EQ(EditText(), L"zz");
  ::SetFocus(other);
  PumpUntilIdle();
  EXPECT_EQ(EditText(), L"4");
  EXPECT_EQ(value, 4);
}

TEST_F(CanAddress, APresetRaisesTheChangeAndIsStoredOnLeaving)
{
  HWND combo = ::GetParent(edit);
  ::SetFocus(edit);
  PumpUntilIdle();
  // Cleared after the set-up and the focus change, so that their events are not counted.
  changes = 0;
  // Down in a drop-down's field selects the next list item, as a user picks a preset.
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  PressKey(VK_DOWN);
  PumpUntilIdle();
  EXPECT_EQ(EditText(), L"2C");
  EXPECT_GE(changes, 1);
  // The pick changes the text and raises the event, but the bound value keeps 0x100 until the
  // focus moves on.
  EXPECT_EQ(value, 0x100);
  ::SetFocus(other);
  PumpUntilIdle();
  EXPECT_EQ(value, 0x2C);
}

} // namespace
