// The "SysDateTimePick32" class: a date or a time shown in fields by a format (the locale's
// short or long date or time, or the caller's own such as "HH:mm:ss"). One field at a time has
// the focus; arrows move between fields and step the value, digits type it, and every change
// the user makes is told to the parent (DTN_DATETIMECHANGE). A date drops down a month
// calendar; DTS_UPDOWN shows an up-down control instead; DTS_SHOWNONE adds a check box that
// leaves the control without a value when cleared.
#include "calendar.h"
#include "commctrl.h"
#include "platform/controls/control_base.h"
#include "platform/controls/control_classes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace aur::platform::controls {

namespace {

using namespace date_time;

constexpr int kSpinId = 1;
// Sizes in pixels. Painting and hit testing both go through CheckRect and TextLeft, so a change
// here moves them together.
constexpr int kCheckSize = 13;
constexpr int kTextGap = 2;

// Where one field is drawn, in client coordinates. The rectangle is not cut to the control, so a
// long text can reach past the button.
struct FieldPlace
{
  size_t field;
  RECT rect;
};

// The state of one picker. While checked is false, value keeps the last date and time, so checking
// the box again brings it back. current is -1 or the index of an editable field.
struct PickerData : ControlCommon
{
  // Set in WM_CREATE before anything else, because the style tests and the layout helpers read it.
  HWND hwnd{nullptr};
  SYSTEMTIME value{};
  bool checked{true};
  std::wstring customFormat; // empty: the style's locale format
  std::vector<Field> fields;
  int current{-1};    // the index in fields of the field with the focus
  // Two-digit fields apply their digits to value at once and keep them here just to combine with
  // the next one. A year waits here until CommitTyping.
  std::wstring typed; // digits typed into the current field so far
  TimeRange range;
  // A child window, made in WM_CREATE when the style asks for it; null otherwise.
  HWND spin{nullptr};
  // Made at the first drop-down, then hidden and shown again until WM_DESTROY destroys it.
  HWND calendar{nullptr};
  // The font handle given by DTM_SETMCFONT; when null, the calendar uses the picker's own font.
  HFONT calendarFont{nullptr};
  // True while the calendar is shown. CloseCalendar returns at once when it is false, which stops
  // nested closes.
  bool dropped{false};
  bool focused{false};

  DWORD Style() const { return StyleOf(hwnd); }
  bool ShowNone() const { return (Style() & DTS_SHOWNONE) != 0; }
  bool UpDown() const { return (Style() & DTS_UPDOWN) != 0; }
};

std::wstring LocaleText(LCTYPE type, const wchar_t *fallback)
{
  wchar_t text[80] = {};
  // GetLocaleInfoW returns 0 on failure or when the text does not fit; an empty text also takes
  // the fallback, so the picker gets fields to show.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 80) > 0 && text[0])
    return text;
  return fallback;
}

// Picks the format from style bits that overlap. DTS_SHORTDATECENTURYFORMAT contains the bit of
// DTS_LONGDATEFORMAT, so it is compared as a full mask and tested first; otherwise it would show
// the long date. DTS_TIMEFORMAT contains the DTS_UPDOWN bit, so a time picker gets the up-down as
// well.
std::wstring StyleFormat(DWORD style)
{
  if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
    return LocaleText(LOCALE_STIMEFORMAT, L"h:mm:ss tt");
  if ((style & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT) {
    std::wstring format = LocaleText(LOCALE_SSHORTDATE, L"M/d/yyyy");
    const size_t at = format.find(L'y');
    // Widens the first run of y to four letters: M/d/yy has it at index 4 up to the end and
    // becomes M/d/yyyy. A format without a y is left alone.
    if (at != std::wstring::npos) {
      const size_t end = format.find_first_not_of(L'y', at);
      format.replace(at, (end == std::wstring::npos ? format.size() : end) - at, L"yyyy");
    }
    return format;
  }
  if (style & DTS_LONGDATEFORMAT)
    return LocaleText(LOCALE_SLONGDATE, L"dddd, MMMM d, yyyy");
  return LocaleText(LOCALE_SSHORTDATE, L"M/d/yyyy");
}

int FirstEditable(const PickerData &data)
{
  for (size_t i = 0; i < data.fields.size(); ++i)
    if (data.fields[i].Editable())
      return static_cast<int>(i);
  return -1;
}

// Rebuilds the fields after the format or style changed. The old index and typed digits belong to
// the old list, so the digits are dropped without being committed and the focus goes to the first
// editable field.
void ApplyFormat(PickerData &data)
{
  data.fields = ParseFormat(data.customFormat.empty() ? StyleFormat(data.Style()) : data.customFormat);
  data.typed.clear();
  data.current = FirstEditable(data);
  InvalidateRect(data.hwnd, nullptr, TRUE);
}

SYSTEMTIME Lowest(const PickerData &data)
{
  return data.range.Lowest();
}

SYSTEMTIME Highest(const PickerData &data)
{
  return data.range.Highest();
}

// Builds the text that WM_GETTEXT and WM_GETTEXTLENGTH report. PlaceFields and Paint make the same
// swap for a half-typed year, so the three must change together to keep text, widths and drawing
// in step.
std::wstring DisplayText(const PickerData &data)
{
  std::wstring text;
  for (size_t i = 0; i < data.fields.size(); ++i) {
    if (static_cast<int>(i) == data.current && !data.typed.empty() && data.fields[i].kind == FieldKind::Year)
      text += data.typed; // a year being typed shows its digits
    else
      text += FieldText(data.fields[i], data.value);
  }
  return text;
}

// Where things are: the check box, the text, and the button or the up-down at the right.
RECT CheckRect(const PickerData &data)
{
  RECT client{};
  GetClientRect(data.hwnd, &client);
  const int top = (client.bottom - kCheckSize) / 2;
  return {kTextGap, top, kTextGap + kCheckSize, top + kCheckSize};
}

RECT ButtonRect(const PickerData &data)
{
  RECT client{};
  GetClientRect(data.hwnd, &client);
  // An empty rectangle at the right edge, since the up-down child window stands there instead of a
  // button.
  if (data.UpDown())
    return {client.right, 0, client.right, client.bottom};
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  return {std::max<LONG>(0, client.right - width), 0, client.right, client.bottom};
}

int TextLeft(const PickerData &data)
{
  // With the check box, the text starts at 2 + 13 + 4 = 19 pixels.
  return data.ShowNone() ? kTextGap + kCheckSize + 4 : kTextGap;
}

// Lays the fields out from left to right, each starting where the last one ended. The caller must
// have selected the control's font into hdc, as the widths are measured with it; Paint and
// ButtonDown both do so through FontScope.
std::vector<FieldPlace> PlaceFields(const PickerData &data, HDC hdc)
{
  std::vector<FieldPlace> places;
  RECT client{};
  GetClientRect(data.hwnd, &client);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  const int top = std::max<int>(0, (client.bottom - tm.tmHeight) / 2);
  int x = TextLeft(data);
  for (size_t i = 0; i < data.fields.size(); ++i) {
    std::wstring text = FieldText(data.fields[i], data.value);
    if (static_cast<int>(i) == data.current && !data.typed.empty() && data.fields[i].kind == FieldKind::Year)
      text = data.typed;
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    places.push_back({i, {x, top, x + size.cx, top + tm.tmHeight}});
    x += size.cx;
  }
  return places;
}

void Paint(PickerData &data, HDC hdc)
{
  RECT client{};
  GetClientRect(data.hwnd, &client);
  const bool enabled = IsWindowEnabled(data.hwnd) != FALSE;
  FillRect(hdc, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  FontScope font(hdc, data.font);
  SetBkMode(hdc, TRANSPARENT);
  if (data.ShowNone()) {
    RECT box = CheckRect(data);
    DrawFrameControl(hdc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (data.checked ? DFCS_CHECKED : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
  }
  // A disabled or unchecked picker draws its text grey and marks no field.
  const bool live = enabled && data.checked;
  RECT textArea{TextLeft(data), 0, data.UpDown() ? client.right : ButtonRect(data).left, client.bottom};
  for (const FieldPlace &place : PlaceFields(data, hdc)) {
    const Field &field = data.fields[place.field];
    std::wstring text = FieldText(field, data.value);
    if (static_cast<int>(place.field) == data.current && !data.typed.empty() && field.kind == FieldKind::Year)
      text = data.typed;
    const bool marked = live && data.focused && static_cast<int>(place.field) == data.current;
    RECT rect = place.rect;
    // Just the highlight is cut to the text area. The text keeps its own origin and is clipped by
    // ExtTextOutW, so a partly hidden field does not shift.
    IntersectRect(&rect, &rect, &textArea);
    if (marked)
      FillRect(hdc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(marked ? COLOR_HIGHLIGHTTEXT : live ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    ExtTextOutW(hdc, place.rect.left, place.rect.top, ETO_CLIPPED, &textArea, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
  }
  if (!data.UpDown()) {
    RECT button = ButtonRect(data);
    DrawFrameControl(hdc, &button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (data.dropped ? DFCS_PUSHED | DFCS_FLAT : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
  }
}

// Tells the parent the current state. With the box cleared the flag is GDT_NONE, though st still
// carries the kept value.
void NotifyChange(PickerData &data)
{
  NMDATETIMECHANGE nm{};
  nm.dwFlags = data.checked ? GDT_VALID : GDT_NONE;
  nm.st = data.value;
  NotifyParent(data.hwnd, nm.nmhdr, DTN_DATETIMECHANGE);
}

// A change the user made: kept inside the range, shown, and told when it changed anything.
void UserChange(PickerData &data, SYSTEMTIME next)
{
  next = Clamp(Normalised(next), Lowest(data), Highest(data));
  // Repaints before the comparison, because typed digits may have changed the display even when
  // the value stays the same.
  InvalidateRect(data.hwnd, nullptr, TRUE);
  if (Compare(next, data.value) == 0)
    return;
  // Stored before the parent is told, so a parent that asks back with DTM_GETSYSTEMTIME gets the
  // new value.
  data.value = next;
  NotifyChange(data);
}

// A year typed with fewer than four digits is taken when the field is left: two digits
// fall in 1950-2049.
void CommitTyping(PickerData &data)
{
  if (data.typed.empty())
    return;
  // Empties typed before the parent can be told. If its handler takes the focus away, WM_KILLFOCUS
  // calls this again and finds nothing left to commit.
  const std::wstring typed = std::exchange(data.typed, std::wstring());
  // Digits in other fields were applied as they were typed, so dropping them is enough.
  if (data.current < 0 || data.fields[static_cast<size_t>(data.current)].kind != FieldKind::Year)
    return;
  // TypeDigit adds nothing but digits and commits at the fourth, so the number is short and stoi
  // can read it.
  int year = std::stoi(typed);
  // 49 becomes 2049 and 50 becomes 1950. Three digits are taken as they stand, so 202 falls below
  // 1601 and is discarded, and the old year shows again.
  if (typed.size() <= 2)
    year += year < 50 ? 2000 : 1900;
  if (year >= kFirstYear && year <= kLastYear)
    UserChange(data, WithField(FieldKind::Year, data.value, year));
  InvalidateRect(data.hwnd, nullptr, TRUE);
}

// Moves the focus left (-1) or right (1), passing over literals and day names and wrapping at the
// ends. A typed year is committed first, since it belongs to the field being left.
void MoveField(PickerData &data, int direction)
{
  CommitTyping(data);
  const int count = static_cast<int>(data.fields.size());
  if (data.current < 0 || count == 0)
    return;
  for (int step = 1; step <= count; ++step) {
    // In M/d/yyyy the editable indexes are 0, 2 and 4. Right from 4 tries 5 % 5 = 0, the month;
    // left from 0 gives (-1 % 5 + 5) % 5 = 4, the year. The last step comes back to the start, so
    // a single editable field keeps the focus.
    const int at = ((data.current + direction * step) % count + count) % count;
    if (data.fields[static_cast<size_t>(at)].Editable()) {
      data.current = at;
      break;
    }
  }
  InvalidateRect(data.hwnd, nullptr, TRUE);
}

FieldKind CurrentKind(const PickerData &data)
{
  // Literal stands for no field at all; TypeDigit refuses it for that reason.
  return data.current >= 0 ? data.fields[static_cast<size_t>(data.current)].kind : FieldKind::Literal;
}

void Step(PickerData &data, int delta)
{
  // Commits first, so the step starts from the typed year: 25 followed by Up gives 2026.
  CommitTyping(data);
  if (data.current < 0 || !data.checked)
    return;
  UserChange(data, StepField(CurrentKind(data), data.value, delta));
}

// Applies one digit to the current field. A year is collected and committed at its fourth digit;
// the other numeric fields change with the first digit already, so the parent can be told twice
// for a two-digit entry.
void TypeDigit(PickerData &data, wchar_t digit)
{
  const FieldKind kind = CurrentKind(data);
  if (kind == FieldKind::Literal || kind == FieldKind::AmPm || !data.checked)
    return;
  if (kind == FieldKind::Year) {
    data.typed += digit;
    if (data.typed.size() >= 4)
      CommitTyping(data);
    InvalidateRect(data.hwnd, nullptr, TRUE);
    return;
  }
  // Two digits at most; a digit that would go past the field's highest value starts again.
  const int high = FieldMaximum(kind, data.value);
  std::wstring next = data.typed + digit;
  // For a month, 1 then 2 makes 12, while 1 then 5 would make 15, past 12, so 5 starts afresh and
  // the month becomes 5.
  if (next.size() > 2 || std::stoi(next) > high)
    next = std::wstring(1, digit);
  data.typed = next;
  const int value = std::stoi(next);
  // A leading 0 is below the minimum of a month or day, so it waits in typed without changing the
  // value; a 7 after it makes 07 and sets 7.
  if (value >= FieldMinimum(kind))
    UserChange(data, WithField(kind, data.value, value));
  // Nothing more can follow: the next digit starts the field again.
  if (next.size() == 2 || value * 10 > high)
    data.typed.clear();
}

// Handles typed characters: digits go to TypeDigit, a and p set the half of the day, and a
// separator moves on. In M/d/yyyy a slash typed in the month goes to the day.
void Char(PickerData &data, wchar_t c)
{
  if (c >= L'0' && c <= L'9') {
    TypeDigit(data, c);
    return;
  }
  if (!data.checked)
    return;
  const FieldKind kind = CurrentKind(data);
  if (kind == FieldKind::AmPm && (c == L'a' || c == L'A' || c == L'p' || c == L'P')) {
    UserChange(data, WithField(kind, data.value, (c == L'p' || c == L'P') ? 1 : 0));
    return;
  }
  // The separator after the field moves on to the next one.
  const size_t after = static_cast<size_t>(data.current) + 1;
  // The index test comes first: with current at -1, after is 0 and would name the first field. A
  // match anywhere in the literal counts, so after ", " either the comma or the space works.
  if (data.current >= 0 && after < data.fields.size() && data.fields[after].kind == FieldKind::Literal &&
      data.fields[after].literal.find(c) != std::wstring::npos)
    MoveField(data, 1);
}

// The user's change of the check box. Typed digits are committed while the old state still holds,
// and the parent is told just when the state changes.
void SetChecked(PickerData &data, bool checked)
{
  CommitTyping(data);
  if (data.checked == checked)
    return;
  data.checked = checked;
  InvalidateRect(data.hwnd, nullptr, TRUE);
  // The up-down works only while there is a value to step and the picker itself is enabled.
  if (data.spin)
    EnableWindow(data.spin, checked && IsWindowEnabled(data.hwnd));
  NotifyChange(data);
}

// --- The drop-down calendar

void CloseCalendar(PickerData &data, bool take)
{
  if (!data.dropped)
    return;
  // Cleared first because releasing the capture below can bring NM_RELEASEDCAPTURE back through
  // WM_NOTIFY, which calls this function again.
  data.dropped = false;
  SYSTEMTIME picked{};
  const bool have = take && SendMessageW(data.calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&picked));
  if (GetCapture() == data.calendar)
    ReleaseCapture();
  // Hidden, not destroyed: this may run inside the calendar's own click.
  ShowWindow(data.calendar, SW_HIDE);
  InvalidateRect(data.hwnd, nullptr, TRUE);
  NMHDR hdr{};
  NotifyParent(data.hwnd, hdr, DTN_CLOSEUP);
  if (have && IsWindow(data.hwnd)) {
    // The calendar supplies just the date; the time of day stays as it was.
    SYSTEMTIME next = data.value;
    next.wYear = picked.wYear;
    next.wMonth = picked.wMonth;
    next.wDay = picked.wDay;
    // Going from no value to a value is a change even when the date is the same, and UserChange
    // would stay silent then, so the parent is told directly.
    if (!data.checked) {
      data.checked = true;
      data.value = next;
      NotifyChange(data);
    } else {
      UserChange(data, next);
    }
  }
}

// Brings the calendar up to date, places it and shows it. Font, range and selection are sent at
// each opening, so changes made while it was closed take effect here.
void OpenCalendar(PickerData &data)
{
  if (data.dropped || data.UpDown() || !IsWindowEnabled(data.hwnd))
    return;
  // Takes over a half-typed year, so the calendar opens on the date the user meant.
  CommitTyping(data);
  if (GetFocus() != data.hwnd)
    SetFocus(data.hwnd);
  if (!data.calendar)
    data.calendar = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MONTHCAL_CLASSW, L"",
                                    WS_POPUP | WS_BORDER, 0, 0, 0, 0, data.hwnd, nullptr, nullptr, data.hwnd);
  if (!data.calendar)
    return;
  // The font goes first because the size asked for below depends on it.
  SendMessageW(data.calendar, WM_SETFONT,
               reinterpret_cast<WPARAM>(data.calendarFont ? data.calendarFont : data.font), FALSE);
  SYSTEMTIME range[2] = {data.range.low, data.range.high};
  // The range is set before the selection, so the date is judged by the current limits and not by
  // those of an earlier opening.
  SendMessageW(data.calendar, MCM_SETRANGE, data.range.flags, reinterpret_cast<LPARAM>(range));
  SendMessageW(data.calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&data.value));
  RECT need{};
  SendMessageW(data.calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
  RECT window{};
  GetWindowRect(data.hwnd, &window);
  // Adds one pixel on each side for the WS_BORDER frame.
  const int width = need.right + 2, height = need.bottom + 2;
  int left = (data.Style() & DTS_RIGHTALIGN) ? window.right - width : window.left;
  int top = window.bottom;
  // Opens above the picker when there is no room below, but just if the whole calendar fits there;
  // otherwise it stays below.
  if (top + height > GetSystemMetrics(SM_CYSCREEN) && window.top - height >= 0)
    top = window.top - height;
  // On a screen 1920 wide, a calendar of 200 at 1800 moves to 1720. The max comes last, so the
  // left edge stays visible if the calendar is wider than the screen.
  left = std::max(0, std::min(left, GetSystemMetrics(SM_CXSCREEN) - width));
  NMHDR hdr{};
  NotifyParent(data.hwnd, hdr, DTN_DROPDOWN);
  if (!IsWindow(data.hwnd) || !data.calendar)
    return;
  // Shown without activation, so the focus and the keys stay with the picker. Losing the focus
  // would close the calendar at once through WM_KILLFOCUS.
  SetWindowPos(data.calendar, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  data.dropped = true;
  // Clicks outside the calendar now reach it too; when it reports NM_RELEASEDCAPTURE, WM_NOTIFY
  // closes it without taking a date.
  SetCapture(data.calendar);
  InvalidateRect(data.hwnd, nullptr, TRUE);
}

// alt is true for WM_SYSKEYDOWN, which PickerProc passes on for Up and Down alone. An open
// calendar comes first: Enter, F4 and Alt with an arrow take its date, Esc leaves the value, and
// other keys are forwarded to it because the picker holds the focus.
void KeyDown(PickerData &data, UINT vk, bool alt)
{
  if (data.dropped) {
    if (vk == VK_RETURN || (alt && (vk == VK_UP || vk == VK_DOWN)) || vk == VK_F4)
      CloseCalendar(data, true);
    else if (vk == VK_ESCAPE)
      CloseCalendar(data, false);
    else
      SendMessageW(data.calendar, WM_KEYDOWN, vk, 0);
    return;
  }
  if ((vk == VK_F4 && !alt) || (alt && vk == VK_DOWN)) {
    OpenCalendar(data);
    return;
  }
  // Alt+Up with the calendar closed ends here and does not step the field.
  if (alt)
    return;
  switch (vk) {
  case VK_LEFT:
    MoveField(data, -1);
    break;
  case VK_RIGHT:
    MoveField(data, 1);
    break;
  case VK_UP:
    Step(data, 1);
    break;
  case VK_DOWN:
    Step(data, -1);
    break;
  case VK_HOME:
  case VK_END:
    CommitTyping(data);
    if (data.current >= 0 && data.checked) {
      const FieldKind kind = CurrentKind(data);
      // The field's own limit is asked for and UserChange then clips to the range, so End in the
      // year stops at the highest date allowed.
      UserChange(data, WithField(kind, data.value,
                                 vk == VK_HOME ? FieldMinimum(kind) : FieldMaximum(kind, data.value)));
    }
    break;
  case VK_SPACE:
    if (data.ShowNone())
      SetChecked(data, !data.checked);
    break;
  default:
    break;
  }
}

void ButtonDown(PickerData &data, POINT point)
{
  if (GetFocus() != data.hwnd)
    SetFocus(data.hwnd);
  if (!IsWindow(data.hwnd))
    return;
  // Tested before the button, so a click there closes an open calendar instead of opening it
  // again.
  if (data.dropped) {
    CloseCalendar(data, false);
    return;
  }
  const RECT check = CheckRect(data);
  if (data.ShowNone() && PtInRect(&check, point)) {
    SetChecked(data, !data.checked);
    return;
  }
  const RECT button = ButtonRect(data);
  if (!data.UpDown() && PtInRect(&button, point)) {
    OpenCalendar(data);
    return;
  }
  // Committed before measuring: a year typed as 20 is narrower than 2020, and the fields after it
  // would be placed wrongly.
  CommitTyping(data);
  HDC hdc = GetDC(data.hwnd);
  std::vector<FieldPlace> places;
  {
    FontScope font(hdc, data.font);
    places = PlaceFields(data, hdc);
  }
  ReleaseDC(data.hwnd, hdc);
  // The field under the click, or the nearest editable one to its left.
  int chosen = -1;
  // The places run from left to right, so the last match is the nearest. A click on the first
  // slash of M/d/yyyy picks the month.
  for (const FieldPlace &place : places)
    if (data.fields[place.field].Editable() && place.rect.left <= point.x)
      chosen = static_cast<int>(place.field);
  if (chosen < 0)
    chosen = FirstEditable(data);
  if (chosen >= 0 && chosen != data.current) {
    data.current = chosen;
    InvalidateRect(data.hwnd, nullptr, TRUE);
  }
}

// Keeps the up-down at the right edge, as wide as a scroll bar and as high as the client area. It
// is created with no size, so WM_CREATE calls this once and WM_SIZE repeats it.
void Layout(PickerData &data)
{
  if (!data.spin)
    return;
  RECT client{};
  GetClientRect(data.hwnd, &client);
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  SetWindowPos(data.spin, nullptr, client.right - width, 0, width, client.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets the value for the program, without the change notice a user's action sends. Clearing it
// needs DTS_SHOWNONE, as there is no empty state without the check box.
LRESULT SetTime(PickerData &data, WPARAM flag, const SYSTEMTIME *st)
{
  if (flag == GDT_NONE) {
    if (!data.ShowNone())
      return FALSE;
    CommitTyping(data);
    data.checked = false;
    InvalidateRect(data.hwnd, nullptr, TRUE);
    return TRUE;
  }
  // The parts are checked before Normalised, since the weekday calculation expects a real date.
  if (flag != GDT_VALID || !st || !IsValidTime(*st))
    return FALSE;
  const SYSTEMTIME next = Normalised(*st);
  // A date outside the range is refused and nothing changes, unlike a user's change, which
  // UserChange clips.
  if (Compare(next, Lowest(data)) < 0 || Compare(next, Highest(data)) > 0)
    return FALSE;
  data.typed.clear();
  data.value = next;
  data.checked = true;
  if (data.calendar)
    SendMessageW(data.calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&data.value));
  InvalidateRect(data.hwnd, nullptr, TRUE);
  return TRUE;
}

LRESULT SetRange(PickerData &data, WPARAM flags, const SYSTEMTIME *range)
{
  if (!data.range.Set(flags, range, false))
    return FALSE;
  // The old value may now lie outside, so it is clipped; the parent is not told, as this is the
  // program's own change.
  data.value = Clamp(data.value, Lowest(data), Highest(data));
  InvalidateRect(data.hwnd, nullptr, TRUE);
  return TRUE;
}

LRESULT CALLBACK PickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  PickerData *data = nullptr;
  LRESULT result = 0;
  // True means the message is answered with result. WM_SETFONT can end here too, so the repaint
  // with the new font is asked for inside; data is tested because it can still be null at this
  // point. The cases below use it untested.
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result)) {
    if (message == WM_SETFONT && data)
      InvalidateRect(hwnd, nullptr, TRUE);
    return result;
  }
  switch (message) {
  case WM_CREATE: {
    data->hwnd = hwnd;
    // The classic picker always has the sunken edge of a field.
    SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // A changed frame style shows after SWP_FRAMECHANGED makes the window compute its frame again;
    // the other flags leave position, size and order alone.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    GetLocalTime(&data->value);
    data->value = Normalised(data->value);
    ApplyFormat(*data);
    if (data->UpDown()) {
      data->spin = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSpinId)), nullptr, nullptr);
      // Wide limits around 0 leave room in both directions. WM_NOTIFY refuses the moves, so the
      // position does not run into an end.
      SendMessageW(data->spin, UDM_SETRANGE32, static_cast<WPARAM>(-1000), 1000);
      Layout(*data);
    }
    return 0;
  }
  case WM_DESTROY:
    if (data->calendar) {
      // dropped and calendar are cleared before the window goes, so a notice sent during its
      // destruction finds no calendar and closes nothing.
      data->dropped = false;
      DestroyWindow(std::exchange(data->calendar, nullptr));
    }
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(*data, hdc); });
    return 0;
  case WM_ERASEBKGND:
    // Paint fills the whole client area, so erasing first would just flicker.
    return 1;
  case WM_SIZE:
    Layout(*data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_STYLECHANGED:
    // The style decides the format just while the program has not set its own.
    if (data->customFormat.empty())
      ApplyFormat(*data);
    return 0;
  case WM_GETDLGCODE:
    // While the calendar is down, Enter and Esc close it rather than the dialog.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (data->dropped ? DLGC_WANTALLKEYS : 0);
  case WM_SETFOCUS:
    data->focused = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_KILLFOCUS:
    // Leaving the control commits a half-typed year, and an open calendar closes without its date
    // being taken.
    CommitTyping(*data);
    data->focused = false;
    if (data->dropped)
      CloseCalendar(*data, false);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    // Other Alt combinations go to the default handling, so Alt+F4 and menu keys keep working.
    if (message == WM_SYSKEYDOWN && wParam != VK_DOWN && wParam != VK_UP)
      return DefWindowProcW(hwnd, message, wParam, lParam);
    KeyDown(*data, static_cast<UINT>(wParam), message == WM_SYSKEYDOWN);
    return 0;
  case WM_CHAR:
    Char(*data, static_cast<wchar_t>(wParam));
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    ButtonDown(*data, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_ENABLE:
    // Enabling the picker leaves the up-down disabled while the box is cleared, the rule
    // SetChecked also keeps.
    if (data->spin)
      EnableWindow(data->spin, wParam && data->checked);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_NOTIFY: {
    const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
    if (!hdr)
      return 0;
    if (hdr->hwndFrom == data->spin && hdr->code == UDN_DELTAPOS) {
      if (GetFocus() != hwnd)
        SetFocus(hwnd);
      const auto *nm = reinterpret_cast<const NMUPDOWN *>(lParam);
      // Just the sign counts, so one notice is one step however large iDelta has grown.
      Step(*data, nm->iDelta > 0 ? 1 : -1);
      return TRUE; // the up-down keeps no position of its own
    }
    // The second test matters before the first drop-down, when calendar is null and a notice with
    // a null hwndFrom would match it.
    if (hdr->hwndFrom == data->calendar && data->calendar) {
      if (hdr->code == MCN_SELECT)
        CloseCalendar(*data, true);
      else if (hdr->code == NM_RELEASEDCAPTURE)
        CloseCalendar(*data, false);
    }
    return 0;
  }
  case WM_GETTEXT: {
    auto *buffer = reinterpret_cast<WCHAR *>(lParam);
    if (!buffer || wParam == 0)
      return 0;
    const std::wstring text = DisplayText(*data);
    // wParam counts the terminator: a buffer of 5 takes 4 characters and the zero. The zero size
    // was refused above, so the subtraction does not wrap.
    const size_t count = std::min(static_cast<size_t>(wParam) - 1, text.size());
    text.copy(buffer, count);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
  }
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(DisplayText(*data).size());
  case DTM_GETSYSTEMTIME: {
    auto *out = reinterpret_cast<SYSTEMTIME *>(lParam);
    if (!out)
      return GDT_ERROR;
    // Without a value the caller's structure is left untouched. A half-typed year is not included
    // in what is returned.
    if (!data->checked)
      return GDT_NONE;
    *out = data->value;
    return GDT_VALID;
  }
  case DTM_SETSYSTEMTIME:
    return SetTime(*data, wParam, reinterpret_cast<const SYSTEMTIME *>(lParam));
  case DTM_GETRANGE:
    return static_cast<LRESULT>(data->range.Get(reinterpret_cast<SYSTEMTIME *>(lParam)));
  case DTM_SETRANGE:
    return SetRange(*data, wParam, reinterpret_cast<const SYSTEMTIME *>(lParam));
  case DTM_SETFORMATW:
    // A null or empty format goes back to the locale's format for the style.
    data->customFormat = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
    ApplyFormat(*data);
    return TRUE;
  case DTM_GETMONTHCAL:
    // The window lives on while hidden, but its handle is given out just while it is dropped down.
    return reinterpret_cast<LRESULT>(data->dropped ? data->calendar : nullptr);
  case DTM_CLOSEMONTHCAL:
    CloseCalendar(*data, false);
    return 0;
  case DTM_SETMCFONT:
    // Kept for a calendar made later and sent on to one that exists. The handle is stored as given
    // and is not deleted here.
    data->calendarFont = reinterpret_cast<HFONT>(wParam);
    if (data->calendar)
      SendMessageW(data->calendar, WM_SETFONT, wParam, lParam);
    return 0;
  case DTM_GETMCFONT:
    return reinterpret_cast<LRESULT>(data->calendarFont);
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

} // namespace

void RegisterDateTimePickerClass()
{
  ControlClass cls;
  cls.name = DATETIMEPICK_CLASSW;
  cls.proc = PickerProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
