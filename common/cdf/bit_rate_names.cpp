#include "cdf/bit_rate_names.h"

#include "framework/string_resource.h"

namespace aur::cdf {

const std::array<tstring, kBitRateCount> &BitRateNames()
{
  static const std::array<tstring, kBitRateCount> names = [] {
    std::array<tstring, kBitRateCount> loaded;
    for (uint8_t i = 0; i < kBitRateCount; ++i)
      loaded[i] = aur::LoadString(kBitRateNameIds[i]);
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
