// The core's life, log and adapter counting, with the engine running in a test namespace and
// nothing else on its link.
#include "engine_fixture.h"
#include "framework/path.h"
#include "framework/system.h"
#include "framework/text.h"
#include "platform/testing/scoped_environment.h"
#include "service/findery/engine/adapter_info.h"

#include <atlcom.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace findery_test {
namespace {

// Counts the live browser and device objects as the service module would.
class CCountingModule final : public ATL::CAtlModule
{
};
// The CAtlModule constructor makes this object ATL::_pAtlModule, and the teardown test reads its
// lock count through that pointer, so it has to exist before a core makes a browser or device.
CCountingModule g_module;

// Reads in binary so that a carriage return would stay visible to the line-end check. A file that
// cannot be opened gives an empty text, not an error.
std::string ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

using CoreTest = EngineTest;

TEST_F(CoreTest, TwoThreadsGetOneCoreOneLogAndOneThread)
{
  // Registered before either thread asks for the core, because the start line is logged while the
  // core is being made.
  CAurDiscovery::AddLogSink(&events);
  CAurDiscovery *a = nullptr;
  CAurDiscovery *b = nullptr;
  std::thread first([&] {
    // A network namespace belongs to a thread on Linux, so each thread has to enter it for itself
    // before it may be the one that creates the core.
    CVethNamespaces::Scope s(ns.Near());
    a = CAurDiscovery::GetInstance();
  });
  std::thread second([&] {
    CVethNamespaces::Scope s(ns.Near());
    b = CAurDiscovery::GetInstance();
  });
  first.join();
  second.join();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  const auto lines = events.Lines();
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [](const std::string &l) { return l.find("Discovery Log Started") != std::string::npos; }),
            1);
  // Each entry of /proc/self/task is named after a thread id, and the threads are told apart by
  // the name they carry.
  const auto countThreads = [] {
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
      if (aur::GetThreadName(static_cast<DWORD>(std::stoul(entry.path().filename().string()))) ==
          "CAurDiscovery::ThreadProc")
        ++n;
    return n;
  };
  // The engine's thread may not carry its name yet when GetInstance returns, so the count is
  // polled until it leaves 0 and only then compared with 1.
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (countThreads() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(countThreads(), 1);
  // Both pointers are the same object, but each GetInstance call gave a reference of its own, so
  // two releases are due.
  a->Release();
  b->Release();
}

TEST_F(CoreTest, LogFileNamePlaceStartLineAndLineEnds)
{
  // Taken before the core starts, so that the day in the file name can be compared with a time the
  // test knows. Only the day is compared, since the seconds may have moved on.
  const std::time_t before = std::time(nullptr);
  StartCore();
  const std::string path = CAurDiscovery::GetLogPath();
  ASSERT_FALSE(path.empty());
  const aur::CPath file(aur::Utf8ToWideString(path));
  aur::CPath folder = aur::GetTempDirectory();
  EXPECT_EQ(file.GetDirectory().RemoveBackslash(), folder.RemoveBackslash());
  const std::wstring program = aur::GetModulePath().GetFileName(false);
  const std::wstring name = file.GetFileName();
  // 12 is the stamp of day, month, year, hour, minute and second at two digits each, and 4 is
  // ".log". A start on 31 January 2025 at 14:05:09 gives the program name, then 310125140509.log.
  ASSERT_EQ(name.size(), program.size() + 12 + 4) << path;
  EXPECT_EQ(name.substr(0, program.size()), program);
  EXPECT_EQ(name.substr(name.size() - 4), L".log");
  std::tm local{};
  localtime_r(&before, &local);
  wchar_t day[8];
  std::wcsftime(day, 8, L"%d%m%y", &local);
  EXPECT_EQ(name.substr(program.size(), 6), day);

  core->GetHeskSink().Log("from the bridge");
  // The file is read only after the line has come out at the sink; read earlier, it might not hold
  // the line yet.
  ASSERT_TRUE(!events.WaitForPart("from the bridge").empty());
  const std::string text = ReadFile(path);
  const std::string first = text.substr(0, text.find('\n'));
  EXPECT_NE(first.find(":    Discovery Log Started (" + path + ")"), std::string::npos) << first;
  EXPECT_EQ(events.WaitForPart("Discovery Log Started").rfind("log 3 ", 0), 0u) << "an information line";
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find(":    from the bridge\n"), std::string::npos);
  EXPECT_EQ(events.WaitForPart("from the bridge").rfind("log 3 ", 0), 0u) << "sink texts are kind 3";

  // After the release the hook goes on, to the sinks only.
  CAurDiscovery::ReleaseInstance();
  // The test still holds its own reference, so the core and its sink can be used below although
  // the log has closed. The path was saved earlier because GetLogPath no longer gives it.
  EXPECT_TRUE(CAurDiscovery::GetLogPath().empty());
  core->GetHeskSink().Log("after the close");
  EXPECT_FALSE(events.WaitForPart("after the close").empty());
  EXPECT_EQ(ReadFile(path).find("after the close"), std::string::npos);
}

// The log's name can be foreseen, and the temporary folder is shared: what someone placed at
// that name beforehand, a link to one of the user's files or a file of another user, is not
// written through or emptied, and the lines still reach the sinks.
TEST_F(CoreTest, TheLogWritesThroughNoPlantedLinkAndIntoNoFileOfAnotherUser)
{
  char pattern[] = "/tmp/aur_findery_log_XXXXXX";
  // mkdtemp replaces the X characters in the array itself, so the folder's name is copied from it
  // only after the call.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // Has to be in place before StartCore, which picks the log's folder from the temporary
  // directory.
  aur::testing::CScopedEnvironment tmp("TMPDIR", folder);
  const std::string program = aur::WideToUtf8String(aur::GetModulePath().GetFileName(false).c_str());
  // The names of this second and the next few, when the core may open its log.
  const auto plant = [&](const std::function<void(const std::string &)> &place) {
    const std::time_t now = std::time(nullptr);
    // Plants five names, for now up to now + 4 seconds: at 14:05:09 the stamps end in 140509 to
    // 140513. The core must open its log within that span, or it finds a free name and the path is
    // not empty.
    for (int i = 0; i < 5; ++i) {
      const std::time_t when = now + i;
      std::tm local{};
      localtime_r(&when, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%d%m%y%H%M%S", &local);
      place(folder + "/" + program + stamp + ".log");
    }
  };
  const std::string victim = folder + "/victim";
  std::ofstream(victim) << "keep";
  // A failed ASSERT inside this callback leaves the callback only, not the test, and it needs the
  // callback to return nothing.
  plant([&](const std::string &name) { ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0) << name; });
  StartCore();
  EXPECT_TRUE(CAurDiscovery::GetLogPath().empty());
  core->GetHeskSink().Log("past the link");
  EXPECT_FALSE(events.WaitForPart("past the link").empty());
  EXPECT_EQ(ReadFile(victim), "keep");
  // Both the test's reference and the shared instance have to go, or the next StartCore would get
  // this same core and never try to open a log in the second setup.
  core->RemoveEventSink(&events);
  core->Release();
  core = nullptr;
  CAurDiscovery::ReleaseInstance();

  // The links must be gone before the second planting: opening one of those names for writing
  // would follow the link into the victim file and leave no file to hand over.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  // create_directory applies the process's umask, so the access that mkdtemp gave, the owner
  // alone, is set again by hand.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::vector<std::string> theirs;
  plant([&](const std::string &name) {
    std::ofstream(name) << "theirs";
    // Giving a file to another user needs root's rights, so this half of the test cannot run
    // without them. The text is written first, while the file is still the test's own.
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    theirs.push_back(name);
  });
  StartCore();
  EXPECT_TRUE(CAurDiscovery::GetLogPath().empty());
  core->GetHeskSink().Log("past their file");
  EXPECT_FALSE(events.WaitForPart("past their file").empty());
  for (const std::string &name : theirs)
    EXPECT_EQ(ReadFile(name), "theirs") << name;
  core->RemoveEventSink(&events);
  core->Release();
  core = nullptr;
  CAurDiscovery::ReleaseInstance();
  std::filesystem::remove_all(folder);
}

// Lines logged on other threads while the log closes: none is lost to the sinks, none reaches
// the file after the close, and nothing writes to a closed file.
TEST_F(CoreTest, LoggingWhileTheLogCloses)
{
  StartCore();
  const std::string path = CAurDiscovery::GetLogPath();
  std::atomic<bool> stop{false};
  std::atomic<int> logged{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t)
    writers.emplace_back([&] {
      while (!stop) {
        CAurDiscovery::LogLine(4, "busy");
        ++logged;
      }
    });
  // Waits until lines are flowing, so that the release below really meets writers at work.
  while (logged < 300)
    std::this_thread::yield();
  CAurDiscovery::ReleaseInstance();
  // The size is taken once the release has returned; from here on the file must not grow by a
  // single byte.
  const size_t closedSize = ReadFile(path).size();
  const int atClose = logged;
  // A writer counts a line after logging it, so up to one line per writer may have been logged
  // before atClose was read. Of these 300, at least 297 were begun after the close.
  while (logged < atClose + 300)
    std::this_thread::yield();
  stop = true;
  // The totals can be compared only after the join: until then a line may have reached the sink
  // without being counted. No wait follows, so the check also needs LogLine to deliver to the
  // sinks before it returns.
  for (auto &w : writers)
    w.join();
  EXPECT_EQ(ReadFile(path).size(), closedSize);
  const auto lines = events.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string &l) { return l.ends_with(":    busy"); }),
            logged.load());
}

TEST(LogTime, AnUnknownLocalTimeGivesAnEmptyText)
{
  EXPECT_FALSE(CAurDiscovery::LogTimeText(0).empty());
  // The largest 64-bit time lies some 292 billion years ahead, and such a year does not fit the
  // int that std::tm has for it, so the conversion to local time fails.
  EXPECT_EQ(CAurDiscovery::LogTimeText(std::numeric_limits<std::time_t>::max()), "");
}

TEST_F(CoreTest, ALogSinkAddedTwiceGetsEachLineTwice)
{
  StartCore();
  // StartCore has registered the same sink already, so this is its second entry.
  CAurDiscovery::AddLogSink(&events);
  CAurDiscovery::LogLine(1, "twice");
  // One removal takes out both entries: the next line must not arrive even once.
  CAurDiscovery::RemoveLogSink(&events);
  CAurDiscovery::LogLine(0, "never");
  const auto lines = events.Lines();
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [](const std::string &l) { return l.rfind("log 1 ", 0) == 0 && l.ends_with(":    twice"); }),
            2);
  // This wait runs its full length whenever the test passes, so it is kept short.
  EXPECT_TRUE(events.WaitForPart("never", std::chrono::milliseconds(100)).empty());
}

TEST_F(CoreTest, AdapterDiscoveryIsCountedAndTheBitRateHeldWhileInUse)
{
  StartCore();
  // The counter runs on across the tests of this process, so the checks below are relative to its
  // value here.
  const int created = CFakeManager::created;
  EXPECT_TRUE(core->SetHeskBitrate(2));
  core->EnableHeskDiscovery(true);
  core->EnableHeskDiscovery(true);
  EXPECT_EQ(CFakeManager::created, created + 1);
  EXPECT_EQ(CFakeManager::lastBitRate, 2);
  // While the adapters are in use a different rate is refused, but asking for the rate already set
  // succeeds.
  EXPECT_FALSE(core->SetHeskBitrate(3));
  EXPECT_TRUE(core->SetHeskBitrate(2));
  core->EnableHeskDiscovery(false);
  EXPECT_NE(CFakeManager::current.load(), nullptr) << "one of two enables left";
  core->EnableHeskDiscovery(false);
  EXPECT_EQ(CFakeManager::current.load(), nullptr);
  // One disable too many. If it took the count to -1, the next enable would only bring it back to
  // 0, no manager would be made, and the created count would stay at created + 1.
  core->EnableHeskDiscovery(false);
  EXPECT_TRUE(core->SetHeskBitrate(3));
  EXPECT_EQ(core->GetHeskBitrate(), 3);
  core->EnableHeskDiscovery(true);
  EXPECT_EQ(CFakeManager::created, created + 2) << "a third disable left the count at 0";
  EXPECT_EQ(CFakeManager::lastBitRate, 3);
  core->EnableHeskDiscovery(false);
}

// A device the core publishes itself is seen by its own browser: events without a peer.
void PublishAndBrowse(CAurDiscovery *core)
{
  core->QueueAddBrowser("_aurik-0F._udp");
  core->EnableHeskDiscovery(true);
  // The manager is used straight away, so it has to exist by the time EnableHeskDiscovery returns.
  // The device's name comes from the arguments: 15 is 0F in hexadecimal and 777 follows the colon,
  // giving 0F:777. Callers still owe the matching disable or the end of the core.
  CFakeManager::current.load()->Call(
      [](Hesk::Manager::IDiscovery &sink) { sink.AddDevice(1, 4101, 15, 777, 1, 0x100, 0x108, 1); });
}

TEST_F(CoreTest, TeardownTellsOnceRemovesEveryDeviceAndDropsLateActions)
{
  StartCore();
  PublishAndBrowse(core);
  ASSERT_TRUE(events.WaitFor("added _aurik-0F._udp 0F:777"));
  const int modulesWithDevice = ATL::_pAtlModule->GetLockCount();
  EXPECT_GE(modulesWithDevice, 2) << "a browser and a device lock the module";

  struct CLate final : CAurDiscovery::CAurDiscoveryAction
  {
    std::atomic<bool> *ran;
    std::atomic<bool> *destroyed;
    // Set by the destructor, so the test can tell an action that was dropped and freed from one
    // that leaked.
    ~CLate() override { *destroyed = true; }
    bool Run(CAurDiscovery &) override { return *ran = true; }
  };
  // Static because the member functions of a local class cannot use the automatic variables of the
  // function around it.
  static std::atomic<bool> ran{false}, destroyed{false};
  // A subscriber that queues work while the core closes: the thread has ended by then.
  struct CQueuer final : IDiscoveryEvents
  {
    CAurDiscovery *core;
    void OnDiscoveryClosing() override
    {
      auto late = std::make_unique<CLate>();
      late->ran = &ran;
      late->destroyed = &destroyed;
      core->QueueAction(std::move(late));
    }
    void OnDeviceAdded(const char *, const char *) override {}
    void OnDeviceRemoved(const char *, const char *) override {}
    void OnDeviceLocationAdded(const char *, const char *, const char *) override {}
    void OnDeviceLocationResolved(const char *, const char *, const char *) override {}
    void OnDeviceLocationRemoved(const char *, const char *, const char *) override {}
  } queuer;
  queuer.core = core;
  core->AddEventSink(&queuer);
  // The test gives up its reference first, so that ReleaseInstance drops the last one and the
  // teardown has finished when it returns. The checks below therefore need no waiting. Both sinks
  // stay registered so that they hear of it.
  core->Release();
  core = nullptr;
  CAurDiscovery::ReleaseInstance();
  EXPECT_EQ(events.Count("closing"), 1u);
  const int closing = events.IndexOf("closing");
  const int removed = events.IndexOf("removed _aurik-0F._udp 0F:777");
  // Subscribers hear of the closing before the devices are taken away from them.
  EXPECT_GT(removed, closing);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ATL::_pAtlModule->GetLockCount(), 0) << "no browser or device outlives the core";
  EXPECT_EQ(CFakeManager::current.load(), nullptr) << "the manager was shut down";
}

TEST_F(CoreTest, AHolderKeepsGettingEventsAfterTheRelease)
{
  StartCore();
  CAurDiscovery::ReleaseInstance();
  PublishAndBrowse(core);
  EXPECT_TRUE(events.WaitFor("added _aurik-0F._udp 0F:777"));
  EXPECT_FALSE(events.WaitForPart("loc= 0F:777").empty());
  // A later GetInstance makes a new core: this one was forgotten.
  CAurDiscovery *fresh = CAurDiscovery::GetInstance();
  // The old core is still held, so its address cannot have been reused and comparing the pointers
  // is enough.
  EXPECT_NE(fresh, core);
  fresh->Release();
  core->EnableHeskDiscovery(false);
}

// The service's end closes the core at once although a holder keeps it: its records leave the
// link with their goodbyes, and what the holder asks afterwards does nothing and harms nothing.
TEST_F(CoreTest, ClosedWhileHeldTheCoreWithdrawsItsRecordsAndStaysClosed)
{
  // Listening before the core starts, so that it sees the record come as well as go.
  CPeerProcess browser(ns.Far(), Browser({"_aurik-gw-can._udp"}));
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  StartCore();
  core->EnableHeskDiscovery(true);
  CFakeManager::current.load()->Call(
      [](Hesk::Manager::IDiscovery &sink) { sink.AddGateway(1, 4900, 1, 6, "GW"); });
  std::string line;
  bool added = false;
  // Compares the beginning only, because the gateway's name ends with the name of the host.
  while (!added && browser.ReadLine(line, 30))
    added = line.rfind("add|0B::GW 1 on ", 0) == 0;
  ASSERT_TRUE(added);
  const int made = CFakeManager::created;

  CAurDiscovery::CloseInstance();
  EXPECT_EQ(events.Count("closing"), 1u);
  EXPECT_EQ(CFakeManager::current.load(), nullptr) << "the manager was shut down";
  bool removed = false;
  // Without a goodbye a peer keeps a record until its lifetime runs out. This has to succeed
  // before the test releases its reference, or it would not show that the close itself withdrew
  // the record.
  while (!removed && browser.ReadLine(line, 5))
    removed = line.rfind("remove|0B::GW 1 on ", 0) == 0;
  EXPECT_TRUE(removed) << "no goodbye while the core was still held";

  // The holder's later calls: queued for no thread, no new manager, no second closing.
  EXPECT_TRUE(core->QueueAddBrowser("_aurik-0F._udp"));
  // Takes back the enable made before the close, so that the next one is a first enable again, the
  // step that starts a manager on an open core.
  core->EnableHeskDiscovery(false);
  core->EnableHeskDiscovery(true);
  EXPECT_EQ(CFakeManager::created, made) << "a closed core started the adapter manager again";
  core->GetAnnouncer()->Announce("_aurik-test._udp", "Late", 4901, -1, 0);
  core->EnableHeskDiscovery(false);
  core->RemoveEventSink(&events);
  core->Release();
  core = nullptr;
  EXPECT_EQ(events.Count("closing"), 1u);
  browser.Finish(10);
}

TEST_F(CoreTest, ActionsRunInTheOrderTheyWereQueued)
{
  StartCore();
  struct COrdered final : CAurDiscovery::CAurDiscoveryAction
  {
    std::mutex *lock;
    std::vector<int> *order;
    int n;
    bool Run(CAurDiscovery &) override
    {
      std::lock_guard<std::mutex> hold(*lock);
      order->push_back(n);
      return true;
    }
  };
  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto a = std::make_unique<COrdered>();
        a->lock = &lock;
        a->order = &order;
        // Holds the thread and its position in one number: item 7 of thread 2 is 2007, and 2007 /
        // 1000 gives back 2. This works as long as a thread queues fewer than 1000.
        a->n = t * 1000 + i;
        core->QueueAction(std::move(a));
      }
    });
  for (auto &t : threads)
    t.join();
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    // Locked anew on each pass, so that the engine's thread can get in between and append.
    std::lock_guard<std::mutex> hold(lock);
    if (order.size() == 200)
      break;
  }
  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(order.size(), 200u);
  // How the four threads interleave is open, so the order is checked within each thread's own
  // numbers and not across all 200.
  for (int t = 0; t < 4; ++t) {
    std::vector<int> mine;
    for (int n : order)
      if (n / 1000 == t)
        mine.push_back(n);
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end())) << "thread " << t;
  }
}

// The poll layer's change hook drops the interface snapshot, so the next fill reads a new one.
TEST_F(CoreTest, ANetworkChangeDropsTheSnapshot)
{
  StartCore();
  // Holding the old snapshot keeps its address from being reused, so a different pointer below
  // does mean a new snapshot.
  const std::shared_ptr<aur::CAdapterInfo> before = aur::CAdapterInfo::Get();
  EXPECT_EQ(aur::CAdapterInfo::Get(), before) << "cached";
  // Adding an address makes the kernel report a change on the link. With nodad the address skips
  // duplicate detection and is usable at once.
  Tool({"/usr/sbin/ip", "-n", ns.Near(), "addr", "add", "fe80::9/64", "dev", CVethNamespaces::kNearLink,
        "nodad"});
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (aur::CAdapterInfo::Get() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(aur::CAdapterInfo::Get(), before);
  CAurDiscoveryDeviceAddress veth(CAurLocationKey{static_cast<int32_t>(NearIndex()), 1});
  EXPECT_EQ(*veth.properties.Find("name"), L"aurveth0");
  EXPECT_EQ(veth.mac, NearMac());
}

TEST_F(CoreTest, ABrowserAddedTwiceIsOneUntilRemovedTwice)
{
  StartCore();
  core->QueueAddBrowser("_aurik-gw-can._udp");
  core->QueueAddBrowser("_aurik-gw-can._udp");
  // Two adds and one removal leave one use, so the browser stays; removing a type that was never
  // added changes nothing.
  core->QueueRemoveBrowser("_aurik-gw-can._udp");
  core->QueueRemoveBrowser("_nobody._udp");
  const auto wait = [&](unsigned count) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // The queue drains in order: a marker action tells when the earlier ones ran.
    std::atomic<bool> done{false};
    struct CMark final : CAurDiscovery::CAurDiscoveryAction
    {
      std::atomic<bool> *done;
      bool Run(CAurDiscovery &) override { return *done = true; }
    };
    auto mark = std::make_unique<CMark>();
    mark->done = &done;
    core->QueueAction(std::move(mark));
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read after the marker has run, so the adds and removals queued before it are already in the
    // count.
    return core->GetBrowserCount() == count;
  };
  EXPECT_TRUE(wait(1));
  CAurDiscoveryBrowser *browser = nullptr;
  // Hands out a reference of its own, which keeps the browser alive past its removal from the core
  // until the Release at the end.
  ASSERT_TRUE(core->FindBrowser("_aurik-gw-can._udp", &browser));
  // Types are compared with regard to case.
  EXPECT_FALSE(core->FindBrowser("_AURIK-gw-can._udp"));
  // A type without a browser reads as resolving automatically, but setting it reports false
  // because there is nothing to set.
  EXPECT_TRUE(core->GetAutoResolve("_nobody._udp"));
  EXPECT_FALSE(core->SetAutoResolve("_nobody._udp", false));
  EXPECT_TRUE(core->SetAutoResolve("_aurik-gw-can._udp", false));
  EXPECT_FALSE(browser->GetAutoResolve());
  core->QueueRemoveBrowser("_aurik-gw-can._udp");
  EXPECT_TRUE(wait(0));
  browser->Release();
}

} // namespace
} // namespace findery_test
