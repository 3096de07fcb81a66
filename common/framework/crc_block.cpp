/*
 * Computes CRC-16 and CRC-32 over buffers whose length is a 32-bit count, one table look-up per
 * byte. The block functions start from all ones, and only the CRC-32 one complements its result.
 */
#include "framework/crc_block.h"

#include "framework/crc_tables.h"

namespace aur {

namespace {

constexpr std::array<uint16_t, 256> kCrc16Table = crc_detail::MakeCrc16Table();
constexpr std::array<uint32_t, 256> kCrc32Table = crc_detail::MakeCrc32Table();
static_assert(kCrc16Table[1] == 0x1021 && kCrc32Table[1] == 0x77073096);

} // namespace

// The byte comes first and the register second; swapped arguments would still convert silently and
// give a wrong checksum.
uint16_t Crc16Step(uint8_t byte, uint16_t reg)
{
  return static_cast<uint16_t>((reg << 8) ^ kCrc16Table[((reg >> 8) ^ byte) & 0xFF]);
}

uint16_t Crc16Block(const void *data, uint32_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  uint16_t reg = 0xFFFF;
  for (uint32_t i = 0; i < count; ++i)
    reg = Crc16Step(p[i], reg);
  return reg;
}

uint32_t Crc32BlockUpdate(uint32_t reg, const void *data, uint32_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  for (uint32_t i = 0; i < count; ++i)
    reg = (reg >> 8) ^ kCrc32Table[(reg ^ p[i]) & 0xFF];
  return reg;
}

uint32_t Crc32Block(const void *data, uint32_t count)
{
  return ~Crc32BlockUpdate(0xFFFFFFFFu, data, count);
}

} // namespace aur
