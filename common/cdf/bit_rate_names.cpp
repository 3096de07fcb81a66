#include "cdf/bit_rate_names.h"

#include "framework/string_resource.h"

namespace aur::cdf {

const std::array<tstring, kBitRateCount> &BitRateNames()
{
  static const std::array<tstring, kBitRateCount> names = [] {
    std::array<tstring, kBitRateCount> loaded;
    // The program's own table, never a language library's: the names are fixed at start-up,
    // before any library is chosen, and whenever this first call comes they stay the same.
    for (uint8_t i = 0; i < kBitRateCount; ++i) {
      const wchar_t *text = nullptr;
      const int length =
          ::LoadStringW(aur::GetResourceInstance(), kBitRateNameIds[i], reinterpret_cast<LPWSTR>(&text), 0);
      if (length > 0 && text)
        loaded[i].assign(text, static_cast<size_t>(length));
    }
    return loaded;
  }();
  return names;
}

const tstring &BitRateName(uint8_t index)
{
  static const tstring none;
  return index < kBitRateCount ? BitRateNames()[index] : none;
}

} // namespace aur::cdf
