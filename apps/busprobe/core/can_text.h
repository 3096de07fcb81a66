// The text forms of a captured frame, shared by the capture list and the ASC log: times as
// fixed-point seconds, identifiers in hexadecimal with an "x" after extended ones, lengths in
// decimal and payload bytes as upper-case hexadecimal pairs.
#pragma once

#include "apps/busprobe/core/can_message.h"
#include "framework/tstring.h"

#include <cstdint>

namespace aur {

// value / 10^decimals with the decimal separator of the global locale; the whole part has at
// least width digits (leading zeros). The sign shows even when the whole part is 0.
tstring FormatFixed(int64_t value, uint8_t decimals, uint8_t width);

} // namespace aur

namespace aur::CAN {

// Seconds with six decimals, in the global locale (the on-screen form; the log always uses a
// full stop).
tstring FormatTime(int64_t microseconds);
tstring FormatId(const CMsg &msg);
tstring FormatLength(uint8_t length);
// The first min(length, 8) bytes, the separator between consecutive ones.
tstring FormatData(uint8_t length, const uint8_t *data, wchar_t separator);

} // namespace aur::CAN
