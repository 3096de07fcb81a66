// One captured CAN frame: the element of every batch, of the capture buffer and of the log.
#pragma once

#include "gw/can_msg.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace aur::CAN {

struct CMsg
{
  // The gateway's identifier word, unchanged (frame format in bits 31-30).
  uint32_t id = 0;
  // Only the first length bytes are set.
  uint8_t data[8] = {};
  uint8_t length = 0;
  // Microseconds since the capture started.
  int64_t time = 0;

  CMsg() = default;
  // A length byte above 8 gives 8.
  CMsg(const can_msg &record, int64_t captureTime)
      : id(record.id), length(std::min<uint8_t>(record.length, 8)), time(captureTime)
  {
    std::copy_n(record.data, length, data);
  }
};

using CMsgBatch = std::vector<CMsg>;

// Bit 29 of a standard or extended identifier word marks a remote request: the frame carries no
// data, its length is the length asked for.
constexpr uint32_t kRemoteRequest = 0x20000000;
constexpr bool IsRemoteRequest(uint32_t id)
{
  const uint32_t format = id >> 30;
  return (format == 1 || format == 2) && (id & kRemoteRequest) != 0;
}

} // namespace aur::CAN
