// Routing-netlink messages come from the kernel, but their attribute lists are variable: link
// and address records must be read without leaving the buffer whatever lengths they claim. The
// input is one buffer of messages, in a heap copy of exactly its size (aligned as any heap
// block is), so that a read past its end is caught.
#include "platform/net/rtnetlink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::vector<uint8_t> exact(data, data + size);
  std::vector<aur::net::rtnl::ChangeEvent> events;
  aur::net::rtnl::AppendChanges(exact.data(), exact.size(), events);
  return 0;
}
