#include "discovery/session_discovery.h"

#include <chrono>
#include <gtest/gtest.h>

TEST(SessionDiscovery, StoppedAdapterAnswersAtOnceWithNothing)
{
  aur::cdf::CDiscovery adapter;
  const auto asked = std::chrono::steady_clock::now();
  const aur::discovery::comms::CLocation location = adapter.GetLocation("_aurik-gw-can._udp", "0B:1:x");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5))
      << "a stopped adapter must not resolve";
  EXPECT_FALSE(location.IsValid());
  EXPECT_EQ(location.GetServiceType(), "");
  adapter.DiscardLocation(location);
  int calls = 0;
  adapter.EnumerateServices([&](const std::string &, const std::string &) { ++calls; });
  adapter.EnumerateLocations("_aurik-gw-can._udp", "0B:1:x",
                             [&](const aur::discovery::comms::CLocation &) { ++calls; });
  EXPECT_EQ(calls, 0);
  adapter.Stop();
  EXPECT_EQ(&aur::cdf::CDiscovery::Instance(), &aur::cdf::CDiscovery::Instance());
}
