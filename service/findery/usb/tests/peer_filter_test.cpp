// Which UDP sources the adapter's server passes on.
#include "usb/peer_filter.h"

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
