// Receive answers. Input: flags (bit 0 no data CRC, bit 7 repair the CRCs), the record count
// wanted, then one datagram. The destination holds exactly that many records on the heap.
#include "gw/can_cmds.h"
#include "gw_fuzz_datagram.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const uint32_t wanted = data[1];
  std::vector<uint8_t> datagram(data + 2, data + std::min<size_t>(size, 2 + aur::gw::kMaxDatagram));
  const uint8_t options = flags & 1;
  if (flags & 0x80)
    gw_fuzz::RepairCrcs(datagram, !options);

  gw_fuzz::OneDatagram transport(datagram);
  aur::gw::CSeqCounter counter(0xFF);
  auto records = std::make_unique<can_msg[]>(wanted == 0 ? 1 : wanted);
  uint32_t count = wanted;
  aur::gw::CRxCmdV6 rx(&transport, &counter, 1, 0x21, 170, 2, records.get(), &count, uint8_t{10}, options);
  rx.SetTries(1);
  rx.Execute({});
  if (count > wanted)
    std::abort();
  return 0;
}
