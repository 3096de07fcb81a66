// Gateway packets built for the endpoint's tests and fuzzers, with a CRC-16/CCITT-FALSE of
// their own (bit by bit), so that a fault in the product's CRC cannot hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t TestCrc16(const uint8_t *data, size_t length)
{
  uint16_t reg = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    reg ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      reg = static_cast<uint16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
  }
  return reg;
}

// Sync, length, command, session, sequence, fields, header CRC.
inline std::vector<uint8_t> Packet(uint8_t command, uint8_t session, uint8_t sequence,
                                   const std::vector<uint8_t> &fields = {})
{
  std::vector<uint8_t> p = {0x80,    0x81,    0x86,    static_cast<uint8_t>(4 + fields.size()),
                            command, session, sequence};
  p.insert(p.end(), fields.begin(), fields.end());
  const uint16_t crc = TestCrc16(p.data() + 3, p[3]);
  p.push_back(static_cast<uint8_t>(crc >> 8));
  p.push_back(static_cast<uint8_t>(crc));
  return p;
}

// The packet followed by a data block and, when crc, the block's CRC.
inline std::vector<uint8_t> WithBlock(std::vector<uint8_t> packet, const std::vector<uint8_t> &block,
                                      bool crc)
{
  packet.insert(packet.end(), block.begin(), block.end());
  if (crc) {
    const uint16_t c = TestCrc16(block.data(), block.size());
    packet.push_back(static_cast<uint8_t>(c >> 8));
    packet.push_back(static_cast<uint8_t>(c));
  }
  return packet;
}
