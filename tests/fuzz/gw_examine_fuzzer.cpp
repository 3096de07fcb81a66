// Examine answers. Input: flags (bit 0 no data CRC, bit 1 a version-7 gateway, bit 7 repair
// the CRCs), the byte count (16-bit), then one datagram. The destination is exactly count
// bytes on the heap, so any write past it is caught.
#include "gw/memory_cmds.h"
#include "gw_fuzz_datagram.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 3)
    return 0;
  const uint8_t flags = data[0];
  const uint32_t count = std::min<uint32_t>(aur::gw::ReadBE16(data + 1), 4096);
  std::vector<uint8_t> datagram(data + 3, data + std::min<size_t>(size, 3 + aur::gw::kMaxDatagram));
  const uint8_t major = (flags & 2) ? 7 : 4;
  const bool dataCrc = major < 5 || !(flags & 1);
  if (flags & 0x80)
    gw_fuzz::RepairCrcs(datagram, dataCrc);

  gw_fuzz::OneDatagram transport(datagram);
  aur::gw::CSeqCounter counter(0xFF);
  auto destination = std::make_unique<uint8_t[]>(count == 0 ? 1 : count);
  uint32_t result = 0;
  aur::gw::CExamineCmd examine(&transport, &counter, 1, 0x21, 256, 2, count);
  examine.SetDestination(destination.get());
  examine.SetVersionMajor(major).SetOptions(flags & 1).SetMemorySpace(2).SetAddress(0x1000).SetResult(
      &result);
  examine.SetTries(1);
  examine.Execute({});
  if (result > count)
    std::abort();
  return 0;
}
