// A command of one request and one response. A try that times out is repeated with a new
// sequence number and a deadline of its own; any other failure ends the command, after a
// keep-alive exchange that puts the gateway conversation back in step.
#pragma once

#include "gw/cmd.h"

namespace aur::gw {

class CSyncCmd : public CCmd
{
public:
  CSyncCmd(ITransport *transport, CSeqCounter *counter, uint8_t frameLength, uint8_t prefix, uint8_t code,
           uint8_t session);

  int32_t Execute(const OnSent &onSent) override;
  // Prepares the request with the next number of the shared counter; commands with a payload
  // write it first.
  void Encode() override;
  int32_t Send() override;
  // Matches and accepts; commands with result fields read them after a successful Match.
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;

  // 0, GW_E_SEQUENCE (another request's response) or GW_E_INVALID_RESPONSE (another command).
  virtual int32_t Match(const CResponseHeader &header) const;
  bool IsOwnAnswer(const CResponseHeader &header) const override { return Match(header) == 0; }
  // Sends a version request on the private counter without waiting for it.
  virtual int32_t Heartbeat();
  // One step of the wait for a response (Receive); a command that must look at something else
  // while nothing arrives waits in shorter steps.
  virtual int32_t ReceiveWithin(int64_t remainingNs) { return Receive(remainingNs); }

  const CPacket &Request() const { return m_request; }

protected:
  CPacket m_request;
  // For the requests the command sends on its own (heartbeats), so that they do not take
  // numbers from the conversation.
  CSeqCounter m_private{0xFF};
};

} // namespace aur::gw
