// The mode request that puts the gateway's CAN interface into memory-access, message or
// message-stream mode with a bit rate: frame length 16, code 6, 12 payload bytes.
#pragma once

#include "gw/sync_cmd.h"

namespace aur::gw {

class CTarnModeCmd : public CSyncCmd
{
public:
  CTarnModeCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session);

  // The device's request and response CAN ids (11-bit standard ids).
  CTarnModeCmd &SetBases(uint16_t requestBase, uint16_t responseBase);
  CTarnModeCmd &SetBitrateIndex(uint8_t index);

  void Encode() override;

private:
  uint16_t m_requestBase = 0;
  uint16_t m_responseBase = 0;
  uint8_t m_bitrateIndex = 0;
};

class CMsgModeCmd : public CSyncCmd
{
public:
  CMsgModeCmd(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session);

  // The acceptance filter: 11-bit id and mask when standard, 29-bit ones otherwise.
  CMsgModeCmd &SetFilter(uint32_t id, uint32_t mask, bool standard);
  // Message-stream mode instead of message mode.
  CMsgModeCmd &SetStream(bool stream);
  CMsgModeCmd &SetBitrateIndex(uint8_t index);

  void Encode() override;

private:
  uint32_t m_id = 0;
  uint32_t m_mask = 0;
  bool m_standard = true;
  bool m_stream = false;
  uint8_t m_bitrateIndex = 0;
};

} // namespace aur::gw
