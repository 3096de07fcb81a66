// File names that every file system the programs' files travel to accepts: no control or
// reserved characters, no Windows device names, at most 255 characters.
#include "framework/path.h"
#include "platform/kernel/utf.h"

#include <string_view>

namespace aur {

namespace {

constexpr size_t kMaxName = 256;

// Each name's code is minus two minus its position here.
constexpr std::wstring_view kDeviceNames[] = {
    L"CLOCK$", L"AUX",  L"CON",  L"NUL",  L"PRN",  L"COM1", L"COM2", L"COM3",
    L"COM4",   L"COM5", L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2",
    L"LPT3",   L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9",
};

bool IsRefused(unsigned code)
{
  if (code < 32)
    return true;
  if (code < 64)
    return code == '"' || code == '*' || code == '/' || code == ':' || code == '<' || code == '>' ||
           code == '?';
  return code == '\\' || code == '|';
}

// Characters are read as unsigned code units, so that UTF-8 bytes of a narrow name are letters
// like any other rather than negative codes.
template <class Char> int32_t Check(const Char *name)
{
  if (name == nullptr || name[0] == 0)
    return -1;
  size_t firstDot = std::basic_string_view<Char>::npos;
  bool onlyDots = true;
  size_t length = 0;
  for (; length < kMaxName && name[length] != 0; ++length) {
    const Char c = name[length];
    if (c == '.') {
      if (firstDot == std::basic_string_view<Char>::npos)
        firstDot = length;
      continue;
    }
    onlyDots = false;
    const auto code = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c));
    if (IsRefused(code))
      return static_cast<int32_t>(code);
  }
  if (length >= kMaxName)
    return -1;
  if (onlyDots)
    return '.';
  if (name[0] == '.')
    return 0;

  const size_t stemLength = firstDot == std::basic_string_view<Char>::npos ? length : firstDot;
  if (stemLength != 3 && stemLength != 4 && stemLength != 6)
    return 0;
  std::wstring stem;
  for (size_t i = 0; i < stemLength; ++i)
    stem.push_back(static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(name[i])));
  for (size_t i = 0; i < std::size(kDeviceNames); ++i)
    if (platform::CompareNoCase(stem, kDeviceNames[i]) == 0)
      return -2 - static_cast<int32_t>(i);
  return 0;
}

} // namespace

int32_t CheckFileName(const wchar_t *name)
{
  return Check(name);
}

int32_t CheckFileName(const char *name)
{
  return Check(name);
}

bool CPath::IsValidName() const
{
  return CheckFileName(m_text.c_str()) == 0;
}

bool CPath::MakeValidName(wchar_t replacement)
{
  tstring text = m_text;
  while (true) {
    const int32_t code = CheckFileName(text.c_str());
    if (code == 0)
      break;
    // A refused replacement would bring a refused character back for ever.
    if (code < 0 || static_cast<wchar_t>(code) == replacement ||
        IsRefused(static_cast<unsigned>(replacement)))
      return false;
    for (wchar_t &c : text)
      if (c == static_cast<wchar_t>(code))
        c = replacement;
  }
  m_text = text;
  return true;
}

} // namespace aur
