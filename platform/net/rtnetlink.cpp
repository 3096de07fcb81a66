/*
 * Reads the kernel's links and addresses over NETLINK_ROUTE sockets and reports their changes.
 * ReadLinks and ReadAddresses send a request through Dump, which walks the answer and hands its
 * messages to ParseLink or ParseAddress. Listener::Wait passes what it receives to AppendChanges,
 * which uses the same two parsers. Both walks rest on MessageFits and NextMessage for their
 * bounds. Open must have succeeded before Wait is of use, and Interrupt reaches a waiting thread
 * through a pipe polled beside the socket.
 */
#include "rtnetlink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace aur::net::rtnl {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// Closes the descriptor on each way out of a Dump attempt, early error returns included. Those
// returns read errno into the result before the destructor runs, so close cannot change it.
class Socket
{
public:
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket()
  {
    if (m_fd >= 0)
      close(m_fd);
  }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int Get() const { return m_fd; }

private:
  int m_fd = -1;
};

LinkKind KindOf(unsigned short type)
{
  switch (type) {
  case ARPHRD_ETHER:
    return LinkKind::Ethernet;
  case ARPHRD_LOOPBACK:
    return LinkKind::Loopback;
  case ARPHRD_PPP:
    return LinkKind::Ppp;
  case ARPHRD_TUNNEL:
  case ARPHRD_TUNNEL6:
  case ARPHRD_SIT:
  case ARPHRD_IPGRE:
  case ARPHRD_IP6GRE:
  case ARPHRD_NONE: // tun devices and other layer-3 tunnels
    return LinkKind::Tunnel;
  default:
    return LinkKind::Other;
  }
}

// The administrative flag comes first: a link without IFF_UP is Down even if its operational state
// says dormant. OperState::Unknown is not among the results; an unknown state is settled by
// IFF_RUNNING, so lo with IFF_UP and IFF_RUNNING counts as Up.
OperState StateOf(unsigned flags, int operState)
{
  if (!(flags & IFF_UP))
    return OperState::Down;
  switch (operState) {
  case IF_OPER_UP:
    return OperState::Up;
  case IF_OPER_DOWN:
    return OperState::Down;
  case IF_OPER_LOWERLAYERDOWN:
    return OperState::LowerLayerDown;
  case IF_OPER_TESTING:
    return OperState::Testing;
  case IF_OPER_DORMANT:
    return OperState::Dormant;
  case IF_OPER_NOTPRESENT:
    return OperState::NotPresent;
  default:
    // Drivers without carrier reporting (loopback, dummy links) leave the state unknown: a
    // link that is up and running is in use.
    return (flags & IFF_RUNNING) ? OperState::Up : OperState::Down;
  }
}

bool ParseLink(const nlmsghdr *header, Link &link)
{
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
    return false;
  const auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
  link.index = static_cast<uint32_t>(info->ifi_index);
  link.kind = KindOf(info->ifi_type);
  link.multicast = (info->ifi_flags & IFF_MULTICAST) != 0;
  // Stays unknown if the message has no IFLA_OPERSTATE, which leaves StateOf to judge by the
  // flags. StateOf is called after the loop because the attribute may come at any position.
  int operState = IF_OPER_UNKNOWN;
  int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
  for (const rtattr *a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
    const auto *data = static_cast<const uint8_t *>(RTA_DATA(a));
    const size_t size = RTA_PAYLOAD(a);
    switch (a->rta_type) {
    case IFLA_IFNAME:
      link.name.assign(reinterpret_cast<const char *>(data),
                       strnlen(reinterpret_cast<const char *>(data), size));
      break;
    case IFLA_MTU:
      if (size >= sizeof(uint32_t))
        std::memcpy(&link.mtu, data, sizeof link.mtu);
      break;
    case IFLA_ADDRESS:
      link.hardwareAddress.assign(data, data + size);
      break;
    case IFLA_OPERSTATE:
      if (size >= 1)
        operState = data[0];
      break;
    default:
      break;
    }
  }
  link.state = StateOf(info->ifi_flags, operState);
  return true;
}

bool ParseAddress(const nlmsghdr *header, Address &address)
{
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
    return false;
  const auto *info = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
  if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6)
    return false;
  address.index = info->ifa_index;
  address.ipv6 = info->ifa_family == AF_INET6;
  address.prefixLength = info->ifa_prefixlen;
  address.linkScope = info->ifa_scope == RT_SCOPE_LINK;
  // The header has room for 8 flag bits; IFA_FLAGS, where present, carries the full 32 and
  // replaces them.
  uint32_t flags = info->ifa_flags;
  const size_t width = address.ipv6 ? 16 : 4;
  bool haveLocal = false, haveAddress = false;
  int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ifaddrmsg)));
  for (const rtattr *a = IFA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
    const auto *data = static_cast<const uint8_t *>(RTA_DATA(a));
    const size_t size = RTA_PAYLOAD(a);
    switch (a->rta_type) {
    case IFA_LOCAL:
      // On a point-to-point link IFA_ADDRESS is the peer's; IFA_LOCAL is always our own.
      if (size >= width) {
        std::memcpy(address.bytes, data, width);
        haveLocal = true;
      }
      break;
    case IFA_ADDRESS:
      if (size >= width && !haveLocal) {
        std::memcpy(address.bytes, data, width);
        haveAddress = true;
      }
      break;
    case IFA_FLAGS:
      if (size >= sizeof(uint32_t))
        std::memcpy(&flags, data, sizeof flags);
      break;
    default:
      break;
    }
  }
  address.transient = (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) != 0;
  address.deprecated = (flags & IFA_F_DEPRECATED) != 0;
  return haveLocal || haveAddress;
}

// Whether one whole message is left in the buffer, counted unsigned as the header's length is.
bool MessageFits(const nlmsghdr *h, size_t left)
{
  // The room for a header is checked before its length field is read. A length below the header's
  // own size is refused too, since a zero there would keep the walk on the same message for good.
  return left >= sizeof(nlmsghdr) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= left;
}

// The message after h, with left reduced by the aligned length of h (never below zero).
const nlmsghdr *NextMessage(const nlmsghdr *h, size_t &left)
{
  // Messages start on 4-byte boundaries, so a length of 45 steps 48. The last message may come
  // without its padding: with 45 bytes left the step is 45 and left becomes 0, where an unsigned
  // subtraction of 48 would wrap to a huge count.
  const size_t step = std::min<size_t>(NLMSG_ALIGN(h->nlmsg_len), left);
  left -= step;
  return reinterpret_cast<const nlmsghdr *>(reinterpret_cast<const char *>(h) + step);
}

} // namespace

void AppendChanges(const void *messages, size_t length, std::vector<ChangeEvent> &events)
{
  size_t left = length;
  for (const auto *h = static_cast<const nlmsghdr *>(messages); MessageFits(h, left); h = NextMessage(h, left)) {
    switch (h->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
      Link link;
      if (ParseLink(h, link))
        events.push_back(
            {h->nlmsg_type == RTM_DELLINK ? Change::LinkRemoved : Change::LinkChanged, link.index, false});
      break;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
      Address address;
      if (ParseAddress(h, address))
        events.push_back({h->nlmsg_type == RTM_DELADDR ? Change::AddressRemoved : Change::AddressAdded,
                          address.index, address.ipv6});
      break;
    }
    default:
      break;
    }
  }
}

namespace {

// One dump request; calls take for every message of the answer.
template <typename Take> int Dump(int type, unsigned char family, Take take)
{
  for (int attempt = 0; attempt < 5; ++attempt) {
    Socket s(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (s.Get() < 0)
      return errno;
    struct
    {
      nlmsghdr header;
      rtgenmsg body;
    } request{};
    // NLMSG_LENGTH gives 16 + 1 = 17 bytes, the header and the one-byte body. The struct itself is
    // padded to 20, so sendto takes its count from this field.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = static_cast<unsigned short>(type);
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.rtgen_family = family;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(s.Get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel),
               sizeof kernel) < 0)
      return errno;
    std::vector<uint8_t> buffer(kBufferSize);
    bool interrupted = false;
    for (bool done = false; !done;) {
      ssize_t got;
      do
        got = recv(s.Get(), buffer.data(), buffer.size(), 0);
      while (got < 0 && errno == EINTR);
      if (got < 0)
        return errno;
      if (got == 0)
        return EIO;
      size_t left = static_cast<size_t>(got);
      for (const auto *h = reinterpret_cast<const nlmsghdr *>(buffer.data()); MessageFits(h, left);
           h = NextMessage(h, left)) {
        if (h->nlmsg_flags & NLM_F_DUMP_INTR)
          interrupted = true;
        if (h->nlmsg_type == NLMSG_DONE) {
          done = true;
          break;
        }
        if (h->nlmsg_type == NLMSG_ERROR) {
          const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
          // The kernel puts a negated errno here, so -1 is returned as 1 (EPERM). Zero would be an
          // acknowledgement, which the request did not ask for, and becomes EIO.
          return error->error < 0 ? -error->error : EIO;
        }
        take(h);
      }
    }
    // The tables changed during the dump: what was read may be inconsistent, so read again.
    if (!interrupted)
      return 0;
  }
  return EAGAIN;
}

} // namespace

int ReadLinks(std::vector<Link> &links)
{
  links.clear();
  return Dump(RTM_GETLINK, AF_UNSPEC, [&](const nlmsghdr *h) {
    Link link;
    if (h->nlmsg_type == RTM_NEWLINK && ParseLink(h, link))
      links.push_back(std::move(link));
  });
}

int ReadAddresses(std::vector<Address> &addresses)
{
  addresses.clear();
  return Dump(RTM_GETADDR, AF_UNSPEC, [&](const nlmsghdr *h) {
    Address address;
    if (h->nlmsg_type == RTM_NEWADDR && ParseAddress(h, address))
      addresses.push_back(address);
  });
}

Listener::~Listener()
{
  for (int fd : {m_fd, m_wake[0], m_wake[1]})
    if (fd >= 0)
      close(fd);
}

// After a failure the members keep what was opened so far, and the destructor closes it. The
// socket is non-blocking because Wait empties it until recv has nothing more; the pipe is, so that
// Interrupt cannot hang on a full one.
int Listener::Open()
{
  if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return errno;
  m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (m_fd < 0)
    return errno;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
    return errno;
  return 0;
}

bool Listener::Wait(std::vector<ChangeEvent> &events)
{
  events.clear();
  std::vector<uint8_t> buffer(kBufferSize);
  // A batch may hold no link or address message, for which AppendChanges adds nothing; the wait
  // then goes on, so true comes with at least one event.
  while (events.empty()) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // Looked at before the socket, so an interrupt wins over changes that are already queued. The
    // byte is left in the pipe, which makes each later Wait return false as well.
    if (fds[1].revents)
      return false;
    if (fds[0].revents & (POLLERR | POLLNVAL))
      return false;
    for (;;) {
      const ssize_t got = recv(m_fd, buffer.data(), buffer.size(), 0);
      if (got < 0) {
        if (errno == EINTR)
          continue;
        if (errno == ENOBUFS) {
          // Messages were lost: report a change of everything so that the caller reads afresh.
          events.push_back({Change::LinkChanged, 0, false});
          continue;
        }
        break;
      }
      AppendChanges(buffer.data(), static_cast<size_t>(got), events);
    }
  }
  return true;
}

void Listener::Interrupt()
{
  // Without a pipe, as before Open, the call does nothing. A failed write is ignored: if the pipe
  // is full, it already holds bytes that wake Wait.
  if (m_wake[1] >= 0) {
    const char byte = 1;
    (void)!write(m_wake[1], &byte, 1);
  }
}

} // namespace aur::net::rtnl
