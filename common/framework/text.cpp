/*
 * Converts text between wide and narrow form through two helpers, Narrow and Widen, which the
 * public functions and string constructors reach with a code page, a pointer and a length. Each
 * helper asks the system for the needed size, converts into the calling thread's scratch buffer
 * and copies the result out. The output is cleared first, so every refusal or failure leaves an
 * empty string. Overloads taking a pointer measure up to the first NUL, while those taking a
 * string object pass its full size and so keep embedded NULs.
 */
#include "framework/text.h"

#include "framework/thread_safe_buffer.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace aur {
namespace {

// The system calls count in int; longer input is refused rather than cut short.
bool FitsCall(size_t length)
{
  return length <= static_cast<size_t>(INT_MAX);
}

void Narrow(UINT codePage, const wchar_t *text, size_t length, std::string &out)
{
  out.clear();
  if (!text || length < 1 || !FitsCall(length))
    return;
  const int in = static_cast<int>(length);
  // With no output buffer the call only returns the size required. As the length is given
  // explicitly, no terminator is counted: the single character U+00E9 needs 2 bytes in UTF-8.
  const int needed = WideCharToMultiByte(codePage, 0, text, in, nullptr, 0, nullptr, nullptr);
  if (needed <= 0)
    return;
  // The block belongs to the thread and is reused by its next conversion to the same character
  // type, so the result must be copied out before returning. Reserve rounds up: 2 bytes get a
  // block of 1024, and 1024 bytes get one of 2048.
  char *buffer = tsb::CThreadSafeBuffer<char>::Get()->Reserve(static_cast<size_t>(needed));
  const int written = WideCharToMultiByte(codePage, 0, text, in, buffer, needed, nullptr, nullptr);
  if (written > 0)
    out.assign(buffer, static_cast<size_t>(written));
}

void Widen(UINT codePage, const char *text, size_t length, std::wstring &out)
{
  out.clear();
  if (!text || length < 1 || !FitsCall(length))
    return;
  const int in = static_cast<int>(length);
  // Flags of 0 let malformed input be substituted; asking for strict checking would make the call
  // fail and the result empty.
  const int needed = MultiByteToWideChar(codePage, 0, text, in, nullptr, 0);
  if (needed <= 0)
    return;
  wchar_t *buffer = tsb::CThreadSafeBuffer<wchar_t>::Get()->Reserve(static_cast<size_t>(needed));
  const int written = MultiByteToWideChar(codePage, 0, text, in, buffer, needed);
  if (written > 0)
    out.assign(buffer, static_cast<size_t>(written));
}

size_t Length(const wchar_t *text)
{
  return text ? std::wcslen(text) : 0;
}

size_t Length(const char *text)
{
  return text ? std::strlen(text) : 0;
}

// Serves both std::string and cstring, since cstring derives from std::string and can be filled
// through the same reference.
template <class Result> Result NarrowTo(UINT codePage, const wchar_t *text, size_t length)
{
  Result out;
  Narrow(codePage, text, length, out);
  return out;
}

} // namespace

tstring::tstring(const char *utf8)
{
  // The base string is already constructed, as empty, when the body runs, so Widen can safely
  // clear and assign it.
  Widen(CP_UTF8, utf8, Length(utf8), *this);
}

tstring::tstring(const std::string &utf8)
{
  Widen(CP_UTF8, utf8.data(), utf8.size(), *this);
}

const wchar_t *tstring::AssignUtf8(const char *utf8)
{
  Widen(CP_UTF8, utf8, Length(utf8), *this);
  return c_str();
}

const wchar_t *tstring::AssignUtf8(const std::string &utf8)
{
  Widen(CP_UTF8, utf8.data(), utf8.size(), *this);
  return c_str();
}

const wchar_t *tstring::AssignAnsi(const char *ansi)
{
  Widen(CP_ACP, ansi, Length(ansi), *this);
  return c_str();
}

const wchar_t *tstring::AssignAnsi(const std::string &ansi)
{
  Widen(CP_ACP, ansi.data(), ansi.size(), *this);
  return c_str();
}

cstring::cstring(const wchar_t *wide)
{
  Narrow(CP_UTF8, wide, Length(wide), *this);
}

cstring::cstring(const std::wstring &wide)
{
  Narrow(CP_UTF8, wide.data(), wide.size(), *this);
}

cstring WideToUtf8(const wchar_t *text)
{
  return cstring(text);
}

cstring WideToUtf8(const std::wstring &text)
{
  return cstring(text);
}

cstring MakeUtf8(const wchar_t *text)
{
  return cstring(text);
}

cstring MakeUtf8(const std::wstring &text)
{
  return cstring(text);
}

std::string WideToUtf8String(const wchar_t *text)
{
  return NarrowTo<std::string>(CP_UTF8, text, Length(text));
}

std::string WideToUtf8String(const std::wstring &text)
{
  return NarrowTo<std::string>(CP_UTF8, text.data(), text.size());
}

cstring WideToAnsi(const wchar_t *text)
{
  // Goes through NarrowTo because the cstring constructor for wide text encodes as UTF-8, not in
  // the ANSI code page.
  return NarrowTo<cstring>(CP_ACP, text, Length(text));
}

cstring WideToAnsi(const std::wstring &text)
{
  return NarrowTo<cstring>(CP_ACP, text.data(), text.size());
}

cstring MakeAnsi(const wchar_t *text)
{
  return WideToAnsi(text);
}

cstring MakeAnsi(const std::wstring &text)
{
  return WideToAnsi(text);
}

std::string WideToAnsiString(const wchar_t *text)
{
  return NarrowTo<std::string>(CP_ACP, text, Length(text));
}

std::string WideToAnsiString(const std::wstring &text)
{
  return NarrowTo<std::string>(CP_ACP, text.data(), text.size());
}

tstring Utf8ToWide(const char *text)
{
  return tstring(text);
}

tstring Utf8ToWide(const std::string &text)
{
  return tstring(text);
}

tstring Utf8ToWideString(const char *text)
{
  return tstring(text);
}

tstring Utf8ToWideString(const std::string &text)
{
  return tstring(text);
}

} // namespace aur
