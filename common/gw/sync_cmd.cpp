/*
 * Carries one request through to its one response. Execute drains stale input, then numbers and
 * sends the request and waits in steps through ReceiveWithin for as long as the result is
 * kKeepWaiting. Except for open and keep-alive requests, a failed wait is followed by a keep-alive
 * exchange on the same counter. Only a timeout leads back to another try.
 */
#include "gw/sync_cmd.h"

#include "gw/min_req_cmd.h"
#include "gw/status.h"

namespace aur::gw {

namespace {

constexpr uint32_t kKeepAliveTimeoutMs = 200;
constexpr uint32_t kKeepAliveTries = 3;

} // namespace

CSyncCmd::CSyncCmd(ITransport *transport, CSeqCounter *counter, uint8_t frameLength, uint8_t prefix,
                   uint8_t code, uint8_t session)
    : CCmd(transport, counter), m_request(frameLength, prefix, code, session)
{
}

void CSyncCmd::Encode()
{
  m_request.Prepare(m_counter->Next(), GetTimeout());
}

int32_t CSyncCmd::Send()
{
  return m_transport->Send(m_request.frame, m_request.FrameLength()) ? 0 : GW_E_TRANSPORT;
}

int32_t CSyncCmd::Decode(const CResponseHeader &header, const uint8_t *, uint32_t)
{
  // Any mismatch means waiting on, so a late answer to an earlier request does not end the try.
  return Match(header) == 0 ? 0 : kKeepWaiting;
}

int32_t CSyncCmd::Match(const CResponseHeader &header) const
{
  const bool sameSequence = header.Sequence() == m_request.Sequence();
  const bool sameCommand = (header.Command() & ~kResponseFlag) == m_request.Command();
  if (sameSequence && sameCommand)
    return 0;
  // GW_E_SEQUENCE is left for the right command under another number; a wrong command is
  // GW_E_INVALID_RESPONSE whatever its number.
  return sameSequence || !sameCommand ? GW_E_INVALID_RESPONSE : GW_E_SEQUENCE;
}

int32_t CSyncCmd::Heartbeat()
{
  CMinReqCmd version(m_transport, &m_private, m_request.Prefix(), kCodeVersion, m_request.Session());
  version.Encode();
  return version.Send();
}

int32_t CSyncCmd::Execute(const OnSent &onSent)
{
  uint32_t tries = GetTries();
  const uint8_t code = m_request.Code();
  DrainStale();
  for (;;) {
    if (tries == 0)
      return GW_E_TIMEOUT;
    --tries;
    Encode();
    const int32_t sent = Send();
    if (onSent)
      onSent();
    if (sent < 0)
      return sent;

    int32_t result = kKeepWaiting;
    do {
      result = ReceiveWithin(m_request.Remaining(MonotonicNow()));
      // The deadline belongs to the request, so a heartbeat does not lengthen the wait.
      if (result == GW_S_HEARTBEAT_REQUIRED) {
        const int32_t beat = Heartbeat();
        result = beat < 0 ? beat : kKeepWaiting;
      }
      // A keep-alive is excluded because it would start another of its own on failure.
      if (code != kCodeOpen && code != kCodeKeepAlive && (result < 0 || result == GW_S_STREAM_STOPPED)) {
        DropReceived();
        CMinReqCmd keepAlive(m_transport, m_counter, m_request.Prefix(), kCodeKeepAlive, m_request.Session(),
                             kKeepAliveTimeoutMs, kKeepAliveTries);
        const int32_t alive = keepAlive.Execute(OnSent{});
        if (alive < 0)
          result = alive;
      }
    } while (result == kKeepWaiting);

    if (result != GW_E_TIMEOUT)
      return result;
  }
}

} // namespace aur::gw
