// Automation finds types, members, parameters and record fields by name without regard to case.
#pragma once

#include <cwctype>

namespace aur::com {

inline bool SameName(const wchar_t *a, const wchar_t *b)
{
  for (; *a && *b; ++a, ++b)
    if (std::towlower(*a) != std::towlower(*b))
      return false;
  return *a == *b;
}

} // namespace aur::com
