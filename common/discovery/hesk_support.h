// The program's switch for USB adapters: switched on, it has the discovery service browse the
// program's service types, run the adapters at the program's bit rate and look for adapters;
// switched off, it takes all of that back. When the service is missing or refuses, the user is
// told once for the object's life (each of the two troubles) and the program goes on with
// network gateways only. Used on the UI thread.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aur {

class CHeskSupport
{
public:
  // bitRate codes the adapters' rate as the gateways' TXT keys do: 0 for 1000 kbit/s, 1 for
  // 500, 2 for 250, 3 for 125, 4 for 66, 5 for 33.
  CHeskSupport(const tstring &displayName, std::vector<std::string> serviceTypes, bool enable,
               uint8_t bitRate);
  ~CHeskSupport();
  CHeskSupport(const CHeskSupport &) = delete;
  CHeskSupport &operator=(const CHeskSupport &) = delete;

  bool IsEnabled() const;
  // True when the switch ended as asked; with quiet, failures are not shown.
  bool Enable(bool enable, uint8_t bitRate, bool quiet);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace aur
