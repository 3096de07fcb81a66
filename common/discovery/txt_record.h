// The gateway keys of a TXT record, read from its items as they came off the wire (bytes, UTF-8
// for the texts), not from the engine's escaped rendering of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Never fails: unknown keys are ignored; missing ones, and numbers too large for their field,
// read as 0 or empty. An item is "key=value" with exactly one "="; of a key given twice the
// later item counts.
TxtKeys ParseTxtKeys(const std::vector<std::string> &items);

} // namespace aur::discovery::comms
