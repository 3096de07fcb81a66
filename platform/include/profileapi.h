// The high-resolution monotonic counter.
#pragma once

#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif
// Reads ticks and their rate; a tick difference divided by the rate gives seconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);
#ifdef __cplusplus
}
#endif
