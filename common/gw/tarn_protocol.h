// The memory-access facade: one gateway conversation in Tarn mode, through which a device's
// memory is read, written, erased and re-addressed.
#pragma once

#include "gw/conversation.h"
#include "gw/progress.h"
#include "gw/protocol.h"

#include <memory>

namespace aur::gw {

// Callers can hold the facade through this interface without seeing the conversation behind it.
// Results are the values of status.h, so success is tested with status >= 0, not status == 0.
class ITarnProtocol
{
public:
  virtual int32_t Open(uint16_t requestBase, uint16_t responseBase, uint8_t canInterface, uint16_t setSize,
                       uint16_t examineSize, uint8_t overlap, uint8_t bitrateIndex, uint8_t openFlag,
                       uint8_t openOption, uint8_t prefix, bool payloadCrc) = 0;
  virtual int32_t Close() = 0;
  // done may be null. It is written only when the status is not negative, and a positive status
  // counts as success, so compare it with count to learn whether everything was transferred.
  virtual int32_t Set(const uint8_t *data, uint32_t count, uint8_t space, uint32_t address, uint32_t *done,
                      IGWProgress *sink) = 0;
  virtual int32_t Examine(uint8_t *buffer, uint32_t count, uint8_t space, uint32_t address, uint32_t *done,
                          IGWProgress *sink) = 0;
  // The caller chooses the timeout for the erase. result may be null and is set to length on
  // success.
  virtual int32_t Erase(uint8_t space, uint32_t address, uint32_t length, uint32_t timeoutMs,
                        uint32_t *result) = 0;
  virtual int32_t Rebase(uint8_t deviceType, uint16_t serial, uint8_t requestBase, uint8_t responseBase,
                         uint32_t timeoutMs, uint32_t tries) = 0;
  virtual int32_t SetResp(const uint8_t *data, uint8_t length) = 0;
  // One keep-alive exchange: flushes the gateway's side of the conversation.
  virtual int32_t Flush(uint32_t timeoutMs, uint32_t tries) = 0;
  // Not virtual: it forwards to Flush, so an implementation overrides Flush alone and both names
  // behave alike.
  int32_t KeepAlive(uint32_t timeoutMs, uint32_t tries) { return Flush(timeoutMs, tries); }

protected:
  // Protected and not virtual, so that nobody can delete an object through this interface; it has
  // to go through the implementing class.
  ~ITarnProtocol() = default;
};

class CTarnProtocol : public ITarnProtocol, public aur::CProtocol
{
public:
  explicit CTarnProtocol(std::shared_ptr<ITransport> transport);
  ~CTarnProtocol() override;

  int32_t Open(uint16_t requestBase, uint16_t responseBase, uint8_t canInterface, uint16_t setSize,
               uint16_t examineSize, uint8_t overlap, uint8_t bitrateIndex, uint8_t openFlag,
               uint8_t openOption, uint8_t prefix, bool payloadCrc) override;
  int32_t Close() override;
  int32_t Set(const uint8_t *data, uint32_t count, uint8_t space, uint32_t address, uint32_t *done,
              IGWProgress *sink) override;
  int32_t Examine(uint8_t *buffer, uint32_t count, uint8_t space, uint32_t address, uint32_t *done,
                  IGWProgress *sink) override;
  int32_t Erase(uint8_t space, uint32_t address, uint32_t length, uint32_t timeoutMs,
                uint32_t *result) override;
  int32_t Rebase(uint8_t deviceType, uint16_t serial, uint8_t requestBase, uint8_t responseBase,
                 uint32_t timeoutMs, uint32_t tries) override;
  int32_t SetResp(const uint8_t *data, uint8_t length) override;
  int32_t Flush(uint32_t timeoutMs, uint32_t tries) override;
  using ITarnProtocol::KeepAlive;

  // Major and minor are both 0 when Open went on without a known version.
  uint8_t VersionMajor() const { return m_state.versionMajor; }
  uint8_t VersionMinor() const { return m_state.versionMinor; }
  bool IsOpened() const { return m_state.opened; }

private:
  // Filled by Open and read by each later command for its session.
  ConversationState m_state;
  uint16_t m_requestBase = 0;
  uint16_t m_responseBase = 0;
  TransferSettings m_settings;
  // One counter for all commands of the conversation, so that a late answer can be told from the
  // current one by its number.
  CSeqCounter m_sequence{0xFF};
  // Shared ownership keeps the transport alive while the commands and the base class use its raw
  // pointer.
  std::shared_ptr<ITransport> m_transport;
  std::unique_ptr<CProgress> m_progress;
};

} // namespace aur::gw
