/*
 * Checks how Execute retries, waits and probes when answers are lost, late, stray, damaged or
 * refused. Each faulty case plants a fault in the fake gateway, runs a command and compares the
 * status with the order of request codes the fake recorded. In those lists 15 is the version
 * request, 2 a keep-alive, 1 a close and 0 an open. A lost answer leads to another try, while a
 * damaged or refused one ends the command.
 */
#include "gateway_fixture.h"

#include <chrono>
#include <set>

namespace {

using namespace aur::gw;
using aur::test::GatewayFault;
using Clock = std::chrono::steady_clock;

class SyncExecution : public GatewayFixture
{
protected:
  void SetUp() override
  {
    // The base set-up must come first, as it provides the fake. The log is cleared after opening,
    // so the code lists start with the test's own requests.
    GatewayFixture::SetUp();
    if (m_fake) {
      m_session = OpenSession();
      m_fake->ClearRequests();
    }
  }

  // Gives the request codes in the order the fake logged them. It uses the fake without a check,
  // so call it only after REQUIRE_FAKE_GATEWAY.
  std::vector<uint8_t> Codes() const
  {
    std::vector<uint8_t> codes;
    for (const auto &r : m_fake->Requests())
      codes.push_back(r.code);
    return codes;
  }

  // Stays 0 against another gateway; a test that runs there opens its own session.
  uint8_t m_session = 0;
};

TEST_F(SyncExecution, ThreeDroppedAnswersTimeOutAfterThreeTriesWithNewNumbers)
{
  REQUIRE_FAKE_GATEWAY();
  // Drops the answers to three version requests, one for each try. Keep-alive answers still come
  // through.
  m_fake->InjectFault({GatewayFault::Drop, 3, kCodeVersion});
  CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
  int passes = 0;
  const auto start = Clock::now();
  EXPECT_EQ(version.Execute([&] { ++passes; }), GW_E_TIMEOUT);
  // Each try waits its own full second from its own send.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
  // The callback given to Execute runs once for each try.
  EXPECT_EQ(passes, 3);
  // Each try is followed by the keep-alive that the gateway does answer.
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2, 15, 2, 15, 2}));
  // A set folds repeated numbers together, so six entries from six requests prove that none was
  // reused.
  std::set<uint8_t> numbers;
  for (const auto &r : m_fake->Requests())
    numbers.insert(r.sequence);
  EXPECT_EQ(numbers.size(), 6u) << "every request, keep-alives included, has a number of its own";
}

TEST_F(SyncExecution, ASilentGatewayCostsThreeTriesEachWithThreeKeepAlives)
{
  REQUIRE_FAKE_GATEWAY();
  // Code -1 matches every request, and 100 is more than the 12 requests sent here, so nothing is
  // answered.
  m_fake->InjectFault({GatewayFault::Drop, 100, -1});
  CMinReqCmd keepAliveLike(&m_transport, &m_counter, m_prefix, kCodeVersion, m_session);
  EXPECT_EQ(keepAliveLike.Execute({}), GW_E_TIMEOUT);
  // With keep-alives unanswered too, each try costs 1 + 3 requests.
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2, 2, 2, 15, 2, 2, 2, 15, 2, 2, 2}));
}

TEST_F(SyncExecution, ALateAnswerIsSkippedAndTheRetryCompletes)
{
  REQUIRE_FAKE_GATEWAY();
  // 1300 ms outlasts the one-second wait, so this answer carries the first try's number while the
  // command is already past that try.
  m_fake->InjectFault({GatewayFault::Delay, 1, kCodeVersion, std::chrono::milliseconds(1300)});
  CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
  EXPECT_EQ(version.Execute({}), 0);
  EXPECT_EQ(version.GetMajor(), 7);
  // One retry is enough: the first request, the keep-alive after its timeout, and the request that
  // succeeds.
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2, 15}));
}

TEST_F(SyncExecution, StrayAnswersAreSkippedUntilTheRightOneArrives)
{
  REQUIRE_FAKE_GATEWAY();
  for (const auto fault : {GatewayFault::StaleSequence, GatewayFault::Duplicate}) {
    m_fake->ClearRequests();
    m_fake->InjectFault({fault, 1, kCodeVersion});
    CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
    EXPECT_EQ(version.Execute({}), 0);
    CMinReqCmd keepAlive(&m_transport, &m_counter, m_prefix, kCodeKeepAlive, m_session);
    EXPECT_EQ(keepAlive.Execute({}), 0) << "a duplicate left in the socket is not taken for this answer";
    // The 2 here is the explicit keep-alive above. A version command that succeeds sends none, and
    // a stray answer does not cost a retry.
    EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2}));
  }
}

TEST_F(SyncExecution, AnAnswerToAnotherCommandIsSkippedAndTheTryTimesOut)
{
  REQUIRE_FAKE_GATEWAY();
  // The fault hits one answer, so the second try gets a proper one and the command succeeds in
  // spite of the first timeout.
  m_fake->InjectFault({GatewayFault::WrongCommand, 1, kCodeVersion});
  CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
  EXPECT_EQ(version.Execute({}), 0);
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2, 15}));
}

TEST_F(SyncExecution, CorruptAnswersEndTheCommandAfterOneKeepAlive)
{
  REQUIRE_FAKE_GATEWAY();
  struct Case
  {
    GatewayFault fault;
    int32_t expected;
  };
  // Damage to the CRC has its own status, while wrong sync bytes and a missing response flag both
  // count as a bad packet.
  for (const Case c : {Case{GatewayFault::CorruptHeaderCrc, GW_E_PACKET_CRC},
                       Case{GatewayFault::CorruptSync, GW_E_BAD_PACKET},
                       Case{GatewayFault::ClearResponseFlag, GW_E_BAD_PACKET}}) {
    m_fake->ClearRequests();
    m_fake->InjectFault({c.fault, 1, kCodeVersion});
    CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
    EXPECT_EQ(version.Execute({}), c.expected);
    // A refused answer must not leave a version behind in the command.
    EXPECT_EQ(version.GetMajor(), 0);
    EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2}));
  }
}

TEST_F(SyncExecution, GatewayErrorsComeBackWithTheirByte)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetErrorFor(kCodeVersion, 0x23);
  CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
  EXPECT_EQ(version.Execute({}), GatewayError(0x23));
  // The refusal is a valid answer, so the request is not repeated, but one keep-alive still
  // follows the failure.
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2}));
}

TEST_F(SyncExecution, OpenAndKeepAliveSendNoKeepAliveOfTheirOwn)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->InjectFault({GatewayFault::CorruptHeaderCrc, 1, kCodeOpen});
  COpenCmd open(&m_transport, &m_counter, m_prefix, 0, 5, false);
  EXPECT_EQ(open.Execute({}), GW_E_PACKET_CRC);
  m_fake->SetErrorFor(kCodeKeepAlive, 0x30);
  CMinReqCmd keepAlive(&m_transport, &m_counter, m_prefix, kCodeKeepAlive, m_session);
  EXPECT_EQ(keepAlive.Execute({}), GatewayError(0x30));
  // The 2 is the keep-alive command run by the test. A probe after the failed open, or after the
  // failed keep-alive, would show as another 2.
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0, 2}));
}

TEST_F(SyncExecution, AFailedKeepAliveReplacesTheFailure)
{
  REQUIRE_FAKE_GATEWAY();
  // The version answer is corrupt and the keep-alive is refused: its status wins.
  m_fake->InjectFault({GatewayFault::CorruptHeaderCrc, 1, kCodeVersion});
  // Without this the result would be GW_E_PACKET_CRC; the different error byte shows which of the
  // two failures is returned.
  m_fake->SetErrorFor(kCodeKeepAlive, 0x31);
  CVersionCmd version(&m_transport, &m_counter, m_prefix, m_session);
  EXPECT_EQ(version.Execute({}), GatewayError(0x31));
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{15, 2}));
}

TEST_F(SyncExecution, TheTriesAndTimeOutCanBeReplaced)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->InjectFault({GatewayFault::Drop, 100, -1});
  // The last two arguments replace the wait in milliseconds and the number of tries.
  CMinReqCmd close(&m_transport, &m_counter, m_prefix, kCodeClose, m_session, 200, 1);
  const auto start = Clock::now();
  EXPECT_EQ(close.Execute({}), GW_E_TIMEOUT);
  const auto spent = Clock::now() - start;
  // One wait for the close and three for its keep-alives, about 200 ms each, so the shorter wait
  // applies to the keep-alives too. Counting 180 ms for each leaves room for timer tolerance.
  EXPECT_GE(spent, std::chrono::milliseconds(180 + 3 * 180));
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{1, 2, 2, 2}));
}

TEST_F(SyncExecution, AConversationRunsAgainstAnyGateway)
{
  // Open, version, mode, keep-alive and close in the order every facade uses.
  const uint8_t session = OpenSession();
  CVersionCmd version(&m_transport, &m_counter, m_prefix, session);
  // Stops here on failure, since the steps after it would say little about a conversation that
  // does not work.
  ASSERT_EQ(version.Execute({}), 0);
  CMinReqCmd keepAlive(&m_transport, &m_counter, m_prefix, kCodeKeepAlive, session);
  EXPECT_EQ(keepAlive.Execute({}), 0);
  CMinReqCmd close(&m_transport, &m_counter, m_prefix, kCodeClose, session, 200, 1);
  EXPECT_EQ(close.Execute({}), 0);
}

TEST_F(SyncExecution, TheFixtureOpensOldGatewaysAsTheFacadesDo)
{
  REQUIRE_FAKE_GATEWAY();
  m_fake->SetShortOpenOnly(true);
  m_fake->SetVersionUnknown(true);
  // OpenSession also settles m_prefix, so commands must be built after it to go out with the right
  // prefix.
  const uint8_t session = OpenSession();
  EXPECT_EQ(m_prefix, 0) << "a gateway without the version command is spoken to with prefix 0";
  CMinReqCmd keepAlive(&m_transport, &m_counter, m_prefix, kCodeKeepAlive, session);
  EXPECT_EQ(keepAlive.Execute({}), 0);
  CMinReqCmd close(&m_transport, &m_counter, m_prefix, kCodeClose, session, 200, 1);
  EXPECT_EQ(close.Execute({}), 0);
  const auto requests = m_fake->Requests();
  ASSERT_GE(requests.size(), 2u);
  // Index 0 is the normal open that was refused, because set-up emptied the log. The short form
  // has one payload byte, hence 4 + 1.
  EXPECT_EQ(requests[1].length, 5) << "the short open follows error 0x23";
}

} // namespace
