// Where gateway integration tests send their requests: the fake gateway, or a real one named
// by AUR_TEST_GATEWAY=host:port ("[fe80::1%eth0]:5000", "[::1]:5000", "192.168.1.9:5000").
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace aur::test {

struct GatewayTarget
{
  // IPv6 bytes in network order; an IPv4 host is given in its v4-mapped form.
  std::array<uint8_t, 16> address{};
  uint16_t port = 0;
  uint32_t scopeId = 0;
  std::string text;
};

// Parses "host:port" as above; the scope may be an interface name or index.
bool ParseGatewayTarget(const std::string &text, GatewayTarget &target);

// Where the devices behind another gateway answer, by default the gateway simulator's: a Tarn
// device on request base 0x3F0 and response base 0x3E0, a small device on base 0xE8.
struct GatewayBases
{
  uint16_t request = 0x3F0;
  uint16_t response = 0x3E0;
  uint16_t small = 0xE8;
};

// The bases AUR_TEST_GATEWAY_BASES="<request>:<response>[:<small>]" gives (C notation:
// "0x3F0:0x3E0:0xE8"), else the defaults; false for a setting that does not parse.
bool GatewayBasesFromEnvironment(GatewayBases &bases);

} // namespace aur::test
