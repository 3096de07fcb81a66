// Each mode session end to end over real UDP: against the fake gateway on loopback, or the
// gateway AUR_TEST_GATEWAY names (cases that need the fake's injection or its view of the
// requests then skip).
#include "cdf/command.h"
#include "cdf/comms.h"
#include "cdf/connections.h"
#include "cdf/mode_sessions.h"
#include "cdf_fixture.h"
#include "framework/log_mgr.h"
#include "gw/packet.h"
#include "gw/rx_control.h"
#include "gw/status.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_small_device.h"
#include "tests/support/sparse_memory.h"

#include <cwchar>
#include <numeric>

namespace {

using namespace cdftest;
using aur::cstring;
using aur::cdf::CMsgModeSession;
using aur::cdf::CMsgStreamModeSession;
using aur::cdf::CSmallDeviceModeSession;
using aur::cdf::CTarnModeSession;

// A command of any mode whose body a test writes.
template <class I> class CBodyCommand : public I
{
public:
  using Body = std::function<void(IErrorMgr *, typename I::Connection *)>;
  // The body runs on the session's worker, once for each attempt. Whatever it captures by
  // reference has to live until the command is done, and has to stand being used again by a retry.
  explicit CBodyCommand(Body body) : I(cstring("body")), m_body(std::move(body)) {}
  void Execute(IErrorMgr *errors, typename I::Session *, typename I::Connection *connection) override
  {
    ++attempts;
    m_body(errors, connection);
  }
  std::atomic<int> attempts{0};

private:
  Body m_body;
};

// Byte i is seed + 7i, cut to 8 bits: seed 1 gives 1, 8, 15 and so on, and 260 becomes 4 at index
// 37. As 7 is odd, the values repeat only after 256 bytes, so a chunk shifted by less than that is
// noticed. Two different seeds differ at every index.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1)
{
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

size_t Count(const std::vector<aur::test::GatewayRequest> &requests, uint8_t code)
{
  return static_cast<size_t>(
      std::count_if(requests.begin(), requests.end(), [code](const auto &r) { return r.code == code; }));
}

class Modes : public testing::Test
{
protected:
  // A fatal failure here keeps the test's body from running, so the tests can use the gateway
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(gateway.Ok()) << "no gateway to test against"; }

  // Replaces the session's lookup with a fixed answer, so no discovery takes part. The location is
  // captured as a copy and may be a temporary.
  template <class Session> void PointAt(Session &session, const CLocation &location)
  {
    session.Impl()->locate = [location] { return location; };
  }

  CLocation Location(std::vector<std::string> txt = DefaultTxt()) const
  {
    return MakeLocation(gateway.Target(), "0B:1234:Bench", txt);
  }

  // Members are destroyed from the last to the first: the gateway, the user-interface thread, then
  // the factory. A test's local sessions end before all of them, so their closing still finds a
  // gateway and a main window.
  CWarningFactory warnings;
  CUiThread ui;
  GatewayUnderTest gateway;
};

// --- Tarn

TEST_F(Modes, TarnWritesReadsVerifiesErasesAndFlushesThenClosesWhenIdle)
{
  CDF_REQUIRE_FAKE(gateway);
  // Declared before the session and so destroyed after it: the simulated memory can still answer
  // what the session sends while it closes.
  aur::test::CSparseMemory memory(*gateway.Fake());
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  PointAt(session, Location());
  const std::vector<uint8_t> data = Pattern(600);
  std::vector<uint8_t> back(600, 0);
  uint32_t written = 0, read = 0;
  CBodyCommand<aur::cdf::ITarnModeCommand> command([&](IErrorMgr *errors, aur::cdf::CTarnModeConnection *c) {
    c->Write(errors, data.data(), 600, 1, 0x1000, &written, nullptr);
    c->Read(errors, back.data(), 600, 1, 0x1000, &read, nullptr);
    c->Verify(errors, data.data(), 600, 1, 0x1000, nullptr, nullptr);
    c->Erase(errors, 1, 0x4000, 256, nullptr);
    c->Flush(errors);
  });
  // Filled beforehand, so that the check for erased memory at the end proves the erase did
  // something.
  memory.Write(1, 0x4000, Pattern(256, 9));
  // The erase waits up to 20 s: an answer slower than the usual second still counts.
  gateway.Fake()->InjectFault({aur::test::GatewayFault::Delay, 1, aur::gw::kCodeErase, 1500ms});
  session.Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(20s));
  EXPECT_FALSE(command.IsFailed());
  EXPECT_EQ(written, 600u);
  EXPECT_EQ(read, 600u);
  EXPECT_EQ(back, data);
  EXPECT_EQ(memory.Read(1, 0x1000, 600), data);
  EXPECT_TRUE(memory.IsErased(1, 0x4000, 256));
  // Fetched right after the command is done, before the idle time has run out, which is why no
  // close may be among the requests yet. The later check waits for exactly one.
  const auto requests = gateway.Fake()->Requests();
  EXPECT_EQ(Count(requests, aur::gw::kCodeKeepAlive), 1u) << "one flush";
  EXPECT_EQ(Count(requests, aur::gw::kCodeErase), 1u);
  EXPECT_EQ(Count(requests, aur::gw::kCodeClose), 0u);
  EXPECT_TRUE(Eventually([&] { return Count(gateway.Fake()->Requests(), aur::gw::kCodeClose) == 1; }, 3s))
      << "the idle session closes its conversation";
}

TEST_F(Modes, TwoCommandsInQuickSuccessionShareOneOpen)
{
  // Simulated memory is needed for the fake alone; any other gateway brings its own device.
  std::unique_ptr<aur::test::CSparseMemory> memory;
  if (gateway.Fake())
    memory = std::make_unique<aur::test::CSparseMemory>(*gateway.Fake());
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  PointAt(session, Location());
  std::vector<uint8_t> buffer(32);
  CBodyCommand<aur::cdf::ITarnModeCommand> first([&](IErrorMgr *e, aur::cdf::CTarnModeConnection *c) {
    c->Read(e, buffer.data(), 32, 1, 0, nullptr, nullptr);
  });
  CBodyCommand<aur::cdf::ITarnModeCommand> second([&](IErrorMgr *e, aur::cdf::CTarnModeConnection *c) {
    c->Read(e, buffer.data(), 32, 1, 0, nullptr, nullptr);
  });
  session.Queue(&first);
  ASSERT_TRUE(first.WaitDoneFor(20s));
  // A short gap in which the session has nothing to do. It must keep its connection over such a
  // gap, so the second command may not cause another open.
  std::this_thread::sleep_for(100ms);
  session.Queue(&second);
  ASSERT_TRUE(second.WaitDoneFor(20s));
  EXPECT_FALSE(first.IsFailed());
  EXPECT_FALSE(second.IsFailed());
  if (gateway.Fake()) {
    EXPECT_EQ(Count(gateway.Fake()->Requests(), aur::gw::kCodeOpen), 1u);
  }
}

// The session moves the device to the working bases when it opens and back to the default ones
// when it closes, so the memory must see exactly two rebases.
TEST_F(Modes, TarnRebasesToTheWorkingBasesAndBackAtClose)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSparseMemory memory(*gateway.Fake());
  CTarnModeSession session(cstring("_aurik-0F._udp"), cstring("0F:77:Unit"), 1, false, true);
  PointAt(session, MakeLocation(gateway.Target(), "0F:77:Unit", DefaultTxt(), "_aurik-0F._udp"));
  // Checked from inside the command, since the connection is the session's and is there for the
  // body to use only while the command runs.
  CBodyCommand<aur::cdf::ITarnModeCommand> command(
      [](IErrorMgr *, aur::cdf::CTarnModeConnection *c) { EXPECT_TRUE(c->GetAdapter()->IsRebased()); });
  session.Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(20s));
  EXPECT_FALSE(command.IsFailed());
  // The second rebase comes with the close of the idle session, some time after the command is
  // done, so it has to be waited for.
  ASSERT_TRUE(Eventually([&] { return memory.Rebases().size() == 2; }, 3s));
  const auto rebases = memory.Rebases();
  // The values are the bases without their low four bits: 0x37 stands for 0x370, and 0x3F further
  // down for the default 0x3F0.
  EXPECT_EQ(rebases[0].requestBase, 0x37);
  EXPECT_EQ(rebases[0].responseBase, 0x36);
  EXPECT_EQ(rebases[0].deviceType, 0x0F);
  // Device type and serial come from the name "0F:77:Unit": the type is read as hexadecimal, the
  // serial as decimal.
  EXPECT_EQ(rebases[0].serial, 77);
  EXPECT_EQ(rebases[1].requestBase, 0x3F);
  EXPECT_EQ(rebases[1].responseBase, 0x3E);
}

// The fake's Tarn device answers the mode set-up only at the bases given.
void AnswerModeOnlyAt(aur::test::CFakeGateway &fake, std::vector<uint16_t> requestBases,
                      std::shared_ptr<std::vector<uint16_t>> asked)
{
  fake.SetHandler(aur::gw::kCodeMode, [requestBases, asked](const aur::test::GatewayRequest &r) {
    aur::test::GatewayReply reply;
    // The payload's first four bytes, most significant first. A shorter payload gives 0, which is
    // then recorded as base 0.
    const uint32_t word = r.payload.size() >= 4
                              ? (uint32_t(r.payload[0]) << 24) | (uint32_t(r.payload[1]) << 16) |
                                    (uint32_t(r.payload[2]) << 8) | r.payload[3]
                              : 0;
    // An 11-bit identifier sits in the top bits of the 29-bit identifier, hence the shift by 18.
    // Base 0x3F0 arrives as 0x0FC00000 and comes out as 0x3F0 again; the mask drops the flag bits
    // above it.
    const uint16_t base = static_cast<uint16_t>((word >> 18) & 0x7FF);
    // Recorded before the base is judged, so the list also shows the attempts that were refused,
    // in their order.
    asked->push_back(base);
    if (std::find(requestBases.begin(), requestBases.end(), base) == requestBases.end())
      reply.status = 0x0B;
    return reply;
  });
}

TEST_F(Modes, TarnOpenTriesTheDefaultTheWorkingAndTheAnnouncedBases)
{
  CDF_REQUIRE_FAKE(gateway);
  struct Case
  {
    const char *what;
    std::string reqbase, resbase;
    std::vector<uint16_t> answering;
    std::vector<uint16_t> tried;
    bool opens;
  };
  // The device in the second case answers at 0x700, but the announcement repeats the default. The
  // open therefore has nothing new to try and fails after two bases. In the third case the
  // announcement itself leads to 0x700.
  const Case cases[] = {
      {"the default answers", "0x3F0", "0x3E0", {0x3F0}, {0x3F0}, true},
      {"announced at the default: no third try", "0x3F0", "0x3E0", {0x700}, {0x3F0, 0x370}, false},
      {"announced elsewhere: the third try", "0x700", "0x780", {0x700}, {0x3F0, 0x370, 0x700}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto asked = std::make_shared<std::vector<uint16_t>>();
    AnswerModeOnlyAt(*gateway.Fake(), c.answering, asked);
    std::vector<std::string> txt = DefaultTxt();
    // Replaces entries by position, so this relies on DefaultTxt keeping the two bases at indexes
    // 4 and 5.
    txt[4] = "reqbase=" + c.reqbase;
    txt[5] = "resbase=" + c.resbase;
    aur::cdf::CTarnComms comms;
    const int32_t status = comms.Open(Location(txt), false);
    // Negative statuses are failures; zero and positive ones count as an open connection.
    EXPECT_EQ(status >= 0, c.opens) << std::hex << status;
    EXPECT_EQ(*asked, c.tried);
    if (c.opens) {
      EXPECT_TRUE(comms.Close());
    }
  }
}

// The limit belongs to the session's handler, not to a command. The first command uses it up with
// three failures, so the second gets one attempt and no retry.
TEST_F(Modes, TheNonInteractiveTarnLimitSpansTheSession)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSparseMemory memory(*gateway.Fake());
  gateway.Fake()->SetErrorFor(aur::gw::kCodeSet, 0x05);
  CTarnModeSession session(cstring("_aurik-gw-can._udp"), cstring("0B:1234:Bench"), 1, false, false);
  PointAt(session, Location());
  const std::vector<uint8_t> data = Pattern(16);
  auto write = [&](IErrorMgr *e, aur::cdf::CTarnModeConnection *c) {
    c->Write(e, data.data(), 16, 1, 0, nullptr, nullptr);
  };
  CBodyCommand<aur::cdf::ITarnModeCommand> first(write), second(write);
  session.Queue(&first);
  ASSERT_TRUE(first.WaitDoneFor(30s));
  EXPECT_EQ(first.attempts.load(), 3) << "retry, retry, give up";
  EXPECT_TRUE(first.IsFailed());
  EXPECT_TRUE(first.IsCancelled());
  session.Queue(&second);
  ASSERT_TRUE(second.WaitDoneFor(30s));
  EXPECT_EQ(second.attempts.load(), 1) << "the limit is spent for the session's life";
  // Three failures of the first command and one of the second make four texts. They are posted to
  // the main window, so they may arrive after the commands are done.
  ASSERT_TRUE(ui.Window().WaitForTexts(4, 5s));
  for (const std::wstring &text : ui.Window().Texts())
    EXPECT_EQ(text.rfind(L"Write operation failed: ", 0), 0u)
        << "status text: " << std::string(text.begin(), text.end());
}

TEST_F(Modes, AVerifyMismatchClosesTheWarningAndShowsTheWarningBox)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSparseMemory memory(*gateway.Fake());
  // Seed 3 here against seed 4 in the expected data: every byte differs, so the verify cannot pass
  // by chance.
  memory.Write(1, 0, Pattern(64, 3));
  gateway.Fake()->SetErrorFor(aur::gw::kCodeExamine, 0x05);
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  PointAt(session, Location());
  const std::vector<uint8_t> expected = Pattern(64, 4);
  std::vector<uint8_t> first(8);
  CBodyCommand<aur::cdf::ITarnModeCommand> verify([&](IErrorMgr *e, aur::cdf::CTarnModeConnection *c) {
    // While the read is refused its error is already queued, so the verify after it adds none of
    // its own, and the warning's text speaks of the read.
    c->Read(e, first.data(), 8, 1, 0, nullptr, nullptr);
    c->Verify(e, expected.data(), 64, 1, 0, nullptr, nullptr);
  });
  session.Queue(&verify);
  // The read fails while the fake refuses it: a communications failure, shown in the warning.
  ASSERT_TRUE(Eventually([&] { return warnings.Last() && warnings.Last()->IsShown(); }));
  auto warning = warnings.Last();
  ASSERT_TRUE(Eventually([&] { return !warning->Texts().empty(); }));
  EXPECT_EQ(warning->Texts().front().rfind(L"Read operation failed: ", 0), 0u);
  // From here on the retried read succeeds and the verify gets to compare. The mismatch is a worse
  // error than a failed read, so the handler changes from the warning to a box and gives up.
  gateway.Fake()->SetErrorFor(aur::gw::kCodeExamine, 0);
  HWND box = WaitForBox(L"Communications Error");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(aur::testing::MessageBoxText(box), L"Verify operation failed: Data mismatch.");
  EXPECT_TRUE(warning->IsClosed());
  EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDOK));
  ASSERT_TRUE(verify.WaitDoneFor(10s));
  EXPECT_TRUE(verify.IsFailed());
  EXPECT_TRUE(verify.IsCancelled());
}

TEST_F(Modes, TheInteractiveWarningFollowsDroppedAnswersUntilCancelled)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSparseMemory memory(*gateway.Fake());
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  PointAt(session, Location());
  // Every open request goes unanswered: the opens time out, attempt after attempt.
  gateway.Fake()->InjectFault({aur::test::GatewayFault::Drop, 1000, aur::gw::kCodeOpen});
  CBodyCommand<aur::cdf::ITarnModeCommand> command([](IErrorMgr *, aur::cdf::CTarnModeConnection *) {});
  session.Queue(&command);
  ASSERT_TRUE(Eventually([&] { return warnings.Last() && !warnings.Last()->Texts().empty(); }, 30s));
  auto warning = warnings.Last();
  EXPECT_EQ(warning->Texts().front(), L"Could not open connection: Timeout during connection attempt.");
  warning->Cancel();
  // The cancel takes effect at the next failure, so the wait has to leave room for an open attempt
  // that must first time out.
  ASSERT_TRUE(command.WaitDoneFor(30s));
  EXPECT_TRUE(command.IsFailed());
  EXPECT_TRUE(command.IsCancelled());
  // The connection never opened, so the body was not called; the command still ends as failed and
  // cancelled.
  EXPECT_EQ(command.attempts.load(), 0);
  EXPECT_TRUE(warning->IsClosed());
  EXPECT_EQ(warnings.Made().size(), 1u);
}

// A gateway that refuses a step answers at once; the session asks it again only a few times a
// second, with the warning up meanwhile and the repeated failure logged once.
TEST_F(Modes, RetriesOfARefusedStepArePacedAndLoggedOnce)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSparseMemory memory(*gateway.Fake());
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  GetAppContext()->SetLogMgr(log);
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  PointAt(session, Location());
  gateway.Fake()->SetErrorFor(aur::gw::kCodeExamine, 0x27);
  std::vector<uint8_t> buffer(16);
  CBodyCommand<aur::cdf::ITarnModeCommand> command([&](IErrorMgr *e, aur::cdf::CTarnModeConnection *c) {
    c->Read(e, buffer.data(), 16, 1, 0, nullptr, nullptr);
  });
  // Forgets what was asked earlier, so the requests counted at the end belong to this session.
  gateway.Fake()->ClearRequests();
  const auto started = std::chrono::steady_clock::now();
  session.Queue(&command);
  ASSERT_TRUE(Eventually([&] { return warnings.Last() && !warnings.Last()->Texts().empty(); }, 10s));
  // The warning stays up while the attempts go on.
  ASSERT_TRUE(Eventually([&] { return command.attempts.load() >= 4; }, 10s));
  // Gives a session that does not pace itself a full second in which to exceed the limit below,
  // and shows that the warning stays up over many repeats.
  std::this_thread::sleep_for(1000ms);
  EXPECT_FALSE(warnings.Last()->IsClosed());
  warnings.Last()->Cancel();
  ASSERT_TRUE(command.WaitDoneFor(10s));
  // Measured over the whole run instead of assumed, so a slow machine raises the limit too: 2.5
  // seconds allow 10 + 2 = 12 attempts.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int attempts = command.attempts.load();
  const size_t examines = Count(gateway.Fake()->Requests(), aur::gw::kCodeExamine);
  EXPECT_TRUE(command.IsFailed());
  // At most one attempt a retry interval (4 a second) over the test's run, with room for
  // rounding; unpaced, a refusal on loopback is asked for thousands of times a second.
  EXPECT_LE(attempts, static_cast<int>(seconds * 4) + 2) << "attempts in " << seconds << " s";
  // Also limits the requests within an attempt: pacing the attempts would be worth little if each
  // sent a burst of its own.
  EXPECT_LE(examines, static_cast<size_t>(attempts) * 4u);
  // The refusal is logged once, its repeats only counted.
  int32_t counts[3] = {};
  log->GetCounts(&counts[0], &counts[1], &counts[2]);
  EXPECT_LE(counts[2], 3) << "information lines for " << attempts << " attempts";
  gateway.Fake()->SetErrorFor(aur::gw::kCodeExamine, 0);
  // The session is still alive here, so the context lets go of the log manager before it is
  // released.
  GetAppContext()->SetLogMgr(nullptr);
  log->Release();
}

// --- Message stream

// Takes numbered records until it has enough.
class CCountingReceiver final : public aur::gw::IRxControl
{
public:
  explicit CCountingReceiver(uint32_t want) : m_want(want) {}
  // Compares with "at least" because the count grows by whole batches and may step over the number
  // wanted.
  bool IsStopRequested() override { return received.load() >= m_want; }
  void OnRx(const can_msg *records, uint32_t count) override
  {
    for (uint32_t i = 0; i < count; ++i) {
      // After a gap the expectation restarts from the record just seen, so one gap counts once: 5,
      // 6, 9, 10 gives a single error, at 9.
      if (records[i].timestamp != expected)
        ++outOfOrder;
      expected = records[i].timestamp + 1;
    }
    // Added after the loop, so once the count reaches the number wanted, the order of all those
    // records has been checked.
    received += count;
  }
  bool Continue() override { return true; }
  std::atomic<uint32_t> received{0};
  // Not atomic, as only OnRx uses it; the test reads the two counters instead.
  uint32_t expected = 0;
  std::atomic<uint32_t> outOfOrder{0};

private:
  uint32_t m_want;
};

// Ends the stream after a number of batches, whatever they hold.
class CBatchReceiver final : public aur::gw::IRxControl
{
public:
  explicit CBatchReceiver(uint32_t want) : m_want(want) {}
  bool IsStopRequested() override { return batches.load() >= m_want; }
  // Empty batches count as well, so a quiet bus also brings the stream to its end.
  void OnRx(const can_msg *, uint32_t) override { ++batches; }
  bool Continue() override { return true; }
  std::atomic<uint32_t> batches{0};

private:
  uint32_t m_want;
};

// Needs only a gateway that answers a stream on its bus, with empty batches while it is quiet:
// runs against any gateway.
TEST_F(Modes, AReadStreamsUntilItsReceiverStopsIt)
{
  std::unique_ptr<aur::test::CSimCanBus> bus;
  if (gateway.Fake()) {
    bus = std::make_unique<aur::test::CSimCanBus>(*gateway.Fake());
    // Nothing is produced on this bus, so the fake must answer with empty batches; otherwise the
    // receiver would have nothing to count.
    bus->SetIdleAnswers(true);
  }
  CMsgStreamModeSession session(L"Busprobe", cstring("G"), 0, 0xFFFFFFFF, 0, 1, false);
  PointAt(session, Location());
  CBatchReceiver receiver(5);
  aur::cdf::CRead read(&receiver, nullptr, 20);
  session.Queue(&read);
  ASSERT_TRUE(read.WaitDoneFor(30s));
  EXPECT_FALSE(read.IsFailed());
  // Exactly five: the receiver is asked after each batch, and none may be delivered once it wants
  // to stop.
  EXPECT_EQ(receiver.batches.load(), 5u);
}

TEST_F(Modes, TheStreamDeliversNumberedRecordsThroughRead)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSimCanBus bus(*gateway.Fake());
  // 10000 records are 250 full batches of 40, so the receiver can stop on exactly the number it
  // wants.
  bus.SetStreamBatch(40);
  CMsgStreamModeSession session(L"Busprobe", cstring("G"), 0, 0xFFFFFFFF, 0, 1, false);
  PointAt(session, Location());
  CCountingReceiver receiver(10000);
  aur::cdf::CRead read(&receiver, nullptr, 100);
  // The receiver is asked at each packet: the packets after the last it wants end the stream.
  bus.Produce(0, 10000 + 80);
  session.Queue(&read);
  ASSERT_TRUE(read.WaitDoneFor(30s));
  EXPECT_FALSE(read.IsFailed());
  EXPECT_EQ(receiver.received.load(), 10000u);
  // The records are numbered from 0, where the receiver's expectation starts, so a lost, doubled
  // or swapped record would show up here.
  EXPECT_EQ(receiver.outOfOrder.load(), 0u);
  const std::vector<uint8_t> mode = gateway.Fake()->LastMode();
  ASSERT_GE(mode.size(), 8u);
  EXPECT_EQ(mode[0] & 0x80, 0x80) << "29-bit filter id as the program gave it";
}

TEST_F(Modes, TheStreamOpenJudgesTheGatewaysVersion)
{
  CDF_REQUIRE_FAKE(gateway);
  struct Case
  {
    uint8_t major;
    const wchar_t *box;
    bool streams;
  };
  // Major version 4 is refused after the box, 5 and 6 stream once the box is answered, and 7
  // streams without one.
  const Case cases[] = {
      {4,
       L"The selected gateway is running an incompatible version.\nBusprobe can not be used with this "
       L"gateway.",
       false},
      {5, L"The selected gateway is running an old version.\nBusprobe may not be reliable with this gateway.",
       true},
      {6, L"The selected gateway is running an old version.\nBusprobe may not be reliable with this gateway.",
       true},
      {7, nullptr, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.major));
    gateway.Fake()->SetVersion(c.major, 0);
    aur::test::CSimCanBus bus(*gateway.Fake());
    bus.SetStreamBatch(10);
    CMsgStreamModeSession session(L"Busprobe", cstring("G"), 0, 0xFFFFFFFF, 0, 1, false);
    PointAt(session, Location());
    CCountingReceiver receiver(10);
    aur::cdf::CRead read(&receiver, nullptr, 100);
    bus.Produce(0, 30);
    session.Queue(&read);
    if (c.box) {
      // The open waits in this box, so the read cannot go on or finish before the button is
      // pressed.
      HWND box = WaitForBox(L"Gateway Version Check");
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(aur::testing::MessageBoxText(box), c.box);
      EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDOK));
    }
    ASSERT_TRUE(read.WaitDoneFor(20s));
    EXPECT_FALSE(read.IsFailed()) << "an incompatible gateway queues no error";
    // Compares two truth values: the ten records must have arrived for versions that stream, and
    // must not have for version 4, whose read ends without data and without an error.
    EXPECT_EQ(receiver.received.load() == 10u, c.streams);
    EXPECT_TRUE(ui.Window().Texts().empty()) << "nothing for the status bar";
  }
}

// Unlike the Tarn session with its limit, this one never gives up by itself. Each failed attempt
// posts its text, even when it repeats the one before.
TEST_F(Modes, TheStreamRetriesWithoutEndShowingEachErrorUntilCancelled)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSimCanBus bus(*gateway.Fake());
  gateway.Fake()->SetErrorFor(aur::gw::kCodeReceive, 0x05);
  CMsgStreamModeSession session(L"Busprobe", cstring("G"), 0, 0xFFFFFFFF, 0, 1, false);
  PointAt(session, Location());
  CCountingReceiver receiver(10);
  aur::cdf::CRead read(&receiver, nullptr, 100);
  session.Queue(&read);
  ASSERT_TRUE(ui.Window().WaitForTexts(5, 20s)) << "each failure reaches the status bar";
  for (const std::wstring &text : ui.Window().Texts())
    EXPECT_EQ(text.rfind(L"Communications failed: ", 0), 0u);
  EXPECT_FALSE(read.IsDone());
  // Cancelling the command is what ends the retries. It still counts as failed, since no attempt
  // succeeded.
  read.SetCancelled(true);
  ASSERT_TRUE(read.WaitDoneFor(10s));
  EXPECT_TRUE(read.IsFailed());
}

// --- Message mode

TEST_F(Modes, MessageModeCatchesTheAnswersToItsOwnTransmit)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSimCanBus bus(*gateway.Fake());
  // Answers each frame with the next standard identifier, as 1 << 18 is a step of one there: 0x100
  // is answered from 0x101. The timestamp carries the first data byte, so each answer can be
  // matched to its frame.
  bus.SetDevice([](const aur::test::SimFrame &f) {
    aur::test::SimFrame answer = f;
    answer.id = f.id + (1u << 18);
    answer.timestamp = 500 + f.data[0];
    return std::vector<aur::test::SimFrame>{answer};
  });
  CMsgModeSession session(cstring("Bench"), cstring("G"), 0, 0, 0, 1, true);
  PointAt(session, Location());
  can_msg sent[3] = {};
  for (int i = 0; i < 3; ++i) {
    sent[i].id = aur::gw::StandardIdWord(0x100);
    sent[i].length = 1;
    sent[i].data[0] = static_cast<uint8_t>(i);
  }
  can_msg received[8] = {};
  uint32_t count = 3;
  uint32_t second = 2;
  can_msg other[2] = {};
  std::vector<int32_t> codes;
  CBodyCommand<aur::cdf::IMsgModeCommand> command([&](IErrorMgr *e, aur::cdf::CMsgModeConnection *c) {
    // Rx uses the count both as the room available and as the number received, so it is set again
    // for each attempt.
    count = 3;
    // Started before the transmit, so the receive is already listening when the answers come. The
    // last argument lets the call return with the receive still pending.
    c->Rx(e, received, &count, 200, true);
    EXPECT_TRUE(c->IsReceivePending());
    // A second receive while one is pending is refused with a severity 1 error and must not
    // disturb the first.
    c->Rx(e, other, &second, 200, true);
    if (IError *busy = e->GetLatestError()) {
      codes.push_back(busy->GetCode());
      EXPECT_EQ(busy->GetSeverity(), 1);
    }
    // A queued error would make the transmit below do nothing and would end the command as failed,
    // so the expected one is removed first.
    e->ClearErrors();
    uint32_t n = 3;
    c->Tx(e, sent, &n);
    EXPECT_EQ(n, 3u);
    // Ends the pending receive; from here on the records and their count may be read.
    c->RxWait(e);
    EXPECT_FALSE(c->IsReceivePending());
  });
  session.Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(20s));
  EXPECT_FALSE(command.IsFailed());
  // One single code also shows that the body ran once, as a retry would have added another.
  EXPECT_EQ(codes, std::vector<int32_t>{10732});
  ASSERT_EQ(count, 3u);
  // Copies: the packed record's fields may not be bound to references.
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t timestamp = received[i].timestamp, id = received[i].id;
    EXPECT_EQ(timestamp, 500 + i);
    EXPECT_EQ(id, aur::gw::StandardIdWord(0x101));
  }
  const uint32_t beyond = received[3].id;
  EXPECT_EQ(beyond, 0u) << "nothing beyond what was asked for";
}

TEST_F(Modes, ClosingTheMessageConnectionWaitsForARunningReceive)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSimCanBus bus(*gateway.Fake());
  CErrMgr errors;
  auto connection = std::make_unique<aur::cdf::CMsgModeConnection>();
  connection->Open(&errors, Location(), 0, 0, 0, 1, true);
  ASSERT_FALSE(errors.HasErrors());
  ASSERT_TRUE(connection->IsOpen());
  can_msg records[4] = {};
  uint32_t count = 4;
  // No device answers on this bus, so the receive stays pending for its full 250 ms unless
  // something ends it early.
  connection->Rx(&errors, records, &count, 250, true);
  const auto start = std::chrono::steady_clock::now();
  connection->Close();
  // The limit lies below the 250 ms of the receive, since part of that time may have passed before
  // the clock was read. A close that did not wait would return at once, while the receive could
  // still write into the local records.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "the receive's own wait ran out first";
  EXPECT_FALSE(connection->IsOpen());
  connection->RxWait(&errors);
  EXPECT_FALSE(errors.HasErrors()) << "nothing pending after the close";
}

TEST_F(Modes, MessageOpenFailureOpensNoTransmitAdapter)
{
  CDF_REQUIRE_FAKE(gateway);
  // The mode set-up is refused, so the open fails after the gateway has been reached but before
  // the connection is usable.
  gateway.Fake()->SetErrorFor(aur::gw::kCodeMode, 0x0B);
  CErrMgr errors;
  aur::cdf::CMsgModeConnection connection;
  connection.Open(&errors, Location(), 0, 0, 0, 1, true);
  EXPECT_FALSE(connection.IsOpen());
  // The transmit side must not be left behind half open: after a failed open there is no adapter
  // for it.
  EXPECT_EQ(connection.GetTransmitAdapter(), nullptr);
  ASSERT_EQ(errors.GetErrorCount(), 1u);
  EXPECT_EQ(errors.GetLatestError()->GetCode(), 10715);
  // Nothing more while the error is queued, and nothing on a closed connection.
  uint32_t n = 1;
  can_msg record{};
  connection.Tx(&errors, &record, &n);
  connection.Rx(&errors, &record, &n, 0, false);
  EXPECT_EQ(errors.GetErrorCount(), 1u);
}

// --- Small device

// Needs only a small device on the gateway's bus: runs against any gateway that has one.
TEST_F(Modes, SmallDeviceTransfersInChunksAndDescribesItsIdentifiers)
{
  std::unique_ptr<aur::test::CSimCanBus> bus;
  std::unique_ptr<aur::test::CSimSmallDevice> device;
  // The fake's device is placed at 0x500; any other gateway says where its small device is.
  const uint16_t base = gateway.Fake() ? 0x500 : gateway.Bases().small;
  if (gateway.Fake()) {
    bus = std::make_unique<aur::test::CSimCanBus>(*gateway.Fake());
    device = std::make_unique<aur::test::CSimSmallDevice>(*bus, base);
  }
  CSmallDeviceModeSession session(cstring("G"), 0, base, 3000, 1, false, true);
  PointAt(session, Location());
  wchar_t described[64];
  // The two identifiers are the base plus 2 and plus 3, so 0x500 is described as 0x502 and 0x503.
  std::swprintf(described, 64, L"CAN small device (0x%03X, 0x%03X) via G", base + 2, base + 3);
  EXPECT_EQ(session.Description(), described);
  const std::vector<uint8_t> data = Pattern(300);
  std::vector<uint8_t> back(300);
  CBodyCommand<aur::cdf::ISmallDeviceModeCommand> command(
      [&](IErrorMgr *e, aur::cdf::CConnectionImpl<aur::cdf::CSmallDeviceComms> *c) {
        c->Write(e, data.data(), 300, 1, 0x100, nullptr, nullptr);
        c->Read(e, back.data(), 300, 1, 0x100, nullptr, nullptr);
        c->Verify(e, data.data(), 300, 1, 0x100, nullptr, nullptr);
      });
  session.Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(30s));
  EXPECT_FALSE(command.IsFailed());
  EXPECT_EQ(back, data);
  if (device) {
    EXPECT_EQ(device->Memory(1, 0x100, 300), data);
    std::vector<int> writes;
    // The write comes first in the body, so the first request's operation is that of a write, and
    // comparing with it picks out the writes. 300 bytes go out as 128 + 128 + 44.
    for (const auto &r : device->Requests())
      if (r.operation == device->Requests().front().operation)
        writes.push_back(r.length);
    EXPECT_EQ(writes, (std::vector<int>{128, 128, 44}));
  }

  // The description is built from the current base address, so it follows a change made after the
  // session has run.
  session.SetBaseAddress(0x600);
  EXPECT_EQ(session.Description(), L"CAN small device (0x602, 0x603) via G");
  session.SetBaseAddress(0xFFE);
  // 0xFFE + 2 is 0x1000: the sum is not cut to three digits, as the format's width is only a
  // minimum.
  EXPECT_EQ(session.Description(), L"CAN small device (0x1000, 0x1001) via G");
}

TEST_F(Modes, SmallDeviceRefusesAnAddressBeyondItsRange)
{
  CDF_REQUIRE_FAKE(gateway);
  aur::test::CSimCanBus bus(*gateway.Fake());
  aur::test::CSimSmallDevice device(bus, 0x500);
  CErrMgr errors;
  aur::cdf::CConnectionImpl<aur::cdf::CSmallDeviceComms> connection;
  connection.Open(&errors, Location(), 0, 0x500, 3000, 1, true);
  ASSERT_TRUE(connection.IsOpen());
  uint8_t byte = 0;
  // 0x1000000 is the first address that needs more than 24 bits. It is refused with an error
  // instead of being cut to address 0, which would write to the wrong place.
  connection.Write(&errors, &byte, 1, 1, 0x1000000, nullptr, nullptr);
  ASSERT_EQ(errors.GetErrorCount(), 1u);
  EXPECT_EQ(errors.GetLatestError()->GetText(), L"Write operation failed: GW/Protocol error: 0x57.");
  connection.Close();
}

// --- Texts

TEST(StatusTexts, ComeFromTheMessageTableElseAsAProtocolError)
{
  EXPECT_EQ(aur::cdf::StatusText(0), L"");
  // Also a success status, with a meaning of its own, and like 0 it yields no text.
  EXPECT_EQ(aur::cdf::StatusText(aur::gw::GW_S_OLD_GATEWAY), L"");
  EXPECT_EQ(aur::cdf::StatusText(aur::gw::GW_E_CONNECT_TIMEOUT), L"Timeout during connection attempt");
  // The system's code for an invalid argument has no text in the table, so its low part, 0x57, is
  // shown as a number. The refused address of the small device reads the same way.
  EXPECT_EQ(aur::cdf::StatusText(static_cast<int32_t>(0x80070057u)), L"GW/Protocol error: 0x57");
  EXPECT_EQ(aur::cdf::StatusText(aur::gw::GatewayError(0x23)), L"GW/Protocol error: 0x23");
}

TEST(StatusTexts, OnlyTheFirstErrorOfAnAttemptIsQueued)
{
  // Stands in for a protocol object whose last call failed: it does no communication and just
  // carries the status given.
  struct Failing : aur::cdf::CGetLastErrorSupport<aur::gw::CTarnProtocol>
  {
    explicit Failing(int32_t status) { m_status = status; }
  };
  CErrMgr errors;
  aur::cdf::AddLastError(Failing(aur::gw::GW_E_TIMEOUT), &errors, 0, 10717);
  // The queue already holds the timeout, so this later error is dropped. The first one names the
  // cause; what follows in the same attempt is mostly its consequence.
  aur::cdf::ReportCommsError(Failing(aur::gw::GW_E_CRC), &errors, 0, 10716);
  ASSERT_EQ(errors.GetErrorCount(), 1u);
  EXPECT_EQ(errors.GetLatestError()->GetText(), L"Read operation failed: Timeout.");
  EXPECT_EQ(errors.GetLatestError()->GetCode(), 10717);
}

} // namespace
