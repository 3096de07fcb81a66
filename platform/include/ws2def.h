// Address families, socket types, protocols and the generic and IPv4 socket addresses, with
// Windows' numbers: AF_INET6 is 23 here, whatever the system below uses.
#pragma once

#include "inaddr.h"
#include "minwindef.h"

typedef USHORT ADDRESS_FAMILY;

#define AF_UNSPEC 0
#define AF_UNIX 1
#define AF_INET 2
#define AF_INET6 23
#define AF_MAX 35
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_INET6 AF_INET6

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define SOCK_RDM 4
#define SOCK_SEQPACKET 5

typedef enum
{
  IPPROTO_IP = 0,
  // Shares the value 0 with IPPROTO_IP, so one switch cannot have a case for both.
  IPPROTO_HOPOPTS = 0,
  IPPROTO_ICMP = 1,
  IPPROTO_IGMP = 2,
  IPPROTO_TCP = 6,
  IPPROTO_UDP = 17,
  IPPROTO_IPV6 = 41,
  IPPROTO_ICMPV6 = 58,
  IPPROTO_RAW = 255,
} IPPROTO,
    *PIPROTO;

typedef struct sockaddr
{
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in
{
  ADDRESS_FAMILY sin_family;
  // In network byte order, like sin_addr; convert with htons and ntohs.
  USHORT sin_port;
  IN_ADDR sin_addr;
  // Pads the structure to the size of SOCKADDR: 2 + 2 + 4 + 8 = 16 bytes.
  CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

#define _SS_MAXSIZE 128
#define _SS_ALIGNSIZE (sizeof(int64_t))
// 8 - 2 = 6 bytes, which puts __ss_align at offset 8.
#define _SS_PAD1SIZE (_SS_ALIGNSIZE - sizeof(USHORT))
// The rest of the 128 bytes: 128 - (2 + 6 + 8) = 112.
#define _SS_PAD2SIZE (_SS_MAXSIZE - (sizeof(USHORT) + _SS_PAD1SIZE + _SS_ALIGNSIZE))

typedef struct sockaddr_storage
{
  ADDRESS_FAMILY ss_family;
  CHAR __ss_pad1[_SS_PAD1SIZE];
  int64_t __ss_align;
  CHAR __ss_pad2[_SS_PAD2SIZE];
} SOCKADDR_STORAGE, *PSOCKADDR_STORAGE, *LPSOCKADDR_STORAGE;

typedef union _SCOPE_ID {
  struct
  {
    ULONG Zone : 28;
    ULONG Level : 4;
  };
  ULONG Value;
} SCOPE_ID, *PSCOPE_ID;

#define INADDR_ANY ((ULONG)0x00000000)
// In host byte order, so it needs htonl before it goes into an IN_ADDR. INADDR_ANY and
// INADDR_BROADCAST read the same in either order.
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE 0xffffffff

#ifdef __cplusplus
// Code casts between these types and passes their sizes as address lengths, so a changed member
// must not alter them.
static_assert(sizeof(SOCKADDR) == 16 && sizeof(SOCKADDR_IN) == 16 && sizeof(SOCKADDR_STORAGE) == 128);
#endif

// A socket address with its length, as adapter lists hand them out.
typedef struct _SOCKET_ADDRESS
{
  LPSOCKADDR lpSockaddr;
  INT iSockaddrLength;
} SOCKET_ADDRESS, *PSOCKET_ADDRESS, *LPSOCKET_ADDRESS;

typedef struct _WSABUF
{
  // The length comes before the pointer, the reverse of POSIX iovec, so an array of these cannot
  // be cast to one and must be converted entry by entry.
  ULONG len;
  CHAR *buf;
} WSABUF, *LPWSABUF;

// The message record of WSARecvMsg: name, data buffers, control buffer and flags.
typedef struct _WSAMSG
{
  LPSOCKADDR name;
  INT namelen;
  LPWSABUF lpBuffers;
  ULONG dwBufferCount;
  WSABUF Control;
  ULONG dwFlags;
} WSAMSG, *PWSAMSG, *LPWSAMSG;

// A control message: its length (header included), level and type, then its data.
typedef struct _WSACMSGHDR
{
  SIZE_T cmsg_len;
  INT cmsg_level;
  INT cmsg_type;
} WSACMSGHDR, *PWSACMSGHDR, *LPWSACMSGHDR;

#define WSA_CMSG_ALIGNMENT_ (sizeof(ULONGLONG))
// Rounds up to a multiple of the header's alignment, which must be a power of two for the mask to
// work: with 8, a length of 20 gives (20 + 7) & ~7 = 24.
#define WSA_CMSGHDR_ALIGN(length) (((length) + alignof(WSACMSGHDR) - 1) & ~(alignof(WSACMSGHDR) - 1))
#define WSA_CMSGDATA_ALIGN(length) (((length) + WSA_CMSG_ALIGNMENT_ - 1) & ~(WSA_CMSG_ALIGNMENT_ - 1))
#define WSA_CMSG_FIRSTHDR(msg)                                                                               \
  (((msg)->Control.len >= sizeof(WSACMSGHDR)) ? (LPWSACMSGHDR)(msg)->Control.buf : (LPWSACMSGHDR)NULL)
// Steps from one control message to the next, and starts at the first when cmsg is null. It ends
// with null when no complete header fits after the current message. With a 16-byte header and a
// cmsg_len of 20, the next message starts at offset 24, so Control.len must be at least 40.
#define WSA_CMSG_NXTHDR(msg, cmsg)                                                                           \
  (((cmsg) == NULL) ? WSA_CMSG_FIRSTHDR(msg)                                                                 \
                    : ((((unsigned char *)(cmsg) + WSA_CMSGHDR_ALIGN((cmsg)->cmsg_len) + sizeof(WSACMSGHDR)) > \
                        (unsigned char *)((msg)->Control.buf) + (msg)->Control.len)                          \
                           ? (LPWSACMSGHDR)NULL                                                              \
                           : (LPWSACMSGHDR)((unsigned char *)(cmsg) + WSA_CMSGHDR_ALIGN((cmsg)->cmsg_len))))
#define WSA_CMSG_DATA(cmsg) ((unsigned char *)(cmsg) + WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR)))
// SPACE is what a message takes up in the buffer, padding included; LEN is the value for cmsg_len,
// without the trailing padding. For 4 bytes of data and a 16-byte header they give 24 and 20.
#define WSA_CMSG_SPACE(length) (WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR) + WSA_CMSGHDR_ALIGN(length)))
#define WSA_CMSG_LEN(length) (WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR)) + (length))

// Socket I/O control codes.
#define IOC_UNIX 0x00000000
#define IOC_WS2 0x08000000
#define IOC_PROTOCOL 0x10000000
#define IOC_VENDOR 0x18000000
#define IOC_VOID 0x20000000
#define IOC_OUT 0x40000000
#define IOC_IN 0x80000000
#define IOC_INOUT (IOC_IN | IOC_OUT)
#define _WSAIO(x, y) (IOC_VOID | (x) | (y))
#define _WSAIOR(x, y) (IOC_OUT | (x) | (y))
#define _WSAIOW(x, y) (IOC_IN | (x) | (y))
#define _WSAIORW(x, y) (IOC_INOUT | (x) | (y))
// Comes to 0xC8000006: both direction bits, IOC_WS2 and the number 6.
#define SIO_GET_EXTENSION_FUNCTION_POINTER _WSAIORW(IOC_WS2, 6)
