// The names of the CAN bit rates a capture or a gateway selection offers, in index order
// ("1 Mbps" ... "33 Kbps"), from the communications string table. A bit-rate index stored in
// the preferences or sent to a gateway selects one of them.
#pragma once

#include "framework/tstring.h"

#include <array>
#include <cstdint>

namespace aur::cdf {

constexpr uint8_t kBitRateCount = 6;
// String ids of the names, index 0 first.
constexpr unsigned kBitRateNameIds[kBitRateCount] = {10682, 10683, 10684, 10685, 10686, 10687};

// Loaded from the program's own string table on the first call (a language library loaded
// before or after changes nothing) and kept for the rest of the run. The first call must come
// before other threads use the table.
const std::array<tstring, kBitRateCount> &BitRateNames();
// The name of an index, or an empty text for an index past the table.
const tstring &BitRateName(uint8_t index);

} // namespace aur::cdf
