/*
 * Builds the mode request for memory access and for raw messages. The setters only store values;
 * Encode turns them into the payload through the shared WriteMode and then lets CSyncCmd finish
 * the request. Both classes send the same code and layout, and the mode byte tells them apart.
 */
#include "gw/mode_cmd.h"

#include "gw/byte_order.h"
#include "gw/can_msg.h"

namespace aur::gw {

namespace {

// 4 for a request without payload plus the 12 bytes WriteMode fills.
constexpr uint8_t kModeLength = 16;
constexpr uint8_t kMemoryAccessMode = 1;
constexpr uint8_t kMessageMode = 2;
constexpr uint8_t kMessageStreamMode = 3;

// The two leading words are the request and response ids in memory-access mode, and the filter id
// and mask in the message modes.
void WriteMode(CPacket &request, uint32_t first, uint32_t second, uint8_t mode, uint8_t bitrateIndex)
{
  uint8_t *payload = request.Payload();
  WriteBE32(payload, first);
  WriteBE32(payload + 4, second);
  payload[8] = mode;
  payload[9] = 0;
  payload[10] = 0;
  payload[11] = bitrateIndex;
}

} // namespace

CTarnModeCmd::CTarnModeCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session)
    : CSyncCmd(transport, counter, kModeLength, prefix, kCodeMode, session)
{
}

CTarnModeCmd &CTarnModeCmd::SetBases(uint16_t requestBase, uint16_t responseBase)
{
  m_requestBase = requestBase;
  m_responseBase = responseBase;
  return *this;
}

CTarnModeCmd &CTarnModeCmd::SetBitrateIndex(uint8_t index)
{
  m_bitrateIndex = index;
  return *this;
}

void CTarnModeCmd::Encode()
{
  WriteMode(m_request, StandardIdWord(m_requestBase), StandardIdWord(m_responseBase), kMemoryAccessMode,
            m_bitrateIndex);
  CSyncCmd::Encode();
}

CMsgModeCmd::CMsgModeCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session)
    : CSyncCmd(transport, counter, kModeLength, prefix, kCodeMode, session)
{
}

CMsgModeCmd &CMsgModeCmd::SetFilter(uint32_t id, uint32_t mask, bool standard)
{
  m_id = id;
  m_mask = mask;
  m_standard = standard;
  return *this;
}

CMsgModeCmd &CMsgModeCmd::SetStream(bool stream)
{
  m_stream = stream;
  return *this;
}

CMsgModeCmd &CMsgModeCmd::SetBitrateIndex(uint8_t index)
{
  m_bitrateIndex = index;
  return *this;
}

void CMsgModeCmd::Encode()
{
  const uint32_t id = m_standard ? StandardIdWord(m_id) : ExtendedIdWord(m_id);
  // A standard id takes the top 11 of the 29 id bits, so its mask moves up by 18: 0x7F0 becomes
  // 0x1FC00000. An extended mask already covers the 29 bits and goes out unchanged.
  const uint32_t mask = m_standard ? (m_mask & 0x7FF) << 18 : m_mask;
  WriteMode(m_request, id, mask, m_stream ? kMessageStreamMode : kMessageMode, m_bitrateIndex);
  CSyncCmd::Encode();
}

} // namespace aur::gw
