/*
 * Runs the record protocol, the stream protocol and the background receiver against a gateway and
 * checks both what the caller gets and what went over the wire. In the simulated cases frames are
 * put on the bus, fetched or sent through a protocol object, and then compared with the gateway's
 * log of requests and the bus's list of transmitted frames. The fixture shares one transport and
 * one bus among a case's objects. The request log keeps growing, so a case clears it before
 * counting. Cases without the fake-gateway guard must cope with a null bus pointer.
 */
#include "gw/async_rx.h"
#include "gw/can_cmds.h"
#include "gw/msg_protocol.h"
#include "gw/msg_stream_protocol.h"
#include "gw/status.h"
#include "protocol_fixture.h"
#include "tests/support/sim_can_bus.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <winerror.h>

namespace {

using namespace aur::gw;
using aur::test::CSimCanBus;
using aur::test::SimFrame;

// The braces copy the fields into temporaries, because the test macros bind references and a field
// of the 17-byte record may be unaligned. All eight data bytes are compared, so bytes beyond the
// frame's length must match too.
void ExpectSameFrame(const can_msg &got, const SimFrame &want)
{
  EXPECT_EQ(uint32_t{got.id}, want.id);
  EXPECT_EQ(uint8_t{got.length}, want.length);
  EXPECT_EQ(uint32_t{got.timestamp}, want.timestamp);
  EXPECT_EQ(std::vector<uint8_t>(got.data, got.data + 8), std::vector<uint8_t>(want.data, want.data + 8));
}

// Adds a simulated CAN bus to the gateway fixture. The bus pointer stays null when the target is
// not the fake gateway.
class MsgProtocol : public aur::gw::test::FakeGatewayTest
{
protected:
  // Cases that need the simulated bus's view or its frames skip against another gateway.
  void SetUp() override
  {
    FakeGatewayTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before its results are used.
    if (HasFatalFailure())
      return;
    if (m_fake)
      m_bus = std::make_unique<CSimCanBus>(*m_fake);
  }
  void TearDown() override
  {
    // The bus was built on a reference to the fake gateway, so it goes before the base class takes
    // its own state down.
    m_bus.reset();
    FakeGatewayTest::TearDown();
  }

  // Both transfer sizes are 170 bytes, which is ten records of 17 bytes; the request counts in the
  // cases below follow from that.
  int32_t Open(CMsgProtocol &protocol, bool payloadCrc = true)
  {
    return protocol.Open(0x123, 0, 0, 170, 170, 2, 1, true, 0, 5, 1, payloadCrc);
  }

  std::unique_ptr<CSimCanBus> m_bus;
};

// A request's length counts four header bytes plus the payload. Length 6 therefore leaves two
// bytes for the transfer size, 7 adds a third byte and 8 a fourth for options.
TEST_F(MsgProtocol, ReceiveAndTransmitVariantsFollowTheVersion)
{
  REQUIRE_FAKE_GATEWAY();
  struct Case
  {
    uint8_t major;
    uint8_t rxLength, txLength;
    // What Open returns: success for major 7, and for the older ones a status that still leaves
    // the protocol usable.
    int32_t opened;
  } cases[] = {{3, 6, 7, GW_S_OLD_GATEWAY},
               {4, 7, 7, GW_S_OLD_GATEWAY},
               {5, 7, 7, GW_S_OLD_GATEWAY},
               {6, 8, 8, GW_S_OLD_GATEWAY},
               {7, 8, 8, 0}};
  // Number of the round's first frame. It moves on by 12 a round, so a frame left from an earlier
  // round would fail the comparison.
  uint32_t next = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "major " << int(c.major));
    m_fake->SetVersion(c.major, 0);
    CMsgProtocol protocol(m_transport);
    ASSERT_EQ(Open(protocol, false), c.opened);
    // Drops the requests of Open and of earlier rounds; otherwise the second round would find four
    // receive requests instead of two.
    m_fake->ClearRequests();
    m_bus->Produce(next, 12, 0, 2);
    std::vector<can_msg> records(12);
    unsigned int received = 0;
    EXPECT_EQ(protocol.Rx(records.data(), 12, 20, &received), 0);
    ASSERT_EQ(received, 12u);
    for (uint32_t i = 0; i < 12; ++i) {
      SimFrame want = CSimCanBus::Numbered(next + i);
      // The first two frames are expected with identifier 0: such records are delivered and
      // counted like the others.
      if (i < 2)
        want.id = 0;
      ExpectSameFrame(records[i], want);
    }
    const auto rx = RequestsOf(9);
    // Twelve records take one request for ten and a second for the remaining two.
    ASSERT_EQ(rx.size(), 2u) << "170 bytes a request are 10 records";
    EXPECT_EQ(rx[0].length, c.rxLength);
    EXPECT_EQ(ReadBE16(rx[0].payload.data()), 170);
    if (c.rxLength >= 7) {
      EXPECT_EQ(rx[0].payload[2], 20) << "the wait byte";
    }
    if (c.rxLength == 8) {
      EXPECT_EQ(rx[0].payload[3], 1) << "the options byte";
    }
    next += 12;

    // One standard frame, one extended frame and one with all eight data bytes in use; together 51
    // bytes, so a single request carries them.
    const can_msg out[3] = {{StandardIdWord(0x10), {1}, 1, 0},
                            {ExtendedIdWord(0x1234567), {2, 3}, 2, 0},
                            {StandardIdWord(0x7FF), {4, 5, 6, 7, 8, 9, 10, 11}, 8, 0}};
    uint32_t sent = 0;
    // Clearing the request log does not stand in for this: frames of earlier rounds may still be
    // in the bus's list, so the new ones are found by offset.
    const size_t before = m_bus->TransmittedFrames().size();
    EXPECT_EQ(protocol.Tx(out, 3, &sent), 0);
    EXPECT_EQ(sent, 3u);
    const auto tx = RequestsOf(8);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].length, c.txLength);
    EXPECT_EQ(tx[0].payload[2], 1) << "the transmit byte";
    EXPECT_EQ(tx[0].dataCrcPresent, c.txLength == 7) << "V6 with options bit 0 leaves the CRC out";
    const auto frames = m_bus->TransmittedFrames();
    ASSERT_EQ(frames.size(), before + 3);
    EXPECT_EQ(frames[before + 1].frame.id, ExtendedIdWord(0x1234567));
    EXPECT_EQ(frames[before + 2].frame.data[7], 11);
    protocol.Close();
  }
}

// Rate 5 is the last one sent as it is; 6 and 200 both go out as 0. The two protocols build their
// own mode requests, so both are checked.
TEST_F(MsgProtocol, RatesBeyondTheTableAreSentAsTheFirst)
{
  REQUIRE_FAKE_GATEWAY();
  for (const uint8_t rate : {5, 6, 200}) {
    m_fake->ClearRequests();
    CMsgProtocol protocol(m_transport);
    ASSERT_EQ(protocol.Open(0x123, 0, 0, 170, 170, 2, rate, true, 0, 5, 1, true), 0);
    const auto modes = RequestsOf(6);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].payload[11], rate < 6 ? rate : 0) << int(rate);
    protocol.Close();

    // Without this the mode request of the first protocol would be counted for the stream as well.
    m_fake->ClearRequests();
    CMsgStreamProtocol stream(m_transport);
    ASSERT_EQ(stream.Open(0, 0, 0, rate, true, 0, 5, 1, true), 0);
    const auto streamModes = RequestsOf(6);
    ASSERT_EQ(streamModes.size(), 1u);
    EXPECT_EQ(streamModes[0].payload[11], rate < 6 ? rate : 0) << "stream " << int(rate);
    stream.Close();
  }
}

// Open has already started a conversation when the mode request fails, so it must send a close
// request and still return the gateway's error, not the result of the close.
TEST_F(MsgProtocol, ARefusedModeRequestClosesTheConversationAndIsTheAnswer)
{
  REQUIRE_FAKE_GATEWAY();
  // Set once and relied on by both Open calls below.
  m_fake->SetErrorFor(6, 0x11);
  CMsgProtocol protocol(m_transport);
  EXPECT_EQ(Open(protocol), GatewayError(0x11));
  EXPECT_FALSE(protocol.IsOpened());
  EXPECT_EQ(RequestsOf(1).size(), 1u) << "the close request";

  m_fake->ClearRequests();
  CMsgStreamProtocol stream(m_transport);
  EXPECT_EQ(stream.Open(0, 0, 0, 1, true, 0, 5, 1, true), GatewayError(0x11));
  EXPECT_FALSE(stream.IsOpened());
  EXPECT_EQ(RequestsOf(1).size(), 1u) << "the close request";
}

// Three frames are on the bus and five are asked for: that is a success with a count of three, not
// an error.
TEST_F(MsgProtocol, AShortAnswerReportsTheRecordsThatCame)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgProtocol protocol(m_transport);
  ASSERT_EQ(Open(protocol), 0);
  m_bus->Produce(0, 3);
  std::vector<can_msg> records(5);
  // Starts at a value the call cannot produce here, so a count that was never written shows up.
  unsigned int received = 99;
  EXPECT_EQ(protocol.Rx(records.data(), 5, 10, &received), 0);
  EXPECT_EQ(received, 3u);
}

// Open accepts 16 bytes, one less than a record needs. The first transfer refuses it, and does so
// before a request is sent, since a request could not carry even one record.
TEST_F(MsgProtocol, SizesBelowOneRecordAreRefusedWhenTheTransferStarts)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgProtocol protocol(m_transport);
  ASSERT_EQ(protocol.Open(0x123, 0, 0, 16, 16, 2, 1, true, 0, 5, 1, true), 0);
  m_fake->ClearRequests();
  std::vector<can_msg> records(5);
  unsigned int received = 0;
  // The cast gives both sides the same type; the Windows constant is a long.
  EXPECT_EQ(protocol.Rx(records.data(), 5, 10, &received), static_cast<int32_t>(E_INVALIDARG));
  uint32_t sent = 0;
  EXPECT_EQ(protocol.Tx(records.data(), 1, &sent), static_cast<int32_t>(E_INVALIDARG));
  EXPECT_TRUE(RequestsOf(8).empty());
  EXPECT_TRUE(RequestsOf(9).empty());
}

// With zero records wanted there is no request whose sending Run could wait for, so it has to
// finish without one.
TEST_F(MsgProtocol, ABackgroundReceiveOfNothingIsDoneAtOnce)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgProtocol protocol(m_transport);
  ASSERT_EQ(Open(protocol), 0);
  m_fake->ClearRequests();
  // On a thread of its own, so that a Run waiting for a request that never goes out fails the
  // test instead of holding it up.
  std::promise<std::pair<int32_t, size_t>> outcome;
  // The future must be taken before the promise is moved into the thread.
  std::future<std::pair<int32_t, size_t>> done = outcome.get_future();
  std::thread([&protocol, promise = std::move(outcome)]() mutable {
    CAsyncRx<CMsgProtocol, int32_t> receive(&protocol);
    receive.Run(0, 200);
    const int32_t status = receive.Result();
    promise.set_value({status, receive.Messages().size()});
  }).detach();
  // Limits the wait to five seconds; the thread is detached, so a hanging Run does not block the
  // test on a join.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "Run waited for ever";
  EXPECT_EQ(done.get(), std::make_pair(0, size_t{0}));
  EXPECT_TRUE(RequestsOf(9).empty());
}

// A caller may transmit right after Run and count on the receive being there first. The gateway's
// log must therefore show code 9 before code 8 in all twenty rounds.
TEST_F(MsgProtocol, RunReturnsOnlyOnceTheReceiveHasReachedTheGateway)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgProtocol protocol(m_transport);
  ASSERT_EQ(Open(protocol), 0);
  // A transmit through another socket right after Run arrives after the receive request.
  CMsgProtocol other(std::make_shared<aur::gw::test::WatchingTransport>(m_fake->Target()));
  ASSERT_EQ(Open(other), 0);
  // Sends a transmitted frame back onto the bus, so the one record awaited is the one transmitted
  // in the same round.
  m_bus->SetDevice([](const SimFrame &f) { return std::vector<SimFrame>{f}; });
  for (uint32_t round = 0; round < 20; ++round) {
    // Makes entries 0 and 1 of the log belong to this round.
    m_fake->ClearRequests();
    CAsyncRx<CMsgProtocol, int32_t> receive(&protocol);
    receive.Run(1, 200);
    const can_msg out{StandardIdWord(round), {static_cast<uint8_t>(round)}, 1, round};
    uint32_t sent = 0;
    ASSERT_EQ(other.Tx(&out, 1, &sent), 0);
    EXPECT_EQ(receive.Result(), 0);
    const auto messages = receive.Messages();
    ASSERT_EQ(messages.size(), 1u) << "round " << round;
    // The round number travels in the timestamp, which tells this round's echo from one left by
    // the round before.
    EXPECT_EQ(uint32_t{messages[0].timestamp}, round);
    const auto requests = m_fake->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].code, 9) << "round " << round;
    EXPECT_EQ(requests[1].code, 8) << "round " << round;
  }
}

// The receive is still waiting for its answer while the transmit runs on the same transport, so
// answers for two threads arrive on one socket and each must reach the thread that asked.
TEST_F(MsgProtocol, ABackgroundReceiveAndAForegroundTransmitShareOneTransport)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgProtocol protocol(m_transport);
  ASSERT_EQ(Open(protocol), 0);
  // Each transmitted frame is echoed onto the bus, so every receive needs the transmit.
  m_bus->SetDevice([](const SimFrame &f) { return std::vector<SimFrame>{f}; });
  for (uint32_t round = 0; round < 30; ++round) {
    CAsyncRx<CMsgProtocol, int32_t> receive(&protocol);
    // 255 is the largest value the wait byte can hold, so a slow machine has the most time to get
    // the transmit out.
    receive.Run(2, 255);
    const can_msg out[2] = {{StandardIdWord(round), {static_cast<uint8_t>(round)}, 1, 0},
                            {StandardIdWord(round + 1), {0}, 1, 0}};
    uint32_t sent = 0;
    ASSERT_EQ(protocol.Tx(out, 2, &sent), 0) << "round " << round;
    EXPECT_EQ(sent, 2u);
    // A receive that ended early or lost its answer would show here as an error, before the
    // messages are looked at.
    ASSERT_EQ(receive.Result(), 0) << "round " << round;
    ASSERT_EQ(receive.Messages().size(), 2u) << "round " << round;
    EXPECT_EQ(uint32_t{receive.Messages()[0].id}, StandardIdWord(round));
  }
  // Every request was sent once: no answer was lost to the other thread and retried.
  EXPECT_EQ(RequestsOf(2).size(), 0u) << "no keep-alive recovery was needed";
}

// Exactly one receive answer is dropped. What it held may be missing from the result, but the
// records that do come must neither repeat nor change places.
TEST_F(MsgProtocol, RecordsAfterALostAnswerComeInTheGatewaysOrder)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgProtocol protocol(m_transport);
  ASSERT_EQ(Open(protocol), 0);
  m_bus->Produce(0, 400);
  m_fake->InjectFault({aur::test::GatewayFault::Drop, 1, 9});
  std::vector<can_msg> records(100);
  unsigned int received = 0;
  EXPECT_EQ(protocol.Rx(records.data(), 100, 0, &received), 0);
  // The exact count is left open because the loss may shorten the transfer; zero is excluded so
  // that the loop has something to check.
  ASSERT_GT(received, 0u);
  // Strictly rising numbers allow gaps but catch repeats and swaps.
  for (unsigned int i = 1; i < received; ++i)
    ASSERT_LT(uint32_t{records[i - 1].timestamp}, uint32_t{records[i].timestamp}) << "record " << i;
  // Proves that the fault took effect and the recovery ran; without it an undisturbed transfer
  // would pass as well.
  EXPECT_GE(RequestsOf(2).size(), 1u)
      << "the lost answer was recovered from; received " << received << " rx " << RequestsOf(9).size();
}

// Needs only a gateway with a bus: runs against any gateway.
TEST_F(MsgProtocol, TransmittedRecordsAreConfirmedExactly)
{
  CMsgProtocol protocol(m_transport);
  // Accepts other non-negative statuses besides 0, such as the one for an older gateway.
  ASSERT_GE(Open(protocol), 0);
  // Sixty records at ten a request need six requests, so the count has to add up over several
  // answers.
  std::vector<can_msg> out(60);
  for (uint32_t i = 0; i < 60; ++i)
    out[i] = {StandardIdWord(0x200 + i), {static_cast<uint8_t>(i)}, 1, i};
  // Without the simulated bus only the status and the count can be checked.
  const size_t before = m_bus ? m_bus->TransmittedFrames().size() : 0;
  uint32_t sent = 0;
  EXPECT_EQ(protocol.Tx(out.data(), 60, &sent), 0);
  EXPECT_EQ(sent, 60u);
  if (m_bus) {
    const auto frames = m_bus->TransmittedFrames();
    ASSERT_EQ(frames.size(), before + 60);
    for (uint32_t i = 0; i < 60; ++i)
      EXPECT_EQ(frames[before + i].frame.timestamp, i);
  }
  EXPECT_EQ(protocol.Close(), 0);
}

// A transmit is never repeated once its request may have reached the gateway: under lost or
// damaged answers every frame is on the bus at most once and in the order given, and the
// caller is told "exact" only when every request was confirmed.
TEST_F(MsgProtocol, LostTransmitAnswersNeverDoubleFramesOnTheBus)
{
  REQUIRE_FAKE_GATEWAY();
  using aur::test::GatewayFault;
  struct Case
  {
    const char *what;
    GatewayFault fault;
    // Spacing of the fault: with 7, every seventh transmit answer is hit.
    int every;
  };
  // At ten records a request this is fifty requests if nothing goes wrong, enough for a fault on
  // every third or seventh answer to strike.
  std::vector<can_msg> out(500);
  for (uint32_t i = 0; i < 500; ++i)
    out[i] = {StandardIdWord(i & 0x7FF), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, 2, i};
  for (const Case c : {Case{"every 7th answer dropped", GatewayFault::Drop, 7},
                       Case{"every 7th answer corrupted", GatewayFault::CorruptHeaderCrc, 7},
                       Case{"every 3rd answer dropped", GatewayFault::Drop, 3},
                       Case{"every answer duplicated", GatewayFault::Duplicate, 1}}) {
    SCOPED_TRACE(c.what);
    CMsgProtocol protocol(m_transport);
    ASSERT_EQ(Open(protocol), 0);
    const size_t before = m_bus->TransmittedFrames().size();
    // The limit of 1000 faults lies far above the number of answers, so the fault lasts for the
    // whole transmit.
    m_fake->InjectFault({c.fault, 1000, kCodeTransmit, {}, c.every});
    uint32_t confirmed = 0;
    const int32_t status = protocol.Tx(out.data(), 500, &confirmed);
    // The fault would otherwise still be in force when the next case begins.
    m_fake->ClearFaults();
    protocol.Close();
    const auto frames = m_bus->TransmittedFrames();
    std::vector<uint32_t> numbers;
    for (size_t i = before; i < frames.size(); ++i)
      numbers.push_back(frames[i].frame.timestamp);
    // Strictly rising numbers rule out a frame sent twice or out of order, while gaps left by lost
    // requests pass.
    for (size_t i = 1; i < numbers.size(); ++i)
      ASSERT_LT(numbers[i - 1], numbers[i]) << "frame " << i << ": twice or out of order";
    EXPECT_LE(numbers.size(), 500u);
    // The bus may hold more than was confirmed: a request can arrive and only its answer be lost.
    EXPECT_GE(numbers.size(), confirmed) << "every confirmed frame is on the bus";
    if (c.fault == GatewayFault::Duplicate) {
      EXPECT_EQ(status, 0) << "duplicated answers lose nothing";
      EXPECT_EQ(confirmed, 500u);
      EXPECT_EQ(numbers.size(), 500u);
    } else {
      EXPECT_EQ(status, GW_E_TX_UNCONFIRMED) << "a lost answer is never reported as exact";
      EXPECT_LT(confirmed, 500u);
    }
  }
}

// Is due at every question and has no interval, so nothing holds a heartbeat back. The identifier
// and the two base bytes differ from one another, so a swapped field shows in the frame.
class CountingKeepAlive : public IKeepAlive
{
public:
  bool IsDue() override { return true; }
  uint32_t GetInterval() override { return 0; }
  uint16_t GetHostId() override { return 0x1234; }
  uint8_t GetRequestBase() override { return 0x36; }
  uint8_t GetResponseBase() override { return 0x37; }
};

TEST(KeepAliveFrame, CarriesTheProvidersWordBytesAndCounter)
{
  CountingKeepAlive source;
  const can_msg frame = MakeKeepAliveFrame(source, 5);
  // Bytes 2 and 3 are the host identifier 0x1234 with the high byte first, then come the request
  // base, the response base and the counter.
  const uint8_t expected[7] = {0x07, 0x00, 0x12, 0x34, 0x36, 0x37, 5};
  EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + 7), std::vector<uint8_t>(expected, expected + 7));
  EXPECT_EQ(uint8_t{frame.length}, 7);
  EXPECT_EQ(uint32_t{frame.timestamp}, 1u);
  // The low 16 bits of the identifier are the CRC of the seven data bytes. They do not overlap the
  // fixed upper part, whose low 16 bits are zero.
  EXPECT_EQ(uint32_t{frame.id}, 0x80000000u | 0x1CF80000u | aur::test::CFakeGateway::Crc16(expected, 7));
}

// Collects numbered records and asks to stop after a given number.
class Collector : public IRxControl
{
public:
  explicit Collector(size_t stopAfter) : m_stopAfter(stopAfter) {}
  // Batches are stored whole, so the number of records may pass the limit: with batches of 40 and
  // a limit of 500 it turns true at 520.
  bool IsStopRequested() override { return m_records.size() >= m_stopAfter; }
  void OnRx(const can_msg *records, uint32_t count) override
  {
    ++batches;
    m_records.insert(m_records.end(), records, records + count);
  }
  bool Continue() override { return true; }

  std::vector<can_msg> m_records;
  // Counts calls, so an empty batch counts too.
  size_t batches = 0;

private:
  size_t m_stopAfter;
};

// Gives the stream cases a suite name of their own on the same fixture.
class MsgStream : public MsgProtocol
{
};

// Stops after a number of batches, whatever they hold.
class StopAfterBatches : public Collector
{
public:
  // The base class's record limit plays no part, since the stop question is overridden. Counting
  // batches lets a quiet bus, which yields no records, still reach the stop.
  explicit StopAfterBatches(size_t n) : Collector(0), m_n(n) {}
  bool IsStopRequested() override { return batches >= m_n; }

private:
  size_t m_n;
};

// Needs only a gateway that answers a stream on its bus, with empty batches while it is quiet:
// runs against any gateway.
TEST_F(MsgStream, AStreamRunsUntilItsReceiverStopsIt)
{
  CMsgStreamProtocol stream(m_transport);
  ASSERT_GE(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), 0);
  if (m_bus) {
    // Once the 30 frames are used up, empty batches keep coming and the count can reach five.
    m_bus->SetIdleAnswers(true);
    m_bus->Produce(0, 30);
  }
  StopAfterBatches receiver(5);
  EXPECT_EQ(stream.StreamRx(20, &receiver, nullptr), GW_S_STREAM_STOPPED);
  // Exactly five: a batch that arrives once the stop is requested is not handed over.
  EXPECT_EQ(receiver.batches, 5u);
  for (size_t i = 1; i < receiver.m_records.size(); ++i)
    EXPECT_LT(uint32_t{receiver.m_records[i - 1].timestamp}, uint32_t{receiver.m_records[i].timestamp});
  EXPECT_EQ(stream.Close(), 0);
}

// With 40 records a batch, 10000 records are 250 batches. The 251st is on its way when the stop is
// seen and must not reach the receiver, which is why the count is exact.
TEST_F(MsgStream, DeliversNumberedRecordsInOrderAndStopsWithinOneBatch)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgStreamProtocol stream(m_transport);
  ASSERT_EQ(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), 0);
  m_bus->SetStreamBatch(40);
  // One batch more than the receiver wants: the stop is seen when it arrives.
  m_bus->Produce(0, 10040);
  Collector all(10000);
  EXPECT_EQ(stream.StreamRx(100, &all, nullptr), GW_S_STREAM_STOPPED);
  ASSERT_EQ(all.m_records.size(), 10000u);
  for (uint32_t i = 0; i < 10000; ++i)
    ASSERT_EQ(uint32_t{all.m_records[i].timestamp}, i) << "record " << i;
  EXPECT_GT(all.batches, 200u);
  EXPECT_GT(RequestsOf(15).size(), 1u) << "a heartbeat period of 0 sends a heartbeat after every batch";

  // 14 batches: 13 reach 500 records, the 14th is the one in hand when the stop is seen.
  m_bus->Produce(20000, 560);
  Collector some(500);
  EXPECT_EQ(stream.StreamRx(100, &some, nullptr), GW_S_STREAM_STOPPED);
  EXPECT_GE(some.m_records.size(), 500u);
  EXPECT_LT(some.m_records.size(), 540u) << "stopped within one batch";
  // The first stream's surplus frames, 10000 to 10039, must not turn up at the start of the
  // second.
  EXPECT_EQ(uint32_t{some.m_records.front().timestamp}, 20000u);
}

// The heartbeat goes out here as a CAN frame built from the keep-alive source, so it can be
// observed among the bus's transmitted frames.
TEST_F(MsgStream, AVersion6GatewaySendsTheKeepAliveFrameAsHeartbeat)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetVersion(6, 1);
  CMsgStreamProtocol stream(m_transport);
  ASSERT_EQ(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), GW_S_OLD_GATEWAY);
  m_bus->SetStreamBatch(10);
  // Exactly one batch beyond the stop, so that nothing is still streaming when it ends.
  m_bus->Produce(0, 110);
  Collector collector(100);
  CountingKeepAlive source;
  EXPECT_EQ(stream.StreamRx(100, &collector, &source), GW_S_STREAM_STOPPED);
  // The gateway handles requests on its own time, so the stream call may return before the first
  // heartbeat is on the bus.
  ASSERT_TRUE(m_bus->WaitForTransmitted(1, std::chrono::seconds(10)));
  const auto beats = m_bus->TransmittedFrames();
  EXPECT_EQ(beats[0].transmitByte, 0);
  EXPECT_EQ(beats[0].frame.data[2], 0x12);
  // The cast makes the expected counter wrap from 255 to 0 as the data byte does.
  for (size_t i = 1; i < beats.size(); ++i)
    EXPECT_EQ(beats[i].frame.data[6], static_cast<uint8_t>(beats[i - 1].frame.data[6] + 1)) << "frame " << i;
}

// Takes its time over the batch that completes what it wants, as a busy consumer does: the
// gateway goes on streaming meanwhile.
class SlowToStop : public Collector
{
public:
  using Collector::Collector;
  void OnRx(const can_msg *records, uint32_t count) override
  {
    // The batch must be stored first; otherwise the stop question would not yet count it and the
    // pause would fall on the wrong batch.
    Collector::OnRx(records, count);
    if (IsStopRequested())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

// Each run wants 20 batches out of 200, so the gateway is still sending when the stop comes, and
// the 20 ms pause lets about 20 more batches pile up. The stop must not turn into an error, and
// the next run must cope with what is left over.
TEST_F(MsgStream, StoppingWhileBatchesAreInFlightEndsAsStopped)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgStreamProtocol stream(m_transport);
  ASSERT_EQ(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), 0);
  // 20 records a batch, one batch a millisecond, none of them with a data CRC. The gateway
  // waits as long as a request lets it, so that a loaded machine's pause is no time-out.
  m_bus->SetStreamBatch(20);
  for (int stop = 0; stop < 8; ++stop) {
    m_bus->Produce(stop * 100000u, 4000);
    SlowToStop collector(400);
    EXPECT_EQ(stream.StreamRx(255, &collector, nullptr), GW_S_STREAM_STOPPED) << "stop " << stop;
  }
}

// The first stream ends with a keep-alive whose answer comes twice. The second copy can still be
// waiting in the socket when the next stream starts, where it must not be taken for that stream's
// end.
TEST_F(MsgStream, ADuplicatedKeepAliveAnswerDoesNotEndTheNextStream)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgStreamProtocol stream(m_transport);
  ASSERT_EQ(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), 0);
  m_bus->SetStreamBatch(10);
  m_fake->InjectFault({aur::test::GatewayFault::Duplicate, 1, 2});
  m_bus->Produce(0, 110);
  Collector first(100);
  EXPECT_EQ(stream.StreamRx(100, &first, nullptr), GW_S_STREAM_STOPPED);
  m_bus->Produce(1000, 110);
  Collector second(100);
  EXPECT_EQ(stream.StreamRx(100, &second, nullptr), GW_S_STREAM_STOPPED);
  EXPECT_GE(second.m_records.size(), 100u);
}

// Were the copy delivered, numbers 0 to 9 would appear twice and record 10 would carry 0 instead
// of 10.
TEST_F(MsgStream, ADuplicatedBatchIsNotDeliveredTwice)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgStreamProtocol stream(m_transport);
  ASSERT_EQ(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), 0);
  m_bus->SetStreamBatch(10);
  m_fake->InjectFault({aur::test::GatewayFault::Duplicate, 1, 9});
  m_bus->Produce(0, 110);
  Collector collector(100);
  EXPECT_EQ(stream.StreamRx(100, &collector, nullptr), GW_S_STREAM_STOPPED);
  ASSERT_EQ(collector.m_records.size(), 100u);
  for (uint32_t i = 0; i < 100; ++i)
    ASSERT_EQ(uint32_t{collector.m_records[i].timestamp}, i) << "record " << i;
}

// Stopped from another thread, as the capture's Stop does, and asked every time it waits.
class StopFromOutside : public IRxControl
{
public:
  bool IsStopRequested() override
  {
    // Counted on the streaming thread; the test reads the total afterwards to see how often the
    // wait was interrupted.
    ++asked;
    return stop.load();
  }
  void OnRx(const can_msg *, uint32_t count) override { received += count; }
  bool Continue() override { return true; }

  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::atomic<uint32_t> received{0};
};

// The stop is set at about 250 ms, between two 100 ms steps. The next step should notice it at
// about 300 ms, ahead of the 400 ms deadline after which the request would be tried again.
TEST_F(MsgStream, ASilentGatewayCannotHoldTheStopUp)
{
  REQUIRE_FAKE_GATEWAY();
  CMsgStreamProtocol stream(m_transport);
  ASSERT_EQ(stream.Open(0, 0, 0, 1, true, 0, 0, 1, false), 0);
  StopFromOutside receiver;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    receiver.stop = true;
  });
  // Nothing is produced: no batch ever comes, and the answer deadline is 300 + 100 ms.
  EXPECT_EQ(stream.StreamRx(100, &receiver, nullptr), GW_S_STREAM_STOPPED);
  // The thread refers to the local receiver and must be joined before either is destroyed;
  // destroying a joinable thread terminates the program.
  stopper.join();
  EXPECT_EQ(RequestsOf(9).size(), 1u) << "ended before the first deadline, without a second try";
  EXPECT_GE(receiver.asked.load(), 3) << "asked at each 100 ms step of the wait";
  EXPECT_EQ(receiver.received.load(), 0u);
  EXPECT_FALSE(m_bus->StreamActive()) << "the keep-alive after the stop ended the stream on the gateway";
}

// Major 4 is an error for a stream, although the record protocol above opens with it and only
// reports an old gateway.
TEST_F(MsgStream, OldGatewaysAreRefused)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetVersion(4, 0);
  CMsgStreamProtocol stream(m_transport);
  EXPECT_EQ(stream.Open(0, 0, 0, 1, true, 0, 5, 1, false), GW_E_INVALID_VERSION);
  EXPECT_FALSE(stream.IsOpened());
}

} // namespace
