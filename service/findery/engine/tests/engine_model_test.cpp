// The engine's parts that need no network: location keys and properties, the interface
// snapshot's tables, the records' names and TXT lists, the announcement's flags and lifetime,
// and the multicasters.
#include "framework/app_context.h"
#include "service/findery/engine/adapter_info.h"
#include "service/findery/engine/announce_records.h"
#include "service/findery/engine/discovery_events.h"
#include "service/findery/engine/discovery_location.h"
#include "service/findery/shell/prefs_mgr.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LocationKey, TextFormAndParsing)
{
  EXPECT_EQ((CAurLocationKey{12, 1}.ToString()), "12:1");
  struct Case
  {
    const char *text;
    bool parses;
    int32_t index;
    int32_t protocol;
  };
  // A decimal reading wins: "12" gives 12, not 18. Hexadecimal is accepted with the prefix, or
  // without it when the digits demand it, so "0xC" and "C" both give 12. Exactly two non-empty
  // parts are required.
  const Case cases[] = {
      {"12:1", true, 12, 1}, {"0xC:1", true, 12, 1},  {"C:1", true, 12, 1}, {"3:0", true, 3, 0},
      {"12", false, 0, 0},   {"12:1:0", false, 0, 0}, {"x:1", false, 0, 0}, {":1", false, 0, 0},
      {"12:", false, 0, 0},  {"", false, 0, 0},
  };
  for (const Case &c : cases) {
    // The 99s are markers: if a failed parse wrote to the key, the index would no longer be 99.
    CAurLocationKey key{99, 99};
    EXPECT_EQ(CAurLocationKey::Parse(c.text, key), c.parses) << c.text;
    if (c.parses) {
      EXPECT_EQ(key.interfaceIndex, c.index) << c.text;
      EXPECT_EQ(key.protocol, c.protocol) << c.text;
    } else {
      EXPECT_EQ(key.interfaceIndex, 99) << "left alone: " << c.text;
    }
  }
  CAurLocationKey none;
  EXPECT_FALSE(CAurLocationKey::Parse(nullptr, none));
  // The interface index decides first, so 2:1 sorts before 3:0 despite its higher protocol. The
  // protocol only breaks ties.
  EXPECT_LT((CAurLocationKey{2, 1}), (CAurLocationKey{3, 0}));
  EXPECT_LT((CAurLocationKey{3, 0}), (CAurLocationKey{3, 1}));
}

TEST(LocationProperties, KeepTheirFixedOrderWhateverTheOrderOfSetting)
{
  CAurLocationProperties p;
  // Sets all ten names in a jumbled order. The second Set of "loc" must replace the value in
  // place: the list below still has ten entries, and Find returns "1:1" rather than "x".
  for (const char *name : {"MAC", "type", "loc", "GUID", "metric", "family", "desc", "index", "MTU", "name"})
    p.Set(name, L"x");
  p.Set("loc", L"1:1");
  std::vector<std::string> names;
  for (const auto &[name, value] : p.Items())
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"loc", "family", "index", "GUID", "name", "desc", "MTU", "type",
                                             "metric", "MAC"}));
  EXPECT_EQ(*p.Find("loc"), L"1:1");
  EXPECT_EQ(p.Find("nothing"), nullptr);
}

TEST(AdapterInfo, KindsAndMacTexts)
{
  struct Case
  {
    IFTYPE type;
    int metric;
    const wchar_t *kind;
  };
  // The last row is a type outside the seven named kinds, which falls back to "other" with metric
  // 0.
  const Case cases[] = {{6, 750, L"ethernet"},   {71, 500, L"wireless"}, {131, 250, L"tunnel"},
                        {23, 200, L"ppp"},       {144, 100, L"1394"},    {9, 50, L"tokenring"},
                        {24, 1000, L"loopback"}, {53, 0, L"other"}};
  for (const Case &c : cases) {
    EXPECT_EQ(aur::InterfaceMetric(c.type), c.metric) << c.type;
    EXPECT_STREQ(aur::InterfaceKind(c.type), c.kind) << c.type;
  }
  // The bytes 0x00 and 0x1A check that each byte gives two digits, with a leading zero and capital
  // letters. A length of 0 gives an empty text, whatever the pointer holds.
  const BYTE mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(aur::MacText(mac, 6), L"00-1A-2B-3C-4D-5E");
  EXPECT_EQ(aur::MacText(mac, 0), L"");
}

TEST(AdapterInfo, FillInterfaceFromTheSnapshot)
{
  // Loopback is index 1 in every namespace.
  CAurDiscoveryDeviceAddress lo(CAurLocationKey{1, 0});
  // Agrees with the loopback row of the table above: type 24 has metric 1000.
  EXPECT_EQ(lo.metric, 1000);
  EXPECT_EQ(*lo.properties.Find("type"), L"loopback");
  EXPECT_EQ(*lo.properties.Find("family"), L"2");
  EXPECT_EQ(*lo.properties.Find("loc"), L"1:0");
  EXPECT_EQ(*lo.properties.Find("index"), L"1");
  EXPECT_EQ(*lo.properties.Find("name"), L"lo");
  EXPECT_EQ(lo.properties.Items().size(), 10u);
  // A second fill with the other protocol overwrites the values: family goes from 2 to 23, and the
  // count stays at 10 because no name is added twice.
  lo.FillInterface(CAurLocationKey{1, 1});
  EXPECT_EQ(*lo.properties.Find("family"), L"23");
  EXPECT_EQ(lo.properties.Items().size(), 10u) << "filled twice, each property once";

  // An index that the snapshot doesn't hold is no error. The address keeps just two properties,
  // its key among them, with metric 0 and an empty MAC.
  CAurDiscoveryDeviceAddress unknown(CAurLocationKey{999999, 1});
  EXPECT_EQ(unknown.properties.Items().size(), 2u);
  EXPECT_EQ(*unknown.properties.Find("loc"), L"999999:1");
  EXPECT_EQ(unknown.metric, 0);
  EXPECT_TRUE(unknown.mac.empty());
}

// Locations filled while the network changes: each fill reads a snapshot it holds.
TEST(AdapterInfo, FillingWhileTheSnapshotIsDropped)
{
  std::atomic<bool> stop{false};
  std::thread dropper([&] {
    // Loops without a pause, so that drops are likely to fall in the middle of a fill.
    while (!stop)
      aur::CAdapterInfo::Invalidate();
  });
  for (int i = 0; i < 300; ++i) {
    // Alternates between protocols 0 and 1. The name must be right in every round, because a fill
    // that lost its snapshot halfway would miss it.
    CAurDiscoveryDeviceAddress lo(CAurLocationKey{1, i % 2});
    ASSERT_EQ(*lo.properties.Find("name"), L"lo");
  }
  stop = true;
  dropper.join();
}

TEST(Records, BitRateCodes)
{
  // Codes 1 to 5 have rates of their own, and others such as 0, 6 and 255 give 1000. Only the low
  // byte counts: 0x101 is cut to 1 and gives 500.
  const std::pair<int, int> cases[] = {{1, 500},  {2, 250},  {3, 125},    {4, 66},     {5, 33},
                                       {0, 1000}, {6, 1000}, {255, 1000}, {0x101, 500}};
  for (const auto &[code, kbaud] : cases)
    EXPECT_EQ(BitRateCodeToKbaud(code), kbaud) << code;
}

TEST(Records, DeviceBehindAnAdapter)
{
  // The values can be followed into the record: code 1 becomes cankbaud=500, 15 becomes the
  // hexadecimal "0F" in name and service type, and 1234 stays decimal. The last argument, 1, adds
  // no suffix to the name.
  CAurHeskDevice first(nullptr, "0B::GW 1 on PC1", 1, 4000, 15, 1234, 1);
  EXPECT_EQ(first.GetName(), "0F:1234");
  EXPECT_EQ(first.GetServiceType(), "_aurik-0F._udp");
  EXPECT_EQ(first.BuildTxt(),
            (std::vector<std::string>{"txtvers=1", "canif=0", "cankbaud=500", "reqbase=0x0", "resbase=0x0",
                                      "comver=0", "gw_set=1024", "gw_examine=1024", "gw_pkt=65000",
                                      "gw_overlap=2", "gw_name=0B::GW 1 on PC1"}));
  // BuildTxt makes its list anew on each call, so the identity shows up at once, with the bases in
  // hexadecimal. The indexes 3 to 5 rely on the order of the full list above.
  first.SetIdentity(0x7E0, 0x7E8, 3);
  EXPECT_EQ(first.BuildTxt()[3], "reqbase=0x7E0");
  EXPECT_EQ(first.BuildTxt()[4], "resbase=0x7E8");
  EXPECT_EQ(first.BuildTxt()[5], "comver=3");
  // The same device numbers with a last argument of 2 give the suffix " #2", which keeps the two
  // names apart. Code 6 has no rate of its own and so gives 1000.
  CAurHeskDevice second(nullptr, "", 6, 4000, 15, 1234, 2);
  EXPECT_EQ(second.GetName(), "0F:1234 #2");
  EXPECT_EQ(second.BuildTxt()[2], "cankbaud=1000");
  EXPECT_NE(first.GetHandle(), second.GetHandle());
}

TEST(Records, GatewayRecord)
{
  // 0x105 & 0xFF is 5, which appears as gw_ver=5, while code 255 falls back to 1000. Unlike the
  // device record, this one has canif=1 and carries no request or response bases.
  CAurHeskGWDevice gw(nullptr, 255, 4000, 3, 0x105 & 0xFF, "GW");
  EXPECT_EQ(gw.GetServiceType(), "_aurik-gw-can._udp");
  // rfind with position 0 can match only at the very start, so this is a prefix test. What follows
  // "on " is left unchecked.
  EXPECT_EQ(gw.GetName().rfind("0B::GW 3 on ", 0), 0u) << gw.GetName();
  EXPECT_EQ(gw.BuildTxt(),
            (std::vector<std::string>{"txtvers=1", "canif=1", "cankbaud=1000", "gw_set=1024",
                                      "gw_examine=1024", "gw_pkt=65000", "gw_overlap=2", "gw_ver=5"}));
}

class QorvRecord : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The fixture holds a reference of its own from the start and gives it up in TearDown. The
    // preferences are initialised and loaded before the context gets them, so the record finds
    // them ready.
    prefs = new CComObjectNoLock<CDiscoveryPrefsMgr>();
    prefs->AddRef();
    prefs->Initialise();
    prefs->Load();
    GetAppContext()->SetPrefsMgr(prefs);
  }
  void TearDown() override
  {
    // The context goes first, while the fixture's reference still keeps the preferences alive.
    ReleaseAppContext();
    prefs->Release();
  }
  CComObjectNoLock<CDiscoveryPrefsMgr> *prefs = nullptr;
};

TEST_F(QorvRecord, TxtFromThePreferencesWithThePacketSizeCapped)
{
  // A last argument of 0 gives the suffix " #0", while the 1 at the end of this test gives none,
  // so 1 alone among the tested values leaves the name bare.
  CAurQorvDevice qorv(nullptr, 5000, 0, 0);
  EXPECT_EQ(qorv.GetName(), "2F:0 #0");
  EXPECT_EQ(qorv.BuildTxt("pc1.local"),
            (std::vector<std::string>{"txtvers=1", "canif=0", "gw_set=3072", "gw_examine=3072",
                                      "gw_pkt=65000", "gw_overlap=4", "gw_name=pc1.local"}));
  // 70000 is cut to 65000 and 1400 passes unchanged. The same object is asked each time, which
  // shows that BuildTxt reads the preference on every call and doesn't keep it from construction.
  for (const auto &[size, text] : {std::pair{70000, "gw_pkt=65000"}, {1400, "gw_pkt=1400"}}) {
    prefs->SetInt("findery.Qorv.GWPacketSize", size);
    EXPECT_EQ(qorv.BuildTxt("pc1.local")[4], text);
  }
  EXPECT_EQ(CAurQorvDevice(nullptr, 1, 7, 1).GetName(), "2F:7");
}

TEST(Announce, TxtListOperations)
{
  CAurAnnounce a(nullptr, "_x._udp", "one", 1, -1, 0);
  std::vector<std::string> seen;
  const auto collect = [&] {
    seen.clear();
    a.ForEachTxt([&](const std::string &s) { seen.push_back(s); });
    return seen;
  };
  // A new announcement starts with this one entry and doesn't count as changed until something
  // alters the list.
  EXPECT_EQ(collect(), (std::vector<std::string>{"txtvers=1"}));
  EXPECT_FALSE(a.IsChanged());
  EXPECT_TRUE(a.AddTxt("a=1"));
  EXPECT_TRUE(a.IsChanged());
  EXPECT_FALSE(a.AddTxt("a=1"));
  // Replaces the whole list, "txtvers=1" included, and keeps order and duplicates as given. Only
  // AddTxt refuses an entry that is already there.
  a.ReplaceTxt({"b=2", "a=1", "b=2"});
  EXPECT_EQ(collect(), (std::vector<std::string>{"b=2", "a=1", "b=2"}));
  // Removes every equal entry, so both copies of "b=2" go in one call and a second call finds
  // nothing and returns false.
  EXPECT_TRUE(a.RemoveTxt("b=2"));
  EXPECT_EQ(collect(), (std::vector<std::string>{"a=1"}));
  EXPECT_FALSE(a.RemoveTxt("b=2"));
  // The exception from calling an empty function must reach the caller and not be swallowed.
  EXPECT_THROW(a.ForEachTxt(std::function<void(const std::string &)>()), std::bad_function_call);
}

TEST(Announce, FlagsFollowTheGroupStates)
{
  CAurAnnounce a(nullptr, "_x._udp", "one", 1, -1, 0);
  // The null pointers are fine here because the flags depend on the state alone. Registering is
  // not yet established, so the change stays pending until the next call confirms it.
  a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_REGISTERING);
  EXPECT_FALSE(a.IsEstablished());
  EXPECT_TRUE(a.IsChanged());
  a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_ESTABLISHED);
  EXPECT_TRUE(a.IsEstablished());
  EXPECT_FALSE(a.IsChanged());
  for (AvahiEntryGroupState state :
       {AVAHI_ENTRY_GROUP_COLLISION, AVAHI_ENTRY_GROUP_FAILURE, AVAHI_ENTRY_GROUP_UNCOMMITED}) {
    // Goes back to established before each state. Otherwise the second and third states would
    // start with the flags already cleared and prove nothing.
    a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_ESTABLISHED);
    a.OnGroupState(nullptr, nullptr, state);
    EXPECT_FALSE(a.IsEstablished()) << state;
    EXPECT_TRUE(a.IsChanged()) << state;
  }
  EXPECT_EQ(a.GetName(), "one") << "a collision without AllowAlternateNames keeps the name";
}

// A collision with AllowAlternateNames renames the announcement but leaves "established" to
// the engine's confirmation of the new name.
TEST(Announce, ACollisionRenamesWithoutClaimingEstablished)
{
  CAurAnnounce a(nullptr, "_x._udp", "Name", 1, -1, AllowAlternateNames);
  a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_ESTABLISHED);
  a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_COLLISION);
  EXPECT_EQ(a.GetName(), "Name #2");
  EXPECT_FALSE(a.IsEstablished());
  EXPECT_TRUE(a.IsChanged());
  // A second collision counts the suffix up, from "Name #2" to "Name #3", and doesn't append
  // another one.
  a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_COLLISION);
  EXPECT_EQ(a.GetName(), "Name #3");
  a.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_ESTABLISHED);
  EXPECT_TRUE(a.IsEstablished());
}

// The lifetime against a clock the test sets: expired only strictly after 10 s, only when
// established and short-lived.
TEST(Announce, ShortLifetime)
{
  CAurAnnounce shortLived(nullptr, "_x._udp", "s", 1, -1, ShortTTL);
  CAurAnnounce lasting(nullptr, "_x._udp", "l", 1, -1, AllowAlternateNames);
  // The window runs from the last publish, so the test measures from that moment and never has to
  // sleep. Being established later doesn't restart it, as the checks below still count from t0.
  const int64_t t0 = shortLived.GetLastPublish();
  EXPECT_FALSE(shortLived.IsExpired(t0 + CAurAnnounce::kWindowNs + 1)) << "not established";
  shortLived.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_ESTABLISHED);
  lasting.OnGroupState(nullptr, nullptr, AVAHI_ENTRY_GROUP_ESTABLISHED);
  // The boundary itself is still alive: exactly one window after t0 is not expired, one nanosecond
  // more is.
  EXPECT_FALSE(shortLived.IsExpired(t0 + CAurAnnounce::kWindowNs));
  EXPECT_TRUE(shortLived.IsExpired(t0 + CAurAnnounce::kWindowNs + 1));
  // Without ShortTTL even a hundred windows don't expire an established announcement.
  EXPECT_FALSE(lasting.IsExpired(lasting.GetLastPublish() + 100 * CAurAnnounce::kWindowNs));
  // Withdrawing clears established, and with it the expiry: two windows after t0 it no longer
  // reports expired, so it isn't due a second time.
  shortLived.Withdraw();
  EXPECT_FALSE(shortLived.IsEstablished());
  EXPECT_FALSE(shortLived.IsExpired(t0 + 2 * CAurAnnounce::kWindowNs));
}

// Has no lock, unlike the fixture's CRecorder, so it suits only events raised on the test's own
// thread. The tag tells which recorder was called.
class Recorder final : public IDiscoveryEvents, public IDiscoveryLogEvent
{
public:
  explicit Recorder(std::string tag) : m_tag(std::move(tag)) {}
  void OnDiscoveryClosing() override { lines.push_back(m_tag + " closing"); }
  void OnDeviceAdded(const char *t, const char *n) override
  {
    lines.push_back(m_tag + " added " + t + " " + n);
  }
  void OnDeviceRemoved(const char *t, const char *n) override
  {
    lines.push_back(m_tag + " removed " + t + " " + n);
  }
  void OnDeviceLocationAdded(const char *, const char *, const char *l) override
  {
    lines.push_back(m_tag + " loc+ " + l);
  }
  void OnDeviceLocationResolved(const char *, const char *, const char *l) override
  {
    lines.push_back(m_tag + " loc= " + l);
  }
  void OnDeviceLocationRemoved(const char *, const char *, const char *l) override
  {
    lines.push_back(m_tag + " loc- " + l);
  }
  void OnLogLine(int32_t kind, const char *line) override
  {
    // No space is put between kind and line, so kind 3 with "line" reads "b 3line".
    lines.push_back(m_tag + " " + std::to_string(kind) + line);
  }

  // Shared by all recorders, so the order of calls across different sinks can be checked in one
  // list. A test must clear it before use.
  static std::vector<std::string> lines;

private:
  std::string m_tag;
};
std::vector<std::string> Recorder::lines;

TEST(Multicasters, OrderDuplicatesAndRemoval)
{
  Recorder::lines.clear();
  CDiscoveryEvents events;
  CDiscoveryLogEvents log;
  Recorder a("a"), b("b"), never("n");
  // With no sink added the event is dropped, not kept: the list expected below holds nothing from
  // this call.
  events.OnDeviceAdded("t", "x");
  EXPECT_TRUE(Recorder::lines.empty());
  events.Add(&a);
  events.Add(&b);
  // A sink added twice is called twice, in order of adding: a, b, a. Adding or removing null, and
  // removing a sink that was never added, change nothing.
  events.Add(&a);
  events.Add(nullptr);
  events.Remove(&never);
  events.Remove(nullptr);
  // The log multicaster has a list of its own, so only b gets the log line, although a is an event
  // sink.
  log.Add(&b);
  events.OnDeviceAdded("t", "x");
  events.OnDeviceLocationResolved("t", "x", "2:1");
  log.OnLogLine(3, "line");
  EXPECT_EQ(Recorder::lines, (std::vector<std::string>{"a added t x", "b added t x", "a added t x",
                                                       "a loc= 2:1", "b loc= 2:1", "a loc= 2:1", "b 3line"}));
  Recorder::lines.clear();
  // One Remove takes out both of a's entries, which leaves b alone to hear the closing.
  events.Remove(&a);
  events.OnDiscoveryClosing();
  EXPECT_EQ(Recorder::lines, (std::vector<std::string>{"b closing"}));
}

} // namespace
