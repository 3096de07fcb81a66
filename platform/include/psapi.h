// Process status: the file names of the current process's modules.
#pragma once

#include "minwindef.h"
#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif

// Only the current process (GetCurrentProcess()) can be asked. A null module is the program
// itself. A name that does not fit nSize characters with its terminator is not truncated: the
// result is 0 with ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

#ifdef __cplusplus
}
#endif
