// Text inside resource data is UTF-16LE, as Windows lays it out; WCHAR is wider here, so the
// readers widen each unit when they hand text out.
#pragma once

#include <cstddef>
#include <string>

namespace aur::platform {

inline wchar_t Utf16UnitAt(const void *at)
{
  const auto *p = static_cast<const unsigned char *>(at);
  return static_cast<wchar_t>(p[0] | (p[1] << 8));
}

inline std::wstring WidenUtf16(const void *data, size_t units)
{
  std::wstring out(units, L'\0');
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < units; ++i)
    out[i] = Utf16UnitAt(p + 2 * i);
  return out;
}

// The units before the first 0 unit within room bytes; false when there is no terminator.
inline bool ReadUtf16Text(const void *data, size_t room, std::wstring &out, size_t &bytesUsed)
{
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t units = 0; 2 * units + 2 <= room; ++units)
    if (Utf16UnitAt(p + 2 * units) == 0) {
      out = WidenUtf16(p, units);
      bytesUsed = 2 * units + 2;
      return true;
    }
  return false;
}

} // namespace aur::platform
