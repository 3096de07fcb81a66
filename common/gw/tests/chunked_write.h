// A chunked command for exercising the chunked-transfer engine before the memory commands
// exist: a write in the form of the memory set request.
#pragma once

#include "gw/async_cmd.h"
#include "gw/byte_order.h"
#include "gw/status.h"
#include "tests/support/fake_gateway.h"

#include <algorithm>
#include <vector>

namespace aur::gw {

// Address, chunk length, memory space and options in the payload, the chunk and its CRC
// after the header.
class ChunkedWrite : public CAsyncCmd
{
public:
  ChunkedWrite(aur::gw::ITransport *transport, CSeqCounter *counter, uint8_t session,
               const std::vector<uint8_t> &source, uint16_t chunkLimit, uint8_t window, uint8_t options = 0)
      : CAsyncCmd(transport, counter, 12, 1, kCodeSet, session, chunkLimit, window,
                  static_cast<uint32_t>(source.size())),
        m_source(source), m_options(options)
  {
  }

  int32_t Send() override
  {
    maxPending = std::max(maxPending, m_pending.size());
    return CAsyncCmd::Send();
  }

  int32_t Decode(const CResponseHeader &header, const uint8_t *, uint32_t) override
  {
    if (Match(header) != 0)
      return kKeepWaiting;
    const auto packet = FindPending(header.Sequence());
    // A gateway that takes only part of each chunk, as a transmit may.
    AddCompleted(acceptHalf ? packet->dataLength / 2 : packet->dataLength);
    m_pending.erase(packet);
    ++answered;
    return answered == shortReadAfter ? GW_S_SHORT_READ : 0;
  }

  size_t maxPending = 0;
  int answered = 0;
  int shortReadAfter = -1;
  bool acceptHalf = false;

protected:
  void BuildRequest(CPacket &packet, uint16_t chunk) override
  {
    uint8_t *payload = packet.Payload();
    WriteBE32(payload, 0x10000 + Submitted());
    WriteBE16(payload + 4, chunk);
    payload[6] = 2;
    payload[7] = m_options;
    packet.SetData(m_source.data() + Submitted(), chunk, !(m_options & 1));
    packet.hasData = true;
  }

private:
  const std::vector<uint8_t> &m_source;
  uint8_t m_options;
};

// Makes the fake gateway accept such writes into written (addresses from 0x10000 on).
inline void AcceptChunkedWrites(aur::test::CFakeGateway &fake, std::vector<uint8_t> &written)
{
  aur::test::CFakeGateway::DataRule rule;
  rule.length = [](const aur::test::GatewayRequest &r) { return size_t{ReadBE16(r.payload.data() + 4)}; };
  rule.crc = [](const aur::test::GatewayRequest &r) { return !(r.payload[7] & 1); };
  fake.SetHandler(
      kCodeSet,
      [&written](const aur::test::GatewayRequest &r) {
        const uint32_t offset = ReadBE32(r.payload.data()) - 0x10000;
        written.resize(std::max<size_t>(written.size(), offset + r.data.size()));
        std::copy(r.data.begin(), r.data.end(), written.begin() + offset);
        return aur::test::GatewayReply{};
      },
      rule);
}

} // namespace aur::gw
