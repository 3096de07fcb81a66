// The 17-byte CAN message record and the CAN identifier word.
//
// In memory (arrays have a stride of 17 bytes): id, data[8], length, timestamp, the integers
// in host order and unaligned. On the wire: id (big-endian), length, data[8], timestamp
// (big-endian). Identifier word: bits 31-30 = 01 standard frame, 11-bit id in bits 28-18;
// 10 extended frame, 29-bit id in bits 28-0.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct can_msg
{
  uint32_t id;
  uint8_t data[8];
  uint8_t length;
  uint32_t timestamp;
};
#pragma pack(pop)
static_assert(sizeof(can_msg) == 17);

namespace aur::gw {

constexpr uint32_t kCanMsgWireSize = 17;
constexpr uint32_t kStandardFrame = 0x40000000;
constexpr uint32_t kExtendedFrame = 0x80000000;

void ToWire(const can_msg &message, uint8_t *wire);
void FromWire(const uint8_t *wire, can_msg &message);

// Ids beyond 11 (standard) or 29 bits (extended) are cut, so that they cannot change the
// frame format bits.
constexpr uint32_t StandardIdWord(uint32_t id)
{
  return ((id & 0x7FF) << 18) | kStandardFrame;
}
constexpr uint32_t ExtendedIdWord(uint32_t id)
{
  return (id & 0x1FFFFFFF) | kExtendedFrame;
}

} // namespace aur::gw
