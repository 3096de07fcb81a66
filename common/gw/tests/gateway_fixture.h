// Integration tests of the gateway protocol over a plain UDP transport, against the gateway of
// GatewayTargetTest.
#pragma once

#include "gw/conversation.h"
#include "gw/ip_address.h"
#include "gw/min_req_cmd.h"
#include "gw/open_cmd.h"
#include "gw/status.h"
#include "gw/tests/gateway_target_test.h"
#include "gw/udp_transport_basic.h"

#include <cstring>
#include <gtest/gtest.h>

class GatewayFixture : public aur::gw::test::GatewayTargetTest
{
protected:
  void SetUp() override
  {
    GatewayTargetTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(m_transport.SetAddress(Address()));
    ASSERT_TRUE(m_transport.Open());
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

  aur::CUDPTransportBasic m_transport;
  aur::gw::CSeqCounter m_counter{0xFF};
  uint8_t m_prefix = 1;
};
