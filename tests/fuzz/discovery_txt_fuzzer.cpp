// TXT records and instance names come from any host on the link: the gateway-key parser and
// the three name readers must take every text without failing.
#include "discovery/device_identity.h"
#include "discovery/txt_record.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  const aur::discovery::comms::TxtKeys keys = aur::discovery::comms::ParseTxtKeys(text);
  (void)keys;
  const std::string &name = text;
  (void)aur::ParseDeviceType(name);
  (void)aur::ParseDeviceSerial(name);
  (void)aur::FormatDeviceName(name);
  return 0;
}
