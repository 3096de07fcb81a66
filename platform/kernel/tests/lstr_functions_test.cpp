/*
 * Checks the lstr string functions and MulDiv at their edges: truncation and null arguments, word
 * order as opposed to code order, and rounding and overflow.
 */
#include "winbase.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Lstr, CopyWithLimit)
{
  wchar_t buffer[8] = L"#######";
  EXPECT_EQ(lstrcpynW(buffer, L"abcdef", 4), buffer);
  EXPECT_EQ(std::wstring(buffer), L"abc") << "iMaxLength counts the terminator";
  EXPECT_EQ(lstrcpynW(buffer, L"xy", 8), buffer);
  EXPECT_EQ(std::wstring(buffer), L"xy");
  EXPECT_EQ(lstrcpynW(buffer, L"zz", 0), buffer);
  EXPECT_EQ(std::wstring(buffer), L"xy") << "nothing written with no room";
  EXPECT_EQ(lstrcpynW(nullptr, L"a", 4), nullptr);
  EXPECT_EQ(lstrcpynW(buffer, nullptr, 4), nullptr);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(L"four"), 4);
  char narrow[4];
  EXPECT_STREQ(lstrcpynA(narrow, "abcdef", 4), "abc");
}

TEST(Lstr, WordOrder)
{
  // cmp is the case-sensitive result, cmpi the one that ignores case. By code value "B" (66) would
  // precede "a" (97), but here letters are ordered first and case only breaks ties, lower case
  // before upper.
  struct Case
  {
    const wchar_t *a;
    const wchar_t *b;
    int cmp;
    int cmpi;
  } cases[] = {
      {L"abc", L"abc", 0, 0}, {L"abc", L"ABC", -1, 0}, {L"a", L"B", -1, -1},    {L"B", L"a", 1, 1},
      {L"_x", L"ax", -1, -1}, {L"9", L"a", -1, -1},    {L"ab", L"abc", -1, -1}, {L"\u00E4", L"\u00C4", -1, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi) << c.a << " " << c.b;
  }
  EXPECT_EQ(lstrcmpiA("Hello", "hELLO"), 0);
}

TEST(Lstr, MulDivRoundsAndReportsOverflow)
{
  EXPECT_EQ(MulDiv(10, 72, 96), 8) << "7.5 rounds away from zero";
  EXPECT_EQ(MulDiv(-10, 72, 96), -8);
  EXPECT_EQ(MulDiv(13, 720, 96), 98); // 97.5
  // 2^30 * 8 / 4 is 2^31, one more than an int can hold. A zero divisor gives the same -1.
  EXPECT_EQ(MulDiv(1 << 30, 8, 4), -1) << "result beyond 32 bits";
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  EXPECT_EQ(MulDiv(1 << 30, 1 << 30, 1 << 30), 1 << 30) << "the product is kept in 64 bits";
}

} // namespace
