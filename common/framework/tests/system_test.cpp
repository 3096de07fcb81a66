/*
 * Checks the framework's helpers for thread names, floating-point control, OS version, dates, byte
 * order, scaling and locales. The thread-name tests compare what the kernel shows under
 * /proc/self/task with what aur::GetThreadName returns, mostly while a promise keeps the worker
 * alive. The date tests run tables of values through formatting, parsing and day arithmetic. The
 * locale tests work on process-wide state, so the order of their steps matters.
 */
#include "framework/english_locale.h"
#include "framework/system.h"

#include <cfenv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// Reads the name the kernel keeps for one thread of this process. The result is empty when the
// thread is gone, because the stream fails to open and getline leaves the string as it was.
std::string ReadComm(DWORD threadId)
{
  std::ifstream comm("/proc/self/task/" + std::to_string(threadId) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::set<std::string> AllComms()
{
  std::set<std::string> names;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread can end between the listing and the open, so a failed read is skipped and not
    // stored as an empty name.
    if (std::getline(comm, name))
      names.insert(name);
  }
  return names;
}

#if defined(__x86_64__) || defined(__i386__)
unsigned short X87ControlWord()
{
  unsigned short word = 0;
  // fnstcw stores the control word without first checking for pending x87 exceptions, so reading
  // it cannot itself trap.
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}
#endif

} // namespace

TEST(ThreadName, ShortNameIsTheSystemNameAndReadsBack)
{
  // named says that the name is set, and done keeps the worker alive until the checks are over,
  // since its /proc entry vanishes when it ends. id is written before named is fulfilled, so
  // reading it after the wait is not a race.
  std::promise<void> named, done;
  DWORD id = 0;
  std::thread worker([&] {
    id = GetCurrentThreadId();
    aur::SetThreadName("GW Logging");
    named.set_value();
    done.get_future().wait();
  });
  named.get_future().wait();
  EXPECT_EQ(ReadComm(id), "GW Logging");
  EXPECT_TRUE(AllComms().count("GW Logging"));
  EXPECT_EQ(aur::GetThreadName(id), "GW Logging");
  done.set_value();
  worker.join();
}

TEST(ThreadName, LongNameIsCutForTheSystemButKeptWhole)
{
  std::promise<void> named, done;
  DWORD id = 0;
  std::string ownView;
  std::thread worker([&] {
    id = GetCurrentThreadId();
    aur::SetThreadName("CAurMiniDump::ThreadProc");
    ownView = aur::GetThreadName();
    named.set_value();
    done.get_future().wait();
  });
  named.get_future().wait();
  // The kernel keeps at most 15 bytes of a thread name plus a terminator, and "CAurMiniDump::T" is
  // exactly 15.
  EXPECT_EQ(ReadComm(id), "CAurMiniDump::T");
  EXPECT_EQ(aur::GetThreadName(id), "CAurMiniDump::ThreadProc");
  EXPECT_EQ(ownView, "CAurMiniDump::ThreadProc");
  done.set_value();
  worker.join();
}

TEST(ThreadName, CutNeverSplitsACharacter)
{
  // 14 ASCII bytes, then a two-byte character straddling the 15-byte limit.
  const std::string name = "abcdefghijklmn\xC3\xA9xyz";
  std::promise<void> named, done;
  DWORD id = 0;
  std::thread worker([&] {
    id = GetCurrentThreadId();
    aur::SetThreadName(name.c_str());
    named.set_value();
    done.get_future().wait();
  });
  named.get_future().wait();
  // A cut at 15 bytes would keep 0xC3 without its 0xA9, so the whole character goes and 14 bytes
  // remain.
  EXPECT_EQ(ReadComm(id), "abcdefghijklmn");
  EXPECT_EQ(aur::GetThreadName(id), name);
  done.set_value();
  worker.join();
}

TEST(ThreadName, AnotherThreadIsNamedByItsId)
{
  std::promise<DWORD> started;
  std::promise<void> done;
  std::thread worker([&] {
    started.set_value(GetCurrentThreadId());
    done.get_future().wait();
  });
  // The id itself travels through the promise, so the name is set from outside only once the
  // worker is running.
  const DWORD id = started.get_future().get();
  aur::SetThreadName(id, "aur::gw::CProgress");
  EXPECT_EQ(ReadComm(id), "aur::gw::CProgr");
  EXPECT_EQ(aur::GetThreadName(id), "aur::gw::CProgress");
  // The caller's own name is untouched.
  EXPECT_NE(aur::GetThreadName(), "aur::gw::CProgress");
  done.set_value();
  worker.join();
}

TEST(ThreadName, ThreadRenamedBehindOurBackShowsTheSystemName)
{
  std::promise<void> named, done;
  DWORD id = 0;
  std::thread worker([&] {
    id = GetCurrentThreadId();
    aur::SetThreadName("CDF Session thread");
    named.set_value();
    done.get_future().wait();
  });
  named.get_future().wait();
  // Writing to comm changes the kernel's name without passing through aur::SetThreadName. The
  // temporary stream closes at the end of the statement, so the write is done before the name is
  // read back.
  std::ofstream("/proc/self/task/" + std::to_string(id) + "/comm") << "renamed";
  EXPECT_EQ(aur::GetThreadName(id), "renamed");
  done.set_value();
  worker.join();
}

TEST(ThreadName, EndedThreadHasNoName)
{
  DWORD id = 0;
  std::thread worker([&] {
    id = GetCurrentThreadId();
    aur::SetThreadName("Hesk Discovery");
  });
  worker.join();
  // The thread is gone after the join, so a name given to its id earlier must not be returned.
  EXPECT_EQ(aur::GetThreadName(id), "");
}

TEST(FpuControlWord, ResetMasksExceptionsWithDoublePrecisionAndNearestRounding)
{
#if defined(__x86_64__) || defined(__i386__)
  // Floating-point control state belongs to a thread, so changing it in a worker leaves the test
  // runner's own state alone.
  std::thread worker([] {
    // Start from a different word: exceptions unmasked, extended precision, rounding down.
    const unsigned short other = 0x0760;
    // fnclex drops pending exception flags first; otherwise, loading a word that unmasks a flagged
    // exception would make a later x87 instruction trap.
    __asm__ __volatile__("fnclex; fldcw %0" : : "m"(other));
    // This replaces the rounding bits just loaded and sets those of SSE as well, so the reset has
    // to put both units right.
    std::fesetround(FE_UPWARD);
    _mm_setcsr(_mm_getcsr() & ~0x0200u); // divide-by-zero unmasked in SSE too
    aur::ResetFpuControlWord();
    // 0x27F is the six exception masks (0x3F), the reserved bit 0x40 and 53-bit precision (0x200),
    // with the rounding bits zero, which means nearest.
    EXPECT_EQ(X87ControlWord(), 0x27F);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // 0x7F80 selects the exception masks (0x1F80) and the rounding bits (0x6000). The status flags
    // in the low bits are left out, as earlier arithmetic may have set them.
    EXPECT_EQ(_mm_getcsr() & 0x7F80u, 0x1F80u); // SSE: all masked, round to nearest
    // Masked: dividing by zero gives infinity instead of a trap.
    volatile double zero = 0.0;
    // volatile keeps the division from being folded at compile time, so it really runs under the
    // restored masks.
    volatile double result = 1.0 / zero;
    EXPECT_TRUE(result > 1e308);
  });
  worker.join();
#else
  GTEST_SKIP() << "no x87 unit";
#endif
}

TEST(OsVersion, TestsAnswerForTheReportedVersion)
{
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(&info));
  // The answers below hold only for version 6.2, which is Windows 8, so the reported version is
  // asserted first. It is above Vista's 6.0 and inside the range 6.1 to 6.3 of Windows 7 to 8.1.
  ASSERT_EQ(info.dwMajorVersion, 6u);
  ASSERT_EQ(info.dwMinorVersion, 2u);
  EXPECT_FALSE(aur::IsWindowsXP());
  EXPECT_TRUE(aur::IsVistaOrLater());
  EXPECT_TRUE(aur::IsWindows7To81());
  EXPECT_TRUE(aur::IsWindows8());
  EXPECT_FALSE(aur::IsWindows10());
}

TEST(SystemTimeText, FormatTable)
{
  struct Case
  {
    SYSTEMTIME time;
    const char *text;
  } cases[] = {
      {{2020, 3, 6, 7, 14, 5, 9, 42}, "07/03/2020 14:05:09.042"},
      {{1601, 1, 1, 1, 0, 0, 0, 0}, "01/01/1601 00:00:00.000"},
      {{30827, 12, 0, 31, 23, 59, 59, 999}, "31/12/30827 23:59:59.999"},
      {{5, 1, 0, 2, 3, 4, 5, 6}, "02/01/0005 03:04:05.006"},
  };
  for (const auto &c : cases) {
    // The old content shows that FormatSystemTime replaces the text and does not append to it.
    std::string text = "old";
    aur::FormatSystemTime(c.time, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(SystemTimeText, ParseGivesFieldsAndDayOfWeek)
{
  SYSTEMTIME time;
  // The 0xAB filling exposes a field that the parse fails to write.
  std::memset(&time, 0xAB, sizeof(time));
  ASSERT_TRUE(aur::ParseSystemTime("07/03/2020 14:05:09.042", time));
  EXPECT_EQ(time.wDay, 7);
  EXPECT_EQ(time.wMonth, 3);
  EXPECT_EQ(time.wYear, 2020);
  EXPECT_EQ(time.wHour, 14);
  EXPECT_EQ(time.wMinute, 5);
  EXPECT_EQ(time.wSecond, 9);
  EXPECT_EQ(time.wMilliseconds, 42);
  EXPECT_EQ(time.wDayOfWeek, 6); // Saturday
}

TEST(SystemTimeText, ParseTable)
{
  // The expected structure counts for failed rows too: fields read before the text stops matching
  // are kept and the rest are zero. "07/03/2020 14:05" leaves hour 14 and minute 5, while
  // "2020-03-07 ..." puts 2020 into the day and stops at the dash.
  struct Case
  {
    const char *text;
    bool ok;
    SYSTEMTIME time; // year, month, day of week, day, hour, minute, second, ms
  } cases[] = {
      {"29/02/2024 00:00:00.000", true, {2024, 2, 4, 29, 0, 0, 0, 0}},
      {"01/01/1970 00:00:00.000", true, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {"7/3/2020 4:5:9.4", true, {2020, 3, 6, 7, 4, 5, 9, 4}},
      // An impossible date keeps its fields as read, without a day of the week.
      {"31/02/2021 10:00:00.000", true, {2021, 2, 0, 31, 10, 0, 0, 0}},
      {"07/03/2020 14:05", false, {2020, 3, 0, 7, 14, 5, 0, 0}},
      {"07/03/2020", false, {2020, 3, 0, 7, 0, 0, 0, 0}},
      {"", false, {}},
      {"yesterday", false, {}},
      {"2020-03-07 14:05:09.042", false, {0, 0, 0, 2020, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    SYSTEMTIME time;
    std::memset(&time, 0xAB, sizeof(time));
    EXPECT_EQ(aur::ParseSystemTime(c.text, time), c.ok);
    // SYSTEMTIME is eight 16-bit fields without padding, so comparing its bytes compares its
    // fields.
    EXPECT_EQ(std::memcmp(&time, &c.time, sizeof(time)), 0)
        << time.wDay << "/" << time.wMonth << "/" << time.wYear << " " << time.wHour << ":" << time.wMinute
        << ":" << time.wSecond << "." << time.wMilliseconds << " dow " << time.wDayOfWeek;
  }
}

TEST(SystemTimeText, FormatThenParseGivesTheSameTime)
{
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  const SYSTEMTIME samples[] = {now, {2020, 3, 6, 7, 14, 5, 9, 42}, {1999, 12, 5, 31, 23, 59, 59, 999}};
  for (const auto &sample : samples) {
    std::string text;
    aur::FormatSystemTime(sample, text);
    SYSTEMTIME back = {};
    ASSERT_TRUE(aur::ParseSystemTime(text, back)) << text;
    // The text carries no day of the week, so equality also shows that parsing works it out again
    // from the date.
    EXPECT_EQ(std::memcmp(&back, &sample, sizeof(back)), 0) << text;
  }
}

TEST(ByteOrder, SixtyFourBitSwap)
{
  // On a little-endian host these bytes load as 0x0807060504030201. The swap gives
  // 0x0102030405060708, which lies in memory as 8 down to 1.
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof(value));
  const uint64_t host = aur::NetToHost64(value);
  unsigned char out[8];
  std::memcpy(out, &host, sizeof(out));
  const unsigned char expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);
  EXPECT_EQ(aur::HostToNet64(host), value);
}

TEST(MulDiv64, Table)
{
  struct Case
  {
    // The quotient is cut, not rounded: 200 / 3 gives 66. In the third row 0x80000000 * 4 / 2 is
    // 2^32, whose low 32 bits are 0.
    uint32_t a, b, c, result;
  } cases[] = {
      {10, 20, 3, 66},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, // the product needs 64 bits
      {0x80000000u, 4, 2, 0},                               // truncated to 32 bits
      {1000000, 1000000, 1000, 1000000000},
      {5, 7, 0, 0xFFFFFFFFu}, // no trap on a zero divisor
  };
  for (const auto &c : cases)
    EXPECT_EQ(aur::MulDiv64(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Locale, InitLocaleSurvivesAnUnknownLocale)
{
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  // Constructing a std::locale from an unknown name throws, and no such exception may leave
  // InitLocale.
  EXPECT_NO_THROW(aur::InitLocale());
  unsetenv("LC_ALL");
  setenv("LC_ALL", "C.UTF-8", 1);
  aur::InitLocale();
  // The C library's locale and the C++ global locale are separate settings, so both are checked. A
  // null name only queries.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
  EXPECT_EQ(std::locale().name(), "C.UTF-8");
  int length = -1;
  const wchar_t *separator = aur::GetDecimalSeparator(length);
  ASSERT_NE(separator, nullptr);
  EXPECT_EQ(length, 1);
  EXPECT_STREQ(separator, L".");
  unsetenv("LC_ALL");
}

TEST(Locale, EnglishLocaleSwitchesAndRestores)
{
  std::setlocale(LC_ALL, "C.UTF-8");
  // Giving LC_TIME a different value makes the full locale name a combined one, so a restore that
  // remembered a single name for all categories would be noticed.
  std::setlocale(LC_TIME, "C");
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  {
    aur::CEnglishLocale english;
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_NE(std::string(std::setlocale(LC_ALL, nullptr)), before);
  }
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
  // Nothing in this test gave the C++ global locale the combined name, so it must come from
  // CEnglishLocale.
  EXPECT_EQ(std::locale().name(), before);
  // Both locales go back to the classic one for whatever test runs next in the process.
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

TEST(OleDate, DatesAndDayArithmetic)
{
  struct Case {
    // An OLE date counts days from 30 December 1899, so 1 January 1900 is 2 and the day before the
    // epoch is -1. Years 100 and 9999 hold the ends of the valid range.
    WORD year, month, day;
    bool valid;
    double expected;
  } cases[] = {
      {1899, 12, 30, true, 0.0},       {1900, 1, 1, true, 2.0},        {2000, 2, 29, true, 36585.0},
      {1899, 12, 29, true, -1.0},      {100, 1, 1, true, -657434.0},   {9999, 12, 31, true, 2958465.0},
      {99, 12, 31, false, 0},          {2021, 2, 29, false, 0},
  };
  for (const auto &c : cases) {
    SYSTEMTIME st{};
    st.wYear = c.year;
    st.wMonth = c.month;
    st.wDay = c.day;
    st.wHour = 13; // the time is dropped
    const COleDateTime date = aur::GetOleDate(st);
    if (!c.valid) {
      EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << c.year << "-" << c.month << "-" << c.day;
      continue;
    }
    ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << c.year << "-" << c.month << "-" << c.day;
    // Had 13:00 been kept, the value would have a fraction of 13/24, so a whole number shows that
    // it was dropped.
    EXPECT_DOUBLE_EQ(static_cast<DATE>(date), c.expected);
    EXPECT_EQ(date.GetYear(), c.year);
    EXPECT_EQ(date.GetMonth(), c.month);
    EXPECT_EQ(date.GetDay(), c.day);
  }

  const COleDateTime leap(2024, 2, 28, 0, 0, 0);
  const COleDateTime next = aur::AddDays(leap, 1);
  EXPECT_EQ(next.GetMonth(), 2);
  EXPECT_EQ(next.GetDay(), 29);
  // 1 January 1900 is day 2, so going back 3 days crosses zero to day -1.
  const COleDateTime back = aur::AddDays(COleDateTime(1900, 1, 1, 0, 0, 0), -3);
  EXPECT_EQ(back.GetYear(), 1899);
  EXPECT_EQ(back.GetMonth(), 12);
  EXPECT_EQ(back.GetDay(), 29);
  EXPECT_EQ(aur::AddDays(leap, 3615898).GetStatus(), COleDateTime::invalid); // span too long
  // Here the span is fine and it is the sum that passes the last valid day.
  EXPECT_EQ(aur::AddDays(COleDateTime(9999, 12, 31, 0, 0, 0), 1).GetStatus(), COleDateTime::invalid);
  // Month 13 makes the input itself invalid, and AddDays has to pass that status on.
  const COleDateTime bad(2021, 13, 1, 0, 0, 0);
  EXPECT_EQ(aur::AddDays(bad, 1).GetStatus(), COleDateTime::invalid);
}
