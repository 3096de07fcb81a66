// kt6config's device commands, each run on a real small-device session over UDP against the
// simulated KT6 device, with a handler that gives up at the first error. The main window that
// answers the worker's message requests belongs to the test thread, which pumps while it waits.
#include "apps/kt6config/core/device_commands.h"
#include "cdf/messages_impl.h"
#include "framework/app_context.h"
#include "tasks/sequence.h"
#include "tests/support/sim_kt6.h"
#include "tests/support/small_device_bench.h"

#include <atlwin.h>
#include <gtest/gtest.h>

namespace {

using aur::test::CSimKT6;
using KT6::CConfigRecord;

constexpr int32_t kWriteFailed = 10716, kNotSent = 13042;

// Declared ahead because the ATL base below takes the final window class as its template argument,
// with the message mixin between the two.
class CMainWindow;
class CFrame : public ATL::CWindowImpl<CMainWindow>
{
public:
  // Supplies the message function CWindowImpl leaves pure virtual; it handles nothing itself.
  BEGIN_MSG_MAP(CFrame)
  END_MSG_MAP()
};

// Answers every message request with OK and keeps it.
class CMainWindow : public aur::cdf::CMessagesImpl<CMainWindow, CFrame>
{
public:
  DECLARE_WND_CLASS(L"KT6TestMainWindow")

  struct Shown
  {
    std::wstring text, caption;
    UINT type = 0;
    bool detail = false;
  };
  void OnShowMessage(aur::cdf::MessageBoxRequest *request)
  {
    // Text and caption are copied into strings of our own, so they can be examined after the
    // request is gone. Of the detail, only its presence is kept.
    shown.push_back({request->text, request->caption, request->type, request->detail != nullptr});
    request->result = IDOK;
  }
  std::vector<Shown> shown;
};

class KT6Commands : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(bench.Started());
    window.Create(nullptr, ATL::_U_RECT(nullptr), L"KT6 Configuration", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(window.m_hWnd, nullptr);
    GetAppContext()->SetMainWindow(window.m_hWnd);
  }
  void TearDown() override
  {
    // The context forgets the window before it is destroyed, so no message request can be aimed at
    // a dead handle.
    GetAppContext()->SetMainWindow(nullptr);
    if (window.m_hWnd)
      window.DestroyWindow();
  }

  template <class Command> aur::test::CSmallDeviceBench::Outcome Run(Command &command)
  {
    // Uses the first base, where the fixture's device answers, having been built without a base of
    // its own.
    return bench.Run(CSimKT6::kBases[0], command);
  }

  // The order matters: the device is built on the bench's bus, so the bench must be constructed
  // first and destroyed last.
  aur::test::CSmallDeviceBench bench;
  CSimKT6 device{bench.Bus()};
  CMainWindow window;
};

std::vector<uint8_t> Body(uint8_t seed)
{
  std::vector<uint8_t> body(55);
  // Consecutive values make a field read from the wrong offset stand out: seed 1 gives mode 1 and
  // ID 2. Index 2 is the pair count and is set to 3 to stay within the 16 slots.
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<uint8_t>(seed + i);
  body[2] = 3;
  return body;
}

TEST(KT6Bases, TheDeviceAnswersAtEachOfTheFourBases)
{
  for (uint16_t base : CSimKT6::kBases) {
    // A fresh bench for each base leaves a single device on the bus, so no other can answer in its
    // place.
    aur::test::CSmallDeviceBench bench;
    ASSERT_TRUE(bench.Started());
    CSimKT6 device(bench.Bus(), base);
    // The version depends on the base, for example 0x0100 + 0x4E4 = 0x05E4, so the answer also
    // shows which device gave it.
    device.SetVersion(static_cast<uint16_t>(0x0100 + base));
    uint16_t version = 0;
    KT6::cmd::CGetVersion getVersion(&version);
    EXPECT_TRUE(bench.Run(base, getVersion).errors.empty()) << base;
    EXPECT_EQ(version, 0x0100 + base);
  }
}

// A KT6 whose configuration memory keeps one bit of a record other than it was written.
class CFlippingKT6 final : public CSimKT6
{
public:
  using CSimKT6::CSimKT6;

protected:
  uint8_t OnWrite(uint8_t space, uint32_t address, std::vector<uint8_t> &bytes) override
  {
    // Byte 40 is the first reserved byte, so mode, ID, pairs and output arrive intact and only a
    // comparison of the full record finds the difference. The size test keeps the index within
    // shorter writes.
    if (space == 10 && bytes.size() > 40)
      bytes[40] ^= 0x01;
    return CSimKT6::OnWrite(space, address, bytes);
  }
};

TEST(KT6Send, ARecordStoredOtherwiseFailsItsVerifyAndIsNeverCommitted)
{
  aur::test::CSmallDeviceBench bench;
  ASSERT_TRUE(bench.Started());
  CFlippingKT6 device(bench.Bus());
  CConfigRecord record = KT6::DefaultConfigRecord();
  KT6::cmd::CSendConfig send(&record);
  const auto outcome = bench.Run(CSimKT6::kBases[0], send);
  ASSERT_EQ(outcome.Codes(), std::vector<int32_t>{10720});
  EXPECT_EQ(outcome.errors[0].text, L"Verify operation failed: Data mismatch.");
  // In these queries the first argument is the memory space and the second is 0 for reads and 1
  // for writes.
  EXPECT_EQ(device.Requests(10, 0).size(), 1u) << "read back once";
  EXPECT_TRUE(device.Requests(3, 1).empty()) << "the flag is not written after a failed verify";
  EXPECT_TRUE(device.Requests(3, 0).empty()) << "nor polled";
  EXPECT_TRUE(device.Requests(12, 0).empty());
}

TEST_F(KT6Commands, TheCopyrightsLineBreaksBecomeSpaces)
{
  // CR and LF become two spaces and the final LF one more, while the two UTF-8 bytes C2 A9 become
  // a single character.
  device.SetCopyright("KT6 firmware\r\n\xC2\xA9 2011\n");
  aur::tstring copyright;
  KT6::cmd::CGetCopyright getCopyright(&copyright);
  EXPECT_TRUE(Run(getCopyright).errors.empty());
  EXPECT_EQ(copyright, L"KT6 firmware  \u00A9 2011 ");
}

TEST_F(KT6Commands, TheRecordIsReadWithHeaderAndCheckInHostOrder)
{
  // Header 105, not the 106 that a write stores, shows that the header comes from the device.
  const auto stored = CSimKT6::MakeRecord(105, Body(1));
  device.SetRecord(stored);
  CConfigRecord record;
  KT6::cmd::CGetConfig getConfig(&record);
  EXPECT_TRUE(Run(getConfig).errors.empty());
  EXPECT_EQ(record.header, 105);
  EXPECT_EQ(record.check, stored[2] << 8 | stored[3]);
  EXPECT_EQ(record.mode, 1);
  // Turning the record back into bytes and comparing all 59 also covers the pairs and the reserved
  // bytes.
  const auto back = record.ToBytes();
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), stored);
}

TEST_F(KT6Commands, AnInvalidRecordIsReplacedByTheDefaultWithOneMessage)
{
  const struct
  {
    const char *what;
    std::vector<uint8_t> stored;
    // True when the record must survive validation unchanged, false when the default must take its
    // place.
    bool kept;
  } cases[] = {
      {"header 105 with a right check", CSimKT6::MakeRecord(105, Body(1)), true},
      {"header 99", CSimKT6::MakeRecord(99, Body(1)), false},
      {"a wrong check", CSimKT6::MakeRecord(106, Body(1), false), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    device.SetRecord(c.stored);
    window.shown.clear();
    CConfigRecord record;
    // Both commands share one record: the first fills it, the second judges it. It is declared
    // before the sequence and so outlives it.
    aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand> sequence(aur::cstring("sequence"));
    sequence.Add(std::make_unique<KT6::cmd::CGetConfig>(&record));
    sequence.Add(std::make_unique<KT6::cmd::CValidateConfig>(&record));
    const auto outcome = Run(sequence);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.errors.empty()) << "an invalid record is no error";
    if (c.kept) {
      EXPECT_TRUE(window.shown.empty());
      EXPECT_EQ(record.header, 105);
      EXPECT_TRUE(KT6::IsConfigValid(record));
      continue;
    }
    // Compared as bytes, so header 106 and check 0 count too: the replacement is the bare default,
    // not yet prepared for writing.
    EXPECT_EQ(record.ToBytes(), KT6::DefaultConfigRecord().ToBytes());
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(
        window.shown[0].text,
        L"The configuration in the KT6 is invalid.\nThe default configuration has been loaded instead.");
    EXPECT_EQ(window.shown[0].caption, L"KT6 Configuration");
    // 0x30 is MB_OK combined with MB_ICONWARNING.
    EXPECT_EQ(window.shown[0].type, 0x30u);
    EXPECT_FALSE(window.shown[0].detail);
  }
}

TEST_F(KT6Commands, SendingWritesVerifiesCommitsAndWaitsForTheDevice)
{
  const struct
  {
    const char *what;
    // The number of the poll at which the flag turns non-zero; -1 leaves it at 0, so all 100 polls
    // are used and the status is never read.
    int commitPolls;
    bool accept;
    int writeFailures;
    std::vector<int32_t> codes;
    int flagReads, statusReads;
  } cases[] = {
      {"taken at the first poll", 1, true, 0, {}, 1, 1},
      {"taken at the third poll", 3, true, 0, {}, 3, 1},
      {"never taken", -1, true, 0, {kNotSent}, 100, 0},
      {"taken and rejected", 1, false, 0, {kNotSent}, 1, 1},
      {"the record's write fails", 1, true, 1, {kWriteFailed}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A filler unlike the record sent, so a write that did not take place can be recognised
    // afterwards.
    device.SetRecord(std::vector<uint8_t>(59, 0xEE));
    device.SetCommitPolls(c.commitPolls);
    device.SetAccept(c.accept);
    device.SetWriteFailures(c.writeFailures);
    // The device serves all cases, so its log is emptied for the request counts to start at zero.
    device.ClearRequests();

    CConfigRecord record;
    record.mode = 14;
    record.id = 30;
    // Low byte mode, high byte ID: 0x0201 is mode 1 with ID 2, and 0x1F0F is mode 15 with ID 31.
    record.SetPairs({0x0201, 0x1F0F});
    record.output = 0;
    // Header and check are wrong on purpose; the command has to replace both.
    record.header = 3;
    record.check = 0xFFFF;
    // Only the bytes from offset 4 on are taken over. Header and check of the expected record come
    // from the simulator, so the command's result is not compared with itself.
    const auto body = record.ToBytes();
    const auto expected = CSimKT6::MakeRecord(106, std::vector<uint8_t>(body.begin() + 4, body.end()));

    KT6::cmd::CSendConfig send(&record);
    const auto outcome = Run(send);
    EXPECT_EQ(outcome.Codes(), c.codes);
    // Holds in the failing cases too, because the record is prepared before anything is sent.
    EXPECT_EQ(record.header, 106) << "host order in the caller's record";
    EXPECT_EQ(record.check, expected[2] << 8 | expected[3]);
    EXPECT_TRUE(KT6::IsConfigValid(record));

    const auto writes = device.Requests(10, 1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, expected) << "exactly the device's form";
    EXPECT_EQ(device.Requests(12, 0).size(), static_cast<size_t>(c.statusReads));
    EXPECT_EQ(device.Requests(3, 0).size(), static_cast<size_t>(c.flagReads)) << "polls of the flag";
    if (c.writeFailures > 0) {
      // A failed write ends the command at once: nothing is read back, no commit is requested and
      // the filler is still in the device.
      EXPECT_TRUE(device.Requests(10, 0).empty()) << "no verify";
      EXPECT_TRUE(device.Requests(3, 1).empty()) << "no flag";
      EXPECT_EQ(device.Record(), std::vector<uint8_t>(59, 0xEE));
      continue;
    }
    // Also true when the device rejects the record or never answers: the bytes were written before
    // the commit was asked for.
    EXPECT_EQ(device.Record(), expected);
    EXPECT_EQ(device.Requests(10, 0).size(), 1u) << "read back once";
    const auto flag = device.Requests(3, 1);
    // The commit is a single byte of 0 written once to address 4 of space 3, the same byte that is
    // polled afterwards.
    ASSERT_EQ(flag.size(), 1u);
    EXPECT_EQ(flag[0].address, 4u);
    EXPECT_EQ(flag[0].data, std::vector<uint8_t>{0});
  }
}

} // namespace
