// Stand-in for the client of the findery service's USB-adapter discovery until that client
// exists: it takes the same arguments and does nothing, so capturing works through network
// gateways only. Replace this header by the real class's header; nothing else changes.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aur {

class CHeskSupport
{
public:
  CHeskSupport(const tstring & /*clientName*/, const std::vector<std::string> & /*serviceTypes*/,
               bool /*enable*/, uint8_t /*bitRateCode*/, bool /*quiet*/)
  {
  }
  CHeskSupport(const CHeskSupport &) = delete;
  CHeskSupport &operator=(const CHeskSupport &) = delete;
};

} // namespace aur
