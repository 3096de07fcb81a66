// Records as the simulated KT6 holds them, in the simulator's hexadecimal form; apart from the
// X desktop's headers, whose macros the simulator's do not survive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kt6test {

// 0xFF in a record's mode or ID: any.
inline constexpr uint8_t kAny = 0xFF;

// Bytes 4 to 58 of the record with these fields (output 0 the switched output, anything else
// the CAN bus; pairs low byte mode, high byte ID).
std::vector<uint8_t> RecordBody(uint8_t mode, uint8_t id, uint8_t output,
                                const std::vector<uint16_t> &pairs = {});

// Header 106, the body (55 bytes from offset 4) and the check the device computes over it (or
// that check with its low bit flipped).
std::string RecordHex(const std::vector<uint8_t> &body, bool rightCheck = true);

} // namespace kt6test
