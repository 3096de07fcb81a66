// The console of a process. Here that is the standard output and error the process was started
// with: a terminal, or the pipe or file they were redirected to. A process whose standard
// output is closed has no console; AllocConsole then gives it the controlling terminal.
//
// GetStdHandle lives here rather than beside the environment functions, with the console it
// serves.
#pragma once

#include "winnt.h"

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#ifdef __cplusplus
extern "C" {
#endif

// The handle of a standard stream, or NULL when the process does not have that stream open.
// ReadFile, WriteFile and CreateProcessW's STARTUPINFOW accept it; CloseHandle forgets the
// handle but leaves the stream open.
HANDLE WINAPI GetStdHandle(DWORD nStdHandle);

// Fails with ERROR_ACCESS_DENIED when the process already has a console.
BOOL WINAPI AllocConsole(void);
// Gives back a console that AllocConsole made. A console the process was started with stays
// open (its other end belongs to the parent); without any console the call fails with
// ERROR_INVALID_PARAMETER.
BOOL WINAPI FreeConsole(void);

// Writes UTF-16 text as UTF-8 to any handle of a stream (a redirected standard output
// included), all of it or nothing more than what a failed write left behind; the count
// written is in UTF-16 units.
BOOL WINAPI WriteConsoleW(HANDLE hConsoleOutput, const VOID *lpBuffer, DWORD nNumberOfCharsToWrite,
                          LPDWORD lpNumberOfCharsWritten, LPVOID lpReserved);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define WriteConsole WriteConsoleW
#endif
