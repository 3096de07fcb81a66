/*
 * Copies records field by field, since memory and wire differ in both field order and integer byte
 * order; a single memcpy of the record would scramble them.
 */
#include "gw/can_msg.h"

#include "gw/byte_order.h"

#include <cstring>

namespace aur::gw {

void ToWire(const can_msg &message, uint8_t *wire)
{
  WriteBE32(wire, message.id);
  wire[4] = message.length;
  std::memcpy(wire + 5, message.data, 8);
  WriteBE32(wire + 13, message.timestamp);
}

void FromWire(const uint8_t *wire, can_msg &message)
{
  message.id = ReadBE32(wire);
  message.length = wire[4];
  std::memcpy(message.data, wire + 5, 8);
  message.timestamp = ReadBE32(wire + 13);
}

} // namespace aur::gw
