/*
 * Exercises commands and the routing transport over a scripted transport: datagrams are queued in
 * its incoming list, and its sent and waits lists show what the code under test did. The Receive
 * tests use a decoder that accepts whatever reaches it, so they see only how datagrams are
 * awaited, split and dropped. The SyncMatch and SyncExecute tests mostly run real commands, with
 * an onSend hook answering where the reply must echo the request's sequence number. The routing
 * tests put the router in between, once with two threads whose steps are ordered by latches.
 */
#include "gw/min_req_cmd.h"
#include "gw/routing_transport.h"
#include "gw/status.h"
#include "scripted_transport.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

using namespace aur::gw;
using Bytes = ScriptedTransport::Bytes;

// The prefix, here 1, occupies the bits from 5 up and the code the bits below, so requests seen by
// a hook are told apart with a mask of 0x0F.
constexpr uint8_t kKeepAliveCommand = (1 << 5) | kCodeKeepAlive;

// One entry of incoming stands for one datagram, so joining two responses puts both packets into a
// single read.
Bytes Join(const Bytes &a, const Bytes &b)
{
  Bytes j = a;
  j.insert(j.end(), b.begin(), b.end());
  return j;
}

// Decodes everything and keeps the sequence numbers it saw.
class Probe : public CCmd
{
public:
  using CCmd::CCmd;
  // The tests call Receive directly, so the sending side is reduced to stubs.
  int32_t Execute(const OnSent &) override { return 0; }
  void Encode() override {}
  int32_t Send() override { return 0; }
  // Accepts any sequence number; a packet rejected before decoding therefore shows up as a gap in
  // seen.
  int32_t Decode(const CResponseHeader &header, const uint8_t *, uint32_t) override
  {
    seen.push_back(header.Sequence());
    return 0;
  }
  std::vector<uint8_t> seen;
};

// Receive takes nanoseconds while the transport waits in milliseconds, so this value is recorded
// as a wait of 1000.
constexpr int64_t kSecond = 1000000000;

TEST(Receive, ServesSeveralPacketsOfOneDatagramWithoutWaitingAgain)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  Probe probe(&t, &counter);
  t.incoming.push_back(Join(ScriptedTransport::Response(kKeepAliveCommand, 1, {0}),
                            ScriptedTransport::Response(kKeepAliveCommand, 2, {0})));
  EXPECT_EQ(probe.Receive(kSecond), 0);
  EXPECT_EQ(probe.Receive(kSecond), 0);
  EXPECT_EQ(probe.seen, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(t.waits.size(), 1u);
  // Buffered packets are read even when no time is left.
  t.incoming.push_back(Join(ScriptedTransport::Response(kKeepAliveCommand, 3, {0}),
                            ScriptedTransport::Response(kKeepAliveCommand, 4, {0})));
  EXPECT_EQ(probe.Receive(kSecond), 0);
  EXPECT_EQ(probe.Receive(0), 0);
  EXPECT_EQ(probe.Receive(kSecond), GW_E_TIMEOUT);
  // One wait for each of the two datagrams and one for the call that timed out; packets 2 and 4
  // came from the buffer and added none.
  EXPECT_EQ(t.waits, (std::vector<uint32_t>{1000, 1000, 1000}));
}

TEST(Receive, WaitsWholeMillisecondsOnlyAndReportsTransportFailure)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  Probe probe(&t, &counter);
  t.incoming.push_back(ScriptedTransport::Response(kKeepAliveCommand, 1, {0}));
  // 999999 ns rounds down to 0 ms, so the call times out although a datagram is queued, and that
  // datagram is left for the next call.
  EXPECT_EQ(probe.Receive(999999), GW_E_TIMEOUT);
  EXPECT_TRUE(t.waits.empty()) << "less than a millisecond left: no wait at all";
  // 2999999 ns rounds down to 2 ms; rounding up would wait beyond the time allowed.
  EXPECT_EQ(probe.Receive(2999999), 0);
  EXPECT_EQ(t.waits, std::vector<uint32_t>{2});
  t.incoming.push_back({});
  t.failRecv = true;
  EXPECT_EQ(probe.Receive(kSecond), GW_E_TRANSPORT);
}

TEST(Receive, UnsynchronisedBytesStayUntilTheCommandDropsThem)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  Probe probe(&t, &counter);
  t.incoming.push_back(Join(Bytes{0x80, 0x81, 0x87}, ScriptedTransport::Response(kKeepAliveCommand, 1, {0})));
  EXPECT_EQ(probe.Receive(kSecond), GW_E_BAD_PACKET);
  // Receive does not skip ahead to the valid response behind the three bytes: it repeats the error
  // without a new wait until its caller discards the buffer.
  EXPECT_EQ(probe.Receive(kSecond), GW_E_BAD_PACKET);
  EXPECT_EQ(t.waits.size(), 1u) << "the same bytes were examined again";
  EXPECT_TRUE(probe.seen.empty());
}

TEST(Receive, AMalformedPacketSpendsTheRestOfItsDatagram)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  Probe probe(&t, &counter);
  Bytes broken = ScriptedTransport::Response(kKeepAliveCommand, 1, {0});
  // One flipped bit leaves the packet framed but fails its CRC. Packet 2 is intact, yet it is lost
  // with the rest of the datagram, so the next call has to wait for packet 3.
  broken.back() ^= 1;
  t.incoming.push_back(Join(broken, ScriptedTransport::Response(kKeepAliveCommand, 2, {0})));
  t.incoming.push_back(ScriptedTransport::Response(kKeepAliveCommand, 3, {0}));
  EXPECT_EQ(probe.Receive(kSecond), GW_E_PACKET_CRC);
  EXPECT_EQ(probe.Receive(kSecond), 0);
  EXPECT_EQ(probe.seen, std::vector<uint8_t>{3});
  EXPECT_EQ(t.waits.size(), 2u);
}

TEST(SyncMatch, ComparesSequenceAndCommand)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  CMinReqCmd keepAlive(&t, &counter, 1, kCodeKeepAlive, 0x21);
  // Encode must come first, because the sequence number is read from the encoded request.
  keepAlive.Encode();
  const uint8_t seq = keepAlive.Request().Sequence();
  struct Case
  {
    uint8_t command;
    uint8_t sequence;
    int32_t expected;
  };
  // A wrong command outranks a wrong sequence: with both wrong the result is
  // GW_E_INVALID_RESPONSE. The last case has the right code but prefix 2, so the prefix is
  // compared too.
  for (const Case c :
       {Case{kKeepAliveCommand, seq, 0}, Case{kKeepAliveCommand, uint8_t(seq + 1), GW_E_SEQUENCE},
        Case{(1 << 5) | kCodeVersion, seq, GW_E_INVALID_RESPONSE},
        Case{(1 << 5) | kCodeVersion, uint8_t(seq + 1), GW_E_INVALID_RESPONSE},
        Case{(2 << 5) | kCodeKeepAlive, seq, GW_E_INVALID_RESPONSE}}) {
    const Bytes r = ScriptedTransport::Response(c.command, c.sequence, {0});
    EXPECT_EQ(keepAlive.Match(CResponseHeader(r.data() + 3)), c.expected)
        << std::hex << int(c.command) << " " << int(c.sequence);
  }
}

// Asks for one heartbeat before it accepts its response.
class HeartbeatAsker : public CMinReqCmd
{
public:
  using CMinReqCmd::CMinReqCmd;
  // Only matching answers advance asked, so the first one requests the heartbeat and the second
  // ends the command.
  int32_t Decode(const CResponseHeader &header, const uint8_t *, uint32_t) override
  {
    if (Match(header) != 0)
      return kKeepWaiting;
    return asked++ == 0 ? GW_S_HEARTBEAT_REQUIRED : 0;
  }
  int asked = 0;
};

TEST(SyncExecute, HeartbeatsUseThePrivateCounterAndDoNotEndTheWait)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  // Drawing 1 and 2 beforehand moves the shared counter to 3, which keeps its numbers distinct
  // from the private counter's, starting at 1.
  counter.Next();
  counter.Next();
  HeartbeatAsker cmd(&t, &counter, 1, kCodeKeepAlive, 0x21);
  t.onSend = [&](const Bytes &request) {
    // The heartbeat is a version request and gets no answer here; the command must finish without
    // one.
    if ((request[4] & 0x0F) == kCodeKeepAlive) {
      // Two answers to the same request: the first makes the decoder ask for a heartbeat.
      t.incoming.push_back(ScriptedTransport::Response(request[4], request[6], {0}));
      t.incoming.push_back(ScriptedTransport::Response(request[4], request[6], {0}));
    }
  };
  int sentPasses = 0;
  EXPECT_EQ(cmd.Execute([&] { ++sentPasses; }), 0);
  EXPECT_EQ(sentPasses, 1);
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[0][6], 3) << "the request draws from the shared counter";
  EXPECT_EQ(t.sent[1][4] & 0x0F, kCodeVersion);
  EXPECT_EQ(t.sent[1][5], 0x21);
  EXPECT_EQ(t.sent[1][6], 1) << "the heartbeat draws from the command's own counter";
  // Still 4, so the heartbeat took no number from the shared counter.
  EXPECT_EQ(counter.Next(), 4);
}

TEST(SyncExecute, ASendFailureEndsTheCommandAfterTheCallback)
{
  ScriptedTransport t;
  t.failSend = true;
  CSeqCounter counter(0xFF);
  CVersionCmd version(&t, &counter, 1, 0x21);
  int sentPasses = 0;
  EXPECT_EQ(version.Execute([&] { ++sentPasses; }), GW_E_TRANSPORT);
  // The callback marks the end of the sending pass, not its success, so a caller waiting on it is
  // released on failure too.
  EXPECT_EQ(sentPasses, 1);
  EXPECT_EQ(t.sent.size(), 1u);
}

TEST(SyncExecute, AVersionResponseTooShortForTheVersionIsABadPacket)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  CVersionCmd version(&t, &counter, 1, 0x21);
  // Every request is answered with the status alone.
  t.onSend = [&](const Bytes &request) {
    t.incoming.push_back(ScriptedTransport::Response(request[4], request[6], {0}));
  };
  EXPECT_EQ(version.Execute({}), GW_E_BAD_PACKET);
  EXPECT_EQ(version.GetMajor(), 0);
  // The second packet is the keep-alive that follows the failed command.
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[1][4] & 0x0F, kCodeKeepAlive);
}

TEST(SyncExecute, DatagramsWaitingBeforeTheRequestAreNotTakenForItsAnswer)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  CVersionCmd version(&t, &counter, 1, 0x21);
  // Left over from before: junk, and an answer to a request long gone.
  t.incoming.push_back(Bytes{0x01, 0x02, 0x03});
  t.incoming.push_back(ScriptedTransport::Response((1 << 5) | kCodeVersion, 0x77, {0, 9, 9}));
  t.onSend = [&](const Bytes &request) {
    t.incoming.push_back(ScriptedTransport::Response(request[4], request[6], {0, 7, 3}));
  };
  // The real answer is queued during the send, behind whatever is still there, so the leftovers
  // have to be discarded before sending. Major 7 rather than 9 shows that the old answer was not
  // used.
  EXPECT_EQ(version.Execute({}), 0);
  EXPECT_EQ(version.GetMajor(), 7);
  EXPECT_EQ(t.sent.size(), 1u) << "no recovery was needed";
}

TEST(SyncExecute, AnswersOfOtherCommandsAreSkippedBeforeTheirDataAndStatus)
{
  ScriptedTransport t;
  CSeqCounter counter(0xFF);
  CMinReqCmd keepAlive(&t, &counter, 1, kCodeKeepAlive, 0x21, 200, 1);
  t.onSend = [&](const Bytes &request) {
    // An examine answer with the same sequence number and a data block without CRC, which a
    // command expecting data CRCs cannot even frame; an error answer of another request.
    Bytes examine = ScriptedTransport::Response((1 << 5) | kCodeExamine, request[6], {0, 0, 3});
    examine.insert(examine.end(), {1, 2, 3});
    t.incoming.push_back(examine);
    t.incoming.push_back(ScriptedTransport::Response((1 << 5) | kCodeSet, uint8_t(request[6] - 1), {0x23}));
    t.incoming.push_back(ScriptedTransport::Response(request[4], request[6], {0}));
  };
  // A result of 0 means that neither the unframeable data nor the foreign status 0x23 reached the
  // caller.
  EXPECT_EQ(keepAlive.Execute({}), 0);
  EXPECT_EQ(t.sent.size(), 1u);
}

Bytes Request(uint8_t length, uint8_t code, uint8_t sequence)
{
  CPacket packet(length, 1, code, 0x21);
  packet.Prepare(sequence, 1000);
  return Bytes(packet.frame, packet.frame + packet.FrameLength());
}

TEST(RoutingTransport, AnswersPackedInOneDatagramReachTheirOwnThreads)
{
  auto inner = std::make_shared<ScriptedTransport>();
  CRoutingTransport router(inner);
  const Bytes receive = Request(8, kCodeReceive, 5);
  ASSERT_TRUE(router.Send(receive.data(), static_cast<uint32_t>(receive.size())));
  // The latch sent holds back the answers until both requests have passed through the router;
  // routed keeps the other thread from reading until this one has taken the joined datagram. The
  // router must therefore set the keep-alive answer aside for its owner.
  std::latch sent(1), routed(1);
  Bytes otherGot;
  std::thread other([&] {
    // The same sequence number with another command: only the code tells the answers apart.
    const Bytes keepAlive = Request(4, kCodeKeepAlive, 5);
    router.Send(keepAlive.data(), static_cast<uint32_t>(keepAlive.size()));
    sent.count_down();
    routed.wait();
    uint8_t buffer[kMaxDatagram];
    uint32_t n = 0;
    if (router.WaitReadable(1000) && router.Recv(buffer, sizeof buffer, &n))
      otherGot.assign(buffer, buffer + n);
  });
  sent.wait();
  const Bytes rxAnswer = ScriptedTransport::Response((1 << 5) | kCodeReceive, 5, {0, 0, 0});
  const Bytes kaAnswer = ScriptedTransport::Response(kKeepAliveCommand, 5, {0});
  inner->incoming.push_back(Join(rxAnswer, kaAnswer));
  uint8_t buffer[kMaxDatagram];
  uint32_t n = 0;
  // The outcome is stored, not asserted, because leaving the test before the join would destroy a
  // running thread and terminate the process.
  const bool got = router.WaitReadable(1000) && router.Recv(buffer, sizeof buffer, &n);
  routed.count_down();
  other.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(Bytes(buffer, buffer + n), rxAnswer);
  EXPECT_EQ(otherGot, kaAnswer);
}

TEST(RoutingTransport, AFailedReadOfTheSocketIsATransportFailure)
{
  auto inner = std::make_shared<ScriptedTransport>();
  CRoutingTransport router(inner);
  CSeqCounter counter(0xFF);
  Probe probe(&router, &counter);
  // Something has to be queued so that the failure comes from the read and not from a timeout.
  inner->incoming.push_back({1});
  inner->failRecv = true;
  EXPECT_EQ(probe.Receive(kSecond), GW_E_TRANSPORT);
}

} // namespace
