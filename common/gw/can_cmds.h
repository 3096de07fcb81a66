// The CAN message commands: receive (code 9) and transmit (code 8) as chunked transfers in the
// variants the gateway versions understand, and the endless streamed receive.
#pragma once

#include "gw/async_cmd.h"
#include "gw/can_msg.h"
#include "gw/rx_control.h"
#include "gw/sync_cmd.h"

#include <memory>
#include <optional>
#include <vector>

namespace aur::gw {

// Each variant writes its bytes into a request's payload and decides the data CRC.
class CRxCmdV3T
{
public:
  virtual ~CRxCmdV3T() = default;
  static constexpr uint8_t kFrameLength = 6;
  virtual void ApplyVariant(CPacket &packet) const { packet.dataCrcPresent = true; }
  bool VariantDataCrc() const { return true; }
  uint32_t VariantTimeout() const { return 200; }
};

class CRxCmdV4T
{
public:
  explicit CRxCmdV4T(uint8_t wait) : m_wait(wait) {}
  virtual ~CRxCmdV4T() = default;
  static constexpr uint8_t kFrameLength = 7;
  virtual void ApplyVariant(CPacket &packet) const
  {
    packet.Payload()[2] = m_wait;
    packet.dataCrcPresent = true;
  }
  bool VariantDataCrc() const { return true; }
  uint32_t VariantTimeout() const { return 300u + m_wait; }

protected:
  uint8_t m_wait;
};

class CRxCmdV6T
{
public:
  CRxCmdV6T(uint8_t wait, uint8_t options) : m_wait(wait), m_options(options) {}
  virtual ~CRxCmdV6T() = default;
  static constexpr uint8_t kFrameLength = 8;
  virtual void ApplyVariant(CPacket &packet) const
  {
    packet.Payload()[2] = m_wait;
    packet.Payload()[3] = m_options;
    packet.dataCrcPresent = VariantDataCrc();
  }
  bool VariantDataCrc() const { return !(m_options & 1); }
  uint32_t VariantTimeout() const { return 300u + m_wait; }

protected:
  uint8_t m_wait;
  uint8_t m_options;
};

class CTxCmdV3T
{
public:
  virtual ~CTxCmdV3T() = default;
  static constexpr uint8_t kFrameLength = 7;
  virtual void ApplyVariant(CPacket &packet) const { packet.dataCrcPresent = true; }
};

class CTxCmdV6T
{
public:
  explicit CTxCmdV6T(uint8_t options) : m_options(options) {}
  virtual ~CTxCmdV6T() = default;
  static constexpr uint8_t kFrameLength = 8;
  virtual void ApplyVariant(CPacket &packet) const
  {
    packet.Payload()[3] = m_options;
    packet.dataCrcPresent = !(m_options & 1);
  }

protected:
  uint8_t m_options;
};

// Receives up to count records into destination; each request's records stay at that
// request's own place. count is set to 0 and counts the records received.
template <class V> class CRxCmdImpl : public CAsyncCmd, public V
{
public:
  template <class... A>
  CRxCmdImpl(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
             uint16_t chunkLimit, uint8_t window, can_msg *destination, uint32_t *count, A... variant);

  uint32_t GetTimeout() const override { return V::VariantTimeout(); }
  bool HasDataCrc() const override { return V::VariantDataCrc(); }
  // An answer with more records than its request asked for is a bad packet: it could not
  // be stored without overrunning the destination.
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;

protected:
  void BuildRequest(CPacket &packet, uint16_t chunk) override;
  uint16_t ChunkUnit() const override { return kCanMsgWireSize; }

private:
  can_msg *m_destination;
  uint32_t *m_count;
};

// Transmits count records; count is set to 0 and counts the records the gateway accepted. A
// request that went out is never sent again (see CAsyncCmd): a transmit whose answers are lost
// ends with GW_E_TX_UNCONFIRMED and count at the records confirmed.
template <class V> class CTxCmdImpl : public CAsyncCmd, public V
{
public:
  template <class... A>
  CTxCmdImpl(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
             uint16_t chunkLimit, uint8_t window, const can_msg *records, uint32_t *count, uint8_t transmit,
             A... variant);

  uint32_t GetTimeout() const override { return 200; }
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;

protected:
  void BuildRequest(CPacket &packet, uint16_t chunk) override;
  uint16_t ChunkUnit() const override { return kCanMsgWireSize; }
  bool MayRepeat() const override { return false; }

private:
  std::vector<uint8_t> m_wire;
  uint32_t *m_count;
  uint8_t m_transmit;
};

using CRxCmdV3 = CRxCmdImpl<CRxCmdV3T>;
using CRxCmdV4 = CRxCmdImpl<CRxCmdV4T>;
using CRxCmdV6 = CRxCmdImpl<CRxCmdV6T>;
using CTxCmdV3 = CTxCmdImpl<CTxCmdV3T>;
using CTxCmdV6 = CTxCmdImpl<CTxCmdV6T>;

// The keep-alive CAN frame a streamed receive sends as its heartbeat when the provider is
// active; counter is the frame's last data byte.
can_msg MakeKeepAliveFrame(IKeepAlive &source, uint8_t counter);

// One endless receive request; every batch re-arms it under the next sequence number.
template <class V> class CStreamRxCmdImpl : public CSyncCmd, public V
{
public:
  CStreamRxCmdImpl(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session, uint8_t wait,
                   uint32_t heartbeatMs, IRxControl *receiver, uint8_t options, IKeepAlive *keepAlive);

  void Encode() override;
  uint32_t GetTimeout() const override { return V::VariantTimeout(); }
  bool HasDataCrc() const override { return V::VariantDataCrc(); }
  int32_t Match(const CResponseHeader &header) const override;
  // Batches, and the answers to its own heartbeat and keep-alive frame; not a duplicate of the
  // batch delivered last, nor an answer of another command.
  bool IsOwnAnswer(const CResponseHeader &header) const override
  {
    if (header.Code() == kCodeVersion || header.Code() == kCodeTransmit)
      return true;
    return header.Code() == kCodeReceive && !(m_lastBatch && header.Sequence() == *m_lastBatch);
  }
  int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) override;
  int32_t Heartbeat() override;
  // Asks the receiver's stop at least every kStopPollMs while no batch arrives, so that a
  // silent gateway cannot hold the stream up.
  int32_t ReceiveWithin(int64_t remainingNs) override;

  static constexpr uint32_t kStopPollMs = 100;

private:
  std::optional<uint8_t> m_lastBatch;
  IRxControl *m_receiver;
  IKeepAlive *m_keepAlive;
  uint32_t m_heartbeatMs;
  int64_t m_heartbeatDuration;
  int64_t m_heartbeatStart;
  std::unique_ptr<CTxCmdV6> m_side;
  uint32_t m_sideCount = 0;
  can_msg m_sideRecord{};
  std::vector<can_msg> m_batch;
};

using CStreamRxCmdV4 = CStreamRxCmdImpl<CRxCmdV4T>;
using CStreamRxCmdV6 = CStreamRxCmdImpl<CRxCmdV6T>;

} // namespace aur::gw
