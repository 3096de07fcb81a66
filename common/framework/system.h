// Small system helpers shared by the programs' start-up code, the UI core and worker threads:
// thread names, the process locale, the floating-point control word, operating-system version
// tests, a date-time text and its parser, byte order and a few system queries.
#pragma once

#include "framework/tstring.h"

#include <atlcomtime.h>
#include <bit>
#include <cstdint>
#include <string>
#include <windows.h>

namespace aur {

// Names the calling thread. The system keeps the first 15 bytes (cut at a character
// boundary); the whole name can be read back with GetThreadName.
void SetThreadName(const char *name);
// Names a thread of this process by its id; (DWORD)-1 is the calling thread.
void SetThreadName(DWORD threadId, const char *name);
// The name last given to the thread, or the system's name for it when it has none of ours;
// empty for an id that is no thread of this process.
std::string GetThreadName();
std::string GetThreadName(DWORD threadId);

// Sets the C run-time and standard locales to the user's default and reads the time zone
// again. Main thread, at start-up.
void InitLocale();
// All floating-point exceptions masked, 53-bit precision, round to nearest (x87 word 0x27F;
// SSE rounding and masks follow). Affects the calling thread only.
void ResetFpuControlWord();
// The user's decimal separator (at most four characters) and its length, read once after
// start-up or InitLocale. UI thread.
const wchar_t *GetDecimalSeparator(int &length);

bool IsWindowsXP();
bool IsVistaOrLater();
bool IsWindows7To81();
bool IsWindows8();
bool IsWindows10();

// "dd/mm/yyyy hh:mm:ss.mmm".
void FormatSystemTime(const SYSTEMTIME &time, std::string &text);
// True when the text has all seven fields; the day of the week is filled in for a real date.
bool ParseSystemTime(const std::string &text, SYSTEMTIME &time);
// The date part of the time (at 00:00:00), invalid for a date outside 100 to 9999.
COleDateTime GetOleDate(const SYSTEMTIME &time);
// The date moved by whole days; invalid when either is, or beyond 3615897 days.
COleDateTime AddDays(const COleDateTime &date, int32_t days);

inline uint64_t NetToHost64(uint64_t value)
{
  if constexpr (std::endian::native == std::endian::little)
    return __builtin_bswap64(value);
  return value;
}

inline uint64_t HostToNet64(uint64_t value)
{
  return NetToHost64(value);
}

// (a * b) / c in 64 bits, truncated to 32; a divisor of 0 gives 0xFFFFFFFF.
uint32_t MulDiv64(uint32_t a, uint32_t b, uint32_t c);
// At least 1.
DWORD GetProcessorCount();
// Low 32 bits of the process's total user address space; 0 when unknown.
DWORD GetTotalVirtualMemory();

// When the .NET runtime's loader is in the process, shuts down the COM interop of every
// runtime loaded (or the loader's own when it cannot list them).
void ShutDownClrCom();

} // namespace aur
