// Command lines come from whoever starts the program. Splitting any of them must not fault,
// and quoting what it gave must split back to the same arguments.
#include "platform/kernel/command_line.h"
#include "platform/kernel/utf.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::wstring line =
      aur::platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char *>(data), size));
  const auto args = aur::platform::SplitCommandLine(line);
  if (args.empty())
    return 0;
  std::wstring rebuilt = L"prog";
  for (size_t i = 1; i < args.size(); ++i)
    rebuilt += L" " + aur::platform::QuoteArgument(args[i]);
  auto again = aur::platform::SplitCommandLine(rebuilt);
  again[0] = args[0];
  if (again != args)
    __builtin_trap();
  return 0;
}
