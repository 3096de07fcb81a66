// The discovery client against real mDNS peers on a veth pair between two test namespaces.
#include "discovery/discovery.h"
#include "discovery/location.h"
#include "discovery/session_discovery.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/tests/line_logger.h"
#include "framework/text.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/hex_text.h"
#include "tests/support/network_namespace.h"
#include "tests/support/veth_namespaces.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <algorithm>
#include <atomic>
#include <avahi-core/log.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;

constexpr const char *kType = "_aurik-gw-can._udp";
constexpr const char *kName = "0B:1234:Workshop";
constexpr auto kBound = std::chrono::seconds(30);

// One handler call flattened for comparison; for kind all the name is empty and the interface 0,
// because AllForNow carries only a type.
struct Event
{
  std::string kind;
  std::string type;
  std::string name;
  int32_t interfaceIndex = 0;
};

// Keeps the whole history of a client's callbacks, so a wait also finds what was reported before
// it began. Nothing is consumed: waiting twice for the same kind and name gives the same first
// event, which is why a second announcement cannot be detected with WaitFor.
class Recorder final : public aur::discovery::IEventHandler
{
public:
  void AllForNow(const std::string &type) override { Add({"all", type, "", 0}); }
  void OnAdd(const std::string &type, const std::string &name, int32_t i) override
  {
    Add({"add", type, name, i});
  }
  void OnRemove(const std::string &type, const std::string &name, int32_t i) override
  {
    Add({"remove", type, name, i});
  }

  // The first event of that kind (and name, when given), waiting up to the bound.
  bool WaitFor(const std::string &kind, const std::string &name, Event *found)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate runs once before any waiting, so an event already recorded is found at once.
    // An empty name matches every name, and found is written only on a match: after a timeout it
    // still holds what the caller had in it.
    return m_changed.wait_for(lock, kBound, [&] {
      for (const Event &e : m_events)
        if (e.kind == kind && (name.empty() || e.name == name)) {
          *found = e;
          return true;
        }
      return false;
    });
  }

  // The interfaces on which the name was added, once there are count of them (or the bound
  // passed).
  std::set<int32_t> WaitForInterfaces(const std::string &name, size_t count)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    std::set<int32_t> interfaces;
    m_changed.wait_for(lock, kBound, [&] {
      // Rebuilt at every wake-up, and a set, so a repeated add on one interface counts once. After
      // a timeout it holds what was seen by then, which lets the caller's comparison show which
      // interface is missing.
      interfaces.clear();
      for (const Event &e : m_events)
        if (e.kind == "add" && e.name == name)
          interfaces.insert(e.interfaceIndex);
      return interfaces.size() >= count;
    });
    return interfaces;
  }

  // Compares the type, which WaitFor does not: with two browsed types, WaitFor would take the
  // AllForNow of either one.
  bool WaitForType(const std::string &kind, const std::string &type)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kBound, [&] {
      return std::any_of(m_events.begin(), m_events.end(),
                         [&](const Event &e) { return e.kind == kind && e.type == type; });
    });
  }

private:
  void Add(Event e)
  {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_events.push_back(std::move(e));
    }
    m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  // Guarded by m_lock, since the callbacks may run on another thread than the waiting test; events
  // are appended in order of arrival and never removed.
  std::vector<Event> m_events;
};

std::string SupportFile(const char *name)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/" + name;
}

// A name as people write it: UTF-8, blanks and quotes, which the engine's rendering escapes.
const char kGatewayNameItem[] = "gw_name=Caf\xC3\xA9 \"4\"";

// Both what the peers announce and what the checks expect: the values read back in
// CheckClientAgainstPeer, such as index 1 for cankbaud=500, come from here, so the two must change
// together.
std::vector<std::string> TxtItems()
{
  return {"txtvers=1", "hw=0x0B000001", "canif=1",        "cankbaud=500", "reqbase=0x700", "resbase=0x780",
          "comver=2",  "gw_set=256",    "gw_examine=512", "gw_overlap=4", "gw_ver=3",      kGatewayNameItem};
}

// The zeroconf peer's command line: its options, then the service it announces at the address
// with the TXT items.
std::vector<std::string> ZeroconfPeer(uint16_t port, const std::string &address,
                                      const std::vector<std::string> &txt, const std::string &name = kName,
                                      const std::vector<std::string> &options = {})
{
  std::vector<std::string> argv{aur::test::PythonPath(), SupportFile("zeroconf_peer.py")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {kType, name, std::to_string(port), address});
  argv.insert(argv.end(), txt.begin(), txt.end());
  return argv;
}

// Sends one datagram through the layer's sockets to the location's address and scope.
bool SendToLocation(const aur::CIPAddress &address)
{
  WSADATA wsa{};
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
    return false;
  SOCKET s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(address.port);
  std::memcpy(&to.sin6_addr, address.address, 16);
  // A link-local address such as fe80::2 can exist on several links at once; the scope is what
  // picks the outgoing interface.
  to.sin6_scope_id = address.scopeId;
  const char probe[] = "probe";
  const bool sent = s != INVALID_SOCKET &&
                    sendto(s, probe, sizeof probe, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
                        static_cast<int>(sizeof probe);
  if (s != INVALID_SOCKET)
    closesocket(s);
  WSACleanup();
  return sent;
}

// The client runs in the near namespace; the gateway and the announcing peers run in the far one.
// A socket stays in the network namespace it was created in, so what matters is which Scope is
// alive while a client, adapter or gateway is being made.
class DiscoveryOverVeth : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // GTEST_SKIP leaves SetUp and keeps the test body from running, so a machine that cannot make
    // the namespaces reports skipped tests instead of failures.
    if (!net.Made())
      GTEST_SKIP() << "no test network: " << net.Why();
    {
      // The near scope ends with this block, before the far one is entered. The index has to be
      // read here because interfaces are numbered separately in each namespace.
      CVethNamespaces::Scope near(net.Near());
      ASSERT_TRUE(near.Entered());
      nearIndex = static_cast<int32_t>(aur::test::InterfaceIndex(CVethNamespaces::kNearLink));
    }
    CVethNamespaces::Scope far(net.Far());
    ASSERT_TRUE(far.Entered());
    // Created and started inside the far scope, so it listens there. Its port is read back
    // afterwards and given to the peers to announce, which makes a resolved location lead to this
    // very gateway.
    gateway = std::make_unique<aur::test::CFakeGateway>("::", 0, 0);
    ASSERT_TRUE(gateway->Start());
    port = gateway->Target().port;
    ASSERT_NE(nearIndex, 0);
  }

  // Runs the client checks against whatever peer announces kName.
  void CheckClientAgainstPeer(CPeerProcess &peer)
  {
    Recorder events;
    CVethNamespaces::Scope near(net.Near());
    ASSERT_TRUE(near.Entered());
    const auto made = std::chrono::steady_clock::now();
    auto *client = new aur::discovery::CDiscovery(&events, {kType}, true);
    Event e;
    ASSERT_TRUE(events.WaitFor("add", kName, &e)) << "no OnAdd";
    // For information only: how long browsing and resolving took here.
    RecordProperty("ms_to_add", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - made)
                                                     .count()));
    EXPECT_EQ(e.type, kType);
    EXPECT_EQ(e.interfaceIndex, nearIndex);
    ASSERT_TRUE(events.WaitFor("all", "", &e)) << "no AllForNow";
    EXPECT_EQ(e.type, kType);

    const auto resolving = std::chrono::steady_clock::now();
    aur::discovery::DetailsPtr details(client->Resolve(kType, kName, nearIndex));
    RecordProperty("ms_to_resolve", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - resolving)
                                                         .count()));
    ASSERT_TRUE(details) << "resolve gave nothing";
    EXPECT_EQ(details->GetFamily(), 23);
    const uint8_t peerAddress[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(details->GetAddress(), peerAddress, 16), 0);
    EXPECT_EQ(details->GetPort(), port);
    const std::vector<std::string> items = details->GetTxtItems();
    for (const std::string &item : TxtItems()) {
      EXPECT_NE(std::find(items.begin(), items.end(), item), items.end()) << item;
      // The rendered text puts each item in quotes and escapes special bytes, so the name with its
      // own quotes and 8-bit bytes would not be found literally; it is checked through the items
      // above and through GetGatewayName below.
      if (item != kGatewayNameItem) {
        EXPECT_NE(details->GetTxt().find("\"" + item + "\""), std::string::npos)
            << item << " in " << details->GetTxt();
      }
    }

    // Built by hand from the details, as the adapter's GetLocation is not involved here. The
    // interface index given becomes the scope id, without which the link-local address could not
    // be used for sending.
    const aur::discovery::comms::CLocation location(kType, kName, static_cast<uint32_t>(nearIndex),
                                                    details.get());
    EXPECT_TRUE(location.IsValid());
    EXPECT_EQ(location.GetDeviceType(), 0x0B);
    EXPECT_EQ(location.GetSerialNumber(), 1234);
    EXPECT_EQ(location.GetDisplayName(), "Hesk #1234 Workshop");
    EXPECT_EQ(location.GetHardware(), 0x0B000001u);
    EXPECT_EQ(location.GetBitrateIndex(), 1);
    EXPECT_EQ(location.GetRequestBase(), 0x700);
    EXPECT_EQ(location.GetResponseBase(), 0x780);
    EXPECT_EQ(location.GetSetSize(), 256);
    EXPECT_EQ(location.GetExamineSize(), 512);
    EXPECT_EQ(location.GetGatewayName(), "Caf\xC3\xA9 \"4\"");
    EXPECT_EQ(location.GetAddress().scopeId, static_cast<uint32_t>(nearIndex));
    const size_t before = gateway->DatagramCount();
    ASSERT_TRUE(SendToLocation(location.GetAddress()));
    EXPECT_TRUE(GatewayHeardMoreThan(before)) << "the location's address did not reach the gateway";

    // A name nobody announces gives nothing, within the resolve limit.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(client->Resolve(kType, "0B:9999:Nobody", nearIndex), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(12));
    // Names the engine cannot look up (as a faulty peer may announce them) give nothing at
    // once, and the client goes on.
    const auto badAsked = std::chrono::steady_clock::now();
    // Bytes that are not UTF-8, 300 characters where a DNS label holds at most 63 bytes, and an
    // empty name. One second covers all three together, so not one of them may wait for an answer
    // from the network.
    for (const std::string &bad : {std::string("0B:1:\xFF\xFE"), std::string(300, 'x'), std::string()})
      EXPECT_EQ(client->Resolve(kType, bad, nearIndex), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - badAsked, std::chrono::seconds(1));

    // The peer has to end while the client is still browsing, because its goodbye is what brings
    // the OnRemove awaited next. Releasing the client first would leave nothing to report it.
    EXPECT_EQ(peer.Finish(30), 0);
    ASSERT_TRUE(events.WaitFor("remove", kName, &e)) << "no OnRemove";
    EXPECT_EQ(e.interfaceIndex, nearIndex);
    client->Release();
  }

  // True once the gateway has had more than before datagrams, within the bound.
  bool GatewayHeardMoreThan(size_t before)
  {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (gateway->DatagramCount() <= before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read once more after the loop, so a datagram that came in during the last 20 ms sleep still
    // counts although the deadline has passed.
    return gateway->DatagramCount() > before;
  }

  CVethNamespaces net;
  int32_t nearIndex = 0;
  uint16_t port = 0;
  std::unique_ptr<aur::test::CFakeGateway> gateway;
};

TEST_F(DiscoveryOverVeth, ZeroconfPeerIsBrowsedResolvedAndReached)
{
  CPeerProcess peer(net.Far(), ZeroconfPeer(port, "fe80::2", TxtItems()));
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.WaitForLine("ready", 30)) << "the zeroconf peer did not announce";
  CheckClientAgainstPeer(peer);
}

} // namespace

namespace {

TEST_F(DiscoveryOverVeth, AvahiPeerIsBrowsedResolvedAndReached)
{
  std::vector<std::string> argv{
      aur::test::PythonPath(), SupportFile("avahi_peer.py"), CVethNamespaces::kFarLink, kType, kName,
      std::to_string(port)};
  for (const std::string &item : TxtItems())
    argv.push_back(item);
  CPeerProcess peer(net.Far(), argv);
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.WaitForLine("ready", 60)) << "the avahi peer did not announce";
  CheckClientAgainstPeer(peer);
}

} // namespace

namespace {

// Records the session-side adapter's callbacks as text entries of kind, type and name joined by
// blanks. An empty name keeps its blank, so the entry for all reads "all _aurik-gw-can._udp " with
// one at the end, and waits must spell it so.
class Names
{
public:
  void Add(const std::string &kind, const std::string &type, const std::string &name)
  {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_seen.push_back(kind + " " + type + " " + name);
    }
    m_changed.notify_all();
  }
  // Waits until entry has been seen count times.
  bool WaitFor(const std::string &entry, size_t count = 1)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // Counts over the whole life of the object and never starts afresh: after one add, the next is
    // awaited with count 2, otherwise the old entry would satisfy the wait at once.
    return m_changed.wait_for(lock, kBound, [&] {
      return static_cast<size_t>(std::count(m_seen.begin(), m_seen.end(), entry)) >= count;
    });
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_seen;
};

TEST_F(DiscoveryOverVeth, SessionSideFollowsThePeerAndSurvivesStopDuringResolves)
{
  CPeerProcess peer(net.Far(), ZeroconfPeer(port, "fe80::2", TxtItems()));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));

  CVethNamespaces::Scope near(net.Near());
  Names names;
  aur::cdf::CDiscovery adapter;
  // The callbacks are set before Start, since the worker may call them as soon as browsing begins.
  // They refer to names, which is declared before the adapter and therefore outlives it.
  adapter.m_added = [&](const std::string &t, const std::string &n) { names.Add("added", t, n); };
  adapter.m_removed = [&](const std::string &t, const std::string &n) { names.Add("removed", t, n); };
  adapter.m_allForNow = [&](const std::string &t) { names.Add("all", t, ""); };
  adapter.Start({kType}, true, false);
  const std::string added = std::string("added ") + kType + " " + kName;
  ASSERT_TRUE(names.WaitFor(added));
  ASSERT_TRUE(names.WaitFor(std::string("all ") + kType + " "));

  const aur::discovery::comms::CLocation location = adapter.GetLocation(kType, kName);
  ASSERT_TRUE(location.IsValid());
  EXPECT_EQ(location.GetAddress().scopeId, static_cast<uint32_t>(nearIndex));
  EXPECT_EQ(location.GetAddress().port, port);
  adapter.DiscardLocation(location);
  // Discarding moves on to the next interface, but the peer was seen on one only, so the choice
  // comes round to the same interface instead of leaving the name without a location.
  EXPECT_EQ(adapter.GetLocation(kType, kName).GetInterfaceIndex(), static_cast<uint32_t>(nearIndex));
  std::vector<std::string> services;
  adapter.EnumerateServices(
      [&](const std::string &t, const std::string &n) { services.push_back(t + "/" + n); });
  EXPECT_EQ(services, std::vector<std::string>{std::string(kType) + "/" + kName});
  int locations = 0;
  adapter.EnumerateLocations(kType, kName, [&](const aur::discovery::comms::CLocation &l) {
    ++locations;
    EXPECT_TRUE(l.IsValid());
  });
  EXPECT_EQ(locations, 1);

  // The peer's goodbye removes it from the map.
  EXPECT_EQ(peer.Finish(30), 0);
  ASSERT_TRUE(names.WaitFor(std::string("removed ") + kType + " " + kName));
  EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());

  // Sessions keep resolving while the program stops and restarts discovery. (The peer comes
  // back first: a goodbye sent while a restarted engine is still joining its groups may be
  // missed, as it may on any network, so removal is checked above instead.)
  CPeerProcess again(net.Far(), ZeroconfPeer(port, "fe80::2", TxtItems()));
  ASSERT_TRUE(again.WaitForLine("ready", 30));
  // The first add is still in the record, so this one is the second and the one after the restart
  // the third.
  ASSERT_TRUE(names.WaitFor(added, 2));
  std::atomic<bool> done{false};
  std::vector<std::thread> sessions;
  for (int i = 0; i < 4; ++i)
    sessions.emplace_back([&] {
      // done is atomic because these threads read it while the test thread sets it. Results are
      // ignored, as a location may well be invalid while discovery is stopped; what counts is that
      // the calls return.
      while (!done.load())
        (void)adapter.GetLocation(kType, kName);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  adapter.Stop();
  adapter.Start({kType}, true, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  adapter.Start({kType}, true, false);
  // Kept and checked only after the joins: an ASSERT would return from the test here, and
  // destroying threads still joinable ends the process through std::terminate.
  const bool reported = names.WaitFor(added, 3);
  done.store(true);
  for (std::thread &t : sessions)
    t.join();
  EXPECT_TRUE(reported) << "the restarted client did not report the peer again";
  adapter.Stop();
  EXPECT_EQ(again.Finish(30), 0);
}

} // namespace

namespace {

// The session-side adapter started on the near side, noting each time kName is added.
struct NearAdapter
{
  explicit NearAdapter(CVethNamespaces &net) : near(net.Near())
  {
    // The callback captures this, so the object has to stay where it was constructed.
    adapter.m_added = [this](const std::string &t, const std::string &n) { names.Add("added", t, n); };
    adapter.Start({kType}, true, false);
  }
  // Once kName has been added count times in all.
  bool Added(size_t count = 1) { return names.WaitFor(std::string("added ") + kType + " " + kName, count); }

  // The order of the members matters: the scope is entered before the adapter is made and started,
  // and on destruction the adapter goes first, while names and the scope are still there for it.
  CVethNamespaces::Scope near;
  Names names;
  aur::cdf::CDiscovery adapter;
};

TEST_F(DiscoveryOverVeth, AServiceThatNeverResolvesIsGivenUpForAWhile)
{
  struct Case
  {
    const char *what;
    const char *address;
    std::vector<std::string> txt;
  };
  // An address only IPv4 clients can use; a TXT record whose first item claims more bytes than
  // the record holds.
  const Case cases[] = {{"IPv4 only", "169.254.7.2", TxtItems()},
                        {"malformed TXT", "fe80::2", {"raw:0b67775f7365743d"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CPeerProcess peer(net.Far(), ZeroconfPeer(port, c.address, c.txt));
    ASSERT_TRUE(peer.WaitForLine("ready", 30));
    // A new adapter for each case, since both announce the same name: a giving-up remembered from
    // the first could otherwise answer for the second.
    NearAdapter near(net);
    aur::cdf::CDiscovery &adapter = near.adapter;
    ASSERT_TRUE(near.Added());
    // This call may take as long as a full resolve, so the clock starts only after it. The four
    // that follow must finish within one second together, which they could not if each waited out
    // a resolve.
    EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
    // A session's search loop asks again within 250 ms: it is answered at once.
    const auto asked = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
      EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    adapter.Stop();
    EXPECT_EQ(peer.Finish(30), 0);
  }
}

// A TXT record exactly as a peer puts it on the wire: each item its length byte and bytes.
std::string RawTxt(const std::vector<std::string> &items)
{
  std::vector<uint8_t> wire;
  for (const std::string &item : items) {
    // One byte holds the length, so an item may have at most 255 bytes; 256 would be written as
    // length 0 and shift the rest of the record. The longest name used below reaches the limit
    // exactly: 8 + 247 = 255.
    wire.push_back(static_cast<uint8_t>(item.size()));
    wire.insert(wire.end(), item.begin(), item.end());
  }
  return "raw:" + aur::test::HexText(wire);
}

TEST_F(DiscoveryOverVeth, ATxtRecordFromTheWireIsReadInItsOwnOrder)
{
  // What gateways of several firmware generations and hand-made announcements put out: a key
  // given twice, empty and boolean items, a name holding "=", 8-bit bytes, a full-length item.
  const std::string longName = "gw_name=" + std::string(247, 'n');
  const std::vector<std::string> items{"canif=2",
                                       "",
                                       "flag",
                                       "gw_name=First",
                                       "canif=3",
                                       "gw_name=a=b",
                                       "reqbase=700",
                                       "resbase=0x780",
                                       "gw_set=1A0",
                                       "gw_examine=70000",
                                       "cankbaud=-250",
                                       "Comver=9",
                                       "gw_ver= 7",
                                       "gw_overlap=0x10",
                                       "hw=\xC3\xA9\xFF",
                                       "",
                                       "txtvers=\"q\\\""};
  CPeerProcess peer(net.Far(), ZeroconfPeer(port, "fe80::2", {RawTxt(items)}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  NearAdapter near(net);
  aur::cdf::CDiscovery &adapter = near.adapter;
  ASSERT_TRUE(near.Added());
  const aur::discovery::comms::CLocation location = adapter.GetLocation(kType, kName);
  ASSERT_TRUE(location.IsValid());
  EXPECT_EQ(location.GetCANInterface(), 3) << "the later of two items wins";
  EXPECT_EQ(location.GetGatewayName(), "First") << "an item holding two \"=\" is dropped";
  // The bases are hexadecimal with or without 0x: 700 and 0x780 both read so. For gw_set the
  // letter in 1A0 is read as a hexadecimal digit, while the plain 256 of the other tests stays
  // 256.
  EXPECT_EQ(location.GetRequestBase(), 0x700);
  EXPECT_EQ(location.GetResponseBase(), 0x780);
  EXPECT_EQ(location.GetSetSize(), 0x1A0);
  // Too large a value gives 0 and not its low bits, unlike the serial number in a device name,
  // where 70000 wraps to 4464.
  EXPECT_EQ(location.GetExamineSize(), 0) << "a number too large for its field";
  EXPECT_EQ(location.GetBitrateIndex(), 2);
  EXPECT_EQ(location.GetComVersion(), 0) << "keys are compared with their case";
  EXPECT_EQ(location.GetGatewayVersion(), 7);
  EXPECT_EQ(location.GetOverlap(), 0x10);
  EXPECT_EQ(location.GetHardware(), 0u) << "bytes that are no number";
  // The rendering keeps the wire's order, without the empty items.
  const std::string txt = location.GetTxt();
  // rfind with position 0 matches only at the start of the text. canif=2 is still rendered
  // although canif=3 wins, since the text repeats the record and not its reading.
  EXPECT_EQ(txt.rfind("\"canif=2\" \"flag\" \"gw_name=First\" \"canif=3\" ", 0), 0u) << txt;

  // The same record with the full-length name last: it is read whole.
  adapter.Stop();
  EXPECT_EQ(peer.Finish(30), 0);
  CPeerProcess longer(net.Far(), ZeroconfPeer(port, "fe80::2", {RawTxt({"gw_ver=5", longName})}));
  ASSERT_TRUE(longer.WaitForLine("ready", 30));
  adapter.Start({kType}, true, false);
  ASSERT_TRUE(near.Added(2));
  const aur::discovery::comms::CLocation named = adapter.GetLocation(kType, kName);
  ASSERT_TRUE(named.IsValid());
  EXPECT_EQ(named.GetGatewayVersion(), 5);
  EXPECT_EQ(named.GetGatewayName(), longName.substr(8));
  adapter.Stop();
  EXPECT_EQ(longer.Finish(30), 0);
}

TEST_F(DiscoveryOverVeth, FiftyServicesAnnouncedAtOnceAreAllFoundAndResolved)
{
  constexpr int kCount = 50;
  CPeerProcess peer(net.Far(), ZeroconfPeer(port, "fe80::2", TxtItems(), "0B:77:Rack",
                                            {"--count=" + std::to_string(kCount)}));
  ASSERT_TRUE(peer.WaitForLine("ready", 60));
  CVethNamespaces::Scope near(net.Near());
  Names names;
  aur::cdf::CDiscovery adapter;
  // The name is left out so that all adds give the same entry and one count covers the fifty; each
  // name adds one because a single link joins the namespaces.
  adapter.m_added = [&](const std::string &t, const std::string &) { names.Add("added", t, ""); };
  adapter.Start({kType}, true, false);
  ASSERT_TRUE(names.WaitFor(std::string("added ") + kType + " ", kCount));
  int resolved = 0;
  // Each name is the given one with a blank and a number from 1 to 50. Successes are counted
  // instead of asserted, so a failure tells how many of the fifty resolved.
  for (int i = 1; i <= kCount; ++i) {
    const aur::discovery::comms::CLocation location =
        adapter.GetLocation(kType, "0B:77:Rack " + std::to_string(i));
    if (location.IsValid() && location.GetAddress().port == port && location.GetSetSize() == 256)
      ++resolved;
  }
  EXPECT_EQ(resolved, kCount);
  adapter.Stop();
  EXPECT_EQ(peer.Finish(60), 0);
}

TEST_F(DiscoveryOverVeth, AGatewayOnTwoLinksIsReachedOnEachWithItsOwnScope)
{
  // A second veth pair between the same namespaces, with the same link-local addresses: only
  // the scope tells the two routes apart.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"-n", net.Near(), "link", "add", "aurveth2", "type", "veth", "peer", "name", "aurveth3", "netns",
            net.Far()},
           {"-n", net.Near(), "link", "set", "aurveth2", "addrgenmode", "none"},
           {"-n", net.Far(), "link", "set", "aurveth3", "addrgenmode", "none"},
           {"-n", net.Near(), "addr", "add", "fe80::1/64", "dev", "aurveth2", "nodad"},
           {"-n", net.Far(), "addr", "add", "fe80::2/64", "dev", "aurveth3", "nodad"},
           {"-n", net.Near(), "link", "set", "aurveth2", "up"},
           {"-n", net.Far(), "link", "set", "aurveth3", "up"}}) {
    // The -n commands run inside the named namespace, so no Scope is needed. addrgenmode none
    // comes before the links go up, which keeps the kernel from adding link-local addresses of its
    // own, and nodad makes the fixed ones usable without waiting for duplicate address detection.
    std::vector<std::string> argv{"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    const aur::test::ChildResult done = aur::test::RunChild(argv);
    ASSERT_EQ(done.exitCode, 0) << done.err;
  }
  int32_t secondIndex = 0;
  {
    CVethNamespaces::Scope near(net.Near());
    secondIndex = static_cast<int32_t>(aur::test::InterfaceIndex("aurveth2"));
  }
  ASSERT_NE(secondIndex, 0);
  ASSERT_NE(secondIndex, nearIndex);

  CPeerProcess peer(net.Far(), ZeroconfPeer(port, "fe80::2", TxtItems()));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  CVethNamespaces::Scope near(net.Near());
  Recorder events;
  auto *client = new aur::discovery::CDiscovery(&events, {kType}, true);
  const std::set<int32_t> links = events.WaitForInterfaces(kName, 2);
  EXPECT_EQ(links, (std::set<int32_t>{nearIndex, secondIndex}));
  for (const int32_t link : links) {
    SCOPED_TRACE(link);
    aur::discovery::DetailsPtr details(client->Resolve(kType, kName, link));
    ASSERT_TRUE(details);
    const aur::discovery::comms::CLocation location(kType, kName, static_cast<uint32_t>(link), details.get());
    EXPECT_EQ(location.GetAddress().scopeId, static_cast<uint32_t>(link));
    // The address is fe80::2 both times and only the scope differs. The count is taken anew for
    // each link, so the first link's probe cannot pass for the second's.
    const size_t before = gateway->DatagramCount();
    ASSERT_TRUE(SendToLocation(location.GetAddress()));
    EXPECT_TRUE(GatewayHeardMoreThan(before)) << "the location's scope did not lead to the gateway";
  }
  client->Release();
  EXPECT_EQ(peer.Finish(30), 0);
}

TEST_F(DiscoveryOverVeth, TheEnginesMessagesGoToTheLogManager)
{
  CVethNamespaces::Scope near(net.Near());
  ILogMgr *logMgr = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&logMgr));
  // Set before the client is made, because the message about joining the multicast group comes
  // while the engine starts and would otherwise miss the log manager.
  GetAppContext()->SetLogMgr(logMgr);
  auto *lines = new CComObjectNoLock<CLineLogger>();
  lines->AddRef();
  logMgr->AddLogger(lines);
  logMgr->Release();
  auto *client = new aur::discovery::CDiscovery(nullptr, {kType}, true);
  EXPECT_EQ(lines->WaitFor("Joining mDNS multicast group", kBound), 2);
  avahi_log_warn("Packet too short from %s", "fe80::2");
  EXPECT_EQ(lines->WaitFor("Packet too short from fe80::2", kBound), 1);
  client->Release();
  ReleaseAppContext();
  lines->Release();
}

TEST_F(DiscoveryOverVeth, EachTypeReportsAllForNowAndAClientWithoutHandlerResolves)
{
  CPeerProcess peer(net.Far(), ZeroconfPeer(port, "fe80::2", {}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  CVethNamespaces::Scope near(net.Near());
  Recorder events;
  // Nobody announces the second type; it must report AllForNow all the same.
  aur::discovery::CDiscovery *typed =
      new aur::discovery::CDiscovery(&events, {kType, "_aurik-0F._udp"}, true);
  aur::discovery::CDiscovery *silent = new aur::discovery::CDiscovery(nullptr, {kType}, true);
  Event e;
  ASSERT_TRUE(events.WaitFor("add", kName, &e));
  ASSERT_TRUE(events.WaitFor("all", "", &e));
  EXPECT_TRUE(events.WaitForType("all", kType));
  EXPECT_TRUE(events.WaitForType("all", "_aurik-0F._udp")) << "each browsed type reports AllForNow";

  // Asked only after the other client has seen the name, so the peer is known to be reachable.
  // This client has no handler, and Resolve must not depend on one.
  aur::discovery::DetailsPtr details(silent->Resolve(kType, kName, nearIndex));
  ASSERT_TRUE(details);
  EXPECT_EQ(details->GetPort(), port);
  EXPECT_EQ(details->GetTxt(), "") << "a service without TXT items gives an empty text";
  silent->Release();
  typed->Release();
}

} // namespace
