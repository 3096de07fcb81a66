// The open request that starts a gateway conversation and hands out its session byte: the
// long form (CAN interface and open option) and the short form of old gateways.
#pragma once

#include "gw/sync_cmd.h"

namespace aur::gw {

class COpenCmd : public CSyncCmd
{
public:
  // The request's session byte is the open flag: 0xFF when set, 0x00 when not.
  COpenCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
           uint8_t openOption, bool openFlag);

  void Encode() override;
  // Takes the session byte the gateway assigned into the request header.
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;

  // After a successful Execute: the session byte of the conversation.
  uint8_t GetSession() const { return m_request.Session(); }

protected:
  COpenCmd(ITransport *transport, CSeqCounter *counter, uint8_t frameLength, uint8_t prefix,
           uint8_t canInterface, uint8_t openOption, bool openFlag);

private:
  uint8_t m_canInterface;
  uint8_t m_openOption;
};

class COpenCmdV3 : public COpenCmd
{
public:
  COpenCmdV3(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
             bool openFlag);
};

} // namespace aur::gw
