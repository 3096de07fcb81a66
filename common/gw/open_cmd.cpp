/*
 * Builds the open request in its long and short form and keeps the session byte of the matching
 * answer in the request itself, where GetSession reads it.
 */
#include "gw/open_cmd.h"

#include "gw/status.h"

namespace aur::gw {

namespace {
constexpr uint8_t kOpenLength = 6;
constexpr uint8_t kOpenV3Length = 5;
} // namespace

COpenCmd::COpenCmd(ITransport *transport, CSeqCounter *counter, uint8_t frameLength, uint8_t prefix,
                   uint8_t canInterface, uint8_t openOption, bool openFlag)
    : CSyncCmd(transport, counter, frameLength, prefix, kCodeOpen, openFlag ? 0xFF : 0x00),
      m_canInterface(canInterface), m_openOption(openOption)
{
}

COpenCmd::COpenCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
                   uint8_t openOption, bool openFlag)
    : COpenCmd(transport, counter, kOpenLength, prefix, canInterface, openOption, openFlag)
{
}

void COpenCmd::Encode()
{
  m_request.Payload()[0] = m_canInterface;
  // With L = 5 only payload byte 0 exists; payload byte 1 would be frame[8], where the header CRC
  // goes.
  if (m_request.Length() >= kOpenLength)
    m_request.Payload()[1] = m_openOption;
  CSyncCmd::Encode();
}

int32_t COpenCmd::Decode(const CResponseHeader &header, const uint8_t *, uint32_t)
{
  if (Match(header) != 0)
    return kKeepWaiting;
  // Replaces the open flag sent in this byte; before a matching answer GetSession still returns
  // that flag, 0xFF or 0x00.
  m_request.frame[5] = header.Session();
  return 0;
}

COpenCmdV3::COpenCmdV3(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
                       bool openFlag)
    : COpenCmd(transport, counter, kOpenV3Length, prefix, canInterface, 0, openFlag)
{
}

} // namespace aur::gw
