/*
 * Tests FormatMessageW and FormatMessageA: looking up system texts, replacing inserts, escapes,
 * line width and buffer handling. Two helpers wrap the usual calls, System for texts looked up by
 * code and FromString for a format with variable arguments, and turn a result of 0 into a marker
 * string. Tests that need the exact reason for a failure clear the last error first and read it
 * afterwards. The last test goes through winerror.h and asks for the text of the codes it finds
 * there.
 */
#include "errhandlingapi.h"
#include "winbase.h"
#include "winnls.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Inserts are ignored because no arguments are passed, so a text containing %1 comes back
// unchanged. The string is built from the returned length and includes the final line break.
std::wstring System(DWORD code, DWORD flags = 0, DWORD language = 0)
{
  wchar_t buffer[1024];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | flags, nullptr,
                                 code, language, buffer, 1024, nullptr);
  return n ? std::wstring(buffer, n) : L"<none>";
}

// Hands the address of its own va_list to FormatMessageW, so arguments must have the types that
// the inserts name; an insert without a format takes a wide string.
std::wstring FromString(DWORD flags, const wchar_t *text, ...)
{
  va_list ap;
  va_start(ap, text);
  wchar_t buffer[1024];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | flags, text, 0, 0, buffer, 1024, &ap);
  va_end(ap);
  return n ? std::wstring(buffer, n) : L"<failed>";
}

TEST(MessageFormatting, SystemTexts)
{
  EXPECT_EQ(System(ERROR_ACCESS_DENIED), L"Access is denied.\r\n");
  EXPECT_EQ(System(ERROR_SUCCESS), L"The operation completed successfully.\r\n");
  EXPECT_EQ(System(static_cast<DWORD>(E_FAIL)), L"Unspecified error\r\n");
  EXPECT_EQ(System(static_cast<DWORD>(E_NOINTERFACE)), L"No such interface supported\r\n");
  // An HRESULT that wraps a Win32 code must lead to the text of the code inside it.
  EXPECT_EQ(System(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))),
            L"The system cannot find the file specified.\r\n");
  EXPECT_EQ(System(static_cast<DWORD>(E_INVALIDARG)), L"The parameter is incorrect.\r\n");
  EXPECT_EQ(System(WSAECONNRESET), L"An existing connection was forcibly closed by the remote host.\r\n");
  EXPECT_EQ(System(WSAEWOULDBLOCK),
            L"A non-blocking socket operation could not be completed immediately.\r\n");
  EXPECT_EQ(System(static_cast<DWORD>(HRESULT_FROM_WIN32(WSAETIMEDOUT))), System(WSAETIMEDOUT));
  EXPECT_EQ(System(ERROR_BAD_EXE_FORMAT), L"%1 is not a valid Win32 application.\r\n")
      << "inserts pass through with IGNORE_INSERTS";

  char narrow[256];
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, WSAETIMEDOUT,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), narrow, sizeof narrow, nullptr);
  ASSERT_GT(n, 0u);
  // The opening words are exactly 27 characters long.
  EXPECT_EQ(std::string(narrow, n).substr(0, 27), "A connection attempt failed");
  EXPECT_EQ(std::string(narrow, n).substr(n - 2), "\r\n");
}

TEST(MessageFormatting, Failures)
{
  wchar_t buffer[64];
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x0012ABCD, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

  // The system's texts exist in English and in the user's language (English texts again).
  const LANGID other = GetUserDefaultUILanguage() == 0x0407 ? 0x040C : 0x0407;
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 5, other,
                           buffer, 64, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(System(5, 0, GetUserDefaultUILanguage()), L"Access is denied.\r\n");
  EXPECT_EQ(System(5, 0, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), L"Access is denied.\r\n");
  EXPECT_EQ(System(5, 0, LANG_USER_DEFAULT), L"Access is denied.\r\n");

  SetLastError(0);
  // The text has 19 characters and needs a 20th place for the terminator; 10 are given. It is not
  // cut short but fails.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 5, 0, buffer,
                           10, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  SetLastError(0);
  // A string and the system table cannot both be the source.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_SYSTEM, L"x", 0, 0, buffer, 64,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"needs %1", 0, 0, buffer, 64, nullptr), 0u)
      << "an insert without arguments";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The format after %1 lacks its closing '!'.
  EXPECT_EQ(FromString(0, L"bad %1!d", 5), L"<failed>") << "an unterminated format";
  EXPECT_EQ(FromString(0, L"bad %1!n!", nullptr), L"<failed>");
  SetLastError(0);
  EXPECT_EQ(FromString(0, L"huge %1!999999999s!", L"x"), L"<failed>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA)) << "beyond the largest message";

  // The program's own module has no message table; with the system table as well, that answers.
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 5, 0, buffer,
                           64, nullptr),
            0u);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The count of 19 is "Access is denied." with 17 characters and the line break with 2.
  EXPECT_EQ(
      FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, 5, 0, buffer, 64, nullptr),
      19u);
}

TEST(MessageFormatting, AllocateBuffer)
{
  LPWSTR text = nullptr;
  // With ALLOCATE_BUFFER the buffer parameter is really the address of a pointer, hence the cast.
  // The function stores its own allocation there, and the caller releases it with LocalFree.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_EQ(n, 19u);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"Access is denied.\r\n");
  // 19 characters and the terminator.
  EXPECT_GE(LocalSize(text), 20 * sizeof(WCHAR));
  EXPECT_EQ(LocalFree(text), nullptr);

  // A pointer that is not null to begin with shows that the failing call resets it.
  text = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x0012ABCD,
                           0, reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(text, nullptr) << "a failure leaves no buffer";

  // nSize is the least number of characters to allocate.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING, L"ab", 0, 0,
                           reinterpret_cast<LPWSTR>(&text), 100, nullptr),
            2u);
  EXPECT_GE(LocalSize(text), 100 * sizeof(WCHAR));
  LocalFree(text);
}

TEST(MessageFormatting, InsertsFromAnArgumentArray)
{
  // Each argument takes one pointer-sized slot; numbers are stored as they are and strings as
  // their address.
  const DWORD_PTR args[] = {4, 5, reinterpret_cast<DWORD_PTR>(L"Best")};
  wchar_t buffer[128];
  // "%3%!" ends in the escape for an exclamation mark. A bare '!' after %3 would begin a format
  // such as !d!.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                 L"%1!d! of %2!d! writers agree: Soccer is %3%!", 0, 0, buffer, 128,
                                 reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(args)));
  EXPECT_EQ(std::wstring(buffer, n), L"4 of 5 writers agree: Soccer is Best!");

  // The third slot holds 32 one bits: read as a 32-bit long that is -1, while a 64-bit read would
  // give 4294967295.
  const DWORD_PTR narrowArgs[] = {reinterpret_cast<DWORD_PTR>("narrow"), reinterpret_cast<DWORD_PTR>(L"wide"),
                                  0xFFFFFFFF};
  char narrow[64];
  const DWORD m =
      FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 %2!S! %3!ld!", 0, 0,
                     narrow, sizeof narrow, reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(narrowArgs)));
  EXPECT_EQ(std::string(narrow, m), "narrow wide -1") << "%s is narrow in FormatMessageA, %ld 32 bits";
}

TEST(MessageFormatting, InsertsFromAVaList)
{
  // The text uses %2 before %1, although a va_list can be read only from front to back. The
  // formats turn 0xBEEF into eight digits, cut "abc" to two letters and read a 64-bit number.
  EXPECT_EQ(FromString(0, L"%2 %1!08lX! %3!.2s! %4!I64d!", 0xBEEFu, L"two", L"abc", -5LL),
            L"two 0000BEEF ab -5");
  // The stars take 6 as width and 2 as precision, then "abcdef" follows, which gives four blanks
  // and "ab". Three arguments are used up, so the next insert is %4.
  EXPECT_EQ(FromString(0, L"[%1!*.*s!] %4", 6, 2, L"abcdef", L"next"), L"[    ab] next")
      << "a '*' takes the following inserts";
  // An insert may be repeated, and %10 is the tenth argument, not %1 followed by a zero.
  EXPECT_EQ(FromString(0, L"%1 %1 %10", L"x", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"ten"),
            L"x x ten");
  EXPECT_EQ(FromString(0, L"%1!c!%1!c!", L'z'), L"zz");
}

TEST(MessageFormatting, EscapesAndIgnoredInserts)
{
  // "%n" is a hard line break, "% " a blank, and "%0" ends the message, so the word after it is
  // dropped.
  EXPECT_EQ(FromString(0, L"a%%b%tc%rd%ne%.%!% f%0ignored"), L"a%b\tc\rd\r\ne.! f");
  EXPECT_EQ(FromString(0, L"line one\r\nline two\r\n"), L"line one\r\nline two\r\n");
  // Ignoring inserts leaves the other escapes alone too: %n and %% come back as written.
  EXPECT_EQ(FromString(FORMAT_MESSAGE_IGNORE_INSERTS, L"%1 and %2!d!%n%%"), L"%1 and %2!d!%n%%");
}

TEST(MessageFormatting, LineWidth)
{
  // The whole width mask: the text's own line breaks become blanks, hard ones stay.
  EXPECT_EQ(System(ERROR_FILE_NOT_FOUND, FORMAT_MESSAGE_MAX_WIDTH_MASK),
            L"The system cannot find the file specified. ");
  EXPECT_EQ(FromString(FORMAT_MESSAGE_MAX_WIDTH_MASK, L"one\r\ntwo%nthree"), L"one two\r\nthree");

  // A width: lines are broken at blanks to stay within it; a longer word stands alone.
  const std::wstring text = L"The quick brown fox jumps over the extraordinarily lazy dog";
  // The width is passed in the low bits of the flags.
  const std::wstring wrapped = FromString(10, text.c_str());
  std::wstring rejoined;
  size_t start = 0;
  for (;;) {
    const size_t end = wrapped.find(L"\r\n", start);
    // For the last line end is npos, and the oversized count simply takes the rest of the text.
    const std::wstring line = wrapped.substr(start, end - start);
    // A line without a blank is a single word and may be longer than the width, as
    // "extraordinarily" with its 15 letters is.
    if (line.find(L' ') != std::wstring::npos) {
      EXPECT_LE(line.size(), 10u) << line;
    }
    // Joining the lines with one blank must give the original text again, so no word was lost,
    // doubled or split.
    rejoined += (rejoined.empty() ? L"" : L" ") + line;
    if (end == std::wstring::npos)
      break;
    start = end + 2;
  }
  EXPECT_EQ(rejoined, text);
  EXPECT_NE(wrapped.find(L"\r\nextraordinarily\r\n"), std::wstring::npos);
}

// Every code that winerror.h names has its system text.
TEST(MessageFormatting, EveryCodeInWinerrorHasAText)
{
  // Needs AUR_SOURCE_DIR in the environment to find the header.
  const std::string path = std::string(getenv("AUR_SOURCE_DIR")) + "/platform/include/winerror.h";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  int checked = 0;
  std::string missing;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string define, name, value;
    if (!(words >> define >> name >> value) || define != "#define")
      continue;
    // Accepts decimal values with the suffix L, such as 5L: the first character that is not a
    // digit has to be the last one. Names defined through other names are passed over.
    if ((name.rfind("ERROR_", 0) == 0 || name.rfind("WSA", 0) == 0) && value.size() > 1 &&
        value.back() == 'L' && value.find_first_not_of("0123456789") == value.size() - 1) {
      const DWORD code = static_cast<DWORD>(std::stoul(value));
      if (System(code) == L"<none>")
        missing += name + " ";
      // The wrapped form is compared only for codes from 1 to 0xFFFF, because HRESULT_FROM_WIN32
      // keeps 16 bits of the code and leaves 0 as it is.
      if (code != 0 && code < 0x10000 && System(static_cast<DWORD>(HRESULT_FROM_WIN32(code))) != System(code))
        missing += "HRESULT_FROM_WIN32(" + name + ") ";
      ++checked;
    } else if (name.rfind("E_", 0) == 0 && value.rfind("_HRESULT_TYPEDEF_(0x", 0) == 0) {
      // The 18 characters skipped are "_HRESULT_TYPEDEF_(". The conversion accepts the 0x and
      // stops by itself at the suffix.
      const DWORD code = static_cast<DWORD>(std::stoul(value.substr(18), nullptr, 16));
      if (System(code) == L"<none>")
        missing += name + " ";
      ++checked;
    }
  }
  // Guards against passing without having checked much, for instance if the header's layout
  // changed and the patterns above no longer matched.
  EXPECT_GT(checked, 100);
  EXPECT_EQ(missing, "") << "codes without a system text";
}

} // namespace
