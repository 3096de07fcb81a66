#include "gw/packet.h"

#include "framework/crc.h"
#include "gw/byte_order.h"

#include <cassert>
#include <chrono>

namespace aur::gw {

int64_t MonotonicNow()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CPacket::CPacket() : start(MonotonicNow()) {}

CPacket::CPacket(uint8_t length, uint8_t prefix, uint8_t code, uint8_t session) : CPacket()
{
  frame[0] = kSync0, frame[1] = kSync1, frame[2] = kSync2;
  SetLength(length);
  frame[4] = static_cast<uint8_t>(((prefix & 0x07) << 5) | (code & 0x0F));
  frame[5] = session;
}

CPacket::CPacket(const uint8_t header[4]) : CPacket()
{
  frame[0] = kSync0, frame[1] = kSync1, frame[2] = kSync2;
  SetLength(header[0]);
  frame[4] = header[1];
  frame[5] = header[2];
  frame[6] = header[3];
}

void CPacket::SetLength(uint8_t length)
{
  // Lengths are constants of the commands; one that could not hold the header or would not
  // fit the frame is a programming error, kept in bounds so that the CRC never leaves frame.
  assert(length >= 4 && length <= kMaxLength);
  frame[3] = length < 4 ? 4 : (length > kMaxLength ? kMaxLength : length);
}

void CPacket::Prepare(uint8_t sequence, uint32_t timeoutMs)
{
  frame[6] = sequence;
  const uint8_t length = frame[3];
  WriteBE16(frame + 3 + length, Crc16(frame + 3, length));
  timeout = int64_t{timeoutMs} * 1000000;
  start = MonotonicNow();
}

uint32_t CPacket::WireLength() const
{
  uint32_t length = FrameLength();
  if (hasData)
    length += dataLength + (dataCrcPresent ? 2 : 0);
  return length;
}

void CPacket::SetData(const uint8_t *block, uint32_t length, bool crcPresent)
{
  data = block;
  dataLength = length;
  dataCrcPresent = crcPresent;
  // Chunks are 16-bit counts, so one call covers any data block.
  dataCrc = crcPresent ? Crc16(block, static_cast<uint16_t>(length)) : 0;
}

} // namespace aur::gw
