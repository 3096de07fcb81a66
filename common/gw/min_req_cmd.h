// Requests without a payload: close (code 1), keep-alive (code 2) and version (code 15).
#pragma once

#include "gw/sync_cmd.h"

namespace aur::gw {

class CMinReqCmd : public CSyncCmd
{
public:
  CMinReqCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t code, uint8_t session);
  CMinReqCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t code, uint8_t session,
             uint32_t timeoutMs, uint32_t tries);
};

class CVersionCmd : public CMinReqCmd
{
public:
  CVersionCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session);

  // Takes major and minor from payload bytes 1 and 2.
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;

  uint8_t GetMajor() const { return m_major; }
  uint8_t GetMinor() const { return m_minor; }

private:
  uint8_t m_major = 0;
  uint8_t m_minor = 0;
};

} // namespace aur::gw
