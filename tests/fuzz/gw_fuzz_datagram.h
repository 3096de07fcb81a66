// Shared by the gateway command fuzzers: a transport that delivers one datagram, and the
// repair of its header and data CRCs so that mutations reach the decoders behind the checks.
#pragma once

#include "framework/crc.h"
#include "gw/byte_order.h"
#include "gw/transport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gw_fuzz {

// The answer to the first request: readable once something was sent, then never again.
class OneDatagram : public aur::gw::ITransport
{
public:
  explicit OneDatagram(std::vector<uint8_t> d) : m_datagram(std::move(d)) {}
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override
  {
    const size_t n = std::min(m_datagram.size(), static_cast<size_t>(capacity));
    if (n > 0)
      std::memcpy(buffer, m_datagram.data(), n);
    *received = static_cast<uint32_t>(n);
    m_delivered = true;
    return true;
  }
  bool Send(const uint8_t *, uint32_t) override
  {
    m_sent = true;
    return true;
  }
  bool WaitReadable(uint32_t) override { return m_sent && !m_delivered; }

private:
  std::vector<uint8_t> m_datagram;
  bool m_sent = false;
  bool m_delivered = false;
};

// Rewrites the CRCs of every packet that has room for them; dataCrc says whether data blocks
// of examine and receive answers carry one.
inline void RepairCrcs(std::vector<uint8_t> &d, bool dataCrc)
{
  size_t at = 0;
  while (at + 5 <= d.size()) {
    const uint8_t length = d[at + 3];
    if (length < 4 || at + 3 + length + 2 > d.size())
      return;
    const uint16_t crc = aur::Crc16(&d[at + 3], length);
    aur::gw::WriteBE16(&d[at + 3 + length], crc);
    size_t next = at + 3 + length + 2;
    const uint8_t code = d[at + 4] & 0x0F;
    if ((code == 4 || code == 9) && length == 7) {
      const size_t data = aur::gw::ReadBE16(&d[at + 8]);
      if (dataCrc && next + data + 2 <= d.size())
        aur::gw::WriteBE16(&d[next + data], aur::Crc16(&d[next], static_cast<uint16_t>(data)));
      next += data + (dataCrc ? 2 : 0);
    }
    at = next;
  }
}

} // namespace gw_fuzz
