// Message texts come from message tables, which satellite libraries may replace. Any text,
// with any inserts and formats, formats or fails cleanly; every insert points at a text.
#include "stringapiset.h"
#include "winbase.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  // The first byte picks the line width and whether inserts are expanded.
  const DWORD flags = data[0] & (FORMAT_MESSAGE_MAX_WIDTH_MASK);
  const bool ignore = (data[0] & 1) != 0;
  const std::string narrow(reinterpret_cast<const char *>(data + 1), size - 1);
  wchar_t wideText[64] = L"insert text";
  static DWORD_PTR args[99];
  for (auto &a : args)
    a = reinterpret_cast<DWORD_PTR>(wideText);

  const int n = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, wide.data(), n);

  const DWORD common = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                       FORMAT_MESSAGE_ALLOCATE_BUFFER | flags | (ignore ? FORMAT_MESSAGE_IGNORE_INSERTS : 0);
  LPWSTR out = nullptr;
  if (FormatMessageW(common, wide.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&out), 0,
                     reinterpret_cast<va_list *>(args)))
    LocalFree(out);
  LPSTR outA = nullptr;
  if (FormatMessageA(common, narrow.c_str(), 0, 0, reinterpret_cast<LPSTR>(&outA), 0,
                     reinterpret_cast<va_list *>(args)))
    LocalFree(outA);
  return 0;
}
