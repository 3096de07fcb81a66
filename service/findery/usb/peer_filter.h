// Which UDP sources may reach an adapter: loopback, link-local and addresses on one of this
// host's links (inside the on-link prefix of one of its own addresses), unless widened.
#pragma once

#include "gw/ip_address.h"

#include <array>
#include <cstdint>
#include <vector>

namespace USB::UDP {

class CPeerFilter
{
public:
  explicit CPeerFilter(bool anySource = false) : m_any(anySource) {}
  bool IsAccepted(const aur::CIPAddress &source);

private:
  struct Prefix
  {
    std::array<uint8_t, 16> address;
    uint8_t length;
  };
  void Refresh();

  bool m_any;
  std::vector<Prefix> m_prefixes;
  uint32_t m_refreshedAt = 0;
  bool m_fresh = false;
};

} // namespace USB::UDP
