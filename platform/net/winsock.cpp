// The Winsock API: start-up accounting, handle checks and the last-error convention, over the
// BSD side in bsd_socket.cpp. A SOCKET is the descriptor of the native socket.
#include "bsd_socket.h"
#include "mswsock.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Puts the Winsock calling convention over descriptors that the aur::net::bsd functions work on.
// Calls that take one socket run through OnSocket, which checks that start-up has been done, turns
// the SOCKET into a descriptor and runs a lambda that returns a count or a negated error code.
// Result then splits that into a return value and the last error. WSAStartup must come first: it
// raises the counter below, and WSACleanup lowers it. The byte-order and address-text functions do
// not look at the counter.
std::atomic<int> g_startups{0};

constexpr WORD kHighestVersion = MAKEWORD(2, 2);

// Sets the last error itself, so callers only have to return their own failure value: SOCKET_ERROR
// in OnSocket and select, INVALID_SOCKET in socket.
bool Started()
{
  if (g_startups.load(std::memory_order_acquire) > 0)
    return true;
  WSASetLastError(WSANOTINITIALISED);
  return false;
}

// The descriptor behind s, or -1 (with WSAENOTSOCK set) for a value that cannot be one.
int Descriptor(SOCKET s)
{
  // SOCKET is unsigned, so a negative descriptor cast to it shows up as a huge value. The upper
  // bound catches that and keeps the cast to int below from changing the number.
  if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  return static_cast<int>(s);
}

// Turns a result of the BSD side into the Winsock convention.
int Result(int r)
{
  // The BSD side reports an error as the negated Winsock code. A result of -10014 (WSAEFAULT)
  // leaves 10014 as the last error and returns SOCKET_ERROR; 0 and positive counts pass through
  // unchanged.
  if (r >= 0)
    return r;
  WSASetLastError(-r);
  return SOCKET_ERROR;
}

// The lambda runs only once both checks have passed, and start-up is checked first, so a bad
// handle before WSAStartup reports WSANOTINITIALISED and not WSAENOTSOCK. Lambdas must return
// errors negated and leave the last error to Result.
template <typename Call> int OnSocket(SOCKET s, Call call)
{
  if (!Started())
    return SOCKET_ERROR;
  const int fd = Descriptor(s);
  if (fd < 0)
    return SOCKET_ERROR;
  return Result(call(fd));
}

// WSARecvMsg is reached only through WSAIoctl, as on Windows.
INT PASCAL RecvMsg(SOCKET s, LPWSAMSG lpMsg, LPDWORD lpdwNumberOfBytesRecvd, LPWSAOVERLAPPED lpOverlapped,
                   LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine)
{
  return OnSocket(s, [&](int fd) {
    // A null buffer array is accepted only with a count of zero; otherwise the copy loop below
    // would read through it.
    if (lpMsg == nullptr || (lpMsg->dwBufferCount > 0 && lpMsg->lpBuffers == nullptr))
      return -static_cast<int>(WSAEFAULT);
    if (lpOverlapped != nullptr || lpCompletionRoutine != nullptr)
      return -static_cast<int>(WSAEINVAL);
    // Only the sizes are compared here. The loop copies field by field, so it does not depend on
    // the two types having the same layout.
    static_assert(sizeof(aur::net::bsd::MessageBuffer) == sizeof(WSABUF));
    std::vector<aur::net::bsd::MessageBuffer> buffers(lpMsg->dwBufferCount);
    for (ULONG i = 0; i < lpMsg->dwBufferCount; ++i)
      buffers[i] = {lpMsg->lpBuffers[i].buf, lpMsg->lpBuffers[i].len};
    // Without a control buffer the length goes in as 0, whatever the caller left in Control.len.
    uint32_t controlLength = lpMsg->Control.buf ? lpMsg->Control.len : 0;
    uint32_t flags = lpMsg->dwFlags;
    const int r = aur::net::bsd::RecvMsg(fd, buffers.data(), lpMsg->dwBufferCount, lpMsg->name,
                                         lpMsg->name ? &lpMsg->namelen : nullptr, lpMsg->Control.buf,
                                         &controlLength, &flags);
    // A message too long for the buffers fails with WSAEMSGSIZE, yet its flags and control length
    // still describe what arrived, so both are written back in that case too. The byte count is
    // stored only on success.
    if (r >= 0 || r == -static_cast<int>(WSAEMSGSIZE)) {
      lpMsg->Control.len = controlLength;
      lpMsg->dwFlags = flags;
    }
    if (r >= 0 && lpdwNumberOfBytesRecvd != nullptr)
      *lpdwNumberOfBytesRecvd = static_cast<DWORD>(r);
    // The count has gone out through the pointer, so success is 0. Returning r would make a caller
    // that compares the result with 0 take a received message for a failure.
    return r < 0 ? r : 0;
  });
}

const GUID kWsaRecvMsgId = WSAID_WSARECVMSG;

} // namespace

extern "C" {

int WSAAPI WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
                    DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
                    LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine)
{
  return OnSocket(s, [&](int fd) -> int {
    if (lpOverlapped != nullptr || lpCompletionRoutine != nullptr)
      return -static_cast<int>(WSAEINVAL);
    // The extension-pointer and default cases never use the descriptor, so without this check they
    // would answer for a handle that is not a socket.
    if (const int r = aur::net::bsd::CheckSocket(fd); r < 0)
      return r;
    auto returned = [&](DWORD n) {
      if (lpcbBytesReturned)
        *lpcbBytesReturned = n;
    };
    switch (dwIoControlCode) {
    case SIO_GET_EXTENSION_FUNCTION_POINTER: {
      if (lpvInBuffer == nullptr || cbInBuffer < sizeof(GUID) || lpvOutBuffer == nullptr ||
          cbOutBuffer < sizeof(LPFN_WSARECVMSG))
        return -static_cast<int>(WSAEFAULT);
      GUID id;
      // The in and out buffers are untyped and may have any alignment, hence memcpy here and in
      // the other cases instead of a cast and a dereference.
      std::memcpy(&id, lpvInBuffer, sizeof id);
      if (!IsEqualGUID(id, kWsaRecvMsgId))
        return -static_cast<int>(WSAEINVAL);
      const LPFN_WSARECVMSG function = &RecvMsg;
      std::memcpy(lpvOutBuffer, &function, sizeof function);
      returned(sizeof function);
      return 0;
    }
    // The control code has its top bit set and the switch is on an unsigned DWORD, so the label is
    // cast to match. ioctlsocket switches on a signed LONG and needs no cast.
    case static_cast<DWORD>(FIONBIO): {
      if (lpvInBuffer == nullptr || cbInBuffer < sizeof(ULONG))
        return -static_cast<int>(WSAEFAULT);
      ULONG on = 0;
      std::memcpy(&on, lpvInBuffer, sizeof on);
      returned(0);
      return aur::net::bsd::SetNonBlocking(fd, on != 0);
    }
    case static_cast<DWORD>(FIONREAD): {
      if (lpvOutBuffer == nullptr || cbOutBuffer < sizeof(ULONG))
        return -static_cast<int>(WSAEFAULT);
      unsigned long count = 0;
      if (const int r = aur::net::bsd::BytesReadable(fd, &count); r < 0)
        return r;
      // BytesReadable fills an unsigned long, which may be wider than the ULONG the caller's
      // buffer was checked for, so the value is narrowed before it is copied out.
      const ULONG value = static_cast<ULONG>(count);
      std::memcpy(lpvOutBuffer, &value, sizeof value);
      returned(sizeof value);
      return 0;
    }
    default:
      return -static_cast<int>(WSAEINVAL);
    }
  });
}

// Hands the whole buffer array to one SendMsg call, so the pieces leave as a single message. As in
// RecvMsg, the count goes out through the pointer and success is 0; overlapped requests are
// refused with WSAEINVAL.
int WSAAPI WSASendTo(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesSent,
                     DWORD dwFlags, const struct sockaddr *lpTo, int iTolen, LPWSAOVERLAPPED lpOverlapped,
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine)
{
  return OnSocket(s, [&](int fd) {
    if (lpOverlapped != nullptr || lpCompletionRoutine != nullptr)
      return -static_cast<int>(WSAEINVAL);
    if (dwBufferCount > 0 && lpBuffers == nullptr)
      return -static_cast<int>(WSAEFAULT);
    std::vector<aur::net::bsd::MessageBuffer> buffers(dwBufferCount);
    for (DWORD i = 0; i < dwBufferCount; ++i)
      buffers[i] = {lpBuffers[i].buf, lpBuffers[i].len};
    const int r =
        aur::net::bsd::SendMsg(fd, buffers.data(), dwBufferCount, static_cast<int>(dwFlags), lpTo, iTolen);
    if (r >= 0 && lpNumberOfBytesSent != nullptr)
      *lpNumberOfBytesSent = static_cast<DWORD>(r);
    return r < 0 ? r : 0;
  });
}


// Returns its error directly and leaves the last error alone. The counter goes up only at the end,
// so a refused call needs no matching WSACleanup.
int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData)
{
  // The major version is in the low byte and the minor in the high byte: 2.2 is 0x0202 and 1.1 is
  // 0x0101.
  const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
  if (major < 1 || (major == 1 && minor < 1))
    return WSAVERNOTSUPPORTED;
  if (lpWSAData == nullptr)
    return WSAEFAULT;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  // Requests from 2.2 upwards get 2.2, and lower accepted ones are echoed: 3.0 gives 2.2, 2.0
  // stays 2.0, 1.1 stays 1.1. 1.0 was turned away above.
  lpWSAData->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? kHighestVersion : wVersionRequested;
  lpWSAData->wHighVersion = kHighestVersion;
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  g_startups.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int WSAAPI WSACleanup(void)
{
  int count = g_startups.load(std::memory_order_acquire);
  // A failed exchange reloads count, so the test for zero is repeated on the fresh value. Two
  // threads racing for the last start-up therefore cannot take the counter below zero: one gets 0,
  // the other WSANOTINITIALISED.
  while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
  }
  if (count <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI WSAGetLastError(void)
{
  // Winsock errors share their storage with GetLastError, so any SetLastError between the failing
  // call and this one replaces the code.
  return static_cast<int>(GetLastError());
}

void WSAAPI WSASetLastError(int iError)
{
  SetLastError(static_cast<DWORD>(iError));
}

// Does not use OnSocket: there is no handle to check yet, and failure is INVALID_SOCKET instead of
// SOCKET_ERROR.
SOCKET WSAAPI socket(int af, int type, int protocol)
{
  if (!Started())
    return INVALID_SOCKET;
  const int fd = aur::net::bsd::Socket(af, type, protocol);
  if (fd < 0) {
    WSASetLastError(-fd);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

int WSAAPI closesocket(SOCKET s)
{
  return OnSocket(s, [](int fd) { return aur::net::bsd::Close(fd); });
}

int WSAAPI bind(SOCKET s, const struct sockaddr *name, int namelen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::Bind(fd, name, namelen); });
}

int WSAAPI connect(SOCKET s, const struct sockaddr *name, int namelen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::Connect(fd, name, namelen); });
}

int WSAAPI getsockname(SOCKET s, struct sockaddr *name, int *namelen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::GetSockName(fd, name, namelen); });
}

int WSAAPI getpeername(SOCKET s, struct sockaddr *name, int *namelen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::GetPeerName(fd, name, namelen); });
}

int WSAAPI shutdown(SOCKET s, int how)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::Shutdown(fd, how); });
}

int WSAAPI send(SOCKET s, const char *buf, int len, int flags)
{
  // The byte count comes back as the return value, as it does for recv, sendto and recvfrom,
  // whereas WSASendTo stores it through a pointer.
  return OnSocket(s, [&](int fd) { return aur::net::bsd::Send(fd, buf, len, flags); });
}

int WSAAPI recv(SOCKET s, char *buf, int len, int flags)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::Recv(fd, buf, len, flags); });
}

int WSAAPI sendto(SOCKET s, const char *buf, int len, int flags, const struct sockaddr *to, int tolen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::SendTo(fd, buf, len, flags, to, tolen); });
}

int WSAAPI recvfrom(SOCKET s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::RecvFrom(fd, buf, len, flags, from, fromlen); });
}

int WSAAPI __WSAFDIsSet(SOCKET fd, fd_set *set)
{
  if (set == nullptr)
    return 0;
  // The second bound keeps the scan inside fd_array even if fd_count is larger than the array.
  for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    if (set->fd_array[i] == fd)
      return 1;
  return 0;
}

// Flattens the three sets into one array of poll items, waits once, then shrinks each set in place
// to its ready sockets. The first argument is ignored because each set carries its own count.
// Until Poll has succeeded the sets are untouched, so on an error the caller still has them whole.
int WSAAPI select(int, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, const TIMEVAL *timeout)
{
  if (!Started())
    return SOCKET_ERROR;
  fd_set *sets[3] = {readfds, writefds, exceptfds};
  // One item per set and socket, so a socket in both the read and the write set takes two. The
  // check of fd_count against FD_SETSIZE below is what keeps the filling loop within this array.
  aur::net::bsd::PollItem items[3 * FD_SETSIZE];
  size_t count = 0;
  for (int k = 0; k < 3; ++k) {
    if (sets[k] == nullptr)
      continue;
    if (sets[k]->fd_count > FD_SETSIZE) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    for (u_int i = 0; i < sets[k]->fd_count; ++i) {
      // One value that cannot be a descriptor fails the whole call, with WSAENOTSOCK already set
      // by Descriptor.
      const int fd = Descriptor(sets[k]->fd_array[i]);
      if (fd < 0)
        return SOCKET_ERROR;
      auto &item = items[count++];
      item.fd = fd;
      item.wantRead = k == 0;
      item.wantWrite = k == 1;
      item.wantExcept = k == 2;
    }
  }
  // With no socket in any set there is nothing to wait for; the call fails at once and cannot
  // serve as a sleep.
  if (count == 0) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  // The limit is taken as seconds plus microseconds, so a microsecond field of a second or
  // more still waits that long.
  int64_t timeoutNs = -1;
  if (timeout != nullptr) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    // 1 second and 500000 microseconds give 1500000000 ns. Zero in both fields gives 0, and a null
    // timeout leaves the -1 from above.
    timeoutNs = int64_t{timeout->tv_sec} * 1000000000 + int64_t{timeout->tv_usec} * 1000;
  }
  const int ready = aur::net::bsd::Poll(items, count, timeoutNs);
  if (ready < 0)
    return Result(ready);
  // This index must advance exactly as count did while filling: same set order, same skipping of
  // null sets, one step per socket whether it is kept or not.
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (sets[k] == nullptr)
      continue;
    const u_int n = sets[k]->fd_count;
    u_int kept = 0;
    for (u_int i = 0; i < n; ++i, ++at) {
      const auto &item = items[at];
      // Compacts in place. kept never passes i, so no entry is overwritten before it has been
      // read: 5, 7, 9 with 7 idle becomes 5, 9 and a count of 2.
      if (item.readable || item.writable || item.exceptional)
        sets[k]->fd_array[kept++] = sets[k]->fd_array[i];
    }
    sets[k]->fd_count = kept;
  }
  return ready;
}

int WSAAPI ioctlsocket(SOCKET s, LONG cmd, u_long *argp)
{
  return OnSocket(s, [&](int fd) {
    if (argp == nullptr)
      return -static_cast<int>(WSAEFAULT);
    switch (cmd) {
    case FIONBIO:
      return aur::net::bsd::SetNonBlocking(fd, *argp != 0);
    case FIONREAD:
      // Here the count goes straight into the caller's u_long, without the narrowing to ULONG that
      // WSAIoctl does.
      return aur::net::bsd::BytesReadable(fd, argp);
    default:
      return -static_cast<int>(WSAEINVAL);
    }
  });
}

int WSAAPI setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::SetOption(fd, level, optname, optval, optlen); });
}

int WSAAPI getsockopt(SOCKET s, int level, int optname, char *optval, int *optlen)
{
  return OnSocket(s, [&](int fd) { return aur::net::bsd::GetOption(fd, level, optname, optval, optlen); });
}

u_short WSAAPI htons(u_short hostshort)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The operands are promoted to int, so the cast is needed to drop the bits above 16: 0x1234
  // becomes 0x123412 and then 0x3412.
  return static_cast<u_short>((hostshort << 8) | (hostshort >> 8));
#else
  return hostshort;
#endif
}

u_short WSAAPI ntohs(u_short netshort)
{
  // Swapping two bytes undoes itself, so one function serves both directions; ntohl relies on the
  // same for four bytes.
  return htons(netshort);
}

u_long WSAAPI htonl(u_long hostlong)
{
  // Winsock's u_long is 32 bits wide: only those are swapped.
  const auto v = static_cast<uint32_t>(hostlong);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // 0x7F000001 becomes 0x0100007F.
  return __builtin_bswap32(v);
#else
  return v;
#endif
}

u_long WSAAPI ntohl(u_long netlong)
{
  return htonl(netlong);
}

INT WSAAPI inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf)
{
  // Works before WSAStartup, since nothing here looks at the counter. Results of 0 and above are
  // passed on as they are; only negative ones set the last error.
  const int r = aur::net::bsd::TextToAddress(Family, pszAddrString, pAddrBuf);
  if (r < 0) {
    WSASetLastError(-r);
    return -1;
  }
  return r;
}

PCSTR WSAAPI inet_ntop(INT Family, const VOID *pAddr, PSTR pStringBuf, size_t StringBufSize)
{
  const int r = aur::net::bsd::AddressToText(Family, pAddr, pStringBuf, StringBufSize);
  if (r < 0) {
    WSASetLastError(-r);
    return nullptr;
  }
  return pStringBuf;
}

} // extern "C"
