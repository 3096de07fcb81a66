// Winsock 2.2 as this layer provides it over BSD sockets: Windows' structures, constants and
// error codes (WSAGetLastError), with addresses in Windows' layout and numbering.
//
// Three names clash with what the C library declares in every C++ translation unit
// (<sys/select.h> comes in through <string>): fd_set, timeval and select. Here they are
// Windows' versions under names of their own (aur_fd_set, aur_timeval, aur_select), which the
// macros below put in place for the code that follows this header. The C library's
// declarations that use the originals are pulled in first, so that they keep their own types.
// The functions whose names the C library also exports (socket, send, htons ...) are linked
// under "aur_ws_" names, so that libraries in the process that use the C library's sockets
// (X11, D-Bus) keep them.
#pragma once

#include "windows.h"
#include "ws2def.h"

#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

#define WINSOCK_API_LINKAGE
#define WSAAPI
#define AUR_WS_NAME(name) __asm__("aur_ws_" #name)

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// u_char, u_short, u_int and u_long are the C library's: u_long is 64 bits wide here.

// Windows' timeval: two 32-bit fields.
struct aur_timeval
{
  LONG tv_sec;
  LONG tv_usec;
};

#ifdef __cplusplus
// Inline code compiled after this header (Boost's clocks) calls gettimeofday with what it now
// knows as timeval.
inline int gettimeofday(aur_timeval *tv, void *tz)
{
  struct timeval native = {};
  const int result = ::gettimeofday(&native, tz);
  if (tv != nullptr) {
    tv->tv_sec = static_cast<LONG>(native.tv_sec);
    tv->tv_usec = static_cast<LONG>(native.tv_usec);
  }
  return result;
}
#endif

#define timeval aur_timeval
#define fd_set aur_fd_set
#define select aur_select
typedef struct timeval TIMEVAL, *PTIMEVAL, *LPTIMEVAL;

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64

// A set of up to FD_SETSIZE sockets with a count, as Windows has it.
typedef struct fd_set
{
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
} * PFD_SET, *LPFD_SET;
typedef struct fd_set fd_set;

#define FD_CLR(fd, set)                                                                                      \
  do {                                                                                                       \
    u_int aur_i_;                                                                                            \
    for (aur_i_ = 0; aur_i_ < ((fd_set *)(set))->fd_count; ++aur_i_) {                                       \
      if (((fd_set *)(set))->fd_array[aur_i_] == (SOCKET)(fd)) {                                             \
        while (aur_i_ + 1 < ((fd_set *)(set))->fd_count) {                                                   \
          ((fd_set *)(set))->fd_array[aur_i_] = ((fd_set *)(set))->fd_array[aur_i_ + 1];                     \
          ++aur_i_;                                                                                          \
        }                                                                                                    \
        --((fd_set *)(set))->fd_count;                                                                       \
        break;                                                                                               \
      }                                                                                                      \
    }                                                                                                        \
  } while (0)

#define FD_SET(fd, set)                                                                                      \
  do {                                                                                                       \
    u_int aur_i_;                                                                                            \
    for (aur_i_ = 0; aur_i_ < ((fd_set *)(set))->fd_count; ++aur_i_)                                         \
      if (((fd_set *)(set))->fd_array[aur_i_] == (SOCKET)(fd))                                               \
        break;                                                                                               \
    if (aur_i_ == ((fd_set *)(set))->fd_count && aur_i_ < FD_SETSIZE) {                                      \
      ((fd_set *)(set))->fd_array[aur_i_] = (SOCKET)(fd);                                                    \
      ++((fd_set *)(set))->fd_count;                                                                         \
    }                                                                                                        \
  } while (0)

#define FD_ZERO(set) (((fd_set *)(set))->fd_count = 0)
#define FD_ISSET(fd, set) __WSAFDIsSet((SOCKET)(fd), (fd_set *)(set))

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData
{
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char *lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// Socket options of the SOL_SOCKET level.
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_EXCLUSIVEADDRUSE ((int)(~SO_REUSEADDR))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008

typedef struct linger
{
  u_short l_onoff;
  u_short l_linger;
} LINGER, *PLINGER, *LPLINGER;

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define MSG_WAITALL 0x8
#define MSG_TRUNC 0x0100
#define MSG_CTRUNC 0x0200

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define SOMAXCONN 0x7fffffff

// ioctlsocket commands, with Windows' values.
#define FIONREAD ((LONG)0x4004667F)
#define FIONBIO ((LONG)0x8004667E)

// Errors that Winsock shares with the system's codes.
#define WSA_INVALID_HANDLE ERROR_INVALID_HANDLE
#define WSA_NOT_ENOUGH_MEMORY ERROR_NOT_ENOUGH_MEMORY
#define WSA_INVALID_PARAMETER ERROR_INVALID_PARAMETER
#define WSA_OPERATION_ABORTED ERROR_OPERATION_ABORTED
#define WSA_IO_INCOMPLETE ERROR_IO_INCOMPLETE
#define WSA_IO_PENDING ERROR_IO_PENDING

// Network-event selection (WSAEventSelect) and its event objects.
#define FD_READ_BIT 0
#define FD_READ (1 << FD_READ_BIT)
#define FD_WRITE_BIT 1
#define FD_WRITE (1 << FD_WRITE_BIT)
#define FD_MAX_EVENTS 10
#define WSA_INVALID_EVENT ((WSAEVENT)NULL)
#define WSA_MAXIMUM_WAIT_EVENTS MAXIMUM_WAIT_OBJECTS

typedef HANDLE WSAEVENT, *LPWSAEVENT;

typedef struct _WSANETWORKEVENTS
{
  long lNetworkEvents;
  int iErrorCode[FD_MAX_EVENTS];
} WSANETWORKEVENTS, *LPWSANETWORKEVENTS;

typedef OVERLAPPED WSAOVERLAPPED, *LPWSAOVERLAPPED;
typedef void(CALLBACK *LPWSAOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwError, DWORD cbTransferred,
                                                           LPWSAOVERLAPPED lpOverlapped, DWORD dwFlags);

#ifdef __cplusplus
extern "C" {
#endif

int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSAAPI WSACleanup(void);
int WSAAPI WSAGetLastError(void);
void WSAAPI WSASetLastError(int iError);

SOCKET WSAAPI socket(int af, int type, int protocol) AUR_WS_NAME(socket);
int WSAAPI closesocket(SOCKET s);
int WSAAPI bind(SOCKET s, const struct sockaddr *name, int namelen) AUR_WS_NAME(bind);
int WSAAPI connect(SOCKET s, const struct sockaddr *name, int namelen) AUR_WS_NAME(connect);
int WSAAPI getsockname(SOCKET s, struct sockaddr *name, int *namelen) AUR_WS_NAME(getsockname);
int WSAAPI getpeername(SOCKET s, struct sockaddr *name, int *namelen) AUR_WS_NAME(getpeername);
int WSAAPI shutdown(SOCKET s, int how) AUR_WS_NAME(shutdown);
int WSAAPI send(SOCKET s, const char *buf, int len, int flags) AUR_WS_NAME(send);
int WSAAPI recv(SOCKET s, char *buf, int len, int flags) AUR_WS_NAME(recv);
int WSAAPI sendto(SOCKET s, const char *buf, int len, int flags, const struct sockaddr *to, int tolen)
    AUR_WS_NAME(sendto);
int WSAAPI recvfrom(SOCKET s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen)
    AUR_WS_NAME(recvfrom);
// The first argument is ignored, as on Windows. A null time-out waits without limit.
int WSAAPI select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, const TIMEVAL *timeout);
int WSAAPI __WSAFDIsSet(SOCKET fd, fd_set *set);
int WSAAPI ioctlsocket(SOCKET s, LONG cmd, u_long *argp);
int WSAAPI setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen)
    AUR_WS_NAME(setsockopt);
int WSAAPI getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen) AUR_WS_NAME(getsockopt);

u_short WSAAPI htons(u_short hostshort) AUR_WS_NAME(htons);
u_short WSAAPI ntohs(u_short netshort) AUR_WS_NAME(ntohs);
u_long WSAAPI htonl(u_long hostlong) AUR_WS_NAME(htonl);
u_long WSAAPI ntohl(u_long netlong) AUR_WS_NAME(ntohl);

WSAEVENT WSAAPI WSACreateEvent(void);
BOOL WSAAPI WSACloseEvent(WSAEVENT hEvent);
BOOL WSAAPI WSASetEvent(WSAEVENT hEvent);
BOOL WSAAPI WSAResetEvent(WSAEVENT hEvent);
int WSAAPI WSAEventSelect(SOCKET s, WSAEVENT hEventObject, long lNetworkEvents);
int WSAAPI WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents);

// Overlapped operation and completion routines are not supported: both must be null.
int WSAAPI WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
                    DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
                    LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
int WSAAPI WSASendTo(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesSent,
                     DWORD dwFlags, const struct sockaddr *lpTo, int iTolen, LPWSAOVERLAPPED lpOverlapped,
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);

#ifdef __cplusplus
}
#endif
