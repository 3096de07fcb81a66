// Both base64 decoders over arbitrary text: no crash, and whatever they accept re-encodes to
// text that decodes to the same bytes.
#include "framework/base64.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const char *text = reinterpret_cast<const char *>(data);
  std::vector<uint8_t> bytes;
  if (aur::Base64Decode(text, size, bytes) && !bytes.empty()) {
    cstring again;
    std::vector<uint8_t> back;
    if (!aur::Base64Encode(bytes.data(), bytes.size(), again) ||
        !aur::Base64Decode(again.data(), again.size(), back) || back != bytes)
      std::abort();
  }
  if (aur::Base64UrlDecode(text, size, bytes) && !bytes.empty()) {
    cstring again;
    std::vector<uint8_t> back;
    if (!aur::Base64UrlEncode(bytes.data(), bytes.size(), again) ||
        !aur::Base64UrlDecode(again.data(), again.size(), back) || back != bytes)
      std::abort();
  }
  return 0;
}
