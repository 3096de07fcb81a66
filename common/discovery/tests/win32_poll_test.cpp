/*
 * Exercises the poll through its public functions and its AvahiPoll table, with real loopback
 * sockets, clock-based timeouts and helper threads. For each test the fixture makes a fresh poll;
 * the test registers callbacks whose userdata leads to a log on its own stack, iterates on the
 * test thread and then compares the log with what should have run. TearDown frees the poll after
 * those logs are gone, which works because freeing calls no callback.
 */
#include "discovery/win32_poll.h"

#include <sys/time.h>

// Must stand before winsock2.h: timeouts take the structure that gettimeofday fills, and after
// that header the name timeval can mean a different layout.
typedef struct timeval NativeTimeval;

#include "winsock2.h"
#include "ws2tcpip.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class PollLoop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    poll = avahi_win32_poll_new();
    ASSERT_NE(poll, nullptr);
    api = avahi_win32_poll_get(poll);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  }
  void TearDown() override
  {
    // The poll goes before the sockets, so that no watch outlives the socket it selects on; the
    // poll does not close them itself.
    avahi_win32_poll_free(poll);
    for (SOCKET s : sockets)
      closesocket(s);
    WSACleanup();
  }

  // A UDP socket bound to a free loopback port; its address goes to *address.
  SOCKET Udp(sockaddr_in *address)
  {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    // The port stays 0, so bind picks a free one and getsockname has to read it back.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    int length = sizeof *address;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(address), &length), 0);
    sockets.push_back(s);
    return s;
  }

  void SendTo(const sockaddr_in &to, const std::string &text)
  {
    sockaddr_in from{};
    SOCKET sender = Udp(&from);
    ASSERT_EQ(sendto(sender, text.data(), static_cast<int>(text.size()), 0,
                     reinterpret_cast<const sockaddr *>(&to), sizeof to),
              static_cast<int>(text.size()));
  }

  // Iterates with a bounded wait until done() or a generous limit passes.
  template <class F> bool IterateUntil(F done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      if (avahi_win32_poll_iterate(poll, 100) != 0)
        return false;
    return done();
  }

  AvahiWin32Poll *poll = nullptr;
  const AvahiPoll *api = nullptr;
  WSADATA wsa{};
  std::vector<SOCKET> sockets;
};

struct WatchLog
{
  std::vector<AvahiWatchEvent> events;
  std::vector<std::string> received;
  bool freeInCallback = false;
  AvahiWatch *watch = nullptr;
  const AvahiPoll *api = nullptr;
};

// Reading the datagram matters: Winsock signals FD_READ for later data after a recv, so without it
// the next datagram would give no event. The event is logged before the read, hence events can
// grow without received.
void OnWatch(AvahiWatch *w, int fd, AvahiWatchEvent event, void *userdata)
{
  auto *log = static_cast<WatchLog *>(userdata);
  log->events.push_back(event);
  char buffer[64];
  const int n = recv(static_cast<SOCKET>(fd), buffer, sizeof buffer, 0);
  if (n > 0)
    log->received.emplace_back(buffer, n);
  if (log->freeInCallback)
    log->api->watch_free(w);
}

TEST_F(PollLoop, WakeupEndsAnUnboundedWaitWithoutWatchEvents)
{
  sockaddr_in address{};
  WatchLog log;
  api->watch_new(api, static_cast<int>(Udp(&address)), AVAHI_WATCH_IN, OnWatch, &log);
  // The first iteration only serves the wake-up that watch_new itself signalled.
  ASSERT_EQ(avahi_win32_poll_iterate(poll, -1), 0);
  // The delay lets the main thread reach its wait first. An earlier wake-up would not be lost
  // either, since the event stays signalled until a wait takes it.
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    avahi_win32_poll_wakeup(poll);
  });
  EXPECT_EQ(avahi_win32_poll_iterate(poll, -1), 0);
  waker.join();
  EXPECT_TRUE(log.events.empty());
  // Several wake-ups before a wait end only that one wait: the next bounded wait runs out.
  avahi_win32_poll_wakeup(poll);
  avahi_win32_poll_wakeup(poll);
  EXPECT_EQ(avahi_win32_poll_iterate(poll, -1), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(avahi_win32_poll_iterate(poll, 300), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

TEST_F(PollLoop, ReadableSocketCallsItsWatchAndAFreedWatchIsNotCalledAgain)
{
  sockaddr_in address{};
  const SOCKET s = Udp(&address);
  WatchLog log;
  log.api = api;
  log.watch = api->watch_new(api, static_cast<int>(s), AVAHI_WATCH_IN, OnWatch, &log);
  SendTo(address, "one");
  // One iteration is not enough: the wake-up from watch_new comes before the socket's event and
  // ends the first wait, so "one" is delivered in a later one.
  ASSERT_TRUE(IterateUntil([&] { return !log.events.empty(); }));
  EXPECT_EQ(log.events.front(), AVAHI_WATCH_IN);
  ASSERT_EQ(log.received, std::vector<std::string>{"one"});
  // A second datagram after the first was read signals again.
  log.freeInCallback = true;
  SendTo(address, "two");
  ASSERT_TRUE(IterateUntil([&] { return log.events.size() == 2; }));
  SendTo(address, "three");
  // The first pass destroys the freed watch and uses up the wake-up that watch_free signalled; the
  // other four wait their 50 ms out, time in which "three" would show up if the watch were still
  // served.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(avahi_win32_poll_iterate(poll, 50), 0);
  EXPECT_EQ(log.events.size(), 2u) << "a watch freed in its callback was called again";
  EXPECT_EQ(log.received, (std::vector<std::string>{"one", "two"}));
}

struct TimeoutLog
{
  std::vector<int> order;
};

struct TimeoutTag
{
  TimeoutLog *log;
  int id;
};

void OnTimeout(AvahiTimeout *, void *userdata)
{
  auto *tag = static_cast<TimeoutTag *>(userdata);
  tag->log->order.push_back(tag->id);
}

TEST_F(PollLoop, EqualExpiriesRunNewestFirstOnePerIteration)
{
  NativeTimeval past{};
  ::gettimeofday(&past, nullptr);
  past.tv_sec -= 1;
  TimeoutLog log;
  TimeoutTag first{&log, 1}, second{&log, 2}, third{&log, 3};
  api->timeout_new(api, &past, OnTimeout, &first);
  // New timeouts go to the head of the list, so the search meets id 2 before id 1, and id 1, being
  // equal, does not displace it.
  api->timeout_new(api, &past, OnTimeout, &second);
  NativeTimeval zero{};
  AvahiTimeout *disabled = api->timeout_new(api, nullptr, OnTimeout, &third);
  ASSERT_EQ(avahi_win32_poll_iterate(poll, -1), 0);
  EXPECT_EQ(log.order, std::vector<int>{2});
  ASSERT_EQ(avahi_win32_poll_iterate(poll, -1), 0);
  EXPECT_EQ(log.order, (std::vector<int>{2, 1}));
  // Without an expiry it waits for an update; a zero expiry is served at once.
  ASSERT_EQ(avahi_win32_poll_iterate(poll, 100), 0);
  EXPECT_EQ(log.order.size(), 2u);
  api->timeout_update(disabled, &zero);
  ASSERT_EQ(avahi_win32_poll_iterate(poll, -1), 0);
  EXPECT_EQ(log.order, (std::vector<int>{2, 1, 3}));
}

TEST_F(PollLoop, FreedTimeoutIsNotCalledAndQuitEndsEveryIteration)
{
  NativeTimeval past{};
  ::gettimeofday(&past, nullptr);
  TimeoutLog log;
  TimeoutTag tag{&log, 1};
  AvahiTimeout *t = api->timeout_new(api, &past, OnTimeout, &tag);
  // Freed although already due: prepare removes marked timeouts before it looks for the next
  // expiry, so none is left to fire.
  api->timeout_free(t);
  ASSERT_EQ(avahi_win32_poll_iterate(poll, 100), 0);
  EXPECT_TRUE(log.order.empty());

  std::thread quitter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    avahi_win32_poll_quit(poll);
  });
  EXPECT_EQ(avahi_win32_poll_loop(poll), 1);
  quitter.join();
  // The quit flag is not reset, so even an unbounded iteration returns 1 from prepare without
  // waiting.
  EXPECT_EQ(avahi_win32_poll_iterate(poll, -1), 1);
  EXPECT_EQ(avahi_win32_poll_iterate(poll, -1), 1);
}

TEST_F(PollLoop, InterfaceCallbackIsCalledOnlyWhenSet)
{
  // Static, because the lambda must have no captures to convert to the callback's function
  // pointer; set to 0 again for runs that repeat the test in one process.
  static int calls = 0;
  calls = 0;
  avahi_win32_poll_iface_callback(poll, nullptr, -1, AVAHI_WATCH_IN, nullptr);
  avahi_win32_poll_set_iface_callback(poll, [](AvahiWatch *, int, AvahiWatchEvent, void *) { ++calls; });
  avahi_win32_poll_iface_callback(poll, nullptr, -1, AVAHI_WATCH_IN, nullptr);
  EXPECT_EQ(calls, 1);
}

// The poll keeps one change notification: each setter replaces what the other set.
TEST_F(PollLoop, ChangeHookAndInterfaceCallbackShareOneSlot)
{
  static int hooks = 0;
  static int callbacks = 0;
  hooks = callbacks = 0;
  avahi_win32_poll_set_iface_callback(poll, [](AvahiWatch *, int, AvahiWatchEvent, void *) { ++callbacks; });
  avahi_win32_poll_set_change_hook(poll, [] { ++hooks; });
  avahi_win32_poll_iface_callback(poll, nullptr, -1, AVAHI_WATCH_IN, nullptr);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(callbacks, 0);
  avahi_win32_poll_set_iface_callback(poll, [](AvahiWatch *, int, AvahiWatchEvent, void *) { ++callbacks; });
  avahi_win32_poll_iface_callback(poll, nullptr, -1, AVAHI_WATCH_IN, nullptr);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(callbacks, 1);
  // Null clears the callback as well, so the last notification reaches nobody and both counts stay
  // at 1.
  avahi_win32_poll_set_change_hook(poll, nullptr);
  avahi_win32_poll_iface_callback(poll, nullptr, -1, AVAHI_WATCH_IN, nullptr);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(callbacks, 1);
}

} // namespace
