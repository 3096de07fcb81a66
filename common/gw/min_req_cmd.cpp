/*
 * Sets up requests that consist of a code and a session alone, and reads the version out of the
 * answer to one of them.
 */
#include "gw/min_req_cmd.h"

#include "gw/status.h"

namespace aur::gw {

namespace {
// The frame length with no payload; requests with a payload add its size to this.
constexpr uint8_t kMinFrameLength = 4;
}

CMinReqCmd::CMinReqCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t code,
                       uint8_t session)
    : CSyncCmd(transport, counter, kMinFrameLength, prefix, code, session)
{
}

CMinReqCmd::CMinReqCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t code,
                       uint8_t session, uint32_t timeoutMs, uint32_t tries)
    : CMinReqCmd(transport, counter, prefix, code, session)
{
  SetTimeout(timeoutMs);
  SetTries(tries);
}

CVersionCmd::CVersionCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session)
    : CMinReqCmd(transport, counter, prefix, kCodeVersion, session)
{
}

int32_t CVersionCmd::Decode(const CResponseHeader &header, const uint8_t *, uint32_t)
{
  // An answer that does not match leaves the command waiting and the stored version unchanged.
  if (Match(header) != 0)
    return kKeepWaiting;
  // A response too short to hold the version would make us read its CRC as the version.
  if (header.PayloadSize() < 3)
    return GW_E_BAD_PACKET;
  // Both are stored only after the size check, so a rejected answer never leaves half a version.
  m_major = header.Payload(1);
  m_minor = header.Payload(2);
  return 0;
}

} // namespace aur::gw
