// The date and time picker and its month calendar: the calendar arithmetic and the formats,
// fields edited by real keys and by the up-down, the calendar dropped down by Alt+Down and by
// a click and closed by Enter, a click on a day, Esc and a click outside; the check box of
// DTS_SHOWNONE; out-of-range and malformed times refused; pictures of both modes.
#include "control_test_parent.h"
#include "platform/controls/date_time/calendar.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <atlctrls.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace aur::testing;
namespace dt = aur::platform::controls::date_time;

// The parts are cast to WORD without a check, so impossible values such as month 13 or year 10000
// reach the code under test as they are. The weekday and the milliseconds stay zero, which means a
// correct wDayOfWeek read back later was worked out by the control.
SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  return st;
}

// Returns the picker's window text, which is how the tests read the fields as the user sees them.
// The buffer holds 127 characters and the terminator; a longer text would be cut.
std::wstring Shown(HWND hwnd)
{
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return text;
}

TEST(CalendarTest, DatesAndFormats)
{
  // The three February cases cover the leap year rule: 2024 divides by 4, 1900 divides by 100 but
  // not by 400, and 2000 divides by 400.
  EXPECT_EQ(dt::DaysInMonth(2024, 2), 29);
  EXPECT_EQ(dt::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(dt::DaysInMonth(2000, 2), 29);
  // A month that does not exist answers 0 days instead of failing.
  EXPECT_EQ(dt::DaysInMonth(2023, 13), 0);
  EXPECT_EQ(dt::DayOfWeek(2024, 3, 1), 5); // a Friday
  EXPECT_EQ(dt::DayOfWeek(1601, 1, 1), 1); // a Monday
  EXPECT_EQ(dt::DayOfWeek(9999, 12, 31), 5);

  // January 31 plus one month would be February 31, so the day is cut to the last one of the new
  // month, 29 in 2024.
  const SYSTEMTIME feb = dt::AddMonths(Time(2024, 1, 31), 1);
  EXPECT_EQ(feb.wMonth, 2);
  EXPECT_EQ(feb.wDay, 29);
  const SYSTEMTIME next = dt::AddDays(Time(2023, 12, 31), 1);
  EXPECT_EQ(next.wYear, 2024);
  EXPECT_EQ(next.wDay, 1);
  // Five days after December 30, 9999 would fall in the year 10000; the result stops at December
  // 31 instead.
  EXPECT_EQ(dt::AddDays(Time(9999, 12, 30), 5).wDay, 31) << "kept inside the supported years";

  // Each row pairs a format with the text it must give. Hour 0 shows as 12 with AM and hour 13 as
  // 1 with P. In the last row a doubled quote inside a quoted part stands for one quote, and a
  // pair outside quotes gives a lone quote at the end.
  struct Case
  {
    const wchar_t *format;
    SYSTEMTIME time;
    const wchar_t *text;
  } cases[] = {
      {L"HH:mm:ss", Time(2024, 3, 1, 7, 5, 9), L"07:05:09"},
      {L"h:mm tt", Time(2024, 3, 1, 0, 30), L"12:30 AM"},
      {L"h:mm t", Time(2024, 3, 1, 13, 30), L"1:30 P"},
      {L"dddd, MMMM d, yyyy", Time(2024, 3, 1), L"Friday, March 1, 2024"},
      {L"ddd dd MMM yy", Time(2009, 11, 8), L"Sun 08 Nov 09"},
      {L"'Day' d 'o''clock' ''", Time(2024, 3, 4), L"Day 4 o'clock '"},
  };
  for (const Case &c : cases) {
    std::wstring text;
    // The text is the fields' texts joined in order. Literal parts such as the colon come out of
    // ParseFormat as fields too, or they would be lacking from the result.
    for (const dt::Field &field : dt::ParseFormat(c.format))
      text += dt::FieldText(field, c.time);
    EXPECT_EQ(text, c.text) << c.format;
  }

  // Stepping wraps inside the field; a month change cuts the day.
  EXPECT_EQ(dt::StepField(dt::FieldKind::Hour24, Time(2024, 1, 1, 23), 1).wHour, 0);
  // Day 1 stepped down wraps to the last day of that month, here 29, and does not go back to
  // January.
  EXPECT_EQ(dt::StepField(dt::FieldKind::Day, Time(2024, 2, 1), -1).wDay, 29);
  // December steps to January with the year still 2024, because a step carries nothing into the
  // next field.
  EXPECT_EQ(dt::StepField(dt::FieldKind::Month, Time(2024, 12, 5), 1).wMonth, 1);
  EXPECT_EQ(dt::StepField(dt::FieldKind::Month, Time(2024, 12, 5), 1).wYear, 2024);
  EXPECT_EQ(dt::WithField(dt::FieldKind::Month, Time(2023, 3, 31), 2).wDay, 28);
  // Stepping AM/PM moves the hour by twelve: 9 becomes 21.
  EXPECT_EQ(dt::StepField(dt::FieldKind::AmPm, Time(2024, 1, 1, 9), 1).wHour, 21);
}

// Each test gets a new fixture and so a new parent window with an empty record of messages. The
// pickers are children of that parent, which is why their WM_NOTIFY messages can be counted there.
class DateTimeTest : public ::testing::Test
{
protected:
  HWND Add(DWORD style, RECT r = {10, 10, 190, 34}, int id = 7)
  {
    HWND picker = parent.Add(DATETIMEPICK_CLASSW, L"", WS_TABSTOP | style, r, id);
    // Messages left over from the creation are handled here, before a test sends its own input.
    PumpUntilIdle();
    return picker;
  }
  // The DTN_DATETIMECHANGE notifications heard so far.
  size_t Changes() const
  {
    size_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise. The fixture does not clear the records,
    // so the count runs from the start of the test and later checks need a total or a saved
    // baseline.
    for (const auto &r : parent.Records(WM_NOTIFY))
      count += r.code == DTN_DATETIMECHANGE;
    return count;
  }
  // Answers whether the code arrived at some time in the test. A second drop-down cannot be told
  // from the first one this way.
  bool Heard(UINT code) const
  {
    for (const auto &r : parent.Records(WM_NOTIFY))
      if (r.code == code)
        return true;
    return false;
  }
  // Pumping after the key matters: the injected input has to be read and dispatched before the
  // picker's state is checked.
  void Press(UINT vk, std::initializer_list<UINT> modifiers = {})
  {
    PressKey(vk, modifiers);
    PumpUntilIdle();
  }
  // Also checks that the picker holds a value, so it does not suit one cleared with GDT_NONE. The
  // failed check would not stop the test.
  SYSTEMTIME Value(HWND picker)
  {
    SYSTEMTIME st{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
    return st;
  }

  aur::test::CControlTestParent parent;
};

TEST_F(DateTimeTest, TimeFieldsEditedByKeysAndTheUpDown)
{
  WTL::CDateTimePickerCtrl picker = Add(DTS_TIMEFORMAT);
  ASSERT_TRUE(picker.SetFormat(L"HH:mm:ss"));
  // Hours, minutes and seconds all stand at or near their top, so a step that carried into the
  // next field would show at once.
  SYSTEMTIME start = Time(2024, 6, 30, 23, 59, 58);
  ASSERT_TRUE(picker.SetSystemTime(GDT_VALID, &start));
  EXPECT_EQ(Shown(picker), L"23:59:58");
  EXPECT_EQ(Changes(), 0u) << "a value set by the program is not told";

  Click(picker, POINT{6, 12}); // on the hours
  PumpUntilIdle();
  EXPECT_EQ(GetFocus(), picker.m_hWnd);
  Press(VK_UP);
  EXPECT_EQ(Shown(picker), L"00:59:58") << "the hour wraps inside its field";
  // A carry from 23 to 0 would have moved the date on to July 1.
  EXPECT_EQ(Value(picker).wDay, 30) << "and leaves the date alone";
  EXPECT_EQ(Changes(), 1u);

  Press(VK_RIGHT);
  // The second digit completes the minutes as 45, so the 7 typed next starts afresh and gives 07,
  // not 57.
  TypeText(L"45");
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"00:45:58");
  TypeText(L"7");
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"00:07:58") << "a third digit starts the field again";
  // The colon ends the minutes after one digit and moves the focus to the seconds, where End picks
  // the largest value, 59.
  TypeText(L":");
  PumpUntilIdle();
  Press(VK_END);
  EXPECT_EQ(Shown(picker), L"00:07:59") << "the separator moved on to the seconds";
  Press(VK_RIGHT);
  Press(VK_RIGHT);
  Press(VK_DOWN);
  EXPECT_EQ(Shown(picker), L"00:06:59") << "Right wraps round to the hours and on to the minutes";

  // The up-down at the right steps the field with the focus.
  HWND spin = FindWindowExW(picker, nullptr, UPDOWN_CLASSW, nullptr);
  ASSERT_NE(spin, nullptr);
  // The control is split into an upper and a lower half: a quarter of the height hits the up
  // arrow, three quarters the down arrow.
  RECT box{};
  GetClientRect(spin, &box);
  // The keys above already caused notifications, so the clicks are counted from this baseline.
  const size_t before = Changes();
  Click(spin, POINT{box.right / 2, box.bottom / 4});
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"00:07:59");
  Click(spin, POINT{box.right / 2, box.bottom * 3 / 4});
  Click(spin, POINT{box.right / 2, box.bottom * 3 / 4});
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"00:05:59");
  // One click up and two down make three notifications, taking the minutes from 06 to 07 and then
  // to 05.
  EXPECT_EQ(Changes(), before + 3);
  EXPECT_TRUE(CaptureWindowToPng(picker, ArtifactPath("date_time_time_mode")));
}

TEST_F(DateTimeTest, DateFieldsKeepADayOfTheMonth)
{
  WTL::CDateTimePickerCtrl picker = Add(0);
  picker.SetFormat(L"yyyy-MM-dd");
  SYSTEMTIME start = Time(2024, 1, 31, 10, 20, 30);
  picker.SetSystemTime(GDT_VALID, &start);
  SetFocus(picker);
  PumpUntilIdle();
  // The focus starts on the year, so Right reaches the month. Up then turns January 31 into
  // February, whose last day in 2024 is 29.
  Press(VK_RIGHT);
  Press(VK_UP);
  EXPECT_EQ(Shown(picker), L"2024-02-29");
  const SYSTEMTIME value = Value(picker);
  // February 29, 2024 was a Thursday. The start value carried weekday 0, so the picker computed
  // this one.
  EXPECT_EQ(value.wDayOfWeek, 4);
  EXPECT_EQ(value.wHour, 10) << "the time of day is kept in date mode";

  Press(VK_LEFT);
  TypeText(L"19");
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"19-02-29") << "a year being typed shows its digits";
  // An unfinished year is shown but not yet stored; the value keeps 2024 until the field is
  // complete or left.
  EXPECT_EQ(Value(picker).wYear, 2024);
  TypeText(L"99");
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"1999-02-28") << "Feb 29 does not exist in 1999";
  TypeText(L"23");
  // Leaving the field ends the year after two digits, and 23 is read as 2023.
  Press(VK_RIGHT);
  EXPECT_EQ(Value(picker).wYear, 2023) << "two digits fall in 1950-2049";
}

TEST_F(DateTimeTest, TheCalendarDropsDownAndPicks)
{
  WTL::CDateTimePickerCtrl picker = Add(0, {10, 10, 190, 34});
  picker.SetFormat(L"yyyy-MM-dd");
  SYSTEMTIME start = Time(2024, 2, 28);
  picker.SetSystemTime(GDT_VALID, &start);
  SetFocus(picker);
  PumpUntilIdle();

  Press(VK_DOWN, {VK_MENU});
  // GetMonthCal gives a null handle while no calendar is open, so the test uses it to tell open
  // from closed.
  WTL::CMonthCalendarCtrl calendar = picker.GetMonthCal();
  ASSERT_NE(calendar.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(calendar));
  EXPECT_TRUE(Heard(DTN_DROPDOWN));
  EXPECT_TRUE(CaptureWindowToPng(calendar, ArtifactPath("date_time_calendar")));
  // Two days to the right of February 28, 2024 pass the leap day and land on March 1.
  Press(VK_RIGHT);
  Press(VK_RIGHT);
  EXPECT_EQ(Value(picker).wDay, 28) << "moving in the calendar changes nothing yet";
  SYSTEMTIME shown{};
  calendar.GetCurSel(&shown);
  EXPECT_EQ(shown.wMonth, 3);
  EXPECT_EQ(shown.wDay, 1);
  Press(VK_RETURN);
  EXPECT_EQ(picker.GetMonthCal(), nullptr);
  EXPECT_TRUE(Heard(DTN_CLOSEUP));
  EXPECT_EQ(Shown(picker), L"2024-03-01");
  EXPECT_EQ(Changes(), 1u);

  // A click on the button drops it down; a click on a day picks that day.
  RECT client{};
  GetClientRect(picker, &client);
  // Five pixels in from the right edge is on the drop-down button, away from the date fields.
  Click(picker, POINT{client.right - 5, client.bottom / 2});
  PumpUntilIdle();
  calendar = picker.GetMonthCal();
  ASSERT_NE(calendar.m_hWnd, nullptr);
  RECT area{};
  GetClientRect(calendar, &area);
  // A negative x means that the day has not been found yet; both loops end as soon as it is set.
  POINT day15{-1, -1};
  // The place of a day depends on the font and layout, so the client area is probed every two
  // pixels with MCM_HITTEST. The first point that reports day 15 is moved four pixels inward, off
  // the cell's edge, before the click.
  for (int y = 0; y < area.bottom && day15.x < 0; y += 2)
    for (int x = 0; x < area.right && day15.x < 0; x += 2) {
      MCHITTESTINFO info{};
      info.cbSize = sizeof(info);
      info.pt = {x, y};
      if (SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)) == MCHT_CALENDARDATE &&
          info.st.wDay == 15)
        day15 = {x + 4, y + 4};
    }
  ASSERT_GE(day15.x, 0);
  Click(calendar, day15);
  PumpUntilIdle();
  EXPECT_EQ(Shown(picker), L"2024-03-15");
  EXPECT_FALSE(IsWindowVisible(calendar));

  // Esc and a click outside close it and keep the date.
  Press(VK_F4);
  ASSERT_NE(picker.GetMonthCal(), nullptr);
  // Page Down moves the calendar's selection first, so that closing with Esc has a change to
  // discard.
  Press(VK_NEXT);
  Press(VK_ESCAPE);
  EXPECT_EQ(picker.GetMonthCal(), nullptr);
  Press(VK_DOWN, {VK_MENU});
  ASSERT_NE(picker.GetMonthCal(), nullptr);
  Press(VK_DOWN);
  Click(parent.hwnd(), POINT{300, 200});
  PumpUntilIdle();
  EXPECT_EQ(picker.GetMonthCal(), nullptr);
  EXPECT_EQ(Shown(picker), L"2024-03-15");
  // Enter and the click on the 15th account for the two changes; the two cancelled calendars added
  // none.
  EXPECT_EQ(Changes(), 2u);
}

TEST_F(DateTimeTest, ShowNoneChecksAndClears)
{
  WTL::CDateTimePickerCtrl picker = Add(DTS_SHOWNONE);
  picker.SetFormat(L"yyyy-MM-dd");
  SYSTEMTIME start = Time(2024, 5, 6);
  picker.SetSystemTime(GDT_VALID, &start);
  ASSERT_TRUE(picker.SetSystemTime(GDT_NONE, nullptr));
  SYSTEMTIME out{};
  EXPECT_EQ(picker.GetSystemTime(&out), static_cast<DWORD>(GDT_NONE));
  SetFocus(picker);
  PumpUntilIdle();
  Press(VK_UP);
  EXPECT_EQ(Changes(), 0u) << "a cleared picker has no value to step";
  // Space checks the box again and brings back day 6, so clearing had kept the old date. This
  // counts as one change by the user.
  Press(VK_SPACE);
  EXPECT_EQ(picker.GetSystemTime(&out), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(out.wDay, 6);
  EXPECT_EQ(Changes(), 1u);
  // The same box also works by mouse: the click clears the picker that Space had just filled.
  Click(picker, POINT{8, 12}); // the check box
  PumpUntilIdle();
  EXPECT_EQ(picker.GetSystemTime(&out), static_cast<DWORD>(GDT_NONE));

  // Without DTS_SHOWNONE there is no "no value".
  WTL::CDateTimePickerCtrl plain = Add(0, {10, 40, 190, 64}, 8);
  EXPECT_FALSE(plain.SetSystemTime(GDT_NONE, nullptr));
  EXPECT_EQ(plain.GetSystemTime(&out), static_cast<DWORD>(GDT_VALID));
}

TEST_F(DateTimeTest, BadTimesAndRangesAreRefused)
{
  WTL::CDateTimePickerCtrl picker = Add(0);
  picker.SetFormat(L"yyyy-MM-dd HH:mm");
  SYSTEMTIME start = Time(2024, 5, 6, 12, 0);
  ASSERT_TRUE(picker.SetSystemTime(GDT_VALID, &start));
  // Each entry breaks one rule: February 29 in a common year, months 13 and 0, a year before 1601,
  // a year after 9999, April 31, hour 24 and minute 60.
  const SYSTEMTIME bad[] = {Time(2023, 2, 29),    Time(2024, 13, 1),      Time(2024, 0, 1),
                            Time(1600, 12, 31),   Time(10000, 1, 1),      Time(2024, 4, 31),
                            Time(2024, 1, 1, 24), Time(2024, 1, 1, 0, 60)};
  for (SYSTEMTIME st : bad)
    EXPECT_FALSE(picker.SetSystemTime(GDT_VALID, &st)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  EXPECT_FALSE(picker.SetSystemTime(GDT_VALID, nullptr));
  // The flag must be GDT_VALID or GDT_NONE; another number is refused even with a good time.
  EXPECT_FALSE(picker.SetSystemTime(7, &start));
  EXPECT_EQ(Shown(picker), L"2024-05-06 12:00");
  EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);

  SYSTEMTIME range[2] = {Time(2024, 6, 1), Time(2024, 5, 1)};
  EXPECT_FALSE(picker.SetRange(GDTR_MIN | GDTR_MAX, range)) << "a minimum after the maximum";
  range[0] = Time(2024, 5, 10);
  // The maximum carries a time of day, so the whole of May 20 is in range while midnight on May 21
  // is past it.
  range[1] = Time(2024, 5, 20, 23, 59, 59);
  ASSERT_TRUE(picker.SetRange(GDTR_MIN | GDTR_MAX, range));
  // The value was May 6, before the new minimum, and is pulled up to May 10.
  EXPECT_EQ(Value(picker).wDay, 10) << "the value is moved into the range";
  SYSTEMTIME outside = Time(2024, 5, 21);
  EXPECT_FALSE(picker.SetSystemTime(GDT_VALID, &outside));
  SYSTEMTIME got[2]{};
  EXPECT_EQ(picker.GetRange(got), static_cast<DWORD>(GDTR_MIN | GDTR_MAX));
  EXPECT_EQ(got[1].wDay, 20);

  // Keys cannot leave the range either.
  SetFocus(picker);
  PumpUntilIdle();
  Press(VK_RIGHT);
  // From May 10 the month step would give June 10. The result is cut to the maximum, May 20, so
  // the month stays and the day changes.
  Press(VK_UP);
  EXPECT_EQ(Value(picker).wMonth, 5);
  EXPECT_EQ(Value(picker).wDay, 20) << "June 10 is past the maximum";
}

TEST_F(DateTimeTest, BothModesInPictures)
{
  WTL::CDateTimePickerCtrl date = Add(0, {10, 10, 190, 34}, 1);
  WTL::CDateTimePickerCtrl longDate = Add(DTS_LONGDATEFORMAT, {10, 44, 250, 68}, 2);
  WTL::CDateTimePickerCtrl time = Add(DTS_TIMEFORMAT, {10, 78, 190, 102}, 3);
  WTL::CDateTimePickerCtrl none = Add(DTS_SHOWNONE, {10, 112, 190, 136}, 4);
  SYSTEMTIME when = Time(2024, 3, 1, 14, 5, 9);
  // The same time goes to all four pickers, so the picture differs just by style. The last one is
  // then cleared to show its empty check box.
  for (HWND h : {date.m_hWnd, longDate.m_hWnd, time.m_hWnd, none.m_hWnd})
    SendMessageW(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&when));
  none.SetSystemTime(GDT_NONE, nullptr);
  EXPECT_NE(FindWindowExW(time, nullptr, UPDOWN_CLASSW, nullptr), nullptr)
      << "DTS_TIMEFORMAT holds the DTS_UPDOWN bit";
  EXPECT_EQ(FindWindowExW(date, nullptr, UPDOWN_CLASSW, nullptr), nullptr);
  SetFocus(date);
  PumpUntilIdle();
  // No format was set here, so the checks look for a fragment of the text and leave the order and
  // the separators open.
  EXPECT_NE(Shown(date).find(L"2024"), std::wstring::npos);
  EXPECT_NE(Shown(longDate).find(L"March"), std::wstring::npos);
  EXPECT_NE(Shown(time).find(L"05"), std::wstring::npos);
  EXPECT_TRUE(CaptureWindowToPng(parent.hwnd(), ArtifactPath("date_time_modes")));
}

} // namespace
