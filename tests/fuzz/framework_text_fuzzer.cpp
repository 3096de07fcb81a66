// Narrow text from the network and from files: the conversions must never fail, keep every
// NUL, and reach a fixed point after one pass; the date-time parser must accept anything.
#include "framework/string_resource.h"
#include "framework/system.h"
#include "framework/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string narrow(reinterpret_cast<const char *>(data), size);

  const aur::tstring wide = aur::Utf8ToWideString(narrow);
  const std::string once = aur::WideToUtf8String(wide);
  if (aur::Utf8ToWideString(once) != wide || aur::WideToUtf8String(aur::Utf8ToWide(once)) != once)
    std::abort();
  if (narrow.empty() != wide.empty())
    std::abort();

  // The same bytes read as UTF-16 units, lone surrogates and all.
  std::wstring units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  const std::string encoded = aur::WideToUtf8String(units);
  if (aur::WideToUtf8String(aur::Utf8ToWideString(encoded)) != encoded)
    std::abort();
  if (aur::WideToAnsiString(units) != encoded)
    std::abort();

  SYSTEMTIME time;
  if (aur::ParseSystemTime(narrow, time)) {
    std::string text;
    aur::FormatSystemTime(time, text);
  }
  aur::TrimText(units.c_str(), units.size() % 600);
  return 0;
}
