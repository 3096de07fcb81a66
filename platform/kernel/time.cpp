// Clocks and calendar conversions. FILETIME counts 100-ns intervals since 1601-01-01 UTC; the
// calendar is the proleptic Gregorian one, as Windows uses it.
#include "errhandlingapi.h"
#include "profileapi.h"
#include "sysinfoapi.h"
#include "timezoneapi.h"

#include <time.h>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400ULL;
// Days and 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysTo1970 = 134774;
// The day count above times kTicksPerDay: 134774 * 864000000000.
constexpr uint64_t kTicksTo1970 = 116444736000000000ULL;
// The largest signed 64-bit value, so any accepted tick count also fits an int64_t.
constexpr uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;
// One count is 100 ns. QueryPerformanceCounter divides nanoseconds by 100 to match, so the two
// must change together.
constexpr LONGLONG kCounterFrequency = 10000000;

uint64_t FromFileTime(const FILETIME &time)
{
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t ticks)
{
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool IsLeapYear(int year)
{
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int year, int month)
{
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, for any year (the era arithmetic keeps it exact).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  year -= month <= 2;
  // Rounds down for negative years too, which keeps yearOfEra within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Gives the days before a month counted from March without a table: April is month 1, and (153 +
  // 2) / 5 = 31, the length of March.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era is 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01. For 1970-01-01 the
  // era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, using the same years that start in March.
void CivilFromDays(int64_t days, int64_t &year, unsigned &month, unsigned &day)
{
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. Day 135080 gives (135080 - 92 + 3 - 0) / 365 =
  // 369, the year that began in March 1969.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  // Index 0 is March, so 10 and 11 are January and February, for which the next line adds the year
  // back.
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

uint64_t RealTimeTicks()
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kTicksTo1970 + static_cast<uint64_t>(now.tv_sec) * kTicksPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

uint64_t MonotonicNanoseconds()
{
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

// The local time zone's offset from UTC now, in seconds east.
int64_t CurrentUtcOffset()
{
  // localtime_r need not read TZ by itself, so tzset runs once per process; a later change to TZ
  // needs its own tzset call.
  static const bool initialised = (tzset(), true);
  (void)initialised;
  time_t now = time(nullptr);
  struct tm local
  {
  };
  localtime_r(&now, &local);
  // Includes daylight saving if it applies now. Callers use this offset for any date, so a summer
  // time converted in winter gets the winter offset.
  return local.tm_gmtoff;
}

} // namespace

extern "C" {

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime)
{
  if (!lpSystemTime || !lpFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME &t = *lpSystemTime;
  // The month tests come before DaysInMonth so that its table index is in range. wDayOfWeek is
  // ignored.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
      t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Not negative, since the year is at least 1601, so the unsigned cast below keeps its value.
  const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kDaysTo1970;
  const uint64_t seconds = ((static_cast<uint64_t>(days) * 24 + t.wHour) * 60 + t.wMinute) * 60 + t.wSecond;
  *lpFileTime = ToFileTime(seconds * kTicksPerSecond + t.wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime)
{
  if (!lpFileTime || !lpSystemTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = FromFileTime(*lpFileTime);
  if (ticks > kLargestFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Whole days since 1601 also give the weekday: 2020-03-07 is day 153102, and 153103 % 7 = 6, a
  // Saturday.
  const int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
  uint64_t rest = ticks % kTicksPerDay;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days - kDaysTo1970, year, month, day);
  SYSTEMTIME &t = *lpSystemTime;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  // 1601-01-01 was a Monday; Sunday is 0.
  t.wDayOfWeek = static_cast<WORD>((days + 1) % 7);
  t.wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
  rest %= kTicksPerSecond * 3600;
  t.wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60));
  rest %= kTicksPerSecond * 60;
  t.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  // Ticks below a millisecond are dropped, so converting back can give a slightly earlier time.
  t.wMilliseconds = static_cast<WORD>(rest % kTicksPerSecond / 10000);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime)
{
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Signed, so that a zone west of UTC can take a time early in 1601 below zero, where it is
  // refused instead of wrapping to a huge count.
  const int64_t local = static_cast<int64_t>(FromFileTime(*lpFileTime)) +
                        CurrentUtcOffset() * static_cast<int64_t>(kTicksPerSecond);
  if (local < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpLocalFileTime = ToFileTime(static_cast<uint64_t>(local));
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime)
{
  if (!lpLocalFileTime || !lpFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Subtracts what FileTimeToLocalFileTime adds, so a round trip is exact as long as the zone's
  // offset does not change between the calls.
  const int64_t universal = static_cast<int64_t>(FromFileTime(*lpLocalFileTime)) -
                            CurrentUtcOffset() * static_cast<int64_t>(kTicksPerSecond);
  if (universal < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = ToFileTime(static_cast<uint64_t>(universal));
  return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME *lpFileTime1, const FILETIME *lpFileTime2)
{
  const uint64_t a = FromFileTime(*lpFileTime1);
  const uint64_t b = FromFileTime(*lpFileTime2);
  return a < b ? -1 : a > b ? 1 : 0;
}

VOID WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
  *lpSystemTimeAsFileTime = ToFileTime(RealTimeTicks());
}

// Reads the same clock as GetSystemTimeAsFileTime, so results of the two can be compared directly.
VOID WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
  *lpSystemTimeAsFileTime = ToFileTime(RealTimeTicks());
}

VOID WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
  const FILETIME now = ToFileTime(RealTimeTicks());
  FileTimeToSystemTime(&now, lpSystemTime);
}

VOID WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
  static const bool initialised = (tzset(), true);
  (void)initialised;
  // Seconds and milliseconds come from one reading; two readings could fall on either side of a
  // second and disagree.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local
  {
  };
  localtime_r(&now.tv_sec, &local);
  SYSTEMTIME &t = *lpSystemTime;
  // struct tm counts years from 1900 and months from 0.
  t.wYear = static_cast<WORD>(local.tm_year + 1900);
  t.wMonth = static_cast<WORD>(local.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  t.wDay = static_cast<WORD>(local.tm_mday);
  t.wHour = static_cast<WORD>(local.tm_hour);
  t.wMinute = static_cast<WORD>(local.tm_min);
  // A leap second reads as the last second of the minute, which SYSTEMTIME can hold.
  t.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD WINAPI GetTickCount(void)
{
  // Keeps the low 32 bits of the count GetTickCount64 returns, so it wraps to zero about every
  // 49.7 days.
  return static_cast<DWORD>(MonotonicNanoseconds() / 1000000ULL);
}

ULONGLONG WINAPI GetTickCount64(void)
{
  return MonotonicNanoseconds() / 1000000ULL;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount)
{
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds() / 100);
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency)
{
  lpFrequency->QuadPart = kCounterFrequency;
  return TRUE;
}

} // extern "C"
