// Conversions between the suite's wide (UTF-16) text and narrow text in UTF-8 or the ANSI code
// page. None of them throws on bad input: what cannot be represented is substituted (U+FFFD, or
// the code page's default character), a null or empty input gives an empty result, and an
// embedded NUL is converted like any other character. Each call converts through the calling
// thread's scratch buffer, so the only allocation is the result itself.
#pragma once

#include "framework/tstring.h"

#include <string>

namespace aur {

// Wide to UTF-8.
cstring WideToUtf8(const wchar_t *text);
cstring WideToUtf8(const std::wstring &text);
cstring MakeUtf8(const wchar_t *text);
cstring MakeUtf8(const std::wstring &text);
std::string WideToUtf8String(const wchar_t *text);
std::string WideToUtf8String(const std::wstring &text);

// Wide to the ANSI code page.
cstring WideToAnsi(const wchar_t *text);
cstring WideToAnsi(const std::wstring &text);
cstring MakeAnsi(const wchar_t *text);
cstring MakeAnsi(const std::wstring &text);
std::string WideToAnsiString(const wchar_t *text);
std::string WideToAnsiString(const std::wstring &text);

// UTF-8 to wide.
tstring Utf8ToWide(const char *text);
tstring Utf8ToWide(const std::string &text);
tstring Utf8ToWideString(const char *text);
tstring Utf8ToWideString(const std::string &text);

} // namespace aur
