// The suite's two string classes: tstring holds UTF-16 text, cstring UTF-8 (or ANSI where a
// function says so). Both behave as the standard strings they derive from.
#pragma once

#include <string>

namespace aur {

class tstring : public std::wstring
{
public:
  using std::wstring::wstring;
  tstring() = default;
  tstring(const std::wstring &s) : std::wstring(s) {}
  tstring(std::wstring &&s) noexcept : std::wstring(std::move(s)) {}
};

class cstring : public std::string
{
public:
  using std::string::string;
  cstring() = default;
  cstring(const std::string &s) : std::string(s) {}
  cstring(std::string &&s) noexcept : std::string(std::move(s)) {}
};

} // namespace aur

using aur::cstring;
using aur::tstring;
