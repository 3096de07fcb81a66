// Dialog templates come out of module files, which are outside input: any bytes must parse or
// be refused, never read outside the resource. The input is the resource's bytes, in a heap copy
// of exactly that size (aligned as a resource is), so that a read past its end is caught.
#include "platform/kernel/dialog_template.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::vector<uint8_t> exact(data, data + size);
  aur::platform::DialogTemplate dialog;
  aur::platform::ParseDialogTemplate(exact.data(), exact.size(), dialog);
  return 0;
}
