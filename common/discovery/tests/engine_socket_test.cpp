// The engine's receive on loopback: what a datagram without packet information reports, and
// a receive with nothing waiting.
#include "discovery/engine_records.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <avahi-core/log.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keep gets no context argument from the log function, so the lines go to a global. SetUp empties
// it, which lets a test count only its own lines.
std::vector<std::string> g_log;

void Keep(AvahiLogLevel, const char *text)
{
  g_log.emplace_back(text ? text : "");
}

class EngineSocket : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    g_log.clear();
    avahi_set_log_function(Keep);
    receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(receiver, INVALID_SOCKET);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one. The getsockname below writes it
    // back into address, which is where the test then sends.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    int length = sizeof address;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &length), 0);
    u_long on = 1;
    // Without non-blocking mode the receive with nothing waiting would hang instead of returning.
    ASSERT_EQ(ioctlsocket(receiver, FIONBIO, &on), 0);
  }

  void TearDown() override
  {
    avahi_set_log_function(nullptr);
    closesocket(receiver);
    WSACleanup();
  }

  WSADATA wsa{};
  SOCKET receiver = INVALID_SOCKET;
  SOCKADDR_IN address{};
};

TEST_F(EngineSocket, DatagramWithoutPacketInformationReportsNoInterfaceAndTtl255)
{
  SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // The length is given because the text starts with a NUL: 12 header bytes and the 4 of "tail"
  // make 16.
  const std::string data("\0\1\0\0\0\0\0\0\0\0\0\0tail", 16);
  ASSERT_EQ(sendto(sender, data.data(), static_cast<int>(data.size()), 0,
                   reinterpret_cast<sockaddr *>(&address), sizeof address),
            static_cast<int>(data.size()));
  fd_set set;
  FD_ZERO(&set);
  FD_SET(receiver, &set);
  TIMEVAL limit{30, 0};
  // The receiver does not block, so the test must wait for the datagram before it reads. Winsock
  // ignores the first argument; the result counts the ready sockets.
  ASSERT_EQ(select(0, &set, nullptr, nullptr, &limit), 1);

  AvahiIPv4Address source{};
  uint16_t port = 0;
  // Index and TTL start at values other than the expected -1 and 255, so a call that left them
  // untouched would fail the test.
  AvahiIfIndex index = 7;
  uint8_t ttl = 0;
  AvahiDnsPacket *p =
      avahi_recv_dns_packet_ipv4(static_cast<int>(receiver), &source, &port, nullptr, &index, &ttl);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size, data.size());
  EXPECT_EQ(std::memcmp(AVAHI_DNS_PACKET_DATA(p), data.data(), data.size()), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ttl, 255);
  EXPECT_EQ(source.address, htonl(INADDR_LOOPBACK));
  SOCKADDR_IN from{};
  int length = sizeof from;
  // The sender was never bound by hand; sendto gave it a port, and this reads it for comparison
  // with the reported one.
  getsockname(sender, reinterpret_cast<sockaddr *>(&from), &length);
  EXPECT_EQ(port, ntohs(from.sin_port));
  avahi_dns_packet_free(p);
  closesocket(sender);
}

TEST_F(EngineSocket, ReceiveWithNothingWaitingGivesNoPacketAndSaysSo)
{
  EXPECT_EQ(
      avahi_recv_dns_packet_ipv4(static_cast<int>(receiver), nullptr, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  ASSERT_EQ(g_log.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(g_log[0].rfind("recvmsg(): ", 0), 0u) << g_log[0];
  EXPECT_NE(g_log[0].find("expected at least 0 bytes, got 0"), std::string::npos) << g_log[0];
  EXPECT_EQ(g_log[0].find_first_of("\r\n"), std::string::npos) << "the system's text sits on the line";
}

} // namespace
