// The small-device facade: reads and writes the memory of a CAN device through its own
// request/response frames, carried as plain CAN messages over two message conversations with
// one gateway, one transmitting and one receiving in the background.
#pragma once

#include "gw/msg_protocol.h"
#include "gw/progress.h"

#include <memory>

namespace aur::gw {

class ISmallDeviceProtocol
{
public:
  // Read's capacity is the buffer's size in bytes; kCapacityOfCount takes count for it, and
  // for memory space 13 with count 0 the length the device reports. A read of space 13 with no
  // buffer and count 0 only asks for that length and gives it in the read count.
  static constexpr uint32_t kCapacityOfCount = 0xFFFFFFFF;

  virtual int32_t Open(uint8_t canInterface, uint16_t setSize, uint16_t examineSize, uint8_t overlap,
                       uint16_t base, uint32_t recordField, uint8_t bitrateIndex, uint8_t openOption,
                       bool checkCrc) = 0;
  virtual int32_t Close() = 0;
  virtual int32_t Write(const uint8_t *data, uint32_t count, uint8_t space, uint32_t address,
                        uint32_t *written, IGWProgress *sink) = 0;
  virtual int32_t Read(uint8_t *buffer, uint32_t count, uint8_t space, uint32_t address, uint32_t *read,
                       IGWProgress *sink, uint32_t capacity = kCapacityOfCount) = 0;

protected:
  ~ISmallDeviceProtocol() = default;
};

class CSmallDeviceProtocol : public ISmallDeviceProtocol
{
public:
  // Two separate transports, so that the background receive and the transmit share neither a
  // socket nor a sequence counter.
  CSmallDeviceProtocol(std::shared_ptr<ITransport> receive, std::shared_ptr<ITransport> transmit);
  virtual ~CSmallDeviceProtocol();
  CSmallDeviceProtocol(const CSmallDeviceProtocol &) = delete;
  CSmallDeviceProtocol &operator=(const CSmallDeviceProtocol &) = delete;

  int32_t Open(uint8_t canInterface, uint16_t setSize, uint16_t examineSize, uint8_t overlap, uint16_t base,
               uint32_t recordField, uint8_t bitrateIndex, uint8_t openOption, bool checkCrc) override;
  int32_t Close() override;
  int32_t Write(const uint8_t *data, uint32_t count, uint8_t space, uint32_t address, uint32_t *written,
                IGWProgress *sink) override;
  int32_t Read(uint8_t *buffer, uint32_t count, uint8_t space, uint32_t address, uint32_t *read,
               IGWProgress *sink, uint32_t capacity = kCapacityOfCount) override;
  virtual void Release() { delete this; }

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace aur::gw
