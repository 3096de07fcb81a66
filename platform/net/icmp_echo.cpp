/*
 * Sends one ICMP or ICMPv6 echo request and waits on the calling thread for the matching reply.
 * Echo opens a socket for the call, builds the packet by hand, sends it and then reads packets
 * until one matches or the deadline passes. Whether the socket is raw decides how a received
 * packet is parsed and matched. The sequence counter is the one state shared between calls, so
 * concurrent echoes draw different numbers until it wraps.
 */
#include "icmp_echo.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace aur::net::icmp {

namespace {

constexpr uint8_t kEchoRequest4 = 8;
constexpr uint8_t kEchoReply4 = 0;
constexpr uint8_t kEchoRequest6 = 128;
constexpr uint8_t kEchoReply6 = 129;
// Type, code, a 2-byte checksum, a 2-byte identifier and a 2-byte sequence, the same layout for
// both versions.
constexpr size_t kHeader = 8;

std::atomic<uint16_t> g_sequence{1};

// Owns the descriptor, so that each return path of Echo closes it. A negative descriptor is
// allowed and not closed; copying is deleted because two owners would close the same number twice.
class Socket
{
public:
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int fd() const { return m_fd; }

private:
  int m_fd;
};

// The Internet checksum: the one's complement of the sum of big-endian 16-bit words. The packet's
// checksum field must still be zero. Example: 08 00 00 00 12 34 00 01 sums to 0x1A35 and gives
// 0xE5CA.
uint16_t Checksum(const uint8_t *data, size_t size)
{
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2)
    sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (size & 1)
    sum += static_cast<uint32_t>(data[size - 1] << 8);
  // Carries above 16 bits are added back in until none is left: 0x1FFFE becomes 0xFFFF.
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// A ping socket when the system grants one, else a raw socket; raw tells which.
int OpenSocket(int version, bool &raw)
{
  const int family = version == 6 ? AF_INET6 : AF_INET;
  const int protocol = version == 6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
  raw = false;
  if (fd >= 0)
    return fd;
  // Only a refused or unsupported ping socket leads to the raw attempt; other errors, such as
  // running out of descriptors, are returned with errno intact for Echo.
  if (errno != EACCES && errno != EPERM && errno != EPROTONOSUPPORT)
    return -1;
  raw = true;
  return ::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
}

bool AllZero(const uint8_t *bytes, size_t size)
{
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0)
      return false;
  return true;
}

} // namespace

// The result starts out as Failed, so the early returns need to set just the error. At most
// capacity bytes are written to replyData, and only for a matching reply.
EchoResult Echo(const EchoRequest &request, void *replyData, uint16_t capacity)
{
  EchoResult result;
  const bool v6 = request.version == 6;
  bool raw = false;
  Socket s(OpenSocket(request.version, raw));
  if (s.fd() < 0) {
    result.error = errno;
    return result;
  }
  if (request.hopLimit > 0) {
    const int hops = request.hopLimit;
    if (v6)
      ::setsockopt(s.fd(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops);
    else
      ::setsockopt(s.fd(), IPPROTO_IP, IP_TTL, &hops, sizeof hops);
  }

  sockaddr_storage to{};
  socklen_t toLength = 0;
  if (v6) {
    auto *a = reinterpret_cast<sockaddr_in6 *>(&to);
    a->sin6_family = AF_INET6;
    std::memcpy(&a->sin6_addr, request.destination, 16);
    a->sin6_scope_id = request.scopeId;
    toLength = sizeof *a;
    if (request.source && !AllZero(request.source, 16)) {
      sockaddr_in6 from{};
      from.sin6_family = AF_INET6;
      std::memcpy(&from.sin6_addr, request.source, 16);
      // The source gets the destination's scope, as a link-local address cannot be bound without
      // an interface.
      from.sin6_scope_id = request.scopeId;
      if (::bind(s.fd(), reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
        result.error = errno;
        return result;
      }
    }
  } else {
    auto *a = reinterpret_cast<sockaddr_in *>(&to);
    a->sin_family = AF_INET;
    std::memcpy(&a->sin_addr, request.destination, 4);
    toLength = sizeof *a;
  }

  // A ping socket gets its identifier from the system and sees only its own replies; a raw
  // socket sees every ICMP packet and matches identifier and sequence itself.
  const uint16_t id = static_cast<uint16_t>(::getpid() ^ reinterpret_cast<uintptr_t>(&result));
  const uint16_t sequence = g_sequence.fetch_add(1);
  // The vector starts zeroed, which leaves the code at 0 and the checksum field at 0, as Checksum
  // needs.
  std::vector<uint8_t> packet(kHeader + request.size);
  packet[0] = v6 ? kEchoRequest6 : kEchoRequest4;
  packet[4] = static_cast<uint8_t>(id >> 8);
  packet[5] = static_cast<uint8_t>(id);
  packet[6] = static_cast<uint8_t>(sequence >> 8);
  packet[7] = static_cast<uint8_t>(sequence);
  if (request.size)
    std::memcpy(packet.data() + kHeader, request.data, request.size);
  // For ICMPv6 the kernel fills in the checksum, which also covers the IP addresses.
  if (!v6) {
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
  }

  const auto start = std::chrono::steady_clock::now();
  // One deadline covers the whole wait, so packets that do not match cannot prolong it.
  const auto deadline = start + std::chrono::milliseconds(request.timeoutMs);
  if (::sendto(s.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), toLength) < 0) {
    result.error = errno;
    if (errno == ENETUNREACH || errno == EHOSTUNREACH)
      result.outcome = EchoOutcome::Unreachable;
    return result;
  }

  std::vector<uint8_t> buffer(65536);
  for (;;) {
    // Rounded down to whole milliseconds: less than one left counts as expired, and a timeout of 0
    // ends without polling.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd item{s.fd(), POLLIN, 0};
    const int ready = ::poll(&item, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got =
        ::recvfrom(s.fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (got < 0)
      continue;
    const uint8_t *icmp = buffer.data();
    size_t size = static_cast<size_t>(got);
    if (raw && !v6) {
      // A raw IPv4 socket hands the IP header over too.
      const size_t headerLength = size ? static_cast<size_t>(icmp[0] & 0x0F) * 4 : 0;
      // The low four bits count 4-byte words: 0x45 gives 20 bytes, the smallest valid header. A
      // packet shorter than its header is dropped, or the subtraction below would wrap.
      if (headerLength < 20 || size < headerLength)
        continue;
      icmp += headerLength;
      size -= headerLength;
    }
    // The length is tested before the type is read. Other ICMP traffic is skipped, including the
    // request itself, which a raw socket can see when pinging the own host.
    if (size < kHeader || icmp[0] != (v6 ? kEchoReply6 : kEchoReply4))
      continue;
    const uint16_t replyId = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
    const uint16_t replySequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
    if (replySequence != sequence || (raw && replyId != id))
      continue;
    if (v6) {
      const auto *a = reinterpret_cast<const sockaddr_in6 *>(&from);
      std::memcpy(result.from, &a->sin6_addr, 16);
      result.fromScope = a->sin6_scope_id;
    } else {
      const auto *a = reinterpret_cast<const sockaddr_in *>(&from);
      std::memcpy(result.from, &a->sin_addr, 4);
    }
    const size_t dataSize = size - kHeader;
    result.dataSize = static_cast<uint16_t>(dataSize > 0xFFFF ? 0xFFFF : dataSize);
    // With 64 bytes of reply data and a capacity of 40, 40 are copied while dataSize still says
    // 64.
    std::memcpy(replyData, icmp + kHeader, dataSize < capacity ? dataSize : capacity);
    result.roundTripMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
    result.outcome = EchoOutcome::Reply;
    return result;
  }
  result.outcome = EchoOutcome::TimedOut;
  return result;
}

} // namespace aur::net::icmp
