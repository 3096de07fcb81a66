/*
 * Checks responses in a received datagram and reports how many bytes each one took, so that a
 * caller can step to the next. NextResponse checks the sync bytes and leaves the rest to
 * ParseResponse, which tests length, header CRC, response flag, status and data block in that
 * order. SoundResponseHeader and HasDataBlock answer the framing questions alone, without touching
 * the data.
 */
#include "gw/response.h"

#include "framework/crc.h"
#include "gw/byte_order.h"
#include "gw/packet.h"
#include "gw/status.h"

namespace aur::gw {

namespace {

ParsedResponse Fail(int32_t status, uint32_t consumed)
{
  return ParsedResponse{status, consumed, nullptr, 0};
}

} // namespace

ParsedResponse ParseResponse(const uint8_t *p, uint32_t available, bool expectDataCrc)
{
  // A response always carries its status byte, so the shortest one has L = 5.
  if (available < 4 || p[0] < 5 || p[0] > kMaxResponseLength)
    return Fail(GW_E_BAD_PACKET, available);
  const uint32_t length = p[0];
  if (length + 2 > available)
    return Fail(GW_E_BAD_PACKET, available);
  // With a broken header CRC the length byte itself cannot be trusted.
  if (Crc16(p, static_cast<uint16_t>(length)) != ReadBE16(p + length))
    return Fail(GW_E_PACKET_CRC, available);
  // From here the size is proven by the CRC, so a failure can consume just this packet and leave
  // later ones reachable.
  const uint32_t headerSize = length + 2;
  const CResponseHeader header(p);
  if (!(header.Command() & kResponseFlag))
    return Fail(GW_E_BAD_PACKET, headerSize);
  if (header.Status() != 0)
    return Fail(GatewayError(header.Status()), headerSize);

  uint32_t dataLength = 0;
  if (header.Code() == kCodeExamine || header.Code() == kCodeReceive) {
    // L = 7 is four header bytes, the status and the two-byte data length read below.
    if (length != 7)
      return Fail(GW_E_BAD_PACKET, headerSize);
    dataLength = ReadBE16(p + 5);
  }
  ParsedResponse parsed{0, headerSize, nullptr, 0};
  if (dataLength > 0) {
    // With L = 7, 100 data bytes and a CRC this is 9 + 100 + 2 = 111.
    const uint32_t total = headerSize + dataLength + (expectDataCrc ? 2 : 0);
    if (total > available)
      return Fail(GW_E_BAD_PACKET, available);
    const uint8_t *data = p + headerSize;
    if (expectDataCrc && Crc16(data, static_cast<uint16_t>(dataLength)) != ReadBE16(data + dataLength))
      return Fail(GW_E_CRC, total);
    parsed.consumed = total;
    parsed.data = data;
    parsed.dataLength = dataLength;
  }
  return parsed;
}

const uint8_t *SoundResponseHeader(const uint8_t *p, uint32_t left)
{
  if (left < 3 + 4 || p[0] != kSync0 || p[1] != kSync1 || p[2] != kSync2)
    return nullptr;
  const uint8_t *header = p + 3;
  const uint32_t length = header[0];
  // The check above ensures left is at least 7, so left - 3 cannot wrap.
  if (length < 5 || length > kMaxResponseLength || length + 2 > left - 3)
    return nullptr;
  if (Crc16(header, static_cast<uint16_t>(length)) != ReadBE16(header + length))
    return nullptr;
  return (header[1] & kResponseFlag) ? header : nullptr;
}

bool HasDataBlock(const CResponseHeader &header)
{
  return header.Status() == 0 && (header.Code() == kCodeExamine || header.Code() == kCodeReceive) &&
         header.Length() == 7 && ReadBE16(header.Bytes() + 5) > 0;
}

ParsedResponse NextResponse(const uint8_t *p, uint32_t left, bool expectDataCrc)
{
  if (left < 3 || p[0] != kSync0 || p[1] != kSync1 || p[2] != kSync2)
    return Fail(GW_E_BAD_PACKET, 0);
  ParsedResponse parsed = ParseResponse(p + 3, left - 3, expectDataCrc);
  // Counts the sync bytes too; a packet of untrusted size thus consumes exactly left.
  parsed.consumed += 3;
  return parsed;
}

} // namespace aur::gw
