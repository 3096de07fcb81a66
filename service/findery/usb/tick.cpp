/*
 * Reads the tick through a replaceable function pointer, falling back to the system's tick count.
 */
#include "usb/tick.h"

#include <atomic>
#include <windows.h>

namespace USB {

namespace {
std::atomic<TickSource> g_source{nullptr};
}

uint32_t Tick()
{
  // Loaded once, so the check and the call see the same source.
  const TickSource source = g_source.load();
  return source != nullptr ? source() : GetTickCount();
}

void SetTickSource(TickSource source)
{
  g_source = source;
}

} // namespace USB
