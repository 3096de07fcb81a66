#include "gw/cmd.h"

#include "gw/status.h"

#include <algorithm>

namespace aur::gw {

int32_t CCmd::Receive(int64_t remainingNs)
{
  if (m_bytesLeft == 0) {
    const int64_t ms = std::clamp<int64_t>(remainingNs / 1000000, 0, UINT32_MAX);
    if (ms == 0)
      return GW_E_TIMEOUT;
    if (!m_transport->WaitReadable(static_cast<uint32_t>(ms)))
      return GW_E_TIMEOUT;
    uint32_t received = 0;
    if (!m_transport->Recv(m_buffer, static_cast<int32_t>(sizeof m_buffer), &received))
      return GW_E_TRANSPORT;
    m_readOffset = 0;
    m_bytesLeft = std::min<uint32_t>(received, sizeof m_buffer);
  }
  const uint8_t *packet = m_buffer + m_readOffset;
  if (const uint8_t *sound = SoundResponseHeader(packet, m_bytesLeft)) {
    const CResponseHeader header(sound);
    if (!IsOwnAnswer(header)) {
      // Whether another's data block carries a CRC is the other request's affair, so its size
      // is unknown: the rest of the datagram goes with it.
      const uint32_t skipped = HasDataBlock(header) ? m_bytesLeft : 3u + header.Length() + 2u;
      m_readOffset += skipped;
      m_bytesLeft -= skipped;
      return kKeepWaiting;
    }
  }
  const ParsedResponse parsed = NextResponse(packet, m_bytesLeft, HasDataCrc());
  // Moved on before decoding, which may empty the buffer itself.
  const uint32_t consumed = std::min(parsed.consumed, m_bytesLeft);
  m_readOffset += consumed;
  m_bytesLeft -= consumed;
  if (parsed.status != 0)
    return parsed.status;
  return Decode(CResponseHeader(packet + 3), parsed.data, parsed.dataLength);
}

void CCmd::DrainStale()
{
  DropReceived();
  // Bounded, so that a flood cannot hold the request back for ever.
  for (int i = 0; i < 64 && m_transport->WaitReadable(0); ++i) {
    uint32_t received = 0;
    if (!m_transport->Recv(m_buffer, static_cast<int32_t>(sizeof m_buffer), &received))
      break;
  }
}

} // namespace aur::gw
