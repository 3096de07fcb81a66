// vrd's device commands and comms through a real VRD Tarn session against the simulated VRD.
#include "apps/vrd/core/tests/vrd_fixture.h"
#include "framework/text.h"
#include "tests/support/child_process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace vrdtest;
using aur::test::CSimVrdDevice;
using Bytes = std::vector<uint8_t>;

// Runs vrd's commands one at a time through the fixture's Run and judges them by what they return
// and by what the simulated device and the main window saw: memory, request log and status texts.
// The log accumulates, so tests that judge it clear it just before the step in question. The
// discovery tests need no device: they feed instance names straight into the process-wide
// CDiscovery object and call Stop near their end, so that no serial number is left for a later
// test.
bool Logged(const std::vector<std::string> &log, const std::string &prefix)
{
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
}

class VrdCommands : public VrdDeviceTest
{
};

TEST_F(VrdCommands, ConfigurationBlockIsCheckedAndConvertedToHostOrder)
{
  // One block with a matching check, one whose check is off by one, and one of 0xFF throughout.
  // The fields are expected to be filled in even when the block is invalid. The stored order is
  // big-endian: 0x01, 0x20 reads as 0x0120.
  const struct
  {
    Bytes stored;
    bool valid;
    uint16_t canId, flags, check;
  } cases[] = {
      {{0x01, 0x20, 0x00, 0x01, 0x64, 0x93}, true, 0x0120, 1, 0x6493},
      {{0x01, 0x20, 0x00, 0x01, 0x64, 0x94}, false, 0x0120, 1, 0x6494},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0xFFFF, 0xFFFF, 0xFFFF},
  };
  for (const auto &c : cases) {
    device->SetMemory(7, 0, c.stored);
    VRD::CConfig config;
    // Starts as the opposite of the expected answer, so a command that leaves the flag untouched
    // fails the test.
    bool valid = !c.valid;
    VRD::cmd::CGetConfig command(&config, &valid);
    ASSERT_TRUE(Run(command));
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(config.CANId, c.canId);
    EXPECT_EQ(config.Flags, c.flags);
    EXPECT_EQ(config.Check, c.check);
  }
}

TEST_F(VrdCommands, SendConfigErasesWritesAndVerifiesTheBlockWithFlagsAndCheck)
{
  device->ClearRequestLog();
  // The flags 7 and check 0 given here do not reach the device: the stored block has flags 1 and a
  // check of 0xE255, both supplied by the command. Only the CAN id is the caller's.
  VRD::cmd::CSendConfig command(VRD::CConfig{0x0100, 7, 0});
  ASSERT_TRUE(Run(command));
  EXPECT_EQ(device->Memory(7, 0, 6), (Bytes{0x01, 0x00, 0x00, 0x01, 0xE2, 0x55}));
  const std::vector<std::string> log = device->RequestLog();
  const std::vector<std::string> expected{"erase 7 0x0 6", "set 7 0x0 6", "examine 7 0x0 6"};
  // The three requests must follow one another directly in this order, but other requests may come
  // before or after them.
  EXPECT_TRUE(std::search(log.begin(), log.end(), expected.begin(), expected.end()) != log.end());
}

TEST_F(VrdCommands, IdentityRegistersAreDecoded)
{
  device->SetMemory(5, 0, {0x00, 0x00, 0x11, 0xA4});
  device->SetMemory(4, 0, {0x12, 0x34, 0x56, 0x78});
  device->SetVersion(13);
  // Fills all 256 bytes that are read, so the text has to end at the length and not at a
  // terminator.
  const std::string notice(256, 'N');
  device->SetMemory(3, 0, Bytes(notice.begin(), notice.end()));

  uint32_t serial = 0, hardware = 0;
  uint16_t version = 0;
  aur::tstring text;
  VRD::cmd::CGetSerialNum getSerial(&serial);
  VRD::cmd::CGetHWNum getHardware(&hardware);
  VRD::cmd::CGetVersion getVersion(&version);
  VRD::cmd::CGetCopyright getNotice(&text);
  ASSERT_TRUE(Run(getSerial));
  ASSERT_TRUE(Run(getHardware));
  ASSERT_TRUE(Run(getVersion));
  ASSERT_TRUE(Run(getNotice));
  EXPECT_EQ(serial, 1234u);
  EXPECT_EQ(hardware, 0x12345678u);
  EXPECT_EQ(version, 13);
  EXPECT_EQ(text, aur::tstring(256, L'N')) << "a notice without NUL is taken whole";

  device->SetNotice("Aurik VRD V1.3");
  // The text still holds the 256 characters of the first read, so this also shows that the command
  // replaces the old content and does not append to it.
  VRD::cmd::CGetCopyright again(&text);
  ASSERT_TRUE(Run(again));
  EXPECT_EQ(text, L"Aurik VRD V1.3");
}

TEST_F(VrdCommands, FailuresReachTheStatusBarOnceUntilACommandSucceeds)
{
  // The folder does not exist, so the image cannot be opened and each firmware command fails
  // before it needs the device.
  const auto missing = std::filesystem::temp_directory_path() / "vrd-missing" / "vrd.hex";
  device->ClearRequestLog();
  VRD::cmd::CSendFirmware first(aur::Utf8ToWide(missing.string()), nullptr);
  EXPECT_FALSE(Run(first));
  EXPECT_TRUE(first.IsCancelled()) << "read mode gives up at the first error";
  VRD::cmd::CSendFirmware second(aur::Utf8ToWide(missing.string()), nullptr);
  EXPECT_FALSE(Run(second));
  EXPECT_FALSE(Logged(device->RequestLog(), "erase 0")) << "nothing erased for an unreadable image";

  uint32_t serial = 0;
  // This success ends the run of failures. The first two failures share one status text, and the
  // third, coming after it, gets a text of its own.
  VRD::cmd::CGetSerialNum read(&serial);
  ASSERT_TRUE(Run(read));
  VRD::cmd::CSendFirmware third(aur::Utf8ToWide(missing.string()), nullptr);
  EXPECT_FALSE(Run(third));

  ASSERT_TRUE(ui.Window().WaitForTexts(2, 5s));
  // Waiting for two texts would also pass if a third were on its way. The pause gives a surplus
  // one time to arrive before the exact comparison.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ui.Window().Texts(),
            (std::vector<std::wstring>{L"Error reading firmware", L"Error reading firmware"}));
}

TEST_F(VrdCommands, CorruptReadBackIsADataMismatch)
{
  // Space 7 is where the configuration block lives. The erase and the write go through, and it is
  // the examine after them that returns bytes differing from those sent.
  device->SetCorruptRead(7);
  VRD::cmd::CSendConfig command(VRD::CConfig{0x0200, 1, 0});
  EXPECT_FALSE(Run(command));
  ASSERT_TRUE(ui.Window().WaitForTexts(1, 5s));
  EXPECT_EQ(ui.Window().Texts().back(), L"Verify operation failed: Data mismatch.");
}

// Keeps every reported position so that their order can be checked afterwards. The lock is needed
// because positions may be reported on a different thread from the one that reads the list.
class RecordingProgress final : public aur::gw::IGWProgress
{
public:
  void GetPosition(uint32_t *) override {}
  void SetPosition(uint32_t position) override
  {
    std::lock_guard guard(lock);
    values.push_back(position);
  }
  std::mutex lock;
  std::vector<uint32_t> values;
};

TEST_F(VrdCommands, FirmwareInTheLoaderLeavesProgramMemoryAsSrecCatReadsTheImage)
{
  const Image image = MakeImage(std::filesystem::temp_directory_path() / "vrd-commands-image");
  // 0x2E00 is the whole program memory, 0xFE00 - 0xD000, with the gaps in the image filled with
  // 0xFF.
  ASSERT_EQ(image.binary.size(), size_t{0x2E00});
  // Set before the first Run, which would otherwise create a session in read mode. The stay, the
  // firmware and the reset below all share this one.
  session = MakeSession(true);
  VRD::cmd::CResetAndStay enter(250);
  ASSERT_TRUE(Run(enter));
  ASSERT_TRUE(device->InLoader());

  RecordingProgress progress;
  VRD::cmd::CSendFirmware send(aur::Utf8ToWide(image.path.string()), &progress);
  ASSERT_TRUE(Run(send));
  EXPECT_EQ(device->Memory(0, 0xD000, 0x2E00), image.binary);
  {
    std::lock_guard guard(progress.lock);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    // The final position counts from 0xD000 to the end of the image at 0xFD40, which is 0x2D40 or
    // 11584, gaps included. It does not count the 0xFF fill up to 0xFE00.
    EXPECT_EQ(progress.values.back(), image.sendCount);
  }

  // The stay is cleared before the reset; with it still set, the restart would end in the loader
  // again and the version below could not come from the new image.
  VRD::cmd::CClearStay clear;
  VRD::cmd::CReset reset;
  ASSERT_TRUE(Run(clear));
  ASSERT_TRUE(Run(reset));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(device->InLoader());
  uint16_t version = 0;
  VRD::cmd::CGetVersion getVersion(&version);
  ASSERT_TRUE(Run(getVersion));
  EXPECT_EQ(version, 13) << "the version follows the image's version text";
}

TEST_F(VrdCommands, RefusedStayWritesNoReset)
{
  device->SetRefuseStay(true);
  device->ClearRequestLog();
  VRD::cmd::CResetAndStay enter(250);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Run(enter));
  // A refusal is an answer, so the command has to fail well within the 20 seconds that Run would
  // wait, not sit out a series of timeouts.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  const std::vector<std::string> log = device->RequestLog();
  EXPECT_TRUE(Logged(log, "setresp VRD_STAY"));
  // Space 6 is the one the reset is written to, so its absence from the log, with the restart
  // count still 0, shows that the command stopped at the refusal.
  EXPECT_FALSE(Logged(log, "set 6")) << "no reset after a refused stay";
  EXPECT_EQ(device->Restarts(), 0);
  ASSERT_TRUE(ui.Window().WaitForTexts(1, 5s));
  EXPECT_EQ(ui.Window().Texts().back().rfind(L"Communications failed: ", 0), 0u)
      << ui.Window().Texts().back();
}

TEST_F(VrdCommands, AfterAResetClosingDoesNotMoveTheBasesBack)
{
  uint32_t serial = 0;
  VRD::cmd::CGetSerialNum read(&serial);
  ASSERT_TRUE(Run(read));
  // Idle: the connection closes and moves the device back to its default bases.
  ASSERT_TRUE(cdftest::Eventually([&] { return device->RequestBase() == 0x3F0; }, 5s));

  // Drops the requests of the idle close above, which did move the bases back. Only what follows
  // the reset is examined.
  fake.ClearRequests();
  VRD::cmd::CReset reset;
  ASSERT_TRUE(Run(reset));
  EXPECT_EQ(device->Restarts(), 1);
  // Leaves time for the connection to go idle and close again, the moment at which a move to the
  // default bases would be sent.
  std::this_thread::sleep_for(1s);
  for (const aur::test::GatewayRequest &r : fake.Requests())
    if (r.code == 11) {
      EXPECT_NE(r.payload[4], 0x3F) << "a rebase to the default bases after the reset";
    }
}

TEST_F(VrdCommands, VersionCheckAndVersionText)
{
  // Only the first two of three digits count: 104 is version 1.0 and passes whatever its last
  // digit, while 23 is 0.2 with a last digit of 3 and is refused.
  uint16_t good = 104, bad = 23;
  VRD::cmd::CVerifyFirmwareVersion accepted(&good), refused(&bad);
  EXPECT_TRUE(Run(accepted));
  EXPECT_FALSE(Run(refused));
  ASSERT_TRUE(ui.Window().WaitForTexts(1, 5s));
  EXPECT_EQ(ui.Window().Texts().back(), L"Firmware version (V0.2) does not match VRD Manager version (V1.0)");
  // 12 with one decimal gives 1.2; 5 with no decimals and three places is padded with zeros to
  // 005.
  EXPECT_EQ(VRD::FormatVersion(12, 1, 0), L"1.2");
  EXPECT_EQ(VRD::FormatVersion(5, 0, 3), L"005");
}

// --- Devices by serial number

struct Counter
{
  void OnAdded(const unsigned &serial) { added.push_back(serial); }
  void OnRemoved(const unsigned &serial) { removed.push_back(serial); }
  std::vector<unsigned> added, removed;
};

TEST(VrdDiscovery, ASerialAnnouncedUnderTwoNamesIsReportedOnce)
{
  VRD::comms::CDiscovery &discovery = VRD::comms::CDiscovery::Instance();
  Counter counter;
  aur::CEventHandlerImplT<Counter, const unsigned> add(&counter, &Counter::OnAdded),
      remove(&counter, &Counter::OnRemoved);
  // The event is given clones, while the originals stay on the stack and are used at the end to
  // name the handler to remove.
  discovery.Added.Add(add.Clone());
  discovery.Removed.Add(remove.Clone());

  discovery.OnInstanceAdded("0F:1234");
  // The serial number is already known from the first name, so no second Added is raised, but the
  // name is remembered. That is why removing "0F:1234" below reports nothing: the device is gone
  // only when "0F:1234 #2" goes too.
  discovery.OnInstanceAdded("0F:1234 #2");
  discovery.OnInstanceAdded("0F:77");
  // Names whose serial number reads as 0, "no device" to the program, are no devices.
  for (const char *name : {"0F:0", "0F:abc", "0F:", "0F:65536", "VRD"})
    discovery.OnInstanceAdded(name);
  EXPECT_EQ(counter.added, (std::vector<unsigned>{1234, 77}));
  EXPECT_EQ(discovery.GetSerials(), (std::set<unsigned>{77, 1234}));
  discovery.OnInstanceRemoved("0F:1234");
  // A name that was never added and one that is no device are both ignored on removal.
  discovery.OnInstanceRemoved("0F:9999");
  discovery.OnInstanceRemoved("0F:abc");
  EXPECT_TRUE(counter.removed.empty());
  discovery.OnInstanceRemoved("0F:1234 #2");
  EXPECT_EQ(counter.removed, (std::vector<unsigned>{1234}));
  EXPECT_FALSE(discovery.FindLocation(4321).IsValid());

  // 77 is still present here. Stop empties the set without raising Removed for it, so a listener
  // must not count on one event per device at shutdown.
  discovery.Stop();
  EXPECT_TRUE(discovery.GetSerials().empty());
  EXPECT_EQ(counter.removed, (std::vector<unsigned>{1234})) << "Stop raises nothing";
  discovery.Added.Remove(&add, false);
  discovery.Removed.Remove(&remove, false);
}

// Handlers come and go on one thread while the events are raised on another, Removed under
// the serial map's lock as discovery does it; a removed handler is never called afterwards.
TEST(VrdDiscovery, HandlersMayComeAndGoWhileEventsAreRaised)
{
  VRD::comms::CDiscovery &discovery = VRD::comms::CDiscovery::Instance();
  std::atomic<bool> stop{false};
  std::thread raiser([&] {
    for (unsigned i = 0; !stop.load(); ++i) {
      // Cycles through 50 serial numbers, 5000 to 5049. Each is removed before the next is added,
      // so every call changes the set and raises its event.
      const std::string name = "0F:" + std::to_string(5000 + i % 50);
      discovery.OnInstanceAdded(name);
      discovery.OnInstanceRemoved(name);
    }
  });
  for (int round = 0; round < 300; ++round) {
    auto counter = std::make_unique<Counter>();
    auto *add = new aur::CEventHandlerImplT<Counter, const unsigned>(counter.get(), &Counter::OnAdded);
    auto *remove = new aur::CEventHandlerImplT<Counter, const unsigned>(counter.get(), &Counter::OnRemoved);
    discovery.Added.Add(add);
    discovery.Removed.Add(remove);
    std::this_thread::yield();
    // Both handlers must be off their events before the counter they point to is destroyed. Remove
    // may return only when no call into the handler can still be running.
    discovery.Added.Remove(add, true);
    discovery.Removed.Remove(remove, true);
    // The owner goes at once: the sanitizer build sees any call that comes later.
    counter.reset();
  }
  // Must come before the join, since the raising loop ends only when it sees this flag.
  stop.store(true);
  raiser.join();
  discovery.Stop();
}

} // namespace
