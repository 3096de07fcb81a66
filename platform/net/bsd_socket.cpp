/*
 * Translates Winsock-style socket calls into native BSD calls and turns the answers back into
 * Windows' numbers. Arguments pass through the helpers for families, addresses, flags and options
 * before the system call, and a failure is read from errno straight after it and returned as a
 * negated Winsock code. Results of zero or more mean success: a descriptor, a byte count, a number
 * of ready items or plain 0. No state is kept between calls apart from the constant option table;
 * whatever persists, such as non-blocking mode, lives in the descriptor itself.
 */
#include "bsd_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace aur::net::bsd {

namespace {

// Windows' numbers, as the callers of the layer pass them (ws2def.h, ws2ipdef.h, winsock2.h).
enum : int
{
  WinAfUnspec = 0,
  WinAfInet = 2,
  WinAfInet6 = 23,

  // This level has its own number here (SOL_SOCKET is 1 on Linux), while the protocol levels below
  // are the standard protocol numbers on both sides. FindOption compares against these values,
  // never against the native ones.
  WinSolSocket = 0xffff,
  WinIpprotoIp = 0,
  WinIpprotoTcp = 6,
  WinIpprotoIpv6 = 41,

  WinMsgOob = 0x1,
  WinMsgPeek = 0x2,
  WinMsgDontRoute = 0x4,
  WinMsgWaitAll = 0x8,
};

// Winsock error codes (winerror.h).
enum : int
{
  WsaEintr = 10004,
  WsaEacces = 10013,
  WsaEfault = 10014,
  WsaEinval = 10022,
  WsaEmfile = 10024,
  WsaEwouldblock = 10035,
  WsaEinprogress = 10036,
  WsaEalready = 10037,
  WsaEnotsock = 10038,
  WsaEdestaddrreq = 10039,
  WsaEmsgsize = 10040,
  WsaEprototype = 10041,
  WsaEnoprotoopt = 10042,
  WsaEprotonosupport = 10043,
  WsaEsocktnosupport = 10044,
  WsaEopnotsupp = 10045,
  WsaEpfnosupport = 10046,
  WsaEafnosupport = 10047,
  WsaEaddrinuse = 10048,
  WsaEaddrnotavail = 10049,
  WsaEnetdown = 10050,
  WsaEnetunreach = 10051,
  WsaEnetreset = 10052,
  WsaEconnaborted = 10053,
  WsaEconnreset = 10054,
  WsaEnobufs = 10055,
  WsaEisconn = 10056,
  WsaEnotconn = 10057,
  WsaEshutdown = 10058,
  WsaEtimedout = 10060,
  WsaEconnrefused = 10061,
  WsaEloop = 10062,
  WsaEnametoolong = 10063,
  WsaEhostdown = 10064,
  WsaEhostunreach = 10065,
  // A general Windows error rather than a Winsock one; AddressToText returns it, negated like the
  // rest.
  ErrorInvalidParameter = 87,
};

// Tells Fail what kind of call failed, because the same errno can need a different Winsock code
// for a transfer than for another call.
enum class Op
{
  Generic,
  Connect,
  Transfer, // send and receive: a datagram socket reports refusals as resets
};

// False also when the query itself fails, so Fail then falls back to the plain errno mapping.
// Overwrites errno on failure.
bool IsDatagram(int fd)
{
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

// False also when the flags cannot be read, which keeps Fail from reporting a time-out for a bad
// descriptor.
bool IsBlocking(int fd)
{
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && !(flags & O_NONBLOCK);
}

// Returns the positive code; callers negate it, except GetOption, which hands it out as the value
// of SO_ERROR. An errno without a case becomes WsaEinval.
int WsaFromErrno(int error)
{
  switch (error) {
  case EINTR:
    return WsaEintr;
  case EBADF:
  case ENOTSOCK:
    return WsaEnotsock;
  case EACCES:
  case EPERM:
    return WsaEacces;
  case EFAULT:
    return WsaEfault;
  case EINVAL:
    return WsaEinval;
  case EMFILE:
  case ENFILE:
    return WsaEmfile;
  // EWOULDBLOCK is the same number as EAGAIN on Linux, so a second label for it would be a
  // duplicate case.
  case EAGAIN:
    return WsaEwouldblock;
  case EINPROGRESS:
    // A non-blocking connect that has started reports WSAEWOULDBLOCK in Winsock, so callers that
    // test for that code keep waiting for the connection instead of giving up.
    return WsaEwouldblock;
  case EALREADY:
    return WsaEalready;
  case EDESTADDRREQ:
    return WsaEdestaddrreq;
  case EMSGSIZE:
    return WsaEmsgsize;
  case EPROTOTYPE:
    return WsaEprototype;
  case ENOPROTOOPT:
    return WsaEnoprotoopt;
  case EPROTONOSUPPORT:
    return WsaEprotonosupport;
  case ESOCKTNOSUPPORT:
    return WsaEsocktnosupport;
  case EOPNOTSUPP:
    return WsaEopnotsupp;
  case EPFNOSUPPORT:
    return WsaEpfnosupport;
  case EAFNOSUPPORT:
    return WsaEafnosupport;
  case EADDRINUSE:
    return WsaEaddrinuse;
  case EADDRNOTAVAIL:
    return WsaEaddrnotavail;
  case ENETDOWN:
    return WsaEnetdown;
  case ENETUNREACH:
    return WsaEnetunreach;
  case ENETRESET:
    return WsaEnetreset;
  case ECONNABORTED:
    return WsaEconnaborted;
  case ECONNRESET:
    return WsaEconnreset;
  case ENOBUFS:
  case ENOMEM:
    return WsaEnobufs;
  case EISCONN:
    return WsaEisconn;
  case ENOTCONN:
    return WsaEnotconn;
  case EPIPE:
  case ESHUTDOWN:
    return WsaEshutdown;
  case ETIMEDOUT:
    return WsaEtimedout;
  case ECONNREFUSED:
    return WsaEconnrefused;
  case ELOOP:
    return WsaEloop;
  case ENAMETOOLONG:
    return WsaEnametoolong;
  case EHOSTDOWN:
    return WsaEhostdown;
  case EHOSTUNREACH:
    return WsaEhostunreach;
  default:
    return WsaEinval;
  }
}

// The negated Winsock code for errno after a failed call on fd.
int Fail(int fd, Op op = Op::Generic)
{
  // Saved first, because IsDatagram and IsBlocking make system calls of their own that may
  // overwrite errno.
  const int error = errno;
  // Winsock reports an ICMP port-unreachable on a datagram socket as a reset connection.
  if (error == ECONNREFUSED && op == Op::Transfer && IsDatagram(fd))
    return -WsaEconnreset;
  // A receive or send time-out (SO_RCVTIMEO) on a blocking socket is WSAETIMEDOUT there.
  if ((error == EAGAIN || error == EWOULDBLOCK) && op == Op::Transfer && IsBlocking(fd))
    return -WsaEtimedout;
  // A refused Connect ends here as -10061, and a transfer that would wait on a non-blocking socket
  // as -10035.
  return -WsaFromErrno(error);
}

// Returns -1 for an unknown family. AF_UNSPEC is a valid result, so callers that need a real
// family must reject it themselves.
int NativeFamily(int family)
{
  switch (family) {
  case WinAfUnspec:
    return AF_UNSPEC;
  case WinAfInet:
    return AF_INET;
  case WinAfInet6:
    return AF_INET6;
  default:
    return -1;
  }
}

// A native address together with the length to pass along with it. The storage starts zeroed and
// has room for either address family; Get points into this object, so it must outlive the system
// call.
struct NativeAddress
{
  sockaddr_storage storage{};
  socklen_t length = 0;
  sockaddr *Get() { return reinterpret_cast<sockaddr *>(&storage); }
};

// Windows' socket addresses differ from the native ones only in the number of AF_INET6.
int ToNative(const void *address, int length, NativeAddress &out)
{
  // The family field must be readable before it can decide how long the rest has to be.
  if (address == nullptr || length < static_cast<int>(sizeof(uint16_t)))
    return -WsaEfault;
  uint16_t family = 0;
  std::memcpy(&family, address, sizeof family);
  size_t size = 0;
  switch (family) {
  case WinAfInet:
    size = sizeof(sockaddr_in);
    break;
  case WinAfInet6:
    size = sizeof(sockaddr_in6);
    break;
  case WinAfUnspec:
    // Only the family counts here; passing such an address to connect dissolves the association of
    // a datagram socket.
    size = sizeof(sa_family_t);
    break;
  default:
    return -WsaEafnosupport;
  }
  // A longer buffer is accepted, but only the size of the family's own structure is used: an IPv6
  // address given with length 128 is copied and passed on as 28 bytes.
  if (static_cast<size_t>(length) < size)
    return -WsaEfault;
  std::memcpy(&out.storage, address, size);
  // Must follow the copy, which has just put the Windows family number in this field: 23 is
  // replaced by AF_INET6 here.
  out.storage.ss_family = static_cast<sa_family_t>(NativeFamily(family));
  out.length = static_cast<socklen_t>(size);
  return 0;
}

// Writes the Windows form into address; *length in: capacity, out: bytes written.
int FromNative(const sockaddr_storage &native, void *address, int *length)
{
  if (address == nullptr || length == nullptr)
    return -WsaEfault;
  size_t size = 0;
  uint16_t family = 0;
  switch (native.ss_family) {
  case AF_INET:
    size = sizeof(sockaddr_in), family = WinAfInet;
    break;
  case AF_INET6:
    size = sizeof(sockaddr_in6), family = WinAfInet6;
    break;
  default:
    return -WsaEafnosupport;
  }
  // Nothing is written when the space is short: an IPv6 address needs 28 bytes, so a capacity of
  // 16 returns -10014 and leaves *length as it was.
  if (*length < 0 || static_cast<size_t>(*length) < size)
    return -WsaEfault;
  std::memcpy(address, &native, size);
  // Overwrites the native family just copied, so the order of the two copies matters.
  std::memcpy(address, &family, sizeof family);
  *length = static_cast<int>(size);
  return 0;
}

// Rebuilds the flags bit by bit, since the numbers differ: WinMsgWaitAll is 0x8 but MSG_WAITALL is
// 0x100 on Linux. A bit outside the four known ones fails the call rather than being dropped.
int NativeFlags(int flags, int &native)
{
  // Set for each transfer, so that sending to a closed connection returns EPIPE, which becomes
  // WsaEshutdown, instead of raising SIGPIPE and by default ending the process.
  native = MSG_NOSIGNAL;
  if (flags & ~(WinMsgOob | WinMsgPeek | WinMsgDontRoute | WinMsgWaitAll))
    return -WsaEopnotsupp;
  if (flags & WinMsgOob)
    native |= MSG_OOB;
  if (flags & WinMsgPeek)
    native |= MSG_PEEK;
  if (flags & WinMsgDontRoute)
    native |= MSG_DONTROUTE;
  if (flags & WinMsgWaitAll)
    native |= MSG_WAITALL;
  return 0;
}

// How an option's value is carried: Windows passes integers and booleans as 32-bit values,
// time-outs as milliseconds and lingering as two 16-bit fields.
enum class Value
{
  Int,
  // Set like Int, but halved when read.
  BufferSize,
  Millis,
  // On or off in the first 16-bit field, seconds in the second.
  Linger,
  // Shares the native SO_LINGER with Linger, with the sense of the value reversed.
  DontLinger,
  // Can be read but not set; the errno read is translated to a Winsock code.
  Error,
  Raw, // same layout on both sides (membership records, addresses)
  // An address or an interface index in the same four bytes; SetOption tells them apart.
  MulticastInterface,
  // Setting succeeds without a system call and reading gives 0.
  Ignored,
};

// One row of kOptions. In an Ignored row the native name is 0 and is never used, because both
// SetOption and GetOption return before any system call.
struct OptionMap
{
  int winLevel;
  // Signed, because two Windows names are bit complements: ~0x0080 is -129, and the caller's name
  // must compare equal to that.
  int winName;
  int level;
  int name;
  Value value;
};

// Windows option (level, name) on the left, the native one on the right.
const OptionMap kOptions[] = {
    {WinSolSocket, 0x0002 /* SO_ACCEPTCONN */, SOL_SOCKET, SO_ACCEPTCONN, Value::Int},
    {WinSolSocket, 0x0004 /* SO_REUSEADDR */, SOL_SOCKET, SO_REUSEADDR, Value::Int},
    {WinSolSocket, 0x0008 /* SO_KEEPALIVE */, SOL_SOCKET, SO_KEEPALIVE, Value::Int},
    {WinSolSocket, 0x0010 /* SO_DONTROUTE */, SOL_SOCKET, SO_DONTROUTE, Value::Int},
    {WinSolSocket, 0x0020 /* SO_BROADCAST */, SOL_SOCKET, SO_BROADCAST, Value::Int},
    {WinSolSocket, 0x0080 /* SO_LINGER */, SOL_SOCKET, SO_LINGER, Value::Linger},
    {WinSolSocket, 0x0100 /* SO_OOBINLINE */, SOL_SOCKET, SO_OOBINLINE, Value::Int},
    {WinSolSocket, ~0x0080 /* SO_DONTLINGER */, SOL_SOCKET, SO_LINGER, Value::DontLinger},
    // Binding is exclusive here unless SO_REUSEADDR is set.
    {WinSolSocket, ~0x0004 /* SO_EXCLUSIVEADDRUSE */, SOL_SOCKET, 0, Value::Ignored},
    {WinSolSocket, 0x1001 /* SO_SNDBUF */, SOL_SOCKET, SO_SNDBUF, Value::BufferSize},
    {WinSolSocket, 0x1002 /* SO_RCVBUF */, SOL_SOCKET, SO_RCVBUF, Value::BufferSize},
    {WinSolSocket, 0x1005 /* SO_SNDTIMEO */, SOL_SOCKET, SO_SNDTIMEO, Value::Millis},
    {WinSolSocket, 0x1006 /* SO_RCVTIMEO */, SOL_SOCKET, SO_RCVTIMEO, Value::Millis},
    {WinSolSocket, 0x1007 /* SO_ERROR */, SOL_SOCKET, SO_ERROR, Value::Error},
    {WinSolSocket, 0x1008 /* SO_TYPE */, SOL_SOCKET, SO_TYPE, Value::Int},
    {WinIpprotoIp, 1 /* IP_OPTIONS */, IPPROTO_IP, IP_OPTIONS, Value::Raw},
    {WinIpprotoIp, 2 /* IP_HDRINCL */, IPPROTO_IP, IP_HDRINCL, Value::Int},
    {WinIpprotoIp, 3 /* IP_TOS */, IPPROTO_IP, IP_TOS, Value::Int},
    {WinIpprotoIp, 4 /* IP_TTL */, IPPROTO_IP, IP_TTL, Value::Int},
    {WinIpprotoIp, 9 /* IP_MULTICAST_IF */, IPPROTO_IP, IP_MULTICAST_IF, Value::MulticastInterface},
    {WinIpprotoIp, 10 /* IP_MULTICAST_TTL */, IPPROTO_IP, IP_MULTICAST_TTL, Value::Int},
    {WinIpprotoIp, 11 /* IP_MULTICAST_LOOP */, IPPROTO_IP, IP_MULTICAST_LOOP, Value::Int},
    {WinIpprotoIp, 12 /* IP_ADD_MEMBERSHIP */, IPPROTO_IP, IP_ADD_MEMBERSHIP, Value::Raw},
    {WinIpprotoIp, 13 /* IP_DROP_MEMBERSHIP */, IPPROTO_IP, IP_DROP_MEMBERSHIP, Value::Raw},
    {WinIpprotoIp, 19 /* IP_PKTINFO */, IPPROTO_IP, IP_PKTINFO, Value::Int},
    {WinIpprotoIp, 21 /* IP_RECVTTL */, IPPROTO_IP, IP_RECVTTL, Value::Int},
    {WinIpprotoIpv6, 4 /* IPV6_UNICAST_HOPS */, IPPROTO_IPV6, IPV6_UNICAST_HOPS, Value::Int},
    {WinIpprotoIpv6, 9 /* IPV6_MULTICAST_IF */, IPPROTO_IPV6, IPV6_MULTICAST_IF, Value::Int},
    {WinIpprotoIpv6, 10 /* IPV6_MULTICAST_HOPS */, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, Value::Int},
    {WinIpprotoIpv6, 11 /* IPV6_MULTICAST_LOOP */, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, Value::Int},
    {WinIpprotoIpv6, 12 /* IPV6_ADD_MEMBERSHIP */, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, Value::Raw},
    {WinIpprotoIpv6, 13 /* IPV6_DROP_MEMBERSHIP */, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, Value::Raw},
    {WinIpprotoIpv6, 14 /* IPV6_DONTFRAG */, IPPROTO_IPV6, IPV6_DONTFRAG, Value::Int},
    // Setting these asks for the control data on receive, which the native side calls RECV...
    {WinIpprotoIpv6, 19 /* IPV6_PKTINFO */, IPPROTO_IPV6, IPV6_RECVPKTINFO, Value::Int},
    {WinIpprotoIpv6, 21 /* IPV6_HOPLIMIT */, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, Value::Int},
    {WinIpprotoIpv6, 27 /* IPV6_V6ONLY */, IPPROTO_IPV6, IPV6_V6ONLY, Value::Int},
    {WinIpprotoTcp, 1 /* TCP_NODELAY */, IPPROTO_TCP, TCP_NODELAY, Value::Int},
};

// Searches the table in order and returns a pointer to the constant row. On failure it returns
// null and sets error to a positive code, which callers negate; on success error is left alone.
// Level 6 with name 99 gives 10042, as the level exists but the name does not, while level 17 has
// no rows and gives 10022.
const OptionMap *FindOption(int level, int name, int &error)
{
  bool levelKnown = false;
  for (const auto &option : kOptions) {
    if (option.winLevel != level)
      continue;
    levelKnown = true;
    if (option.winName == name)
      return &option;
  }
  error = levelKnown ? WsaEnoprotoopt : WsaEinval;
  return nullptr;
}

// Repeats a call that a signal interrupted, so that callers don't see WsaEintr for it. Other
// failures return with errno untouched, ready for Fail.
template <typename Call> auto RetryOnSignal(Call call)
{
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR)
      return result;
  }
}

// Has to run before the length is cast to size_t, where -1 would turn into a huge count. Zero is
// allowed.
int CheckedLength(int length)
{
  return length < 0 ? -WsaEfault : 0;
}

} // namespace

// Returns the new descriptor, where 0 is a valid value, so callers must test for a negative
// result. The type and protocol are passed on as given.
int Socket(int family, int type, int protocol)
{
  const int native = NativeFamily(family);
  if (native < 0 || native == AF_UNSPEC)
    return -WsaEafnosupport;
  // SOCK_CLOEXEC sets close-on-exec in the same step, so a program started by another thread at
  // this moment cannot inherit the socket.
  const int fd = socket(native, type | SOCK_CLOEXEC, protocol);
  if (fd < 0)
    return -WsaFromErrno(errno);
  return fd;
}

// Asks the system what the descriptor is, so a closed descriptor and an open file or pipe both
// give -WsaEnotsock.
int CheckSocket(int fd)
{
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
    return -WsaEnotsock;
  return 0;
}

// Together with PollReadiness, this serves callers that run their own poll; Poll applies the same
// rules for reading and writing.
short PollEvents(bool read, bool write)
{
  return static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
}

// Reports states that were not asked for as well: poll sets POLLERR and POLLHUP regardless of the
// requested events, so readable can be true for a socket polled only for writing.
void PollReadiness(short revents, bool &readable, bool &writable)
{
  readable = (revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  // A failed connect can raise POLLOUT along with POLLERR; without the second test it would look
  // like a connection that succeeded.
  writable = (revents & POLLOUT) != 0 && !(revents & POLLERR);
}

// The socket check comes first so that a descriptor of another kind is neither shut down nor
// closed. The result of shutdown is not looked at, since it fails with ENOTCONN on a socket
// without a peer and the close must still go ahead.
int Close(int fd)
{
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
    return -WsaEnotsock;
  // Wakes a thread blocked in a receive on the socket, which closing alone does not do here.
  shutdown(fd, SHUT_RDWR);
  close(fd);
  return 0;
}

int Bind(int fd, const void *address, int length)
{
  NativeAddress native;
  if (const int error = ToNative(address, length, native); error < 0)
    return error;
  return bind(fd, native.Get(), native.length) == 0 ? 0 : Fail(fd);
}

// Called once and not through RetryOnSignal: after a signal the attempt continues in the
// background, and a second connect would report EALREADY. On a non-blocking socket the usual first
// answer is -WsaEwouldblock, after which Poll can tell when it has finished.
int Connect(int fd, const void *address, int length)
{
  NativeAddress native;
  if (const int error = ToNative(address, length, native); error < 0)
    return error;
  return connect(fd, native.Get(), native.length) == 0 ? 0 : Fail(fd, Op::Connect);
}

// The address is fetched into local storage large enough for either family and then converted, so
// the caller's capacity is checked against the Windows form by FromNative.
int GetSockName(int fd, void *address, int *length)
{
  sockaddr_storage native{};
  socklen_t size = sizeof native;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&native), &size) != 0)
    return Fail(fd);
  return FromNative(native, address, length);
}

int GetPeerName(int fd, void *address, int *length)
{
  sockaddr_storage native{};
  socklen_t size = sizeof native;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&native), &size) != 0)
    return Fail(fd);
  return FromNative(native, address, length);
}

int Shutdown(int fd, int how)
{
  if (how < 0 || how > 2) // SD_RECEIVE, SD_SEND, SD_BOTH are SHUT_RD, SHUT_WR, SHUT_RDWR
    return -WsaEinval;
  return shutdown(fd, how) == 0 ? 0 : Fail(fd);
}

// May send fewer bytes than asked on a stream, so the caller has to compare the result with length
// and send the rest.
int Send(int fd, const void *data, int length, int flags)
{
  int native = 0;
  if (const int error = NativeFlags(flags, native); error < 0)
    return error;
  if (const int error = CheckedLength(length); error < 0)
    return error;
  const ssize_t sent = RetryOnSignal([&] { return send(fd, data, static_cast<size_t>(length), native); });
  return sent >= 0 ? static_cast<int>(sent) : Fail(fd, Op::Transfer);
}

int SendTo(int fd, const void *data, int length, int flags, const void *to, int toLength)
{
  // Without a destination the socket's own peer is used, and toLength is not looked at.
  if (to == nullptr)
    return Send(fd, data, length, flags);
  int native = 0;
  if (const int error = NativeFlags(flags, native); error < 0)
    return error;
  if (const int error = CheckedLength(length); error < 0)
    return error;
  NativeAddress destination;
  if (const int error = ToNative(to, toLength, destination); error < 0)
    return error;
  const ssize_t sent = RetryOnSignal([&] {
    return sendto(fd, data, static_cast<size_t>(length), native, destination.Get(), destination.length);
  });
  return sent >= 0 ? static_cast<int>(sent) : Fail(fd, Op::Transfer);
}

// Uses recvmsg rather than recvfrom because only the message header reports MSG_TRUNC, which is
// needed to tell a cut datagram from one that fits exactly. All arguments that can be checked
// beforehand are checked before anything is taken from the queue.
int RecvFrom(int fd, void *buffer, int length, int flags, void *from, int *fromLength)
{
  int native = 0;
  if (const int error = NativeFlags(flags, native); error < 0)
    return error;
  if (const int error = CheckedLength(length); error < 0)
    return error;
  if (from != nullptr && fromLength == nullptr)
    return -WsaEfault;
  sockaddr_storage source{};
  iovec part{buffer, static_cast<size_t>(length)};
  msghdr message{};
  // The sender is requested even when the caller passes no from, because the length that comes
  // back is what separates an empty datagram from a shut-down socket below.
  message.msg_name = &source;
  message.msg_namelen = sizeof source;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const ssize_t received = RetryOnSignal([&] { return recvmsg(fd, &message, native); });
  if (received < 0)
    return Fail(fd, Op::Transfer);
  // Nothing received and no sender: a datagram socket was shut down or closed while this thread
  // waited (an empty datagram has a sender). Winsock fails such a receive.
  if (received == 0 && message.msg_namelen == 0) {
    int type = 0;
    socklen_t typeLength = sizeof type;
    // If even the type can no longer be read, the descriptor was closed during the wait; Winsock
    // ends a blocked call on a closed socket with WSAEINTR.
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0)
      return -WsaEintr;
    // For a stream, zero bytes is the normal end of the connection and goes on to be returned as
    // 0.
    if (type == SOCK_DGRAM)
      return -WsaEshutdown;
  }
  // A connected stream names no sender, and then from and *fromLength keep what the caller had in
  // them.
  if (from != nullptr && message.msg_namelen > 0)
    if (const int error = FromNative(source, from, fromLength); error < 0)
      return error;
  // A datagram longer than the buffer fills it (and names its sender) and is then reported as
  // too long, as Winsock does.
  if (message.msg_flags & MSG_TRUNC)
    return -WsaEmsgsize;
  return static_cast<int>(received);
}

namespace {

// Windows' control-message record: a size_t length, an int level and an int type.
constexpr size_t kWinCmsgHeader = sizeof(size_t) + 2 * sizeof(int);
// Has to be a power of two, as WinCmsgAligned uses it as a bit mask.
constexpr size_t kWinCmsgAlign = 8;

// Rounds up to the next multiple of 8: 20 becomes 24, while 0 and 24 stay as they are.
size_t WinCmsgAligned(size_t n)
{
  return (n + kWinCmsgAlign - 1) & ~(kWinCmsgAlign - 1);
}

// Appends one record; false when it does not fit.
bool PutWinCmsg(uint8_t *out, uint32_t capacity, uint32_t &used, int level, int type, const void *data,
                size_t size)
{
  // Padding goes in front of a record, not behind it. With a 16-byte header on a 64-bit build, an
  // 8-byte payload at 0 leaves used at 24, a 4-byte one then takes 24 to 44, and a third record
  // would start at 48.
  const size_t at = WinCmsgAligned(used);
  const size_t dataAt = WinCmsgAligned(kWinCmsgHeader);
  // Checked before any write, so a record is stored whole or not at all and used stays put on
  // failure. With capacity 0 this fails for each record, which is why out may be null then.
  if (at + dataAt + size > capacity)
    return false;
  // The stored length covers header and payload but no trailing padding.
  const size_t length = dataAt + size;
  std::memcpy(out + at, &length, sizeof length);
  std::memcpy(out + at + sizeof(size_t), &level, sizeof level);
  std::memcpy(out + at + sizeof(size_t) + sizeof(int), &type, sizeof type);
  std::memcpy(out + at + dataAt, data, size);
  used = static_cast<uint32_t>(at + length);
  return true;
}

// Windows' flag values for RecvMsg to report in *flags: the message itself was cut.
constexpr int kWinMsgTrunc = 0x0100;
// The control data was cut, either by the system or because the caller's buffer was too small.
constexpr int kWinMsgCtrunc = 0x0200;

} // namespace

// Scattered receive with control data. On entry *flags and *controlLength hold the request flags
// and the capacity; after a receive they hold the result flags and the bytes used. Both are
// written before the sender is converted and before a cut datagram is reported, so they are valid
// even with -WsaEmsgsize. If the receive itself fails, no output is touched.
int RecvMsg(int fd, const MessageBuffer *buffers, uint32_t count, void *from, int *fromLength, void *control,
            uint32_t *controlLength, uint32_t *flags)
{
  int native = 0;
  if (const int error = NativeFlags(flags ? static_cast<int>(*flags) : 0, native); error < 0)
    return error;
  if ((count > 0 && buffers == nullptr) || (from != nullptr && fromLength == nullptr) ||
      (control != nullptr && controlLength == nullptr))
    return -WsaEfault;
  // The native call needs its own array of buffers; only pointers are copied, so the data lands
  // directly in the caller's memory.
  std::vector<iovec> parts(count);
  for (uint32_t i = 0; i < count; ++i)
    parts[i] = iovec{buffers[i].data, buffers[i].length};
  sockaddr_storage source{};
  // Native records are collected here first, since their payloads differ from the Windows ones and
  // cannot be written to the caller directly. The alignment is needed because cmsghdr pointers are
  // formed into it.
  alignas(cmsghdr) uint8_t nativeControl[1024];
  msghdr message{};
  message.msg_name = &source;
  message.msg_namelen = sizeof source;
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  message.msg_control = nativeControl;
  message.msg_controllen = sizeof nativeControl;
  const ssize_t received = RetryOnSignal([&] { return recvmsg(fd, &message, native); });
  if (received < 0)
    return Fail(fd, Op::Transfer);
  uint32_t outFlags = 0;
  uint32_t used = 0;
  // A null control counts as no room, so a translated record then sets the cut flag instead of
  // being written.
  const uint32_t capacity = control ? *controlLength : 0;
  auto *out = static_cast<uint8_t *>(control);
  for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    // Stays true for record kinds that have no branch below; they are left out without setting the
    // cut flag.
    bool fits = true;
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      uint8_t win[8];
      // The Windows record has the address first and the index after it, 8 bytes in all, whereas
      // the native one starts with the index and carries a second address.
      const uint32_t index = static_cast<uint32_t>(info.ipi_ifindex);
      std::memcpy(win, &info.ipi_addr, 4);
      std::memcpy(win + 4, &index, 4);
      fits = PutWinCmsg(out, capacity, used, WinIpprotoIp, 19 /* IP_PKTINFO */, win, sizeof win);
    } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
      int ttl = 0;
      std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      fits = PutWinCmsg(out, capacity, used, WinIpprotoIp, 4 /* IP_TTL */, &ttl, sizeof ttl);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      uint8_t win[20];
      // Sixteen address bytes and a four-byte index make the 20-byte payload.
      const uint32_t index = info.ipi6_ifindex;
      std::memcpy(win, &info.ipi6_addr, 16);
      std::memcpy(win + 16, &index, 4);
      fits = PutWinCmsg(out, capacity, used, WinIpprotoIpv6, 19 /* IPV6_PKTINFO */, win, sizeof win);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT) {
      int hops = 0;
      std::memcpy(&hops, CMSG_DATA(c), sizeof hops);
      fits = PutWinCmsg(out, capacity, used, WinIpprotoIpv6, 21 /* IPV6_HOPLIMIT */, &hops, sizeof hops);
    }
    // The loop goes on after a record that did not fit, so a later, smaller one may still be
    // stored.
    if (!fits)
      outFlags |= kWinMsgCtrunc;
  }
  if (message.msg_flags & MSG_CTRUNC)
    outFlags |= kWinMsgCtrunc;
  // Zero when there were no records or no control buffer, so the caller never reads stale ones.
  if (controlLength)
    *controlLength = used;
  if (message.msg_flags & MSG_TRUNC)
    outFlags |= kWinMsgTrunc;
  if (flags)
    *flags = outFlags;
  if (from != nullptr && message.msg_namelen > 0)
    if (const int error = FromNative(source, from, fromLength); error < 0)
      return error;
  // A datagram longer than the buffers fills them and is then reported as too long.
  if (message.msg_flags & MSG_TRUNC)
    return -WsaEmsgsize;
  return static_cast<int>(received);
}

// Gathers the buffers into one message and sends it in a single call, without control data. With
// no destination the message name stays null and the socket's peer is used.
int SendMsg(int fd, const MessageBuffer *buffers, uint32_t count, int flags, const void *to, int toLength)
{
  int native = 0;
  if (const int error = NativeFlags(flags, native); error < 0)
    return error;
  if (count > 0 && buffers == nullptr)
    return -WsaEfault;
  std::vector<iovec> parts(count);
  for (uint32_t i = 0; i < count; ++i)
    parts[i] = iovec{buffers[i].data, buffers[i].length};
  // Declared outside the branch because message points into it until sendmsg returns.
  NativeAddress destination;
  msghdr message{};
  if (to != nullptr) {
    if (const int error = ToNative(to, toLength, destination); error < 0)
      return error;
    message.msg_name = destination.Get();
    message.msg_namelen = destination.length;
  }
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  const ssize_t sent = RetryOnSignal([&] { return sendmsg(fd, &message, native); });
  return sent >= 0 ? static_cast<int>(sent) : Fail(fd, Op::Transfer);
}

int Recv(int fd, void *buffer, int length, int flags)
{
  return RecvFrom(fd, buffer, length, flags, nullptr, nullptr);
}

// Waits on all items at once and returns how many have at least one state they asked for. A
// negative timeoutNs waits without limit, 0 only looks, and a time-out returns 0 with the states
// cleared.
int Poll(PollItem *items, size_t count, int64_t timeoutNs)
{
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = items[i].fd;
    fds[i].events = static_cast<short>((items[i].wantRead ? POLLIN : 0) | (items[i].wantWrite ? POLLOUT : 0) |
                                       (items[i].wantExcept ? POLLPRI : 0));
  }
  using Clock = std::chrono::steady_clock;
  // A fixed end point, so that restarts after signals use up the same time-out instead of
  // beginning it again.
  const auto deadline = Clock::now() + std::chrono::nanoseconds(timeoutNs < 0 ? 0 : timeoutNs);
  int ready = 0;
  for (;;) {
    timespec limit{};
    timespec *limitPointer = nullptr;
    if (timeoutNs >= 0) {
      // Recomputed in each round and held at 0 or more, as ppoll rejects a negative time. With
      // 1,500,000,000 ns left, the limit is 1 s and 500,000,000 ns.
      const int64_t left = std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count());
      limit.tv_sec = static_cast<time_t>(left / 1000000000);
      limit.tv_nsec = static_cast<long>(left % 1000000000);
      limitPointer = &limit;
    }
    // ppoll takes nanoseconds, where poll would round the wait to milliseconds.
    ready = ppoll(fds.data(), fds.size(), limitPointer, nullptr);
    if (ready >= 0 || errno != EINTR)
      break;
  }
  if (ready < 0)
    return -WsaFromErrno(errno);
  int flagged = 0;
  for (size_t i = 0; i < count; ++i) {
    // One descriptor that is not open fails the whole call, and items after it keep their old
    // states.
    if (fds[i].revents & POLLNVAL)
      return -WsaEnotsock;
    const short r = fds[i].revents;
    // A pending error or a closed peer makes a receive return at once, so it counts as readable.
    items[i].readable = items[i].wantRead && (r & (POLLIN | POLLERR | POLLHUP));
    // A failed connect is kept out of writable and shows up in exceptional on the next line, which
    // is where Windows' select reports it.
    items[i].writable = items[i].wantWrite && (r & POLLOUT) && !(r & POLLERR);
    items[i].exceptional = items[i].wantExcept && (r & (POLLPRI | POLLERR));
    // Adds at most 1 per item: a socket both readable and writable counts once.
    flagged += items[i].readable || items[i].writable || items[i].exceptional;
  }
  return flagged;
}

// Reads the current flags first so that the others survive. The mode also decides how Fail reports
// a transfer that could not proceed: as a time-out when blocking, as WsaEwouldblock when not.
int SetNonBlocking(int fd, bool on)
{
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0)
    return Fail(fd);
  return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : Fail(fd);
}

// The native request fills an int, so it goes through a local one; *count is written only on
// success.
int BytesReadable(int fd, unsigned long *count)
{
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) != 0)
    return Fail(fd);
  *count = static_cast<unsigned long>(pending);
  return 0;
}

// Looks up the option, converts the value as its row says and makes one native call, whose result
// is judged at the end. Values are copied with memcpy, so the caller's pointer needs no alignment.
int SetOption(int fd, int level, int name, const void *value, int length)
{
  int error = 0;
  const OptionMap *option = FindOption(level, name, error);
  if (option == nullptr)
    return -error;
  if (value == nullptr || length < 0)
    return -WsaEfault;
  int result = 0;
  switch (option->value) {
  case Value::Ignored:
    return 0;
  case Value::Error:
    return -WsaEnoprotoopt;
  case Value::Int:
  case Value::BufferSize: {
    // A one-byte value is accepted for the small multicast options, as on Windows.
    int v = 0;
    if (length >= static_cast<int>(sizeof(int32_t))) {
      int32_t w = 0;
      std::memcpy(&w, value, sizeof w);
      v = w;
    } else if (length == 1) {
      // Read as unsigned, so a byte of 0xff means 255 and not -1. Lengths 2 and 3 are refused.
      v = *static_cast<const uint8_t *>(value);
    } else {
      return -WsaEfault;
    }
    result = setsockopt(fd, option->level, option->name, &v, sizeof v);
    break;
  }
  case Value::Millis: {
    if (length < static_cast<int>(sizeof(uint32_t)))
      return -WsaEfault;
    uint32_t ms = 0;
    std::memcpy(&ms, value, sizeof ms);
    // 1500 ms becomes 1 s and 500,000 µs. Zero means no time-out on both sides.
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    result = setsockopt(fd, option->level, option->name, &tv, sizeof tv);
    break;
  }
  case Value::Linger: {
    if (length < static_cast<int>(2 * sizeof(uint16_t)))
      return -WsaEfault;
    uint16_t fields[2];
    std::memcpy(fields, value, sizeof fields);
    // Widens the two 16-bit fields to the native ints and reduces the first to 0 or 1.
    linger native{fields[0] != 0, fields[1]};
    result = setsockopt(fd, option->level, option->name, &native, sizeof native);
    break;
  }
  case Value::DontLinger: {
    if (length < static_cast<int>(sizeof(int32_t)))
      return -WsaEfault;
    int32_t off = 0;
    std::memcpy(&off, value, sizeof off);
    // The sense is reversed: a value of 1 gives l_onoff 0.
    linger native{off == 0, 0};
    result = setsockopt(fd, option->level, option->name, &native, sizeof native);
    break;
  }
  case Value::Raw:
    result = setsockopt(fd, option->level, option->name, value, static_cast<socklen_t>(length));
    break;
  case Value::MulticastInterface: {
    // Windows takes an address, or an interface index written as an address of the 0.x.x.x
    // block (network byte order).
    if (length < static_cast<int>(sizeof(in_addr)))
      return -WsaEfault;
    in_addr given{};
    std::memcpy(&given, value, sizeof given);
    // In host order the first byte of the address is on top. Bytes 0 0 0 3 give 3, so interface 3
    // is chosen by index; a first byte of 192 means a real interface address. All zeros gives
    // index 0, which restores the system's default choice.
    const uint32_t host = ntohl(given.s_addr);
    if ((host >> 24) == 0) {
      ip_mreqn request{};
      request.imr_ifindex = static_cast<int>(host);
      result = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request);
    } else {
      result = setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &given, sizeof given);
    }
    break;
  }
  }
  return result == 0 ? 0 : Fail(fd);
}

// The reverse of SetOption: reads the native value, converts it and stores it with its Windows
// size in *length, which holds the capacity on entry.
int GetOption(int fd, int level, int name, void *value, int *length)
{
  int error = 0;
  const OptionMap *option = FindOption(level, name, error);
  if (option == nullptr)
    return -error;
  if (value == nullptr || length == nullptr)
    return -WsaEfault;
  // Stores a 32-bit result, or fails without writing when the capacity is under four bytes.
  auto put32 = [&](int32_t v) {
    if (*length < static_cast<int>(sizeof v))
      return -WsaEfault;
    std::memcpy(value, &v, sizeof v);
    *length = sizeof v;
    return 0;
  };
  switch (option->value) {
  case Value::Ignored:
    return put32(0);
  case Value::Int:
  case Value::BufferSize:
  case Value::Error: {
    int v = 0;
    socklen_t size = sizeof v;
    if (getsockopt(fd, option->level, option->name, &v, &size) != 0)
      return Fail(fd);
    if (option->value == Value::BufferSize)
      v /= 2; // the native side reports twice what was set, for its own bookkeeping
    // A pending ECONNREFUSED is handed out as the positive 10061, since this is the option's value
    // and not the result of the call. Zero stays zero for no error; WsaFromErrno would turn it
    // into WsaEinval.
    if (option->value == Value::Error && v != 0)
      v = WsaFromErrno(v);
    return put32(v);
  }
  case Value::Millis: {
    timeval tv{};
    socklen_t size = sizeof tv;
    if (getsockopt(fd, option->level, option->name, &tv, &size) != 0)
      return Fail(fd);
    // 1 s and 500,000 µs come back as 1500; a fraction of a millisecond is dropped.
    return put32(static_cast<int32_t>(tv.tv_sec * 1000 + tv.tv_usec / 1000));
  }
  case Value::Linger:
  case Value::DontLinger: {
    linger native{};
    socklen_t size = sizeof native;
    if (getsockopt(fd, option->level, option->name, &native, &size) != 0)
      return Fail(fd);
    // Lingering switched off reads as 1, the reverse of the native field.
    if (option->value == Value::DontLinger)
      return put32(native.l_onoff ? 0 : 1);
    if (*length < static_cast<int>(2 * sizeof(uint16_t)))
      return -WsaEfault;
    const uint16_t fields[2] = {static_cast<uint16_t>(native.l_onoff ? 1 : 0),
                                static_cast<uint16_t>(native.l_linger)};
    std::memcpy(value, fields, sizeof fields);
    *length = sizeof fields;
    return 0;
  }
  case Value::Raw:
  case Value::MulticastInterface: {
    // A negative capacity is raised to 0, because as an unsigned socklen_t it would pass for a
    // huge buffer.
    socklen_t size = static_cast<socklen_t>(std::max(*length, 0));
    if (getsockopt(fd, option->level, option->name, value, &size) != 0)
      return Fail(fd);
    *length = static_cast<int>(size);
    return 0;
  }
  }
  return -WsaEinval;
}

// Returns 1 when the text was parsed and 0 when it is not a valid address, so here 0 is not
// success. The address buffer must hold 4 bytes for IPv4 or 16 for IPv6, as no size is passed.
int TextToAddress(int family, const char *text, void *address)
{
  const int native = NativeFamily(family);
  if (native != AF_INET && native != AF_INET6)
    return -WsaEafnosupport;
  if (text == nullptr || address == nullptr)
    return -WsaEfault;
  return inet_pton(native, text, address);
}

int AddressToText(int family, const void *address, char *text, size_t size)
{
  const int native = NativeFamily(family);
  if (native != AF_INET && native != AF_INET6)
    return -WsaEafnosupport;
  if (address == nullptr || text == nullptr)
    return -ErrorInvalidParameter;
  // socklen_t is 32 bits wide, so without the cap a size of 4294967296 would be cast to 0 and the
  // call would fail despite ample room.
  if (size > static_cast<size_t>(INT_MAX))
    size = INT_MAX;
  // A buffer too short for the text makes inet_ntop fail, which is returned as -87.
  return inet_ntop(native, address, text, static_cast<socklen_t>(size)) != nullptr ? 0
                                                                                   : -ErrorInvalidParameter;
}

} // namespace aur::net::bsd
