// The second checksum unit: a CRC-16 with 32-bit counts and a public one-byte step, and a
// CRC-32 with 32-bit counts. Same arithmetic as crc.h, over tables of its own.
#pragma once

#include <cstdint>

namespace aur {

// The CRC-16 register after one byte (one table step).
uint16_t Crc16Step(uint8_t byte, uint16_t reg);
// CRC-16 from 0xFFFF; equal to Crc16 for counts up to 65535.
uint16_t Crc16Block(const void *data, uint32_t count);
// As Crc32Update.
uint32_t Crc32BlockUpdate(uint32_t reg, const void *data, uint32_t count);
// As Crc32 without a start value.
uint32_t Crc32Block(const void *data, uint32_t count);

} // namespace aur
