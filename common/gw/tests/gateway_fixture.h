// Integration tests of the gateway protocol run against the fake gateway on loopback, or
// against the gateway named by AUR_TEST_GATEWAY=host:port; tests that need the fake's fault
// injection or its view of the requests skip with a real gateway.
#pragma once

#include "gw/ip_address.h"
#include "gw/min_req_cmd.h"
#include "gw/open_cmd.h"
#include "gw/status.h"
#include "gw/udp_transport_basic.h"
#include "tests/support/fake_gateway.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#define REQUIRE_FAKE_GATEWAY()                                                                               \
  do {                                                                                                       \
    if (!m_fake)                                                                                             \
      GTEST_SKIP() << "needs the fake gateway (" << m_target.text << " is a real one)";                      \
  } while (0)

class GatewayFixture : public testing::Test
{
protected:
  static constexpr uint8_t kPrefix = 1;

  void SetUp() override
  {
    if (const char *given = std::getenv("AUR_TEST_GATEWAY"); given != nullptr && *given != '\0') {
      ASSERT_TRUE(aur::test::ParseGatewayTarget(given, m_target)) << "AUR_TEST_GATEWAY=" << given;
    } else {
      m_fake = std::make_unique<aur::test::CFakeGateway>();
      ASSERT_TRUE(m_fake->Start()) << Problems();
      m_target = m_fake->Target();
    }
    ASSERT_TRUE(m_transport.SetAddress(Address()));
    ASSERT_TRUE(m_transport.Open());
  }

  void TearDown() override
  {
    if (m_fake) {
      EXPECT_EQ(Problems(), "") << "the fake gateway saw malformed requests";
    }
  }

  aur::CIPAddress Address() const
  {
    aur::CIPAddress address;
    address.family = 23;
    address.port = m_target.port;
    std::memcpy(address.address, m_target.address.data(), 16);
    address.scopeId = m_target.scopeId;
    return address;
  }

  std::string Problems() const
  {
    std::string all;
    for (const auto &p : m_fake->Problems())
      all += p + "; ";
    return all;
  }

  // Opens a conversation and returns its session byte.
  uint8_t OpenSession()
  {
    aur::gw::COpenCmd open(&m_transport, &m_counter, kPrefix, 0, 5, false);
    EXPECT_EQ(open.Execute({}), 0);
    return open.GetSession();
  }

  aur::test::GatewayTarget m_target;
  std::unique_ptr<aur::test::CFakeGateway> m_fake;
  aur::CUDPTransportBasic m_transport;
  aur::gw::CSeqCounter m_counter{0xFF};
};
