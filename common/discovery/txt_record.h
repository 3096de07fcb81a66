// The gateway keys of a TXT record in the engine's rendering: every item in double quotes,
// items separated by one space.
#pragma once

#include <cstdint>
#include <string>

namespace aur::discovery::comms {

struct TxtKeys
{
  uint8_t comVersion = 0;
  int16_t canKbaud = 0;
  uint32_t hardware = 0;
  uint8_t canInterface = 0;
  uint16_t requestBase = 0;
  uint16_t responseBase = 0;
  uint16_t setSize = 0;
  uint16_t examineSize = 0;
  uint8_t overlap = 0;
  uint8_t gatewayVersion = 0;
  std::string gatewayName;
};

// Never fails: unknown keys are ignored, missing ones read as 0 or empty.
TxtKeys ParseTxtKeys(const std::string &txt);

} // namespace aur::discovery::comms
