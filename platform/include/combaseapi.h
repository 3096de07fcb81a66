// The COM run time's base functions: apartments of threads.
#pragma once

#include "unknwn.h"
#include "wtypes.h"

typedef enum tagCOINIT
{
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
} COINIT;

#ifdef __cplusplus
extern "C" {
#endif

// Each thread keeps its own count of initialisations: the first answers S_OK, later ones of
// the same threading model S_FALSE, one of the other model RPC_E_CHANGED_MODE (not counted).
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Undoes one successful CoInitializeEx (S_FALSE ones included) of the calling thread.
void WINAPI CoUninitialize(void);

#ifdef __cplusplus
}
#endif
