/*
 * Drives CTarnProtocol against a fake gateway and checks both ends: the status and counts the
 * caller gets, and the requests the gateway recorded. The fixture puts a sparse memory behind the
 * fake, so a test can write through the protocol and inspect the bytes directly, or plant bytes
 * and faults and see how Examine copes. Where a test changes the fake's version, it does so before
 * Open. The request codes used are 0 open, 1 close, 3 set, 4 examine, 6 mode and 10 for SetResp.
 */
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "gw/packet.h"
#include "gw/status.h"
#include "gw/tarn_protocol.h"
#include "protocol_fixture.h"
#include "tests/support/sparse_memory.h"

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <winerror.h>

namespace {

using namespace aur::gw;
using aur::test::CSparseMemory;

constexpr uint8_t kSpace = 2;
constexpr uint32_t kAddress = 0x00200000;

// Records where and what the progress reporter delivered.
class RecordingSink : public IGWProgress
{
public:
  void GetPosition(uint32_t *) override {}
  void SetPosition(uint32_t position) override
  {
    std::lock_guard guard(m_lock);
    last = position;
    thread = std::this_thread::get_id();
    m_changed.notify_all();
  }
  bool WaitFor(uint32_t position)
  {
    std::unique_lock guard(m_lock);
    // The predicate is tested before sleeping, so a position delivered earlier is found too. It
    // compares with the latest position, so wait for a final total, not a passing step.
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return last == position; });
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  uint32_t last = 0;
  std::thread::id thread;
};

// Gives a test a new, unopened protocol object. Tests that use m_fake or m_memory start with
// REQUIRE_FAKE_GATEWAY, because both pointers stay null without a fake.
class TarnProtocol : public aur::gw::test::FakeGatewayTest
{
protected:
  void SetUp() override
  {
    FakeGatewayTest::SetUp();
    if (m_fake)
      m_memory = std::make_unique<CSparseMemory>(*m_fake);
    m_tarn = std::make_unique<CTarnProtocol>(m_transport);
  }

  // Rate 1 and prefix 1 are fixed here. The prefix makes Open send a mode request, which the test
  // of a refused mode request depends on.
  int32_t Open(bool payloadCrc = true, uint16_t setSize = 256, uint16_t examineSize = 256,
               uint8_t overlap = 2)
  {
    return m_tarn->Open(m_bases.request, m_bases.response, 0, setSize, examineSize, overlap, 1, 0, 5, 1,
                        payloadCrc);
  }

  static std::vector<uint8_t> RandomBytes(size_t n)
  {
    // The fixed seed gives the same bytes in each call, so a failed comparison can be repeated.
    std::mt19937 random(1234);
    std::vector<uint8_t> bytes(n);
    for (auto &b : bytes)
      b = static_cast<uint8_t>(random());
    return bytes;
  }

  std::unique_ptr<CSparseMemory> m_memory;
  std::unique_ptr<CTarnProtocol> m_tarn;
};

TEST_F(TarnProtocol, WritesInChunksWithinTheOverlapAndReadsBackWithProgressOnItsOwnThread)
{
  REQUIRE_FAKE_GATEWAY();
  ASSERT_EQ(Open(), 0);
  m_fake->ClearRequests();
  const auto source = RandomBytes(1000);
  RecordingSink sink;
  uint32_t done = 0;
  EXPECT_EQ(m_tarn->Set(source.data(), 1000, kSpace, kAddress, &done, &sink), 0);
  EXPECT_EQ(done, 1000u);
  EXPECT_LE(m_transport->maxOutstanding.load(), 2);
  EXPECT_EQ(m_transport->maxOutstanding.load(), 2) << "the window was never used";
  const auto sets = RequestsOf(3);
  ASSERT_EQ(sets.size(), 4u);
  // 1000 bytes in chunks of 256 leave 1000 - 768 = 232 for the fourth, which starts at offset 768.
  const uint16_t lengths[] = {256, 256, 256, 232};
  for (size_t i = 0; i < 4; ++i) {
    // A set's payload holds the big-endian address in bytes 0 to 3, the length in 4 and 5, the
    // space in 6 and the options in 7.
    EXPECT_EQ(ReadBE32(sets[i].payload.data()), kAddress + 256 * i);
    EXPECT_EQ(ReadBE16(sets[i].payload.data() + 4), lengths[i]);
    EXPECT_EQ(sets[i].payload[6], kSpace);
  }
  // Progress may lag behind the return of Set, so the test waits for the final position. The wait
  // also makes the unlocked read of sink.thread below well ordered.
  EXPECT_TRUE(sink.WaitFor(1000));
  EXPECT_NE(sink.thread, std::this_thread::get_id());
  EXPECT_EQ(m_memory->Read(kSpace, kAddress, 1000), source);

  std::vector<uint8_t> back(1000);
  done = 0;
  EXPECT_EQ(m_tarn->Examine(back.data(), 1000, kSpace, kAddress, &done, nullptr), 0);
  EXPECT_EQ(done, 1000u);
  EXPECT_EQ(back, source);
}

TEST_F(TarnProtocol, DataCrcFollowsVersionAndOptions)
{
  REQUIRE_FAKE_GATEWAY();
  struct Case
  {
    uint8_t major;
    bool payloadCrc;
    uint8_t optionsByte;
    // Major 4 sends the data CRC even when the caller declines it, and the options byte stays 0.
    // In the cases for 5 and 7, declining it sets the byte to 1 and drops the CRC.
    bool crc;
  } cases[] = {{4, false, 0, true}, {5, false, 1, false}, {7, false, 1, false}, {7, true, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "major " << int(c.major) << " payload CRC " << c.payloadCrc);
    m_fake->SetVersion(c.major, 3);
    m_tarn = std::make_unique<CTarnProtocol>(m_transport);
    ASSERT_GE(Open(c.payloadCrc), 0);
    m_fake->ClearRequests();
    const auto source = RandomBytes(300);
    EXPECT_EQ(m_tarn->Set(source.data(), 300, kSpace, kAddress, nullptr, nullptr), 0);
    std::vector<uint8_t> back(300);
    EXPECT_EQ(m_tarn->Examine(back.data(), 300, kSpace, kAddress, nullptr, nullptr), 0);
    EXPECT_EQ(back, source);
    for (const auto &r : m_fake->Requests()) {
      if (r.code != 3 && r.code != 4)
        continue;
      EXPECT_EQ(r.payload[7], c.optionsByte);
      if (r.code == 3) {
        EXPECT_EQ(r.dataCrcPresent, c.crc);
      }
    }
    m_tarn->Close();
  }
}

// Reopens one object with the choice off, on and off again, so a value left over from the previous
// open would show in either direction.
TEST_F(TarnProtocol, EachOpenKeepsItsOwnPayloadCrcChoice)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetVersion(7, 3);
  for (const bool payloadCrc : {false, true, false}) {
    SCOPED_TRACE(testing::Message() << "payload CRC " << payloadCrc);
    ASSERT_EQ(Open(payloadCrc), 0);
    m_fake->ClearRequests();
    const auto source = RandomBytes(100);
    EXPECT_EQ(m_tarn->Set(source.data(), 100, kSpace, kAddress, nullptr, nullptr), 0);
    const auto sets = RequestsOf(3);
    ASSERT_FALSE(sets.empty());
    for (const auto &r : sets) {
      EXPECT_EQ(r.payload[7], payloadCrc ? 0 : 1);
      EXPECT_EQ(r.dataCrcPresent, payloadCrc);
    }
    EXPECT_EQ(m_tarn->Close(), 0);
  }
}

TEST_F(TarnProtocol, ARefusedModeRequestClosesTheConversationAndIsTheAnswer)
{
  REQUIRE_FAKE_GATEWAY();
  // The mode request is refused after the gateway has accepted the open, so Open must send a
  // close, yet return the mode error and not the outcome of that close.
  m_fake->SetErrorFor(6, 0x11);
  EXPECT_EQ(Open(), GatewayError(0x11));
  EXPECT_FALSE(m_tarn->IsOpened());
  EXPECT_EQ(RequestsOf(1).size(), 1u) << "the close request";
}

TEST_F(TarnProtocol, EraseAndRebaseReachTheDevice)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetVersion(7, 9);
  ASSERT_EQ(Open(), 0);
  m_memory->Write(kSpace, kAddress, std::vector<uint8_t>(64, 0x11));
  uint32_t result = 0;
  // Erases offsets 16 to 47 of the 64 bytes. Offsets 15 and 48 must keep 0x11, which catches a
  // range off by one at either end.
  EXPECT_EQ(m_tarn->Erase(kSpace, kAddress + 16, 32, 5000, &result), 0);
  EXPECT_EQ(result, 32u);
  EXPECT_TRUE(m_memory->IsErased(kSpace, kAddress + 16, 32));
  EXPECT_EQ(m_memory->Read(kSpace, kAddress + 15, 1)[0], 0x11);
  EXPECT_EQ(m_memory->Read(kSpace, kAddress + 48, 1)[0], 0x11);
  EXPECT_EQ(m_tarn->Erase(kSpace, kAddress, 16, 5000, nullptr), 0);
  EXPECT_TRUE(m_memory->IsErased(kSpace, kAddress, 16));

  EXPECT_EQ(m_tarn->Rebase(0x42, 0x1234, 0x61, 0x59, 1000, 3), 0);
  const auto rebases = m_memory->Rebases();
  ASSERT_EQ(rebases.size(), 1u);
  // The 9 isn't an argument of Rebase; it is the minor version given to the fake before Open.
  EXPECT_EQ(rebases[0].minor, 9);
  EXPECT_EQ(rebases[0].deviceType, 0x42);
  EXPECT_EQ(rebases[0].serial, 0x1234);
  EXPECT_EQ(rebases[0].requestBase, 0x61);
  EXPECT_EQ(rebases[0].responseBase, 0x59);
}

TEST_F(TarnProtocol, AnswersLongerThanAskedNeverOverrunTheBuffer)
{
  REQUIRE_FAKE_GATEWAY();
  ASSERT_EQ(Open(), 0);
  m_memory->Write(kSpace, kAddress, RandomBytes(600));
  // A negative shortfall lengthens the answers: chunks of 256 and 44 bytes come back as 260 and
  // 48. The second would run four bytes past the 300, into the 0xA5 guard bytes.
  m_memory->SetExamineShortfall(-4);
  std::vector<uint8_t> buffer(300 + 16, 0xA5);
  uint32_t done = 77;
  EXPECT_EQ(m_tarn->Examine(buffer.data(), 300, kSpace, kAddress, &done, nullptr), GW_E_BAD_PACKET);
  EXPECT_EQ(done, 77u) << "a failed examine reports nothing";
  for (size_t i = 300; i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], 0xA5) << "byte " << i << " past the buffer was written";
}

TEST_F(TarnProtocol, AShortAnswerEndsTheExamineWithTheBytesRead)
{
  REQUIRE_FAKE_GATEWAY();
  // With one request at a time, the first answer brings 90 of its 100 bytes and ends the examine;
  // neither the missing 10 nor the next chunk is fetched.
  ASSERT_EQ(Open(true, 256, 100, 1), 0);
  m_memory->Write(kSpace, kAddress, RandomBytes(300));
  m_memory->SetExamineShortfall(10);
  std::vector<uint8_t> buffer(300);
  uint32_t done = 0;
  EXPECT_EQ(m_tarn->Examine(buffer.data(), 300, kSpace, kAddress, &done, nullptr), GW_S_SHORT_READ);
  EXPECT_EQ(done, 90u);
}

TEST_F(TarnProtocol, AnExamineRecoversFromOneCorruptedAnswerWithAnyOverlap)
{
  REQUIRE_FAKE_GATEWAY();
  using aur::test::GatewayFault;
  struct Case
  {
    uint8_t overlap;
    bool payloadCrc;
    GatewayFault fault;
  };
  const auto source = RandomBytes(8192);
  m_memory->Write(kSpace, kAddress, source);
  for (const Case c :
       {Case{4, false, GatewayFault::CorruptHeaderCrc}, Case{8, false, GatewayFault::CorruptHeaderCrc},
        Case{4, true, GatewayFault::CorruptDataCrc}, Case{8, true, GatewayFault::CorruptDataCrc},
        Case{8, false, GatewayFault::Duplicate}}) {
    SCOPED_TRACE(testing::Message() << "overlap " << int(c.overlap) << " crc " << c.payloadCrc << " fault "
                                    << int(c.fault));
    m_tarn = std::make_unique<CTarnProtocol>(m_transport);
    ASSERT_EQ(Open(c.payloadCrc, 256, 256, c.overlap), 0);
    // The fault hits one answer to code 4, an examine. 8192 bytes make 32 chunks of 256, so others
    // are in flight around the damaged one and the data must still end up complete and in order.
    m_fake->InjectFault({c.fault, 1, 4});
    std::vector<uint8_t> back(8192);
    uint32_t done = 0;
    EXPECT_EQ(m_tarn->Examine(back.data(), 8192, kSpace, kAddress, &done, nullptr), 0);
    EXPECT_EQ(done, 8192u);
    EXPECT_EQ(back, source);
    EXPECT_EQ(m_tarn->Close(), 0);
  }
}

TEST_F(TarnProtocol, AShortAnswerAmongManyInFlightStillEndsAsAShortRead)
{
  REQUIRE_FAKE_GATEWAY();
  // Several of the ten chunks are in flight when the first answer proves short. Later answers may
  // bring bytes too, but those lie beyond the gap at offset 90, so the count is 90 and not, say, 4
  // x 90 = 360.
  for (const uint8_t overlap : {4, 8}) {
    m_tarn = std::make_unique<CTarnProtocol>(m_transport);
    ASSERT_EQ(Open(false, 256, 100, overlap), 0);
    m_memory->Write(kSpace, kAddress, RandomBytes(1000));
    m_memory->SetExamineShortfall(10);
    std::vector<uint8_t> buffer(1000);
    uint32_t done = 0;
    EXPECT_EQ(m_tarn->Examine(buffer.data(), 1000, kSpace, kAddress, &done, nullptr), GW_S_SHORT_READ)
        << "overlap " << int(overlap);
    EXPECT_EQ(done, 90u);
    m_memory->SetExamineShortfall(0);
    m_tarn->Close();
  }
}

// Needs nothing of the fake: runs against any gateway with memory behind it.
TEST_F(TarnProtocol, MemoryRoundTripsWithEachChunkSizeAndOverlap)
{
  const auto source = RandomBytes(3000);
  // 3000 is no multiple of these sizes, so the last chunk is partial: 56 bytes for 64, 184 for 256
  // and 952 for 1024.
  for (const uint16_t chunk : {64, 256, 1024})
    for (const uint8_t overlap : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << " overlap " << int(overlap));
      m_tarn = std::make_unique<CTarnProtocol>(m_transport);
      ASSERT_GE(Open(true, chunk, chunk, overlap), 0);
      // Rounds write the same bytes, so the start differs from the round before, for instance +512
      // for 64 x 8 and then +256 for 256 x 1. Leftovers then can't pass for a new write.
      const uint32_t address = kAddress + chunk * overlap;
      uint32_t done = 0;
      ASSERT_EQ(m_tarn->Set(source.data(), 3000, kSpace, address, &done, nullptr), 0);
      EXPECT_EQ(done, 3000u);
      std::vector<uint8_t> back(3000);
      done = 0;
      ASSERT_EQ(m_tarn->Examine(back.data(), 3000, kSpace, address, &done, nullptr), 0);
      EXPECT_EQ(done, 3000u);
      EXPECT_EQ(back, source);
      EXPECT_EQ(m_tarn->Close(), 0);
    }
}

TEST_F(TarnProtocol, ACloseWhoseAnswerIsLostEndsTheSessionAndSaysSoInTheLog)
{
  REQUIRE_FAKE_GATEWAY();
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  GetAppContext()->SetLogMgr(log);
  ASSERT_EQ(Open(), 0);
  // Loses the answer to one close request. The caller is finished with the session either way, so
  // Close still returns 0 and the loss appears as a warning, the second of the three counts.
  m_fake->InjectFault({aur::test::GatewayFault::Drop, 1, aur::gw::kCodeClose});
  EXPECT_EQ(m_tarn->Close(), 0);
  int32_t counts[3] = {};
  log->GetCounts(&counts[0], &counts[1], &counts[2]);
  EXPECT_EQ(counts[1], 1) << "one warning for the unanswered close";
  // The session is over: a second close sends nothing.
  m_fake->ClearRequests();
  EXPECT_EQ(m_tarn->Close(), 0);
  EXPECT_TRUE(RequestsOf(aur::gw::kCodeClose).empty());
  // An answered close logs nothing.
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(m_tarn->Close(), 0);
  log->GetCounts(&counts[0], &counts[1], &counts[2]);
  EXPECT_EQ(counts[1], 1);
  GetAppContext()->SetLogMgr(nullptr);
  log->Release();
}

TEST_F(TarnProtocol, AChunkLimitOfZeroEndsWithAnErrorAndSendsNothing)
{
  REQUIRE_FAKE_GATEWAY();
  // Open accepts limits of 0, and the refusal comes from Set and Examine. Chunks of 0 bytes would
  // make no headway through the 10 asked for.
  ASSERT_EQ(Open(true, 0, 0, 2), 0);
  m_fake->ClearRequests();
  const auto source = RandomBytes(10);
  std::vector<uint8_t> buffer(10);
  EXPECT_EQ(m_tarn->Set(source.data(), 10, kSpace, kAddress, nullptr, nullptr),
            static_cast<int32_t>(E_INVALIDARG));
  EXPECT_EQ(m_tarn->Examine(buffer.data(), 10, kSpace, kAddress, nullptr, nullptr),
            static_cast<int32_t>(E_INVALIDARG));
  EXPECT_TRUE(RequestsOf(3).empty());
  EXPECT_TRUE(RequestsOf(4).empty());
}

TEST_F(TarnProtocol, OpensOldGatewaysWithTheirLimits)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetVersion(6, 0);
  m_fake->SetShortOpenOnly(true);
  // One call makes two open requests: the first is answered with error 0x23, and the second uses
  // the short form. The mode request still follows, as prefix 1 asks for it.
  EXPECT_EQ(m_tarn->Open(0x600, 0x580, 0, 64, 64, 1, 9, 0, 5, 1, false), GW_S_OLD_GATEWAY);
  EXPECT_TRUE(m_tarn->IsOpened());
  const auto opens = RequestsOf(0);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1].length, 5) << "the short open follows error 0x23";
  const auto mode = m_fake->LastMode();
  ASSERT_FALSE(mode.empty());
  EXPECT_EQ(m_tarn->Close(), 0);
  EXPECT_FALSE(m_tarn->IsOpened());

  CTarnProtocol never(m_transport);
  m_fake->ClearRequests();
  EXPECT_EQ(never.Close(), 0);
  EXPECT_TRUE(m_fake->Requests().empty());
}

TEST_F(TarnProtocol, TheModeRequestCarriesAKnownRateAndGoesOnlyWithPrefixOne)
{
  REQUIRE_FAKE_GATEWAY();
  struct Case
  {
    uint8_t prefix;
    uint8_t rate;
    int sentRate; // -1: no mode request
  };
  // Rate 5 is sent as it is, while 6, 9 and 255 go out as 0 instead of failing the open. Prefixes
  // 0 and 2 open successfully without a mode request.
  for (const Case c : {Case{1, 0, 0}, Case{1, 5, 5}, Case{1, 6, 0}, Case{1, 9, 0}, Case{1, 255, 0},
                       Case{0, 3, -1}, Case{2, 3, -1}}) {
    SCOPED_TRACE(testing::Message() << "prefix " << int(c.prefix) << " rate " << int(c.rate));
    m_fake->ClearRequests();
    CTarnProtocol tarn(m_transport);
    ASSERT_GE(tarn.Open(0x600, 0x580, 0, 256, 256, 2, c.rate, 0, 5, c.prefix, true), 0);
    const auto modes = RequestsOf(6);
    if (c.sentRate < 0) {
      EXPECT_TRUE(modes.empty());
    } else {
      ASSERT_EQ(modes.size(), 1u);
      EXPECT_EQ(modes[0].payload[8], 1) << "memory-access mode";
      EXPECT_EQ(modes[0].payload[11], c.sentRate);
    }
    tarn.Close();
  }
}

TEST_F(TarnProtocol, SetRespSendsAtMostEightBytes)
{
  REQUIRE_FAKE_GATEWAY();
  ASSERT_EQ(Open(), 0);
  m_fake->SetHandler(10, [](const aur::test::GatewayRequest &) { return aur::test::GatewayReply{}; });
  const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(m_tarn->SetResp(data, 12), 0);
  EXPECT_EQ(m_tarn->SetResp(data, 0), 0);
  const auto sent = RequestsOf(10);
  ASSERT_EQ(sent.size(), 2u);
  // Of the 12 bytes given, the last four are dropped without an error, and the length byte says 8.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x40, 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Without data the first byte is 0 too, not 0x40, and the size stays 13. The parentheses matter:
  // braces would make a vector of the two values 13 and 0.
  EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>(13, 0)));
}

} // namespace
