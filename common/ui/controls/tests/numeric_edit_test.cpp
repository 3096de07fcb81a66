// The integer, hexadecimal, base-2 and spin edits: texts accepted or refused with their
// values and messages, typing through the character filters, the hex edit's round trip and
// the up-down's steps and clamps.
#include "platform/kernel/utf.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/tests/host.h"
#include "ui/core/edit_templates.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

using ui_controls_test::Host;

// Puts numeric edits in a host window and checks that the shown text, the value read from it and
// the message from Validate agree. The integer, hexadecimal and base-2 tests feed rows of texts
// through CheckTable, while separate tests cover typed keys, display formats, direct calls to the
// parsers and the spin edit's arrows. A control may put a refused text back, so the tests pump
// messages until idle before they read the result of typing or of a doubtful text. A text can
// stand in the edit and still fail Validate, and many cases turn on that difference.
std::string N(std::wstring_view text)
{
  return aur::platform::Utf16ToUtf8(text);
}

// One row of a table. The value is compared for refused texts too: it is 0 for a text that can't
// be converted, but the number itself for one that is merely outside the set range. The error may
// be null only in a valid row, since a refused one passes it to rfind.
struct ValueCase
{
  const wchar_t *text;
  bool valid;
  int value;            // GetValue
  const wchar_t *error; // start of Validate's message when refused
};

// Runs the rows in order on one edit, so the last row's text stays in it for the caller. A failed
// ASSERT leaves only this helper: the remaining rows are skipped and the calling test goes on.
template <class Edit> void CheckTable(Edit *edit, std::initializer_list<ValueCase> cases)
{
  for (const ValueCase &c : cases) {
    edit->SetEditText(c.text);
    // Gives the control its chance to put the text back before the comparison below.
    aur::testing::PumpUntilIdle(2000);
    // Without this check a text put back by the control would have its old value and message
    // compared with the new row.
    ASSERT_EQ(edit->GetEditText(), c.text) << "the whole-text check kept the text";
    aur::tstring message;
    EXPECT_EQ(edit->Validate(message), c.valid) << "text \"" << N(c.text) << "\"";
    EXPECT_EQ(edit->GetValue(), c.value) << "text \"" << N(c.text) << "\"";
    if (!c.valid) {
      // rfind from position 0 can match only at the start, so this is a prefix test; the range
      // message goes on with the limits after the words given in the table.
      EXPECT_EQ(message.rfind(c.error, 0), 0u) << "text \"" << N(c.text) << "\": " << N(message);
    }
  }
}

TEST(IntEdit, TextsAreReadWholeAndWithinTheRange)
{
  Host host;
  auto *edit = host.Add(new CAurIntEdit);
  // The int limits pass and the numbers one beyond them are refused. 4294967296 is 2 to the 32nd
  // and would wrap to 0, the same value a refusal gives, so only the result and the message of
  // Validate show that it was caught. "1-2" and "--5" consist of permitted characters but form no
  // number.
  CheckTable(edit, {
                       {L"42", true, 42, nullptr},
                       {L"-17", true, -17, nullptr},
                       {L"+5", true, 5, nullptr},
                       {L"2147483647", true, 2147483647, nullptr},
                       {L"-2147483648", true, INT_MIN, nullptr},
                       {L"1-2", false, 0, L"Invalid format"},
                       {L"--5", false, 0, L"Invalid format"},
                       {L"-", false, 0, L"Invalid format"},
                       {L"", false, 0, L"Invalid format"},
                       {L"2147483648", false, 0, L"Out of range value"},
                       {L"-2147483649", false, 0, L"Out of range value"},
                       {L"4294967296", false, 0, L"Out of range value"},
                       {L"99999999999999999999999", false, 0, L"Out of range value"},
                   });
  // Both limits belong to the range: 10 passes further down, while 0 and 11 are refused.
  edit->SetRange(1, 10);
  edit->SetEditText(L"0");
  aur::tstring message;
  EXPECT_FALSE(edit->Validate(message));
  EXPECT_EQ(message, L"Out of range value. Value must be within the range 1 and 10");
  // Both start at 0, so an end of 1 can only come from a selection over the single character "0".
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(edit->GetHwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 1u) << "a refused text is selected whole";
  // 11 fits an int, so GetValue returns it although Validate refuses it. GetValue alone therefore
  // doesn't tell whether a number is within the range.
  CheckTable(edit, {{L"10", true, 10, nullptr}, {L"11", false, 11, L"Out of range value"}});
}

TEST(IntEdit, FormatsRewriteTheTextWithoutAChangeEvent)
{
  Host host;
  auto *edit = host.Add(new CAurIntEdit);
  int changes = 0;
  struct Counter
  {
    int *count;
    void On(const CWin32Args &) { ++*count; }
  } counter{&changes};
  edit->SetValue(7);
  // Handles whatever SetValue(7) left in the queue before the counter is attached, so that the
  // count covers the format change alone.
  aur::testing::PumpUntilIdle(2000);
  edit->TextChanged.Add(aur::MakeEventHandler(&counter, &Counter::On));
  // The format pads to three digits, turning 7 into "007", which must still read back as decimal
  // 7.
  edit->SetDisplayFormat(L"{:03}");
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetEditText(), L"007");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit->GetValue(), 7);
  edit->SetDisplayFormat(L"{:"); // a broken format still shows the number
  edit->SetValue(12);
  EXPECT_EQ(edit->GetEditText(), L"12");
}

TEST(IntEdit, TypingGoesThroughTheFilter)
{
  Host host;
  auto *edit = host.Add(new CAurIntEdit);
  ::SetFocus(edit->GetHwnd());
  // The keys go to the window with the focus, so the edit has to receive it first.
  ASSERT_TRUE(aur::testing::TypeText(L"-12a3"));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetEditText(), L"-123") << "the letter is refused, the sign accepted";
  aur::tstring message;
  wchar_t letter = L'a';
  // Typing only drops the letter; asking the filter directly is how the test gets at its message.
  EXPECT_FALSE(edit->IsValidChar(letter, message));
  EXPECT_EQ(message, L"Valid characters are 0 - 9, + and -");
  // A pasted text with a letter is put back to the last accepted text.
  ::SendMessageW(edit->GetHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12x"));
  aur::testing::PumpUntilIdle(2000);
  // The result is "-123" and not "12": one bad letter rejects the whole new text instead of being
  // cut out of it.
  EXPECT_EQ(edit->GetEditText(), L"-123");
}

TEST(HexEdit, ShowsItsValueAndReadsItBack)
{
  Host host;
  auto *edit = host.Add(new CAurHexEdit);
  // Negative values are shown as their 32-bit pattern, so -1 and INT_MIN have to survive the way
  // through hexadecimal digits and back without being taken for an overflow.
  for (int value : {0, 1, 31, 255, 0x7FC, 0xFFFF, 0x12345678, INT_MAX, -1, INT_MIN}) {
    edit->SetValue(value);
    aur::testing::PumpUntilIdle(2000);
    const aur::tstring shown = edit->GetEditText();
    EXPECT_EQ(shown.substr(0, 2), L"0x") << "the whole-text check keeps the display text";
    EXPECT_EQ(edit->GetValue(), value) << "shown as " << N(shown);
    aur::tstring message;
    EXPECT_TRUE(edit->Validate(message)) << N(shown) << ": " << N(message);
  }
  edit->SetValue(255);
  // The display pads to four digits, and the longer values above show that wider numbers aren't
  // cut to that width.
  EXPECT_EQ(edit->GetEditText(), L"0x00FF");
  // FFFFFFFF fills all 32 bits and reads as -1, while 100000000 needs a 33rd bit and is out of
  // range. "0x" may stand in the edit as the beginning of a number, but without digits it has no
  // value. It is the last row on purpose of order: the check after the Parse loop expects it as
  // the last accepted text.
  CheckTable(edit, {
                       {L"1f", true, 31, nullptr},
                       {L"7FF", true, 0x7FF, nullptr},
                       {L"0X1A", true, 26, nullptr},
                       {L"FFFFFFFF", true, -1, nullptr},
                       {L"100000000", false, 0, L"Out of range value"},
                       {L"0x", false, 0, L"Invalid format"},
                   });
  // Texts the character check puts back never reach the value; Parse refuses them too.
  int value = 7;
  for (const wchar_t *text : {L"0x0x1", L"1x2", L"-1", L"+1", L"", L"0xg"}) {
    EXPECT_EQ(edit->Parse(text, value), aur::kParseFailed) << N(text);
    // The variable starts at 7, so the first refusal shows that Parse writes 0 on failure instead
    // of leaving the old value.
    EXPECT_EQ(value, 0);
  }
  edit->SetEditText(L"1x2");
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetEditText(), L"0x") << "refused, the last accepted text is back";
}

TEST(HexEdit, TheOwnersFormatAndClampWork)
{
  // The CAN-address use: no prefix shown, multiples of 4 from 4 to 0x7FC, corrected by the
  // owner when the field is left.
  Host host;
  auto *edit = host.Add(new CAurHexEdit);
  edit->SetRange(4, 0x7FC);
  edit->SetDisplayFormat(L"{:X}");
  ::SetFocus(edit->GetHwnd());
  ASSERT_TRUE(aur::testing::TypeText(L"7FF"));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetEditText(), L"7FF");
  aur::tstring message;
  // 0x7FF is 2047, above the limit of 2044. The text stays as typed, which lets the owner read the
  // value and correct it.
  EXPECT_FALSE(edit->Validate(message));
  // The message gives the limits in decimal even though the edit shows hexadecimal: 0x7FC is 2044.
  EXPECT_EQ(message, L"Out of range value. Value must be within the range 4 and 2044");
  int value = edit->GetValue();
  // The shifts clear the two lowest bits: 2047 >> 2 is 511, and 511 << 2 is 2044, or 0x7FC. The
  // clamp is still needed below, where 0 to 3 round down to 0 and must be raised to 4.
  value = std::clamp((value >> 2) << 2, 4, 0x7FC);
  edit->SetValue(value);
  EXPECT_EQ(edit->GetEditText(), L"7FC");
  EXPECT_EQ(edit->GetValue(), 0x7FC);
}

TEST(HexEdit, TheXOfAPrefixIsTypedOnlyAfterALeadingZero)
{
  Host host;
  auto *edit = host.Add(new CAurHexEdit);
  ::SetFocus(edit->GetHwnd());
  // The first x has no zero before it and is dropped, "0x" is accepted as a prefix, 1 and f are
  // digits, and the last x is dropped again. That leaves "0x1f", which is 31.
  ASSERT_TRUE(aur::testing::TypeText(L"x0x1fx"));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetEditText(), L"0x1f");
  EXPECT_EQ(edit->GetValue(), 31);
  aur::tstring message;
  wchar_t x = L'x';
  // The letter accepted after the leading zero is refused here, so the filter's answer depends on
  // the text already in the edit.
  EXPECT_FALSE(edit->IsValidChar(x, message));
  EXPECT_EQ(message, L"Valid characters are 0 - 9 and A - F");
}

TEST(BinaryEdit, BaseTwoBothWays)
{
  Host host;
  auto *edit = host.Add(new CAurBinaryEdit);
  edit->SetValue(5);
  EXPECT_EQ(edit->GetEditText(), L"101");
  EXPECT_EQ(edit->GetValue(), 5);
  // Only the value is compared: the sign has to survive being written and read in base 2.
  edit->SetValue(-1);
  EXPECT_EQ(edit->GetValue(), -1);
  CheckTable(edit, {{L"0", true, 0, nullptr}, {L"", false, 0, L"Invalid format"}});
  int value = 9;
  EXPECT_EQ(edit->Parse(L"102", value), aur::kParseFailed) << "the conversion stops at the digit 2";
  // More ones than an int has bits are reported as an overflow, distinct from the format failure
  // of "102".
  EXPECT_EQ(edit->Parse(L"111111111111111111111111111111111", value), aur::kParseOverflow);
}

TEST(ParseInteger, DecimalThenHexadecimalOverTheWholeText)
{
  struct Case
  {
    const wchar_t *text;
    bool ok;
    int value;
  };
  // Decimal is tried first, so "42" is 42 and not 0x42. "1A" isn't decimal as a whole and is then
  // read as hexadecimal, 1 * 16 + 10 = 26. The trailing blank in "12 " is enough for a refusal.
  for (const Case &c :
       {Case{L"42", true, 42}, Case{L"1A", true, 26}, Case{L"0x1A", true, 26}, Case{L"-7", true, -7},
        Case{L"12 ", false, 0}, Case{L"", false, 0}, Case{L"4294967296", false, 0}, Case{L"zz", false, 0}}) {
    int value = 0;
    EXPECT_EQ(aur::ParseInteger(c.text, value), c.ok) << N(c.text);
    if (c.ok) {
      EXPECT_EQ(value, c.value) << N(c.text);
    }
  }
  int value = 0;
  // A null text is refused like an unreadable one.
  EXPECT_FALSE(aur::ParseInteger(static_cast<const wchar_t *>(nullptr), value));
}

TEST(IntEdit, ReadsTheSameUnderACommaLocale)
{
  const char *previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the next setlocale call may overwrite the string behind the
  // returned pointer.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not generated here";
  Host host;
  auto *edit = host.Add(new CAurIntEdit);
  edit->SetValue(1234567);
  EXPECT_EQ(edit->GetEditText(), L"1234567") << "no thousands separator";
  EXPECT_EQ(edit->GetValue(), 1234567);
  // The locale belongs to the whole process and would otherwise carry over into later tests. The
  // checks above are EXPECTs, so a failure still reaches this line.
  std::setlocale(LC_ALL, saved.c_str());
}

// A DeltaPos handler that counts the steps and vetoes them on demand: handled set to true keeps
// the value, false lets the step happen.
struct StepRefuser
{
  int seen = 0;
  bool refuse = false;
  void On(const CUpDownArgs &args)
  {
    ++seen;
    EXPECT_NE(args.upDown, nullptr);
    args.handled = refuse;
  }
};

TEST(IntSpinEdit, StepsClampsAndRefusals)
{
  Host host;
  auto *edit = new CAurIntSpinEdit;
  // Text, range and step are set before host.Add, so they must be kept until the up-down exists
  // and takes its position from them.
  edit->SetEditText(L"5");
  edit->SetRange(0, 25);
  edit->SetStep(10);
  host.Add(edit, 10, 10, 80, 22);
  HWND upDown = edit->GetUpDown();
  ASSERT_TRUE(::IsWindow(upDown));
  EXPECT_EQ(::SendMessageW(upDown, UDM_GETPOS32, 0, 0), 5) << "the position starts from the text";
  RECT rect{};
  ::GetWindowRect(upDown, &rect);
  RECT editRect{};
  ::GetWindowRect(edit->GetHwnd(), &editRect);
  EXPECT_EQ(rect.right - rect.left, 12);
  EXPECT_EQ(rect.left, editRect.right + 1) << "one pixel right of the edit";

  const POINT upper{6, 3};
  aur::testing::Click(upDown, upper);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetValue(), 15);
  // From 15 the first click reaches 25 and the second would give 35, which the maximum stops.
  aur::testing::Click(upDown, upper);
  aur::testing::Click(upDown, upper);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetValue(), 25) << "clamped at the maximum";

  StepRefuser refuser;
  refuser.refuse = true;
  edit->DeltaPos.Add(aur::MakeEventHandler(&refuser, &StepRefuser::On));
  const POINT lower{6, 18};
  aur::testing::Click(upDown, lower);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(refuser.seen, 1);
  EXPECT_EQ(edit->GetValue(), 25) << "a handler that sets handled keeps the value";
  refuser.refuse = false;
  aur::testing::Click(upDown, lower);
  aur::testing::PumpUntilIdle(2000);
  // The same click now takes one step down, 25 - 10 = 15.
  EXPECT_EQ(edit->GetValue(), 15);

  edit->SetReadOnly(true);
  EXPECT_FALSE(::IsWindowEnabled(upDown));
  edit->SetReadOnly(false);
  EXPECT_TRUE(::IsWindowEnabled(upDown));
  edit->SetValue(3);
  // Setting the value moves the up-down's position as well, so the two can't drift apart.
  EXPECT_EQ(::SendMessageW(upDown, UDM_GETPOS32, 0, 0), 3);
  // The up-down is a window of its own, so hiding the edit has to hide it too.
  edit->SetVisible(false);
  EXPECT_FALSE(::IsWindowVisible(upDown));
}

// The layout measures its children on every pass: a size that only a change recomputes holds
// on the passes after it.
TEST(EditMeasure, SizesHoldOnEveryLayoutPass)
{
  Host host;
  auto *lines = new CAurEdit;
  lines->SetMultiLine(true);
  lines->SetLines(3);
  auto *rich = new CAurRichEdit;
  rich->SetMultiLine(true);
  rich->SetLines(3);
  auto *spin = new CAurIntSpinEdit;
  auto *floatSpin = new CAurFloatSpinEditT<CAurEdit>;
  // The expected height comes from the font in use, so the test doesn't depend on the font's pixel
  // size. The rich edit is compared with the same height, but with a minimum of 23.
  const int threeLines = aur::MeasureEditHeight(nullptr, lines->GetFontResource().GetHandle(), L"", 3);
  ASSERT_GT(threeLines, 20);
  // The spin widths of 133 add up from 120 for the edit, one pixel of gap and 12 for the arrows.
  const struct
  {
    CAurWindow *control;
    SIZE expected;
  } cases[] = {{lines, {120, threeLines}},
               {rich, {120, std::max(23, threeLines)}},
               {spin, {133, 20}},
               {floatSpin, {133, 20}}};
  for (const auto &c : cases) {
    host.panel->AddChild(c.control);
    for (int pass = 0; pass < 3; ++pass) {
      c.control->Measure();
      EXPECT_EQ(c.control->GetDesiredSize().cx, c.expected.cx) << "pass " << pass;
      EXPECT_EQ(c.control->GetDesiredSize().cy, c.expected.cy) << "pass " << pass;
    }
  }
}

} // namespace
