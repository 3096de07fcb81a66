// ICMP echo ("ping") over IPv4 and IPv6. Synchronous only: a call waits for the answer or the
// time-out; an event or completion routine is refused with ERROR_NOT_SUPPORTED.
//
// A send returns the number of replies in the buffer (1 on an answer) or 0 with the last error:
// IP_REQ_TIMED_OUT when nothing came, ERROR_INSUFFICIENT_BUFFER or IP_BUF_TOO_SMALL when the
// buffer cannot hold a record, the request data and 8 bytes. The reply's data follow the record
// in the buffer. Options: only Ttl is used (the IPv4 TTL or the IPv6 hop limit; 0 keeps the
// system's).
#pragma once

#include "ipexport.h"
#include "windows.h"
#include "ws2ipdef.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef VOID (*PIO_APC_ROUTINE)(PVOID ApcContext, PVOID IoStatusBlock, ULONG Reserved);

// INVALID_HANDLE_VALUE on failure.
HANDLE WINAPI IcmpCreateFile(VOID);
HANDLE WINAPI Icmp6CreateFile(VOID);
BOOL WINAPI IcmpCloseHandle(HANDLE IcmpHandle);

DWORD WINAPI IcmpSendEcho2(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                           IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize,
                           PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize,
                           DWORD Timeout);
// The source may be the unspecified address (the system chooses); a link-local destination
// needs its scope id.
DWORD WINAPI Icmp6SendEcho2(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                            struct sockaddr_in6 *SourceAddress, struct sockaddr_in6 *DestinationAddress,
                            LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                            LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout);

// The number of replies in a buffer that a send filled; 0 (last error set) when there is none.
DWORD WINAPI IcmpParseReplies(LPVOID ReplyBuffer, DWORD ReplySize);
// 1 when the buffer holds an IPv6 reply (its Status tells success or a transit error); 0 with
// the reply's status as last error otherwise.
DWORD WINAPI Icmp6ParseReplies(LPVOID ReplyBuffer, DWORD ReplySize);

#ifdef __cplusplus
}
#endif
