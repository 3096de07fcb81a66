/*
 * Turns edit text into integers and back, for decimal, hexadecimal, base 2 and up-down edits.
 * ParseDigits does the strict reading for all of them, except for custom scan formats, which go
 * through swscanf_s. Typing is filtered one character at a time by IsValidChar, while
 * ValidateValue judges the finished text: first its form, then its range, then its characters. The
 * spin edit adds a separate up-down window whose range, step, visibility and enabled state must
 * follow the edit's, whether they are set before or after creation.
 */
#include "ui/controls/numeric_edit.h"

#include "ui/core/edit_templates.h"

#include <algorithm>
#include <commctrl.h>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <fmt/xchar.h>

namespace {

int DigitValue(wchar_t ch)
{
  if (ch >= L'0' && ch <= L'9')
    return ch - L'0';
  if (ch >= L'a' && ch <= L'f')
    return ch - L'a' + 10;
  if (ch >= L'A' && ch <= L'F')
    return ch - L'A' + 10;
  // Larger than any base in use, so the caller's single digit >= base test refuses foreign
  // characters too.
  return 99;
}

bool HasHexPrefix(const aur::tstring &text, size_t at)
{
  return text.size() >= at + 2 && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X');
}

// The whole text in the base; with pattern set an unsigned number of up to 32 bits is taken as
// its two's-complement value, so that a value shown as its bit pattern reads back.
int ParseDigits(const aur::tstring &text, int base, bool pattern, int &value)
{
  value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  if (base == 16 && HasHexPrefix(text, i))
    i += 2;
  // Refuses an empty text, a lone sign and a bare "0x".
  if (i == text.size())
    return aur::kParseFailed;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base)
      return aur::kParseFailed;
    // After an overflow the loop still checks the remaining characters, so a bad one further on
    // gives kParseFailed rather than kParseOverflow. Stopping the sum also keeps the 64-bit
    // magnitude from wrapping.
    if (!overflow) {
      magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      overflow = magnitude > 0xFFFFFFFFull;
    }
  }
  if (overflow)
    return aur::kParseOverflow;
  if (negative) {
    // The negative side reaches one further than the positive: -2147483648 is accepted, 2147483648
    // is not unless pattern is set.
    if (magnitude > 0x80000000ull)
      return aur::kParseOverflow;
    value = static_cast<int>(-static_cast<int64_t>(magnitude));
    return aur::kParseOk;
  }
  if (magnitude > static_cast<uint64_t>(INT_MAX) && !pattern)
    return aur::kParseOverflow;
  // With pattern set, FFFFFFFF in base 16 becomes -1; without it the line above has already
  // answered overflow.
  value = static_cast<int>(static_cast<uint32_t>(magnitude));
  return aur::kParseOk;
}

bool ControlHeld()
{
  return ::GetKeyState(VK_CONTROL) < 0;
}

} // namespace

namespace aur {

int ParseWholeInteger(const tstring &text, int base, int &value)
{
  return ParseDigits(text, base, false, value);
}

bool ParseInteger(const tstring &text, int &value)
{
  // Decimal wins where both fit: "10" is 10, "1F" is 31 and "0x10" is 16. A number too large in
  // decimal is larger still in hexadecimal, so the second pass cannot let it in.
  if (ParseDigits(text, 10, false, value) == kParseOk)
    return true;
  return ParseDigits(text, 16, false, value) == kParseOk;
}

bool ParseInteger(const wchar_t *text, int &value)
{
  return ParseInteger(tstring(text ? text : L""), value);
}

} // namespace aur

CAurIntEdit::CAurIntEdit()
{
  SetNumbersOnly(false);
}

CAurIntEdit::~CAurIntEdit() = default;

int CAurIntEdit::Parse(const aur::tstring &text, int &value)
{
  if (m_parseFormat == L"%d")
    return aur::ParseWholeInteger(text, 10, value);
  if (m_parseFormat == L"%i") {
    // C's rule for %i: a 0x prefix is hexadecimal, a leading 0 octal, else decimal.
    const size_t digits = !text.empty() && (text[0] == L'+' || text[0] == L'-') ? 1 : 0;
    if (HasHexPrefix(text, digits))
      return aur::ParseWholeInteger(text, 16, value);
    // A lone "0" goes on to decimal. "010" reads as 8, and "08" fails because 8 is no octal digit.
    if (text.size() > digits + 1 && text[digits] == L'0')
      return aur::ParseWholeInteger(text, 8, value);
    return aur::ParseWholeInteger(text, 10, value);
  }
  // Any other format: one field that must take the whole text.
  value = 0;
  // Stays -1 if the scan stops before %n, so it can never equal the text's length. The format must
  // hold exactly one int-sized field, as only value and consumed are passed. This path never
  // answers kParseOverflow.
  int consumed = -1;
  const aur::tstring format = m_parseFormat + L"%n";
  const int fields = ::swscanf_s(text.c_str(), format.c_str(), &value, &consumed);
  return fields == 1 && consumed == static_cast<int>(text.size()) ? aur::kParseOk : aur::kParseFailed;
}

int CAurIntEdit::GetValue()
{
  const aur::tstring text = GetEditText();
  int value = 0;
  // Zero stands for empty and unreadable text as well as a real 0; use Parse or ValidateValue to
  // tell them apart. The range is not applied here.
  if (text.empty() || Parse(text, value) != aur::kParseOk)
    return 0;
  return value;
}

aur::tstring CAurIntEdit::FormatValue(int value) const
{
  try {
    return fmt::format(fmt::runtime(std::wstring_view(m_displayFormat)), value);
  } catch (const fmt::format_error &) {
    // A display format that fmt rejects falls back to plain decimal.
    return fmt::format(L"{}", value);
  }
}

void CAurIntEdit::SetValue(int value)
{
  SetEditText(FormatValue(value));
}

void CAurIntEdit::GetRange(int &minimum, int &maximum)
{
  minimum = m_minimum;
  maximum = m_maximum;
}

void CAurIntEdit::SetRange(int minimum, int maximum)
{
  m_minimum = minimum;
  m_maximum = maximum;
}

void CAurIntEdit::SetDisplayFormat(const aur::tstring &format)
{
  if (format == m_displayFormat)
    return;
  m_displayFormat = format;
  Reformat();
}

void CAurIntEdit::Reformat()
{
  if (m_parseFormat == m_displayFormat)
    return;
  const aur::tstring text = GetEditText();
  int value = 0;
  // Text that does not parse is left as the user typed it.
  if (text.empty() || Parse(text, value) != aur::kParseOk)
    return;
  SetFlag(kAurEditSuspendCheck, true);
  // Parse and SetValue are both virtual, so a derived edit rereads and rewrites the text in its
  // own base.
  SetValue(value);
  SetLastValidText(GetEditText());
  SetFlag(kAurEditSuspendCheck, false);
}

void CAurIntEdit::SelectAll()
{
  if (::IsWindow(m_hWnd)) {
    ::SendMessageW(m_hWnd, EM_SETSEL, 0, -1);
    ::SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
  }
}

bool CAurIntEdit::ValidateValue(aur::tstring &message)
{
  const aur::tstring text = GetEditText();
  int value = 0;
  const int result = text.empty() ? aur::kParseFailed : Parse(text, value);
  if (result == aur::kParseFailed) {
    message = aur::UiString(44, L"Invalid format");
    SelectAll();
    return false;
  }
  // Overflow is tested apart from the limits because value is then 0, which could lie inside the
  // range.
  if (result == aur::kParseOverflow || value > m_maximum || value < m_minimum) {
    const aur::tstring format =
        aur::UiString(51, L"Out of range value. Value must be within the range {0} and {1}");
    try {
      message = fmt::format(fmt::runtime(std::wstring_view(format)), m_minimum, m_maximum);
    } catch (const fmt::format_error &) {
      // A translated text with broken placeholders is shown as it is.
      message = format;
    }
    SelectAll();
    return false;
  }
  aur::tstring ignored;
  if (!ValidateText(text, ignored)) {
    message = aur::UiString(43, L"Invalid characters");
    SelectAll();
    return false;
  }
  return true;
}

bool CAurIntEdit::IsValidChar(wchar_t &ch, aur::tstring &message)
{
  // Ctrl combinations such as copy and paste arrive as control characters, and 8 is backspace;
  // both must pass. Only single characters are judged here: "5-3" can be typed, and Parse refuses
  // it later.
  if (ControlHeld() || ch == 8 || (ch >= L'0' && ch <= L'9'))
    return true;
  if (m_parseFormat == L"%d") {
    if (ch == L'+' || ch == L'-')
      return true;
    message = aur::UiString(46, L"Valid characters are 0 - 9, + and -");
  }
  if (m_parseFormat == L"%i") {
    const wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
    if ((lower >= L'a' && lower <= L'f') || lower == L'x')
      return true;
    message = aur::UiString(47, L"Valid characters are 0 - 9, A - F and x");
  }
  return false;
}

CAurHexEdit::CAurHexEdit()
{
  m_parseFormat = L"%i";
  // Four digits are the minimum: 0x12345 keeps all five.
  m_displayFormat = L"0x{:04X}";
}

CAurHexEdit::~CAurHexEdit() = default;

bool CAurHexEdit::IsValidChar(wchar_t &ch, aur::tstring &message)
{
  if (ControlHeld() || ch == 8 || (ch >= L'0' && ch <= L'9'))
    return true;
  const wchar_t lower = static_cast<wchar_t>(std::towlower(ch));
  if (lower >= L'a' && lower <= L'f')
    return true;
  message = aur::UiString(48, L"Valid characters are 0 - 9 and A - F");
  return false;
}

bool CAurHexEdit::ValidateText(const aur::tstring &text, aur::tstring &message)
{
  // The display format's 0x prefix is part of the edit's own text.
  return CAurIntEdit::ValidateText(HasHexPrefix(text, 0) ? aur::tstring(text.substr(2)) : text, message);
}

int CAurHexEdit::Parse(const aur::tstring &text, int &value)
{
  value = 0;
  // Values are bit patterns, so a sign has no place: -1 is written FFFFFFFF.
  if (text.empty() || text[0] == L'+' || text[0] == L'-')
    return aur::kParseFailed;
  return ParseDigits(text, 16, true, value);
}

void CAurHexEdit::SetValue(int value)
{
  try {
    // The unsigned cast shows -1 as 0xFFFFFFFF; as a signed number it would come out as 0x-001.
    SetEditText(fmt::format(fmt::runtime(std::wstring_view(m_displayFormat)), static_cast<uint32_t>(value)));
  } catch (const fmt::format_error &) {
    SetEditText(fmt::format(L"{:X}", static_cast<uint32_t>(value)));
  }
}

LRESULT CAurHexEdit::OnHexChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  const auto ch = static_cast<wchar_t>(wParam);
  // Unhandled messages go on to the base edit's map, so each early return below leaves the key to
  // the normal treatment.
  bHandled = FALSE;
  if ((ch != L'x' && ch != L'X') || !::IsWindow(m_hWnd))
    return 0;
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const aur::tstring text = GetEditText();
  // The x must land right behind a leading 0. Checking end against the size keeps substr below
  // from throwing.
  if (start != 1 || end > text.size() || text.empty() || text[0] != L'0')
    return 0;
  aur::tstring result = text.substr(0, 1) + ch + text.substr(end);
  // Builds the text as it would become and refuses a second x: "012" may turn into "0x12", but
  // "00x1" may not turn into "0x0x1".
  if (result.find_first_of(L"xX", 2) != aur::tstring::npos)
    return 0;
  bHandled = TRUE;
  // Goes straight to the control, since IsValidChar would refuse an x.
  return DefWindowProc(WM_CHAR, wParam, lParam);
}

CAurBinaryEdit::~CAurBinaryEdit() = default;

bool CAurBinaryEdit::IsValidChar(wchar_t &ch, aur::tstring &message)
{
  if (ControlHeld() || ch == 8 || ch == L'0' || ch == L'1')
    return true;
  message = aur::UiString(49, L"Valid characters are 0 and 1");
  return false;
}

void CAurBinaryEdit::SetValue(int value)
{
  // Room for 32 digits and the terminator. Negative values come out as their bit pattern, so -1 is
  // 32 ones, which Parse reads back as -1.
  wchar_t buffer[33] = {};
  ::_itow_s(value, buffer, 33, 2);
  SetEditText(buffer);
}

int CAurBinaryEdit::Parse(const aur::tstring &text, int &value)
{
  value = 0;
  if (text.empty() || text[0] == L'+' || text[0] == L'-')
    return aur::kParseFailed;
  return ParseDigits(text, 2, true, value);
}

// The 1 selects ALT_MSG_MAP(1) for the up-down's messages.
CAurIntSpinEdit::CAurIntSpinEdit() : m_upDownWindow(this, 1) {}

CAurIntSpinEdit::~CAurIntSpinEdit()
{
  DestroyWindow();
}

void CAurIntSpinEdit::DestroyWindow()
{
  // The up-down is a sibling of the edit, not its child, so it must be destroyed separately, after
  // its subclassing is removed. Clearing the handle lets the destructor call this again without
  // harm.
  if (m_upDownWindow.m_hWnd)
    m_upDownWindow.UnsubclassWindow(TRUE);
  if (::IsWindow(m_upDown))
    ::DestroyWindow(m_upDown);
  m_upDown = nullptr;
  CAurIntEdit::DestroyWindow();
}

void CAurIntSpinEdit::SetVisible(bool visible)
{
  CAurIntEdit::SetVisible(visible);
  if (::IsWindow(m_upDown)) {
    ::ShowWindow(m_upDown, visible ? SW_SHOWNA : SW_HIDE);
    ::InvalidateRect(m_upDown, nullptr, TRUE);
  }
}

void CAurIntSpinEdit::SetEnabled(bool enabled)
{
  CAurIntEdit::SetEnabled(enabled);
  UpdateSpinState();
}

void CAurIntSpinEdit::SetReadOnly(bool on)
{
  CAurIntEdit::SetReadOnly(on);
  UpdateSpinState();
}

void CAurIntSpinEdit::UpdateSpinState()
{
  if (!::IsWindow(m_upDown))
    return;
  ::EnableWindow(m_upDown, IsEnabled() && !IsReadOnly());
  ::InvalidateRect(m_upDown, nullptr, TRUE);
}

void CAurIntSpinEdit::ApplyStep()
{
  if (!::IsWindow(m_upDown))
    return;
  // A single entry from second 0 keeps the step the same however long the arrow is held.
  UDACCEL accel{0, static_cast<UINT>(m_step)};
  ::SendMessageW(m_upDown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
}

void CAurIntSpinEdit::OnCreated()
{
  CAurIntEdit::OnCreated();
  // UDS_NOTHOUSANDS is needed because the control writes the edit's text itself, and Parse refuses
  // separators as in "1,000".
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
  if (IsVisible())
    style |= WS_VISIBLE;
  m_upDown = ::CreateWindowExW(0, UPDOWN_CLASSW, L"", style, 0, 0, 0, 0, ::GetParent(m_hWnd), nullptr,
                               nullptr, nullptr);
  // The edit works on without its up-down; the other methods test the handle first.
  if (!m_upDown)
    return;
  ::SendMessageW(m_upDown, UDM_SETRANGE32, static_cast<WPARAM>(m_minimum), m_maximum);
  if (m_step != 1)
    ApplyStep();
  // The position is set after the range, which would otherwise clamp it, and before the buddy is
  // attached, so that it does not overwrite the edit's text.
  int position = 0;
  if (m_editText.empty() || !aur::ParseInteger(m_editText, position))
    position = 0;
  ::SendMessageW(m_upDown, UDM_SETPOS32, 0, position);
  aur::SetUpDownBuddy(m_upDown, m_hWnd);
  m_upDownWindow.SubclassWindow(m_upDown);
  UpdateSpinState();
}

void CAurIntSpinEdit::SetValue(int value)
{
  CAurIntEdit::SetValue(value);
  if (::IsWindow(m_upDown))
    ::SendMessageW(m_upDown, UDM_SETPOS32, 0, value);
}

void CAurIntSpinEdit::SetRange(int minimum, int maximum)
{
  CAurIntEdit::SetRange(minimum, maximum);
  // Before creation the stored limits are enough, as OnCreated passes them on; the step works the
  // same way.
  if (::IsWindow(m_upDown))
    ::SendMessageW(m_upDown, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
}

void CAurIntSpinEdit::SetStep(int step)
{
  if (step == m_step)
    return;
  m_step = step;
  ApplyStep();
}

void CAurIntSpinEdit::Measure()
{
  CAurIntEdit::Measure();
  m_desiredWidth += 13;
}

void CAurIntSpinEdit::Arrange(const RECT &rect, int flags)
{
  RECT narrowed = rect;
  // Takes back the 13 that Measure added: 12 for the up-down and 1 as a gap. In a rectangle from 0
  // to 100 the edit ends at 87 and the up-down starts at 88.
  narrowed.right -= 13;
  CAurIntEdit::Arrange(narrowed, flags);
  if (!(flags & 1) && ::IsWindow(m_upDown))
    ::MoveWindow(m_upDown, rect.right - 12, rect.top, 12, rect.bottom - rect.top, TRUE);
}

LRESULT CAurIntSpinEdit::OnUpDownNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (!header || header->code != static_cast<UINT>(UDN_DELTAPOS)) {
    bHandled = FALSE;
    return 0;
  }
  if (!DeltaPos.HasHandlers())
    return 0;
  CUpDownArgs args(this, reinterpret_cast<const NMUPDOWN *>(lParam));
  DeltaPos.Raise(args);
  // A nonzero answer to UDN_DELTAPOS makes the control drop the step.
  return args.handled ? 1 : 0;
}
