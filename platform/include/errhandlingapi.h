#pragma once

#include "winnt.h"
#include "winerror.h"

#ifdef __cplusplus
extern "C" {
#endif
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);
#ifdef __cplusplus
}
#endif
