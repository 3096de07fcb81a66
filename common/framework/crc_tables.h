// Generators of the CRC-16 and CRC-32 look-up tables. Each checksum unit instantiates its own
// constant tables from these at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace aur::crc_detail {

constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t reg = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      reg = static_cast<uint16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
    table[i] = reg;
  }
  return table;
}

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t reg = i;
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    table[i] = reg;
  }
  return table;
}

} // namespace aur::crc_detail
