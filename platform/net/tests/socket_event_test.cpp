/*
 * Drives a pair of loopback UDP sockets and one event object to check when network activity
 * signals the event and what is recorded for it. Each test ties the receiving socket to the event
 * with WSAEventSelect, causes activity through Send where it needs some, waits on the event, and
 * then collects the record with Enumerate. Collecting also clears the record and resets the event,
 * so the order of waiting, enumerating and receiving decides what the next check sees.
 */
#include "winsock2.h"
#include "ws2tcpip.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

class SocketEvents : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    receiver = Bound(&address);
    sockaddr_in unused{};
    sender = Bound(&unused);
    event = WSACreateEvent();
    ASSERT_NE(event, WSA_INVALID_EVENT);
  }
  void TearDown() override
  {
    WSACloseEvent(event);
    closesocket(receiver);
    closesocket(sender);
    WSACleanup();
  }

  // Port 0 in the zeroed address lets the system choose a free port, and getsockname then writes
  // the chosen one to the caller. The receiver's result is the address Send uses.
  SOCKET Bound(sockaddr_in *bound)
  {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    int length = sizeof *bound;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(bound), &length), 0);
    return s;
  }

  // A failed ASSERT returns from this helper only; the calling test goes on.
  void Send(const char *text)
  {
    ASSERT_GT(sendto(sender, text, static_cast<int>(strlen(text)), 0, reinterpret_cast<sockaddr *>(&address),
                     sizeof address),
              0);
  }

  long Enumerate()
  {
    WSANETWORKEVENTS events{};
    EXPECT_EQ(WSAEnumNetworkEvents(receiver, event, &events), 0);
    return events.lNetworkEvents;
  }

  WSADATA wsa{};
  SOCKET receiver = INVALID_SOCKET, sender = INVALID_SOCKET;
  sockaddr_in address{};
  WSAEVENT event = WSA_INVALID_EVENT;
};

TEST_F(SocketEvents, ReadIsRecordedOnceAndReportedAgainForTheNextDatagram)
{
  ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  // The delay lets the main thread enter its unlimited wait first, so the datagram has to wake a
  // blocked waiter.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Send("one");
  });
  EXPECT_EQ(WaitForMultipleObjects(1, &event, FALSE, INFINITE), WAIT_OBJECT_0);
  late.join();
  EXPECT_EQ(Enumerate(), FD_READ);
  EXPECT_EQ(Enumerate(), 0) << "reported twice without a new datagram";
  char buffer[16];
  // Receiving re-arms FD_READ. Without this call, the datagram "two" further down would not be due
  // a fresh record.
  EXPECT_EQ(recv(receiver, buffer, sizeof buffer, 0), 3);
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT) << "enumeration did not reset the event";
  EXPECT_EQ(recv(receiver, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK) << "a selected socket is non-blocking";
  Send("two");
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Enumerate(), FD_READ);
}

TEST_F(SocketEvents, WriteIsRecordedOnceAfterSelection)
{
  ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ | FD_WRITE), 0);
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Enumerate(), FD_WRITE);
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  // Selecting again replaces the old mask and looks at the socket's state anew. It is still
  // writable, so FD_WRITE is recorded a second time although nothing was sent.
  ASSERT_EQ(WSAEventSelect(receiver, event, FD_WRITE), 0);
  EXPECT_EQ(Enumerate(), FD_WRITE);
}

TEST_F(SocketEvents, ManualSignalsAndMovingTheSelection)
{
  EXPECT_TRUE(WSASetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "an event object resets only when told";
  EXPECT_TRUE(WSAResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  WSAEVENT other = WSACreateEvent();
  ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
  // A socket has one selection at a time, so this call moves it from the first event to the
  // second.
  ASSERT_EQ(WSAEventSelect(receiver, other, FD_READ), 0);
  Send("x");
  EXPECT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT) << "the earlier selection was not ended";
  EXPECT_TRUE(WSACloseEvent(other));
  // The handle is already closed, so a second close must fail.
  EXPECT_FALSE(WSACloseEvent(other));

  EXPECT_EQ(WSAEventSelect(INVALID_SOCKET, event, FD_READ), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(WSAEnumNetworkEvents(receiver, event, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

} // namespace
