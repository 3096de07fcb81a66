// The adapter manager with simulated adapters and a recording sink: numbering, serving,
// firmware check and upgrade, discovery on the bus, unplugging.
#include "gw/msg_stream_protocol.h"
#include "gw/udp_transport_basic.h"
#include "usb/firmware.h"
#include "usb/hesk_simulation.h"
#include "usb/manager.h"
#include "usb_fixture.h"

namespace {

// Runs the adapter manager against simulated adapters and checks what it reports to a recording
// sink. The sink keeps one text line per event, starting with gateway, device, remove or log, and
// the tests wait for a number of such lines before they compare content and order. Adapters are
// plugged, unplugged or given faults through ftdi_sim while the manager runs on its own. The
// manager holds a pointer to m_sink, so it has to be destroyed before the fixture goes. Tests that
// loop over cases call TearDown and SetUp themselves and clear the sink, which outlives each
// round.
class ManagerTest : public UsbFixture
{
protected:
  void TearDown() override
  {
    StopManager();
    UsbFixture::TearDown();
  }
  void StartManager()
  {
    m_manager = Hesk::Manager::CreateManager(&m_sink, 1);
    ASSERT_NE(m_manager, nullptr);
  }
  void StopManager()
  {
    // The pointer is cleared after Destroy, so a test may stop the manager itself and TearDown can
    // call this again without harm.
    if (m_manager != nullptr)
      m_manager->Destroy();
    m_manager = nullptr;
  }
  // Finds the first, and so the oldest, gateway event of the given adapter number, or an empty
  // string. The spaces around the number are part of the search: looking for 1 must not match #12.
  std::string Gateway(uint32_t number)
  {
    for (const auto &e : m_sink.Events())
      if (e.rfind("gateway ", 0) == 0 && e.find(" #" + std::to_string(number) + " ") != std::string::npos)
        return e;
    return {};
  }

  CRecordingSink m_sink;
  USB::IManager *m_manager = nullptr;
};

} // namespace

TEST_F(ManagerTest, AdaptersAreNumberedByTheirLocationsInListOrder)
{
  ftdi_sim::Plug(Adapter(0x21));
  ftdi_sim::Plug(Adapter(0x22));
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("gateway", 2));
  // The simulated description ends in the location as a decimal number: 0x21 is 33 and 0x22 is 34.
  // That ties each number to its adapter.
  EXPECT_NE(Gateway(1).find("v6 Hesk USB-CAN 33"), std::string::npos) << Gateway(1);
  EXPECT_NE(Gateway(2).find("v6 Hesk USB-CAN 34"), std::string::npos) << Gateway(2);

  ftdi_sim::Unplug(0x21);
  ftdi_sim::Unplug(0x22);
  ASSERT_TRUE(m_sink.WaitFor("remove", 2));
  // Only the second adapter returns. If numbers went by position in the current list it would now
  // be #1; the manager remembers the location instead.
  ftdi_sim::Plug(Adapter(0x22));
  ASSERT_TRUE(m_sink.WaitFor("gateway", 3));
  EXPECT_NE(m_sink.Events().back().find(" #2 "), std::string::npos) << "the replugged second stays #2";
}

TEST_F(ManagerTest, AdaptersHeldElsewhereOrForeignAreNeverOpened)
{
  auto held = Adapter(0x31);
  held.openedElsewhere = true;
  ftdi_sim::Plug(held);
  auto foreign = Adapter(0x32);
  foreign.deviceId = 0x04036014;
  ftdi_sim::Plug(foreign);
  StartManager();
  // Nothing is expected to happen, so there is no event to wait for. The pause gives the manager
  // time to look at the list before the counters are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(m_sink.Count("gateway"), 0u);
  EXPECT_EQ(ftdi_sim::RequestCount(0x31, 0) + ftdi_sim::RequestCount(0x32, 0), 0u);
}

TEST_F(ManagerTest, DestroyWithoutAdaptersReturnsWithinOnePeriod)
{
  StartManager();
  // Lets the manager settle into its idle loop, so that the time measured is that of interrupting
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  StopManager();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(ManagerTest, FirmwareIsServedUpgradedOrLeftByVersionAndPreference)
{
  struct Case
  {
    uint16_t version;
    int preference;
    bool upgraded;
  };
  // Version 2.26 is current and 2.30 newer, so both are served as they are even with the
  // preference on. 2.25 is older and is upgraded only when the preference is 1.
  for (const Case c : {Case{226, 1, false}, Case{230, 1, false}, Case{225, 0, false}, Case{225, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.version) + " with preference " + std::to_string(c.preference));
    TearDown();
    SetUp();
    m_sink.Clear();
    m_prefs->SetInt(Hesk::FW::kUpgradePref, c.preference);
    ftdi_sim::Plug(Adapter(0x41, c.version));
    StartManager();
    ASSERT_TRUE(m_sink.WaitFor("gateway", 1, std::chrono::seconds(20)));
    const auto events = m_sink.Events();
    // Versions are stored as one number, major times 100 plus minor: 225 divides into 2 and 25 and
    // is logged as 2.25.
    const std::string detected = "log Detected Hesk #1 with firmware version " +
                                 std::to_string(c.version / 100) + "." + std::to_string(c.version % 100);
    ASSERT_FALSE(events.empty());
    // The manager must not change the user's setting. The fallback 7 is neither 0 nor 1, so a
    // preference that had vanished would fail the comparison too.
    EXPECT_EQ(m_prefs->GetIntValue(Hesk::FW::kUpgradePref, 7), c.preference);
    EXPECT_EQ(events[0], detected);
    EXPECT_EQ(m_sink.Count("log Upgrading firmware of Hesk #1 to 2.26"), c.upgraded ? 1u : 0u);
    if (c.upgraded) {
      // Exactly one enter and one leave command, in this order. A second upgrade of the same
      // adapter would show up as further entries.
      EXPECT_EQ(ftdi_sim::Commands(0x41), (std::vector<uint16_t>{Hesk::FW::Simulation::kEnterLoaderCode,
                                                                 Hesk::FW::Simulation::kLeaveLoaderCode}));
      EXPECT_EQ(ftdi_sim::ApplicationVersion(0x41), 226);
      EXPECT_EQ(m_sink.Count("log Detected Hesk #1 with firmware version 2.26"), 1u)
          << "the upgraded adapter comes back current";
      // Checks the flashed image itself: its version text stands within the first 64 bytes at
      // 0x0C0000 of space 0.
      const auto image = ftdi_sim::ReadMemory(0x41, 0, 0x0C0000, 64);
      EXPECT_NE(std::string(image.begin(), image.end()).find("Hesk V2.26 "), std::string::npos);
    } else {
      EXPECT_TRUE(ftdi_sim::Commands(0x41).empty());
      EXPECT_EQ(ftdi_sim::ApplicationVersion(0x41), c.version);
    }
  }
}

TEST_F(ManagerTest, AnUnreadableVersionCountsAsZeroAndIsLogged)
{
  struct Case
  {
    const char *identity;
    bool upgraded;
  };
  // Both adapters really run 2.26, but a version that cannot be read counts as 0.00 and so as
  // older. The upgrade then depends on the identity alone: the simulated adapter is flashed, the
  // other is left as it is.
  for (const Case c : {Case{"Hesk SIMULATED adapter", true}, Case{"Hesk adapter 5.1", false}}) {
    SCOPED_TRACE(c.identity);
    TearDown();
    SetUp();
    m_sink.Clear();
    auto plan = Adapter(0x45, 226);
    plan.identity = c.identity;
    ftdi_sim::Plug(plan);
    // Every try of the version read is refused.
    for (int i = 0; i < 3; ++i)
      ftdi_sim::Inject(0x45, ftdi_sim::Fault::RefuseExamine);
    StartManager();
    ASSERT_TRUE(m_sink.WaitFor("gateway", 1, std::chrono::seconds(20)));
    const auto events = m_sink.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "log Detected Hesk #1 with firmware version 0.00");
    EXPECT_EQ(m_sink.Count("log Upgrading firmware of Hesk #1 to 2.26"), c.upgraded ? 1u : 0u);
    EXPECT_EQ(ftdi_sim::Commands(0x45).empty(), !c.upgraded);
    if (c.upgraded) {
      // By now the three injected refusals are used up, so the version can be read after the
      // upgrade.
      EXPECT_EQ(m_sink.Count("log Detected Hesk #1 with firmware version 2.26"), 1u);
    }
  }
}

TEST_F(ManagerTest, AnAdapterUnpluggedWhileItRestartsStaysUnplugged)
{
  // A restart of 1.5 s leaves enough time to unplug the adapter between the leave-loader command
  // and its return.
  ftdi_sim::SetRestartDelay(std::chrono::milliseconds(1500));
  ftdi_sim::Plug(Adapter(0x46, 225));
  StartManager();
  const auto leaving = [] {
    const auto commands = ftdi_sim::Commands(0x46);
    return std::count(commands.begin(), commands.end(), Hesk::FW::Simulation::kLeaveLoaderCode) > 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 2 ms to catch the command early in the restart. Both loops share one deadline of
  // 20 s, so a stuck upgrade ends the test instead of hanging it.
  while (!leaving() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(leaving());
  ftdi_sim::Unplug(0x46);
  // The restart ends with the new firmware in place, but the adapter is not on the list.
  while (ftdi_sim::ApplicationVersion(0x46) != 226 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ftdi_sim::ApplicationVersion(0x46), 226);
  EXPECT_FALSE(ftdi_sim::IsListed(0x46));
  // Replugged with 225 in its plan, the adapter is still detected as 2.26: the simulator keeps the
  // flashed state of a location across unplugging.
  ftdi_sim::Plug(Adapter(0x46, 225));
  EXPECT_TRUE(ftdi_sim::IsListed(0x46));
  ASSERT_TRUE(m_sink.WaitFor("log Detected Hesk #1 with firmware version 2.26", 1, std::chrono::seconds(20)));
}

TEST_F(ManagerTest, OldLoadersArePatchedNewerOnesNot)
{
  for (const uint16_t loader : {uint16_t{101}, uint16_t{102}}) {
    SCOPED_TRACE(loader);
    TearDown();
    SetUp();
    m_sink.Clear();
    // Application 2.25 makes the upgrade run in both rounds, so the loader version is the one
    // thing that differs.
    auto cls = Adapter(0x51, 225);
    cls.loaderVersion = loader;
    ftdi_sim::Plug(cls);
    StartManager();
    ASSERT_TRUE(m_sink.WaitFor("gateway", 1, std::chrono::seconds(20)));
    const auto vector = ftdi_sim::ReadMemory(0x51, 0, 0x0424, 4);
    const auto patch = ftdi_sim::ReadMemory(0x51, 0, 0x1000, 378);
    constexpr auto expected = Hesk::FW::Simulation::LoaderPatch();
    if (loader == 101) {
      // The four bytes are 0x1000 with the lowest byte first, the address at which the 378 bytes
      // of the patch were written. With loader 102 both areas stay at 0xFF.
      EXPECT_EQ(vector, (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x00}));
      EXPECT_TRUE(std::equal(patch.begin(), patch.end(), expected.begin()));
    } else {
      EXPECT_EQ(vector, std::vector<uint8_t>(4, 0xFF));
      EXPECT_EQ(patch, std::vector<uint8_t>(378, 0xFF));
    }
  }
}

TEST_F(ManagerTest, FailedUpgradesSendNoLeaveLoaderAndStopAfterThree)
{
  auto cls = Adapter(0x61, 225);
  ftdi_sim::Plug(cls);
  // Every write into program memory goes wrong.
  for (int i = 0; i < 1000; ++i)
    ftdi_sim::Inject(0x61, ftdi_sim::Fault::ReadBackMismatch);
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("log Upgrading Hesk #1 failed 3 times", 1, std::chrono::seconds(30))) << [&] {
    std::string all;
    for (const auto &e : m_sink.Events())
      all += e + "\n";
    return all;
  }();
  ASSERT_TRUE(m_sink.WaitFor("gateway", 1, std::chrono::seconds(10))) << "then served unchanged";
  const auto commands = ftdi_sim::Commands(0x61);
  // Leaving the loader would start an application that was not written correctly, so a failed
  // attempt must not send that command.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Hesk::FW::Simulation::kLeaveLoaderCode), 0);
  // Counts the attempts. The final message reads "Upgrading Hesk #1 failed" without "firmware of",
  // so it is not counted among the three.
  EXPECT_EQ(m_sink.Count("log Upgrading firmware of Hesk #1"), 3u);
}

TEST_F(ManagerTest, AForeignAdapterIsNotFlashedAndSaysSoOnce)
{
  auto cls = Adapter(0x71, 225);
  // Old enough for an upgrade, but with an identity other than the simulated adapter's. It has to
  // be served with its own firmware and get no loader command.
  cls.identity = "Hesk adapter 5.1";
  ftdi_sim::Plug(cls);
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("gateway"));
  EXPECT_EQ(m_sink.Count("log Hesk #1 is not the simulated adapter"), 1u);
  EXPECT_TRUE(ftdi_sim::Commands(0x71).empty());
  ftdi_sim::Unplug(0x71);
  ASSERT_TRUE(m_sink.WaitFor("remove"));
  // The same location returns while the manager is still running, so the notice must be remembered
  // across the removal and not be given again.
  ftdi_sim::Plug(cls);
  ASSERT_TRUE(m_sink.WaitFor("gateway", 2));
  EXPECT_EQ(m_sink.Count("log Hesk #1 is not the simulated adapter"), 1u) << "logged once per adapter";
}

TEST_F(ManagerTest, DevicesOnTheBusAreReportedAndWithdrawnAfterTheGateway)
{
  ftdi_sim::Plug(Adapter(0x81));
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("gateway"));
  // Two layouts of the presence message. With a first byte other than 0, as here, it is the comver
  // 3; then come type 15, serial 0x1234 = 4660 and two addresses in units of 16: 0x0E gives 224,
  // 0x0F gives 240. With a first byte of 0, as in the next one, the comver moves to byte 4 and the
  // addresses to bytes 5 and 6: 1, then 0x20 = 512 and 0x21 = 528.
  const uint8_t vrd[7] = {3, 0x0F, 0x12, 0x34, 0x0E, 0x0F, 0};
  const uint8_t other[7] = {0, 5, 0x00, 0x07, 1, 0x20, 0x21};
  ftdi_sim::PutPresence(0x81, vrd);
  ASSERT_TRUE(m_sink.WaitFor("device"));
  ftdi_sim::PutPresence(0x81, other);
  ASSERT_TRUE(m_sink.WaitFor("device", 2));
  ftdi_sim::PutPresence(0x81, vrd);
  const auto events = m_sink.Events();
  // The gateway took id 1, so the devices are 2 and 3. Repeating the first message has added no
  // event after device 3.
  EXPECT_EQ(events[events.size() - 2], "device 2 type 15 serial 4660 comver 3 224 240 #1");
  EXPECT_EQ(events.back(), "device 3 type 5 serial 7 comver 1 512 528 #1");

  // Our own presence message, 2 s after the stream started: 07 00, host id, 36 37, counter.
  ASSERT_TRUE(Eventually(
      [&] {
        ftdi_sim::PutPresence(0x81, vrd);
        // Compares the fixed bytes only; the host id in bytes 2 and 3 and the counter in byte 6
        // may differ from run to run.
        for (const auto &f : ftdi_sim::Transmitted(0x81))
          if (f.length == 7 && f.data[0] == 7 && f.data[1] == 0 && f.data[4] == 0x36 && f.data[5] == 0x37)
            return true;
        return false;
      },
      std::chrono::seconds(10)));

  ftdi_sim::Unplug(0x81);
  ASSERT_TRUE(m_sink.WaitFor("remove", 3));
  const auto after = m_sink.Events();
  std::vector<std::string> removes;
  for (const auto &e : after)
    if (e.rfind("remove", 0) == 0)
      removes.push_back(e);
  EXPECT_EQ(removes, (std::vector<std::string>{"remove 1", "remove 3", "remove 2"}))
      << "the gateway, then its devices newest first";
}

TEST_F(ManagerTest, ANetworkClientCapturesTenThousandFramesInOrder)
{
  ftdi_sim::Plug(Adapter(0x91));
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("gateway"));
  auto transport = std::make_shared<aur::CUDPTransportBasic>();
  aur::CIPAddress address;
  address.family = 23;
  address.port = m_sink.ports[1];
  address.address[15] = 1;
  transport->SetAddress(address);
  aur::gw::CMsgStreamProtocol stream(transport);
  ASSERT_GE(stream.Open(0, 0, 0, 1, false, 1, 10, 2, false), 0);
  // Small batches, so that the stream's sequence numbers wrap many times.
  ftdi_sim::SetStreamBatch(0x91, 10);
  // StreamRx below keeps the test's thread busy, so the frames have to come from another one.
  // Frames produced before our stream is open would be lost to it and look like a gap.
  std::thread producer([] {
    // Frames reach only sessions that stream: the discovery's and then ours.
    // At twice a saturated bus's rate.
    if (Eventually([] { return ftdi_sim::StreamCount(0x91) >= 2; }))
      ftdi_sim::Produce(0x91, 0, 10000, 20000);
  });
  CCollector collector(10000);
  stream.StreamRx(255, &collector, nullptr);
  producer.join();
  EXPECT_EQ(collector.m_next.load(), 10000u);
  EXPECT_FALSE(collector.m_bad.load());
  stream.Close();
}

TEST_F(ManagerTest, AnAdapterWhoseEndpointClosedIsServedAfresh)
{
  ftdi_sim::Plug(Adapter(0xA1));
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("gateway"));
  // An unsolicited packet closes the endpoint while the adapter stays plugged in. The manager has
  // to notice this without any change in the device list, withdraw the gateway and announce a new
  // one under the same number.
  ftdi_sim::Inject(0xA1, ftdi_sim::Fault::Unsolicited);
  ASSERT_TRUE(m_sink.WaitFor("remove 1"));
  ASSERT_TRUE(m_sink.WaitFor("gateway", 2));
  EXPECT_NE(m_sink.Events().back().find(" #1 "), std::string::npos);
}

namespace {
// Streams until told to stop, reopening whenever the adapter goes away.
class CStreamingPeer : public aur::gw::IRxControl
{
public:
  // Each peer takes a sub-channel of its own: a takeover open is refused while another party
  // uses the sub-channel.
  CStreamingPeer(CRecordingSink &sink, uint8_t subChannel) : m_sink(sink), m_subChannel(subChannel)
  {
    // Started in the constructor's body, when all members, m_stop included, are already
    // initialised; Run uses them at once.
    m_thread = std::thread([this] { Run(); });
  }
  ~CStreamingPeer()
  {
    // The flag ends both the stream, through IsStopRequested, and the loop in Run. The join has to
    // follow here, before the members the thread uses are destroyed.
    m_stop = true;
    m_thread.join();
  }
  bool IsStopRequested() override { return m_stop; }
  void OnRx(const can_msg *, uint32_t count) override { m_frames += count; }
  bool Continue() override { return true; }
  std::atomic<uint64_t> m_frames{0};

private:
  void Run()
  {
    while (!m_stop) {
      // Every round builds a new transport and asks the sink for the port again, since a replugged
      // adapter is served on a new one.
      auto transport = std::make_shared<aur::CUDPTransportBasic>();
      aur::CIPAddress address;
      address.family = 23;
      address.port = m_sink.Port(1);
      address.address[15] = 1;
      transport->SetAddress(address);
      aur::gw::CMsgStreamProtocol stream(transport);
      // Port 0 means that there is no gateway to connect to, and the open is skipped. A stream cut
      // off by an unplug returns from StreamRx, and the loop tries again after 10 ms.
      if (address.port != 0 && stream.Open(0, 0, 0, 1, false, 1, 3, m_subChannel, false) >= 0)
        stream.StreamRx(50, this, nullptr);
      stream.Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  CRecordingSink &m_sink;
  uint8_t m_subChannel;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
} // namespace

TEST_F(ManagerTest, ReplugsWhileTwoPeersStream)
{
  ftdi_sim::SetRestartDelay(std::chrono::milliseconds(0));
  ftdi_sim::Plug(Adapter(0xB1));
  StartManager();
  ASSERT_TRUE(m_sink.WaitFor("gateway"));
  {
    // The peers live in this inner block, so their threads have ended before the manager is
    // stopped.
    CStreamingPeer first(m_sink, 2), second(m_sink, 3);
    for (int round = 0; round < 8; ++round) {
      ftdi_sim::Produce(0xB1, 0, 2000, 20000);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ftdi_sim::Unplug(0xB1);
      EXPECT_EQ(ftdi_sim::StreamCount(0xB1), 0u) << "unplugged, the adapter forgets its streams";
      // One gateway was announced before the loop, so gateways run one ahead of removals: round 0
      // waits for 1 removal and 2 gateways, round 7 for 8 and 9.
      ASSERT_TRUE(m_sink.WaitFor("remove", static_cast<size_t>(round + 1)));
      ftdi_sim::Plug(Adapter(0xB1));
      ASSERT_TRUE(m_sink.WaitFor("gateway", static_cast<size_t>(round + 2)));
    }
    // Both peers find the adapter again on its new port and hear its bus.
    const uint64_t before[2] = {first.m_frames, second.m_frames};
    EXPECT_TRUE(Eventually(
        [&] {
          // Produces a few frames on every poll, because the two peers reconnect at different
          // moments and would miss frames sent only once.
          ftdi_sim::Produce(0xB1, 0, 10, 0);
          return first.m_frames > before[0] && second.m_frames > before[1];
        },
        std::chrono::seconds(30)));
  }
  // Stopping withdraws the gateway that is still up, which makes the ninth removal for nine
  // gateways. The counts can match only because no bus device is announced here: its removal would
  // be counted as well.
  StopManager();
  EXPECT_EQ(m_sink.Count("gateway"), m_sink.Count("remove")) << "every announcement withdrawn";
}
