/*
 * Runs the Winsock calls against loopback sockets on a POSIX system and compares results, error
 * codes, structure layouts and constants with those of Windows. Most tests share a fixture that
 * starts Winsock, keeps the handles it has to close, and checks that clean-up balances the
 * start-up. The start-up test stands outside the fixture because it needs the state before any
 * WSAStartup. Error codes are read straight after the failing call, on the thread that made it,
 * since another call may replace them.
 */
#include "winsock2.h"
#include "ws2tcpip.h"

// The C library's and Boost's time code must keep working after the header (it renames timeval).
#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

static_assert(sizeof(timeval) == 8, "Windows' timeval has two 32-bit fields");
// The set is a count, padded to the size of a handle, followed by 64 handles. With 8-byte handles
// that makes 65 * 8 = 520 bytes.
static_assert(sizeof(fd_set) == sizeof(SOCKET) * (FD_SETSIZE + 1) && FD_SETSIZE == 64);
static_assert(sizeof(WSADATA) == 408);
// These are the Windows numbers; Linux uses 10 for AF_INET6 and 1 for SOL_SOCKET, so including a
// system header's values by mistake would stop the build here.
static_assert(AF_INET6 == 23 && SOL_SOCKET == 0xffff && sizeof(SOCKET) == sizeof(void *));

namespace {

using Clock = std::chrono::steady_clock;

// Sockets in the list are closed in TearDown. A test that closes one itself must take it out of
// the list first, or it would be closed twice.
class Winsock : public testing::Test
{
protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0); }
  void TearDown() override
  {
    for (SOCKET s : sockets)
      closesocket(s);
    // One start-up is outstanding at this point, so clean-up must succeed; a test that cleaned up
    // too often would fail here.
    EXPECT_EQ(WSACleanup(), 0);
  }

  SOCKET Udp(int family = AF_INET6)
  {
    SOCKET s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
    sockets.push_back(s);
    return s;
  }

  // Takes the port in host order. The default of 0 leaves the choice to bind, and the address is
  // ::1 through its last byte.
  static SOCKADDR_IN6 Loopback6(USHORT port = 0)
  {
    SOCKADDR_IN6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr.s6_addr[15] = 1;
    return a;
  }

  // A socket bound to [::1] on a port the system chooses, and that address.
  SOCKET BoundUdp(SOCKADDR_IN6 &address)
  {
    SOCKET s = Udp();
    address = Loopback6();
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << WSAGetLastError();
    int length = sizeof address;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&address), &length), 0);
    EXPECT_EQ(length, static_cast<int>(sizeof(SOCKADDR_IN6)));
    return s;
  }

  WSADATA data{};
  std::vector<SOCKET> sockets;
};

TEST(WinsockStartup, CallsBeforeStartupFailAndCleanupBalances)
{
  // Clears the last error, so the code read below must come from the failed socket call.
  WSASetLastError(0);
  EXPECT_EQ(socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data{};
  // A refused version does not count as a start-up. Only the two successful calls below count, so
  // two clean-ups succeed and the third fails.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  // A repeated start-up agrees on its own version, here 1.1, and adds one to the number of
  // clean-ups needed.
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(WSACleanup(), 0);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_NE(s, INVALID_SOCKET) << "one start-up is still outstanding";
  closesocket(s);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST_F(Winsock, Ipv6DatagramsCarryWindowsFamilyNumbers)
{
  SOCKADDR_IN6 serverAddress;
  SOCKET server = BoundUdp(serverAddress);
  EXPECT_EQ(serverAddress.sin6_family, AF_INET6);
  EXPECT_NE(serverAddress.sin6_port, 0);

  SOCKET client = Udp();
  // Connecting a datagram socket exchanges no packets. It fixes the peer, so that send and recv
  // work without an address, and gives the unbound client a local port for the server to answer
  // to.
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr *>(&serverAddress), sizeof serverAddress), 0);
  SOCKADDR_IN6 peer{};
  int length = sizeof peer;
  ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr *>(&peer), &length), 0);
  // Compares the whole structure, so the family, port, flow information, address and scope must
  // all match what was passed to connect.
  EXPECT_EQ(std::memcmp(&peer, &serverAddress, sizeof peer), 0);

  ASSERT_EQ(send(client, "hello", 5, 0), 5);
  // The five bytes arrive without a terminator; the zeroed buffer supplies the one the string
  // comparison needs.
  char buffer[16] = {};
  SOCKADDR_IN6 from{};
  int fromLength = sizeof from;
  ASSERT_EQ(recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(fromLength, static_cast<int>(sizeof(SOCKADDR_IN6)));
  EXPECT_EQ(from.sin6_family, AF_INET6);

  // Answer to where it came from; the connected client reads it with recv.
  ASSERT_EQ(sendto(server, "ok", 2, 0, reinterpret_cast<const sockaddr *>(&from), fromLength), 2);
  ASSERT_EQ(recv(client, buffer, sizeof buffer, 0), 2);
  // A zero-length datagram is a valid read of 0 bytes.
  ASSERT_EQ(send(client, "", 0, 0), 0);
  EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), 0);

  // An address buffer too small for the IPv6 form is refused rather than cut.
  SOCKADDR_IN small{};
  length = sizeof small;
  EXPECT_EQ(getsockname(server, reinterpret_cast<sockaddr *>(&small), &length), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // Four bytes short of the full IPv6 form, which leaves out the scope field at its end. The
  // length check must refuse the call although the memory behind the pointer is complete.
  length = sizeof(SOCKADDR_IN6) - 4;
  EXPECT_EQ(bind(Udp(), reinterpret_cast<const sockaddr *>(&serverAddress), length), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(Winsock, Ipv4DatagramsRoundTrip)
{
  SOCKET a = Udp(AF_INET), b = Udp(AF_INET);
  SOCKADDR_IN address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(a, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  int length = sizeof address;
  ASSERT_EQ(getsockname(a, reinterpret_cast<sockaddr *>(&address), &length), 0);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(address.sin_addr.S_un.S_un_b.s_b1, 127);
  ASSERT_EQ(sendto(b, "x", 1, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address), 1);
  char c = 0;
  ASSERT_EQ(recv(a, &c, 1, 0), 1);
  EXPECT_EQ(c, 'x');
}

TEST_F(Winsock, ReceiveErrorsFollowWindows)
{
  SOCKADDR_IN6 serverAddress;
  SOCKET server = BoundUdp(serverAddress);
  SOCKET client = Udp();
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr *>(&serverAddress), sizeof serverAddress), 0);

  // A datagram longer than the buffer: the buffer is filled and the read reports WSAEMSGSIZE.
  ASSERT_EQ(send(client, "0123456789", 10, 0), 10);
  u_long pending = 0;
  // Looks at the queue without taking anything from it; the datagram is still there for the short
  // read that follows.
  ASSERT_EQ(ioctlsocket(server, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 10u);
  char buffer[4] = {};
  // The read takes the datagram off the queue even though it reports an error. The six bytes that
  // did not fit are gone, so the non-blocking check below finds nothing waiting.
  EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);

  // Nothing waiting on a non-blocking socket.
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(server, FIONBIO, &on), 0);
  EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // A blocking receive with SO_RCVTIMEO times out with WSAETIMEDOUT.
  DWORD ms = 50;
  // Windows takes this timeout as a DWORD of milliseconds, where POSIX systems take a timeval.
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&ms), sizeof ms), 0);
  DWORD back = 0;
  int length = sizeof back;
  ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char *>(&back), &length), 0);
  // The system keeps the time in its own ticks, so it may come back rounded up a little.
  EXPECT_GE(back, 50u);
  EXPECT_LE(back, 60u);
  EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

  // Once the server is gone the port answers with ICMP unreachable: a reset, as Winsock says.
  closesocket(server);
  // The handle is closed already. Left in the list, it would be closed again in TearDown, when its
  // number might belong to another socket.
  sockets.erase(std::find(sockets.begin(), sockets.end(), server));
  // The send itself succeeds because the datagram leaves before the refusal comes back. The pause
  // gives the error time to reach the socket, and the next receive reports it.
  ASSERT_EQ(send(client, "x", 1, 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(Winsock, SelectUsesWindowsSetsAndWaitsTheWholeTime)
{
  SOCKADDR_IN6 serverAddress;
  SOCKET server = BoundUdp(serverAddress);
  SOCKET client = Udp();

  fd_set set;
  FD_ZERO(&set);
  FD_SET(server, &set);
  // Adding the same handle again must not store a second entry, so the count remains 1.
  FD_SET(server, &set);
  EXPECT_EQ(set.fd_count, 1u);
  FD_SET(client, &set);
  EXPECT_EQ(set.fd_count, 2u);
  // Removal closes the gap: the client moves from index 1 to index 0.
  FD_CLR(server, &set);
  EXPECT_EQ(set.fd_count, 1u);
  EXPECT_EQ(set.fd_array[0], client);
  EXPECT_FALSE(FD_ISSET(server, &set));

  // Nothing readable: a microsecond field of 1.5 s is waited for in full.
  FD_ZERO(&set);
  FD_SET(server, &set);
  // The microsecond field holds 1,500,000, more than a full second, which a native timeval would
  // not normally hold. The lower limit of 1450 ms leaves 50 ms for timer inaccuracy.
  timeval wait = {0, 1500 * 1000};
  const auto start = Clock::now();
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &wait), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1450));
  // A timeout empties the set, so it has to be filled again before another select.
  EXPECT_EQ(set.fd_count, 0u);

  // A datagram: only the readable socket stays in the read set; the write set counts as well.
  ASSERT_EQ(
      sendto(client, "x", 1, 0, reinterpret_cast<const sockaddr *>(&serverAddress), sizeof serverAddress), 1);
  fd_set readable, writable;
  FD_ZERO(&readable);
  FD_SET(client, &readable);
  FD_SET(server, &readable);
  FD_ZERO(&writable);
  FD_SET(client, &writable);
  timeval poll = {5, 0};
  // The result counts entries over all sets: the server in the read set and the client in the
  // write set make 2. The client is asked about in both sets but is ready only for writing.
  EXPECT_EQ(select(0, &readable, &writable, nullptr, &poll), 2);
  EXPECT_TRUE(FD_ISSET(server, &readable));
  EXPECT_FALSE(FD_ISSET(client, &readable));
  EXPECT_TRUE(FD_ISSET(client, &writable));

  // With no set at all the call fails at once, so it cannot be used as a sleep the way POSIX
  // select can.
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &poll), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Winsock, OptionsAreMappedToTheNativeOnes)
{
  SOCKET s = Udp();
  // The starting value has all four bytes nonzero, so a call that wrote fewer than four would
  // leave a visible remainder in the result.
  auto getInt = [&](int level, int name) {
    DWORD v = 0xdeadbeef;
    int length = sizeof v;
    EXPECT_EQ(getsockopt(s, level, name, reinterpret_cast<char *>(&v), &length), 0) << level << "/" << name;
    EXPECT_EQ(length, 4);
    return v;
  };
  // Returns the call's result instead of checking it, because the last cases of the test expect
  // failure.
  auto setInt = [&](int level, int name, DWORD v) {
    return setsockopt(s, level, name, reinterpret_cast<const char *>(&v), sizeof v);
  };
  EXPECT_EQ(getInt(SOL_SOCKET, SO_TYPE), static_cast<DWORD>(SOCK_DGRAM));
  ASSERT_EQ(setInt(SOL_SOCKET, SO_RCVBUF, 65536), 0);
  // The size must read back as it was set. Linux reports twice the requested buffer size, so a
  // value passed through unchanged would be 131072 here.
  EXPECT_EQ(getInt(SOL_SOCKET, SO_RCVBUF), 65536u);
  ASSERT_EQ(setInt(IPPROTO_IPV6, IPV6_V6ONLY, 1), 0);
  EXPECT_EQ(getInt(IPPROTO_IPV6, IPV6_V6ONLY), 1u);
  ASSERT_EQ(setInt(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255), 0);
  EXPECT_EQ(getInt(IPPROTO_IPV6, IPV6_MULTICAST_HOPS), 255u);
  ASSERT_EQ(setInt(IPPROTO_IPV6, IPV6_UNICAST_HOPS, 7), 0);
  EXPECT_EQ(getInt(IPPROTO_IPV6, IPV6_UNICAST_HOPS), 7u);
  EXPECT_EQ(getInt(SOL_SOCKET, SO_ERROR), 0u);

  SOCKET v4 = Udp(AF_INET);
  // The option is set from a single byte and read back as a DWORD, so both widths have to be
  // accepted.
  const BYTE ttl = 9;
  ASSERT_EQ(setsockopt(v4, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char *>(&ttl), 1), 0);
  DWORD back = 0;
  int length = sizeof back;
  ASSERT_EQ(getsockopt(v4, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char *>(&back), &length), 0);
  EXPECT_EQ(back, 9u);
  // Windows keeps both linger fields in 16 bits, while POSIX uses two ints, so the structure needs
  // converting in both directions.
  LINGER lingering{1, 3};
  // Linger belongs to stream sockets, which Udp does not make, so this handle is put in the list
  // by hand.
  SOCKET tcp = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  sockets.push_back(tcp);
  ASSERT_EQ(
      setsockopt(tcp, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&lingering), sizeof lingering),
      0);
  LINGER got{};
  length = sizeof got;
  ASSERT_EQ(getsockopt(tcp, SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&got), &length), 0);
  EXPECT_EQ(got.l_onoff, 1);
  EXPECT_EQ(got.l_linger, 3);

  // An unknown option of a known level and an unknown level give different codes: WSAENOPROTOOPT
  // for the first, WSAEINVAL for the second.
  EXPECT_EQ(setInt(SOL_SOCKET, 0x7777, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  EXPECT_EQ(setInt(12345, 1, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Winsock, AddressReuseFollowsTheOption)
{
  SOCKADDR_IN6 address;
  // The returned handle is not needed, but the fixture keeps the socket open, so its port stays
  // taken for the bind that must fail.
  BoundUdp(address);
  SOCKET second = Udp();
  EXPECT_EQ(bind(second, reinterpret_cast<const sockaddr *>(&address), sizeof address), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

  const DWORD on = 1;
  SOCKET a = Udp(), b = Udp();
  // Both sockets set the option before binding; it has to be in force when bind checks the port.
  ASSERT_EQ(setsockopt(a, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on), 0);
  ASSERT_EQ(setsockopt(b, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on), 0);
  SOCKADDR_IN6 shared = Loopback6();
  ASSERT_EQ(bind(a, reinterpret_cast<const sockaddr *>(&shared), sizeof shared), 0);
  int length = sizeof shared;
  // The first bind chose the port. Reading it back into the shared address makes the second bind
  // ask for the same one.
  ASSERT_EQ(getsockname(a, reinterpret_cast<sockaddr *>(&shared), &length), 0);
  EXPECT_EQ(bind(b, reinterpret_cast<const sockaddr *>(&shared), sizeof shared), 0) << WSAGetLastError();
}

TEST_F(Winsock, HandlesThatAreNotSocketsAreRefused)
{
  // A pipe end is a valid descriptor without being a socket, so a check for an open descriptor
  // alone would not be enough.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(closesocket(static_cast<SOCKET>(fds[0])), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // Writing to a pipe fails once its read end is closed, so this shows that the refused
  // closesocket left the descriptor alone.
  EXPECT_EQ(write(fds[1], "x", 1), 1) << "the pipe stays open";
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  char c;
  EXPECT_EQ(recv(INVALID_SOCKET, &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(socket(7, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(Winsock, ClosingOrShuttingDownFailsABlockedReceive)
{
  for (const bool close : {true, false}) {
    SOCKADDR_IN6 address;
    SOCKET s = BoundUdp(address);
    // Only a connected socket can be shut down.
    if (!close) {
      // The socket is connected to its own address, which gives it a peer without needing a second
      // socket.
      ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    }
    // Starts at a value other than SOCKET_ERROR, so the check below passes only if the receive
    // really returned an error.
    int result = 1;
    int error = 0;
    std::thread reader([&] {
      char buffer[8];
      SOCKADDR_IN6 from{};
      int fromLength = sizeof from;
      result = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
      // The last error belongs to the calling thread, so it must be fetched here and not after the
      // join.
      error = WSAGetLastError();
    });
    // Gives the reader time to block in recvfrom before the socket is closed or shut down under
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (close) {
      // BoundUdp added this socket last, so the last entry is the right one to drop before the
      // test closes it.
      sockets.pop_back();
      EXPECT_EQ(closesocket(s), 0);
    } else {
      EXPECT_EQ(shutdown(s, SD_RECEIVE), 0);
    }
    // Both variables are written by the reader, so they may be read only after the join.
    reader.join();
    EXPECT_EQ(result, SOCKET_ERROR) << "close " << close;
    if (close)
      EXPECT_TRUE(error == WSAEINTR || error == WSAESHUTDOWN) << error;
    else
      EXPECT_EQ(error, WSAESHUTDOWN);
  }
}

TEST(WinsockText, AddressesConvertBothWays)
{
  // A result of 1 means the text was converted and 0 that it is not an address of that family. A
  // null in the last field marks the cases with nothing to convert back.
  struct Case
  {
    int family;
    const char *text;
    int result;
    const char *back;
  };
  // The text that comes back is the canonical form: lower case, leading zeros dropped and a run of
  // zero groups shortened to "::", so 0211 returns as 211.
  const Case cases[] = {
      {AF_INET, "192.168.1.20", 1, "192.168.1.20"},
      {AF_INET, "256.1.1.1", 0, nullptr},
      {AF_INET, "::1", 0, nullptr},
      {AF_INET6, "::1", 1, "::1"},
      {AF_INET6, "FE80:0:0:0:0211:22ff:fe33:4455", 1, "fe80::211:22ff:fe33:4455"},
      {AF_INET6, "::ffff:10.0.0.1", 1, "::ffff:10.0.0.1"},
      {AF_INET6, "fe80::1%3", 0, nullptr},
      {AF_INET6, "1:2:3", 0, nullptr},
  };
  for (const auto &c : cases) {
    unsigned char bytes[16] = {};
    EXPECT_EQ(inet_pton(c.family, c.text, bytes), c.result) << c.text;
    if (c.back == nullptr)
      continue;
    char text[INET6_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(c.family, bytes, text, sizeof text), nullptr);
    EXPECT_STREQ(text, c.back);
  }
  unsigned char bytes[16] = {};
  // A family that is not supported gives -1 and sets the last error, unlike malformed text, which
  // gives 0.
  EXPECT_EQ(inet_pton(AF_UNIX, "x", bytes), -1);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  ASSERT_EQ(inet_pton(AF_INET6, "fe80::211:22ff:fe33:4455", bytes), 1);
  // The address needs 24 characters and a terminator, so 8 bytes cannot hold it and no shortened
  // text may be returned as a success.
  char small[8];
  EXPECT_EQ(inet_ntop(AF_INET6, bytes, small, sizeof small), nullptr);
  EXPECT_EQ(WSAGetLastError(), ERROR_INVALID_PARAMETER);
  IN_ADDR v4{};
  ASSERT_EQ(inet_pton(AF_INET, "1.2.3.4", &v4), 1);
  EXPECT_EQ(ntohl(v4.s_addr), 0x01020304u);
  EXPECT_EQ(htons(0x1234), ntohs(0x1234));
  const u_short net = htons(0x1234);
  // Network order puts the high byte first in memory, whatever the byte order of the host.
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(&net)[0], 0x12);
}

TEST(WinsockHeader, LeavesTheSystemClocksWorking)
{
  // On POSIX systems Boost reads this clock through a native timeval. If the renamed Windows
  // structure took its place, the fields would have the wrong width and the date would not be
  // sensible.
  const auto now = boost::posix_time::microsec_clock::universal_time();
  EXPECT_GT(now.date().year(), 2000);
}

} // namespace
