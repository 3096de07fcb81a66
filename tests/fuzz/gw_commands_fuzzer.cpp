// The gateway decoders the other fuzzers do not reach: transmit answers, the streamed receive,
// the open's session byte, and the routing transport's dispatch of packed answers. Input: the
// command (low two bits of the first byte; bit 6 no data CRC, bit 7 repair the CRCs), then one
// datagram, the answer to the command's first request.
#include "gw/can_cmds.h"
#include "gw/open_cmd.h"
#include "gw/routing_transport.h"
#include "gw_fuzz_datagram.h"

#include <cstdlib>
#include <memory>

namespace {

// Takes the first batch and stops the stream at the next.
class StopAfterOne : public aur::gw::IRxControl
{
public:
  bool IsStopRequested() override { return m_batches > 0; }
  void OnRx(const can_msg *records, uint32_t count) override
  {
    for (uint32_t i = 0; i < count; ++i)
      m_sum += records[i].length;
    ++m_batches;
  }
  bool Continue() override { return true; }

private:
  int m_batches = 0;
  uint32_t m_sum = 0;
};

void Transmit(aur::gw::ITransport &transport, bool dataCrc)
{
  aur::gw::CSeqCounter counter(0xFF);
  can_msg records[3] = {};
  uint32_t count = 3;
  aur::gw::CTxCmdV6 tx(&transport, &counter, 1, 0x21, 34, 2, records, &count, 1, uint8_t(dataCrc ? 0 : 1));
  tx.SetTries(1);
  tx.Execute({});
  if (count > 3)
    std::abort();
}

void Stream(aur::gw::ITransport &transport, bool dataCrc)
{
  aur::gw::CSeqCounter counter(0xFF);
  StopAfterOne receiver;
  aur::gw::CStreamRxCmdV6 stream(&transport, &counter, 1, 0x21, 0, 0, &receiver, uint8_t(dataCrc ? 0 : 1),
                                 nullptr);
  stream.SetTries(1);
  stream.Execute({});
}

void Open(aur::gw::ITransport &transport)
{
  aur::gw::CSeqCounter counter(0xFF);
  aur::gw::COpenCmd open(&transport, &counter, 1, 0, 5, true);
  open.SetTries(1);
  if (open.Execute({}) == 0)
    (void)open.GetSession();
}

// A receive and a keep-alive in flight on one routed transport, answered by one datagram.
void Route(std::shared_ptr<aur::gw::ITransport> inner)
{
  aur::gw::CRoutingTransport router(inner);
  aur::gw::CPacket receive(8, 1, aur::gw::kCodeReceive, 0x21);
  receive.Prepare(1, 1000);
  aur::gw::CPacket keepAlive(4, 1, aur::gw::kCodeKeepAlive, 0x21);
  keepAlive.Prepare(2, 1000);
  router.Send(receive.frame, receive.FrameLength());
  router.Send(keepAlive.frame, keepAlive.FrameLength());
  uint8_t buffer[aur::gw::kMaxDatagram];
  uint32_t received = 0;
  for (int i = 0; i < 4 && router.WaitReadable(1); ++i)
    if (router.Recv(buffer, sizeof buffer, &received) && received > sizeof buffer)
      std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  const uint8_t flags = data[0];
  const bool dataCrc = !(flags & 0x40);
  std::vector<uint8_t> datagram(data + 1, data + std::min<size_t>(size, 1 + aur::gw::kMaxDatagram));
  if (flags & 0x80)
    gw_fuzz::RepairCrcs(datagram, dataCrc);
  auto transport = std::make_shared<gw_fuzz::OneDatagram>(datagram);
  switch (flags & 3) {
  case 0:
    Transmit(*transport, dataCrc);
    break;
  case 1:
    Stream(*transport, dataCrc);
    break;
  case 2:
    Open(*transport);
    break;
  default:
    Route(transport);
    break;
  }
  return 0;
}
