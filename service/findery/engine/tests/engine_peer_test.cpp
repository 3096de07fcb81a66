// The core against real peers on the far side of a veth link: python-zeroconf publishing what
// the core browses, resolves and pings, and browsing (raw TXT strings in wire order) what the
// core publishes for adapters, devices and clients, with name collisions.
#include "engine_fixture.h"
#include "framework/app_context.h"
#include "service/findery/shell/prefs_mgr.h"

#include <arpa/inet.h>
#include <cstring>

namespace findery_test {
namespace {

// The DNS-SD type of gateways: the peers publish it for the core to browse, and SinkTest expects
// the sink's gateways under it.
constexpr const char *kGwType = "_aurik-gw-can._udp";

// Helpers for tests in which the core and a far peer meet. Each test calls StartCore() itself,
// after its peers have printed "ready", so whatever the core sends or looks for finds a peer
// already listening.
class PeerTest : public EngineTest
{
protected:
  // Waits until every action queued so far has run.
  void Drain()
  {
    // A marker put behind the actions already queued: once its Run has set the flag, those before
    // it have had their turn.
    struct CMark final : CAurDiscovery::CAurDiscoveryAction
    {
      std::atomic<bool> *done;
      bool Run(CAurDiscovery &) override { return *done = true; }
    };
    std::atomic<bool> done{false};
    auto mark = std::make_unique<CMark>();
    mark->done = &done;
    core->QueueAction(std::move(mark));
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Looks a device up and hands over a reference, which the caller gives back with Release(). A
  // failed lookup is recorded but does not end the test, so callers check for null before using
  // the result.
  CAurDiscoveryDevice *Device(const char *type, const char *name)
  {
    CAurDiscoveryDevice *device = nullptr;
    EXPECT_TRUE(core->FindDevice(type, name, &device));
    return device;
  }

  // The far side's address for IPv4 pings.
  void AddIPv4()
  {
    Tool({"/usr/sbin/ip", "-n", ns.Near(), "addr", "add", "169.254.77.1/24", "dev",
          CVethNamespaces::kNearLink});
    Tool(
        {"/usr/sbin/ip", "-n", ns.Far(), "addr", "add", "169.254.77.2/24", "dev", CVethNamespaces::kFarLink});
  }
};

TEST_F(PeerTest, APeersGatewayIsFoundResolvedPingedAndLeaves)
{
  CPeerProcess peer(ns.Far(),
                    Publisher(kGwType, "GW-peer", 4242, "fe80::2", {"txtvers=1", "canif=1", "gw_ver=3"}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  StartCore();
  core->QueueAddBrowser(kGwType);
  // A location's key begins with the index of this host's link, so index 5 gives "5:1". The same
  // string is matched in the event lines and passed to GetLocation.
  const std::string loc = std::to_string(NearIndex()) + ":1";
  // The "loc=" line is waited for because it is the last of the three: once it is there, the order
  // of "added", "loc+" and "loc=" can be compared without further waiting.
  ASSERT_TRUE(events.WaitFor("loc= GW-peer " + loc)) << ::testing::PrintToString(events.Lines());
  EXPECT_LT(events.IndexOf("added _aurik-gw-can._udp GW-peer"), events.IndexOf("loc+ GW-peer " + loc));
  EXPECT_LT(events.IndexOf("loc+ GW-peer " + loc), events.IndexOf("loc= GW-peer " + loc));

  CAurDiscoveryDevice *device = Device(kGwType, "GW-peer");
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->GetDomain(), "local");
  CAurDiscoveryDeviceAddress location;
  ASSERT_TRUE(device->GetLocation(loc.c_str(), location));
  EXPECT_TRUE(location.resolved);
  // 23 is the Windows value of AF_INET6. The AF_INET6 given to inet_pton below is the platform's
  // own constant, so the two are not compared.
  EXPECT_EQ(location.family, 23);
  EXPECT_EQ(location.port, 4242);
  // fe80::2 is link-local and means nothing without a link, so the scope has to be the index of
  // the near link.
  EXPECT_EQ(location.scopeId, NearIndex());
  uint8_t expected[16] = {};
  inet_pton(AF_INET6, "fe80::2", expected);
  EXPECT_EQ(std::memcmp(location.address, expected, 16), 0);
  // Each TXT string is put in quotes and the strings are joined by spaces, in the order in which
  // the peer published them.
  EXPECT_EQ(location.txt, "\"txtvers=1\" \"canif=1\" \"gw_ver=3\"");
  // The names are gathered in the order Items() yields them, so the comparison fixes the order of
  // the properties as well as the set.
  std::vector<std::string> names;
  for (const auto &[name, value] : location.properties.Items())
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"loc", "family", "index", "GUID", "name", "desc", "MTU", "type",
                                             "metric", "MAC"}));
  EXPECT_EQ(*location.properties.Find("loc"), std::wstring(loc.begin(), loc.end()));
  EXPECT_EQ(*location.properties.Find("family"), L"23");
  EXPECT_EQ(*location.properties.Find("type"), L"ethernet");
  EXPECT_EQ(*location.properties.Find("metric"), L"750");
  EXPECT_EQ(*location.properties.Find("name"), L"aurveth0");
  EXPECT_EQ(location.metric, 750);
  EXPECT_EQ(location.mac, NearMac());
  EXPECT_EQ(*location.properties.Find("MAC"), NearMac());
  std::vector<CAurDiscoveryDeviceAddress> all;
  device->GetLocations(all);
  EXPECT_EQ(all.size(), 1u);

  EXPECT_TRUE(device->Ping(3000)) << "an ICMPv6 echo to fe80::2 on the veth";

  // A second add keeps one browser; one removal keeps it browsing.
  core->QueueAddBrowser(kGwType);
  core->QueueRemoveBrowser(kGwType);
  // Browsers are added and removed by queued actions, so the count is read only after they have
  // run. Two adds less one removal leave one use, hence still one browser.
  Drain();
  EXPECT_EQ(core->GetBrowserCount(), 1u);

  // The peer ends and its service goes with it. The location has to be reported gone before the
  // device is.
  peer.Finish(30);
  ASSERT_TRUE(events.WaitFor("removed _aurik-gw-can._udp GW-peer"));
  EXPECT_LT(events.IndexOf("loc- GW-peer " + loc), events.IndexOf("removed _aurik-gw-can._udp GW-peer"));
  EXPECT_FALSE(core->FindDevice(kGwType, "GW-peer"));
  // The reference taken above keeps the object usable after the core has dropped the device; it is
  // merely left without locations.
  EXPECT_EQ(device->GetLocationCount(), 0u);
  device->Release();
  // This removal balances the second of the two adds, and only now does the browser go.
  core->QueueRemoveBrowser(kGwType);
  Drain();
  EXPECT_EQ(core->GetBrowserCount(), 0u);
}

TEST_F(PeerTest, PingOverIPv4AndNoAnswerOnceThePeerWent)
{
  AddIPv4();
  CPeerProcess peer(ns.Far(), Publisher(kGwType, "GW-v4", 4243, "169.254.77.2"));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  StartCore();
  core->QueueAddBrowser(kGwType);
  // Only part of the line is matched, as this test does not foretell the location's key; an empty
  // result means that no such line came.
  ASSERT_FALSE(events.WaitForPart("loc= GW-v4").empty());
  CAurDiscoveryDevice *device = Device(kGwType, "GW-v4");
  ASSERT_NE(device, nullptr);
  std::vector<CAurDiscoveryDeviceAddress> all;
  device->GetLocations(all);
  ASSERT_FALSE(all.empty());
  // The device may have been seen at more than one location. Those not yet resolved have no
  // address to check and are passed over.
  for (const auto &l : all)
    if (l.resolved) {
      EXPECT_EQ(l.family, 2) << l.GetKey();
      // The address is held in network byte order: A9 FE 4D 02 is 169.254.77.2.
      EXPECT_EQ(std::memcmp(l.address, "\xA9\xFE\x4D\x02", 4), 0) << l.GetKey();
    }
  EXPECT_TRUE(device->Ping(3000));
  Tool({"/usr/sbin/ip", "-n", ns.Far(), "link", "set", CVethNamespaces::kFarLink, "down"});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->Ping(300));
  // The time-out may be spent once on each location, with a second to spare for a slow machine:
  // two locations allow 1.6 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(300) * static_cast<int>(all.size()) + std::chrono::seconds(1));
  device->Release();
  peer.Finish(5);
}

// Adds changes to the links while the core runs. Near and Far run "ip" in this host's and the
// peer's namespace, so a test can create, rename, lower and delete links on either side.
class InterfaceTest : public PeerTest
{
protected:
  void Near(std::vector<std::string> args)
  {
    args.insert(args.begin(), {"/usr/sbin/ip", "-n", ns.Near()});
    Tool(std::move(args));
  }
  void Far(std::vector<std::string> args)
  {
    args.insert(args.begin(), {"/usr/sbin/ip", "-n", ns.Far()});
    Tool(std::move(args));
  }
  unsigned IndexOf(const std::string &link)
  {
    // With -o the output is one line that starts with the index, as in "7: aurveth2@...". stoul
    // stops at the colon and yields 7.
    return static_cast<unsigned>(
        std::stoul(Tool({"/usr/sbin/ip", "-n", ns.Near(), "-o", "link", "show", link})));
  }
  // Gives a readable text in place of a missing location or property, so a failed comparison says
  // which of the two was absent instead of following a null pointer.
  std::wstring Property(CAurDiscoveryDevice *device, const std::string &loc, const char *name)
  {
    CAurDiscoveryDeviceAddress location;
    if (!device->GetLocation(loc.c_str(), location))
      return L"(no location)";
    const std::wstring *value = location.properties.Find(name);
    return value ? *value : L"(none)";
  }
};

// A second link between the namespaces: the device is seen on both; a link of ours going down
// takes that location only, a renamed link coming back is described from a fresh snapshot, and
// the last link going takes the device.
TEST_F(InterfaceTest, LocationsFollowTheLinksOfThisHost)
{
  Near({"link", "add", "aurveth2", "type", "veth", "peer", "name", "aurveth3", "netns", ns.Far()});
  // Keeps the kernel from making a link-local address of its own when the link comes up, which
  // leaves the fixed fe80:: addresses as the only ones. It therefore has to precede "up".
  Near({"link", "set", "aurveth2", "addrgenmode", "none"});
  Far({"link", "set", "aurveth3", "addrgenmode", "none"});
  // nodad skips duplicate address detection, so the address can be used as soon as the link is up.
  Near({"addr", "add", "fe80::3/64", "dev", "aurveth2", "nodad"});
  Far({"addr", "add", "fe80::4/64", "dev", "aurveth3", "nodad"});
  Near({"link", "set", "aurveth2", "up"});
  Far({"link", "set", "aurveth3", "up"});
  // The peer joins the multicast group on the links it finds when it starts.
  CPeerProcess peer(ns.Far(), Publisher(kGwType, "GW-two", 4244, "fe80::2,fe80::4"));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  StartCore();
  core->QueueAddBrowser(kGwType);
  const std::string first = std::to_string(NearIndex()) + ":1";
  // The index is read before the link is renamed and serves to the end of the test, since a rename
  // does not change it.
  const std::string second = std::to_string(IndexOf("aurveth2")) + ":1";
  ASSERT_TRUE(events.WaitFor("loc+ GW-two " + first)) << ::testing::PrintToString(events.Lines());
  ASSERT_TRUE(events.WaitFor("loc+ GW-two " + second)) << ::testing::PrintToString(events.Lines());
  CAurDiscoveryDevice *device = Device(kGwType, "GW-two");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetLocationCount(), 2u);
  EXPECT_EQ(Property(device, second, "name"), L"aurveth2");
  EXPECT_EQ(Property(device, first, "name"), L"aurveth0");

  Near({"link", "set", "aurveth2", "down"});
  ASSERT_TRUE(events.WaitFor("loc- GW-two " + second)) << ::testing::PrintToString(events.Lines());
  EXPECT_TRUE(core->FindDevice(kGwType, "GW-two")) << "still seen on the first link";
  EXPECT_EQ(device->GetLocationCount(), 1u);
  EXPECT_EQ(events.Count("removed _aurik-gw-can._udp GW-two"), 0u);

  // The same interface index under a new name: a snapshot kept from before would still call it
  // aurveth2.
  Near({"link", "set", "aurveth2", "name", "aurvethb"});
  Near({"link", "set", "aurvethb", "up"});
  // Linux normally drops a link's IPv6 addresses when it goes down, so the address is set again;
  // "replace" also succeeds if it is still there.
  Near({"addr", "replace", "fe80::3/64", "dev", "aurvethb", "nodad"});
  // The list of events still holds the "loc+" line from the start, which a plain WaitFor would
  // match at once. A count of two proves that the location came back.
  ASSERT_TRUE(Eventually([&] { return events.Count("loc+ GW-two " + second) == 2; }))
      << ::testing::PrintToString(events.Lines());
  EXPECT_EQ(Property(device, second, "name"), L"aurvethb");
  EXPECT_EQ(device->GetLocationCount(), 2u);

  // Deleting one end of a veth pair deletes the other too, so the peer loses aurveth3 as well.
  // This is the second "loc-" for this key, after the one for "down".
  Near({"link", "del", "aurvethb"});
  ASSERT_TRUE(Eventually([&] { return events.Count("loc- GW-two " + second) == 2; }))
      << ::testing::PrintToString(events.Lines());
  Near({"link", "set", CVethNamespaces::kNearLink, "down"});
  ASSERT_TRUE(events.WaitFor("removed _aurik-gw-can._udp GW-two"))
      << ::testing::PrintToString(events.Lines());
  EXPECT_LT(events.IndexOf("loc- GW-two " + first), events.IndexOf("removed _aurik-gw-can._udp GW-two"));
  EXPECT_FALSE(core->FindDevice(kGwType, "GW-two"));
  EXPECT_EQ(device->GetLocationCount(), 0u);
  device->Release();

  // The link back: the device is found again, as a new device.
  Near({"link", "set", CVethNamespaces::kNearLink, "up"});
  Near({"addr", "replace", "fe80::1/64", "dev", CVethNamespaces::kNearLink, "nodad"});
  ASSERT_TRUE(Eventually([&] { return events.Count("added _aurik-gw-can._udp GW-two") == 2; }))
      << ::testing::PrintToString(events.Lines());
  ASSERT_TRUE(Eventually([&] { return events.Count("loc= GW-two " + first) == 2; }))
      << ::testing::PrintToString(events.Lines());
  // The object released above was emptied and does not come back to life, so the device has to be
  // looked up afresh.
  device = Device(kGwType, "GW-two");
  ASSERT_NE(device, nullptr);
  CAurDiscoveryDeviceAddress location;
  ASSERT_TRUE(device->GetLocation(first.c_str(), location));
  EXPECT_TRUE(location.resolved);
  EXPECT_EQ(location.port, 4244);
  device->Release();
  peer.Finish(30);
}

// Adds the preferences to the application context and drives the core from the other side:
// CFakeManager takes the adapter manager's place, and its Call hands the test the sink to announce
// through.
class SinkTest : public PeerTest
{
protected:
  void SetUp() override
  {
    PeerTest::SetUp();
    // A skip in the base's SetUp only returns from that function, so it has to be asked for here;
    // prefs then stays null.
    if (IsSkipped())
      return;
    prefs = new CComObjectNoLock<CDiscoveryPrefsMgr>();
    // An ATL object starts with a count of zero. This reference is the fixture's own and is given
    // back in TearDown.
    prefs->AddRef();
    prefs->Initialise();
    prefs->Load();
    GetAppContext()->SetPrefsMgr(prefs);
  }
  void TearDown() override
  {
    // The base is torn down first, while the context and its preferences still exist; the
    // fixture's own reference goes last.
    PeerTest::TearDown();
    ReleaseAppContext();
    if (prefs)
      prefs->Release();
  }
  CComObjectNoLock<CDiscoveryPrefsMgr> *prefs = nullptr;
};

TEST_F(SinkTest, AdaptersAndDevicesAsThePeerSeesThem)
{
  // One browser per type: the order of lines is fixed within a type only.
  CPeerProcess gateways(ns.Far(), Browser({kGwType}));
  // 0F is device type 15 in hexadecimal, the type passed to AddDevice below.
  CPeerProcess devices(ns.Far(), Browser({"_aurik-0F._udp"}));
  CPeerProcess qorvs(ns.Far(), Browser({"_aurik-2F._udp"}));
  for (CPeerProcess *p : {&gateways, &devices, &qorvs})
    ASSERT_TRUE(p->WaitForLine("ready", 30));
  StartCore();
  core->EnableHeskDiscovery(true);
  // The manager is fetched after EnableHeskDiscovery(true), and the assertion makes sure there is
  // one before it is used.
  CFakeManager *manager = CFakeManager::current;
  ASSERT_NE(manager, nullptr);
  const std::string host = core->GetHostName();
  ASSERT_FALSE(host.empty());
  uint32_t gateway = 0, device = 0;
  manager->Call([&](Hesk::Manager::IDiscovery &sink) {
    gateway = sink.AddGateway(3, 4100, 2, 5, "GW");
    device = sink.AddDevice(0, 4101, 15, 1234, 3, 0x7E0, 0x7E8, 2);
  });
  const std::string gwName = "0B::GW 2 on " + host;
  // Bit-rate code 3 appears as cankbaud=125, adapter number 2 in the name and gateway version 5 as
  // gw_ver. canif=1 marks the gateway, where devices carry 0.
  EXPECT_TRUE(gateways.WaitForLine(
      "add|" + gwName +
          "|4100|txtvers=1|canif=1|cankbaud=125|gw_set=1024|gw_examine=1024|gw_pkt=65000|"
          "gw_overlap=2|gw_ver=5",
      30));
  // The name is made of the type in hexadecimal, the serial in decimal and the adapter: 15, 1234
  // and 2 give "0F:1234 #2". gw_name leads to the gateway announced for that same adapter 2.
  EXPECT_TRUE(
      devices.WaitForLine("add|0F:1234 #2|4101|txtvers=1|canif=0|cankbaud=1000|reqbase=0x7E0|resbase=0x7E8|"
                          "comver=3|gw_set=1024|gw_examine=1024|gw_pkt=65000|gw_overlap=2|gw_name=" +
                              gwName,
                          30));
  // New values must reach the browser as an update of the same service, with name and port kept,
  // and not as a removal and a new add.
  manager->Call([&](Hesk::Manager::IDiscovery &sink) { sink.UpdateDevice(device, 4, 0x600, 0x608); });
  EXPECT_TRUE(devices.WaitForLine(
      "update|0F:1234 #2|4101|txtvers=1|canif=0|cankbaud=1000|reqbase=0x600|resbase=0x608|"
      "comver=4|gw_set=1024|gw_examine=1024|gw_pkt=65000|gw_overlap=2|gw_name=" +
          gwName,
      30));
  // After the first Remove the handle is spent. The second Remove and the late UpdateDevice check
  // that the sink puts up with calls for a handle it no longer knows.
  manager->Call([&](Hesk::Manager::IDiscovery &sink) {
    sink.Remove(device);
    sink.Remove(device);
    sink.UpdateDevice(device, 9, 9, 9);
  });
  EXPECT_TRUE(devices.WaitForLine("remove|0F:1234 #2", 30));

  const uint32_t qorv = core->GetQorvSink().Add(4200, 77);
  EXPECT_TRUE(qorvs.WaitForLine("add|2F:0 #0|4200|txtvers=1|canif=0|gw_set=3072|gw_examine=3072|gw_pkt=65000|"
                                "gw_overlap=4|gw_name=" +
                                    host + ".local",
                                30));
  core->GetQorvSink().Remove(qorv);
  EXPECT_TRUE(qorvs.WaitForLine("remove|2F:0 #0", 30));
  // Handles must differ between kinds of announcement, even between the two sinks, or a Remove
  // could withdraw the wrong one.
  EXPECT_NE(gateway, device);
  EXPECT_NE(qorv, gateway);
  manager->Call([&](Hesk::Manager::IDiscovery &sink) { sink.Remove(gateway); });
  EXPECT_TRUE(gateways.WaitForLine("remove|" + gwName, 30));
  core->EnableHeskDiscovery(false);
  for (CPeerProcess *p : {&gateways, &devices, &qorvs})
    p->Finish(10);
}

// A browser that is already asking when a gateway comes gets it whole: no answer names the
// service before its SRV and TXT records are established, and the first one that does carries
// the PTR, SRV, TXT and address records together, so python-zeroconf has it resolved as soon
// as it hears of it.
TEST_F(SinkTest, AnAskingBrowserFirstHearsOfAGatewayWhole)
{
  CPeerProcess watch(ns.Far(), {aur::test::PythonPath(), SupportScript("mdns_first_answer.py"),
                                CVethNamespaces::kFarLink, kGwType, "20"});
  // The gateway may be added only once the browser is asking, since the test is about the first
  // answer such a browser gets.
  ASSERT_TRUE(watch.WaitForLine("ready", 30));
  StartCore();
  core->EnableHeskDiscovery(true);
  CFakeManager::current.load()->Call(
      [](Hesk::Manager::IDiscovery &sink) { sink.AddGateway(1, 4800, 1, 6, "GW"); });
  std::string host;
  // The script's line is expected in lower case, so the host name is lowered to match. The cast to
  // unsigned char is needed because tolower is undefined for negative values.
  for (char c : core->GetHostName())
    host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string instance = "0b::gw 1 on " + host;
  std::string seen;
  EXPECT_TRUE(watch.ReadLine(seen, 25));
  // AAAA is the only address record expected, as this test gives the link no IPv4 address.
  EXPECT_EQ(seen, instance + ": PTR SRV TXT AAAA; resolved");
  core->EnableHeskDiscovery(false);
  watch.Finish(10);
}

} // namespace
} // namespace findery_test
