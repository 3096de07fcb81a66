// Records as the simulated KT6 holds them, in the simulator's hexadecimal form; apart from the
// X desktop's headers, whose macros the simulator's do not survive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kt6test {

// Header 106, the body (55 bytes from offset 4) and the check the device computes over it (or
// that check with its low bit flipped).
std::string RecordHex(const std::vector<uint8_t> &body, bool rightCheck = true);

} // namespace kt6test
