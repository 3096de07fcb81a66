// The engine on the project's socket layer and interface monitor, between test namespaces:
// what a received datagram reports, sharing port 5353, following interface changes, and
// several engines with external publishers on one link.
#include "discovery/discovery.h"
#include "discovery/engine_records.h"
#include "discovery/win32_poll.h"
#include "iphlpapi.h"
#include "tests/support/child_process.h"
#include "tests/support/network_namespace.h"
#include "tests/support/veth_namespaces.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <algorithm>
#include <atomic>
#include <avahi-core/log.h>
#include <avahi-core/lookup.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;

// Runs the engine and its socket functions over a veth link between two network namespaces, with
// child processes as publishers. EngineOverVeth prepares the links and interface indexes; a socket
// or engine belongs to the namespace its creating thread has entered, so creation happens under a
// Scope or inside In(). Browse callbacks fill Events and log lines fill LogCapture, and the test
// thread waits on both up to a limit. MonitorRecords instead leaves the poll loop idle and
// synchronises by hand, so that it can read the engine's records directly.
constexpr const char *kType = "_aurik-gw-can._udp";
// An upper limit, not a delay: waits return as soon as their condition holds, so the full time is
// spent only when something fails.
constexpr auto kBound = std::chrono::seconds(30);

// The engine's log, kept for the checks.
class LogCapture
{
public:
  // The log hook is a plain function pointer for the whole process and carries no user data, so
  // the object is reached through a static pointer. That pointer is set before the hook so that
  // the first line is not lost. Only one capture can be active at a time.
  LogCapture()
  {
    Instance() = this;
    avahi_set_log_function(&LogCapture::Take);
  }
  // Undoes the constructor in reverse, so no new line is routed here once the pointer is cleared.
  // Engines that log from a worker must be stopped first, which is why tests declare the capture
  // before the engine.
  ~LogCapture()
  {
    avahi_set_log_function(nullptr);
    Instance() = nullptr;
  }

  // Counts the lines so far without waiting, which suits messages logged by a call that has
  // already returned. Totals cover the capture's whole life, as lines are not cleared.
  size_t Count(const std::string &part)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string &line) {
      return line.find(part) != std::string::npos;
    }));
  }

  // Looks through everything captured since construction, so a line logged before the call
  // satisfies it at once. The predicate is checked under the lock before sleeping, so a
  // notification cannot slip in between.
  bool WaitFor(const std::string &part)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kBound, [&] {
      return std::any_of(m_lines.begin(), m_lines.end(),
                         [&](const std::string &line) { return line.find(part) != std::string::npos; });
    });
  }

  std::string All()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string all;
    for (const std::string &line : m_lines)
      all += line + "\n";
    return all;
  }

private:
  // A function-local static returned by reference, so that the constructor, the destructor and
  // Take all work on the same pointer.
  static LogCapture *&Instance()
  {
    static LogCapture *instance = nullptr;
    return instance;
  }

  // Runs on whichever thread logs, an engine's worker included. A null text is kept as an empty
  // line, and waiters are notified after the lock is released so that they do not wake into a held
  // mutex.
  static void Take(AvahiLogLevel, const char *text)
  {
    LogCapture *self = Instance();
    if (self == nullptr)
      return;
    {
      std::lock_guard<std::mutex> lock(self->m_lock);
      self->m_lines.emplace_back(text ? text : "");
    }
    self->m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

// Reports a failure with the command's error output but does not end the test, because a fatal
// assertion cannot be used in a function that returns a value. Callers wrap it in ASSERT_TRUE
// where later steps depend on it.
bool Ip(std::vector<std::string> args)
{
  args.insert(args.begin(), "/usr/sbin/ip");
  const aur::test::ChildResult r = aur::test::RunChild(args, {}, std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

// Falls back to the current directory when AUR_SOURCE_DIR is not set, so the tests then have to be
// started from the source root.
std::string SupportFile(const char *name)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/" + name;
}

// Builds the command line for a publisher of kType. Port 4242 is the one the resolving test
// expects to get back.
std::vector<std::string> ZeroconfPeer(const std::string &name, const std::string &address)
{
  return {aur::test::PythonPath(), SupportFile("zeroconf_peer.py"), kType, name, "4242", address};
}

// Waits without consuming the datagram. Winsock ignores the first argument of select; a timeout
// gives 0 and an error a negative value, so both read as false here.
bool Readable(SOCKET s)
{
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  TIMEVAL limit{static_cast<LONG>(kBound.count()), 0};
  return select(0, &set, nullptr, nullptr, &limit) == 1;
}

// Browse events of one or more engines, by kind, name and interface.
class Events
{
public:
  // Called from engine threads. Kind, name and index are joined into one string, for instance "add
  // 0B:1111:Shared 3", so that WaitFor can match an event by plain equality.
  void Add(const std::string &kind, const std::string &name, int index)
  {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_seen.push_back(kind + " " + name + " " + std::to_string(index));
    }
    m_changed.notify_all();
  }

  // The history is kept for the object's life, so an event that came before the call counts. For
  // the same reason count is a total since the start and not a number of new events.
  bool WaitFor(const std::string &kind, const std::string &name, int index, size_t count = 1)
  {
    const std::string entry = kind + " " + name + " " + std::to_string(index);
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kBound, [&] {
      return static_cast<size_t>(std::count(m_seen.begin(), m_seen.end(), entry)) >= count;
    });
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_seen;
};

// Passes the discovery client's add and remove callbacks on to an Events object, dropping the
// service type. It holds only a reference, so the Events object must outlive the client that calls
// it.
class Recorder final : public aur::discovery::IEventHandler
{
public:
  explicit Recorder(Events &events) : m_events(events) {}
  void AllForNow(const std::string &) override {}
  void OnAdd(const std::string &, const std::string &name, int32_t i) override
  {
    m_events.Add("add", name, i);
  }
  void OnRemove(const std::string &, const std::string &name, int32_t i) override
  {
    m_events.Add("remove", name, i);
  }

private:
  Events &m_events;
};

// Global because the callback that counts is a lambda without captures, as a C function pointer
// requires. It is shared by all engines of the process and not reset, so tests compare it with an
// earlier reading.
std::atomic<int> g_interfaceChanges{0};

// One engine on its own poll loop and worker, browsing kType, with the poll loop's
// interface-change callback counted.
class Engine
{
public:
  // Server and browser are created before the worker starts, so the engine, which does no locking
  // of its own, is used by one thread at a time. The worker inherits the namespace of the
  // constructing thread. A failure leaves null pointers, which Running() reports.
  explicit Engine(Events &events) : m_events(events)
  {
    m_poll = avahi_win32_poll_new();
    avahi_win32_poll_set_iface_callback(
        m_poll, [](AvahiWatch *, int, AvahiWatchEvent, void *) { g_interfaceChanges.fetch_add(1); });
    AvahiServerConfig config;
    avahi_server_config_init(&config);
    // Nothing is published by this engine, so the recorded events come from the publishers under
    // test.
    config.publish_hinfo = config.publish_addresses = config.publish_workstation = config.publish_domain = 0;
    config.use_ipv4 = 0;
    config.use_ipv6 = 1;
    config.enable_wide_area = 0;
    config.disable_publishing = 1;
    int error = 0;
    m_server = avahi_server_new(avahi_win32_poll_get(m_poll), &config, nullptr, nullptr, &error);
    // The engine keeps its own copy of the configuration, so this one is freed whether or not the
    // server was made.
    avahi_server_config_free(&config);
    if (m_server)
      m_browser = avahi_s_service_browser_new(m_server, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET6, kType, nullptr,
                                              static_cast<AvahiLookupFlags>(0), &Engine::OnBrowse, this);
    // A timeout of -1 blocks until there is something to do; the loop ends at the first non-zero
    // result, which is what the quit in the destructor brings about.
    m_worker = std::thread([this] {
      while (avahi_win32_poll_iterate(m_poll, -1) == 0) {
      }
    });
  }

  // The order matters. The worker is stopped and joined first, so no callback runs during the
  // teardown. Then the browser goes before the server, which would otherwise free it too, and the
  // poll loop last because the server's watches and timeouts live on it.
  ~Engine()
  {
    avahi_win32_poll_quit(m_poll);
    m_worker.join();
    if (m_browser)
      avahi_s_service_browser_free(m_browser);
    if (m_server)
      avahi_server_free(m_server);
    avahi_win32_poll_free(m_poll);
  }

  bool Running() const { return m_server != nullptr && m_browser != nullptr; }

private:
  // Only additions and removals that carry a name are recorded; events such as "all for now" or a
  // failure have none and fall through.
  static void OnBrowse(AvahiSServiceBrowser *, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                       const char *name, const char *, const char *, AvahiLookupResultFlags, void *userdata)
  {
    auto *self = static_cast<Engine *>(userdata);
    if (event == AVAHI_BROWSER_NEW && name)
      self->m_events.Add("add", name, interface);
    else if (event == AVAHI_BROWSER_REMOVE && name)
      self->m_events.Add("remove", name, interface);
  }

  Events &m_events;
  AvahiWin32Poll *m_poll = nullptr;
  AvahiServer *m_server = nullptr;
  AvahiSServiceBrowser *m_browser = nullptr;
  std::thread m_worker;
};

// Gives each test a fresh pair of namespaces, called near and far, as the framework builds a new
// fixture object for every test. TearDown runs after a failed or skipped SetUp as well, so it may
// rely only on what started records.
class EngineOverVeth : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Making namespaces needs privileges that a machine may not grant, so their absence skips the
    // test instead of failing it.
    if (!net.Made())
      GTEST_SKIP() << "no test network: " << net.Why();
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    // Set only once WSAStartup has succeeded, so that TearDown calls WSACleanup exactly when there
    // is a start to balance.
    started = true;
    nearIndex = IndexIn(net.Near(), CVethNamespaces::kNearLink);
    farIndex = IndexIn(net.Far(), CVethNamespaces::kFarLink);
    // Zero is not a valid interface index, and IndexIn also returns it when the namespace could
    // not be entered.
    ASSERT_NE(nearIndex, 0);
    ASSERT_NE(farIndex, 0);
    // Carrier reaches a new link a little later: datagrams sent before are dropped.
    ASSERT_TRUE(WaitUntilUp(net.Near(), CVethNamespaces::kNearLink));
    ASSERT_TRUE(WaitUntilUp(net.Far(), CVethNamespaces::kFarLink));
  }

  // Waits until the system reports the link as up, through IP Helper.
  static bool WaitUntilUp(const std::string &ns, const std::string &link)
  {
    CVethNamespaces::Scope scope(ns);
    const std::wstring name(link.begin(), link.end());
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
      // The first call passes no buffer and is expected to fail with the size it needs.
      ULONG size = 0;
      if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_UNICAST, nullptr, nullptr, &size) ==
          ERROR_BUFFER_OVERFLOW) {
        // Elements of eight bytes give the adapter structures their alignment, and the extra one
        // makes up for the division: 1001 bytes become 126 elements, or 1008 bytes.
        std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG) + 1);
        auto *first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data());
        // If the list has grown since the size was asked for, this call fails and the next round
        // starts again with a new size.
        if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_UNICAST, nullptr, first, &size) == NO_ERROR)
          for (auto *a = first; a; a = a->Next)
            if (a->FriendlyName && name == a->FriendlyName && a->OperStatus == IfOperStatusUp)
              return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void TearDown() override
  {
    if (started)
      WSACleanup();
  }

  static int IndexIn(const std::string &ns, const std::string &link)
  {
    CVethNamespaces::Scope scope(ns);
    return scope.Entered() ? static_cast<int>(aur::test::InterfaceIndex(link)) : 0;
  }

  // Runs f on a thread of its own inside the namespace.
  template <typename F> static void In(const std::string &ns, F f)
  {
    // A namespace is entered per thread, so a separate thread leaves the test's own where it was.
    // Sockets made by f stay in that namespace and can be used from the test thread afterwards.
    // The immediate join keeps captures by reference valid. A failed assertion in here ends only
    // this thread, so callers check what f was to produce, such as a socket still at -1.
    std::thread([&] {
      CVethNamespaces::Scope scope(ns);
      ASSERT_TRUE(scope.Entered());
      f();
    }).join();
  }

  CVethNamespaces net;
  WSADATA wsa{};
  bool started = false;
  int nearIndex = 0;
  int farIndex = 0;
};

// Copies raw bytes, header included, and sets the size by hand, so the packet is exactly the given
// data. The argument 1500 is an MTU and the room is slightly smaller; longer data would overrun
// it. The caller frees the packet.
AvahiDnsPacket *PacketOf(const std::string &data)
{
  AvahiDnsPacket *p = avahi_dns_packet_new(1500);
  std::memcpy(AVAHI_DNS_PACKET_DATA(p), data.data(), data.size());
  p->size = data.size();
  return p;
}

// Built from pointer and length, as the data holds zero bytes that would end a C string early.
std::string DataOf(const AvahiDnsPacket *p)
{
  return std::string(reinterpret_cast<const char *>(AVAHI_DNS_PACKET_DATA(const_cast<AvahiDnsPacket *>(p))),
                     p->size);
}

TEST_F(EngineOverVeth, DatagramsReportTheirInterfaceHopLimitAndDestination)
{
  LogCapture log;
  int nearSocket = -1, farSocket = -1;
  // The argument 0 allows sharing the port; 1 asks for an exclusive bind.
  In(net.Near(), [&] { nearSocket = avahi_open_socket_ipv6(0); });
  In(net.Far(), [&] { farSocket = avahi_open_socket_ipv6(0); });
  ASSERT_GE(nearSocket, 0) << log.All();
  ASSERT_GE(farSocket, 0) << log.All();
  EXPECT_EQ(avahi_mdns_mcast_join_ipv6(nearSocket, nullptr, nearIndex, 1), 0) << log.All();
  EXPECT_EQ(avahi_mdns_mcast_join_ipv6(farSocket, nullptr, farIndex, 1), 0) << log.All();
  EXPECT_EQ(avahi_mdns_mcast_join_ipv6(nearSocket, nullptr, 9999, 1), -1);
  // Exactly one line in total, from the join on index 9999, also proves that the two joins before
  // it logged nothing of the kind.
  EXPECT_EQ(log.Count("IP_ADD_MEMBERSHIP failed: "), 1u);

  // The length is given because the text starts with zero bytes: 12 bytes of header and 5 of
  // "probe" make 17. Without it the string would be empty.
  const std::string query("\0\0\0\0\0\1\0\0\0\0\0\0probe", 17);
  AvahiDnsPacket *out = PacketOf(query);
  // With no destination and port 0 the datagram goes to the mDNS group on port 5353, as the checks
  // on the receiving side confirm.
  EXPECT_EQ(avahi_send_dns_packet_ipv6(nearSocket, nearIndex, out, nullptr, nullptr, 0), 0) << log.All();

  ASSERT_TRUE(Readable(static_cast<SOCKET>(farSocket)));
  AvahiIPv6Address source{}, destination{};
  uint16_t port = 0;
  // Starts at a value that is neither an interface index nor the unspecified -1, so an index that
  // was not filled in shows up.
  AvahiIfIndex index = -2;
  uint8_t hops = 0;
  AvahiDnsPacket *in = avahi_recv_dns_packet_ipv6(farSocket, &source, &port, &destination, &index, &hops);
  ASSERT_NE(in, nullptr) << log.All();
  EXPECT_EQ(DataOf(in), query);
  EXPECT_EQ(in->max_size, query.size()) << "room for exactly the datagram";
  EXPECT_EQ(index, farIndex) << "the veth the datagram came in on";
  EXPECT_EQ(hops, 255) << "multicast goes out with hop limit 255";
  EXPECT_EQ(port, 5353);
  const uint8_t nearAddress[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const uint8_t group[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb};
  EXPECT_EQ(std::memcmp(source.address, nearAddress, 16), 0);
  EXPECT_EQ(std::memcmp(destination.address, group, 16), 0);
  avahi_dns_packet_free(in);

  // A datagram that left with a smaller hop limit reports it; the out arguments may be absent.
  In(net.Far(), [&] {
    // An ordinary socket is used because the engine's own sends with hop limit 255.
    SOCKET s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    int hopLimit = 1, ifIndex = farIndex;
    setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, reinterpret_cast<const char *>(&hopLimit),
               sizeof hopLimit);
    // A link-local group exists on every link, so the outgoing interface has to be named.
    setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char *>(&ifIndex), sizeof ifIndex);
    SOCKADDR_IN6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(5353);
    inet_pton(AF_INET6, "ff02::fb", &to.sin6_addr);
    EXPECT_EQ(sendto(s, query.data(), static_cast<int>(query.size()), 0, reinterpret_cast<sockaddr *>(&to),
                     sizeof to),
              static_cast<int>(query.size()));
    closesocket(s);
  });
  // The near socket also hears its own datagram (multicast loop is on): skip to the far one's.
  const uint8_t farAddress[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  bool fromFar = false;
  // Two datagrams are expected here, the near socket's own looped copy and the one from the far
  // side, so three rounds leave one to spare. When the loop ends on a match, index and hops still
  // hold that datagram's values for the checks below.
  for (int i = 0; i < 3 && !fromFar; ++i) {
    ASSERT_TRUE(Readable(static_cast<SOCKET>(nearSocket)));
    index = -2;
    in = avahi_recv_dns_packet_ipv6(nearSocket, &source, nullptr, nullptr, &index, &hops);
    ASSERT_NE(in, nullptr);
    fromFar = std::memcmp(source.address, farAddress, 16) == 0;
    avahi_dns_packet_free(in);
  }
  ASSERT_TRUE(fromFar);
  EXPECT_EQ(index, nearIndex);
  EXPECT_EQ(hops, 1);

  // A run of failed sends is reported once; after a send that works, the next failure again.
  AvahiIPv6Address nowhere{};
  // An address from the documentation range, to which the sends below are expected to fail.
  inet_pton(AF_INET6, "2001:db8::99", nowhere.address);
  const char *failure = "Send failed: Please check your antivirus and firewall settings.";
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(avahi_send_dns_packet_ipv6(nearSocket, nearIndex, out, nullptr, &nowhere, 5353), -1);
  EXPECT_EQ(log.Count(failure), 1u);
  EXPECT_EQ(avahi_send_dns_packet_ipv6(nearSocket, nearIndex, out, nullptr, nullptr, 0), 0);
  EXPECT_EQ(avahi_send_dns_packet_ipv6(nearSocket, nearIndex, out, nullptr, &nowhere, 5353), -1);
  // The total over the whole capture: the ten failures added one line, the successful send in
  // between re-armed the report, and the eleventh failure added the second.
  EXPECT_EQ(log.Count(failure), 2u);
  avahi_dns_packet_free(out);

  EXPECT_EQ(avahi_mdns_mcast_join_ipv6(nearSocket, nullptr, nearIndex, 0), 0);
  closesocket(static_cast<SOCKET>(nearSocket));
  closesocket(static_cast<SOCKET>(farSocket));
}

TEST_F(EngineOverVeth, Ipv4DatagramsReportTheirInterfaceAndDestination)
{
  // The first test works over IPv6 alone; IPv4 needs an address on either end, both from the same
  // /24 so that they are on one link.
  ASSERT_TRUE(Ip({"-n", net.Near(), "addr", "add", "10.44.0.1/24", "dev", CVethNamespaces::kNearLink}));
  ASSERT_TRUE(Ip({"-n", net.Far(), "addr", "add", "10.44.0.2/24", "dev", CVethNamespaces::kFarLink}));
  LogCapture log;
  int nearSocket = -1, farSocket = -1;
  In(net.Near(), [&] { nearSocket = avahi_open_socket_ipv4(0); });
  In(net.Far(), [&] { farSocket = avahi_open_socket_ipv4(0); });
  ASSERT_GE(nearSocket, 0) << log.All();
  ASSERT_GE(farSocket, 0) << log.All();
  AvahiIPv4Address nearAddress{}, farAddress{};
  // inet_pton stores network byte order, the order in which the received addresses are compared
  // below.
  inet_pton(AF_INET, "10.44.0.1", &nearAddress.address);
  inet_pton(AF_INET, "10.44.0.2", &farAddress.address);
  EXPECT_EQ(avahi_mdns_mcast_join_ipv4(nearSocket, &nearAddress, nearIndex, 1), 0) << log.All();
  EXPECT_EQ(avahi_mdns_mcast_join_ipv4(farSocket, &farAddress, farIndex, 1), 0) << log.All();

  // Twelve bytes of header and the four of "four" make 16.
  const std::string query("\0\0\0\0\0\1\0\0\0\0\0\0four", 16);
  AvahiDnsPacket *out = PacketOf(query);
  EXPECT_EQ(avahi_send_dns_packet_ipv4(nearSocket, nearIndex, out, nullptr, nullptr, 0), 0) << log.All();
  // Interface index 5, for example, would be passed as 0.0.0.5.
  EXPECT_EQ(log.Count("IP_MULTICAST_IF failed"), 0u) << "an index is given as an address of 0.x.x.x";
  ASSERT_TRUE(Readable(static_cast<SOCKET>(farSocket)));
  AvahiIPv4Address source{}, destination{};
  uint16_t port = 0;
  AvahiIfIndex index = -2;
  uint8_t ttl = 0;
  AvahiDnsPacket *in = avahi_recv_dns_packet_ipv4(farSocket, &source, &port, &destination, &index, &ttl);
  ASSERT_NE(in, nullptr) << log.All();
  EXPECT_EQ(DataOf(in), query);
  EXPECT_EQ(index, farIndex);
  EXPECT_EQ(source.address, nearAddress.address);
  uint32_t group = 0;
  inet_pton(AF_INET, "224.0.0.251", &group);
  EXPECT_EQ(destination.address, group);
  EXPECT_EQ(port, 5353);
  EXPECT_EQ(ttl, 255) << "without a TTL control message the TTL reads 255";
  avahi_dns_packet_free(in);

  // The unspecified interface is refused by the option, and the datagram still goes out.
  EXPECT_EQ(avahi_send_dns_packet_ipv4(nearSocket, -1, out, nullptr, nullptr, 0), 0);
  EXPECT_EQ(log.Count("IP_MULTICAST_IF failed: "), 1u);
  ASSERT_TRUE(Readable(static_cast<SOCKET>(farSocket)));
  in = avahi_recv_dns_packet_ipv4(farSocket, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Passing null for all five results shows that a caller may leave any of them out without losing
  // the packet.
  ASSERT_NE(in, nullptr);
  avahi_dns_packet_free(in);
  avahi_dns_packet_free(out);
  closesocket(static_cast<SOCKET>(nearSocket));
  closesocket(static_cast<SOCKET>(farSocket));
}

TEST_F(EngineOverVeth, PortTakenExclusivelyGivesTheWarningSharedPortDoesNot)
{
  LogCapture log;
  const char *warning = "*** WARNING: Detected another IPv6 mDNS stack running on this host. This makes mDNS "
                        "unreliable and is thus not recommended. ***";
  In(net.Near(), [&] {
    SOCKET holder = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    SOCKADDR_IN6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = htons(5353);
    // Bound without SO_REUSEADDR, so the port cannot be shared, whatever the second socket asks
    // for.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    EXPECT_EQ(avahi_open_socket_ipv6(1), -1) << "no sharing asked for: a plain bind";
    EXPECT_EQ(log.Count(warning), 0u);
    EXPECT_EQ(avahi_open_socket_ipv6(0), -1);
    EXPECT_EQ(log.Count(warning), 1u) << log.All();
    // The total for both attempts. The one that may share warns, tries again with sharing and
    // still fails, because the holder does not allow it.
    EXPECT_EQ(log.Count("bind() failed: "), 1u);
    closesocket(holder);

    // A holder that allows sharing: both get the port, without the warning.
    holder = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    const int on = 1;
    // The option has to be set before the bind, since sharing is decided when the port is taken.
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    const int shared = avahi_open_socket_ipv6(0);
    EXPECT_GE(shared, 0) << log.All();
    // The log still holds the first half's warning, so an unchanged 1 means that sharing added
    // none.
    EXPECT_EQ(log.Count(warning), 1u);
    closesocket(static_cast<SOCKET>(shared));
    closesocket(holder);
  });
}

TEST_F(EngineOverVeth, TwoEnginesInOneProcessAndAPublisherSeeEachOther)
{
  CPeerProcess peer(net.Far(), ZeroconfPeer("0B:1111:Shared", "fe80::2"));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  // One Events object per engine, so that an add seen by one cannot satisfy the wait for the
  // other.
  Events first, second;
  Recorder a(first), b(second);
  // Stays entered to the end of the test, so both clients are made, used and released in the near
  // namespace.
  CVethNamespaces::Scope near(net.Near());
  ASSERT_TRUE(near.Entered());
  auto *one = new aur::discovery::CDiscovery(&a, {kType}, true);
  auto *two = new aur::discovery::CDiscovery(&b, {kType}, true);
  EXPECT_TRUE(first.WaitFor("add", "0B:1111:Shared", nearIndex));
  EXPECT_TRUE(second.WaitFor("add", "0B:1111:Shared", nearIndex));
  // The pointer owns the resolved details and is empty when resolving fails, hence the fatal
  // checks before the ports are read.
  aur::discovery::DetailsPtr d1(one->Resolve(kType, "0B:1111:Shared", nearIndex));
  aur::discovery::DetailsPtr d2(two->Resolve(kType, "0B:1111:Shared", nearIndex));
  ASSERT_TRUE(d1);
  ASSERT_TRUE(d2);
  EXPECT_EQ(d1->GetPort(), 4242);
  EXPECT_EQ(d2->GetPort(), 4242);
  // The peer has sent its goodbyes once it has finished.
  EXPECT_EQ(peer.Finish(30), 0);
  EXPECT_TRUE(first.WaitFor("remove", "0B:1111:Shared", nearIndex));
  EXPECT_TRUE(second.WaitFor("remove", "0B:1111:Shared", nearIndex));
  one->Release();
  two->Release();
}

TEST_F(EngineOverVeth, SharesThePortWithARunningAvahiDaemon)
{
  // The daemon runs beside the engine, in the same namespace and on the same link.
  CPeerProcess daemon(net.Near(), {aur::test::PythonPath(), SupportFile("avahi_peer.py"),
                                   CVethNamespaces::kNearLink, kType, "0B:2222:Beside", "4343"});
  ASSERT_TRUE(daemon.WaitForLine("ready", 60)) << "the avahi peer did not announce";
  CPeerProcess peer(net.Far(), ZeroconfPeer("0B:3333:Across", "fe80::2"));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  LogCapture log;
  Events events;
  Recorder recorder(events);
  {
    // The block ends the client before the peers are told to finish. The scope is declared first,
    // so the client is destroyed while the thread is still in the near namespace.
    CVethNamespaces::Scope near(net.Near());
    ASSERT_TRUE(near.Entered());
    aur::discovery::CDiscovery client(&recorder, {kType}, true);
    EXPECT_TRUE(events.WaitFor("add", "0B:3333:Across", nearIndex)) << log.All();
    EXPECT_TRUE(events.WaitFor("add", "0B:2222:Beside", nearIndex)) << "the daemon's own announcements";
    // The daemon already holds port 5353 in this namespace, so silence here means that the port
    // was shared at the first attempt.
    EXPECT_EQ(log.Count("Detected another"), 0u) << log.All();
    EXPECT_EQ(log.Count("bind() failed"), 0u);
  }
  EXPECT_EQ(peer.Finish(30), 0);
  EXPECT_EQ(daemon.Finish(60), 0);
}

TEST_F(EngineOverVeth, InterfaceChangesResynchroniseTheEngine)
{
  LogCapture log;
  Events events;
  std::unique_ptr<Engine> engine;
  // Built on a thread inside the near namespace; the engine's worker inherits that namespace and
  // so keeps reading the right adapters after this thread has ended.
  In(net.Near(), [&] { engine = std::make_unique<Engine>(events); });
  ASSERT_TRUE(engine->Running()) << log.All();
  // Waits until the first link has been taken up, so that the count read next is a baseline for
  // the second link.
  ASSERT_TRUE(log.WaitFor("New relevant interface aurveth0.IPv6"));

  // A second link between the namespaces, with a publisher that announces on every link.
  const int before = g_interfaceChanges.load();
  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "add", "aurvn0", "type", "veth", "peer", "name", "aurvf0",
                  "netns", net.Far()}));
  for (const auto &[ns, link, address] :
       {std::tuple{net.Near(), "aurvn0", "fe80::11/64"}, std::tuple{net.Far(), "aurvf0", "fe80::12/64"}}) {
    // Automatic link-local addresses are switched off and the fixed one is added without duplicate
    // detection, both before the link goes up. The address is then the only one and is usable at
    // once.
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", link, "addrgenmode", "none"}));
    ASSERT_TRUE(Ip({"-n", ns, "addr", "add", address, "dev", link, "nodad"}));
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", link, "up"}));
  }
  // The system assigns the index when the link is made, and browse events are matched by it.
  const int added = IndexIn(net.Near(), "aurvn0");
  ASSERT_NE(added, 0);
  EXPECT_TRUE(log.WaitFor("New relevant interface aurvn0.IPv6")) << log.All();
  EXPECT_GT(g_interfaceChanges.load(), before) << "the poll loop's interface-change callback ran";

  CPeerProcess peer(net.Far(), ZeroconfPeer("0B:4444:Moving", "fe80::12"));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  EXPECT_TRUE(events.WaitFor("add", "0B:4444:Moving", added)) << "found on the new interface";
  EXPECT_TRUE(events.WaitFor("add", "0B:4444:Moving", nearIndex));

  // The notifications settle: re-reading the adapters does not itself cause another change.
  int settled = g_interfaceChanges.load();
  bool quiet = false;
  for (const auto deadline = std::chrono::steady_clock::now() + kBound;
       !quiet && std::chrono::steady_clock::now() < deadline;) {
    // Two equal readings a second apart count as quiet. With readings of 7, 9 and 9 the first
    // round moves settled to 9 and the second ends the loop, leaving 9 as the baseline for the
    // address change below.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int now = g_interfaceChanges.load();
    quiet = now == settled;
    settled = now;
  }
  EXPECT_TRUE(quiet) << "the interface-change callback keeps running";

  // An address change is an interface change too.
  ASSERT_TRUE(Ip({"-n", net.Near(), "addr", "add", "2001:db8:5::1/64", "dev", "aurvn0", "nodad"}));
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (g_interfaceChanges.load() == settled && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(g_interfaceChanges.load(), settled);

  // The removed link's services go, while the publisher still runs on the other one.
  const int beforeRemoval = g_interfaceChanges.load();
  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "del", "aurvn0"}));
  // The publisher has sent no goodbye yet, so this removal can only come from the interface going
  // away; it still carries the index of the deleted link.
  EXPECT_TRUE(events.WaitFor("remove", "0B:4444:Moving", added)) << log.All();
  EXPECT_GT(g_interfaceChanges.load(), beforeRemoval);
  EXPECT_EQ(peer.Finish(30), 0);
  // On the remaining link the removal follows from the publisher's end.
  EXPECT_TRUE(events.WaitFor("remove", "0B:4444:Moving", nearIndex));
  // Joins the worker while the log and the events it writes to still exist.
  engine.reset();
}

} // namespace

namespace {

// The engine's records after a synchronisation, read on the test's own thread: no worker runs.
class MonitorRecords : public EngineOverVeth
{
protected:
  void SetUp() override
  {
    EngineOverVeth::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // looked for here before the namespaces are used.
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::string &ns = net.Near();
    // Set before the engine reads the adapters, and different from the usual 1500, so a default
    // cannot pass for the value read.
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", CVethNamespaces::kNearLink, "mtu", "1400"}));
    ASSERT_TRUE(Ip({"-n", ns, "tuntap", "add", "mode", "tun", "name", "aurtun0"}));
    ASSERT_TRUE(Ip({"-n", ns, "addr", "add", "fe80::33/64", "dev", "aurtun0", "nodad"}));
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", "aurtun0", "up"}));
    // Up, but its peer is down: no carrier, and its address stays tentative.
    ASSERT_TRUE(Ip({"-n", ns, "link", "add", "aurvc0", "type", "veth", "peer", "name", "aurvc1"}));
    ASSERT_TRUE(Ip({"-n", ns, "link", "set", "aurvc0", "up"}));
    ASSERT_TRUE(Ip({"-n", ns, "addr", "add", "2001:db8::5/64", "dev", "aurvc0"}));
    CVethNamespaces::Scope near(ns);
    // The loop is created because the server needs one, but it is not iterated. Records therefore
    // change only when the server is made and when Sync() is called.
    poll = avahi_win32_poll_new();
    AvahiServerConfig config;
    avahi_server_config_init(&config);
    config.publish_hinfo = config.publish_addresses = config.publish_workstation = config.publish_domain = 0;
    config.use_ipv4 = 0;
    config.enable_wide_area = 0;
    config.disable_publishing = 1;
    server = avahi_server_new(avahi_win32_poll_get(poll), &config, nullptr, nullptr, nullptr);
    avahi_server_config_free(&config);
    ASSERT_NE(server, nullptr);
    // The public server type is opaque, so its monitor is reached by viewing the object as
    // AvahiServerHead. This holds only while that structure matches the start of the engine's own.
    monitor = reinterpret_cast<AvahiServerHead *>(server)->monitor;
    ASSERT_NE(monitor, nullptr);
  }

  // SetUp may have stopped at any step, hence the null checks. The server goes before its poll
  // loop, and both before the base ends Winsock.
  void TearDown() override
  {
    if (server)
      avahi_server_free(server);
    if (poll)
      avahi_win32_poll_free(poll);
    EngineOverVeth::TearDown();
  }

  // The record belongs to the monitor. A synchronisation can free it, so a pointer found earlier
  // must not be used after its adapter was renamed or removed.
  AvahiHwInterface *Find(const char *name) const
  {
    for (AvahiHwInterface *hw = monitor->hw_interfaces; hw; hw = hw->hardware_next)
      if (hw->name && std::strcmp(hw->name, name) == 0)
        return hw;
    return nullptr;
  }

  // Compares the 16 bytes without looking at the protocol, so it is meant for IPv6 interface
  // records and valid IPv6 text.
  static AvahiInterfaceAddress *FindAddress(AvahiInterface *i, const char *text)
  {
    uint8_t bytes[16];
    inet_pton(AF_INET6, text, bytes);
    for (AvahiInterfaceAddress *a = i->addresses; a; a = a->address_next)
      if (std::memcmp(a->address.data.ipv6.address, bytes, 16) == 0)
        return a;
    return nullptr;
  }

  // Enters the namespace again because the scope in SetUp has ended, and the monitor reads the
  // adapters of the calling thread's namespace.
  void Sync()
  {
    CVethNamespaces::Scope near(net.Near());
    avahi_interface_monitor_sync(monitor);
  }

  AvahiWin32Poll *poll = nullptr;
  AvahiServer *server = nullptr;
  AvahiInterfaceMonitor *monitor = nullptr;
};

TEST_F(MonitorRecords, AdaptersBecomeRecordsWithTheirStateNameMtuAndAddresses)
{
  ASSERT_TRUE(monitor->list_complete);
  AvahiHwInterface *veth = Find(CVethNamespaces::kNearLink);
  ASSERT_NE(veth, nullptr);
  EXPECT_EQ(veth->index, nearIndex);
  EXPECT_TRUE(veth->flags_ok);
  EXPECT_EQ(veth->mtu, 1400u);
  EXPECT_EQ(veth->mac_address_size, 6u);
  AvahiInterface *i = avahi_interface_monitor_get_interface(monitor, nearIndex, AVAHI_PROTO_INET6);
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->mcast_joined) << "a usable interface with an address is joined";
  AvahiInterfaceAddress *a = FindAddress(i, "fe80::1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->prefix_len, 0u);
  EXPECT_TRUE(a->global_scope) << "the adapter's site zone is not 0";
  EXPECT_EQ(avahi_interface_monitor_get_interface(monitor, nearIndex, AVAHI_PROTO_INET), nullptr)
      << "an engine without IPv4 keeps no IPv4 records";

  AvahiHwInterface *lo = Find("lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_EQ(lo->mtu, 1500u) << "loopback is taken with MTU 1500";
  EXPECT_FALSE(lo->flags_ok) << "loopback here has no multicast";

  EXPECT_EQ(Find("aurtun0"), nullptr) << "a tunnel never gets records";

  AvahiHwInterface *lonely = Find("aurvc0");
  ASSERT_NE(lonely, nullptr);
  EXPECT_FALSE(lonely->flags_ok) << "an adapter that is not up is not usable";
  AvahiInterface *li = avahi_interface_monitor_get_interface(monitor, lonely->index, AVAHI_PROTO_INET6);
  // The adapter keeps its records even while it is unusable; only the tentative address is left
  // out.
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(FindAddress(li, "2001:db8::5"), nullptr) << "a transient address is not added";
}

TEST_F(MonitorRecords, TransientAddressesKeepTheirRecordsOthersGoAndRenamesAreRecordedAfresh)
{
  AvahiHwInterface *lonely = Find("aurvc0");
  ASSERT_NE(lonely, nullptr);
  AvahiInterface *li = avahi_interface_monitor_get_interface(monitor, lonely->index, AVAHI_PROTO_INET6);
  ASSERT_NE(li, nullptr);
  AvahiAddress kept{}, stale{};
  kept.proto = stale.proto = AVAHI_PROTO_INET6;
  inet_pton(AF_INET6, "2001:db8::5", kept.data.ipv6.address);
  inet_pton(AF_INET6, "2001:db8::dead", stale.data.ipv6.address);
  // Both records are planted by hand. The adapter has 2001:db8::5, though still tentative, and
  // does not have 2001:db8::dead at all. A synchronisation does not add a tentative address, so
  // finding the first one afterwards means that the planted record survived.
  ASSERT_NE(avahi_interface_address_new(monitor, li, &kept, 64), nullptr);
  ASSERT_NE(avahi_interface_address_new(monitor, li, &stale, 64), nullptr);
  Sync();
  EXPECT_NE(FindAddress(li, "2001:db8::5"), nullptr) << "a transient address keeps its existing record";
  EXPECT_EQ(FindAddress(li, "2001:db8::dead"), nullptr) << "an address the adapter no longer has goes";

  // Copied by value, since the record it comes from is replaced by the next synchronisation.
  const AvahiIfIndex index = Find(CVethNamespaces::kNearLink)->index;
  // Taken down first because Linux may refuse to rename a link that is up; this also accounts for
  // the unusable state checked below.
  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "set", CVethNamespaces::kNearLink, "down"}));
  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "set", CVethNamespaces::kNearLink, "name", "aurren0"}));
  Sync();
  EXPECT_EQ(Find(CVethNamespaces::kNearLink), nullptr);
  AvahiHwInterface *renamed = Find("aurren0");
  ASSERT_NE(renamed, nullptr) << "recorded again under the new name";
  // The index is unchanged by the rename, so it is the name that tells the monitor to replace the
  // record.
  EXPECT_EQ(renamed->index, index);
  EXPECT_FALSE(renamed->flags_ok) << "and down now";

  // Deleting one end of a veth pair removes the other too, so aurvc1 goes along with it.
  ASSERT_TRUE(Ip({"-n", net.Near(), "link", "del", "aurvc0"}));
  Sync();
  EXPECT_EQ(Find("aurvc0"), nullptr) << "a removed adapter's record goes";
}

} // namespace
