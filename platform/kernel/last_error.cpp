/*
 * Keeps the last error per thread, starting at 0; reading never clears it.
 */
#include "errhandlingapi.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD WINAPI GetLastError() { return t_lastError; }

void WINAPI SetLastError(DWORD code) { t_lastError = code; }
