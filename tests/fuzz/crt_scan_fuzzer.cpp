// The scanf family reads texts back from the registry (window placements, fonts) and from edit
// controls. Any text scans with the suite's formats without a fault or a write out of bounds.
#include "corecrt_wstdio.h"
#include "stringapiset.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string narrow(reinterpret_cast<const char *>(data), size);
  const int n = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, nullptr, 0);
  if (n <= 0)
    return 0;
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, text.data(), n);

  LONG l[5] = {};
  int i[4] = {};
  double d = 0;
  BYTE b[8] = {};
  WCHAR face[32] = {};
  char word[16] = {};
  swscanf_s(text.c_str(), L"%ld,%ld,%ld,%ld", &l[0], &l[1], &l[2], &l[3]);
  swscanf_s(text.c_str(), L"%i,%i,%i,%i", &i[0], &i[1], &i[2], &i[3]);
  swscanf_s(text.c_str(), L"%lf", &d);
  swscanf_s(text.c_str(), L"%ld,%ld,%ld,%ld,%ld,%hhd,%hhd,%hhd,%hhd,%hhd,%hhd,%hhd,%hhd,%[^\"]", &l[0], &l[1],
            &l[2], &l[3], &l[4], &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], face, 32u);
  swscanf_s(text.c_str(), L"%S %5c", word, 16u, face, 32u);
  sscanf_s(narrow.c_str(), "%hd/%hd %s", reinterpret_cast<short *>(&i[0]), reinterpret_cast<short *>(&i[1]),
           word, 16u);
  return 0;
}
