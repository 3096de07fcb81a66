// Facades under test talk to the fake gateway through a transport that also watches the
// traffic: it counts the chunked requests still unanswered at any moment.
#pragma once

#include "gw/byte_order.h"
#include "gw/tests/gateway_target_test.h"
#include "gw/udp_transport_basic.h"
#include "tests/support/fake_gateway.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace aur::gw::test {

class WatchingTransport : public ITransport
{
public:
  explicit WatchingTransport(const aur::test::GatewayTarget &target)
  {
    CIPAddress address;
    address.family = 23;
    address.port = target.port;
    std::memcpy(address.address, target.address.data(), 16);
    address.scopeId = target.scopeId;
    m_udp.SetAddress(address);
  }

  bool Open() override
  {
    ++opens;
    return m_udp.Open();
  }
  bool Close() override { return m_udp.Close(); }
  bool WaitReadable(uint32_t ms) override { return m_udp.WaitReadable(ms); }
  bool Send(const uint8_t *data, uint32_t length) override
  {
    // Requests of the chunked codes, walked past their data blocks.
    for (uint32_t at = 0; at + 8 <= length;) {
      const uint8_t l = data[at + 3], code = data[at + 4] & 0x0F;
      uint32_t size = 3u + l + 2u;
      if (code == 3 && l >= 12) {
        const uint8_t *payload = data + at + 7;
        size += ReadBE16(payload + 4) + ((payload[7] & 1) ? 0 : 2);
      } else if (code == 8 && l >= 7) {
        const uint8_t *payload = data + at + 7;
        size += ReadBE16(payload) + (l >= 8 && (payload[3] & 1) ? 0 : 2);
      }
      if (code == chunkedCode)
        maxOutstanding = std::max(maxOutstanding.load(), ++outstanding);
      at += size;
    }
    return m_udp.Send(data, length);
  }
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override
  {
    const bool ok = m_udp.Recv(buffer, capacity, received);
    for (uint32_t at = 0; ok && at + 8 <= *received;) {
      const uint8_t l = buffer[at + 3], code = buffer[at + 4] & 0x0F;
      if (code == chunkedCode && outstanding > 0)
        --outstanding;
      // Only set responses are counted, and they carry no data block.
      if (code != 3 && code != 2 && code != 0 && code != 1 && code != 15 && code != 6)
        break;
      at += 3u + l + 2u;
    }
    return ok;
  }

  uint8_t chunkedCode = 3;
  std::atomic<int> outstanding{0};
  std::atomic<int> maxOutstanding{0};
  std::atomic<int> opens{0};

private:
  aur::CUDPTransportBasic m_udp;
};

// Facades over the watching transport; cases that need the fake's simulated memory, bus or
// device skip with another gateway.
class FakeGatewayTest : public GatewayTargetTest
{
protected:
  void SetUp() override
  {
    GatewayTargetTest::SetUp();
    if (HasFatalFailure())
      return;
    m_transport = std::make_shared<WatchingTransport>(m_target);
  }

  std::vector<aur::test::GatewayRequest> RequestsOf(uint8_t code) const
  {
    std::vector<aur::test::GatewayRequest> found;
    for (const auto &r : m_fake->Requests())
      if (r.code == code)
        found.push_back(r);
    return found;
  }

  std::shared_ptr<WatchingTransport> m_transport;
};

} // namespace aur::gw::test
