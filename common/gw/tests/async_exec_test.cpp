/*
 * Tests a transfer that is cut into chunks and sent with several requests in flight, by running
 * ChunkedWrite against the fake gateway. The fixture opens a session and then clears the request
 * log, so each test sees only its own requests. Tests steer the run with injected faults or
 * switches on the write, then check the returned status, the logged requests and the bytes that
 * arrived in m_written. They cover splitting, the window, packing into datagrams, recovery with
 * its limit on tries, and early ends.
 */
#include "chunked_write.h"
#include "gateway_fixture.h"
#include "gw/byte_order.h"

#include <numeric>
#include <set>
#include <winerror.h>

namespace {

using namespace aur::gw;
using aur::test::GatewayFault;
using aur::test::GatewayReply;
using aur::test::GatewayRequest;

class ChunkedTransfer : public GatewayFixture
{
protected:
  void SetUp() override
  {
    GatewayFixture::SetUp();
    // Skipping in SetUp also keeps the test body from running, so the tests can use m_fake without
    // checking it.
    if (!m_fake)
      GTEST_SKIP() << "chunked transfers are tested with the fake gateway's set handler";
    // The fake's handler stores what it accepts in m_written, which therefore has to outlive the
    // transfers.
    AcceptChunkedWrites(*m_fake, m_written);
    m_session = OpenSession();
    // Must follow OpenSession, or the session's own requests would shift the positions and counts
    // that the tests check.
    m_fake->ClearRequests();
    m_source.resize(1000);
    // The byte values wrap from 255 to 0, so the pattern repeats every 256 bytes.
    std::iota(m_source.begin(), m_source.end(), uint8_t{0});
  }

  // Leaves out keep-alives, so that the counts hold for set requests alone.
  std::vector<GatewayRequest> Sets() const
  {
    std::vector<GatewayRequest> sets;
    for (const auto &r : m_fake->Requests())
      if (r.code == kCodeSet)
        sets.push_back(r);
    return sets;
  }

  std::vector<uint8_t> m_source;
  std::vector<uint8_t> m_written;
  uint8_t m_session = 0;
};

TEST_F(ChunkedTransfer, SplitsIntoChunksWithinTheWindow)
{
  // 1000 bytes in chunks of 256 make three full chunks and a last one of 232. Addresses start at
  // 0x10000 and rise by 0x100.
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 256, 2);
  int passes = 0;
  EXPECT_EQ(write.Execute([&] { ++passes; }), 0);
  EXPECT_EQ(write.Completed(), 1000u);
  EXPECT_LE(write.maxPending, 2u);
  const auto sets = Sets();
  ASSERT_EQ(sets.size(), 4u);
  const uint32_t addresses[] = {0x10000, 0x10100, 0x10200, 0x10300};
  const uint16_t lengths[] = {256, 256, 256, 232};
  for (size_t i = 0; i < 4; ++i) {
    // The payload starts with the address in four big-endian bytes, followed by the length in two.
    EXPECT_EQ(ReadBE32(sets[i].payload.data()), addresses[i]);
    EXPECT_EQ(ReadBE16(sets[i].payload.data() + 4), lengths[i]);
    EXPECT_TRUE(sets[i].dataCrcPresent);
  }
  EXPECT_EQ(m_written, m_source);
  EXPECT_GE(passes, 3);
}

TEST_F(ChunkedTransfer, AWindowOfZeroKeepsOneRequestInFlight)
{
  // A window of 0 works as 1, since otherwise nothing could ever be sent. 1000 bytes at 300 give
  // chunks of 300, 300, 300 and 100.
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 300, 0, 1);
  EXPECT_EQ(write.Execute({}), 0);
  EXPECT_EQ(write.maxPending, 1u);
  const auto sets = Sets();
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_FALSE(sets[0].dataCrcPresent) << "options bit 0 leaves the data CRC out";
  EXPECT_EQ(m_written, m_source);
}

TEST_F(ChunkedTransfer, PacksRequestsIntoDatagramsOfAtMost1452Bytes)
{
  m_source.resize(4000);
  std::iota(m_source.begin(), m_source.end(), uint8_t{7});
  m_fake->SetPackAnswers(true);
  // Each request is 12 + 5 header bytes, 400 data bytes and 2 CRC bytes: three fit a datagram.
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 400, 8);
  EXPECT_EQ(write.Execute({}), 0);
  const auto sets = Sets();
  ASSERT_EQ(sets.size(), 10u);
  std::map<size_t, size_t> perDatagram;
  for (const auto &r : sets)
    ++perDatagram[r.datagram];
  EXPECT_EQ(perDatagram.begin()->second, 3u) << "the first refill fills whole datagrams";
  // Three requests take 3 * 419 = 1257 bytes; a fourth would make 1676 and pass the limit.
  for (const auto &[datagram, count] : perDatagram)
    EXPECT_LE(count * 419, 1452u);
  EXPECT_EQ(m_written, m_source);
}

TEST_F(ChunkedTransfer, NothingToDoAndImpossibleRequestsSendNothing)
{
  const std::vector<uint8_t> empty;
  ChunkedWrite none(&m_transport, &m_counter, m_session, empty, 256, 2);
  EXPECT_EQ(none.Execute({}), 0);
  // The source is longer than one chunk, so that a full chunk of 1440 bytes is called for. With
  // the headers and the CRC it passes 1452 bytes, and the command fails before it sends anything.
  m_source.resize(3000);
  ChunkedWrite tooLong(&m_transport, &m_counter, m_session, m_source, 1440, 2);
  EXPECT_EQ(tooLong.Execute({}), GW_E_PROGRAM_BUG);
  EXPECT_EQ(m_fake->RequestCount(), 0u);
}

TEST_F(ChunkedTransfer, ALostAnswerIsRecoveredByResendingThePendingRequests)
{
  // Window 2 leaves one slot free while the first chunk waits, so the other three go out through
  // it. That puts four sets at positions 0 to 3, the keep-alive at 4 and the resent chunk at 5.
  m_fake->InjectFault({GatewayFault::Drop, 1, kCodeSet});
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 256, 2);
  EXPECT_EQ(write.Execute({}), 0);
  EXPECT_EQ(m_written, m_source);
  const auto requests = m_fake->Requests();
  // The later requests are answered while the first waits for its deadline; then a
  // keep-alive, and the first goes out again.
  const auto keepAlive = std::find_if(requests.begin(), requests.end(),
                                      [](const GatewayRequest &r) { return r.code == kCodeKeepAlive; });
  ASSERT_NE(keepAlive, requests.end());
  EXPECT_EQ(keepAlive - requests.begin(), 4);
  ASSERT_NE(keepAlive + 1, requests.end());
  EXPECT_EQ((keepAlive + 1)->code, kCodeSet);
  EXPECT_EQ(ReadBE32((keepAlive + 1)->payload.data()), 0x10000u);
  std::set<uint8_t> numbers;
  for (const auto &r : requests)
    numbers.insert(r.sequence);
  EXPECT_EQ(numbers.size(), requests.size()) << "resent requests take new numbers";
}

TEST_F(ChunkedTransfer, CorruptAnswersAreRejectedAndTheTransferRetried)
{
  struct Case
  {
    GatewayFault fault;
    int count;
    bool packed;
  };
  // The last case corrupts two answers with packing on, and they still may cost only one
  // keep-alive between them.
  for (const Case c :
       {Case{GatewayFault::CorruptHeaderCrc, 1, false}, Case{GatewayFault::CorruptSync, 1, false},
        Case{GatewayFault::ClearResponseFlag, 1, false}, Case{GatewayFault::CorruptHeaderCrc, 2, true}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // The log and the received bytes are reset for each case; otherwise keep-alives would add up
    // and an earlier case's data could satisfy the comparison.
    m_fake->ClearRequests();
    m_written.clear();
    m_fake->SetPackAnswers(c.packed);
    m_fake->InjectFault({c.fault, c.count, kCodeSet});
    ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 256, 2);
    EXPECT_EQ(write.Execute({}), 0);
    EXPECT_EQ(write.Completed(), 1000u);
    EXPECT_EQ(m_written, m_source);
    const auto requests = m_fake->Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const GatewayRequest &r) { return r.code == kCodeKeepAlive; }),
              1);
  }
}

TEST_F(ChunkedTransfer, ThreeFailuresInARowEndTheTransfer)
{
  m_fake->SetErrorFor(kCodeSet, 0x30);
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 256, 1);
  EXPECT_EQ(write.Execute({}), GatewayError(0x30));
  EXPECT_EQ(write.Completed(), 0u);
  std::vector<uint8_t> codes;
  for (const auto &r : m_fake->Requests())
    codes.push_back(r.code);
  // Code 3 is the set and 2 the keep-alive. The one chunk in flight is tried three times, and the
  // last failure is followed by a keep-alive too.
  EXPECT_EQ(codes, (std::vector<uint8_t>{3, 2, 3, 2, 3, 2}));
}

TEST_F(ChunkedTransfer, ASuccessInBetweenRestoresTheTries)
{
  // Four failures, but never three in a row.
  for (int i = 0; i < 2; ++i) {
    m_fake->InjectFault({GatewayFault::CorruptHeaderCrc, 2, kCodeSet});
    // A delay of zero changes nothing but uses up one answer, which makes it the success between
    // the failures. The answers run bad, bad, good, bad, bad, good, and the last two chunks meet
    // no fault.
    m_fake->InjectFault({GatewayFault::Delay, 1, kCodeSet, std::chrono::milliseconds(0)});
  }
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 256, 1);
  EXPECT_EQ(write.Execute({}), 0);
  EXPECT_EQ(m_written, m_source);
}

TEST_F(ChunkedTransfer, AShortReadDropsThePendingRequestsAfterAKeepAlive)
{
  // The window lets four of the ten chunks out before the first answer ends the transfer. The
  // fifth request is the keep-alive, and no further chunk follows.
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 100, 4);
  write.shortReadAfter = 1;
  EXPECT_EQ(write.Execute({}), GW_S_SHORT_READ);
  EXPECT_EQ(write.Completed(), 100u);
  const auto requests = m_fake->Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests.back().code, kCodeKeepAlive);
}

TEST_F(ChunkedTransfer, AGatewayThatTakesLessThanItWasSentEndsWithAFailure)
{
  ChunkedWrite write(&m_transport, &m_counter, m_session, m_source, 256, 2);
  write.acceptHalf = true;
  EXPECT_EQ(write.Execute({}), GW_E_SEND_FAILURE);
  // Half of each chunk counts: 128 + 128 + 128 + 116 = 500. All four chunks are sent once and none
  // is repeated.
  EXPECT_EQ(write.Completed(), 500u);
  EXPECT_EQ(Sets().size(), 4u);
}

// Chunks counted in 17-byte records.
class RecordWrite : public ChunkedWrite
{
public:
  using ChunkedWrite::ChunkedWrite;

protected:
  // The chunk limit is rounded down to a multiple of this, so that no record is split between two
  // requests.
  uint16_t ChunkUnit() const override { return 17; }
};

TEST_F(ChunkedTransfer, ChunksRoundDownToWholeRecords)
{
  m_source.resize(10 * 17);
  // A limit of 100 holds five records of 17, so 170 bytes go out as two chunks of 85.
  RecordWrite write(&m_transport, &m_counter, m_session, m_source, 100, 2);
  EXPECT_EQ(write.Execute({}), 0);
  const auto sets = Sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].data.size(), 85u);
  // A limit of 16 rounds down to 0, which could never make progress, so the transfer is refused
  // and the count of sets stays at 2.
  RecordWrite stuck(&m_transport, &m_counter, m_session, m_source, 16, 2);
  EXPECT_EQ(stuck.Execute({}), static_cast<int32_t>(E_INVALIDARG)) << "a limit below one record";
  EXPECT_EQ(Sets().size(), 2u);
}

} // namespace
