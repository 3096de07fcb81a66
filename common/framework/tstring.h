// The suite's two string classes: tstring holds UTF-16 text, cstring UTF-8 (or ANSI where a
// function says so). Both behave as the standard strings they derive from; each can also be
// built from the other kind of text, which it converts (UTF-8 on the narrow side).
#pragma once

#include <functional>
#include <string>

namespace aur {

class tstring : public std::wstring
{
public:
  using std::wstring::wstring;
  tstring() = default;
  tstring(const std::wstring &s) : std::wstring(s) {}
  tstring(std::wstring &&s) noexcept : std::wstring(std::move(s)) {}

  // Widen UTF-8 text (a null pointer gives an empty string). Explicit, so that a call taking
  // either string class never becomes ambiguous for a literal.
  explicit tstring(const char *utf8);
  explicit tstring(const std::string &utf8);

  // Replace the text with the widened input and return it NUL-terminated.
  const wchar_t *AssignUtf8(const char *utf8);
  const wchar_t *AssignUtf8(const std::string &utf8);
  const wchar_t *AssignAnsi(const char *ansi);
  const wchar_t *AssignAnsi(const std::string &ansi);
};

class cstring : public std::string
{
public:
  using std::string::string;
  cstring() = default;
  cstring(const std::string &s) : std::string(s) {}
  cstring(std::string &&s) noexcept : std::string(std::move(s)) {}

  // Encode wide text as UTF-8 (a null pointer gives an empty string).
  explicit cstring(const wchar_t *wide);
  explicit cstring(const std::wstring &wide);
};

} // namespace aur

template <> struct std::hash<aur::tstring> : std::hash<std::wstring>
{
};

template <> struct std::hash<aur::cstring> : std::hash<std::string>
{
};

using aur::cstring;
using aur::tstring;
