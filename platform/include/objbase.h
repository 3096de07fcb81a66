// The COM run time as callers include it.
#pragma once

#include "combaseapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// CoInitializeEx with COINIT_APARTMENTTHREADED.
HRESULT WINAPI CoInitialize(LPVOID pvReserved);

#ifdef __cplusplus
}
#endif
