// Winsock's message receive (WSARecvMsg through WSAIoctl), gathered sends and the options the
// multicast DNS engine sets, over loopback.
#include "mswsock.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Owns the sockets of each test: Udp puts every handle in the list, and TearDown closes them
// before WSACleanup, so tests return early on a failed ASSERT without leaking.
class WinsockMessages : public testing::Test
{
protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0); }
  void TearDown() override
  {
    for (SOCKET s : sockets)
      closesocket(s);
    WSACleanup();
  }

  SOCKET Udp(int family)
  {
    SOCKET s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    sockets.push_back(s);
    return s;
  }

  // The ASSERT leaves only this helper, so a test continues after a failed option; the message
  // names the level, the option and the error code.
  static void SetInt(SOCKET s, int level, int name, int value)
  {
    ASSERT_EQ(setsockopt(s, level, name, reinterpret_cast<const char *>(&value), sizeof value), 0)
        << level << "/" << name << ": " << WSAGetLastError();
  }

  // WSARecvMsg is reached through a pointer that WSAIoctl looks up by GUID for a given socket. The
  // returned byte count must be the size of one function pointer.
  LPFN_WSARECVMSG RecvMsg(SOCKET s)
  {
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    EXPECT_EQ(WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function,
                       &returned, nullptr, nullptr),
              0);
    EXPECT_EQ(returned, sizeof function);
    return function;
  }

  // A receiver bound to the loopback address of the family, and its address.
  SOCKET Receiver6(SOCKADDR_IN6 &to)
  {
    SOCKET r = Udp(AF_INET6);
    to = {};
    to.sin6_family = AF_INET6;
    // Setting the last of the sixteen bytes to 1 gives ::1. The port stays 0, so bind picks one
    // and getsockname writes it back into the caller's address for the sender to use.
    to.sin6_addr.s6_addr[15] = 1;
    EXPECT_EQ(bind(r, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    int length = sizeof to;
    EXPECT_EQ(getsockname(r, reinterpret_cast<sockaddr *>(&to), &length), 0);
    return r;
  }

  WSADATA data{};
  std::vector<SOCKET> sockets;
};

TEST_F(WinsockMessages, ExtensionLookupKnowsOnlyWsaRecvMsg)
{
  SOCKET s = Udp(AF_INET6);
  EXPECT_NE(RecvMsg(s), nullptr);
  // A made-up identifier that matches no extension, to show that the lookup compares the GUID and
  // does not hand out the same pointer for each request.
  GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  void *function = nullptr;
  DWORD returned = 0;
  EXPECT_EQ(WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &other, sizeof other, &function, sizeof function,
                     &returned, nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  GUID id = WSAID_WSARECVMSG;
  // The identifier is valid here, so only the output size of 4 can cause the failure; a pointer
  // takes 8 bytes on a 64-bit build.
  EXPECT_EQ(WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, 4, &returned, nullptr,
                     nullptr),
            SOCKET_ERROR)
      << "an output buffer too small for a pointer";
  EXPECT_EQ(WSAIoctl(INVALID_SOCKET, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function,
                     sizeof function, &returned, nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(WinsockMessages, Ipv6DatagramComesWithDestinationInterfaceAndHopLimit)
{
  SOCKADDR_IN6 to{};
  SOCKET r = Receiver6(to);
  // Control records come only for options that are switched on. Without these two calls the loop
  // at the end would find neither record and both flags would stay false.
  SetInt(r, IPPROTO_IPV6, IPV6_PKTINFO, 1);
  SetInt(r, IPPROTO_IPV6, IPV6_HOPLIMIT, 1);
  SOCKET s = Udp(AF_INET6);
  // The hop limit is set on the sender and read at the receiver. Loopback passes no router, so 7
  // must arrive as 7.
  SetInt(s, IPPROTO_IPV6, IPV6_UNICAST_HOPS, 7);
  // Two buffers go out as one datagram.
  char first[] = "mdns-", second[] = "payload";
  // The lengths leave out the terminating zeros of both arrays: 5 + 7 = 12 bytes, the number
  // checked for sending, for FIONREAD and for receiving.
  WSABUF parts[2] = {{5, first}, {7, second}};
  DWORD sent = 0;
  ASSERT_EQ(WSASendTo(s, parts, 2, &sent, 0, reinterpret_cast<sockaddr *>(&to), sizeof to, nullptr, nullptr),
            0);
  EXPECT_EQ(sent, 12u);

  u_long pending = 0;
  // Polls until the datagram is queued, for up to 1000 rounds of 10 ms, or about 10 seconds. If
  // nothing arrives, pending stays 0 and the check after the loop fails before the blocking
  // receive.
  for (int i = 0; i < 1000 && pending == 0; ++i) {
    ASSERT_EQ(ioctlsocket(r, FIONREAD, &pending), 0);
    if (pending == 0)
      Sleep(10);
  }
  EXPECT_EQ(pending, 12u) << "FIONREAD gives the size of the waiting datagram";

  char buffer[64] = {};
  WSABUF part{sizeof buffer, buffer};
  // The control macros read record headers in place through WSACMSGHDR pointers, so the byte array
  // needs that type's alignment.
  alignas(WSACMSGHDR) char control[1024];
  SOCKADDR_IN6 from{};
  // The message is both input and output: it goes in with the capacities of the name and control
  // buffers and comes back with the lengths used, which is why namelen is checked afterwards.
  WSAMSG message{};
  message.name = reinterpret_cast<LPSOCKADDR>(&from);
  message.namelen = sizeof from;
  message.lpBuffers = &part;
  message.dwBufferCount = 1;
  message.Control = {sizeof control, control};
  DWORD received = 0;
  // The inner call looks up the function for this socket and the outer one invokes it. The two
  // null arguments ask for a plain blocking receive without overlapped completion.
  ASSERT_EQ(RecvMsg(r)(r, &message, &received, nullptr, nullptr), 0) << WSAGetLastError();
  EXPECT_EQ(received, 12u);
  EXPECT_EQ(std::string(buffer, received), "mdns-payload");
  EXPECT_EQ(message.namelen, static_cast<INT>(sizeof(SOCKADDR_IN6)));
  EXPECT_EQ(from.sin6_family, AF_INET6);
  EXPECT_EQ(from.sin6_addr.s6_addr[15], 1);

  bool sawInfo = false, sawHops = false;
  // The first-header macro gives null when there is no control data, so the body may never run.
  // The two flags turn a missing record into a failure instead of a silent pass.
  for (LPWSACMSGHDR c = WSA_CMSG_FIRSTHDR(&message); c; c = WSA_CMSG_NXTHDR(&message, c)) {
    ASSERT_EQ(c->cmsg_level, IPPROTO_IPV6);
    if (c->cmsg_type == IPV6_PKTINFO) {
      IN6_PKTINFO info{};
      ASSERT_EQ(c->cmsg_len, WSA_CMSG_LEN(sizeof info));
      // Copied out rather than cast, so the structure needs no particular alignment in the control
      // buffer.
      std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
      EXPECT_EQ(info.ipi6_addr.s6_addr[15], 1);
      EXPECT_EQ(info.ipi6_ifindex, 1u) << "loopback is interface 1";
      sawInfo = true;
    } else if (c->cmsg_type == IPV6_HOPLIMIT) {
      // Looks at the first byte of the value only, which holds a small number such as 7 on a
      // little-endian machine.
      EXPECT_EQ(*WSA_CMSG_DATA(c), 7);
      sawHops = true;
    }
  }
  EXPECT_TRUE(sawInfo);
  EXPECT_TRUE(sawHops);
}

TEST_F(WinsockMessages, Ipv4DatagramComesWithPacketInformationAndTtl)
{
  SOCKET r = Udp(AF_INET);
  SOCKADDR_IN to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(r, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  int length = sizeof to;
  ASSERT_EQ(getsockname(r, reinterpret_cast<sockaddr *>(&to), &length), 0);
  SetInt(r, IPPROTO_IP, IP_PKTINFO, 1);
  SetInt(r, IPPROTO_IP, IP_RECVTTL, 1);
  SOCKET s = Udp(AF_INET);
  // A value of 9 has to be carried from the sender's option to the receiver's control record, as
  // with the IPv6 hop limit.
  SetInt(s, IPPROTO_IP, IP_TTL, 9);
  ASSERT_EQ(sendto(s, "four", 4, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 4);

  char buffer[16];
  WSABUF part{sizeof buffer, buffer};
  alignas(WSACMSGHDR) char control[256];
  SOCKADDR_IN from{};
  WSAMSG message{};
  message.name = reinterpret_cast<LPSOCKADDR>(&from);
  message.namelen = sizeof from;
  message.lpBuffers = &part;
  message.dwBufferCount = 1;
  message.Control = {sizeof control, control};
  DWORD received = 0;
  ASSERT_EQ(RecvMsg(r)(r, &message, &received, nullptr, nullptr), 0);
  EXPECT_EQ(received, 4u);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  // None of the starting values can satisfy the checks below: -1 is not 9, index 0 is not 1, and
  // address 0 is not 127.0.0.1. A record that never comes therefore fails the test.
  int ttl = -1;
  ULONG index = 0;
  ULONG destination = 0;
  for (LPWSACMSGHDR c = WSA_CMSG_FIRSTHDR(&message); c; c = WSA_CMSG_NXTHDR(&message, c)) {
    ASSERT_EQ(c->cmsg_level, IPPROTO_IP);
    if (c->cmsg_type == IP_TTL) {
      std::memcpy(&ttl, WSA_CMSG_DATA(c), sizeof ttl);
    } else if (c->cmsg_type == IP_PKTINFO) {
      IN_PKTINFO info{};
      std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
      index = info.ipi_ifindex;
      // The four address bytes stay in network order, so they are compared with
      // htonl(INADDR_LOOPBACK) without conversion.
      std::memcpy(&destination, &info.ipi_addr, 4);
    }
  }
  EXPECT_EQ(ttl, 9);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(destination, htonl(INADDR_LOOPBACK));
}

TEST_F(WinsockMessages, ShortBuffersReportTruncation)
{
  SOCKADDR_IN6 to{};
  SOCKET r = Receiver6(to);
  SetInt(r, IPPROTO_IPV6, IPV6_PKTINFO, 1);
  SetInt(r, IPPROTO_IPV6, IPV6_HOPLIMIT, 1);
  SOCKET s = Udp(AF_INET6);
  // Each receive uses up one datagram, and the two kinds of truncation are tested with one receive
  // each.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(sendto(s, "0123456789", 10, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 10);

  // Room for one control record of the two: the data arrive, the control data are cut.
  char buffer[64];
  WSABUF part{sizeof buffer, buffer};
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN6_PKTINFO))];
  // No name buffer is given, so the sender's address is not asked for.
  WSAMSG message{};
  message.lpBuffers = &part;
  message.dwBufferCount = 1;
  message.Control = {sizeof control, control};
  DWORD received = 0;
  LPFN_WSARECVMSG recvMsg = RecvMsg(r);
  // Cut control data still count as success: the call returns 0 with all 10 bytes, and only the
  // MSG_CTRUNC flag tells of the loss.
  ASSERT_EQ(recvMsg(r, &message, &received, nullptr, nullptr), 0);
  EXPECT_EQ(received, 10u);
  EXPECT_TRUE(message.dwFlags & MSG_CTRUNC);
  EXPECT_LE(message.Control.len, sizeof control);

  // A data buffer shorter than the datagram: filled, and the datagram reported as too long.
  char small[4];
  WSABUF cut{sizeof small, small};
  WSAMSG second{};
  second.lpBuffers = &cut;
  second.dwBufferCount = 1;
  // Cut data, unlike cut control data, make the call fail. The first 4 of the 10 bytes are still
  // delivered, and the flag is set in the message as well.
  EXPECT_EQ(recvMsg(r, &second, &received, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_TRUE(second.dwFlags & MSG_TRUNC);
  EXPECT_EQ(std::string(small, 4), "0123");
}

TEST_F(WinsockMessages, MulticastOptionsOfTheEngine)
{
  SOCKET v4 = Udp(AF_INET);
  SetInt(v4, IPPROTO_IP, IP_MULTICAST_TTL, 255);
  SetInt(v4, IPPROTO_IP, IP_MULTICAST_LOOP, 1);
  // An interface index written as an address of the 0.x.x.x block.
  const ULONG loopback = htonl(1);
  EXPECT_EQ(setsockopt(v4, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&loopback), 4), 0)
      << WSAGetLastError();
  const ULONG unspecified = htonl(static_cast<ULONG>(-1));
  EXPECT_EQ(setsockopt(v4, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&unspecified), 4),
            SOCKET_ERROR)
      << "the unspecified index -1 is no interface";

  SOCKET v6 = Udp(AF_INET6);
  SetInt(v6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255);
  SetInt(v6, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1);
  SetInt(v6, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  // The IPv6 option takes the index as a plain int in host order, so 1 is passed without htonl,
  // unlike the IPv4 option above.
  SetInt(v6, IPPROTO_IPV6, IPV6_MULTICAST_IF, 1);
  int value = 0, length = sizeof value;
  ASSERT_EQ(getsockopt(v6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, reinterpret_cast<char *>(&value), &length), 0);
  EXPECT_EQ(value, 255);
  const int none = -1;
  EXPECT_EQ(
      setsockopt(v6, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char *>(&none), sizeof none),
      SOCKET_ERROR);
}

} // namespace
