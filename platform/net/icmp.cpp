// The ICMP echo functions: handles that remember their address family, and the Windows reply
// records filled from one echo of icmp_echo.cpp.
#include "icmp_echo.h"
#include "icmpapi.h"
#include "platform/kernel/kernel_object.h"

#include <cstring>

namespace {

using aur::net::icmp::EchoOutcome;
using aur::net::icmp::EchoRequest;
using aur::net::icmp::EchoResult;

// The kernel object behind an ICMP handle. Its version, 4 or 6, is fixed at creation; 0 must stay
// unused, because VersionOf returns it for a handle it cannot resolve.
class CIcmpHandle final : public aur::platform::KernelObject
{
public:
  explicit CIcmpHandle(int version) : m_version(version) {}
  int Version() const { return m_version; }

private:
  int m_version;
};

HANDLE Create(int version)
{
  HANDLE handle = aur::platform::InsertHandle(std::make_shared<CIcmpHandle>(version));
  // A failed insertion gives null, which is turned into INVALID_HANDLE_VALUE, the value by which
  // the Windows ICMP create functions report failure.
  return handle ? handle : INVALID_HANDLE_VALUE;
}

// The handle's family, or 0 with the last error set.
int VersionOf(HANDLE handle)
{
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The shared pointer keeps the object alive while its version is read, even if another thread
  // closes the handle meanwhile.
  std::shared_ptr<CIcmpHandle> icmp = aur::platform::ReferenceHandle<CIcmpHandle>(handle);
  return icmp ? icmp->Version() : 0;
}

// The checks both sends share: a handle of the family, a synchronous call and room for the
// reply; false with the last error set.
bool CheckSend(HANDLE handle, int family, HANDLE event, PIO_APC_ROUTINE apc, LPVOID data, WORD size,
               LPVOID reply, DWORD replySize, DWORD recordSize)
{
  const int version = VersionOf(handle);
  if (version == 0)
    return false;
  if (version != family) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Echo blocks until a reply or the timeout, so completion through an event or an APC is refused
  // rather than ignored.
  if (event != nullptr || apc != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  if (reply == nullptr || (data == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The two size errors are told apart: a buffer smaller than the bare record fails here, one that
  // holds the record but not the rest fails below. With 32 bytes of data the buffer needs the
  // record plus 40 bytes. Passing this check also keeps the subtraction of the record size in Send
  // from wrapping.
  if (replySize < recordSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // Room for the record, the echoed data and an ICMP error's 8 bytes, as Windows asks.
  if (replySize < recordSize + size + 8) {
    SetLastError(IP_BUF_TOO_SMALL);
    return false;
  }
  return true;
}

// Missing options and a TTL of 0 give the same result, 0, for which Echo leaves the system's hop
// limit in place.
int HopLimit(const IP_OPTION_INFORMATION *options)
{
  return options ? options->Ttl : 0;
}

// Meant for an echo that brought no reply. The errno in the result is not passed on: whatever is
// neither a timeout nor a missing route becomes IP_GENERAL_FAILURE.
DWORD ErrorOf(const EchoResult &result)
{
  if (result.outcome == EchoOutcome::TimedOut)
    return IP_REQ_TIMED_OUT;
  return result.outcome == EchoOutcome::Unreachable ? IP_DEST_HOST_UNREACHABLE : IP_GENERAL_FAILURE;
}

// The request's common fields, then one echo into the buffer after a TReply record, which is
// zeroed; false, with the record's status and the last error set, when no reply came.
template <class TReply>
bool Send(EchoRequest &request, LPVOID data, WORD size, const IP_OPTION_INFORMATION *options, DWORD timeout,
          LPVOID buffer, DWORD bufferSize, EchoResult &result)
{
  request.data = data;
  request.size = size;
  request.hopLimit = HopLimit(options);
  request.timeoutMs = timeout;
  auto *reply = static_cast<TReply *>(buffer);
  // Echo takes a 16-bit capacity, so the room is capped before the cast: 70000 bytes become 65535,
  // where a plain cast would leave 4464.
  const DWORD room = bufferSize - sizeof(TReply);
  // The reply data land directly behind the record, which is why IcmpSendEcho2 can point Data at
  // reply + 1 without copying.
  result = aur::net::icmp::Echo(request, reply + 1, static_cast<uint16_t>(room > 0xFFFF ? 0xFFFF : room));
  std::memset(reply, 0, sizeof *reply);
  if (result.outcome == EchoOutcome::Reply)
    return true;
  // The status is kept in the record as well as in the last error, so that a later call of the
  // matching parse function reports the same failure from the buffer alone.
  reply->Status = ErrorOf(result);
  SetLastError(reply->Status);
  return false;
}

} // namespace

extern "C" {

HANDLE WINAPI IcmpCreateFile(VOID)
{
  return Create(4);
}

HANDLE WINAPI Icmp6CreateFile(VOID)
{
  return Create(6);
}

BOOL WINAPI IcmpCloseHandle(HANDLE IcmpHandle)
{
  // A handle that VersionOf cannot resolve to an ICMP object is never passed to RemoveHandle, so
  // this function does not close it.
  if (VersionOf(IcmpHandle) == 0)
    return FALSE;
  return aur::platform::RemoveHandle(IcmpHandle) ? TRUE : FALSE;
}

// Returns the number of replies, 1 or 0. After CheckSend and Send have succeeded, the record is
// zeroed and the data are already in place, so only the record's fields remain to be filled.
DWORD WINAPI IcmpSendEcho2(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID,
                           IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize,
                           PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize,
                           DWORD Timeout)
{
  if (!CheckSend(IcmpHandle, 4, Event, ApcRoutine, RequestData, RequestSize, ReplyBuffer, ReplySize,
                 sizeof(ICMP_ECHO_REPLY)))
    return 0;
  EchoRequest request;
  request.version = 4;
  // The address is handed on as its bytes in memory, without a byte swap. Pointing at the
  // parameter is enough, since Echo is done before this function returns.
  request.destination = reinterpret_cast<const uint8_t *>(&DestinationAddress);
  EchoResult result;
  if (!Send<ICMP_ECHO_REPLY>(request, RequestData, RequestSize, RequestOptions, Timeout, ReplyBuffer,
                             ReplySize, result))
    return 0;
  auto *reply = static_cast<ICMP_ECHO_REPLY *>(ReplyBuffer);
  const DWORD room = ReplySize - sizeof(ICMP_ECHO_REPLY);
  std::memcpy(&reply->Address, result.from, 4);
  reply->Status = IP_SUCCESS;
  reply->RoundTripTime = result.roundTripMs;
  // Echo reports the full length of the reply data even when it copied less, so the size is
  // limited to what the buffer holds.
  reply->DataSize = static_cast<USHORT>(result.dataSize < room ? result.dataSize : room);
  // Reserved carries the reply count that IcmpParseReplies returns; the zeroed record of a failed
  // send therefore counts as none.
  reply->Reserved = 1;
  reply->Data = reply + 1;
  if (RequestOptions)
    reply->Options.Ttl = RequestOptions->Ttl;
  return 1;
}

DWORD WINAPI Icmp6SendEcho2(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID,
                            struct sockaddr_in6 *SourceAddress, struct sockaddr_in6 *DestinationAddress,
                            LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                            LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout)
{
  if (!CheckSend(IcmpHandle, 6, Event, ApcRoutine, RequestData, RequestSize, ReplyBuffer, ReplySize,
                 sizeof(ICMPV6_ECHO_REPLY)))
    return 0;
  // The destination is a pointer here, so it is checked before its address and scope are read.
  if (DestinationAddress == nullptr || DestinationAddress->sin6_family != AF_INET6) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EchoRequest request;
  request.version = 6;
  request.destination = reinterpret_cast<const uint8_t *>(&DestinationAddress->sin6_addr);
  request.scopeId = DestinationAddress->sin6_scope_id;
  // The source is optional. Echo treats an all-zero address like a missing one and leaves the
  // choice to the system.
  if (SourceAddress)
    request.source = reinterpret_cast<const uint8_t *>(&SourceAddress->sin6_addr);
  EchoResult result;
  if (!Send<ICMPV6_ECHO_REPLY>(request, RequestData, RequestSize, RequestOptions, Timeout, ReplyBuffer,
                               ReplySize, result))
    return 0;
  auto *reply = static_cast<ICMPV6_ECHO_REPLY *>(ReplyBuffer);
  std::memcpy(reply->Address.sin6_addr, result.from, 16);
  reply->Address.sin6_scope_id = result.fromScope;
  reply->Status = IP_SUCCESS;
  reply->RoundTripTime = result.roundTripMs;
  return 1;
}

DWORD WINAPI IcmpParseReplies(LPVOID ReplyBuffer, DWORD ReplySize)
{
  if (ReplyBuffer == nullptr || ReplySize < sizeof(ICMP_ECHO_REPLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto *reply = static_cast<const ICMP_ECHO_REPLY *>(ReplyBuffer);
  // A count of 0 means the send failed, and its status becomes the last error. If the record holds
  // no status either, a general failure is reported so that the caller does not see success as the
  // reason.
  if (reply->Reserved == 0)
    SetLastError(reply->Status ? reply->Status : IP_GENERAL_FAILURE);
  return reply->Reserved;
}

DWORD WINAPI Icmp6ParseReplies(LPVOID ReplyBuffer, DWORD ReplySize)
{
  if (ReplyBuffer == nullptr || ReplySize < sizeof(ICMPV6_ECHO_REPLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto *reply = static_cast<const ICMPV6_ECHO_REPLY *>(ReplyBuffer);
  // This record is judged by its status, not by a count: success and an expired hop limit both
  // count as one reply, anything else becomes the last error.
  if (reply->Status == IP_SUCCESS || reply->Status == IP_TTL_EXPIRED_TRANSIT)
    return 1;
  SetLastError(reply->Status);
  return 0;
}

} // extern "C"
