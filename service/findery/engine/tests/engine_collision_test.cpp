// Names taken on the link: device records and client announcements renamed or kept, the host's
// name taken, short-lived announcements expiring on the wire.
#include "engine_fixture.h"
#include "service/findery/engine/system_responder.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace findery_test {
namespace {

constexpr const char *kDeviceType = "_aurik-0F._udp";
constexpr const char *kTestType = "_aurik-test._udp";
constexpr const char *kGatewayType = "_aurik-gw-can._udp";
const std::string kGatewayTxt =
    "|txtvers=1|canif=1|cankbaud=500|gw_set=1024|gw_examine=1024|gw_pkt=65000|gw_overlap=2|gw_ver=6";

std::string HostName()
{
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  std::string host(name);
  return host.substr(0, host.find('.'));
}

class CollisionTest : public EngineTest
{
};

const std::string kDeviceTxt = "|txtvers=1|canif=0|cankbaud=500|reqbase=0x7E0|resbase=0x7E8|comver=3|gw_set="
                               "1024|gw_examine=1024|gw_pkt=65000|"
                               "gw_overlap=2|gw_name=";

TEST_F(CollisionTest, ADeviceRecordTakesTheNextFreeNumber)
{
  CPeerProcess holder(ns.Far(), Publisher(kDeviceType, "0F:1234,0F:1234 #2", 5000, "fe80::2"));
  ASSERT_TRUE(holder.WaitForLine("ready", 30));
  CPeerProcess browser(ns.Far(), Browser({kDeviceType}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  StartCore();
  core->EnableHeskDiscovery(true);
  CFakeManager::current.load()->Call(
      [](Hesk::Manager::IDiscovery &sink) { sink.AddDevice(1, 4101, 15, 1234, 3, 0x7E0, 0x7E8, 1); });
  // 0F:1234 is taken, so is its first alternative.
  EXPECT_TRUE(browser.WaitForLine("add|0F:1234 #3|4101" + kDeviceTxt, 30));
  core->EnableHeskDiscovery(false);
  holder.Finish(10);
  browser.Finish(10);
}

TEST_F(CollisionTest, AnAnnouncementIsRenamedOnlyWhenAllowed)
{
  CPeerProcess holder(ns.Far(), Publisher(kTestType, "Taken", 5000, "fe80::2"));
  ASSERT_TRUE(holder.WaitForLine("ready", 30));
  CPeerProcess browser(ns.Far(), Browser({kTestType}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  StartCore();
  CAurAnnouncer *announcer = core->GetAnnouncer();
  const uint32_t renamed = announcer->Announce(kTestType, "Taken", 4400, -1, AllowAlternateNames);
  const uint32_t kept = announcer->Announce(kTestType, "Taken", 4401, -1, 0);
  std::shared_ptr<CAurAnnounce> a = announcer->Find(renamed);
  std::shared_ptr<CAurAnnounce> b = announcer->Find(kept);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(Eventually([&] { return a->IsEstablished(); }));
  EXPECT_EQ(a->GetName(), "Taken #2");
  EXPECT_TRUE(browser.WaitForLine("add|Taken #2|4400|txtvers=1", 30));
  EXPECT_TRUE(Eventually([&] { return b->IsChanged(); }));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(b->IsEstablished());
  EXPECT_EQ(b->GetName(), "Taken");

  // A new TXT list on the established one goes out with the next publication.
  a->ReplaceTxt({"txtvers=1", "k=v"});
  announcer->Republish(renamed);
  EXPECT_TRUE(browser.WaitForLine("update|Taken #2|4400|txtvers=1|k=v", 30));
  announcer->Revoke(renamed);
  announcer->Revoke(renamed);
  EXPECT_TRUE(browser.WaitForLine("remove|Taken #2", 30));
  EXPECT_EQ(announcer->Find(renamed), nullptr);
  holder.Finish(10);
  browser.Finish(10);
}

// Reads the peer's lines until each wanted one has come, in any order; what never came.
std::string Missing(CPeerProcess &peer, std::vector<std::string> wanted, int seconds = 30)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string line;
  while (!wanted.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !peer.ReadLine(line, static_cast<int>(left.count())))
      break;
    std::erase(wanted, line);
  }
  std::string missing;
  for (const std::string &w : wanted)
    missing += w + "\n";
  return missing;
}

// An adapter as a gateway and a device behind it, through the adapter manager.
void AddGatewayAndDevice()
{
  CFakeManager::current.load()->Call([](Hesk::Manager::IDiscovery &sink) {
    sink.AddGateway(1, 4800, 1, 6, "GW");
    sink.AddDevice(1, 4801, 15, 1234, 3, 0x7E0, 0x7E8, 1);
  });
}

// An avahi-daemon on the far side has this host's name already (it takes the system's).
TEST_F(CollisionTest, AfterAHostNameCollisionEveryRecordIsPublishedAgain)
{
  const std::string host = HostName();
  CPeerProcess holder(ns.Far(), {aur::test::PythonPath(), SupportScript("avahi_peer.py"), CVethNamespaces::kFarLink,
                                 kTestType, "Holder", "5000"});
  ASSERT_TRUE(holder.WaitForLine("ready", 60));
  StartCore();
  core->GetAnnouncer()->Announce(kTestType, "Mine", 4500, -1, AllowAlternateNames);
  core->EnableHeskDiscovery(true);
  AddGatewayAndDevice();
  EXPECT_TRUE(Eventually([&] { return core->GetHostName() == host + "-2"; })) << core->GetHostName();
  // A browser that starts after the rename finds the records, under the new host; the gateway
  // says which host it is on, and the device names the gateway as it is called now.
  CPeerProcess browser(ns.Far(), Browser({kTestType, kGatewayType, kDeviceType}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  const std::string gateway = "0B::GW 1 on " + host + "-2";
  EXPECT_EQ(Missing(browser, {"add|Mine|4500|txtvers=1", "add|" + gateway + "|4800" + kGatewayTxt,
                              "add|0F:1234|4801" + kDeviceTxt + gateway}),
            "");
  core->EnableHeskDiscovery(false);
  holder.Finish(30);
  browser.Finish(10);
}

TEST_F(CollisionTest, TheDevicesOfARenamedGatewayNameItsNewName)
{
  const std::string taken = "0B::GW 1 on " + HostName();
  CPeerProcess holder(ns.Far(), Publisher(kGatewayType, taken, 5000, "fe80::2"));
  ASSERT_TRUE(holder.WaitForLine("ready", 30));
  CPeerProcess browser(ns.Far(), Browser({kDeviceType}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  StartCore();
  core->EnableHeskDiscovery(true);
  AddGatewayAndDevice();
  // Perhaps first under the name the gateway asked for; then under the one it has.
  const std::string renamed = "|0F:1234|4801" + kDeviceTxt + taken + " #2";
  std::string line;
  bool seen = false;
  while (!seen && browser.ReadLine(line, 30))
    seen = line == "add" + renamed || line == "update" + renamed;
  EXPECT_TRUE(seen) << "the device still names " << taken;
  core->EnableHeskDiscovery(false);
  holder.Finish(10);
  browser.Finish(10);
}

// The system's responder, an avahi-daemon of this host (on a bus of its own), owns the host's
// name and addresses, under the system's name or one of its own: the engine claims neither, and
// its services name the responder's host, which both kinds of peer resolve to this host's address.
class SystemResponderTest : public EngineTest, public testing::WithParamInterface<bool>
{
};

TEST_P(SystemResponderTest, ServicesAreItsHostsAndItKeepsItsName)
{
  const bool ownName = GetParam();
  const std::string host = ownName ? "aurik-sys" : HostName();
  std::vector<std::string> daemon{aur::test::PythonPath(), SupportScript("avahi_peer.py")};
  if (ownName)
    daemon.push_back("--host-name=" + host);
  daemon.insert(daemon.end(), {CVethNamespaces::kNearLink, kTestType, "System", "5001"});
  CPeerProcess system(ns.Near(), daemon);
  std::string line, bus;
  while (bus.empty() && system.ReadLine(line, 30))
    if (line.rfind("bus ", 0) == 0)
      bus = line.substr(4);
  ASSERT_FALSE(bus.empty());
  ASSERT_TRUE(system.WaitForLine("ready", 60));
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
  StartCore();
  EXPECT_EQ(core->GetHostName(), host);
  core->EnableHeskDiscovery(true);
  AddGatewayAndDevice();
  const std::string gateway = "0B::GW 1 on " + host;

  CPeerProcess zeroconf(ns.Far(), {aur::test::PythonPath(), SupportScript("zeroconf_browse.py"), kGatewayType,
                                   "20", "1"});
  std::string seen;
  EXPECT_TRUE(zeroconf.ReadLine(seen, 25));
  EXPECT_EQ(seen.rfind(gateway + "\t4800\tfe80::1%", 0), 0u) << seen;
  // The daemon resolves it too (its parsable output escapes the name's colons and blanks): its
  // own host, its own address.
  CPeerProcess avahi(ns.Near(), {"avahi-browse", "-rp", kGatewayType});
  const std::string escaped = "0B\\058\\058GW\\0321\\032on\\032" + host + ";";
  std::string resolved;
  while (resolved.empty() && avahi.ReadLine(line, 25))
    if (line.rfind("=;", 0) == 0 && line.find(escaped) != std::string::npos)
      resolved = line;
  EXPECT_NE(resolved.find(";" + host + ".local;fe80::1;4800;"), std::string::npos) << resolved;
  kill(avahi.Pid(), SIGTERM);
  avahi.Finish(5);

  // Long enough for probing and its conflicts to have been settled.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(findery::SystemResponderHostName(), host + ".local") << "the daemon lost its name";
  core->EnableHeskDiscovery(false);
  system.Finish(30);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

INSTANTIATE_TEST_SUITE_P(UnderTheSystemsNameOrItsOwn, SystemResponderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "OwnName" : "SystemsName");
                         });

// Asks for the name's A records over IPv4 as a one-shot query and prints each answer's address.
constexpr const char *kAskForA = R"(
import socket, struct, sys
host, link = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, link.encode())
q = b"\x00\x07\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00"
q += b"".join(bytes([len(l)]) + l.encode() for l in host.split(".")) + b"\x00\x00\x01\x00\x01"
s.sendto(q, ("224.0.0.251", 5353))
s.settimeout(1.5)
try:
    while True:
        data = s.recv(9000)
        if len(data) >= 4 and data[-6:-4] == b"\x00\x04":
            print("A " + socket.inet_ntoa(data[-4:]), flush=True)
except socket.timeout:
    pass
print("done", flush=True)
)";

// Waits for the next line that starts with prefix (others are skipped); empty when none came.
std::string NextLineStarting(CPeerProcess &peer, const std::string &prefix, int seconds = 30)
{
  std::string line;
  while (peer.ReadLine(line, seconds))
    if (line.rfind(prefix, 0) == 0)
      return line;
  return {};
}

// What answers a one-shot IPv4 question for the host's A record, asked from the far side:
// "A <address>" or "done" for no answer.
std::string AskForA(const CVethNamespaces &ns, const std::string &fqdn)
{
  CPeerProcess ask(ns.Far(), {aur::test::PythonPath(), "-c", kAskForA, fqdn, CVethNamespaces::kFarLink});
  std::string answer;
  ask.ReadLine(answer, 10);
  ask.Finish(5);
  return answer;
}

// The far side's two kinds of peer resolve the gateway: python-zeroconf to this host's address,
// the far avahi-daemon (on its bus) to the host its SRV record names, with that address.
void ExpectResolved(const CVethNamespaces &ns, const std::string &gateway, const std::string &farBus,
                    const std::string &srvHost)
{
  SCOPED_TRACE("SRV host " + srvHost);
  CPeerProcess zeroconf(
      ns.Far(), {aur::test::PythonPath(), SupportScript("zeroconf_browse.py"), kGatewayType, "20", "1"});
  std::string seen;
  EXPECT_TRUE(zeroconf.ReadLine(seen, 25));
  EXPECT_EQ(seen.rfind(gateway + "\t4800\tfe80::1%", 0), 0u) << seen;
  zeroconf.Finish(5);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", farBus.c_str(), 1);
  CPeerProcess avahi(ns.Far(), {"avahi-browse", "-rp", kGatewayType});
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  std::string escaped;
  for (char c : gateway)
    escaped += c == ':' ? std::string("\\058") : c == ' ' ? std::string("\\032") : std::string(1, c);
  std::string line, resolved;
  while (resolved.empty() && avahi.ReadLine(line, 25))
    if (line.rfind("=;", 0) == 0 && line.find(escaped + ";") != std::string::npos)
      resolved = line;
  EXPECT_NE(resolved.find(";" + srvHost + ".local;fe80::1;4800;"), std::string::npos) << resolved;
  kill(avahi.Pid(), SIGTERM);
  avahi.Finish(5);
}

// This host gets an IPv4 address beside its link-local IPv6 one (a responder that uses IPv6
// only has no A record to answer with), and so does the far side.
void AddIPv4Addresses(const CVethNamespaces &ns)
{
  for (const auto &[side, address] :
       {std::pair{ns.Near(), "10.51.0.1/24"}, std::pair{ns.Far(), "10.51.0.2/24"}}) {
    const std::string link = side == ns.Near() ? CVethNamespaces::kNearLink : CVethNamespaces::kFarLink;
    ASSERT_EQ(std::system(("ip -n " + side + " addr add " + address + " dev " + link).c_str()), 0);
  }
}

// An avahi-daemon on the far side under a name of its own, for avahi-browse: its bus.
std::string StartFarDaemon(const CVethNamespaces &ns, std::unique_ptr<CPeerProcess> &far)
{
  far = std::make_unique<CPeerProcess>(
      ns.Far(),
      std::vector<std::string>{aur::test::PythonPath(), SupportScript("avahi_peer.py"),
                               "--host-name=aurik-far", CVethNamespaces::kFarLink, kTestType, "Far", "5002"});
  const std::string bus = NextLineStarting(*far, "bus ");
  return bus.empty() || !far->WaitForLine("ready", 60) ? std::string() : bus.substr(4);
}

// A responder of this host that is not on any bus (an avahi-daemon started without one) answers
// for the host's name with this host's address: the engine claims neither the name nor an
// address of its own (here it would add an IPv4 one), and peers resolve its services through
// that responder, which keeps its name.
TEST_F(CollisionTest, BesideAResponderWithoutABusItClaimsNoAddress)
{
  const std::string host = HostName();
  AddIPv4Addresses(ns);
  CPeerProcess system(ns.Near(), {aur::test::PythonPath(), SupportScript("avahi_peer.py"), "--no-dbus",
                                  CVethNamespaces::kNearLink});
  ASSERT_TRUE(system.WaitForLine("ready", 60));
  std::string line;
  ASSERT_TRUE(system.ReadLine(line, 5));
  ASSERT_EQ(line, "name " + host + ".local");
  std::unique_ptr<CPeerProcess> far;
  const std::string bus = StartFarDaemon(ns, far);
  ASSERT_FALSE(bus.empty());

  StartCore();
  EXPECT_EQ(core->GetHostName(), host);
  EXPECT_EQ(core->GetHostNameFqdn(), host + ".local");
  core->EnableHeskDiscovery(true);
  AddGatewayAndDevice();
  ExpectResolved(ns, "0B::GW 1 on " + host, bus, host);
  // Nobody answers for an IPv4 address of the host: the responder has none, the engine claims none.
  EXPECT_EQ(AskForA(ns, host + ".local"), "done");
  // The responder has kept its name: it announced no other.
  EXPECT_FALSE(system.ReadLine(line, 2)) << line;
  core->EnableHeskDiscovery(false);
  system.Finish(30);
  far->Finish(30);
}

// The system's responder starts after the engine, is renamed, and stops again. While it runs,
// the engine leaves the host's addresses to it (here it would answer with an IPv4 one the
// responder does not have) and its services name the responder's host, whatever it is called
// now; the services keep their names, and the responder keeps its own. Once it has gone, the
// engine answers for the host's addresses again.
TEST_F(CollisionTest, ASystemResponderThatComesLaterHasTheHostsAddressesAndTheServicesFollowIt)
{
  const std::string host = HostName();
  AddIPv4Addresses(ns);
  std::unique_ptr<CPeerProcess> far;
  const std::string farBus = StartFarDaemon(ns, far);
  ASSERT_FALSE(farBus.empty());
  CPeerProcess system(ns.Near(), {aur::test::PythonPath(), SupportScript("avahi_peer.py"), "--controlled",
                                  CVethNamespaces::kNearLink});
  const std::string busLine = NextLineStarting(system, "bus ");
  ASSERT_FALSE(busLine.empty());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", busLine.substr(4).c_str(), 1);
  StartCore();
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(core->GetHostName(), host);
  core->EnableHeskDiscovery(true);
  AddGatewayAndDevice();
  const std::string gateway = "0B::GW 1 on " + host;
  const std::string fqdn = host + ".local";
  EXPECT_TRUE(Eventually([&] { return AskForA(ns, fqdn) == "A 10.51.0.1"; }))
      << "alone, it has the addresses";
  ExpectResolved(ns, gateway, farBus, host);

  ASSERT_TRUE(system.WriteLine("start"));
  EXPECT_EQ(NextLineStarting(system, "name "), "name " + fqdn);
  EXPECT_TRUE(Eventually([&] { return AskForA(ns, fqdn) == "done"; }))
      << "the engine still claims an address";
  ExpectResolved(ns, gateway, farBus, host);

  ASSERT_TRUE(system.WriteLine("rename aurik-renamed"));
  EXPECT_EQ(NextLineStarting(system, "name "), "name aurik-renamed.local");
  ExpectResolved(ns, gateway, farBus, "aurik-renamed");

  ASSERT_TRUE(system.WriteLine("stop"));
  std::string line;
  // The responder took no other name on the way (it would print it).
  EXPECT_TRUE(system.ReadLine(line, 30));
  EXPECT_EQ(line, "stopped");
  EXPECT_TRUE(Eventually([&] { return AskForA(ns, fqdn) == "A 10.51.0.1"; })) << "the addresses are not back";
  ExpectResolved(ns, gateway, farBus, host);
  core->EnableHeskDiscovery(false);
  system.Finish(30);
  far->Finish(30);
}

// Another responder of this host, on no bus (python-zeroconf here, answering for the host's name
// with an address of this host that is on no link the engine publishes on), claims the host's name after the
// engine has it: its answers give only this host's addresses, so the engine leaves it the name and the
// addresses instead of taking the next name, and its services name that responder's host.
TEST_F(CollisionTest, AResponderOfThisHostOnNoBusThatComesLaterHasTheName)
{
  const std::string host = HostName();
  // On the loopback link, where the engine publishes nothing.
  for (const char *command : {"link set lo up", "addr add 2001:db8:60::1/128 dev lo"})
    ASSERT_EQ(std::system(("ip -n " + ns.Near() + " " + command).c_str()), 0) << command;
  StartCore();
  core->EnableHeskDiscovery(true);
  AddGatewayAndDevice();
  const std::string gateway = "0B::GW 1 on " + host;
  auto resolve = [&] {
    CPeerProcess zeroconf(
        ns.Far(), {aur::test::PythonPath(), SupportScript("zeroconf_browse.py"), kGatewayType, "20", "1"});
    std::string seen;
    zeroconf.ReadLine(seen, 25);
    zeroconf.Finish(5);
    return seen;
  };
  EXPECT_EQ(resolve().rfind(gateway + "\t4800\tfe80::1%", 0), 0u);

  CPeerProcess other(ns.Near(),
                     {aur::test::PythonPath(), SupportScript("zeroconf_peer.py"),
                      "--server=" + host + ".local.", kTestType, "Other", "5003", "2001:db8:60::1"});
  ASSERT_TRUE(other.WaitForLine("ready", 30));
  EXPECT_NE(events.WaitForPart("Another mDNS responder of this host owns " + host + ".local",
                               std::chrono::seconds(15)),
            "");
  EXPECT_EQ(core->GetHostName(), host);
  const std::string seen = resolve();
  EXPECT_EQ(seen.rfind(gateway + "\t4800\t2001:db8:60::1", 0), 0u) << seen;
  core->EnableHeskDiscovery(false);
  other.Finish(10);
}

} // namespace
} // namespace findery_test
