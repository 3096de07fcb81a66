// How the endpoint matches adapter responses to requests and parties, on a scripted handle.
#include "scripted_handle.h"
#include "usb/tick.h"
#include "usb_fixture.h"

#include <memory>

namespace {

// Shared by the tests of this process and not reset between them, so a test moves it forward from
// its current value instead of setting it.
std::atomic<uint32_t> g_tick{5000};
uint32_t Tick()
{
  return g_tick;
}

class RoutingTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The test clock goes in before the gateway exists and comes out after it is gone, so one
    // gateway never sees two clocks.
    USB::SetTickSource(Tick);
    m_gateway = USB::GW::CreateGateway(&m_handle);
    ASSERT_TRUE(m_gateway);
  }
  void TearDown() override
  {
    m_gateway.reset();
    USB::SetTickSource(nullptr);
  }

  void Send(const std::shared_ptr<CRecorder> &from, const std::vector<uint8_t> &bytes)
  {
    m_gateway->Send(from, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Opens a session on the sub-channel for the party; the adapter answers with session.
  void Open(const std::shared_ptr<CRecorder> &party, uint8_t subChannel, uint8_t session, uint8_t sequence)
  {
    // Counted first, so that a party that already holds deliveries waits for one more.
    const size_t before = party->Delivered().size();
    Send(party, Packet(static_cast<uint8_t>(subChannel << 5), 0, sequence, {0}));
    // Bit 0x10 marks an answer: sub-channel 1 asks with 0x20 and is answered with 0x30,
    // sub-channel 2 with 0x40 and 0x50. The request is sent first because an answer without one is
    // dropped.
    m_handle.Feed(Packet(static_cast<uint8_t>(subChannel << 5 | 0x10), session, sequence, {0}));
    ASSERT_TRUE(party->WaitFor(before + 1));
  }
  // Turns streaming on for the session (mode offset 12 = 3) and starts a streamed receive.
  void Stream(const std::shared_ptr<CRecorder> &party, uint8_t command, uint8_t session, uint8_t sequence)
  {
    std::vector<uint8_t> mode(12, 0);
    // Offset 12 counts from the length byte: length, command, session and sequence take 0 to 3, so
    // field 8 lies at 12.
    mode[8] = 3;
    // Masking with 0xE0 keeps the sub-channel, so any command of that sub-channel will do. The
    // mode request takes the sequence before the caller's, and the cast turns 0 - 1 into 255.
    Send(party, Packet(static_cast<uint8_t>((command & 0xE0) | 6), session,
                       static_cast<uint8_t>(sequence - 1), mode));
    m_handle.Feed(Packet(static_cast<uint8_t>((command & 0xE0) | 0x16), session,
                         static_cast<uint8_t>(sequence - 1), {0}));
    Send(party, Packet(static_cast<uint8_t>((command & 0xE0) | 9), session, sequence, {0xFF, 0xFF, 0, 1}));
  }
  // A successful streamed receive answer without frames.
  static std::vector<uint8_t> StreamAnswer(uint8_t command, uint8_t session, uint8_t sequence)
  {
    return Packet(static_cast<uint8_t>((command & 0xE0) | 0x19), session, sequence, {0, 0, 0});
  }

  // Declared before the gateway, which holds a pointer to it, and so destroyed after it.
  CScriptedHandle m_handle;
  std::shared_ptr<USB::GW::IGateway> m_gateway;
};

} // namespace

TEST_F(RoutingTest, StreamedAnswersAreReArmedAcrossTheSequenceWrap)
{
  auto a = std::make_shared<CRecorder>();
  Open(a, 1, 0x21, 1);
  Stream(a, 0x20, 0x21, 254);
  // One receive request, sent with 254, has to match four answers: each delivery moves the
  // expected sequence on by one, and 255 is followed by 0.
  for (const uint8_t sequence : {254, 255, 0, 1})
    m_handle.Feed(StreamAnswer(0x20, 0x21, sequence));
  // The open answer, the mode answer and four streamed answers.
  ASSERT_TRUE(a->WaitFor(1 + 1 + 4));
  EXPECT_EQ(a->Delivered().back(), StreamAnswer(0x20, 0x21, 1));
  EXPECT_FALSE(m_gateway->IsClosed());
}

TEST_F(RoutingTest, AKeepAliveAnswerDropsOnlyItsOwnSessionsStream)
{
  auto a = std::make_shared<CRecorder>(), b = std::make_shared<CRecorder>();
  Open(a, 1, 0x21, 1);
  Open(b, 2, 0x21, 2);
  Stream(a, 0x20, 0x21, 10);
  m_handle.Feed(StreamAnswer(0x20, 0x21, 10));
  ASSERT_TRUE(a->WaitFor(3));
  // b's examine on sub-channel 2 carries the same session byte as a's stream.
  Send(b, Packet(0x44, 0x21, 7, {0, 0, 0, 0, 0, 2, 1, 1}));
  Send(a, Packet(0x22, 0x21, 11));
  // Sequence 11 is also the one the re-armed stream now expects, so only the command tells the two
  // answers apart.
  m_handle.Feed(Packet(0x32, 0x21, 11, {0}));
  ASSERT_TRUE(a->WaitFor(4));
  // Fed ahead of b's answer: once b has its delivery, this one has already been read, and the
  // count of a's deliveries below is meaningful.
  m_handle.Feed(StreamAnswer(0x20, 0x21, 11));
  m_handle.Feed(WithBlock(Packet(0x54, 0x21, 7, {0, 0, 2}), {0xAB, 0xCD}, false));
  ASSERT_TRUE(b->WaitFor(2)) << "another party's request survives the keep-alive";
  EXPECT_EQ(b->Delivered().back(), WithBlock(Packet(0x54, 0x21, 7, {0, 0, 2}), {0xAB, 0xCD}, false));
  EXPECT_EQ(a->Delivered().size(), 4u) << "the re-armed stream entry is gone";
}

TEST_F(RoutingTest, ABlockWithItsCrcIsDeliveredInOneCall)
{
  auto a = std::make_shared<CRecorder>();
  Open(a, 1, 0x21, 1);
  // The last field byte is 0 where the answer's block carries a CRC, and 1 in the tests whose
  // block has none.
  Send(a, Packet(0x24, 0x21, 2, {0, 0, 0, 0, 0, 4, 1, 0}));
  const auto answer = WithBlock(Packet(0x34, 0x21, 2, {0, 0, 4}), {1, 2, 3, 4}, true);
  m_handle.Feed(answer);
  ASSERT_TRUE(a->WaitFor(2));
  EXPECT_EQ(a->Delivered()[1], answer);
}

TEST_F(RoutingTest, UnmatchedAnswersAreDroppedAndOldRequestsForgotten)
{
  auto a = std::make_shared<CRecorder>();
  Open(a, 1, 0x21, 1);
  m_handle.Feed(Packet(0x32, 0x21, 99, {0}));
  // A late examine answer whose block has a CRC: the stream stays in step.
  m_handle.Feed(WithBlock(Packet(0x34, 0x21, 98, {0, 0, 3}), {7, 8, 9}, true));
  Send(a, Packet(0x24, 0x21, 2, {0, 0, 0, 0, 0, 4, 1, 1}));
  // One millisecond more than a minute.
  g_tick = g_tick + 60001;
  // The next request ages the unanswered examine out.
  Send(a, Packet(0x22, 0x21, 3));
  m_handle.Feed(WithBlock(Packet(0x34, 0x21, 2, {0, 0, 4}), {1, 2, 3, 4}, false));
  m_handle.Feed(Packet(0x32, 0x21, 3, {0}));
  ASSERT_TRUE(a->WaitFor(2));
  // WaitFor returns as soon as enough has arrived; the pause gives a wrongly delivered extra
  // answer time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a->Delivered().size(), 2u);
  EXPECT_EQ(a->Delivered().back(), Packet(0x32, 0x21, 3, {0}));
  EXPECT_FALSE(m_gateway->IsClosed());
}

TEST_F(RoutingTest, APartysRequestsInFlightAreCapped)
{
  auto a = std::make_shared<CRecorder>();
  Open(a, 1, 0x21, 1);
  Send(a, Packet(0x24, 0x21, 0, {0, 0, 0, 0, 0, 4, 1, 1}));
  // With the examine this makes 257 requests in flight. The cast brings i = 256 back to sequence
  // 0, the examine's own, but under another command, so it cannot stand in for the examine when
  // the 0x34 answer comes.
  for (int i = 1; i <= 256; ++i)
    Send(a, Packet(0x22, 0x21, static_cast<uint8_t>(i)));
  m_handle.Feed(WithBlock(Packet(0x34, 0x21, 0, {0, 0, 4}), {1, 2, 3, 4}, false));
  m_handle.Feed(Packet(0x32, 0x21, 5, {0}));
  ASSERT_TRUE(a->WaitFor(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a->Delivered().size(), 2u) << "the oldest request made room for the newest";
  EXPECT_EQ(a->Delivered().back(), Packet(0x32, 0x21, 5, {0}));
}

TEST_F(RoutingTest, AdapterFaultsCloseTheEndpoint)
{
  struct Case
  {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  // Command 0x22 lacks the answer bit 0x10. The block case feeds a header only: its length bytes
  // 0xFF 0xF8 make 65,528, which passes 65,536 once the 12 bytes before the block are added.
  const Case cases[] = {
      {"request from the adapter", Packet(0x22, 0x21, 2)},
      {"length byte 33",
       [] {
         // The length byte counts itself, command, session and sequence as well: 4 + 29 = 33.
         auto p = Packet(0x32, 0x21, 2, std::vector<uint8_t>(29, 0));
         return p;
       }()},
      {"block beyond 65,536 bytes", Packet(0x34, 0x21, 2, {0, 0xFF, 0xF8})},
      {"bad sync",
       [] {
         auto p = Packet(0x32, 0x21, 2, {0});
         // The CRC starts at the length byte, so it still holds and the sync is the only fault.
         p[0] = 0;
         return p;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh endpoint, since a fault closes it for good. The gateway goes first
    // because it still uses the handle; the last round's gateway is left to the framework's own
    // TearDown.
    TearDown();
    // The handle holds a mutex and cannot be assigned, so it is rebuilt in place at the address
    // the next gateway is given.
    m_handle.~CScriptedHandle();
    new (&m_handle) CScriptedHandle();
    SetUp();
    auto a = std::make_shared<CRecorder>();
    Open(a, 1, 0x21, 1);
    Send(a, Packet(0x24, 0x21, 2, {0, 0, 0, 0, 0, 4, 1, 0}));
    m_handle.Feed(c.bytes);
    EXPECT_TRUE(Eventually([&] { return m_gateway->IsClosed(); }, std::chrono::seconds(5)));
  }
}

TEST_F(RoutingTest, AStatusFourAnswerFreesTheSession)
{
  auto a = std::make_shared<CRecorder>();
  Open(a, 1, 0x21, 1);
  Send(a, Packet(0x22, 0x21, 2));
  m_handle.Feed(Packet(0x32, 0x21, 2, {4}));
  // Nothing is delivered that could be waited for, so the pause also lets the endpoint handle the
  // answer before the next request.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a->Delivered().size(), 1u) << "not delivered to anyone";
  Send(a, Packet(0x22, 0x21, 3));
  ASSERT_TRUE(a->WaitFor(2));
  EXPECT_EQ(a->Delivered().back(), Packet(0x32, 0x21, 3, {4})) << "the endpoint's own error reply";
  // The open and the request with sequence 2; the one with sequence 3 was answered without
  // reaching the adapter.
  EXPECT_EQ(m_handle.Writes().size(), 2u);
}

TEST_F(RoutingTest, AnIdleSessionMayBeTakenOverAnActiveOneNot)
{
  auto owner = std::make_shared<CRecorder>(), other = std::make_shared<CRecorder>();
  Open(owner, 1, 0x21, 1);
  Send(other, Packet(0x20, 0xFF, 2, {0}));
  ASSERT_TRUE(other->WaitFor(1));
  // Nothing was fed, so this refusal is the endpoint's own; it repeats the session byte 0xFF and
  // the sequence of the request.
  EXPECT_EQ(other->Delivered()[0], Packet(0x30, 0xFF, 2, {4})) << "refused while the owner is active";
  g_tick = g_tick + 30001;
  Send(other, Packet(0x20, 0xFF, 3, {0}));
  // This time the open goes through to the adapter, which answers with a new session, 0x22.
  m_handle.Feed(Packet(0x30, 0x22, 3, {0}));
  ASSERT_TRUE(other->WaitFor(2));
  EXPECT_EQ(other->Delivered()[1], Packet(0x30, 0x22, 3, {0}));
  Send(owner, Packet(0x22, 0x21, 4));
  ASSERT_TRUE(owner->WaitFor(2));
  EXPECT_EQ(owner->Delivered()[1], Packet(0x32, 0x21, 4, {4})) << "the idle owner lost its session";
}
