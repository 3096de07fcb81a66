// Conversions between UTF-8 and the UTF-16 code units held in wide strings, used inside the
// layer wherever text crosses to a Linux interface. They never fail: an invalid sequence
// becomes U+FFFD (one per maximal invalid subpart, as Windows does), unless the caller asks
// to be told instead.
#pragma once

#include <string>
#include <string_view>

namespace aur::platform {

// Returns false (and leaves out) on the first invalid sequence when strict is set.
bool Utf8ToUtf16(std::string_view in, std::wstring &out, bool strict = false);
bool Utf16ToUtf8(std::wstring_view in, std::string &out, bool strict = false);

inline std::wstring Utf8ToUtf16(std::string_view in)
{
  std::wstring out;
  Utf8ToUtf16(in, out);
  return out;
}

inline std::string Utf16ToUtf8(std::wstring_view in)
{
  std::string out;
  Utf16ToUtf8(in, out);
  return out;
}

// Upper-case mapping of one UTF-16 unit as Windows uses it for names compared without regard
// to case (registry keys and values, resource names, class names).
wchar_t UpcaseChar(wchar_t c);
std::wstring Upcase(std::wstring_view s);
// The lower-case unit that UpcaseChar maps to c, or c itself.
wchar_t DowncaseChar(wchar_t c);
// <0, 0, >0 like wcscmp, comparing the upper-cased units.
int CompareNoCase(std::wstring_view a, std::wstring_view b);

} // namespace aur::platform
