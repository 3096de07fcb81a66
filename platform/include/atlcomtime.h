// ATL's COleDateTime and COleDateTimeSpan: OLE automation dates with a status, over the
// range 100-01-01 to 9999-12-31.
#pragma once

#include "windows.h"
#include "wtypes.h"

#include <cmath>

namespace ATL {

// A signed length of time in days, held as one linear double: 1.5 is a day and a half, -0.25 is
// six hours back.
class COleDateTimeSpan
{
public:
  enum DateTimeSpanStatus
  {
    valid = 0,
    invalid = 1,
    null = 2,
  };

  COleDateTimeSpan() = default;
  explicit COleDateTimeSpan(double span) : m_span(span) {}
  COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) { SetDateTimeSpan(days, hours, minutes, seconds); }

  void SetDateTimeSpan(LONG days, int hours, int minutes, int seconds)
  {
    // The divisors are doubles, so hours and minutes keep their fractions. The parts are not
    // range-checked one by one: 0 days and 36 hours gives 1.5.
    m_span = days + hours / 24.0 + minutes / (24.0 * 60) + seconds / (24.0 * 60 * 60);
    m_status = std::fabs(m_span) > MaxDays ? invalid : valid;
  }
  double GetTotalDays() const { return m_span; }
  DateTimeSpanStatus GetStatus() const { return m_status; }

  double m_span = 0;
  DateTimeSpanStatus m_status = valid;

private:
  static constexpr double MaxDays = 3615897.0;
};

// The whole part counts days from 1899-12-30 and the fraction is the time of day. On negative
// dates the fraction still grows away from zero: -1.75 is 18:00 on 1899-12-29.
class COleDateTime
{
public:
  enum DateTimeStatus
  {
    error = -1,
    valid = 0,
    invalid = 1,
    null = 2,
  };

  COleDateTime() = default;
  // A number out of range stays in m_dt but is marked invalid; so is a NaN, which fails the
  // comparison in InRange.
  COleDateTime(DATE date) : m_dt(date) { m_status = InRange(date) ? valid : invalid; }
  COleDateTime(int year, int month, int day, int hour, int minute, int second)
  {
    SetDateTime(year, month, day, hour, minute, second);
  }
  explicit COleDateTime(const SYSTEMTIME &st)
  {
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  }

  // Returns 0 on success and 1 when a field is out of range, the reverse of a BOOL.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second)
  {
    // The month must be tested before DaysInMonth runs, because that uses it to index a table of
    // twelve.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
      m_dt = 0;
      m_status = invalid;
      return 1;
    }
    const double days = static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the time still counts forward from the start of the day.
    m_dt = days >= 0 ? days + time : days - time;
    m_status = valid;
    return 0;
  }
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

  DateTimeStatus GetStatus() const { return m_status; }
  operator DATE() const { return m_dt; }

  int GetYear() const { return Civil().year; }
  int GetMonth() const { return Civil().month; }
  int GetDay() const { return Civil().day; }

  COleDateTime operator+(const COleDateTimeSpan &span) const
  {
    COleDateTime result;
    // An operand that is not valid makes the result invalid, with its m_dt left at 0.
    if (m_status != valid || span.GetStatus() != COleDateTimeSpan::valid) {
      result.m_status = invalid;
      return result;
    }
    // Adding half a day to -1.75: the date becomes -0.25 on the line, and the sum 0.25 is 06:00 on
    // 1899-12-30.
    result.m_dt = FromLinear(ToLinear(m_dt) + span.GetTotalDays());
    result.m_status = InRange(result.m_dt) ? valid : invalid;
    return result;
  }
  COleDateTime operator-(const COleDateTimeSpan &span) const { return *this + COleDateTimeSpan(-span.m_span); }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

private:
  struct Date
  {
    int year, month, day;
  };

  static constexpr double MinDate = -657434.0; // 100-01-01
  static constexpr double MaxDate = 2958465.999988426; // 9999-12-31 23:59:59

  static bool InRange(double date) { return date >= MinDate && date <= MaxDate; }
  static bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
  static int DaysInMonth(int y, int m)
  {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
  }
  // Days since 1970-01-01 of a proleptic Gregorian date.
  static long DaysFromCivil(int y, int m, int d)
  {
    // Years are counted from March, so a leap day comes last; January and February belong to the
    // year before.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Gives the days before the month, counted from March: 1 April has month index 1, and (153 +
    // 2) / 5 is 31.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  }
  // The inverse of DaysFromCivil. Day 0 lies in era 4, year 369, day 306, month index 10, which is
  // January 1970 once the year moves up by one.
  static Date CivilFromDays(long z)
  {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
  }
  // OLE dates before the epoch count their fraction the other way; arithmetic needs a line.
  static double ToLinear(double date)
  {
    if (date >= 0)
      return date;
    // The whole day of -1.75 is -1; its 0.75 then counts forward, giving -0.25.
    const double day = std::ceil(date);
    return day - (date - day);
  }
  static double FromLinear(double value)
  {
    if (value >= 0)
      return value;
    // Undoes ToLinear: -0.25 floors to day -1 with 0.75 of it gone, which is written as -1.75.
    const double day = std::floor(value);
    return day + (day - value);
  }
  Date Civil() const
  {
    if (m_status != valid)
      return {-1, -1, -1};
    // Rounding toward zero finds the day on both sides of the epoch; floor would put -1.75 on day
    // -2.
    const long day = static_cast<long>(m_dt >= 0 ? std::floor(m_dt) : std::ceil(m_dt));
    return CivilFromDays(day + DaysFromCivil(1899, 12, 30));
  }
};

} // namespace ATL

using ATL::COleDateTime;
using ATL::COleDateTimeSpan;
