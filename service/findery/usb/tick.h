// The millisecond tick of the adapter bridge: GetTickCount, or a source a test puts in its
// place to cross the 32-bit wrap.
#pragma once

#include <cstdint>

namespace USB {

using TickSource = uint32_t (*)();
uint32_t Tick();
// Null restores GetTickCount.
void SetTickSource(TickSource source);
// Whether tick has passed deadline, correct across the wrap (deadlines lie less than 24.8
// days apart from now).
inline bool IsPast(uint32_t tick, uint32_t deadline)
{
  return static_cast<int32_t>(tick - deadline) > 0;
}

} // namespace USB
