// The message-stream facade: one open, then a single streamed receive that hands every batch
// of CAN records to a receiver until the receiver asks it to stop.
#pragma once

#include "gw/conversation.h"
#include "gw/protocol.h"
#include "gw/rx_control.h"

#include <memory>

namespace aur::gw {

class IMsgStreamProtocol
{
public:
  virtual int32_t Open(uint32_t filterId, uint32_t filterMask, uint8_t canInterface, uint8_t bitrateIndex,
                       bool standardIds, uint8_t openFlag, uint8_t heartbeatPeriod, uint8_t prefix,
                       bool payloadCrc) = 0;
  virtual int32_t Close() = 0;
  virtual int32_t StreamRx(uint8_t option, IRxControl *receiver, IKeepAlive *keepAlive) = 0;

protected:
  ~IMsgStreamProtocol() = default;
};

class CMsgStreamProtocol : public IMsgStreamProtocol, public aur::CProtocol
{
public:
  explicit CMsgStreamProtocol(std::shared_ptr<ITransport> transport);
  ~CMsgStreamProtocol() override;

  int32_t Open(uint32_t filterId, uint32_t filterMask, uint8_t canInterface, uint8_t bitrateIndex,
               bool standardIds, uint8_t openFlag, uint8_t heartbeatPeriod, uint8_t prefix,
               bool payloadCrc) override;
  int32_t Close() override;
  int32_t StreamRx(uint8_t option, IRxControl *receiver, IKeepAlive *keepAlive) override;

  bool IsOpened() const { return m_state.opened; }

private:
  ConversationState m_state;
  uint8_t m_canInterface = 0;
  uint8_t m_heartbeatPeriod = 0;
  uint8_t m_prefix = 1;
  uint8_t m_options = 0;
  std::shared_ptr<ITransport> m_transport;
  CSeqCounter m_sequence{0xFF};
};

} // namespace aur::gw
