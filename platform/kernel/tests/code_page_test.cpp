/*
 * Checks the conversions between UTF-8 and UTF-16 and the code pages the platform reports. Each
 * table row first asks for the size; a row that should succeed then converts into a buffer given
 * exactly that capacity, and a row that should fail stops after its error code is compared.
 * Separate tests cover short buffers, bad pointers and the default character. The last error is
 * cleared before a call whose code is compared, so an old code cannot pass for a new one.
 */
#include "errhandlingapi.h"
#include "stringapiset.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The length of the expected text is also the expected count, so a text with a zero inside or at
// its end is built with an explicit length; a bare literal would stop at the first zero.
struct ToWideCase
{
  const char *what;
  UINT codePage;
  DWORD flags;
  // The -1 rows rely on data() of a std::string being followed by a terminator.
  std::string in;
  int inLength; // -1: up to and with the terminator
  std::wstring out;
  DWORD error; // ERROR_SUCCESS when the conversion succeeds
};

TEST(CodePage, MultiByteToWideCharTable)
{
  // F0 9F 98 80 is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits give D800 + 3D =
  // D83D and whose lower ten give DC00 + 200 = DE00. E2 82 is the valid start of a longer sequence
  // and so becomes one U+FFFD. ED A0 can start nothing valid, so ED A0 80 becomes three, one for
  // each byte.
  const ToWideCase cases[] = {
      {"plain", CP_UTF8, 0, "abc", 3, L"abc", ERROR_SUCCESS},
      {"-1 counts and writes the terminator", CP_UTF8, 0, "abc", -1, std::wstring(L"abc\0", 4),
       ERROR_SUCCESS},
      {"embedded NUL kept", CP_UTF8, 0, std::string("a\0b", 3), 3, std::wstring(L"a\0b", 3), ERROR_SUCCESS},
      {"two-byte", CP_UTF8, 0, "gr\xC3\xBC\xC3\x9F", 6, L"gr\u00FC\u00DF", ERROR_SUCCESS},
      {"outside the BMP gives a pair", CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, L"\xD83D\xDE00", ERROR_SUCCESS},
      {"invalid byte replaced", CP_UTF8, 0,
       "a\xFF"
       "b",
       3,
       L"a\xFFFD"
       L"b",
       ERROR_SUCCESS},
      {"truncated sequence is one replacement", CP_UTF8, 0, "\xE2\x82", 2, L"\xFFFD", ERROR_SUCCESS},
      {"encoded surrogate", CP_UTF8, 0, "\xED\xA0\x80", 3, L"\xFFFD\xFFFD\xFFFD", ERROR_SUCCESS},
      {"strict refuses invalid", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, L"",
       ERROR_NO_UNICODE_TRANSLATION},
      {"strict accepts valid", CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3\xA9", 2, L"\u00E9", ERROR_SUCCESS},
      {"UTF-8 takes no composition flags", CP_UTF8, MB_PRECOMPOSED, "a", 1, L"", ERROR_INVALID_FLAGS},
      {"unknown flag", CP_UTF8, 0x100, "a", 1, L"", ERROR_INVALID_FLAGS},
      {"ANSI page is UTF-8 and takes legacy flags", CP_ACP, MB_PRECOMPOSED, "\xC3\xA9", 2, L"\u00E9",
       ERROR_SUCCESS},
      {"contradictory composition flags", CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, L"",
       ERROR_INVALID_FLAGS},
      {"thread page", CP_THREAD_ACP, 0, "x", 1, L"x", ERROR_SUCCESS},
      {"unknown code page", 1252, 0, "a", 1, L"", ERROR_INVALID_PARAMETER},
      {"empty input is an error", CP_UTF8, 0, "", 0, L"", ERROR_INVALID_PARAMETER},
      {"length below -1", CP_UTF8, 0, "a", -2, L"", ERROR_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    const int needed = MultiByteToWideChar(c.codePage, c.flags, c.in.data(), c.inLength, nullptr, 0);
    // The arguments and the input are checked even when only the size is asked for, so the query
    // alone is enough for a failing row.
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(needed, 0);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_EQ(needed, static_cast<int>(c.out.size()));
    // The two extra units stay '#' unless the conversion writes more than the capacity it was
    // given.
    std::wstring out(c.out.size() + 2, L'#');
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.in.data(), c.inLength, out.data(), needed), needed);
    EXPECT_EQ(out.substr(0, needed), c.out);
    EXPECT_EQ(out[needed], L'#') << "wrote past the count it reported";
  }
}

TEST(CodePage, MultiByteToWideCharBufferRules)
{
  wchar_t out[8];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, out, 6), 0)
      << "the terminator needs a seventh unit";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // With an explicit length no terminator is read or written, so the same six letters now fit
  // exactly.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, out, 6), 6);
  SetLastError(0);
  // A null output is a size query only when the capacity is 0; with a capacity of 4 it is an
  // invalid parameter. A negative capacity and a null input, tried next, give the same code.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, out, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The mirror image of ToWideCase: the input length counts UTF-16 units, while the size of the
// expected text counts bytes.
struct ToNarrowCase
{
  const char *what;
  UINT codePage;
  DWORD flags;
  std::wstring in;
  int inLength;
  std::string out;
  DWORD error;
};

TEST(CodePage, WideCharToMultiByteTable)
{
  // A surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8. So one unit gives
  // three bytes, and "x" with a lone low surrogate gives four.
  const ToNarrowCase cases[] = {
      {"plain", CP_UTF8, 0, L"abc", 3, "abc", ERROR_SUCCESS},
      {"-1 counts and writes the terminator", CP_UTF8, 0, L"abc", -1, std::string("abc\0", 4), ERROR_SUCCESS},
      {"embedded NUL kept", CP_UTF8, 0, std::wstring(L"a\0b", 3), 3, std::string("a\0b", 3), ERROR_SUCCESS},
      {"pair to four bytes", CP_UTF8, 0, L"\xD83D\xDE00", 2, "\xF0\x9F\x98\x80", ERROR_SUCCESS},
      {"lone high surrogate replaced", CP_UTF8, 0, L"\xD800", 1, "\xEF\xBF\xBD", ERROR_SUCCESS},
      {"lone low surrogate replaced", CP_UTF8, 0, L"x\xDC00", 2, "x\xEF\xBF\xBD", ERROR_SUCCESS},
      {"strict refuses a lone surrogate", CP_UTF8, WC_ERR_INVALID_CHARS, L"\xD800", 1, "",
       ERROR_NO_UNICODE_TRANSLATION},
      {"UTF-8 takes no legacy flags", CP_UTF8, WC_COMPOSITECHECK, L"a", 1, "", ERROR_INVALID_FLAGS},
      {"ANSI page takes legacy flags", CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u00E9", 1, "\xC3\xA9", ERROR_SUCCESS},
      {"unknown code page", 437, 0, L"a", 1, "", ERROR_INVALID_PARAMETER},
      {"empty input is an error", CP_UTF8, 0, L"", 0, "", ERROR_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    const int needed =
        WideCharToMultiByte(c.codePage, c.flags, c.in.data(), c.inLength, nullptr, 0, nullptr, nullptr);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(needed, 0);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_EQ(needed, static_cast<int>(c.out.size()));
    // As in the wide table, the '#' after the reported count catches a write that goes too far.
    std::string out(c.out.size() + 2, '#');
    EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.in.data(), c.inLength, out.data(), needed, nullptr,
                                  nullptr),
              needed);
    EXPECT_EQ(out.substr(0, needed), c.out);
    EXPECT_EQ(out[needed], '#');
  }
}

TEST(CodePage, WideCharToMultiByteDefaultCharacter)
{
  char out[16];
  BOOL used = TRUE;
  SetLastError(0);
  // The letter needs no default character; passing a pointer for the flag is enough for CP_UTF8 to
  // refuse the call. The default character alone is refused in the same way below.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, out, sizeof out, nullptr, &used), 0)
      << "UTF-8 refuses a used-default flag, as Windows does";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, out, sizeof out, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The ANSI page takes both; a character it cannot encode takes the default.
  used = FALSE;
  // The literal is split because "b" is a hexadecimal digit and would otherwise become part of the
  // escape. The three units give three bytes, with "?" in place of the lone surrogate, and the
  // flag turns true.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0,
                                L"a\xD800"
                                L"b",
                                3, out, sizeof out, "?", &used),
            3);
  EXPECT_EQ(std::string(out, 3), "a?b");
  EXPECT_TRUE(used);
  // Starting from TRUE shows that the call clears the flag when no default was needed.
  used = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00E9", 1, out, sizeof out, "?", &used), 2);
  EXPECT_FALSE(used);

  SetLastError(0);
  // Two units need four bytes here, so a capacity of 3 is too small although it exceeds the number
  // of units.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9\u00E9", 2, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << "byte counts are bytes";
}

TEST(CodePage, CodePagesAreUtf8)
{
  // 65001 is the number of CP_UTF8, which fits the tables above, where CP_ACP converts as UTF-8.
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_EQ(GetOEMCP(), 65001u);
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_FALSE(IsValidCodePage(1252));
  EXPECT_FALSE(IsValidCodePage(0));
}

} // namespace
