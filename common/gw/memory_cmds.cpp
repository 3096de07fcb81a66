/*
 * Builds the memory requests and takes in the answers to the chunked ones. For set and examine,
 * BuildRequest turns the running Submitted() offset into one request's address and data pointer,
 * and Decode later finds that request by its sequence number, removes it from the pending list and
 * adds to the completed count. Erase, rebase and set-response are single requests that write their
 * payload and then hand over to CSyncCmd::Encode.
 */
#include "gw/memory_cmds.h"

#include "gw/byte_order.h"
#include "gw/status.h"
#include "gw/version_rules.h"

#include <algorithm>
#include <cstring>

namespace aur::gw {

// The frame length 12 is the 4 of a request without payload plus 8 payload bytes: address 4, chunk
// size 2, space 1, options 1.
CMemReqCmd::CMemReqCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t code,
                       uint8_t session, uint16_t chunkLimit, uint8_t window, uint32_t total)
    : CAsyncCmd(transport, counter, 12, prefix, code, session, chunkLimit, window, total)
{
}

CMemReqCmd &CMemReqCmd::SetProgress(CProgress *progress)
{
  m_progress = progress;
  return *this;
}
CMemReqCmd &CMemReqCmd::SetVersionMajor(uint8_t major)
{
  m_major = major;
  return *this;
}
CMemReqCmd &CMemReqCmd::SetMemorySpace(uint8_t space)
{
  m_space = space;
  return *this;
}
CMemReqCmd &CMemReqCmd::SetAddress(uint32_t address)
{
  m_address = address;
  return *this;
}
CMemReqCmd &CMemReqCmd::SetOptions(uint8_t options)
{
  m_options = options;
  return *this;
}
CMemReqCmd &CMemReqCmd::SetData(uint8_t *data)
{
  m_data = data;
  return *this;
}
CMemReqCmd &CMemReqCmd::SetResult(uint32_t *result)
{
  m_result = result;
  // Cleared at once, so a transfer that fails before its first answer reports 0 bytes.
  if (m_result)
    *m_result = 0;
  return *this;
}

bool CMemReqCmd::HasDataCrc() const
{
  // Must follow the same rule as payload byte 7 in BuildRequest, where a clear bit 0 also means
  // the data has a CRC.
  return !(MemoryOptions(m_major, m_options) & 1);
}

void CMemReqCmd::BuildRequest(CPacket &packet, uint16_t chunk)
{
  uint8_t *payload = packet.Payload();
  // Each chunk starts where the previous ones ended: with address 0x1000 and 512 bytes submitted,
  // this one goes to 0x1200. The data pointer below moves by the same offset.
  WriteBE32(payload, m_address + Submitted());
  WriteBE16(payload + 4, chunk);
  payload[6] = m_space;
  payload[7] = MemoryOptions(m_major, m_options);
  packet.dataCrcPresent = !(payload[7] & 1);
  packet.data = m_data ? m_data + Submitted() : nullptr;
  packet.dataLength = chunk;
  // Comes last because CSetCmd::AttachData reads the data pointer, length and CRC flag set above.
  AttachData(packet);
}

void CMemReqCmd::Report()
{
  if (m_result)
    *m_result = Completed();
  if (m_progress)
    m_progress->Update(Completed());
}

CSetCmd::CSetCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                 uint16_t chunkLimit, uint8_t window, uint32_t total)
    : CMemReqCmd(transport, counter, prefix, kCodeSet, session, chunkLimit, window, total)
{
}

void CSetCmd::AttachData(CPacket &packet)
{
  packet.SetData(packet.data, packet.dataLength, packet.dataCrcPresent);
  packet.hasData = true;
}

int32_t CSetCmd::Decode(const CResponseHeader &header, const uint8_t *, uint32_t)
{
  if (Match(header) != 0)
    return kKeepWaiting;
  const auto packet = FindPending(header.Sequence());
  // The length is read before the erase, which makes the iterator invalid.
  const uint32_t length = packet->dataLength;
  m_pending.erase(packet);
  AddCompleted(length);
  Report();
  return 0;
}

CExamineCmd::CExamineCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                         uint16_t chunkLimit, uint8_t window, uint32_t total)
    : CMemReqCmd(transport, counter, prefix, kCodeExamine, session, chunkLimit, window, total)
{
}

CExamineCmd &CExamineCmd::SetDestination(uint8_t *destination)
{
  m_destination = destination;
  // Lets BuildRequest give each request its own place in the destination, which is where Decode
  // copies the answer, so answers may arrive in a different order from the requests.
  SetData(destination);
  return *this;
}

// An examine request carries no data; packet.data is only the place for the answer.
void CExamineCmd::AttachData(CPacket &) {}

int32_t CExamineCmd::Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength)
{
  if (Match(header) != 0)
    return kKeepWaiting;
  const auto packet = FindPending(header.Sequence());
  const uint32_t asked = packet->dataLength;
  // Checked before the copy and before the packet is removed, so an oversized answer changes
  // neither the buffer nor the counts.
  if (dataLength > asked)
    return GW_E_BAD_PACKET;
  if (dataLength > 0 && m_destination)
    std::memcpy(const_cast<uint8_t *>(packet->data), data, dataLength);
  m_pending.erase(packet);
  // Counts what arrived, not what was asked: 100 bytes for a request of 256 add 100 and return
  // GW_S_SHORT_READ.
  AddCompleted(dataLength);
  Report();
  return dataLength < asked ? GW_S_SHORT_READ : 0;
}

CEraseCmd::CEraseCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                     uint32_t address, uint32_t length, uint8_t space, uint32_t timeoutMs)
    : CSyncCmd(transport, counter, 13, prefix, kCodeErase, session), m_address(address), m_length(length),
      m_space(space)
{
  SetTimeout(timeoutMs);
  SetTries(3);
}

void CEraseCmd::Encode()
{
  uint8_t *payload = m_request.Payload();
  WriteBE32(payload, m_address);
  WriteBE32(payload + 4, m_length);
  payload[8] = m_space;
  CSyncCmd::Encode();
}

// Six payload bytes on top of 4 make the 10. The serial goes high byte first: 0x1234 becomes 0x12,
// 0x34.
CRebaseCmd::CRebaseCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                       uint8_t versionMinor, uint8_t deviceType, uint16_t serial, uint8_t requestBase,
                       uint8_t responseBase, uint32_t timeoutMs, uint32_t tries)
    : CSyncCmd(transport, counter, 10, prefix, kCodeRebase, session),
      m_fields{versionMinor, deviceType,  static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial),
               requestBase,  responseBase}
{
  SetTimeout(timeoutMs);
  SetTries(tries);
}

void CRebaseCmd::Encode()
{
  std::memcpy(m_request.Payload(), m_fields, sizeof m_fields);
  CSyncCmd::Encode();
}

// Only the pointer is kept, so the data must stay alive until Encode has copied it.
CSetRespCmd::CSetRespCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                         const uint8_t *data, uint8_t length)
    : CSyncCmd(transport, counter, 17, prefix, kCodeSetResponse, session), m_data(data), m_length(length)
{
}

void CSetRespCmd::Encode()
{
  uint8_t *payload = m_request.Payload();
  WriteBE32(payload, m_length != 0 ? 0x40000000u : 0u);
  const uint8_t n = std::min<uint8_t>(m_length, 8);
  payload[4] = n;
  // The data field is 8 bytes whatever the length, so the unused tail is zeroed: 3 bytes fill
  // payload 5 to 7 and leave 8 to 12 at zero.
  std::memset(payload + 5, 0, 8);
  if (n > 0 && m_data)
    std::memcpy(payload + 5, m_data, n);
  CSyncCmd::Encode();
}

} // namespace aur::gw
