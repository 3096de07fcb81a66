// Font descriptions as a user or another program may have stored them: reading never writes
// beyond the description, and what was read writes back to a text that reads the same.
#include "framework/text.h"
#include "ui/core/gdi_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const aur::tstring text = aur::Utf8ToWideString(std::string(reinterpret_cast<const char *>(data), size));
  LOGFONTW read{};
  if (!StringToLogFont(text.c_str(), read))
    return 0;
  if (read.lfFaceName[LF_FACESIZE - 1] != L'\0')
    std::abort();
  const aur::tstring written = LogFontToString(read);
  LOGFONTW again{};
  if (!StringToLogFont(written.c_str(), again) || std::memcmp(&read, &again, sizeof(read)) != 0)
    std::abort();
  return 0;
}
