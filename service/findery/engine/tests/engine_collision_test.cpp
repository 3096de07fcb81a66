// Names taken on the link: device records and client announcements renamed or kept, the host's
// name taken, short-lived announcements expiring on the wire.
#include "engine_fixture.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace findery_test {
namespace {

constexpr const char *kDeviceType = "_aurik-0F._udp";
constexpr const char *kTestType = "_aurik-test._udp";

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

// An avahi-daemon on the far side has this host's name already (it takes the system's).
TEST_F(CollisionTest, AfterAHostNameCollisionEveryRecordIsPublishedAgain)
{
  const std::string host = HostName();
  const char *root = std::getenv("AUR_SOURCE_DIR");
  CPeerProcess holder(ns.Far(), {aur::test::PythonPath(),
                                 std::string(root ? root : ".") + "/tests/support/avahi_peer.py",
                                 CVethNamespaces::kFarLink, kTestType, "Holder", "5000"});
  ASSERT_TRUE(holder.WaitForLine("ready", 60));
  StartCore();
  core->GetAnnouncer()->Announce(kTestType, "Mine", 4500, -1, AllowAlternateNames);
  EXPECT_TRUE(Eventually([&] { return core->GetHostName() == host + "-2"; })) << core->GetHostName();
  // A browser that starts after the rename finds the record, under the new host.
  CPeerProcess browser(ns.Far(), Browser({kTestType}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  EXPECT_TRUE(browser.WaitForLine("add|Mine|4500|txtvers=1", 30));
  holder.Finish(30);
  browser.Finish(10);
}

TEST_F(CollisionTest, AShortLivedAnnouncementExpiresOnTheWireAndComesBack)
{
  CPeerProcess browser(ns.Far(), Browser({kTestType}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  StartCore();
  CAurAnnouncer *announcer = core->GetAnnouncer();
  const uint32_t handle = announcer->Announce(kTestType, "Short", 4600, -1, ShortTTL | AllowAlternateNames);
  std::shared_ptr<CAurAnnounce> record = announcer->Find(handle);
  ASSERT_TRUE(browser.WaitForLine("add|Short|4600|txtvers=1", 30));
  ASSERT_TRUE(Eventually([&] { return record->IsEstablished(); }));
  const auto published =
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(record->GetLastPublish()));
  const auto nine = published + std::chrono::seconds(9) - std::chrono::steady_clock::now();
  EXPECT_FALSE(browser.WaitForLine(
      "remove|Short", static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(nine).count())))
      << "still there at 9 s";
  EXPECT_TRUE(browser.WaitForLine("remove|Short", 5));
  const auto gone = std::chrono::steady_clock::now() - published;
  EXPECT_GT(gone, std::chrono::milliseconds(9900));
  EXPECT_LT(gone, std::chrono::milliseconds(12500));
  EXPECT_FALSE(record->IsEstablished());
  EXPECT_NE(announcer->Find(handle), nullptr) << "an expired announcement stays listed";
  announcer->Republish(handle);
  EXPECT_TRUE(browser.WaitForLine("add|Short|4600|txtvers=1", 30));
  browser.Finish(10);
}

} // namespace
} // namespace findery_test
