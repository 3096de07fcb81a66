/*
 * Checks a printf family that follows the Windows conventions: what the conversions produce, which
 * formats are refused, and what is left in a buffer that is too small. Wide and Narrow turn one
 * formatting call into a string, which the tests of the conversions compare. The tests of
 * truncation call the functions directly, because there the return value, the terminator and the
 * untouched rest of the buffer matter. A result of -1 can mean a refused format or a text that was
 * cut.
 */
#include "corecrt_wstdio.h"

#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// A negative result becomes "<failed>", so a refused format shows up as a plain mismatch. A text
// of 512 characters or more would give the same, because _TRUNCATE reports a cut as -1.
std::wstring Wide(const wchar_t *format, ...)
{
  wchar_t buffer[512];
  va_list ap;
  va_start(ap, format);
  const int n = _vsnwprintf_s(buffer, 512, _TRUNCATE, format, ap);
  va_end(ap);
  return n < 0 ? L"<failed>" : std::wstring(buffer, static_cast<size_t>(n));
}

std::string Narrow(const char *format, ...)
{
  char buffer[512];
  va_list ap;
  va_start(ap, format);
  // The result counts bytes, so a character outside ASCII adds more than one.
  const int n = _vsnprintf_s(buffer, 512, _TRUNCATE, format, ap);
  va_end(ap);
  return n < 0 ? "<failed>" : std::string(buffer, static_cast<size_t>(n));
}

TEST(CrtFormat, WideConventions)
{
  // LONG and DWORD have 32 bits, so %ld and %lu must read 32-bit arguments even where the native
  // long has 64.
  const LONG negative = -5;
  const DWORD all = 0xFFFFFFFF;
  const LONGLONG big = -1234567890123LL;
  // In a wide format %s takes wide text and %S narrow text. The short sizes keep only the low
  // bits: 70000 - 65536 = 4464 for %hd, and 300 - 256 = 44 for %hhd. A precision on %S counts
  // bytes of the narrow source, so 2 admits a single two-byte character.
  struct Case
  {
    std::wstring got;
    std::wstring want;
  } cases[] = {
      {Wide(L"%s", L"wide"), L"wide"},
      {Wide(L"%S", "gr\xC3\xBC\xC3\x9F"), L"gr\u00FC\u00DF"},
      {Wide(L"%hs", "narrow"), L"narrow"},
      {Wide(L"%ls|%ws", L"l", L"w"), L"l|w"},
      {Wide(L"%c%C%hc%lc", L'a', 'b', 'c', L'd'), L"abcd"},
      {Wide(L"%ld", negative), L"-5"},
      {Wide(L"%lu", all), L"4294967295"},
      {Wide(L"%lx|%lX", 0xDEADBEEFu, 0xBEEFu), L"deadbeef|BEEF"},
      {Wide(L"%I64d|%lld", big, big), L"-1234567890123|-1234567890123"},
      {Wide(L"%I64u", 18446744073709551615ULL), L"18446744073709551615"},
      {Wide(L"%I32d", -7), L"-7"},
      {Wide(L"%Iu|%zu|%Id", SIZE_T(1) << 40, SIZE_T(3), INT_PTR(-2)), L"1099511627776|3|-2"},
      {Wide(L"%hd|%hhd|%hu", 70000, 300, 65535), L"4464|44|65535"},
      {Wide(L"%p", reinterpret_cast<void *>(0x12ABCDEFull)), L"0000000012ABCDEF"},
      {Wide(L"[%20p]", nullptr), L"[    0000000000000000]"},
      {Wide(L"%-5d|%5d|%05d|%+d|% d", 42, 42, -42, 5, 5), L"42   |   42|-0042|+5| 5"},
      {Wide(L"%*d|%-*d|", 5, 42, 4, 7), L"   42|7   |"},
      {Wide(L"%*d|", -4, 7), L"7   |"},
      {Wide(L"%.3d|%.0d|%5.3d", 7, 0, 7), L"007||  007"},
      {Wide(L"%#x|%#X|%#o|%#x", 255, 255, 8, 0), L"0xff|0XFF|010|0"},
      {Wide(L"%.*s|%.2S", 3, L"abcdef", "xyz"), L"abc|xy"},
      {Wide(L"%.2S", "\xC3\xBC\xC3\xBC"), L"\u00FC"}, // a cut never splits a UTF-8 sequence
      {Wide(L"%05s|%-4s|", L"ab", L"c"), L"000ab|c   |"},
      {Wide(L"%s|%S", static_cast<wchar_t *>(nullptr), static_cast<char *>(nullptr)), L"(null)|(null)"},
      {Wide(L"%08.3f|%e|%g|%G", 3.14159, 12345.678, 0.0001, 1e-10), L"0003.142|1.234568e+04|0.0001|1E-10"},
      {Wide(L"%a", 1.0), L"0x1.0000000000000p+0"},
      {Wide(L"%f|%F|%5f|%+f", HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL), L"inf|INF| -inf|+inf"},
      {Wide(L"%f", -std::numeric_limits<double>::quiet_NaN()), L"-nan(ind)"},
      {Wide(L"%f", std::numeric_limits<double>::quiet_NaN()), L"nan"},
      {Wide(L"%Lf", 2.5L), L"2.500000"},
      {Wide(L"100%% %s", L"sure"), L"100% sure"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(CrtFormat, NarrowConventions)
{
  EXPECT_EQ(Narrow("%s|%hs", "narrow", "h"), "narrow|h");
  // In a narrow format the roles change: %S now takes wide text and writes it as UTF-8.
  EXPECT_EQ(Narrow("%S|%ls|%ws", L"gr\u00FC\u00DF", L"l", L"w"), "gr\xC3\xBC\xC3\x9F|l|w");
  EXPECT_EQ(Narrow("%C%lc%c", L'\u00E9', L'x', 'y'), "\xC3\xA9xy");
  // A negative LONG read with the wrong width could come out as a large positive number.
  EXPECT_EQ(Narrow("%ld,%ld,%ld,%ld", LONG(-1), LONG(2), LONG(-3), LONG(4)), "-1,2,-3,4");
  EXPECT_EQ(Narrow("%s%0*d", "-", 3, 7), "-007");
  EXPECT_EQ(Narrow("%.1S", L"\u00E9"), "") << "a precision in bytes never cuts a character in two";
  // One byte for "a" and two for the accented letter use up the precision of 3 exactly.
  EXPECT_EQ(Narrow("%.3S", L"a\u00E9"), "a\xC3\xA9");
}

TEST(CrtFormat, RefusedAndMalformedFormats)
{
  wchar_t buffer[32];
  int count = 0;
  errno = 0;
  EXPECT_EQ(_snwprintf(buffer, 32, L"ab%n", &count), -1) << "%n writes through an argument; it is refused";
  EXPECT_EQ(count, 0);
  // An unknown conversion, a lone percent sign at the end and a null format all fail as a whole;
  // the text before the fault does not count as a result.
  EXPECT_EQ(_snwprintf(buffer, 32, L"%y"), -1);
  EXPECT_EQ(_snwprintf(buffer, 32, L"trailing %"), -1);
  EXPECT_EQ(_scwprintf(nullptr), -1);
  char narrow[8];
  EXPECT_EQ(sprintf_s(narrow, sizeof narrow, "%n", &count), -1);
  // The secure function also leaves an empty string behind when it refuses a format.
  EXPECT_EQ(narrow[0], '\0');
}

TEST(CrtFormat, UnterminatedFamilyTruncation)
{
  wchar_t buffer[8];
  // The '#' filling shows which elements a call has written and whether it added a terminator.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(_snwprintf(buffer, 8, L"%s", L"abc"), 3);
  EXPECT_EQ(std::wstring(buffer), L"abc");

  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(_snwprintf(buffer, 4, L"abcd"), 4) << "exactly count characters: stored without a terminator";
  EXPECT_EQ(std::wstring(buffer, 5), L"abcd#");

  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // One character too many gives -1, yet the first three are stored and no terminator follows, so
  // a caller has to add one before using the text as a string.
  EXPECT_EQ(_snwprintf(buffer, 3, L"abcd"), -1);
  EXPECT_EQ(std::wstring(buffer, 4), L"abc#");

  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  EXPECT_EQ(_snprintf(narrow, 2, "%d", 1234), -1);
  EXPECT_EQ(std::string(narrow, 3), "12#");
}

TEST(CrtFormat, SecureFamilyTruncation)
{
  wchar_t buffer[8];
  // A size of 4 holds three characters and the terminator. The text is cut to "abc" and stays
  // usable, and -1 reports the cut.
  EXPECT_EQ(_snwprintf_s(buffer, 4, _TRUNCATE, L"abcdef"), -1);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(_snwprintf_s(buffer, 8, 3, L"abcdef"), -1) << "a count below the buffer size truncates";
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(_snwprintf_s(buffer, 8, _TRUNCATE, L"abc"), 3);
  EXPECT_EQ(std::wstring(buffer), L"abc");

  errno = 0;
  // The count of 10 allows all six characters, but the buffer holds only three and a terminator.
  // Without _TRUNCATE that empties the buffer and sets errno.
  EXPECT_EQ(_snwprintf_s(buffer, 4, 10, L"abcdef"), -1) << "a text beyond the buffer is an error, not a cut";
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(errno, ERANGE);

  // Four characters and the terminator fill a size of 5. With a size of 4 there is no room for the
  // terminator, and the result is an empty string, not a shortened one.
  EXPECT_EQ(swprintf_s(buffer, 5, L"%s", L"abcd"), 4);
  EXPECT_EQ(std::wstring(buffer), L"abcd");
  EXPECT_EQ(swprintf_s(buffer, 4, L"%s", L"abcd"), -1);
  EXPECT_EQ(buffer[0], L'\0');

  char narrow[6];
  // Five digits and the terminator fill the six bytes; a sixth digit makes the call fail.
  EXPECT_EQ(sprintf_s(narrow, sizeof narrow, "%d", 12345), 5);
  EXPECT_EQ(std::string(narrow), "12345");
  EXPECT_EQ(sprintf_s(narrow, sizeof narrow, "%d", 123456), -1);
  EXPECT_EQ(narrow[0], '\0');
  EXPECT_EQ(_snprintf_s(narrow, sizeof narrow, _TRUNCATE, "%s", "truncated"), -1);
  EXPECT_EQ(std::string(narrow), "trunc");
}

TEST(CrtFormat, LengthQueriesAndLongTexts)
{
  // "12345-ab" has 8 characters; the terminator is not counted.
  EXPECT_EQ(_scwprintf(L"%d-%s", 12345, L"ab"), 8);
  EXPECT_EQ(_scprintf("%S", L"\u00FC"), 2) << "counted in bytes of the narrow text";

  // A 4096-character buffer with _TRUNCATE: 4095 characters fit, 4096 do not.
  std::wstring big(4096, L'\0');
  const std::wstring fits(4095, L'x');
  EXPECT_EQ(_snwprintf_s(big.data(), big.size(), _TRUNCATE, L"%s", fits.c_str()), 4095);
  const std::wstring tooLong(5000, L'y');
  EXPECT_EQ(_snwprintf_s(big.data(), big.size(), _TRUNCATE, L"%s", tooLong.c_str()), -1);
  EXPECT_EQ(wcslen(big.c_str()), 4095u);

  // A huge width is counted, not stored.
  EXPECT_EQ(_scwprintf(L"%100000d", 1), 100000);
  EXPECT_EQ(_scwprintf(L"%1000000000f", 1.0), 1000000000);
  // %012a adds no zeros, because the text already has 20 characters. In the signed cases the zeros
  // stand between the sign and the digits.
  EXPECT_EQ(Wide(L"%-9.2f|%09.2f|%+09.2f|%012a", 1.5, -1.5, 1.5, 1.0),
            L"1.50     |-00001.50|+00001.50|0x1.0000000000000p+0");
  EXPECT_EQ(Wide(L"%010a", -2.0), L"-0x1.0000000000000p+1");
  // "-0x1.0p+1" has 9 characters, so a width of 16 adds seven zeros.
  EXPECT_EQ(Wide(L"%016.1a", -2.0), L"-0x00000001.0p+1") << "zeros go after the sign and the 0x";

  // Precisions beyond the digits a double holds: the same text as the C library gives.
  char expected[4000];
  std::snprintf(expected, sizeof expected, "%.1500f|%.1200e", 0.1, 1.0 / 3);
  char got[4000];
  // Both buffers hold the whole text of about 2700 characters. A positive result rules out a cut
  // before the two are compared.
  ASSERT_GT(_snprintf_s(got, sizeof got, _TRUNCATE, "%.1500f|%.1200e", 0.1, 1.0 / 3), 0);
  EXPECT_STREQ(got, expected);
}

TEST(CrtFormat, WsprintfStopsAt1024)
{
  std::wstring buffer(2048, L'#');
  const std::wstring text(2000, L'z');
  // wsprintfW is given no size, so the caller must provide 1024 units. The text is cut to 1023
  // characters and a terminator, and the result is the stored length, not -1.
  EXPECT_EQ(wsprintfW(buffer.data(), L"%s", text.c_str()), 1023);
  EXPECT_EQ(buffer[1023], L'\0');
  EXPECT_EQ(buffer[1024], L'#');
  EXPECT_EQ(wsprintfW(buffer.data(), L"%d %s", 7, L"x"), 3);
  EXPECT_EQ(std::wstring(buffer.c_str()), L"7 x");
}

} // namespace
