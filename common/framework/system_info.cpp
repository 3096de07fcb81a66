#include "framework/system.h"

namespace aur {

uint32_t MulDiv64(uint32_t a, uint32_t b, uint32_t c)
{
  // A zero divisor is outside the contract; answer as MulDiv does rather than trap.
  if (c == 0)
    return 0xFFFFFFFFu;
  return static_cast<uint32_t>(static_cast<uint64_t>(a) * b / c);
}

DWORD GetProcessorCount()
{
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

DWORD GetTotalVirtualMemory()
{
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status))
    return 0;
  return static_cast<DWORD>(status.ullTotalVirtual & 0xFFFFFFFFu);
}

} // namespace aur
