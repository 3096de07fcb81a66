/*
 * Converts the gateway address record to and from Windows socket addresses and writes it as text.
 * The record keeps the port in host order and the address bytes in network order, so the port is
 * swapped at each crossing while the address bytes are copied as they are.
 */
#include "gw/ip_address.h"

#include "winsock2.h"
#include "ws2tcpip.h"

#include <cstring>
#include <string>

namespace aur {

bool CIPAddress::ToSockAddrIn6(SOCKADDR_IN6 *out) const
{
  if (family != AF_INET6 || out == nullptr)
    return false;
  std::memset(out, 0, sizeof *out);
  out->sin6_family = AF_INET6;
  out->sin6_port = htons(port);
  out->sin6_flowinfo = 0;
  // The mask keeps the top two bits of the second byte, so fe80 to febf match: 0xBF & 0xC0 gives
  // 0x80, but 0xC0 & 0xC0 does not.
  const bool linkLocal = address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
  out->sin6_scope_id = linkLocal ? scopeId : 0;
  std::memcpy(out->sin6_addr.s6_addr, address, sizeof address);
  return true;
}

std::wstring CIPAddress::ToString() const
{
  char text[64];
  if (family == AF_INET) {
    if (!inet_ntop(AF_INET, address, text, sizeof text))
      return {};
  } else if (family == AF_INET6) {
    if (!inet_ntop(AF_INET6, address, text, sizeof text))
      return {};
  } else {
    return {};
  }
  std::string out = text;
  if (family == AF_INET6) {
    const bool linkLocal = address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
    out = "[" + out + (linkLocal ? "%" + std::to_string(scopeId) : "") + "]";
  }
  out += ":" + std::to_string(port);
  // Widening character by character is enough because the text is plain ASCII.
  return std::wstring(out.begin(), out.end());
}

void CIPAddress::FromSockAddr(const SOCKADDR *in)
{
  if (in == nullptr)
    return;
  family = in->sa_family;
  if (family == AF_INET) {
    const auto *v4 = reinterpret_cast<const SOCKADDR_IN *>(in);
    port = ntohs(v4->sin_port);
    scopeId = 0;
    std::memcpy(address, &v4->sin_addr, 4);
  } else if (family == AF_INET6) {
    const auto *v6 = reinterpret_cast<const SOCKADDR_IN6 *>(in);
    port = ntohs(v6->sin6_port);
    scopeId = v6->sin6_scope_id;
    std::memcpy(address, v6->sin6_addr.s6_addr, sizeof address);
  }
}

bool CIPAddress::operator==(const CIPAddress &other) const
{
  // The fields fill the 24 bytes without padding (2 + 2 + 16 + 4), so only field values are
  // compared.
  return std::memcmp(this, &other, sizeof *this) == 0;
}

} // namespace aur
