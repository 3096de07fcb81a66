// Conversions between FILETIME (100-ns intervals since 1601-01-01 UTC) and SYSTEMTIME, and
// between universal and local file times.
#pragma once

#include "minwinbase.h"

#ifdef __cplusplus
extern "C" {
#endif
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);
BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime);
// As on Windows, these apply the time zone's current offset, not the one in force at that time.
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime);
LONG WINAPI CompareFileTime(const FILETIME *lpFileTime1, const FILETIME *lpFileTime2);
#ifdef __cplusplus
}
#endif
