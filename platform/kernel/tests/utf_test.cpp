/*
 * Checks the UTF-8 and UTF-16 converters and the case mapping behind name comparison. Both
 * conversion tables run each row twice: a lenient pass must succeed and replace bad input with
 * U+FFFD, then a strict pass must report whether the input was well formed. The case tests then
 * hold UpcaseChar and DowncaseChar to being inverses of each other.
 */
#include "platform/kernel/utf.h"

#include <gtest/gtest.h>

using namespace aur::platform;

TEST(Utf, Utf8ToUtf16Table)
{
  struct Case
  {
    // Some literals in the rows are split before an "a", which would otherwise be read as one more
    // hex digit of the escape.
    std::string in;
    std::wstring out;
    bool strictOk;
  } cases[] = {
      {"abc", L"abc", true},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3), true},
      {"\xC3\xA9", L"\x00E9", true},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00", true},
      {"\xFF", L"\xFFFD", false},
      {"\xC3", L"\xFFFD", false},
      {"\xE2\x82", L"\xFFFD", false}, // truncated three-byte sequence: one maximal subpart
      {"\xE2\x82"
       "a",
       L"\xFFFD"
       L"a",
       false},
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD", false}, // encoded surrogate
      {"\xC0\xAF", L"\xFFFD\xFFFD", false},           // overlong
      {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD", false},
  };
  for (const auto &c : cases) {
    std::wstring out;
    // The text is compared before the strict call reuses out, so nothing is asserted about what a
    // strict failure leaves there.
    EXPECT_TRUE(Utf8ToUtf16(c.in, out));
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_EQ(Utf8ToUtf16(c.in, out, true), c.strictOk) << c.in;
  }
}

TEST(Utf, Utf16ToUtf8Table)
{
  struct Case
  {
    std::wstring in;
    std::string out;
    bool strictOk;
  } cases[] = {
      {L"abc", "abc", true},
      {L"\x00E9", "\xC3\xA9", true},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80", true},
      {L"\xD83D", "\xEF\xBF\xBD", false},
      {L"\xDE00"
       L"a",
       "\xEF\xBF\xBD"
       "a",
       false},
      {std::wstring(L"\0x", 2), std::string("\0x", 2), true},
      {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80", true}, // a UTF-32 literal unit
  };
  for (const auto &c : cases) {
    std::string out;
    EXPECT_TRUE(Utf16ToUtf8(c.in, out));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(Utf16ToUtf8(c.in, out, true), c.strictOk);
  }
}

TEST(Utf, CaseInsensitiveNames)
{
  EXPECT_EQ(CompareNoCase(L"Software\\Aurik", L"SOFTWARE\\aurik"), 0);
  EXPECT_EQ(CompareNoCase(L"\x00E9t\x00E9", L"\x00C9T\x00C9"), 0);
  EXPECT_EQ(CompareNoCase(L"\x0436", L"\x0416"), 0);
  EXPECT_LT(CompareNoCase(L"abc", L"abd"), 0);
  EXPECT_GT(CompareNoCase(L"abcd", L"ABC"), 0);
  EXPECT_EQ(UpcaseChar(L'\x0131'), L'\x0131');
}

TEST(Utf, LowerCaseIsTheInverseOfUpperCase)
{
  // The bound relies on wchar_t being wider than 16 bits; a 16-bit counter would wrap and never
  // reach it.
  for (wchar_t c = 1; c < 0x10000; ++c) {
    const wchar_t upper = UpcaseChar(c);
    // Two lower-case characters sharing one upper form would fail here, since DowncaseChar can
    // return just one of them.
    if (upper != c) {
      EXPECT_EQ(DowncaseChar(upper), c) << static_cast<unsigned>(c);
    }
    // What has no upper form of its own is left alone.
    if (UpcaseChar(DowncaseChar(c)) != c) {
      EXPECT_EQ(DowncaseChar(c), c) << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(DowncaseChar(L'A'), L'a');
  EXPECT_EQ(DowncaseChar(L'a'), L'a');
  EXPECT_EQ(DowncaseChar(L'\x0416'), L'\x0436');
  EXPECT_EQ(DowncaseChar(L'\x0130'), L'\x0130');
  EXPECT_EQ(DowncaseChar(L'1'), L'1');
}
