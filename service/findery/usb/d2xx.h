// The D2XX driver interface as this service calls it: the types and the signatures of the
// twelve functions it binds by name, in the Linux form (64-bit handles, 32-bit DWORDs).
#pragma once

#include <cstdint>
#include <minwinbase.h>
#include <windows.h>

using FT_HANDLE = void *;
using FT_STATUS = ULONG;

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
constexpr ULONG FT_FLAGS_OPENED = 1;
constexpr DWORD FT_OPEN_BY_LOCATION = 4;
constexpr DWORD FT_PURGE_TX_RX_ABORT = 3;
const FT_HANDLE FT_INVALID_HANDLE = reinterpret_cast<FT_HANDLE>(~uintptr_t{0});

// One node of the driver's device list (104 bytes with the 64-bit handle).
struct FT_DEVICE_LIST_INFO_NODE
{
  ULONG Flags;
  ULONG Type;
  ULONG ID;
  DWORD LocId;
  char SerialNumber[16];
  char Description[64];
  FT_HANDLE ftHandle;
};

struct FTTIMEOUTS
{
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

extern "C" {
using PFT_W32_GetLastError = DWORD (*)(FT_HANDLE);
using PFT_W32_GetOverlappedResult = BOOL (*)(FT_HANDLE, LPOVERLAPPED, LPDWORD, BOOL);
using PFT_W32_ReadFile = BOOL (*)(FT_HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using PFT_W32_WriteFile = BOOL (*)(FT_HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using PFT_W32_CloseHandle = BOOL (*)(FT_HANDLE);
using PFT_W32_PurgeComm = BOOL (*)(FT_HANDLE, DWORD);
using PFT_W32_CreateFile = FT_HANDLE (*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using PFT_W32_GetCommTimeouts = BOOL (*)(FT_HANDLE, FTTIMEOUTS *);
using PFT_W32_CancelIo = BOOL (*)(FT_HANDLE);
using PFT_GetDeviceInfoList = FT_STATUS (*)(FT_DEVICE_LIST_INFO_NODE *, LPDWORD);
using PFT_CreateDeviceInfoList = FT_STATUS (*)(LPDWORD);
using PFT_SetEventNotification = FT_STATUS (*)(FT_HANDLE, DWORD, PVOID);
}
