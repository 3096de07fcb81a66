/*
 * Checks the bounded string copies, the comparisons that ignore case and the conversions between
 * numbers and text against the Windows run time. The copying functions report failure through
 * their return value and leave an empty string in the target, so tests look at both. The number
 * tests fix the 32-bit range of long and the digit layout of _ecvt.
 */
#include "corecrt_wstring.h"

#include <cerrno>
#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CrtString, BoundedCopies)
{
  wchar_t buffer[4];
  EXPECT_EQ(wcscpy_s(buffer, 4, L"abc"), 0);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  // Four letters need five places with the terminator; the target is emptied, not cut short.
  EXPECT_EQ(wcscpy_s(buffer, 4, L"abcd"), ERANGE);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(wcscpy_s(buffer, 4, nullptr), EINVAL);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(wcscpy_s(nullptr, 4, L"a"), EINVAL);

  EXPECT_EQ(wcsncpy_s(buffer, 4, L"abcdef", 2), 0);
  EXPECT_EQ(std::wstring(buffer), L"ab");
  // _TRUNCATE keeps what fits, three letters here, and says so with STRUNCATE. An explicit count
  // of 5, tried next, is an error instead, because 5 letters and a terminator exceed 4.
  EXPECT_EQ(wcsncpy_s(buffer, 4, L"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(wcsncpy_s(buffer, 4, L"abcdef", 5), ERANGE);
  EXPECT_EQ(buffer[0], L'\0');

  wchar_t joined[6] = L"ab";
  // 2 + 3 letters and the terminator fill the 6 places exactly, so one more letter must fail.
  EXPECT_EQ(wcscat_s(joined, 6, L"cde"), 0);
  EXPECT_EQ(std::wstring(joined), L"abcde");
  EXPECT_EQ(wcscat_s(joined, 6, L"f"), ERANGE);
  EXPECT_EQ(joined[0], L'\0');

  char narrow[4];
  EXPECT_EQ(strcpy_s(narrow, sizeof narrow, "abc"), 0);
  EXPECT_EQ(strcat_s(narrow, sizeof narrow, "d"), ERANGE);
  EXPECT_EQ(narrow[0], '\0');
}

TEST(CrtString, CaseInsensitiveOrder)
{
  EXPECT_EQ(_wcsicmp(L"Software\\Aurik", L"SOFTWARE\\aurik"), 0);
  EXPECT_EQ(_wcsicmp(L"\u00C4rger", L"\u00E4RGER"), 0);
  // Folding to lower case puts '_' before the letters, as the Windows run time orders them.
  EXPECT_LT(_wcsicmp(L"_x", L"A"), 0);
  EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
  EXPECT_GT(_wcsicmp(L"abcd", L"ABC"), 0);
  EXPECT_EQ(_wcsnicmp(L"abcX", L"ABCy", 3), 0);
  EXPECT_EQ(_stricmp("HeLLo", "hello"), 0);
  EXPECT_LT(_strnicmp("a_", "AB", 2), 0);
}

TEST(CrtString, IntegerToText)
{
  // The longest text is 32 binary digits and the terminator.
  wchar_t buffer[33];
  // Radix 10 writes a minus sign; the other radices show the 32-bit pattern, so -1 in radix 16 is
  // ffffffff.
  struct Case
  {
    int value;
    int radix;
    const wchar_t *text;
  } cases[] = {
      {-5, 10, L"-5"},
      {-1, 16, L"ffffffff"},
      {255, 2, L"11111111"},
      {INT_MIN, 10, L"-2147483648"},
      {INT_MIN, 2, L"10000000000000000000000000000000"},
      {35, 36, L"z"},
      {0, 8, L"0"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(_itow_s(c.value, buffer, 33, c.radix), 0);
    EXPECT_EQ(std::wstring(buffer), c.text);
  }
  EXPECT_EQ(_itow_s(12, buffer, 2, 10), ERANGE);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(_itow_s(12, buffer, 33, 1), EINVAL);
  EXPECT_EQ(std::wstring(_ltow(-1L, buffer, 16)), L"ffffffff") << "long is 32 bits on Windows";
  EXPECT_EQ(std::wstring(_ui64tow(18446744073709551615ULL, buffer, 16)), L"ffffffffffffffff");
  EXPECT_EQ(std::wstring(_i64tow(-42, buffer, 10)), L"-42");
  char narrow[12];
  EXPECT_EQ(std::string(_itoa(-123, narrow, 10)), "-123");
}

TEST(CrtString, TextToInteger)
{
  // Cleared first so that the ERANGE checked below comes from the conversions here.
  errno = 0;
  EXPECT_EQ(_wtoi(L"  -42abc"), -42);
  EXPECT_EQ(_wtoi(L"99999999999"), INT_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_wtol(L"-99999999999"), static_cast<long>(INT_MIN)) << "saturates at the 32-bit range";
  EXPECT_EQ(_wtoi64(L"9000000000"), 9000000000LL);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(CrtString, EcvtDigits)
{
  // dec places the decimal point relative to the digits: "123450" with 4 is 1234.50, and "500"
  // with -1 is 0.0500. Rounding may move it: 9.99 to two digits becomes "10" with 2.
  struct Case
  {
    double value;
    int count;
    const char *digits;
    int dec;
    int sign;
  } cases[] = {
      {1234.5, 6, "123450", 4, 0}, {0.05, 3, "500", -1, 0}, {-2.5, 4, "2500", 1, 1},
      {9.99, 2, "10", 2, 0},       {1200, 3, "120", 4, 0},  {0.00000015, 6, "150000", -6, 0},
      {123456789, 3, "123", 9, 0}, {0.0, 3, "000", 0, 0},
  };
  for (const auto &c : cases) {
    // 99 is no expected result, so an output left unwritten is noticed.
    int dec = 99, sign = 99;
    const char *digits = _ecvt(c.value, c.count, &dec, &sign);
    ASSERT_NE(digits, nullptr);
    EXPECT_STREQ(digits, c.digits) << c.value;
    EXPECT_EQ(dec, c.dec) << c.value;
    EXPECT_EQ(sign, c.sign) << c.value;
  }
  int dec = 0, sign = 0;
  EXPECT_EQ(strlen(_ecvt(1.0 / 3, 400, &dec, &sign)), static_cast<size_t>(_CVTBUFSIZE - 1))
      << "the digit count is capped at the buffer";
}

} // namespace
