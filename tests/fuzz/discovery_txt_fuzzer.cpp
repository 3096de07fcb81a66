// TXT records and instance names come from any host on the link: the gateway-key parser and
// the three name readers must take every text without failing.
#include "discovery/device_identity.h"
#include "discovery/txt_record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  // The items as a TXT record carries them: each after its length byte.
  std::vector<std::string> items;
  for (size_t at = 0; at < size;) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    items.emplace_back(reinterpret_cast<const char *>(data) + at + 1, length);
    at += 1 + length;
  }
  const aur::discovery::comms::TxtKeys keys = aur::discovery::comms::ParseTxtKeys(items);
  (void)keys;
  const std::string &name = text;
  (void)aur::ParseDeviceType(name);
  (void)aur::ParseDeviceSerial(name);
  (void)aur::FormatDeviceName(name);
  return 0;
}
