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
  const ParsedResponse parsed = NextResponse(packet, m_bytesLeft, HasDataCrc());
  // Moved on before decoding, which may empty the buffer itself.
  const uint32_t consumed = std::min(parsed.consumed, m_bytesLeft);
  m_readOffset += consumed;
  m_bytesLeft -= consumed;
  if (parsed.status != 0)
    return parsed.status;
  return Decode(CResponseHeader(packet + 3), parsed.data, parsed.dataLength);
}

} // namespace aur::gw
