// Integration tests of the gateway protocol run against the fake gateway on loopback, or
// against the gateway named by AUR_TEST_GATEWAY=host:port; tests that need the fake's fault
// injection or its view of the requests skip with a real gateway.
#pragma once

#include "gw/conversation.h"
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

  // Opens a conversation as the facades do, and returns its session byte: the short open when
  // the gateway refuses the long one with error 0x23, and, for a gateway without the version
  // command (error 0x22), prefix 0 from then on.
  uint8_t OpenSession()
  {
    aur::gw::ConversationState state;
    EXPECT_GE(aur::gw::OpenConversation(&m_transport, &m_counter, m_prefix, 0, 5, 0, true, state), 0);
    if (m_prefix != 0) {
      aur::gw::CVersionCmd version(&m_transport, &m_counter, m_prefix, state.session);
      if (version.Execute({}) == aur::gw::GatewayError(0x22)) {
        aur::gw::CloseConversation(&m_transport, &m_counter, m_prefix, state);
        m_prefix = 0;
        EXPECT_TRUE(m_transport.Open());
        EXPECT_GE(aur::gw::OpenConversation(&m_transport, &m_counter, m_prefix, 0, 5, 0, true, state), 0);
      }
    }
    return state.session;
  }

  aur::test::GatewayTarget m_target;
  std::unique_ptr<aur::test::CFakeGateway> m_fake;
  aur::CUDPTransportBasic m_transport;
  aur::gw::CSeqCounter m_counter{0xFF};
  uint8_t m_prefix = 1;
};
