/*
 * Computes CRC-16, CRC-32 and CRC-8 registers over byte buffers. The two wider CRCs take one table
 * step per byte, while CRC-8 shifts bit by bit and needs no table. The update functions carry a
 * register in and out, and the one-call forms only choose the start value and, for CRC-32,
 * complement the result. Nothing is kept between calls, so data in pieces works by passing each
 * register on to the next call.
 */
#include "framework/crc.h"

#include "framework/crc_tables.h"

namespace aur {

namespace {

constexpr std::array<uint16_t, 256> kCrc16Table = crc_detail::MakeCrc16Table();
constexpr std::array<uint32_t, 256> kCrc32Table = crc_detail::MakeCrc32Table();
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[2] == 0x2042);
static_assert(kCrc32Table[1] == 0x77073096);

inline uint16_t Step16(uint16_t reg, uint8_t b)
{
  // The byte meets the register's high half: register 0 and byte 1 pick entry 1 and give 0x1021.
  // The cast drops the bits shifted beyond 16.
  return static_cast<uint16_t>((reg << 8) ^ kCrc16Table[((reg >> 8) ^ b) & 0xFF]);
}

inline uint32_t Step32(uint32_t reg, uint8_t b)
{
  return (reg >> 8) ^ kCrc32Table[(reg ^ b) & 0xFF];
}

} // namespace

uint16_t Crc16Update(uint16_t reg, const void *data, uint16_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  for (uint16_t i = 0; i < count; ++i)
    reg = Step16(reg, p[i]);
  return reg;
}

uint16_t Crc16(const void *data, uint16_t count)
{
  return Crc16Update(0xFFFF, data, count);
}

uint16_t Crc16(const void *data, uint16_t count, uint16_t start)
{
  return Crc16Update(start, data, count);
}

uint16_t Crc16UpdateWords(uint16_t reg, const void *data, uint16_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  // Bytes 01 02 03 are fed as 02, 01, and 03 is left out. The sum i + 1 is computed as int, so it
  // cannot wrap at count 65535.
  for (uint16_t i = 0; i + 1 < count; i += 2) {
    reg = Step16(reg, p[i + 1]);
    reg = Step16(reg, p[i]);
  }
  return reg;
}

uint32_t Crc32Update(uint32_t reg, const void *data, uint32_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  for (uint32_t i = 0; i < count; ++i)
    reg = Step32(reg, p[i]);
  return reg;
}

uint32_t Crc32(const void *data, uint32_t count, uint32_t start)
{
  // To continue an earlier Crc32 result, pass its complement as start, because the result was
  // complemented here.
  return ~Crc32Update(start, data, count);
}

uint32_t Crc32(const void *data, uint32_t count)
{
  return ~Crc32Update(0xFFFFFFFFu, data, count);
}

uint32_t Crc32UpdateWords(uint32_t reg, const void *data, uint32_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    reg = Step32(reg, p[i + 1]);
    reg = Step32(reg, p[i]);
  }
  return reg;
}

uint32_t Crc32Words(const void *data, uint32_t count)
{
  return ~Crc32UpdateWords(0xFFFFFFFFu, data, count);
}

uint8_t Crc8Update(uint8_t polynomial, uint8_t reg, const void *data, uint16_t count)
{
  const auto *p = static_cast<const uint8_t *>(data);
  for (uint16_t i = 0; i < count; ++i) {
    reg ^= p[i];
    // With polynomial 0x2F, register 0x80 shifts to 0x100, and the XOR and cast leave 0x2F.
    for (int bit = 0; bit < 8; ++bit)
      reg = static_cast<uint8_t>((reg & 0x80) ? (reg << 1) ^ polynomial : reg << 1);
  }
  return reg;
}

uint8_t Crc8(uint8_t start, const void *data, uint16_t count)
{
  return Crc8Update(0x2F, start, data, count);
}

uint8_t Crc8(const void *data, uint16_t count)
{
  return Crc8Update(0x2F, 0xFF, data, count);
}

} // namespace aur
