// The engine's socket layer on Winsock: the multicast sockets on port 5353, the unicast
// sockets, group membership, and datagrams sent through a chosen interface and received with
// the interface, destination and TTL or hop limit they came with.
#include "discovery/engine_host.h"
#include "discovery/engine_records.h"
#include "mswsock.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <atomic>
#include <avahi-core/log.h>
#include <cstring>

namespace {

using aur::discovery::engine::SocketErrorText;

constexpr USHORT kMdnsPort = 5353;
constexpr const char *kGroupIpv4 = "224.0.0.251";
constexpr const char *kGroupIpv6 = "ff02::fb";
// Capacity for the ancillary data of one datagram. Both receive functions put a buffer of this
// size on their stack, and Receive tells Winsock the same size.
constexpr ULONG kControlSize = 1024;

// Shared by every engine of the process.
std::atomic<LPFN_WSARECVMSG> g_recvMsg{nullptr};
// One latch per address family: a failed send sets it and a successful send clears it, so Send
// logs an error once per run of failures, not once per packet.
std::atomic<int> g_sendFailedIpv4{0};
std::atomic<int> g_sendFailedIpv6{0};

SOCKADDR_IN GroupAddressIpv4()
{
  SOCKADDR_IN sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kMdnsPort);
  inet_pton(AF_INET, kGroupIpv4, &sa.sin_addr);
  return sa;
}

SOCKADDR_IN6 GroupAddressIpv6()
{
  SOCKADDR_IN6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(kMdnsPort);
  inet_pton(AF_INET6, kGroupIpv6, &sa.sin6_addr);
  return sa;
}

SOCKADDR_IN AddressIpv4(const AvahiIPv4Address *a, uint16_t port)
{
  SOCKADDR_IN sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  // The address bytes are already in network order and are copied as they are, whereas the port
  // arrives in host order and needs htons.
  std::memcpy(&sa.sin_addr, &a->address, 4);
  return sa;
}

SOCKADDR_IN6 AddressIpv6(const AvahiIPv6Address *a, uint16_t port)
{
  SOCKADDR_IN6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(port);
  std::memcpy(&sa.sin6_addr, a->address, 16);
  return sa;
}

// The engine carries sockets as int, so a negative value stands for no socket. INVALID_SOCKET has
// all bits set and becomes -1 here, which returns 0 without a call to closesocket.
int CloseIfOpen(SOCKET s)
{
  if (static_cast<int>(s) < 0)
    return 0;
  return closesocket(s);
}

// Shared failure exit of the open functions: it closes the partly configured socket and supplies
// the -1 they return. Log the Winsock error before calling it, because closesocket may replace
// that error.
int Fatal(SOCKET s)
{
  CloseIfOpen(s);
  return -1;
}

bool SetInt(SOCKET s, int level, int name, int value)
{
  return setsockopt(s, level, name, reinterpret_cast<const char *>(&value), sizeof value) == 0;
}

// Sets the option; on failure warns with the text and reports false.
bool Option(SOCKET s, int level, int name, int value, const char *what)
{
  if (SetInt(s, level, name, value))
    return true;
  avahi_log_warn("%s failed: %s", what, SocketErrorText());
  return false;
}

// Without this mode a receive on a socket with nothing queued would block the calling thread.
bool NonBlocking(SOCKET s)
{
  u_long on = 1;
  if (ioctlsocket(s, FIONBIO, &on) == 0)
    return true;
  avahi_log_warn("NBIO failed: %s", SocketErrorText());
  return false;
}

bool Reuse(SOCKET s)
{
  return Option(s, SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");
}

// Binds port 5353 shared with other mDNS stacks that allow it. 0 or -1.
int SharedBind(SOCKET s, const sockaddr *address, int length)
{
  // SO_REUSEADDR has to be in place before bind, otherwise the port cannot be shared with another
  // stack.
  if (!Reuse(s))
    return -1;
  // If setting the option again fails, the result is -1 although the socket is bound. The callers
  // then close it through Fatal.
  if (bind(s, address, length) == 0)
    return Reuse(s) ? 0 : -1;
  // Only an address already in use earns the one further attempt. Other errors, and a second
  // failed bind, end at the warning below.
  if (WSAGetLastError() == WSAEADDRINUSE) {
    avahi_log_warn(
        "*** WARNING: Detected another %s mDNS stack running on this host. This makes mDNS unreliable "
        "and is thus not recommended. ***",
        address->sa_family == AF_INET ? "IPv4" : "IPv6");
    if (!Reuse(s))
      return -1;
    if (bind(s, address, length) == 0)
      return 0;
  }
  avahi_log_warn("bind() failed: %s", SocketErrorText());
  return -1;
}

// A nonzero noReuse leaves SO_REUSEADDR off and binds just once, returning -1 on failure without
// writing a log line. Zero takes the shared path, which logs its own failures.
int Bind(SOCKET s, const sockaddr *address, int length, int noReuse)
{
  if (noReuse)
    return bind(s, address, length) == 0 ? 0 : -1;
  return SharedBind(s, address, length);
}

SOCKET OpenSocket(int family)
{
  SOCKET s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET)
    avahi_log_warn("socket() failed: %s", SocketErrorText());
  return s;
}

// WSARecvMsg, fetched once for the process; none (and asked again next time) when the socket
// does not offer it.
int ReceiveMessage(SOCKET s, LPWSAMSG message, DWORD *received)
{
  // The acquire load pairs with the release store below. Threads that find the pointer empty at
  // the same time each ask Winsock and store what they get, so no lock is needed.
  LPFN_WSARECVMSG function = g_recvMsg.load(std::memory_order_acquire);
  if (function == nullptr) {
    GUID id = WSAID_WSARECVMSG;
    DWORD returned = 0;
    // WSARecvMsg is a Winsock extension, so its address has to be requested at run time through an
    // open socket.
    if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function, &returned,
                 nullptr, nullptr) != 0) {
      g_recvMsg.store(nullptr, std::memory_order_release);
      return -1;
    }
    g_recvMsg.store(function, std::memory_order_release);
  }
  // With no overlapped structure and no completion routine the call finishes before it returns, so
  // the received count can be read at once.
  return function(s, message, received, nullptr, nullptr);
}

// The packet holding the next datagram, with the sender in name; none on failure.
AvahiDnsPacket *Receive(SOCKET s, sockaddr *name, int nameLength, WSAMSG &message, char *control)
{
  // FIONREAD reports the bytes waiting, which is enough room for the next datagram. A count of
  // zero does not end the function: a packet is still allocated and the receive call decides the
  // outcome.
  u_long pending = 0;
  if (ioctlsocket(s, FIONREAD, &pending) != 0) {
    avahi_log_warn("ioctl(): %s", SocketErrorText());
    return nullptr;
  }
  // A count of 0x80000000 or more turns negative as a 32-bit signed value and is refused before it
  // can size an allocation.
  if (static_cast<long>(static_cast<int32_t>(pending)) < 0) {
    avahi_log_warn("FIONREAD returned negative value.");
    return nullptr;
  }
  AvahiDnsPacket *p = avahi_dns_packet_new(static_cast<unsigned>(pending) + AVAHI_DNS_PACKET_EXTRA_SIZE);
  // The length comes from max_size, not from the pending count, so Winsock is bound by what the
  // packet can hold. The buffer descriptor is a local, so after the return callers may use the
  // message for its control data but must not follow lpBuffers.
  WSABUF buffer{static_cast<ULONG>(p->max_size), reinterpret_cast<CHAR *>(AVAHI_DNS_PACKET_DATA(p))};
  message = WSAMSG{};
  message.name = name;
  message.namelen = nameLength;
  message.lpBuffers = &buffer;
  message.dwBufferCount = 1;
  // The length goes in as the capacity and comes back as the bytes filled in. WalkControl relies
  // on that updated value to know where the control messages end.
  message.Control = {kControlSize, control};
  message.dwFlags = 0;
  DWORD received = 0;
  if (ReceiveMessage(s, &message, &received) != 0) {
    avahi_log_warn("recvmsg(): %s. expected at least %d bytes, got %d", SocketErrorText(),
                   static_cast<int>(pending), static_cast<int>(received));
    // The caller gets no pointer on this path, so the packet has to be freed here. On success it
    // passes to the caller, who must free it.
    avahi_dns_packet_free(p);
    return nullptr;
  }
  // Sets the packet's length to what arrived, which can be less than the space allocated for it.
  p->size = received;
  return p;
}

// Offers each control message of the given protocol level to take and passes over other levels
// silently. When take returns false the type is unknown to it, which costs a warning but does not
// stop the walk.
template <typename Take> void WalkControl(WSAMSG &message, int level, Take take)
{
  for (LPWSACMSGHDR c = WSA_CMSG_FIRSTHDR(&message); c != nullptr; c = WSA_CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != level)
      continue;
    if (!take(c->cmsg_type, WSA_CMSG_DATA(c)))
      avahi_log_warn("Unhandled cmsg_type : %d", c->cmsg_type);
  }
}

int Send(SOCKET s, AvahiDnsPacket *p, const sockaddr *to, int toLength, std::atomic<int> &failed)
{
  WSABUF buffer{static_cast<ULONG>(p->size), reinterpret_cast<CHAR *>(AVAHI_DNS_PACKET_DATA(p))};
  DWORD sent = 0;
  if (WSASendTo(s, &buffer, 1, &sent, 0, to, toLength, nullptr, nullptr) == 0) {
    failed.store(0);
    return 0;
  }
  // The exchange sets the latch and tells whether it was clear before. Three failures in a row
  // therefore log one error, and the next success arms the message again.
  if (failed.exchange(1) == 0)
    avahi_log_error("Send failed: Please check your antivirus and firewall settings.");
  return -1;
}

} // namespace

extern "C" {

// Opens the IPv4 multicast socket. Each option here is required, so the first one that fails
// closes the socket and gives -1.
int avahi_open_socket_ipv4(int no_reuse)
{
  SOCKET s = OpenSocket(AF_INET);
  if (s == INVALID_SOCKET)
    return -1;
  // Multicast DNS sends with a TTL of 255, for unicast replies as well as for the group, hence
  // both TTL options. Loopback lets programs on this host hear each other's multicasts.
  if (!Option(s, IPPROTO_IP, IP_MULTICAST_TTL, 255, "IP_MULTICAST_TTL") ||
      !Option(s, IPPROTO_IP, IP_TTL, 255, "IP_TTL") ||
      !Option(s, IPPROTO_IP, IP_MULTICAST_LOOP, 1, "IP_MULTICAST_LOOP"))
    return Fatal(s);
  // The zeroed address means all local interfaces. Membership and the outgoing interface are
  // chosen later, per join and per send.
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kMdnsPort);
  if (Bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local, no_reuse) != 0)
    return Fatal(s);
  // Makes Winsock attach the arrival interface and destination address to each datagram.
  // avahi_recv_dns_packet_ipv4 reads them from the control data.
  if (!Option(s, IPPROTO_IP, IP_PKTINFO, 1, "IP_PKTINFO") || !NonBlocking(s))
    return Fatal(s);
  return static_cast<int>(s);
}

int avahi_open_socket_ipv6(int no_reuse)
{
  SOCKET s = OpenSocket(AF_INET6);
  if (s == INVALID_SOCKET)
    return -1;
  // The result is ignored here and for the two other optional settings below: a failure is logged
  // and the socket stays in use. The unicast hop limit, by contrast, is required.
  Option(s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255, "IP_MULTICAST_TTL");
  if (!Option(s, IPPROTO_IPV6, IPV6_UNICAST_HOPS, 255, "IP_TTL"))
    return Fatal(s);
  // Has to precede bind. It keeps IPv4 traffic off this socket, so the IPv4 socket can hold port
  // 5353 beside it.
  if (aur::discovery::engine::IsVistaOrLater())
    Option(s, IPPROTO_IPV6, IPV6_V6ONLY, 1, "IPV6_V6ONLY");
  Option(s, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1, "IP_MULTICAST_LOOP");
  SOCKADDR_IN6 local{};
  local.sin6_family = AF_INET6;
  local.sin6_port = htons(kMdnsPort);
  if (Bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local, no_reuse) != 0)
    return Fatal(s);
  // These two options supply the interface, destination and hop limit that
  // avahi_recv_dns_packet_ipv6 looks for.
  if (!Option(s, IPPROTO_IPV6, IPV6_PKTINFO, 1, "IPV6_PKTINFO") ||
      !Option(s, IPPROTO_IPV6, IPV6_HOPLIMIT, 1, "IPV6_HOPLIMIT") || !NonBlocking(s))
    return Fatal(s);
  return static_cast<int>(s);
}

int avahi_open_unicast_socket_ipv4(void)
{
  SOCKET s = OpenSocket(AF_INET);
  if (s == INVALID_SOCKET)
    return -1;
  // The port stays zero, so bind picks a free one. Nothing is shared, and SO_REUSEADDR and the
  // group options are not needed.
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  if (bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    avahi_log_warn("bind() failed: %s", SocketErrorText());
    return Fatal(s);
  }
  if (!Option(s, IPPROTO_IP, IP_PKTINFO, 1, "IP_PKTINFO") || !NonBlocking(s))
    return Fatal(s);
  return static_cast<int>(s);
}

int avahi_open_unicast_socket_ipv6(void)
{
  SOCKET s = OpenSocket(AF_INET6);
  if (s == INVALID_SOCKET)
    return -1;
  if (aur::discovery::engine::IsVistaOrLater())
    Option(s, IPPROTO_IPV6, IPV6_V6ONLY, 1, "IPV6_V6ONLY");
  // As in the IPv4 variant, a zero port lets the system choose, and a failed bind closes the
  // socket.
  SOCKADDR_IN6 local{};
  local.sin6_family = AF_INET6;
  if (bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    avahi_log_warn("bind() failed: %s", SocketErrorText());
    return Fatal(s);
  }
  if (!Option(s, IPPROTO_IPV6, IPV6_PKTINFO, 1, "IPV6_PKTINFO") ||
      !Option(s, IPPROTO_IPV6, IPV6_HOPLIMIT, 1, "IPV6_HOPLIMIT") || !NonBlocking(s))
    return Fatal(s);
  return static_cast<int>(s);
}

int avahi_mdns_mcast_join_ipv4(int fd, const AvahiIPv4Address *local_address, int, int join)
{
  IP_MREQ request{};
  inet_pton(AF_INET, kGroupIpv4, &request.imr_multiaddr);
  // IPv4 membership names the interface by its local address, so the index parameter is unused.
  std::memcpy(&request.imr_interface, &local_address->address, 4);
  const SOCKET s = static_cast<SOCKET>(fd);
  // A membership left from before would make the add fail, so it is dropped first. The result is
  // ignored because there is often nothing to drop.
  if (join)
    setsockopt(s, IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char *>(&request), sizeof request);
  if (setsockopt(s, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP,
                 reinterpret_cast<const char *>(&request), sizeof request) != 0) {
    avahi_log_warn("%s failed: %s", join ? "IP_ADD_MEMBERSHIP" : "IP_DROP_MEMBERSHIP", SocketErrorText());
    return -1;
  }
  return 0;
}

int avahi_mdns_mcast_join_ipv6(int fd, const AvahiIPv6Address *, int iface, int join)
{
  IPV6_MREQ request{};
  inet_pton(AF_INET6, kGroupIpv6, &request.ipv6mr_multiaddr);
  // IPv6 membership names the interface by index, so here the local address is the unused
  // parameter. The drop before the add serves the same purpose as for IPv4.
  request.ipv6mr_interface = static_cast<ULONG>(iface);
  const SOCKET s = static_cast<SOCKET>(fd);
  if (join)
    setsockopt(s, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, reinterpret_cast<const char *>(&request),
               sizeof request);
  if (setsockopt(s, IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP,
                 reinterpret_cast<const char *>(&request), sizeof request) != 0) {
    avahi_log_warn("%s failed: %s", join ? "IP_ADD_MEMBERSHIP" : "IP_DROP_MEMBERSHIP", SocketErrorText());
    return -1;
  }
  return 0;
}

int avahi_send_dns_packet_ipv4(int fd, AvahiIfIndex iface, AvahiDnsPacket *p, const AvahiIPv4Address *,
                               const AvahiIPv4Address *dst_address, uint16_t dst_port)
{
  const SOCKET s = static_cast<SOCKET>(fd);
  // Without a destination the packet goes to the multicast group on port 5353, and dst_port is
  // ignored.
  const SOCKADDR_IN to = dst_address ? AddressIpv4(dst_address, dst_port) : GroupAddressIpv4();
  // The interface as an index written as an address of the 0.x.x.x block.
  const ULONG index = htonl(static_cast<ULONG>(iface));
  // The index is in network order, so interface 7 becomes 0.0.0.7. The setting stays on the
  // socket, so it is renewed before each send, and another send on the same socket must not come
  // between the two calls. A failure is logged and the packet is still sent.
  if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&index), sizeof index) != 0)
    avahi_log_warn("IP_MULTICAST_IF failed: %s", SocketErrorText());
  return Send(s, p, reinterpret_cast<const sockaddr *>(&to), sizeof to, g_sendFailedIpv4);
}

int avahi_send_dns_packet_ipv6(int fd, AvahiIfIndex iface, AvahiDnsPacket *p, const AvahiIPv6Address *,
                               const AvahiIPv6Address *dst_address, uint16_t dst_port)
{
  const SOCKET s = static_cast<SOCKET>(fd);
  const SOCKADDR_IN6 to = dst_address ? AddressIpv6(dst_address, dst_port) : GroupAddressIpv6();
  // Unlike the IPv4 option, this one takes the index in host order, so no htonl is applied.
  if (!SetInt(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, iface))
    avahi_log_warn("IP_MULTICAST_IF failed: %s", SocketErrorText());
  return Send(s, p, reinterpret_cast<const sockaddr *>(&to), sizeof to, g_sendFailedIpv6);
}

AvahiDnsPacket *avahi_recv_dns_packet_ipv4(int fd, AvahiIPv4Address *ret_src_address, uint16_t *ret_src_port,
                                           AvahiIPv4Address *ret_dst_address, AvahiIfIndex *ret_iface,
                                           uint8_t *ret_ttl)
{
  SOCKADDR_IN from{};
  WSAMSG message;
  alignas(WSACMSGHDR) char control[kControlSize];
  AvahiDnsPacket *p =
      Receive(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr *>(&from), sizeof from, message, control);
  if (p == nullptr)
    return nullptr;
  if (ret_src_port)
    *ret_src_port = ntohs(from.sin_port);
  if (ret_src_address)
    std::memcpy(&ret_src_address->address, &from.sin_addr, 4);
  // These defaults hold unless a control message replaces them: 255 for the TTL and -1 for an
  // unspecified interface. The destination has no default, so without packet information the
  // caller's variable keeps its old content.
  if (ret_ttl)
    *ret_ttl = 255;
  if (ret_iface)
    *ret_iface = -1;
  WalkControl(message, IPPROTO_IP, [&](int type, const unsigned char *data) {
    if (type == IP_TTL) {
      if (ret_ttl)
        *ret_ttl = data[0];
    } else if (type == IP_PKTINFO) {
      IN_PKTINFO info;
      // Copied instead of read through a cast pointer, so the alignment of the control data does
      // not matter.
      std::memcpy(&info, data, sizeof info);
      if (ret_iface)
        *ret_iface = static_cast<AvahiIfIndex>(info.ipi_ifindex);
      if (ret_dst_address)
        std::memcpy(&ret_dst_address->address, &info.ipi_addr, 4);
    } else {
      return false;
    }
    return true;
  });
  return p;
}

AvahiDnsPacket *avahi_recv_dns_packet_ipv6(int fd, AvahiIPv6Address *ret_src_address, uint16_t *ret_src_port,
                                           AvahiIPv6Address *ret_dst_address, AvahiIfIndex *ret_iface,
                                           uint8_t *ret_ttl)
{
  SOCKADDR_IN6 from{};
  WSAMSG message;
  alignas(WSACMSGHDR) char control[kControlSize];
  AvahiDnsPacket *p =
      Receive(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr *>(&from), sizeof from, message, control);
  if (p == nullptr)
    return nullptr;
  if (ret_src_port)
    *ret_src_port = ntohs(from.sin6_port);
  // Only the 16 address bytes are passed on, not the scope id. For a link-local sender, ret_iface
  // is what tells the link.
  if (ret_src_address)
    std::memcpy(ret_src_address->address, &from.sin6_addr, 16);
  if (ret_ttl)
    *ret_ttl = 255;
  if (ret_iface)
    *ret_iface = -1;
  WalkControl(message, IPPROTO_IPV6, [&](int type, const unsigned char *data) {
    if (type == IPV6_PKTINFO) {
      IN6_PKTINFO info;
      std::memcpy(&info, data, sizeof info);
      if (ret_iface)
        *ret_iface = static_cast<AvahiIfIndex>(info.ipi6_ifindex);
      if (ret_dst_address)
        std::memcpy(ret_dst_address->address, &info.ipi6_addr, 16);
    } else if (type == IPV6_HOPLIMIT) {
      if (ret_ttl)
        *ret_ttl = data[0];
    } else {
      return false;
    }
    return true;
  });
  return p;
}

} // extern "C"
