// Which UDP sources the adapter's server passes on.
#include "tests/support/network_namespace.h"
#include "usb/peer_filter.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

aur::CIPAddress Address(const char *text)
{
  aur::CIPAddress address;
  address.family = 23;
  EXPECT_EQ(inet_pton(AF_INET6, text, address.address), 1) << text;
  return address;
}

} // namespace

TEST(PeerFilter, AcceptsLoopbackAndLinkLocalOnlyUnlessWidened)
{
  struct Case
  {
    const char *address;
    bool accepted;
  };
  // Documentation and other-site addresses lie on none of this host's links (tests run in
  // containers and namespaces without such addresses).
  const Case cases[] = {
      {"::1", true},
      {"fe80::1234", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:169.254.3.4", true},
      {"2001:db8:ffff::7", false},
      {"::ffff:203.0.113.77", false},
      {"::2", false},
  };
  USB::UDP::CPeerFilter strict, wide(true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(strict.IsAccepted(Address(c.address)), c.accepted);
    EXPECT_TRUE(wide.IsAccepted(Address(c.address)));
  }
  aur::CIPAddress unset;
  EXPECT_FALSE(strict.IsAccepted(unset));
}

// A host's own links decide: in a namespace of its own, a veth link with an IPv4 /24 and an
// IPv6 /64 of the documentation and benchmarking ranges (no real network is touched).
TEST(PeerFilter, AcceptsSourcesOnThePrefixesOfThisHostsLinks)
{
  const std::vector<std::vector<std::string>> setup = {
      {"link", "set", "lo", "up"},
      {"link", "add", "lan0", "type", "veth", "peer", "name", "lan1"},
      {"link", "set", "lan1", "up"},
      {"link", "set", "lan0", "up"},
      {"addr", "add", "198.18.7.1/24", "dev", "lan0"},
      {"-6", "addr", "add", "2001:db8:7::1/64", "dev", "lan0", "nodad"},
  };
  const auto run = aur::test::RunInNetworkNamespace(setup, [] {
    struct Case
    {
      const char *address;
      bool accepted;
    };
    const Case cases[] = {
        {"::ffff:198.18.7.200", true}, // an IPv4 client on the link, as the dual-stack socket sees it
        {"::ffff:198.18.8.1", false},  // the next /24
        {"2001:db8:7::99", true},      {"2001:db8:7:1::1", false}, // the next /64
        {"2001:db8:8::1", false},
    };
    USB::UDP::CPeerFilter filter;
    int failures = 0;
    for (const Case &c : cases)
      if (filter.IsAccepted(Address(c.address)) != c.accepted) {
        std::fprintf(stderr, "failed: %s should be %s\n", c.address, c.accepted ? "accepted" : "refused");
        ++failures;
      }
    return failures;
  });
  if (!run.made)
    GTEST_SKIP() << run.why;
  EXPECT_EQ(run.result, 0) << run.why << " (details on stderr)";
}
