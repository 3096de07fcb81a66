// The message facade: a gateway conversation in message mode through which raw CAN records are
// transmitted and collected, in the command variants the gateway's version understands.
#pragma once

#include "framework/sync_event.h"
#include "gw/can_msg.h"
#include "gw/conversation.h"
#include "gw/protocol.h"

#include <memory>

namespace aur::gw {

class IMsgProtocol
{
public:
  virtual int32_t Open(uint32_t filterId, uint32_t filterMask, uint8_t canInterface, uint16_t setSize,
                       uint16_t examineSize, uint8_t overlap, uint8_t bitrateIndex, bool standardIds,
                       uint8_t openFlag, uint8_t openOption, uint8_t prefix, bool payloadCrc) = 0;
  virtual int32_t Close() = 0;
  virtual int32_t Rx(can_msg *records, unsigned int count, unsigned char option, unsigned int *received) = 0;
  virtual int32_t Tx(const can_msg *records, uint32_t count, uint32_t *sent) = 0;

protected:
  ~IMsgProtocol() = default;
};

class CMsgProtocol : public IMsgProtocol, public aur::CProtocol
{
public:
  // A background Rx and a foreground Tx may share this object: answers are handed to the
  // thread whose request they carry the number of (see CRoutingTransport).
  explicit CMsgProtocol(std::shared_ptr<ITransport> transport);
  ~CMsgProtocol() override;

  int32_t Open(uint32_t filterId, uint32_t filterMask, uint8_t canInterface, uint16_t setSize,
               uint16_t examineSize, uint8_t overlap, uint8_t bitrateIndex, bool standardIds,
               uint8_t openFlag, uint8_t openOption, uint8_t prefix, bool payloadCrc) override;
  int32_t Close() override;
  int32_t Rx(can_msg *records, unsigned int count, unsigned char option, unsigned int *received) override;
  int32_t Tx(const can_msg *records, uint32_t count, uint32_t *sent) override;
  // Blocks until a running receive has sent its requests, then clears the signal.
  void WaitRxStarted();
  // Tries of each receive (3 at first); a caller that gathers over several receives itself
  // takes 1, so that a lost answer costs one answer time-out.
  void SetRxTries(uint32_t tries) { m_rxTries = tries; }

  uint8_t VersionMajor() const { return m_state.versionMajor; }
  bool IsOpened() const { return m_state.opened; }

private:
  ConversationState m_state;
  TransferSettings m_settings;
  aur::CSyncEvent m_rxStarted{false};
  std::shared_ptr<ITransport> m_transport;
  std::shared_ptr<ITransport> m_routed;
  CSeqCounter m_sequence{0xFF};
  uint32_t m_rxTries = 3;
};

} // namespace aur::gw
