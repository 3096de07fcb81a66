// Validation of gateway responses as they lie in a received datagram.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aur::gw {

// A validated response header, seen from its length byte (the byte after the sync bytes).
// Payload byte 0 is the status; a decoder reads PayloadSize() bytes at most.
class CResponseHeader
{
public:
  explicit CResponseHeader(const uint8_t *lengthByte) : m_bytes(lengthByte) {}

  uint8_t Length() const { return m_bytes[0]; }
  uint8_t Command() const { return m_bytes[1]; }
  uint8_t Code() const { return m_bytes[1] & 0x0F; }
  uint8_t Session() const { return m_bytes[2]; }
  uint8_t Sequence() const { return m_bytes[3]; }
  uint8_t Status() const { return m_bytes[4]; }
  size_t PayloadSize() const { return m_bytes[0] - 4u; }
  uint8_t Payload(size_t i) const { return m_bytes[4 + i]; }
  const uint8_t *Bytes() const { return m_bytes; }

private:
  const uint8_t *m_bytes;
};

struct ParsedResponse
{
  // 0: a well-formed success response for the command's decoder; otherwise "Bad packet",
  // "Packet CRC mismatch" (the header's), "CRC mismatch" (the data block's) or
  // 0x84600000 | the gateway's error byte.
  int32_t status = 0;
  // Bytes of the datagram the packet took; everything that was left when the packet's size
  // could not be trusted.
  uint32_t consumed = 0;
  // The response's data block (examine and receive), checked against its CRC when one is
  // expected.
  const uint8_t *data = nullptr;
  uint32_t dataLength = 0;
};

// The length byte of a response at p (its sync bytes included) whose framing can be trusted:
// sync bytes, length bounds, header CRC and response flag right; null otherwise.
const uint8_t *SoundResponseHeader(const uint8_t *p, uint32_t left);
// Whether a response with this sound header is followed by a data block (of the length in
// payload bytes 1-2).
bool HasDataBlock(const CResponseHeader &header);

// Parses one response at its length byte with available bytes from there.
ParsedResponse ParseResponse(const uint8_t *lengthByte, uint32_t available, bool expectDataCrc);

// The next packet of a datagram at p: checks the sync bytes and parses what follows. A wrong
// or missing sync gives "Bad packet" with nothing consumed.
ParsedResponse NextResponse(const uint8_t *p, uint32_t left, bool expectDataCrc);

} // namespace aur::gw
