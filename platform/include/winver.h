// Version information of modules and files.
#pragma once

#include "minwindef.h"
#include "verrsrc.h"
#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif

// Call this first for the size, then GetFileVersionInfoW with a buffer that large, then
// VerQueryValueW. The pointers VerQueryValueW returns point into that buffer, so keep it alive
// while they are used.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID *lplpBuffer, PUINT puLen);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW
#endif
