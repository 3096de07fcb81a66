// Gateway response datagrams. The first input byte chooses whether data blocks carry a CRC;
// the rest is one datagram. It is parsed packet by packet from an exactly sized copy, so that
// a read past the datagram is caught, and then given to a real command as its answer.
#include "gw/min_req_cmd.h"
#include "gw/response.h"
#include "gw_fuzz_datagram.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile uint8_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  const bool dataCrc = data[0] & 1;
  const std::vector<uint8_t> datagram(data + 1, data + std::min<size_t>(size, 1 + aur::gw::kMaxDatagram));

  uint32_t offset = 0, left = static_cast<uint32_t>(datagram.size());
  while (left > 0) {
    const auto parsed = aur::gw::NextResponse(datagram.data() + offset, left, dataCrc);
    if (parsed.consumed > left)
      std::abort();
    if (parsed.consumed == 0)
      break;
    if (parsed.status == 0) {
      const aur::gw::CResponseHeader header(datagram.data() + offset + 3);
      for (size_t i = 0; i < header.PayloadSize(); ++i)
        g_sink = g_sink ^ header.Payload(i);
      for (uint32_t i = 0; i < parsed.dataLength; ++i)
        g_sink = g_sink ^ parsed.data[i];
    }
    offset += parsed.consumed;
    left -= parsed.consumed;
  }

  gw_fuzz::OneDatagram transport(datagram);
  aur::gw::CSeqCounter counter(0xFF);
  aur::gw::CVersionCmd version(&transport, &counter, 1, 0x21);
  version.SetTries(1);
  version.Execute({});
  return 0;
}
