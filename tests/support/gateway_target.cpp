/*
 * Turns two text settings for gateway tests into values: a host and port, and the request and
 * response bases of the devices behind the gateway. Both parsers report bad text by returning
 * false and need no shared state. A host ends up as 16 IPv6 bytes whichever family it was written
 * in.
 */
#include "tests/support/gateway_target.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <net/if.h>

namespace aur::test {

bool ParseGatewayTarget(const std::string &text, GatewayTarget &target)
{
  std::string host, port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon divides host and port, so "::1:5000" without brackets is read as host "::1".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
      return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  char *end = nullptr;
  const unsigned long number = std::strtoul(port.c_str(), &end, 10);
  // An empty port, trailing characters, 0 and numbers above 65535 are refused.
  if (port.empty() || *end != '\0' || number == 0 || number > 65535)
    return false;

  GatewayTarget parsed;
  parsed.port = static_cast<uint16_t>(number);
  parsed.text = text;
  std::string scope;
  if (const size_t percent = host.find('%'); percent != std::string::npos) {
    scope = host.substr(percent + 1);
    host.resize(percent);
  }
  in_addr v4{};
  if (inet_pton(AF_INET6, host.c_str(), parsed.address.data()) != 1) {
    if (inet_pton(AF_INET, host.c_str(), &v4) != 1)
      return false;
    parsed.address[10] = parsed.address[11] = 0xFF;
    std::memcpy(parsed.address.data() + 12, &v4, 4);
  }
  if (!scope.empty()) {
    const unsigned long index = std::strtoul(scope.c_str(), &end, 10);
    parsed.scopeId = *end == '\0' ? static_cast<uint32_t>(index) : if_nametoindex(scope.c_str());
    if (parsed.scopeId == 0)
      return false;
  }
  // Assigned last, so a failed parse leaves the caller's target as it was.
  target = parsed;
  return true;
}

bool GatewayBasesFromEnvironment(GatewayBases &bases)
{
  bases = GatewayBases{};
  const char *given = std::getenv("AUR_TEST_GATEWAY_BASES");
  if (!given || !*given)
    return true;
  uint16_t values[3] = {bases.request, bases.response, bases.small};
  const char *at = given;
  // The third value may be left out: "0x3F0:0x3E0" ends at i = 1 and small keeps its default. On
  // failure bases holds the defaults.
  for (int i = 0; i < 3; ++i) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(at, &end, 0);
    if (end == at || value > 0x7FF)
      return false;
    values[i] = static_cast<uint16_t>(value);
    if (*end == '\0' && i >= 1)
      break;
    if (*end != ':' || i == 2)
      return false;
    at = end + 1;
  }
  bases = {values[0], values[1], values[2]};
  return true;
}

} // namespace aur::test
