// Announcers on several threads, the adapter sink and a peer holding the wanted name, at once;
// this program also runs under the sanitizers.
#include "engine_fixture.h"

namespace findery_test {
namespace {

constexpr const char *kTestType = "_aurik-test._udp";

using StressTest = EngineTest;

// Announcers on several threads change and revoke their records while the adapter sink adds and
// removes devices and a peer holds the name they all want.
TEST_F(StressTest, StressOfAnnouncementsSinkAndCollisions)
{
  CPeerProcess holder(ns.Far(), Publisher(kTestType, "Stress", 5000, "fe80::2"));
  ASSERT_TRUE(holder.WaitForLine("ready", 30));
  StartCore();
  core->EnableHeskDiscovery(true);
  CFakeManager *manager = CFakeManager::current;
  CAurAnnouncer *announcer = core->GetAnnouncer();
  std::atomic<bool> stop{false};
  // The bridge keeps a steady pace: a producer with no pause at all queues work faster than the
  // engine's thread publishes it on a loaded machine, and the backlog is drained at shutdown.
  std::thread bridge([&] {
    while (!stop) {
      manager->Call([](Hesk::Manager::IDiscovery &sink) {
        const uint32_t gw = sink.AddGateway(1, 4100, 1, 2, "GW");
        const uint32_t d = sink.AddDevice(1, 4101, 15, 42, 1, 0x100, 0x108, 1);
        sink.UpdateDevice(d, 2, 0x200, 0x208);
        sink.Log("stress");
        sink.Remove(d);
        sink.Remove(gw);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> clients;
  std::mutex handlesLock;
  std::vector<uint32_t> handles;
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const uint32_t h = announcer->Announce(kTestType, "Stress", static_cast<uint16_t>(4700 + t), -1,
                                               i % 2 ? AllowAlternateNames : AllowAlternateNames | ShortTTL);
        {
          std::lock_guard<std::mutex> hold(handlesLock);
          handles.push_back(h);
        }
        if (auto record = announcer->Find(h)) {
          record->ReplaceTxt({"txtvers=1", "t=" + std::to_string(t), "i=" + std::to_string(i)});
          record->AddTxt("x=1");
          announcer->Republish(h);
          (void)record->GetName();
          size_t n = 0;
          record->ForEachTxt([&](const std::string &) { ++n; });
          EXPECT_GE(n, 1u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + (i * 7 + t) % 20));
        announcer->Revoke(h);
      }
    });
  for (auto &c : clients)
    c.join();
  stop = true;
  bridge.join();
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << "handles are never reused";
  for (uint32_t h : handles)
    EXPECT_EQ(announcer->Find(h), nullptr);
  core->EnableHeskDiscovery(false);
  holder.Finish(10);
}

} // namespace
} // namespace findery_test
