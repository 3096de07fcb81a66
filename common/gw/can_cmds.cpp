/*
 * Turns CAN records into receive and transmit requests and gateway answers back into records and
 * counts. For chunked transfers, BuildRequest fills each request as the window opens, and Decode
 * finds it again by sequence number, removes it from the pending queue and advances the caller's
 * count. The streamed receive keeps a single request instead: Decode hands each batch to the
 * receiver, renumbers the request and reports when a heartbeat is due. Heartbeat may then send a
 * CAN frame through a nested transmit command, whose answer comes back through the stream's own
 * Decode.
 */
#include "gw/can_cmds.h"

#include "framework/crc.h"
#include "gw/byte_order.h"
#include "gw/min_req_cmd.h"
#include "gw/status.h"

#include <algorithm>
#include <type_traits>

namespace aur::gw {

namespace {

// Discarded branches are not instantiated, so V() need not compile for variants that require
// arguments. The V4 variant has no use for options and drops them.
template <class V> V MakeRxVariant(uint8_t wait, uint8_t options)
{
  if constexpr (std::is_same_v<V, CRxCmdV4T>)
    return V(wait);
  else if constexpr (std::is_same_v<V, CRxCmdV6T>)
    return V(wait, options);
  else
    return V();
}

// Multiply in 64 bits: 5000 ms is 5,000,000,000 ns, which no longer fits in 32.
constexpr uint32_t kNsPerMs = 1000000;

} // namespace

// count is input and output: the base takes the total from it (10 records make 170 bytes) before
// the body sets it to 0.
template <class V>
template <class... A>
CRxCmdImpl<V>::CRxCmdImpl(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                          uint16_t chunkLimit, uint8_t window, can_msg *destination, uint32_t *count,
                          A... variant)
    : CAsyncCmd(transport, counter, V::kFrameLength, prefix, kCodeReceive, session, chunkLimit, window,
                *count * kCanMsgWireSize),
      V(variant...), m_destination(destination), m_count(count)
{
  *m_count = 0;
}

template <class V> void CRxCmdImpl<V>::BuildRequest(CPacket &packet, uint16_t chunk)
{
  WriteBE16(packet.Payload(), chunk);
  V::ApplyVariant(packet);
  // No data goes out.
  packet.data = nullptr;
  packet.dataLength = chunk;
  packet.hasData = false;
}

// An answer that matches no pending request is passed over rather than failed. Past that check
// FindPending has an entry to return, so the iterator can be dereferenced.
template <class V>
int32_t CRxCmdImpl<V>::Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength)
{
  if (Match(header) != 0)
    return kKeepWaiting;
  const auto packet = FindPending(header.Sequence());
  const uint32_t requested = ReadBE16(packet->Payload());
  // Whole records only: 40 bytes give 2 records and the last 6 bytes are ignored. A 34-byte
  // request accepts those 2, while 3 records (51 bytes) are refused before anything is stored.
  const uint32_t n = dataLength / kCanMsgWireSize;
  if (n * kCanMsgWireSize > requested)
    return GW_E_BAD_PACKET;
  // In the order the gateway sent them: after a recovery, the answer to a request sent again
  // carries records newer than those of requests answered before it.
  for (uint32_t i = 0; i < n; ++i)
    FromWire(data + i * kCanMsgWireSize, m_destination[*m_count + i]);
  m_pending.erase(packet);
  // The whole request counts as completed even when fewer records came. One record for a 34-byte
  // request adds 34 here but 1 to the caller's count.
  AddCompleted(requested);
  *m_count += n;
  return 0;
}

template <class V>
template <class... A>
CTxCmdImpl<V>::CTxCmdImpl(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t session,
                          uint16_t chunkLimit, uint8_t window, const can_msg *records, uint32_t *count,
                          uint8_t transmit, A... variant)
    : CAsyncCmd(transport, counter, V::kFrameLength, prefix, kCodeTransmit, session, chunkLimit, window,
                *count * kCanMsgWireSize),
      V(variant...), m_wire(size_t{*count} * kCanMsgWireSize), m_count(count), m_transmit(transmit)
{
  // Converted up front into one contiguous block, so that a request's data is simply the slice
  // starting at Submitted(). The loop needs the caller's count, which is cleared only afterwards.
  for (uint32_t i = 0; i < *count; ++i)
    ToWire(records[i], m_wire.data() + i * kCanMsgWireSize);
  *m_count = 0;
}

template <class V> void CTxCmdImpl<V>::BuildRequest(CPacket &packet, uint16_t chunk)
{
  WriteBE16(packet.Payload(), chunk);
  packet.Payload()[2] = m_transmit;
  // Must come before SetData, which is passed the CRC choice made here.
  V::ApplyVariant(packet);
  packet.SetData(m_wire.data() + Submitted(), chunk, packet.dataCrcPresent);
  packet.hasData = true;
}

template <class V> int32_t CTxCmdImpl<V>::Decode(const CResponseHeader &header, const uint8_t *, uint32_t)
{
  if (Match(header) != 0)
    return kKeepWaiting;
  // The accepted byte count sits in payload bytes 1 and 2, high byte first, so a shorter payload
  // cannot be read. The bytes 0x00 0x22 mean 34 bytes, or 2 records.
  if (header.PayloadSize() < 3)
    return GW_E_BAD_PACKET;
  const auto packet = FindPending(header.Sequence());
  const uint32_t accepted = (uint32_t{header.Payload(1)} << 8) | header.Payload(2);
  if (accepted > packet->dataLength)
    return GW_E_BAD_PACKET;
  m_pending.erase(packet);
  // Unlike a receive, only what the gateway accepted is counted, not the size of the request.
  AddCompleted(accepted);
  *m_count += accepted / kCanMsgWireSize;
  return 0;
}

can_msg MakeKeepAliveFrame(IKeepAlive &source, uint8_t counter)
{
  can_msg frame{};
  const uint16_t hostId = source.GetHostId();
  const uint8_t bytes[7] = {0x07,
                            0x00,
                            static_cast<uint8_t>(hostId >> 8),
                            static_cast<uint8_t>(hostId),
                            source.GetRequestBase(),
                            source.GetResponseBase(),
                            counter};
  std::copy(std::begin(bytes), std::end(bytes), frame.data);
  frame.length = 7;
  frame.timestamp = 1;
  // The low 16 bits of the constants are clear, leaving room for the CRC of the seven data bytes.
  // The identifier therefore changes with the counter.
  frame.id = 0x80000000u | 0x1CF80000u | aur::Crc16(bytes, 7);
  return frame;
}

template <class V>
CStreamRxCmdImpl<V>::CStreamRxCmdImpl(ITransport *transport, CSeqCounter *counter, uint8_t prefix,
                                      uint8_t session, uint8_t wait, uint32_t heartbeatMs,
                                      IRxControl *receiver, uint8_t options, IKeepAlive *keepAlive)
    : CSyncCmd(transport, counter, V::kFrameLength, prefix, kCodeReceive, session),
      V(MakeRxVariant<V>(wait, options)), m_receiver(receiver), m_keepAlive(keepAlive),
      m_heartbeatMs(heartbeatMs), m_heartbeatDuration(int64_t{heartbeatMs} * kNsPerMs),
      m_heartbeatStart(MonotonicNow())
{
}

template <class V> void CStreamRxCmdImpl<V>::Encode()
{
  WriteBE16(m_request.Payload(), 0xFFFF);
  V::ApplyVariant(m_request);
  m_request.Prepare(m_counter->Next(), GetTimeout());
}

template <class V> int32_t CStreamRxCmdImpl<V>::Match(const CResponseHeader &header) const
{
  if ((header.Command() & ~kResponseFlag) != m_request.Command())
    return GW_E_INVALID_RESPONSE;
  // The sequence number matters only while the receiver wants to continue; after that a batch
  // under another number matches too.
  if (m_receiver->Continue() && header.Sequence() != m_request.Sequence())
    return GW_E_SEQUENCE;
  return 0;
}

template <class V>
int32_t CStreamRxCmdImpl<V>::Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength)
{
  // These codes answer the stream's heartbeats, not its receive request. Only a keep-alive frame
  // leaves an m_side to inform, and its result does not end the stream.
  if (header.Code() == kCodeVersion || header.Code() == kCodeTransmit) {
    if (m_side)
      m_side->Decode(header, data, dataLength);
    return kKeepWaiting;
  }
  if (const int32_t matched = Match(header); matched != 0)
    return matched;
  const uint32_t n = dataLength / kCanMsgWireSize;
  m_batch.resize(n);
  for (uint32_t i = 0; i < n; ++i)
    FromWire(data + i * kCanMsgWireSize, m_batch[i]);
  // Checked before delivery, so a batch that arrives after a stop request is dropped and OnRx is
  // not called for it.
  if (m_receiver->IsStopRequested())
    return GW_S_STREAM_STOPPED;
  m_receiver->OnRx(m_batch.data(), n);
  m_lastBatch = header.Sequence();
  // The next batch is expected under this new number and gets a fresh deadline.
  m_request.Prepare(m_counter->Next(), GetTimeout());
  const int64_t now = MonotonicNow();
  // Looked at only after a delivered batch. The period restarts from now, so a late heartbeat is
  // not followed by a burst to catch up.
  if (now - m_heartbeatStart >= m_heartbeatDuration) {
    m_heartbeatStart = now;
    return GW_S_HEARTBEAT_REQUIRED;
  }
  return kKeepWaiting;
}

template <class V> int32_t CStreamRxCmdImpl<V>::ReceiveWithin(int64_t remainingNs)
{
  constexpr int64_t kSliceNs = int64_t{kStopPollMs} * kNsPerMs;
  constexpr int64_t kMsNs = kNsPerMs;
  for (;;) {
    // With 250 ms left and no data, the waits are about 100, 100 and 50 ms, with the stop request
    // polled after each.
    const int32_t result = Receive(std::min(remainingNs, kSliceNs));
    if (result != GW_E_TIMEOUT)
      return result;
    if (m_receiver->IsStopRequested())
      return GW_S_STREAM_STOPPED;
    remainingNs = m_request.Remaining(MonotonicNow());
    // Below a millisecond the wait cannot be split any more: the deadline has passed.
    if (remainingNs < kMsNs)
      return GW_E_TIMEOUT;
  }
}

template <class V> int32_t CStreamRxCmdImpl<V>::Heartbeat()
{
  const bool active = m_keepAlive && m_keepAlive->IsDue();
  // Chosen anew at each heartbeat, so a provider that becomes due or falls idle changes the period
  // from here on.
  m_heartbeatDuration = int64_t{active ? m_keepAlive->GetInterval() : m_heartbeatMs} * kNsPerMs;
  if (!active)
    return CSyncCmd::Heartbeat();
  // Per thread, so that streams on different session threads count independently.
  thread_local uint8_t frameCounter = 0;
  m_sideRecord = MakeKeepAliveFrame(*m_keepAlive, frameCounter++);
  m_sideCount = 1;
  // The record and count are members because the command keeps a pointer to the count and updates
  // it when the answer arrives, after this method has returned. Its numbers come from m_private,
  // so it takes none from the stream's counter. Option 1 leaves out the data CRC.
  m_side = std::make_unique<CTxCmdV6>(m_transport, &m_private, m_request.Prefix(), m_request.Session(), 64, 1,
                                      &m_sideRecord, &m_sideCount, 0, uint8_t{1});
  m_side->Encode();
  return m_side->Send();
}

// The template bodies exist only in this source file, so a new variant must be added here before
// other files can link against it.
template class CRxCmdImpl<CRxCmdV3T>;
template class CRxCmdImpl<CRxCmdV4T>;
template class CRxCmdImpl<CRxCmdV6T>;
template class CTxCmdImpl<CTxCmdV3T>;
template class CTxCmdImpl<CTxCmdV6T>;
template class CStreamRxCmdImpl<CRxCmdV4T>;
template class CStreamRxCmdImpl<CRxCmdV6T>;

// Instantiating a class does not instantiate its constructor templates, so each argument list is
// named separately.
template CRxCmdImpl<CRxCmdV3T>::CRxCmdImpl(ITransport *, CSeqCounter *, uint8_t, uint8_t, uint16_t, uint8_t,
                                           can_msg *, uint32_t *);
template CRxCmdImpl<CRxCmdV4T>::CRxCmdImpl(ITransport *, CSeqCounter *, uint8_t, uint8_t, uint16_t, uint8_t,
                                           can_msg *, uint32_t *, uint8_t);
template CRxCmdImpl<CRxCmdV6T>::CRxCmdImpl(ITransport *, CSeqCounter *, uint8_t, uint8_t, uint16_t, uint8_t,
                                           can_msg *, uint32_t *, uint8_t, uint8_t);
template CTxCmdImpl<CTxCmdV3T>::CTxCmdImpl(ITransport *, CSeqCounter *, uint8_t, uint8_t, uint16_t, uint8_t,
                                           const can_msg *, uint32_t *, uint8_t);
template CTxCmdImpl<CTxCmdV6T>::CTxCmdImpl(ITransport *, CSeqCounter *, uint8_t, uint8_t, uint16_t, uint8_t,
                                           const can_msg *, uint32_t *, uint8_t, uint8_t);

} // namespace aur::gw
