/*
 * Decides whether a packet's source address is near enough to be served. Loopback and link-local
 * sources are settled from the address alone; others are compared with a cached list of this
 * host's own prefixes, reread when it is older than 5 s. IPv4 is handled in its IPv6-mapped form,
 * so one 16-byte comparison does for both families.
 */
#include "usb/peer_filter.h"

#include <cstring>
#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace USB::UDP {

namespace {

constexpr uint32_t kRefreshMs = 5000;
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool SamePrefix(const uint8_t *a, const uint8_t *b, unsigned bits)
{
  const unsigned bytes = bits / 8;
  if (std::memcmp(a, b, bytes) != 0)
    return false;
  // Whole-byte lengths end here, which also keeps a[bytes] in range: at 128 bits it would be
  // a[16], past the end.
  if (bits % 8 == 0)
    return true;
  // For 20 bits, two whole bytes were compared and 4 bits remain, so the mask is 0xF0.
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - bits % 8));
  return (a[bytes] & mask) == (b[bytes] & mask);
}

} // namespace

bool CPeerFilter::IsAccepted(const aur::CIPAddress &source)
{
  if (m_any)
    return true;
  const uint8_t *a = source.address;
  if (source.family == AF_INET6) {
    static const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(a, loopback, 16) == 0 || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80))
      return true;
    if (std::memcmp(a, kMappedPrefix, 12) == 0 && (a[12] == 127 || (a[12] == 169 && a[13] == 254)))
      return true;
  } else if (source.family == AF_INET) {
    if (a[0] == 127 || (a[0] == 169 && a[1] == 254))
      return true;
  } else {
    return false;
  }
  uint8_t mapped[16];
  if (source.family == AF_INET) {
    std::memcpy(mapped, kMappedPrefix, 12);
    std::memcpy(mapped + 12, a, 4);
    a = mapped;
  }
  const uint32_t now = GetTickCount();
  if (!m_fresh || now - m_refreshedAt > kRefreshMs)
    Refresh();
  // Length 0 is passed over, since comparing no bits would accept every source.
  for (const Prefix &prefix : m_prefixes)
    if (prefix.length > 0 && SamePrefix(a, prefix.address.data(), prefix.length))
      return true;
  return false;
}

void CPeerFilter::Refresh()
{
  m_prefixes.clear();
  // Stamped before the query, so a failed one counts as fresh too: the list stays empty and the
  // next try waits out the 5 s.
  m_fresh = true;
  m_refreshedAt = GetTickCount();
  ULONG size = 16384;
  std::vector<uint8_t> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // When the buffer is too small the call puts the needed size into size, and the next round
  // allocates that much.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
  }
  if (result != NO_ERROR)
    return;
  for (auto *adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (auto *unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
      const SOCKADDR *sa = unicast->Address.lpSockaddr;
      Prefix prefix{};
      if (sa->sa_family == AF_INET6) {
        std::memcpy(prefix.address.data(), &reinterpret_cast<const SOCKADDR_IN6 *>(sa)->sin6_addr, 16);
        prefix.length = unicast->OnLinkPrefixLength;
      } else if (sa->sa_family == AF_INET) {
        std::memcpy(prefix.address.data(), kMappedPrefix, 12);
        std::memcpy(prefix.address.data() + 12, &reinterpret_cast<const SOCKADDR_IN *>(sa)->sin_addr, 4);
        // The 96 mapped bits come first: a /24 becomes 120, so 15 whole bytes must agree.
        prefix.length = static_cast<uint8_t>(96 + unicast->OnLinkPrefixLength);
      } else {
        continue;
      }
      m_prefixes.push_back(prefix);
    }
  }
}

} // namespace USB::UDP
