// Winsock's TCP/IP additions: the IPv6 definitions and the text forms of addresses.
#pragma once

#include "winsock2.h"
#include "ws2ipdef.h"

#define INET_ADDRSTRLEN 22
#define INET6_ADDRSTRLEN 65

#ifdef __cplusplus
extern "C" {
#endif

// 1 on success, 0 when the text is not an address of the family, -1 with WSAEAFNOSUPPORT for
// any family but AF_INET and AF_INET6.
INT WSAAPI inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf) AUR_WS_NAME(inet_pton);
// The text in pStringBuf, or null with WSAEAFNOSUPPORT or ERROR_INVALID_PARAMETER (buffer too
// small).
PCSTR WSAAPI inet_ntop(INT Family, const VOID *pAddr, PSTR pStringBuf, size_t StringBufSize)
    AUR_WS_NAME(inet_ntop);

#ifdef __cplusplus
}
#endif
