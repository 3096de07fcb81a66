// The date/time picker's modes (style bits, format and what the window shows) and the font
// selector: its start state, the check box switching edit and button, the font it returns, and
// the font dialog answered by real clicks.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/date_time.h"
#include "ui/controls/font_select.h"
#include "ui/controls/tests/host.h"
#include "ui/core/gdi_text.h"

#include <gtest/gtest.h>

namespace {

using ui_controls_test::Host;

// Checks the date/time picker and the font selector through their properties and their real
// windows. The picker tests set a mode and compare the style bits, the format, the value read back
// and finally the displayed text. The font selector tests click its check box and button; for the
// font dialog, FontAnswer prepares the replies and ClickRow picks the list rows while the dialog
// is open. Such an answer has to exist before the click that opens the dialog, and Finish is
// called after it.
std::wstring WindowText(HWND hwnd)
{
  // The zeroed buffer makes a failed read an empty string; a title longer than 127 characters is
  // cut.
  wchar_t text[128] = {};
  ::GetWindowTextW(hwnd, text, 128);
  return text;
}

TEST(DateTime, ModesSetTheStyleAndTheFormat)
{
  struct Case
  {
    int mode;
    DWORD bits; // of 0x000D
    bool format;
    int readBack;
  };
  // Modes 3 and 4 have the same style bits and differ only in the format, which is how they can be
  // told apart when read back. Mode 2 and the unlisted 7 both end up as the short date, which
  // reads back as 0.
  for (const Case &c :
       {Case{1, DTS_LONGDATEFORMAT, false, 1}, Case{2, 0, false, 0}, Case{3, DTS_TIMEFORMAT, false, 3},
        Case{4, DTS_TIMEFORMAT, true, 4}, Case{7, 0, false, 0}}) {
    CAurDateTime picker;
    EXPECT_TRUE(picker.SetIntProperty(29, c.mode));
    // The mask covers the long date and time bits. DTS_TIMEFORMAT includes the up-down bit, so a
    // time mode yields more than one bit here.
    EXPECT_EQ(picker.GetStyle() & 0x000Du, c.bits) << "mode " << c.mode;
    EXPECT_EQ(!picker.GetFormat().empty(), c.format) << "mode " << c.mode;
    // -1 is none of the expected results, so a getter that writes nothing is noticed.
    int value = -1;
    ASSERT_TRUE(picker.GetIntProperty(29, &value));
    EXPECT_EQ(value, c.readBack) << "mode " << c.mode;
    // What was read back may differ from what was set, as with 2 and 0, but setting it again must
    // lead to the same style.
    picker.SetIntProperty(29, value);
    EXPECT_EQ(picker.GetStyle() & 0x000Du, c.bits) << "the value read back restores the mode";
  }
  CAurDateTime fresh;
  int value = -1;
  fresh.GetIntProperty(29, &value);
  EXPECT_EQ(value, 0) << "short date reads back as 0";
  EXPECT_TRUE(fresh.HasClientEdge());
  fresh.Measure();
  EXPECT_EQ(fresh.GetDesiredSize().cx, 120);
  EXPECT_EQ(fresh.GetDesiredSize().cy, 24);
  // The order matters: mode 4 leaves a format behind, and if mode 3 kept it the two would be
  // indistinguishable.
  fresh.SetMode(4);
  fresh.SetMode(3);
  EXPECT_TRUE(fresh.GetFormat().empty()) << "time mode drops the 24-hour format";
  std::vector<std::pair<int, char>> schema;
  fresh.GetPropertySchema(schema);
  // Key 29 can be set and read as above, yet the property list must leave it out.
  for (const auto &entry : schema)
    EXPECT_NE(entry.first, 29) << "key 29 is not listed";
}

TEST(DateTime, TheWindowShowsTheModesTime)
{
  Host host(300, 100);
  auto *picker = new CAurDateTime;
  // The mode has to be set before host.Add creates the window, because it has no visible effect
  // afterwards.
  picker->SetMode(4);
  host.Add(picker, 10, 10, 140, 24);
  SYSTEMTIME time{};
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 27;
  // Hour 21 proves the 24-hour display, and the single-digit minute and second prove the leading
  // zeros in "21:05:09".
  time.wHour = 21;
  time.wMinute = 5;
  time.wSecond = 9;
  ASSERT_TRUE(picker->SetSystemTime(GDT_VALID, &time));
  EXPECT_EQ(WindowText(picker->GetHwnd()), L"21:05:09");
  EXPECT_NE(::GetWindowLongW(picker->GetHwnd(), GWL_STYLE) & DTS_UPDOWN, 0) << "an up-down, no calendar";
  // A mode set after creation changes nothing visible.
  picker->SetMode(1);
  EXPECT_EQ(WindowText(picker->GetHwnd()), L"21:05:09");
  SYSTEMTIME read{};
  EXPECT_EQ(picker->GetSystemTime(&read), GDT_VALID);
  EXPECT_EQ(read.wSecond, 9);

  auto *date = new CAurDateTime;
  host.Add(date, 10, 50, 140, 24);
  date->SetSystemTime(GDT_VALID, &time);
  const std::wstring shown = WindowText(date->GetHwnd());
  // The order and separators of a short date depend on the user's regional settings, so only the
  // year and the absence of a time are checked.
  EXPECT_NE(shown.find(L"2026"), std::wstring::npos) << "the short date";
  EXPECT_EQ(shown.find(L':'), std::wstring::npos);
}

TEST(FontSelect, EditAndButtonFollowTheCheckBox)
{
  Host host(400, 100);
  auto *select = new CAurFontSelect;
  // No window exists yet, so this is the state held by the child objects, which the windows must
  // later take over.
  EXPECT_FALSE(select->GetDescription()->IsEnabled()) << "consistent from the start";
  EXPECT_FALSE(select->GetSelectButton()->IsEnabled());
  select->SetText(L"Log font");
  EXPECT_STREQ(select->GetCheckBox()->GetText(), L"Log font");
  host.Add(select, 0, 0, 400, 30);
  select->PerformLayout();
  EXPECT_FALSE(::IsWindowEnabled(select->GetSelectButton()->GetHwnd()));

  aur::testing::Click(select->GetCheckBox()->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(::IsWindowEnabled(select->GetDescription()->GetHwnd()));
  EXPECT_TRUE(::IsWindowEnabled(select->GetSelectButton()->GetHwnd()));
  aur::testing::Click(select->GetCheckBox()->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(::IsWindowEnabled(select->GetDescription()->GetHwnd()));
  EXPECT_FALSE(::IsWindowEnabled(select->GetSelectButton()->GetHwnd()));

  LOGFONTW font{};
  // A negative height asks for a character height of 16 instead of a cell height.
  font.lfHeight = -16;
  font.lfWeight = FW_BOLD;
  wcscpy(font.lfFaceName, L"DejaVu Sans");
  select->SetLogFont(font);
  EXPECT_EQ(select->GetDescription()->GetEditText(), CFontDescription::GetDisplayText(font));
  WTL::CFont made;
  // A font is stored by now, but the cleared check box takes precedence: GetFont returns false and
  // leaves the target empty.
  EXPECT_FALSE(select->GetFont(made)) << "unchecked: no font";
  EXPECT_TRUE(made.IsNull());
  select->SetUseFont(true);
  EXPECT_TRUE(::IsWindowEnabled(select->GetSelectButton()->GetHwnd()));
  ASSERT_TRUE(select->GetFont(made));
  LOGFONTW back{};
  // GetObjectW returns the number of bytes it copied, so the full size means that the whole
  // structure was filled.
  ASSERT_EQ(::GetObjectW(made, sizeof(back), &back), static_cast<int>(sizeof(back)));
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_STREQ(back.lfFaceName, L"DejaVu Sans");

  // The bold font set before is still stored here, so the zero font shows that a failed read
  // replaces it.
  select->SetFont(reinterpret_cast<HFONT>(static_cast<uintptr_t>(0xDEAD)));
  EXPECT_EQ(select->GetLogFont().lfHeight, 0) << "an unreadable handle gives the zero font";
  EXPECT_EQ(select->GetLogFont().lfFaceName[0], L'\0');
}

// Clicks the row of one of the font dialog's simple combo boxes that shows the text (the first
// row without one).
void ClickRow(HWND dialog, int id, const wchar_t *text, DWORD thread)
{
  // A simple combo box keeps its list permanently open as a child window, which can be clicked
  // directly.
  HWND list = ::FindWindowExW(::GetDlgItem(dialog, id), nullptr, L"ListBox", nullptr);
  // -1 starts the search at the first row, and only a complete match counts. A text that isn't
  // found gives a negative row, and the function returns without clicking.
  const LRESULT row =
      text ? ::SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text))
           : 0;
  if (row < 0)
    return;
  ::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
  aur::testing::WaitForThreadIdle(thread);
  // The row was scrolled to the top and the dialog's thread left to settle first: a row outside
  // the view has a rectangle outside the list, and a click there would miss it.
  RECT rect{};
  ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
  aur::testing::Click(list, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  aur::testing::WaitForThreadIdle(thread);
}

// Answers the font dialog: a face, the style (when given) and a size, then the button.
ui_controls_test::DialogAnswer FontAnswer(const wchar_t *style, int button)
{
  // The lambda copies its captures because it runs after this function has returned. The style is
  // copied only as a pointer, so its text must outlive the dialog, as a literal does.
  return ui_controls_test::DialogAnswer(L"Font", [style, button](HWND dialog, DWORD thread) {
    // A face and a size: the dialog insists on an existing font.
    ClickRow(dialog, 0x470, nullptr, thread);
    // The style follows the face because the dialog fills the style list for the chosen face. A
    // null style leaves the dialog's own choice.
    if (style)
      ClickRow(dialog, 0x471, style, thread);
    ClickRow(dialog, 0x472, nullptr, thread);
    aur::testing::Click(::GetDlgItem(dialog, button));
  });
}

TEST(FontSelect, TheDialogReturnsThePickedFontAndCancelKeepsIt)
{
  Host host(400, 100);
  auto *select = new CAurFontSelect;
  host.Add(select, 0, 0, 400, 30);
  // The select button is disabled until the font is in use, and a click on it would open nothing.
  select->SetUseFont(true);
  select->PerformLayout();

  ui_controls_test::DialogAnswer bold = FontAnswer(L"Bold", IDOK);
  aur::testing::Click(select->GetSelectButton()->GetHwnd());
  ASSERT_TRUE(bold.Finish()) << "the font dialog opened and closed with OK";
  const LOGFONTW chosen = select->GetLogFont();
  EXPECT_NE(chosen.lfFaceName[0], L'\0') << "the dialog's font was taken";
  EXPECT_EQ(chosen.lfWeight, FW_BOLD) << "with the style picked";
  const std::wstring description = select->GetDescription()->GetEditText();
  EXPECT_EQ(description, CFontDescription::GetDisplayText(chosen));
  EXPECT_NE(description.find(L"Bold"), std::wstring::npos);
  WTL::CFont made;
  // The chosen font is also turned into a real one and read back, so that the bold weight is
  // proven beyond the stored description.
  ASSERT_TRUE(select->GetFont(made));
  LOGFONTW back{};
  ::GetObjectW(made, sizeof(back), &back);
  EXPECT_EQ(back.lfWeight, FW_BOLD);

  // Regular is picked before Cancel, so a selection that leaked through would change the stored
  // bold weight and the description.
  ui_controls_test::DialogAnswer cancel = FontAnswer(L"Regular", IDCANCEL);
  aur::testing::Click(select->GetSelectButton()->GetHwnd());
  ASSERT_TRUE(cancel.Finish());
  EXPECT_EQ(select->GetLogFont().lfWeight, FW_BOLD) << "Cancel keeps the font";
  EXPECT_EQ(select->GetDescription()->GetEditText(), description);
}

} // namespace
