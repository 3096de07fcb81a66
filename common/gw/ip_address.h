// The 24-byte address record that carries a gateway address from discovery through the
// sessions to the transport. Copied and compared byte for byte.
#pragma once

#include "ws2ipdef.h"

#include <cstdint>
#include <string>

namespace aur {

struct CIPAddress
{
  // AF_INET6 (23), AF_INET (2), or 0 when unset.
  uint16_t family = 0;
  // Host byte order.
  uint16_t port = 0;
  // Network order; AF_INET uses the first 4 bytes.
  uint8_t address[16] = {};
  // The interface index of a link-local address; 0 for AF_INET.
  uint32_t scopeId = 0;

  // Fills a 28-byte IPv6 socket address; false (out untouched) unless family is AF_INET6. The
  // scope id is carried only for a link-local (fe80::/10) address.
  bool ToSockAddrIn6(SOCKADDR_IN6 *out) const;
  // Takes family, port, address and scope id from a socket address of either family; any
  // other family changes only family.
  void FromSockAddr(const SOCKADDR *in);

  // As Windows Sockets writes a socket address: "a.b.c.d:port" for AF_INET,
  // "[address%scope]:port" for AF_INET6 (the scope only for a link-local address),
  // "[address]:port" otherwise; empty for any other family.
  std::wstring ToString() const;

  bool operator==(const CIPAddress &other) const;
  bool operator!=(const CIPAddress &other) const { return !(*this == other); }
};

static_assert(sizeof(CIPAddress) == 24);

} // namespace aur
