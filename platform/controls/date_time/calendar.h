// Dates and times as the date and time picker and the month calendar handle them: the checks
// and arithmetic of SYSTEMTIME values in the Gregorian calendar, and the display formats
// ("M/d/yyyy", "HH:mm:ss", ...) split into fields that can be shown and edited one by one.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

namespace aur::platform::controls::date_time {

// The dates both controls take: 1601-01-01 to 9999-12-31, as FILETIME does.
constexpr WORD kFirstYear = 1601;
constexpr WORD kLastYear = 9999;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// 0 for Sunday.
int DayOfWeek(int year, int month, int day);
// A date and time whose every field is in range (the day of the week is not looked at).
bool IsValidTime(const SYSTEMTIME &st);
// The same with wDayOfWeek computed and the milliseconds cleared.
SYSTEMTIME Normalised(const SYSTEMTIME &st);
// Compares the date and time down to the second: negative, zero or positive.
int Compare(const SYSTEMTIME &a, const SYSTEMTIME &b);
// The date days later (earlier when negative), kept inside the supported years.
SYSTEMTIME AddDays(const SYSTEMTIME &st, int days);
// The same day of the month months later, its day cut to the length of the new month.
SYSTEMTIME AddMonths(const SYSTEMTIME &st, int months);
SYSTEMTIME Clamp(const SYSTEMTIME &st, const SYSTEMTIME &low, const SYSTEMTIME &high);

const wchar_t *MonthName(int month);   // 1..12
const wchar_t *DayName(int dayOfWeek); // 0..6

enum class FieldKind
{
  Literal,
  Day,     // d, dd
  DayName, // ddd, dddd (shown, not edited)
  Month,   // M, MM, MMM, MMMM
  Year,    // y, yy, yyyy, yyyyy
  Hour12,  // h, hh
  Hour24,  // H, HH
  Minute,  // m, mm
  Second,  // s, ss
  AmPm,    // t, tt
};

struct Field
{
  FieldKind kind{FieldKind::Literal};
  int width{1};         // how many pattern letters
  std::wstring literal; // the text of a literal
  bool Editable() const { return kind != FieldKind::Literal && kind != FieldKind::DayName; }
};

// Splits a format: runs of d, M, y, h, H, m, s and t are fields, 'quoted text' ('' is a
// quote) and every other character are literals.
std::vector<Field> ParseFormat(const std::wstring &format);

// The text of one field for a time.
std::wstring FieldText(const Field &field, const SYSTEMTIME &st);

// The lowest and highest value of an editable field for a time (the day depends on the month).
int FieldMinimum(FieldKind kind);
int FieldMaximum(FieldKind kind, const SYSTEMTIME &st);
int FieldValue(FieldKind kind, const SYSTEMTIME &st);
// The time with the field set to value (clipped to the field's range); a day past the end of
// a changed month is cut to its last day.
SYSTEMTIME WithField(FieldKind kind, const SYSTEMTIME &st, int value);
// One step up or down, wrapping round inside the field (the year only moves).
SYSTEMTIME StepField(FieldKind kind, const SYSTEMTIME &st, int delta);

} // namespace aur::platform::controls::date_time
