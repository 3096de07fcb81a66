// Closing kernel object handles. Every handle that the layer's Create/Open functions hand out
// (events, mutexes, semaphores, threads, processes, files ...) is closed here.
#pragma once

#include "minwindef.h"
#include "winnt.h"

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#endif

#ifdef __cplusplus
extern "C" {
#endif
BOOL WINAPI CloseHandle(HANDLE hObject);
#ifdef __cplusplus
}
#endif
