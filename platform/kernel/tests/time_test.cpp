// Calendar conversions and clocks.
#include <chrono>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <windows.h>

namespace {

// The high half is widened to 64 bits before the shift, because shifting a 32-bit DWORD by 32 is
// undefined.
uint64_t Ticks(const FILETIME &time)
{
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks)
{
  // FILETIME declares its low half first, so the order inside the braces matters; the first cast
  // keeps just the lower 32 bits.
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// Leaves wDayOfWeek at zero. SystemTimeToFileTime does not read that field, so a test that cares
// about the weekday has to carry it separately.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0)
{
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = ms;
  return t;
}

TEST(FileTimes, KnownValues)
{
  struct Case
  {
    SYSTEMTIME time;
    uint64_t ticks;
    WORD dayOfWeek;
  };
  // Weekdays count from Sunday as 0. The 1970 row is 134774 days times 864000000000 ticks, and the
  // last row is the final millisecond of the last year that SystemTimeToFileTime accepts.
  const Case cases[] = {
      {Date(1601, 1, 1), 0, 1},
      {Date(1970, 1, 1), 116444736000000000ULL, 4},
      {Date(2000, 2, 29, 12, 0, 0, 500), 125962992005000000ULL, 2},
      {Date(2020, 3, 7, 14, 5, 9, 42), 132280635090420000ULL, 6},
      {Date(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time.wYear);
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file));
    EXPECT_EQ(Ticks(file), c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
  }
}

// Every day boundary across four centuries survives the round trip, leap days included.
TEST(FileTimes, RoundTripOverCenturies)
{
  constexpr uint64_t kDay = 864000000000ULL;
  SYSTEMTIME previous{};
  // 146097 days make one 400-year Gregorian cycle, so two cycles run from 1601-01-01 to the end of
  // 2400 and meet century years both with and without a leap day.
  for (uint64_t day = 0; day < 146097 * 2; day += 1) {
    // The time of day is 01:00:01.234. It is a whole number of milliseconds because SYSTEMTIME
    // holds nothing finer, and a smaller remainder would be lost on the way back.
    const uint64_t ticks = day * kDay + 3600ULL * 10000000ULL + 1234ULL * 10000ULL;
    FILETIME file = FromTicks(ticks);
    SYSTEMTIME time{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &time));
    FILETIME back{};
    ASSERT_TRUE(SystemTimeToFileTime(&time, &back)) << day;
    ASSERT_EQ(Ticks(back), ticks) << day;
    if (day) {
      // Day 0 has no predecessor to compare with; after it the weekday must step by one and wrap
      // from 6 to 0.
      ASSERT_EQ(time.wDayOfWeek, (previous.wDayOfWeek + 1) % 7);
    }
    previous = time;
  }
}

TEST(FileTimes, InvalidFieldsAreRefused)
{
  // Each entry breaks a single field, mostly by one step past its limit, so a missing range check
  // shows up as one failing date.
  const SYSTEMTIME bad[] = {
      Date(1600, 12, 31),         Date(2021, 2, 29),
      Date(2000, 13, 1),          Date(2000, 0, 1),
      Date(2000, 4, 31),          Date(2000, 1, 0),
      Date(2000, 1, 1, 24),       Date(2000, 1, 1, 0, 60),
      Date(2000, 1, 1, 0, 0, 60), Date(2000, 1, 1, 0, 0, 0, 1000),
      Date(30828, 1, 1),
  };
  for (const SYSTEMTIME &t : bad) {
    FILETIME file{123, 456};
    // Clears the last error so that the code left by the previous entry cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &file)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The counterpart of 2021-02-29 above: the same day must pass in a leap year.
  SYSTEMTIME leap = Date(2024, 2, 29);
  FILETIME file{};
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &file));

  // The smallest tick count with the top bit set, one more than the largest that
  // FileTimeToSystemTime takes.
  FILETIME tooLarge = FromTicks(0x8000000000000000ULL);
  SYSTEMTIME out{};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FileTimes, Compare)
{
  // The values differ by one tick, but a has a low half of zero and b has one of all ones, so
  // comparing low halves first would reverse the result.
  FILETIME a = FromTicks(0x100000000ULL), b = FromTicks(0xFFFFFFFFULL);
  EXPECT_EQ(CompareFileTime(&a, &b), 1) << "the high part decides";
  EXPECT_EQ(CompareFileTime(&b, &a), -1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

// Local file times apply the zone's current offset both ways.
TEST(FileTimes, LocalConversionFollowsTheTimeZone)
{
  const char *saved = getenv("TZ");
  // Copied at once, since the setenv call below may invalidate the pointer that getenv returned.
  std::string savedValue = saved ? saved : "";
  // POSIX counts TZ offsets westwards, so "UTC-3" means three hours ahead of UTC and local times
  // come out larger.
  setenv("TZ", "UTC-3", 1);
  tzset();
  FILETIME utc = FromTicks(132280635090420000ULL), local{}, back{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Ticks(local) - Ticks(utc), 3ULL * 3600 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(utc));

  SYSTEMTIME systemTime{}, localTime{};
  GetSystemTime(&systemTime);
  GetLocalTime(&localTime);
  FILETIME s{}, l{};
  SystemTimeToFileTime(&systemTime, &s);
  SystemTimeToFileTime(&localTime, &l);
  const int64_t difference = int64_t(Ticks(l)) - int64_t(Ticks(s));
  // The two clocks are read one after the other, so the difference is only near three hours; a
  // minute of slack absorbs the delay.
  EXPECT_NEAR(double(difference), 3.0 * 3600 * 10000000, 60.0 * 10000000);

  // Puts the environment back, telling an unset TZ from an empty one, so that later tests in this
  // process see the zone they started with.
  if (saved)
    setenv("TZ", savedValue.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Clocks, SystemTimeIsTheWallClock)
{
  FILETIME now{}, precise{};
  GetSystemTimeAsFileTime(&now);
  GetSystemTimePreciseAsFileTime(&precise);
  // time() drops the fraction of a second, which is one reason the comparisons allow five seconds.
  const uint64_t unixTicks = uint64_t(time(nullptr)) * 10000000ULL + 116444736000000000ULL;
  EXPECT_NEAR(double(Ticks(now)), double(unixTicks), 5.0 * 10000000);
  EXPECT_GE(Ticks(precise), Ticks(now));

  SYSTEMTIME st{};
  GetSystemTime(&st);
  FILETIME fromSt{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSt));
  EXPECT_NEAR(double(Ticks(fromSt)), double(unixTicks), 5.0 * 10000000);
}

TEST(Clocks, MonotonicCounters)
{
  LARGE_INTEGER frequency{}, first{}, second{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GE(frequency.QuadPart, 1000000) << "finer than a microsecond";
  ASSERT_TRUE(QueryPerformanceCounter(&first));
  const ULONGLONG tick64 = GetTickCount64();
  const DWORD tick = GetTickCount();
  Sleep(50);
  ASSERT_TRUE(QueryPerformanceCounter(&second));
  // Multiplying first keeps the precision: at 10000000 counts a second, 500000 counts give exactly
  // 50 ms.
  EXPECT_GE((second.QuadPart - first.QuadPart) * 1000 / frequency.QuadPart, 50);
  EXPECT_GE(GetTickCount64() - tick64, 50u);
  // Unsigned 32-bit subtraction stays right even if the count wraps to zero during the sleep.
  EXPECT_GE(DWORD(GetTickCount() - tick), 50u);
  EXPECT_EQ(DWORD(tick64), DWORD(tick64 & 0xFFFFFFFF));
  // tick was read after tick64, so the difference is small and not negative, and the cast keeps
  // that true across a wrap.
  EXPECT_LE(DWORD(tick - DWORD(tick64)), 1000u) << "the 32-bit count is the low part of the 64-bit one";
}

} // namespace
