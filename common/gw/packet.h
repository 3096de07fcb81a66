// One gateway request as a command keeps it until it is answered: the framed header (sync
// bytes through header CRC) and, for the commands that carry one, a data block sent after it.
//
// Wire layout: 80 81 86, L, command byte ((prefix << 5) | code, bit 4 set in responses),
// session, sequence, L - 4 payload bytes, CRC-16/CCITT-FALSE of the L bytes from the length
// byte, high byte first. All fields are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aur::gw {

constexpr uint8_t kSync0 = 0x80, kSync1 = 0x81, kSync2 = 0x86;
constexpr uint8_t kResponseFlag = 0x10;
// Largest datagram a chunked transfer sends, and the size of a command's receive buffer.
constexpr uint32_t kMaxDatagram = 1452;
// Largest length byte of a response.
constexpr uint8_t kMaxResponseLength = 32;

// Command codes, the low four bits of the command byte.
constexpr uint8_t kCodeOpen = 0;
constexpr uint8_t kCodeClose = 1;
constexpr uint8_t kCodeKeepAlive = 2;
constexpr uint8_t kCodeSet = 3;
constexpr uint8_t kCodeExamine = 4;
constexpr uint8_t kCodeErase = 5;
constexpr uint8_t kCodeMode = 6;
constexpr uint8_t kCodeTransmit = 8;
constexpr uint8_t kCodeReceive = 9;
constexpr uint8_t kCodeSetResponse = 10;
constexpr uint8_t kCodeRebase = 11;
constexpr uint8_t kCodeVersion = 15;

// Nanoseconds of the monotonic clock that all gateway deadlines use.
int64_t MonotonicNow();

class CPacket
{
public:
  static constexpr size_t kFrameSize = 24;
  // The longest header that fits frame with its CRC.
  static constexpr uint8_t kMaxLength = kFrameSize - 5;

  CPacket();
  CPacket(uint8_t length, uint8_t prefix, uint8_t code, uint8_t session);
  // From a header template: length, command byte, session, sequence.
  explicit CPacket(const uint8_t header[4]);

  // Stores the sequence byte and the header CRC and starts a new answer time-out.
  void Prepare(uint8_t sequence, uint32_t timeoutMs);

  uint32_t FrameLength() const { return frame[3] + 5u; }
  uint32_t WireLength() const;
  bool Expired(int64_t now) const { return now - start > timeout; }
  // Nanoseconds left of the time-out; never negative.
  int64_t Remaining(int64_t now) const { return Expired(now) ? 0 : timeout - (now - start); }

  uint8_t Length() const { return frame[3]; }
  uint8_t Command() const { return frame[4]; }
  uint8_t Code() const { return frame[4] & 0x0F; }
  uint8_t Prefix() const { return static_cast<uint8_t>(frame[4] >> 5); }
  uint8_t Session() const { return frame[5]; }
  uint8_t Sequence() const { return frame[6]; }
  uint8_t *Payload() { return frame + 7; }
  const uint8_t *Payload() const { return frame + 7; }

  // Points the data block at length bytes of data (not copied) and, when crcPresent, computes
  // its CRC; the block is sent after the frame only when hasData is set too.
  void SetData(const uint8_t *block, uint32_t length, bool crcPresent);

  uint8_t frame[kFrameSize] = {};
  const uint8_t *data = nullptr;
  uint32_t dataLength = 0;
  // The CRC-16 of the data block; sent high byte first.
  uint16_t dataCrc = 0;
  bool dataCrcPresent = false;
  bool hasData = false;
  bool sent = false;
  int64_t timeout = 0;
  int64_t start = 0;

private:
  void SetLength(uint8_t length);
};

} // namespace aur::gw
