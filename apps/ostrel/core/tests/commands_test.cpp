// ostrel's device commands, each run on a real small-device session over UDP against the
// simulated Ostrel device, with a handler that gives up at the first error.
#include "apps/ostrel/core/device_commands.h"
#include "apps/ostrel/core/erase_guard.h"
#include "framework/text.h"
#include "tests/support/sim_ostrel.h"
#include "tests/support/small_device_bench.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using aur::test::CSimOstrel;

// The sessions run on the address the simulated device itself publishes, so test and device cannot
// drift apart.
constexpr uint16_t kBase = CSimOstrel::kBase;
// The codes the tests compare with Codes(), which must hold the expected one and no second error.
constexpr int32_t kWriteFailed = 10716, kVerifyFailed = 10720, kEraseFailed = 10722, kLoadFailed = 12036;

class OstrelCommands : public testing::Test
{
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no command runs on a bench that
  // did not start.
  void SetUp() override { ASSERT_TRUE(bench.Started()); }

  // A template, so that the bench receives the command under its concrete type; the outcome
  // carries the errors, the failed flag and the cancelled flag.
  template <class Command> aur::test::CSmallDeviceBench::Outcome Run(Command &command)
  {
    return bench.Run(kBase, command);
  }

  // Declared before the device, which is built on this bench's bus and so has to be destroyed
  // first.
  aur::test::CSmallDeviceBench bench;
  CSimOstrel device{bench.Bus()};
};

TEST_F(OstrelCommands, VersionAndStatusWordsArriveInHostOrder)
{
  uint16_t version = 0;
  OT::cmd::CGetVersion getVersion(&version);
  EXPECT_TRUE(Run(getVersion).errors.empty());
  EXPECT_EQ(version, 12);

  CSimOstrel::Status status;
  status.head = {9, 8, 7, 6};
  // Words with unequal bytes reveal a missed swap (0x0102 would arrive as 0x0201), and those with
  // the top bit set reveal a sign extension.
  status.debug = {0x1234, 0x0102, 0xFFFE, 0x8000, 1, 2, 3, 0xABCD};
  status.modeIndex = 5;
  status.speedMode = 3;
  status.rpm = 0x1234;
  status.knobs = {0x1234, 0x0001, 0x0100, 0xBEEF};
  device.SetStatus(status);
  // The raw memory is checked first: the device holds the high byte of the speed at 23 and the low
  // byte at 24, so a matching record proves that the command converted the order. 0x1234 is 4660.
  const auto raw = device.Memory(12, 0, 33);
  ASSERT_EQ(raw[23], 0x12);
  ASSERT_EQ(raw[24], 0x34);

  OT::CStatusRecord record;
  OT::cmd::CGetStatus getStatus(&record);
  EXPECT_TRUE(Run(getStatus).errors.empty());
  EXPECT_EQ(record.Rpm, 4660) << "0x12 0x34 at offset 23";
  EXPECT_EQ(record.Debug, status.debug);
  EXPECT_EQ(record.SpeedKnobPos, status.knobs);
  EXPECT_EQ(record.Head, status.head);
  EXPECT_EQ(record.ModeIndex, 5);
  EXPECT_EQ(record.SpeedMode, 3);
  EXPECT_EQ(record.FlashState, 0);
}

TEST_F(OstrelCommands, TheCopyrightIsReadByItsLengthThenConvertedFromUtf8)
{
  device.SetCopyright("\xC2\xA9 2009 \xC3\x84rik Ltd.");
  // Starts with another text, so that a command which left the string alone would fail.
  aur::tstring copyright = L"old";
  OT::cmd::CGetCopyright getCopyright(&copyright);
  EXPECT_TRUE(Run(getCopyright).errors.empty());
  EXPECT_EQ(copyright, L"\u00A9 2009 \u00C4rik Ltd.");
  const auto reads = device.Requests(13, 0);
  // Fatal, because front() and back() below need entries to refer to.
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads.front().length, 0) << "the length query first";
  EXPECT_EQ(reads.back().length, 18);

  device.SetWriteFailures(0);
  // The same command runs again while the string still holds the first text, so an empty result
  // shows that a zero length clears it.
  device.SetCopyright("");
  EXPECT_TRUE(Run(getCopyright).errors.empty());
  EXPECT_EQ(copyright, L"") << "an empty text";
}

// Lays a text out as the device stores a mode name: 512 bytes, the text at the front, a NUL behind
// it and the fill byte in the rest. A text of exactly 512 bytes gets no NUL; a longer one would be
// copied past the end, so callers must stay within the area.
std::vector<uint8_t> NameArea(const std::string &text, uint8_t fill = 0xFF)
{
  std::vector<uint8_t> area(512, fill);
  std::copy(text.begin(), text.end(), area.begin());
  if (text.size() < 512)
    area[text.size()] = 0;
  return area;
}

TEST_F(OstrelCommands, ModeNamesAndParameterBlocks)
{
  // Byte for byte the block that follows: 01 02 is Word0, 00 30 is NumStates (0x30), 4 to 6 are
  // single bytes, 7 to 10 the four cam ranges, 11 the sync range, and the last four bytes are two
  // more words, high byte first.
  const std::vector<uint8_t> parameters = {0x01, 0x02, 0x00, 0x30, 4,    5,    6,    7,
                                           8,    9,    10,   11,   0x0C, 0x0D, 0x0E, 0x0F};
  OT::CParameterBlock decoded;
  decoded.Word0 = 0x0102;
  decoded.NumStates = 0x30;
  decoded.NumCycles = 4;
  decoded.NumCams = 5;
  decoded.SyncSource = 6;
  decoded.CamRange = {7, 8, 9, 10};
  decoded.SyncRange = 11;
  decoded.Word12 = 0x0C0D;
  decoded.Word14 = 0x0E0F;
  const std::string whole(512, 'x');
  const struct
  {
    const char *what;
    std::vector<uint8_t> name;
    std::wstring expected;
    OT::CParameterBlock block;
  } cases[] = {
      {"a blank mode, whatever its parameters", std::vector<uint8_t>(512, 0xFF), L"<Blank Mode>", {}},
      {"512 bytes without a NUL", std::vector<uint8_t>(whole.begin(), whole.end()), std::wstring(512, L'x'),
       decoded},
      {"a line feed", NameArea("Cam\nSync"), L"Cam\r\nSync", decoded},
      {"a CR LF gets a second CR", NameArea("Cam\r\nSync"), L"Cam\r\r\nSync", decoded},
      {"UTF-8 up to the NUL, the rest ignored", NameArea("\xC3\xA9t\xC3\xA9", 'z'), L"\u00E9t\u00E9",
       decoded},
  };
  uint8_t index = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Raised before use, so the cases occupy modes 1 to 5 and the address checks below never
    // multiply by zero.
    ++index;
    device.SetMode(index, c.name, parameters);
    // No mode read yet; with the wanted index here the command would skip the device.
    int32_t last = -1;
    aur::tstring name;
    OT::CParameterBlock block;
    // A leftover that matters for the blank mode: its expected block is the default one, so the
    // command has to reset the block and not merely leave it.
    block.NumCams = 99;
    OT::cmd::CGetRefSync getRefSync(&last, &index, &name, &block);
    device.ClearRequests();
    EXPECT_TRUE(Run(getRefSync).errors.empty());
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(last, index);
    const auto reads = device.Requests(100, 0);
    ASSERT_EQ(reads.size(), 5u) << "four chunks of the name, one of the parameters";
    // The name is read ahead of the parameters although it lies behind them in the slot. For mode
    // 1 the addresses are 2048 + 1536 = 3584 and 2048 + 1440 = 3488.
    EXPECT_EQ(reads.front().address, index * 2048u + 1536);
    EXPECT_EQ(reads.back().address, index * 2048u + 1440);
    // Reading a mode also involves one write, a single byte 1 to address 6; the next test makes
    // that write fail.
    const auto flags = device.Requests(3, 1);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].address, 6u);
    EXPECT_EQ(flags[0].data, std::vector<uint8_t>{1});
  }
}

TEST_F(OstrelCommands, AModeAlreadyReadIsNotReadAgainAndAFailureIsRetriedNextTime)
{
  device.SetMode(3, NameArea("Three"), std::vector<uint8_t>(16, 0));
  int32_t last = -1;
  uint8_t wanted = 3;
  aur::tstring name = L"before";
  OT::CParameterBlock block;
  OT::cmd::CGetRefSync getRefSync(&last, &wanted, &name, &block);

  // One failure is armed, so the first run meets it and the second run finds the device working
  // again.
  device.SetWriteFailures(1);
  const auto failed = Run(getRefSync);
  EXPECT_TRUE(failed.failed);
  ASSERT_EQ(failed.Codes(), std::vector<int32_t>{kWriteFailed}) << "the flag write";
  EXPECT_EQ(failed.errors[0].text, L"Write operation failed: GW/Protocol error: 0x81.");
  EXPECT_EQ(last, -1) << "the last index stays";
  EXPECT_EQ(name, L"before");

  // The very same command object succeeds now: the failed run left the last index at -1, so the
  // mode still counts as unread.
  EXPECT_TRUE(Run(getRefSync).errors.empty());
  EXPECT_EQ(name, L"Three");
  EXPECT_EQ(last, 3);
  device.ClearRequests();
  EXPECT_TRUE(Run(getRefSync).errors.empty());
  EXPECT_TRUE(device.Requests().empty()) << "the same wanted index reads the device once";
}

TEST_F(OstrelCommands, AnImageIsWrittenInRunsOfNonErasedBytesAndVerified)
{
  // In the first case the run at 0 ends at 1, the two FF bytes are skipped, and the run at 3 ends
  // at 5; the closing report of the image's size repeats the 5. Without any run that closing
  // report is all there is, even for an empty image.
  const struct
  {
    const char *what;
    std::vector<uint8_t> image;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;
    std::vector<uint32_t> progress;
  } cases[] = {
      {"00 FF FF 01 02", {0x00, 0xFF, 0xFF, 0x01, 0x02}, {{0, {0x00}}, {3, {0x01, 0x02}}}, {1, 5, 5}},
      {"all erased", std::vector<uint8_t>(300, 0xFF), {}, {300}},
      {"empty", {}, {}, {0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    device.ClearRequests();
    std::vector<uint32_t> progress;
    OT::cmd::CSendRefSync send(&c.image, [&progress](uint32_t at) { progress.push_back(at); });
    EXPECT_TRUE(Run(send).errors.empty());
    EXPECT_EQ(progress, c.progress);
    const auto writes = device.Requests(100, 1);
    ASSERT_EQ(writes.size(), c.writes.size());
    const auto reads = device.Requests(100, 0);
    ASSERT_EQ(reads.size(), c.writes.size()) << "each run read back";
    // Both lists were asserted to have the expected length, so one index serves all three. Equal
    // address and length show that a read-back covers exactly the run that was written.
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].address, c.writes[i].first);
      EXPECT_EQ(writes[i].data, c.writes[i].second);
      EXPECT_EQ(reads[i].address, c.writes[i].first);
      EXPECT_EQ(reads[i].length, c.writes[i].second.size());
    }
  }
}

TEST_F(OstrelCommands, ASparseFullSizeImageLeavesTheFlashEqualToItAndACorruptWriteIsCaught)
{
  std::vector<uint8_t> image(OT::kRefSyncSize, 0xFF);
  // Fills a stretch with rising byte values, which wrap from 0xFF to 0x00.
  const auto put = [&image](uint32_t at, size_t length, uint8_t seed) {
    for (size_t i = 0; i < length; ++i)
      image[at + i] = static_cast<uint8_t>(seed + i);
  };
  put(0, 40, 1);
  put(2048 + 1440, 16, 0x20);
  // Starting at 0x41, the value reaches 0xFF at the 191st byte, so this name area has a byte equal
  // to erased flash in its middle.
  put(2048 + 1536, 200, 0x41);
  put(0x40000, 3, 0x00);
  // Ends on the flash's last byte, where a run has no erased byte behind it to stop at.
  put(OT::kRefSyncSize - 5, 5, 0x10);
  // The low two bits of the value choose the place: 0xFE goes to offset 2 and 0x00 to offset 0,
  // with the third item repeating the first. Offset 1 stays erased, which leaves 00 FF FE.
  for (uint8_t b : {0xFE, 0x00, 0xFE})
    image[0x50000 + (b & 3)] = b;
  std::vector<uint32_t> progress;
  OT::cmd::CSendRefSync send(&image, [&progress](uint32_t at) { progress.push_back(at); });
  EXPECT_TRUE(Run(send).errors.empty());
  // Compares the whole flash, so a byte written outside the runs would show as well as a missing
  // one.
  EXPECT_EQ(device.Flash(0, OT::kRefSyncSize), image);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), OT::kRefSyncSize);

  device.CorruptNextWrite(100);
  const auto corrupt = Run(send);
  EXPECT_TRUE(corrupt.failed);
  // The device accepted the write, so the mismatch comes from the read-back and verify is the one
  // error reported.
  ASSERT_EQ(corrupt.Codes(), std::vector<int32_t>{kVerifyFailed});
  EXPECT_EQ(corrupt.errors[0].text, L"Verify operation failed: Data mismatch.");
}

TEST_F(OstrelCommands, TheEraseEndsOnTheDevicesStateOnTheLimitOrOnCancel)
{
  // Gives the erase something to remove: the name of mode 0 starts at 1536, where the check below
  // expects four FF bytes.
  device.SetMode(0, NameArea("Zero"), std::vector<uint8_t>(16, 1));
  device.SetEraseReads(3);
  OT::cmd::CEraseFlash erase;
  EXPECT_TRUE(Run(erase).errors.empty());
  EXPECT_EQ(device.Erases(), 1);
  EXPECT_EQ(device.FlashState(), 2);
  EXPECT_EQ(device.Flash(1536, 4), std::vector<uint8_t>(4, 0xFF)) << "erased";
  const auto guard = device.Requests(3, 1);
  ASSERT_EQ(guard.size(), 1u);
  EXPECT_EQ(guard[0].address, 4u);
  // The guard travels high byte first, like the other words of the device.
  EXPECT_EQ(guard[0].data, (std::vector<uint8_t>{static_cast<uint8_t>(OT::kEraseGuard >> 8),
                                                 static_cast<uint8_t>(OT::kEraseGuard)}));
  EXPECT_EQ(device.Requests(12, 0).size(), 3u) << "status read until FlashState is 2";

  // With -1 the simulated erase does not finish, so the limit has to end the first command below
  // and the cancel the second.
  device.SetEraseReads(-1);
  OT::cmd::CEraseFlash bounded(300ms);
  const auto start = std::chrono::steady_clock::now();
  const auto timedOut = Run(bounded);
  // The lower bound shows that the command used up its time and did not give up at the first
  // unfinished status.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(timedOut.failed);
  ASSERT_EQ(timedOut.Codes(), std::vector<int32_t>{kEraseFailed});
  // The status text stands in the sentence without its message-table line end.
  EXPECT_EQ(timedOut.errors[0].text, L"Erase operation failed: Timeout.");
  EXPECT_EQ(timedOut.errors[0].severity, 2);

  // Run blocks this thread, so the cancel has to come from another. The limit of 20 s lies far
  // above the 5 s allowed below, so a pass means that the cancel ended the wait.
  OT::cmd::CEraseFlash cancelled(20s);
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancelled.SetCancelled(true);
  });
  const auto began = std::chrono::steady_clock::now();
  const auto outcome = Run(cancelled);
  // The thread refers to the command on this stack, so it is joined before anything can go out of
  // scope.
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_TRUE(outcome.cancelled);
  // A cancel is the caller's wish and is not reported as an error.
  EXPECT_TRUE(outcome.errors.empty());
}

TEST_F(OstrelCommands, OnlyAWholeImageIsLoadedAndAnythingElseLeavesTheImage)
{
  // The process id keeps test processes that run side by side out of one another's files.
  const auto folder = std::filesystem::temp_directory_path() / ("ostrel-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The stream closes as the lambda returns, so the bytes are in the file before a load opens it.
  const auto write = [&folder](const char *name, std::vector<uint8_t> bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return aur::Utf8ToWideString((folder / name).string());
  };
  // Erased slots with a name in the last one (at 1536 in its slot) and data before it.
  const auto image = [](size_t slots, size_t named) {
    std::vector<uint8_t> bytes(slots * 2048, 0xFF);
    // Byte i is i * 7 cut to eight bits; the check for a loaded image looks at byte 4, which is
    // 28.
    for (size_t i = 0; i < 100; ++i)
      bytes[i] = static_cast<uint8_t>(i * 7);
    const std::string name = "Mode";
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(named * 2048 + 1536));
    bytes[named * 2048 + 1536 + name.size()] = 0;
    return bytes;
  };
  std::vector<uint8_t> unnamed = image(3, 1);
  // A NUL at the start of slot 1's name empties it, and slots 0 and 2 have erased names, so no
  // mode of this image has a usable one.
  unnamed[2048 + 1536] = 0;
  const auto fifo = folder / "fifo.bin";
  // Opening a FIFO to read normally blocks until a writer appears, so a load that opened it
  // plainly would hang here.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const struct
  {
    const char *what;
    aur::tstring path;
    size_t size; // 0: refused
  } cases[] = {
      {"a file of the flash's size", write("full.bin", image(256, 255)), OT::kRefSyncSize},
      {"one mode slot", write("one.bin", image(1, 0)), 2048},
      {"a missing file", aur::Utf8ToWideString((folder / "missing.bin").string()), 0},
      {"one byte more than the flash", write("over.bin", std::vector<uint8_t>(OT::kRefSyncSize + 1, 0x11)),
       0},
      {"a folder", aur::Utf8ToWideString(folder.string()), 0},
      {"an empty file", write("empty.bin", {}), 0},
      {"cut inside a slot",
       write("cut.bin",
             [&] {
               auto bytes = image(3, 1);
               // Leaves 4101 bytes. The name at 3584 survives the cut, so the length, no multiple
               // of 2048, is the reason for the refusal.
               bytes.resize(2 * 2048 + 5);
               return bytes;
             }()),
       0},
      {"zeros", write("zeros.bin", std::vector<uint8_t>(OT::kRefSyncSize, 0)), 0},
      {"erased, no mode", write("erased.bin", std::vector<uint8_t>(4 * 2048, 0xFF)), 0},
      {"a mode with an empty name", write("unnamed.bin", unnamed), 0},
      {"a FIFO nothing writes to", aur::Utf8ToWideString(fifo.string()), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A marker that a refused load must leave as it is.
    std::vector<uint8_t> loaded = {1, 2, 3};
    OT::cmd::CLoadRefSync load(&c.path, &loaded);
    const auto outcome = Run(load);
    if (c.size) {
      EXPECT_TRUE(outcome.errors.empty());
      ASSERT_EQ(loaded.size(), c.size);
      EXPECT_EQ(loaded[4], 28);
    } else {
      ASSERT_EQ(outcome.Codes(), std::vector<int32_t>{kLoadFailed});
      EXPECT_EQ(outcome.errors[0].text, L"Error loading Ref/Sync data");
      EXPECT_EQ(loaded, (std::vector<uint8_t>{1, 2, 3}));
    }
  }
  std::filesystem::remove_all(folder);
}

} // namespace
