/*
 * Does the date arithmetic by turning a date into a count of days or months, adding there and
 * turning it back. DayNumber and FromDayNumber are inverses, and AddDays and DayOfWeek rest on
 * them. ParseFormat cuts a format into fields; FieldText prints one field, and WithField and
 * StepField change one value within FieldMinimum and FieldMaximum. Results of a change pass
 * through Normalised, so the weekday follows the date. Nothing is shared between calls, and the
 * arithmetic expects a valid date, which callers can test with IsValidTime.
 */
#include "calendar.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace aur::platform::controls::date_time {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DayNumber(int y, int m, int d)
{
  // Years run from March here, so the leap day falls at the very end. January and February count
  // to the year before: 1970-01-01 is in year 1969.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Subtracting 399 makes the division round down for negative
  // years, which keeps yoe in 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Days since 1 March; five months from March on hold 153 days. January is month 10 in this
  // count, so its first day is (1530 + 2) / 5 = 306.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void FromDayNumber(long long z, int &y, int &m, int &d)
{
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, so the last day of a leap year stays in its
  // year. Day 0 has doe 135080: (135080 - 92 + 3 - 0) / 365 = 369.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// digits is a minimum width filled with zeros: 7 with 2 digits gives 07, and a longer number is
// printed whole.
std::wstring Number(int value, int digits)
{
  wchar_t text[16];
  swprintf(text, 16, L"%0*d", digits, value);
  return text;
}

} // namespace

bool IsLeapYear(int year)
{
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1..12 gives 0, which also keeps the table index in bounds.
int DaysInMonth(int year, int month)
{
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int DayOfWeek(int year, int month, int day)
{
  // 1970-01-01 was a Thursday.
  const long long n = DayNumber(year, month, day);
  // The remainder is negative before 1970, so 7 is added first. 1969-12-31 is day -1: (-1 + 7 + 4)
  // % 7 = 3, a Wednesday.
  return static_cast<int>(((n % 7) + 7 + 4) % 7);
}

bool IsValidTime(const SYSTEMTIME &st)
{
  return st.wYear >= kFirstYear && st.wYear <= kLastYear && st.wMonth >= 1 && st.wMonth <= 12 &&
         st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
         st.wSecond < 60 && st.wMilliseconds < 1000;
}

SYSTEMTIME Normalised(const SYSTEMTIME &st)
{
  SYSTEMTIME out = st;
  out.wDayOfWeek = static_cast<WORD>(DayOfWeek(st.wYear, st.wMonth, st.wDay));
  out.wMilliseconds = 0;
  return out;
}

int Compare(const SYSTEMTIME &a, const SYSTEMTIME &b)
{
  // Tuples compare from the left, so the year decides first. Times that differ just in weekday or
  // milliseconds count as equal.
  const auto key = [](const SYSTEMTIME &t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  };
  return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

SYSTEMTIME AddDays(const SYSTEMTIME &st, int days)
{
  const long long first = DayNumber(kFirstYear, 1, 1), last = DayNumber(kLastYear, 12, 31);
  // Clipped as a day number, so the parts that come back fit a WORD. The time of day is kept even
  // when the date is clipped.
  const long long n = std::clamp(DayNumber(st.wYear, st.wMonth, st.wDay) + days, first, last);
  int y = 0, m = 0, d = 0;
  FromDayNumber(n, y, m, d);
  SYSTEMTIME out = st;
  out.wYear = static_cast<WORD>(y);
  out.wMonth = static_cast<WORD>(m);
  out.wDay = static_cast<WORD>(d);
  return Normalised(out);
}

SYSTEMTIME AddMonths(const SYSTEMTIME &st, int months)
{
  // Counts months from year 0. 2024-01-31 plus one month is 24288 + 0 + 1 = 24289, which splits
  // into year 2024 and month 2; the day is then cut to 29.
  long long index = static_cast<long long>(st.wYear) * 12 + (st.wMonth - 1) + months;
  index = std::clamp<long long>(index, static_cast<long long>(kFirstYear) * 12,
                                static_cast<long long>(kLastYear) * 12 + 11);
  SYSTEMTIME out = st;
  out.wYear = static_cast<WORD>(index / 12);
  out.wMonth = static_cast<WORD>(index % 12 + 1);
  out.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysInMonth(out.wYear, out.wMonth)));
  return Normalised(out);
}

// Needs low not after high. A bound is returned whole, with its own time of day.
SYSTEMTIME Clamp(const SYSTEMTIME &st, const SYSTEMTIME &low, const SYSTEMTIME &high)
{
  if (Compare(st, low) < 0)
    return low;
  if (Compare(st, high) > 0)
    return high;
  return st;
}

const wchar_t *MonthName(int month)
{
  static const wchar_t *const kNames[12] = {L"January",   L"February", L"March",    L"April",
                                            L"May",       L"June",     L"July",     L"August",
                                            L"September", L"October",  L"November", L"December"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : L"";
}

const wchar_t *DayName(int dayOfWeek)
{
  static const wchar_t *const kNames[7] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                           L"Thursday", L"Friday", L"Saturday"};
  return dayOfWeek >= 0 && dayOfWeek < 7 ? kNames[dayOfWeek] : L"";
}

std::vector<Field> ParseFormat(const std::wstring &format)
{
  std::vector<Field> fields;
  // Joins neighbouring literals into one field, so the whole separator between two editable fields
  // sits in a single entry.
  const auto literal = [&](const std::wstring &text) {
    if (!fields.empty() && fields.back().kind == FieldKind::Literal)
      fields.back().literal += text;
    else
      fields.push_back({FieldKind::Literal, 1, text});
  };
  for (size_t i = 0; i < format.size();) {
    const wchar_t c = format[i];
    if (c == L'\'') {
      // Quoted text up to the next lone quote; '' inside (or alone) is one quote.
      std::wstring text;
      size_t j = i + 1;
      for (; j < format.size(); ++j) {
        if (format[j] == L'\'') {
          if (j + 1 < format.size() && format[j + 1] == L'\'') {
            text += L'\'';
            ++j;
            continue;
          }
          break;
        }
        text += format[j];
      }
      // The loop stopped at once on the closing quote, so '' stands for a quote character. The
      // size test keeps a lone quote at the end of the format from counting as one.
      if (j == i + 1 && j < format.size())
        text = L"'";
      literal(text);
      // An unclosed quote takes the rest of the format; min keeps i from passing the end.
      i = std::min(format.size(), j + 1);
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c)
      ++run;
    Field field;
    field.width = static_cast<int>(run);
    // Case matters: HH:mm gives Hour24, the literal ":" and Minute, the two fields with width 2.
    switch (c) {
    case L'd':
      field.kind = run >= 3 ? FieldKind::DayName : FieldKind::Day;
      break;
    case L'M':
      field.kind = FieldKind::Month;
      break;
    case L'y':
      field.kind = FieldKind::Year;
      break;
    case L'h':
      field.kind = FieldKind::Hour12;
      break;
    case L'H':
      field.kind = FieldKind::Hour24;
      break;
    case L'm':
      field.kind = FieldKind::Minute;
      break;
    case L's':
      field.kind = FieldKind::Second;
      break;
    case L't':
      field.kind = FieldKind::AmPm;
      break;
    default:
      literal(std::wstring(run, c));
      i += run;
      continue;
    }
    fields.push_back(field);
    i += run;
  }
  return fields;
}

std::wstring FieldText(const Field &field, const SYSTEMTIME &st)
{
  const int w = field.width;
  switch (field.kind) {
  case FieldKind::Literal:
    return field.literal;
  case FieldKind::Day:
    return Number(st.wDay, w >= 2 ? 2 : 1);
  case FieldKind::DayName: {
    const std::wstring name = DayName(DayOfWeek(st.wYear, st.wMonth, st.wDay));
    return w == 3 ? name.substr(0, 3) : name;
  }
  case FieldKind::Month:
    if (w >= 3) {
      const std::wstring name = MonthName(st.wMonth);
      return w == 3 ? name.substr(0, 3) : name;
    }
    return Number(st.wMonth, w);
  case FieldKind::Year:
    if (w <= 2)
      return Number(st.wYear % 100, w);
    return Number(st.wYear, w >= 5 ? 5 : 4);
  case FieldKind::Hour12: {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    return Number(h, w >= 2 ? 2 : 1);
  }
  case FieldKind::Hour24:
    return Number(st.wHour, w >= 2 ? 2 : 1);
  case FieldKind::Minute:
    return Number(st.wMinute, w >= 2 ? 2 : 1);
  case FieldKind::Second:
    return Number(st.wSecond, w >= 2 ? 2 : 1);
  case FieldKind::AmPm: {
    const wchar_t *mark = st.wHour < 12 ? L"AM" : L"PM";
    return w == 1 ? std::wstring(1, mark[0]) : std::wstring(mark);
  }
  }
  return {};
}

int FieldMinimum(FieldKind kind)
{
  switch (kind) {
  case FieldKind::Day:
  case FieldKind::Month:
  case FieldKind::Hour12:
    return 1;
  case FieldKind::Year:
    return kFirstYear;
  default:
    return 0;
  }
}

int FieldMaximum(FieldKind kind, const SYSTEMTIME &st)
{
  switch (kind) {
  case FieldKind::Day:
    return DaysInMonth(st.wYear, st.wMonth);
  case FieldKind::Month:
  case FieldKind::Hour12:
    return 12;
  case FieldKind::Year:
    return kLastYear;
  case FieldKind::Hour24:
    return 23;
  case FieldKind::Minute:
  case FieldKind::Second:
    return 59;
  case FieldKind::AmPm:
    return 1;
  default:
    return 0;
  }
}

// Uses the same scale as FieldMinimum and FieldMaximum, so StepField can count from the minimum.
int FieldValue(FieldKind kind, const SYSTEMTIME &st)
{
  switch (kind) {
  case FieldKind::Day:
    return st.wDay;
  case FieldKind::Month:
    return st.wMonth;
  case FieldKind::Year:
    return st.wYear;
  case FieldKind::Hour12:
    return st.wHour % 12 == 0 ? 12 : st.wHour % 12;
  case FieldKind::Hour24:
    return st.wHour;
  case FieldKind::Minute:
    return st.wMinute;
  case FieldKind::Second:
    return st.wSecond;
  case FieldKind::AmPm:
    return st.wHour >= 12 ? 1 : 0;
  default:
    return 0;
  }
}

SYSTEMTIME WithField(FieldKind kind, const SYSTEMTIME &st, int value)
{
  SYSTEMTIME out = st;
  // std::clamp needs its low bound not above its high one. The max keeps that true for a day when
  // DaysInMonth returns 0.
  value = std::clamp(value, FieldMinimum(kind), std::max(FieldMinimum(kind), FieldMaximum(kind, st)));
  const auto word = [](int v) { return static_cast<WORD>(v); };
  switch (kind) {
  case FieldKind::Day:
    out.wDay = word(value);
    break;
  case FieldKind::Month:
    out.wMonth = word(value);
    break;
  case FieldKind::Year:
    out.wYear = word(value);
    break;
  case FieldKind::Hour12:
    // Keeps the half of the day: 12 becomes hour 0 in the morning and 12 in the afternoon, and 3
    // becomes 3 or 15.
    out.wHour = word(value % 12 + (st.wHour >= 12 ? 12 : 0));
    break;
  case FieldKind::Hour24:
    out.wHour = word(value);
    break;
  case FieldKind::Minute:
    out.wMinute = word(value);
    break;
  case FieldKind::Second:
    out.wSecond = word(value);
    break;
  case FieldKind::AmPm:
    out.wHour = word(st.wHour % 12 + (value ? 12 : 0));
    break;
  default:
    break;
  }
  // A new month or year can leave the day too high: 29 February 2024 set to 2023 becomes the 28th.
  out.wDay = word(std::min<int>(out.wDay, DaysInMonth(out.wYear, out.wMonth)));
  return Normalised(out);
}

SYSTEMTIME StepField(FieldKind kind, const SYSTEMTIME &st, int delta)
{
  const int low = FieldMinimum(kind), high = FieldMaximum(kind, st);
  // The year stops at its limits through the clamp in WithField instead of wrapping from 9999 to
  // 1601.
  if (kind == FieldKind::Year)
    return WithField(kind, st, FieldValue(kind, st) + delta);
  const int span = high - low + 1;
  if (span <= 0)
    return st;
  // The second remainder handles steps below the minimum: minute 0 down by 1 is (-1 % 60 + 60) %
  // 60 = 59. Month 12 up by 1 is 12 % 12 + 1 = 1.
  const int value = ((FieldValue(kind, st) - low + delta) % span + span) % span + low;
  return WithField(kind, st, value);
}

} // namespace aur::platform::controls::date_time
