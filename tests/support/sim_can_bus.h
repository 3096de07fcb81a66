// A simulated CAN bus behind the fake gateway: it serves the receive (code 9), transmit
// (code 8) and streamed receive requests, records what is transmitted, produces numbered
// frames at a chosen rate and lets a simulated device answer transmitted frames.
#pragma once

#include "tests/support/fake_gateway.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace aur::test {

struct SimFrame
{
  // The identifier word: bits 31-30 the frame format, bit 29 a remote request.
  uint32_t id = 0;
  uint8_t length = 0;
  uint8_t data[8] = {};
  uint32_t timestamp = 0;
};

// Frames in the protocol's wire form (17 bytes each): one frame, and a receive answer carrying
// frames (its block CRC when crc). A receive or stream request of frame length 8 carries the
// options byte, whose bit 0 drops the answer's block CRC.
SimFrame FrameFromWire(const uint8_t *wire);
GatewayReply FrameBatch(const std::vector<SimFrame> &frames, bool crc);
bool ReceiveWantsCrc(const GatewayRequest &request);

class CSimCanBus
{
public:
  using Device = std::function<std::vector<SimFrame>(const SimFrame &frame)>;

  explicit CSimCanBus(CFakeGateway &fake);
  ~CSimCanBus();
  CSimCanBus(const CSimCanBus &) = delete;
  CSimCanBus &operator=(const CSimCanBus &) = delete;

  // Frame n of the generator: standard ids for even n, extended for odd, length n % 9, data
  // counting up from n, timestamp n.
  static SimFrame Numbered(uint32_t n);

  // Queues count numbered frames from first on, perSecond of them a second (0: at once); the
  // first zeroIds of them carry the id word 0.
  void Produce(uint32_t first, uint32_t count, uint32_t perSecond = 0, uint32_t zeroIds = 0);
  void Put(const SimFrame &frame);
  void SetDevice(Device device);
  // On: a stream is answered within its request's wait time also while the bus is quiet, with
  // an empty batch, as a gateway does. Off (at first): a quiet bus sends nothing, as a gateway
  // that has gone silent.
  void SetIdleAnswers(bool on);
  // Most records in one stream batch.
  void SetStreamBatch(uint32_t records);

  struct Transmitted
  {
    SimFrame frame;
    uint8_t transmitByte = 0;
  };
  std::vector<Transmitted> TransmittedFrames() const;
  bool WaitForTransmitted(size_t count, std::chrono::milliseconds limit) const;
  size_t StreamBatches() const;
  bool StreamActive() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace aur::test
