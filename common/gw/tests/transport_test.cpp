/*
 * Exercises the UDP transport with real sockets on the IPv6 loopback. A server binds to a port the
 * system picks, the client connects to that port, and datagrams pass between them; other tests
 * cover address changes, timeouts, closing and failures. SetAddress has to come before opening,
 * since an open socket keeps its old peer. Where a datagram or an error is due, WaitReadable with
 * a time limit comes before the receive, so a lost one fails the test instead of hanging it.
 */
#include "gw/udp_transport_basic.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Exposes the stored address, which a server built on the transport reads back.
class Transport : public aur::CUDPTransportBasic
{
public:
  const aur::CIPAddress &Address() const { return m_address; }
  bool IsOpen() const { return m_socket != INVALID_SOCKET; }
};

// Setting the last of the 16 address bytes to 1 gives ::1. Port 0 leaves the choice of a port to
// the system when the socket is bound.
aur::CIPAddress Loopback(uint16_t port = 0)
{
  aur::CIPAddress a;
  a.family = AF_INET6;
  a.port = port;
  a.address[15] = 1;
  return a;
}

// A bound server and a client connected to it.
struct Pair
{
  // The server must be bound first, because the client needs the port that OpenBound stored. The
  // checks are EXPECT because gtest's ASSERT macros contain a return that a constructor can't use.
  Pair()
  {
    EXPECT_TRUE(server.SetAddress(Loopback()));
    EXPECT_TRUE(server.OpenBound());
    EXPECT_NE(server.Address().port, 0) << "the system's port is stored";
    client.SetAddress(Loopback(server.Address().port));
    EXPECT_TRUE(client.Open());
  }
  Transport server;
  Transport client;
};

TEST(UdpTransport, DatagramsTravelBothWays)
{
  Pair p;
  const uint8_t hello[] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(p.client.Send(hello, sizeof hello));
  ASSERT_TRUE(p.server.WaitReadable(5000));
  uint8_t buffer[64];
  uint32_t received = 99;
  aur::CIPAddress sender;
  ASSERT_TRUE(p.server.RecvFrom(buffer, sizeof buffer, &received, &sender));
  EXPECT_EQ(received, 5u);
  EXPECT_EQ(sender.family, AF_INET6);
  EXPECT_NE(sender.port, 0);
  ASSERT_TRUE(p.server.SendTo(hello, 3, sender));
  ASSERT_TRUE(p.client.WaitReadable(5000));
  ASSERT_TRUE(p.client.Recv(buffer, sizeof buffer, &received));
  EXPECT_EQ(received, 3u);

  // An empty datagram is a read of 0 bytes, not a failure.
  ASSERT_TRUE(p.server.SendTo(hello, 0, sender));
  ASSERT_TRUE(p.client.WaitReadable(5000));
  received = 99;
  EXPECT_TRUE(p.client.Recv(buffer, sizeof buffer, &received));
  EXPECT_EQ(received, 0u);
}

TEST(UdpTransport, OpenKeepsAnOpenSocketAndRefusesOtherFamilies)
{
  Pair p;
  // A new address takes effect only after closing.
  Transport other;
  ASSERT_TRUE(other.SetAddress(Loopback()));
  ASSERT_TRUE(other.OpenBound());
  // SetAddress reports a change although the socket is open, and Open then succeeds by keeping
  // that socket. The byte sent next must therefore reach the first server, not the new address.
  EXPECT_TRUE(p.client.SetAddress(Loopback(other.Address().port)));
  EXPECT_TRUE(p.client.Open());
  const uint8_t x = 7;
  ASSERT_TRUE(p.client.Send(&x, 1));
  EXPECT_TRUE(p.server.WaitReadable(5000)) << "still connected to the first server";
  EXPECT_FALSE(other.WaitReadable(100));

  for (uint16_t family : {uint16_t{AF_INET}, uint16_t{0}}) {
    Transport t;
    aur::CIPAddress a = Loopback(5000);
    a.family = family;
    t.SetAddress(a);
    EXPECT_FALSE(t.Open());
    EXPECT_FALSE(t.IsOpen());
  }
  // Closed transports refuse to carry anything; closing twice is fine.
  Transport closed;
  uint8_t buffer[4];
  // Starts at 5 to show that a receive on a closed transport also sets the count to 0.
  uint32_t received = 5;
  EXPECT_FALSE(closed.Recv(buffer, 4, &received));
  EXPECT_EQ(received, 0u);
  EXPECT_FALSE(closed.Send(&x, 1));
  EXPECT_FALSE(closed.WaitReadable(0));
  EXPECT_TRUE(closed.Close());
  EXPECT_TRUE(p.client.Close());
  EXPECT_TRUE(p.client.Close());
  EXPECT_FALSE(p.client.IsOpen());
}

TEST(UdpTransport, SetAddressReportsOnlyRealChanges)
{
  Transport t;
  const aur::CIPAddress a = Loopback(4000);
  EXPECT_TRUE(t.SetAddress(a));
  EXPECT_FALSE(t.SetAddress(a));
  // Passes the transport a reference to its own stored address, which must count as unchanged.
  EXPECT_FALSE(t.SetAddress(t.Address()));
  aur::CIPAddress b = a;
  b.scopeId = 2;
  EXPECT_TRUE(t.SetAddress(b));
  EXPECT_EQ(t.Address(), b);
}

TEST(UdpTransport, WaitReadablePollsOrWaitsTheWholeTime)
{
  Pair p;
  auto start = Clock::now();
  EXPECT_FALSE(p.client.WaitReadable(0));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  start = Clock::now();
  // 1500 ms is a whole second plus a remainder, so a wait that lost either part would end too
  // soon. The lower bound allows 50 ms for coarse timers, the upper one is wide for busy machines.
  EXPECT_FALSE(p.client.WaitReadable(1500));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1450));
  EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(UdpTransport, DestroyingAnOpenTransportReleasesItsSocket)
{
  uint16_t port = 0;
  {
    Transport server;
    server.SetAddress(Loopback());
    ASSERT_TRUE(server.OpenBound());
    port = server.Address().port;
  }
  // The port is free again only when the socket was closed.
  Transport again;
  again.SetAddress(Loopback(port));
  EXPECT_TRUE(again.OpenBound());
}

TEST(UdpTransport, ReceiveFailsOnceThePeerIsGone)
{
  Pair p;
  // The send below still succeeds, because UDP learns that nobody listens only from the answer.
  // The client receives that error because its socket is connected.
  p.server.Close();
  const uint8_t x = 1;
  ASSERT_TRUE(p.client.Send(&x, 1));
  // The port-unreachable answer makes the socket readable with an error pending.
  ASSERT_TRUE(p.client.WaitReadable(5000));
  uint8_t buffer[4];
  uint32_t received = 0;
  EXPECT_FALSE(p.client.Recv(buffer, sizeof buffer, &received));
}

TEST(UdpTransport, ADatagramLongerThanTheBufferKeepsItsFront)
{
  Pair p;
  std::vector<uint8_t> big(2000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(p.client.Send(big.data(), static_cast<uint32_t>(big.size())));
  ASSERT_TRUE(p.server.WaitReadable(5000));
  uint8_t buffer[1452];
  uint32_t received = 0;
  aur::CIPAddress sender;
  // 2000 bytes meet a buffer of 1452: the receive succeeds, the count is what was stored, and the
  // other 548 bytes are lost.
  ASSERT_TRUE(p.server.RecvFrom(buffer, sizeof buffer, &received, &sender));
  EXPECT_EQ(received, sizeof buffer);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + received),
            std::vector<uint8_t>(big.begin(), big.begin() + 1452));
  EXPECT_EQ(sender.family, AF_INET6) << "the sender is named";
  ASSERT_TRUE(p.server.SendTo(big.data(), static_cast<uint32_t>(big.size()), sender));
  ASSERT_TRUE(p.client.WaitReadable(5000));
  ASSERT_TRUE(p.client.Recv(buffer, sizeof buffer, &received));
  EXPECT_EQ(received, sizeof buffer);
}

TEST(UdpTransport, AReceiveBlockedOnTheSocketFailsWhenItIsClosed)
{
  Pair p;
  bool got = true;
  int error = 0;
  std::thread waiting([&] {
    uint8_t buffer[16];
    uint32_t received = 0;
    aur::CIPAddress sender;
    got = p.server.RecvFrom(buffer, sizeof buffer, &received, &sender);
    // The last error belongs to the calling thread, so it has to be read here and not after the
    // join.
    error = WSAGetLastError();
  });
  // Gives the thread time to block in RecvFrom, so that Close meets a receive already under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p.server.Close();
  // The join must come before got and error are read, as the other thread writes both without a
  // lock.
  waiting.join();
  EXPECT_FALSE(got);
  EXPECT_TRUE(error == WSAESHUTDOWN || error == WSAEINTR) << error;
}

} // namespace
