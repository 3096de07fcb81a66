// The process environment and command line. Variables live in the real process environment
// (so child processes inherit them), are named without regard to case as on Windows, and one
// lock guards every access the layer makes.
#pragma once

#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);

LPWSTR WINAPI GetCommandLineW(void);
LPSTR WINAPI GetCommandLineA(void);

// The run time's own setters ("name=value"; an empty value removes the variable).
int __cdecl _wputenv(const wchar_t *envstring);
int __cdecl _wputenv_s(const wchar_t *varname, const wchar_t *value_string);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SetEnvironmentVariable SetEnvironmentVariableW
#define ExpandEnvironmentStrings ExpandEnvironmentStringsW
#define GetCommandLine GetCommandLineW
#endif
