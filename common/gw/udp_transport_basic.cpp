/*
 * Carries datagrams over one UDP socket whose handle in m_socket is the shared state: while it is
 * INVALID_SOCKET, receives, sends and waits return false at once. Open and OpenBound both get the
 * socket from CreateSocket and undo it with Close when a later step fails. Recv and Send serve the
 * connected peer, while RecvFrom and SendTo name the other side on each call, as a bound socket
 * needs.
 */
#include "gw/udp_transport_basic.h"

#include "winsock2.h"

#include <climits>

namespace aur {

// The header keeps the handle as a uintptr_t, with all bits set for closed; equal sizes let
// INVALID_SOCKET and real handles pass through unchanged.
static_assert(sizeof(SOCKET) == sizeof(uintptr_t));

CUDPTransportBasic::CUDPTransportBasic()
{
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

CUDPTransportBasic::~CUDPTransportBasic()
{
  // Windows frees the sockets of a process at its last clean-up; here an open socket would
  // outlive its only owner.
  Close();
  // Winsock counts start-ups per process, so this gives back one count; it follows Close, which
  // still needs Winsock running.
  WSACleanup();
}

bool CUDPTransportBasic::CreateSocket(SOCKADDR_IN6 &target)
{
  const SOCKET s = socket(m_address.family, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET)
    return false;
  // Stored before the address is converted, so that Close can free it if that fails.
  m_socket = s;
  if (!m_address.ToSockAddrIn6(&target)) {
    Close();
    return false;
  }
  return true;
}

bool CUDPTransportBasic::Open()
{
  if (m_socket != INVALID_SOCKET)
    return true;
  SOCKADDR_IN6 target{};
  if (!CreateSocket(target))
    return false;
  // For UDP this sends nothing: it fixes the peer, so success does not show that a gateway is
  // there, and datagrams from other sources are not received.
  if (connect(m_socket, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
    Close();
    return false;
  }
  return true;
}

bool CUDPTransportBasic::OpenBound()
{
  if (m_socket != INVALID_SOCKET)
    return true;
  SOCKADDR_IN6 local{};
  if (!CreateSocket(local))
    return false;
  if (bind(m_socket, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    Close();
    return false;
  }
  SOCKADDR_IN6 bound{};
  int length = sizeof bound;
  // Turns a stored port 0 into the real one; if the query fails, the socket stays bound and the
  // address unchanged.
  if (getsockname(m_socket, reinterpret_cast<sockaddr *>(&bound), &length) == 0)
    m_address.FromSockAddr(reinterpret_cast<const sockaddr *>(&bound));
  return true;
}

bool CUDPTransportBasic::Close()
{
  if (m_socket == INVALID_SOCKET)
    return true;
  // The exchange hands the handle to one caller, so two threads closing together close it once.
  const SOCKET s = m_socket.exchange(INVALID_SOCKET);
  shutdown(s, SD_BOTH);
  closesocket(s);
  return true;
}

bool CUDPTransportBasic::Recv(uint8_t *buffer, int32_t capacity, uint32_t *received)
{
  if (received != nullptr)
    *received = 0;
  if (m_socket == INVALID_SOCKET || capacity < 0)
    return false;
  int n = recv(m_socket, reinterpret_cast<char *>(buffer), capacity, 0);
  // A datagram longer than the buffer: its front is there, and answers at its front are good.
  if (n < 0 && WSAGetLastError() == WSAEMSGSIZE)
    n = capacity;
  if (n < 0)
    return false;
  // An empty datagram gives 0 here and still returns true.
  if (received != nullptr)
    *received = static_cast<uint32_t>(n);
  return true;
}

bool CUDPTransportBasic::Send(const uint8_t *data, uint32_t length)
{
  if (m_socket == INVALID_SOCKET || length > static_cast<uint32_t>(INT_MAX))
    return false;
  uint32_t offset = 0;
  // Runs once even for length 0, which sends an empty datagram: n and offset are then 0 and the
  // loop ends.
  do {
    const int n =
        send(m_socket, reinterpret_cast<const char *>(data) + offset, static_cast<int>(length - offset), 0);
    // A call that takes nothing of a non-empty rest would never finish.
    if (n < 0 || (n == 0 && offset < length))
      return false;
    offset += static_cast<uint32_t>(n);
  } while (offset < length);
  return true;
}

bool CUDPTransportBasic::WaitReadable(uint32_t milliseconds)
{
  if (m_socket == INVALID_SOCKET)
    return false;
  fd_set readable{};
  FD_ZERO(&readable);
  FD_SET(m_socket, &readable);
  // Seconds and microseconds kept apart: a microsecond field of a second or more is not a
  // valid time value everywhere.
  timeval limit{static_cast<LONG>(milliseconds / 1000), static_cast<LONG>((milliseconds % 1000) * 1000)};
  // 2500 ms waits as 2 s and 500000 µs; a timeout (0) and an error (negative) both give false.
  return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

bool CUDPTransportBasic::SetAddress(const CIPAddress &address)
{
  if (&address == &m_address || address == m_address)
    return false;
  m_address = address;
  return true;
}

bool CUDPTransportBasic::RecvFrom(uint8_t *buffer, int32_t capacity, uint32_t *received, CIPAddress *sender)
{
  if (received != nullptr)
    *received = 0;
  if (m_socket == INVALID_SOCKET || capacity < 0)
    return false;
  SOCKADDR_IN6 source{};
  int length = sizeof source;
  int n = recvfrom(m_socket, reinterpret_cast<char *>(buffer), capacity, 0,
                   reinterpret_cast<sockaddr *>(&source), &length);
  if (n < 0 && WSAGetLastError() == WSAEMSGSIZE)
    n = capacity;
  if (n < 0)
    return false;
  if (received != nullptr)
    *received = static_cast<uint32_t>(n);
  if (sender != nullptr)
    sender->FromSockAddr(reinterpret_cast<const sockaddr *>(&source));
  return true;
}

bool CUDPTransportBasic::SendTo(const uint8_t *data, uint32_t length, const CIPAddress &destination)
{
  SOCKADDR_IN6 target{};
  // sendto takes its length as an int, so more than INT_MAX would turn negative.
  if (!destination.ToSockAddrIn6(&target) || m_socket == INVALID_SOCKET ||
      length > static_cast<uint32_t>(INT_MAX))
    return false;
  uint32_t offset = 0;
  do {
    const int n =
        sendto(m_socket, reinterpret_cast<const char *>(data) + offset, static_cast<int>(length - offset), 0,
               reinterpret_cast<const sockaddr *>(&target), sizeof target);
    if (n < 0 || (n == 0 && offset < length))
      return false;
    offset += static_cast<uint32_t>(n);
  } while (offset < length);
  return true;
}

} // namespace aur
