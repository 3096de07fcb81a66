// The gateway the protocol tests talk to: the fake gateway on loopback, or the gateway that
// AUR_TEST_GATEWAY=host:port names; cases that need the fake's hooks or its view of the
// requests skip with another gateway; the bases of the devices behind another gateway come
// from AUR_TEST_GATEWAY_BASES (the simulator's by default). After each case the fake must have
// seen only well-formed requests.
#pragma once

#include "tests/support/fake_gateway.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#define REQUIRE_FAKE_GATEWAY()                                                                               \
  do {                                                                                                       \
    if (!m_fake)                                                                                             \
      GTEST_SKIP() << "needs the fake gateway (" << m_target.text << " is another one)";                     \
  } while (0)

namespace aur::gw::test {

class GatewayTargetTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(aur::test::GatewayBasesFromEnvironment(m_bases))
        << "AUR_TEST_GATEWAY_BASES=" << std::getenv("AUR_TEST_GATEWAY_BASES");
    if (const char *given = std::getenv("AUR_TEST_GATEWAY"); given != nullptr && *given != '\0') {
      ASSERT_TRUE(aur::test::ParseGatewayTarget(given, m_target)) << "AUR_TEST_GATEWAY=" << given;
    } else {
      m_fake = std::make_unique<aur::test::CFakeGateway>();
      ASSERT_TRUE(m_fake->Start()) << Problems();
      m_target = m_fake->Target();
    }
  }

  void TearDown() override
  {
    if (m_fake) {
      EXPECT_EQ(Problems(), "") << "the fake gateway saw malformed requests";
    }
  }

  // What the fake found wrong, one "; " after each.
  std::string Problems() const
  {
    std::string all;
    for (const auto &p : m_fake->Problems())
      all += p + "; ";
    return all;
  }

  aur::test::GatewayTarget m_target;
  // Where the devices of another gateway answer (AUR_TEST_GATEWAY_BASES).
  aur::test::GatewayBases m_bases;
  std::unique_ptr<aur::test::CFakeGateway> m_fake;
};

} // namespace aur::gw::test
