// IP Helper: the computer's adapters and notification of their changes.
#pragma once

#include "iptypes.h"
#include "netioapi.h"
#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

ULONG WINAPI GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID Reserved,
                                  PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer);
// With an OVERLAPPED record: ERROR_IO_PENDING, and its event is signalled at the next change of
// an IPv4 address. Without one: blocks until that change.
DWORD WINAPI NotifyAddrChange(PHANDLE Handle, LPOVERLAPPED overlapped);
BOOL WINAPI CancelIPChangeNotify(LPOVERLAPPED notifyOverlapped);

#ifdef __cplusplus
}
#endif
