/*
 * Runs the session and mode commands against a gateway and compares both sides: what the fake
 * gateway decoded from the wire and what the command object holds after Execute. Commands in a
 * conversation share the fixture's transport, sequence counter and prefix, and take the session
 * byte that an earlier open returned. The version rules are checked first as plain functions, then
 * in the order an opening sequence uses them: open, short open if refused, version.
 */
#include "gateway_fixture.h"
#include "gw/byte_order.h"
#include "gw/mode_cmd.h"
#include "gw/version_rules.h"

namespace {

using namespace aur::gw;
using aur::test::GatewayRequest;

class SessionCommands : public GatewayFixture
{
protected:
  // The last request the fake decoded, with the code expected.
  GatewayRequest Last(uint8_t code)
  {
    const auto requests = m_fake->Requests();
    EXPECT_FALSE(requests.empty());
    // back() on an empty list would be undefined, so an empty request is returned; the failure is
    // already recorded and the caller's checks go on.
    if (requests.empty())
      return {};
    // A different code fails the test but still returns the request, so the caller's field checks
    // show what was sent instead.
    EXPECT_EQ(requests.back().code, code);
    return requests.back();
  }
};

TEST_F(SessionCommands, OpenCarriesTheFlagAndTakesTheAssignedSession)
{
  REQUIRE_FAKE_GATEWAY();
  // The fake hands out session bytes in sequence from here: 0x42 and 0x43 for the two loop passes,
  // then 0x44 for the short open.
  m_fake->SetNextSession(0x42);
  for (const bool flag : {false, true}) {
    COpenCmd open(&m_transport, &m_counter, m_prefix, 3, 5, flag);
    ASSERT_EQ(open.Execute({}), 0);
    const auto r = Last(kCodeOpen);
    EXPECT_EQ(r.length, 6);
    EXPECT_EQ(r.prefix, m_prefix);
    // The flag travels in the session field, which has no assigned session to carry yet.
    EXPECT_EQ(r.session, flag ? 0xFF : 0x00);
    EXPECT_EQ(r.payload, (std::vector<uint8_t>{3, 5}));
    EXPECT_EQ(open.GetSession(), flag ? 0x43 : 0x42) << "the gateway's session byte, whatever the flag";
  }
  // The short form sends one payload byte instead of two, so its length is 4 + 1 = 5.
  COpenCmdV3 shortOpen(&m_transport, &m_counter, m_prefix, 2, true);
  ASSERT_EQ(shortOpen.Execute({}), 0);
  const auto r = Last(kCodeOpen);
  EXPECT_EQ(r.length, 5);
  EXPECT_EQ(r.session, 0xFF);
  EXPECT_EQ(r.payload, std::vector<uint8_t>{2});
  EXPECT_EQ(shortOpen.GetSession(), 0x44);
}

TEST_F(SessionCommands, MinimalRequestsHaveNoPayload)
{
  REQUIRE_FAKE_GATEWAY();
  const uint8_t session = OpenSession();
  // Close must come last, since the requests before it need the session to be open.
  for (const uint8_t code : {kCodeKeepAlive, kCodeVersion, kCodeClose}) {
    CMinReqCmd cmd(&m_transport, &m_counter, m_prefix, code, session);
    ASSERT_EQ(cmd.Execute({}), 0) << int(code);
    const auto r = Last(code);
    EXPECT_EQ(r.length, 4);
    EXPECT_EQ(r.session, session);
    // 3 sync bytes, 4 header bytes and 2 CRC bytes.
    EXPECT_EQ(r.wire.size(), 9u) << "a request without payload is 9 bytes on the wire";
    // The prefix sits above the low five bits: prefix 1 with the version code 15 gives 0x2F.
    EXPECT_EQ(r.command, (m_prefix << 5) | code);
  }
  // The conversation is closed: the gateway no longer knows the session.
  CMinReqCmd keepAlive(&m_transport, &m_counter, m_prefix, kCodeKeepAlive, session, 200, 1);
  // Error byte 4 is the fake's answer for a session it does not know. The command is limited to
  // one try of 200 ms.
  EXPECT_EQ(keepAlive.Execute({}), GatewayError(4));
}

TEST_F(SessionCommands, VersionResponseGivesMajorAndMinor)
{
  // Exact numbers can be set and checked on the fake alone; another gateway need only report a
  // major version above 0.
  if (m_fake)
    m_fake->SetVersion(6, 13);
  CVersionCmd version(&m_transport, &m_counter, m_prefix, OpenSession());
  // 0 means that no version has been read yet.
  EXPECT_EQ(version.GetMajor(), 0);
  ASSERT_EQ(version.Execute({}), 0);
  if (m_fake) {
    EXPECT_EQ(version.GetMajor(), 6);
    EXPECT_EQ(version.GetMinor(), 13);
    EXPECT_EQ(Last(kCodeVersion).length, 4);
  } else {
    EXPECT_GT(version.GetMajor(), 0);
  }
}

TEST_F(SessionCommands, ModeRequestsCarryIdentifierWordsModeAndBitRate)
{
  REQUIRE_FAKE_GATEWAY();
  const uint8_t session = OpenSession();
  struct Case
  {
    const char *name;
    // Builds the command inside the loop, under the case's trace. The lambdas capture the local
    // session by reference, so they must run before this test returns.
    std::function<std::unique_ptr<CSyncCmd>()> make;
    // The two identifier words as sent: a pair of identifiers for memory access, a filter and its
    // mask for messages.
    uint32_t first, second;
    uint8_t mode, bitrate;
  };
  // A standard identifier is shifted up 18 bits and marked with 0x40000000, so 0x7E0 becomes
  // 0x5F800000. An extended one keeps its bits and gains 0x80000000, so 0x18DAF110 becomes
  // 0x98DAF110. Masks are shifted in the same way but carry no marker.
  const Case cases[] = {
      {"memory access",
       [&] {
         auto c = std::make_unique<CTarnModeCmd>(&m_transport, &m_counter, m_prefix, session);
         c->SetBases(0x7E0, 0x7E8).SetBitrateIndex(2);
         return c;
       },
       (0x7E0u << 18) | 0x40000000u, (0x7E8u << 18) | 0x40000000u, 1, 2},
      {"message, standard",
       [&] {
         auto c = std::make_unique<CMsgModeCmd>(&m_transport, &m_counter, m_prefix, session);
         c->SetFilter(0x100, 0x7FF, true).SetBitrateIndex(1);
         return c;
       },
       (0x100u << 18) | 0x40000000u, 0x7FFu << 18, 2, 1},
      {"message, extended",
       [&] {
         auto c = std::make_unique<CMsgModeCmd>(&m_transport, &m_counter, m_prefix, session);
         c->SetFilter(0x18DAF110, 0x1FFFFFFF, false).SetBitrateIndex(3);
         return c;
       },
       0x98DAF110u, 0x1FFFFFFFu, 2, 3},
      {"message stream",
       [&] {
         auto c = std::make_unique<CMsgModeCmd>(&m_transport, &m_counter, m_prefix, session);
         c->SetFilter(0, 0, true).SetStream(true).SetBitrateIndex(5);
         return c;
       },
       0x40000000u, 0, 3, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.make()->Execute({}), 0);
    const auto r = Last(kCodeMode);
    // 4 header bytes plus 12 of payload: two words of 4 bytes, the mode, two zero bytes and the
    // bit rate index.
    EXPECT_EQ(r.length, 16);
    ASSERT_EQ(r.payload.size(), 12u);
    EXPECT_EQ(ReadBE32(r.payload.data()), c.first);
    EXPECT_EQ(ReadBE32(r.payload.data() + 4), c.second);
    EXPECT_EQ(r.payload[8], c.mode);
    EXPECT_EQ(r.payload[9], 0);
    EXPECT_EQ(r.payload[10], 0);
    EXPECT_EQ(r.payload[11], c.bitrate);
  }
}

TEST(VersionRules, PickTheCommandFormsByMajorVersion)
{
  struct Row
  {
    uint8_t major;
    bool old, stream;
    RxVariant rx, streamRx;
    TxVariant tx;
    uint8_t options;
  };
  // The limits differ by feature: the receive form changes at 4 and 6, the transmit form at 6,
  // stream mode starts at 5, and a gateway counts as old below 7.
  const Row rows[] = {
      {3, true, false, RxVariant::V3, RxVariant::V4, TxVariant::V3, 0},
      {4, true, false, RxVariant::V4, RxVariant::V4, TxVariant::V3, 0},
      {5, true, true, RxVariant::V4, RxVariant::V4, TxVariant::V3, 1},
      {6, true, true, RxVariant::V6, RxVariant::V6, TxVariant::V6, 1},
      {7, false, true, RxVariant::V6, RxVariant::V6, TxVariant::V6, 1},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(int(r.major));
    EXPECT_EQ(IsOldGateway(r.major), r.old);
    EXPECT_EQ(SupportsStreamMode(r.major), r.stream);
    EXPECT_EQ(ReceiveVariant(r.major), r.rx);
    EXPECT_EQ(StreamReceiveVariant(r.major), r.streamRx);
    EXPECT_EQ(TransmitVariant(r.major), r.tx);
    // The requested option 1 is dropped below version 5 and passed on from there.
    EXPECT_EQ(MemoryOptions(r.major, 1), r.options);
  }
  EXPECT_TRUE(NeedsShortOpen(GatewayError(0x23)));
  EXPECT_FALSE(NeedsShortOpen(GatewayError(0x22)));
  EXPECT_FALSE(NeedsShortOpen(GW_E_TIMEOUT));
  // The same error byte 0x22 is accepted or not depending on the second argument, and a timeout is
  // not accepted even with 0.
  EXPECT_TRUE(VersionMayBeUnknown(GatewayError(0x22), 0));
  EXPECT_FALSE(VersionMayBeUnknown(GatewayError(0x22), 1));
  EXPECT_FALSE(VersionMayBeUnknown(GW_E_TIMEOUT, 0));
}

// Old gateways as the fake plays them: the open sequence a facade runs, step by step.
TEST_F(SessionCommands, OldGatewaysAreRecognisedByTheirAnswers)
{
  REQUIRE_FAKE_GATEWAY();
  for (uint8_t major = 3; major <= 7; ++major) {
    SCOPED_TRACE(int(major));
    m_fake->SetVersion(major, 1);
    // Makes version 3 refuse the two-byte open, which is what leads to the short open below.
    m_fake->SetShortOpenOnly(major < 4);
    COpenCmd open(&m_transport, &m_counter, m_prefix, 0, 5, false);
    int32_t status = open.Execute({});
    // Provisional: after a refused open this value is replaced by the one from the short open.
    uint8_t session = open.GetSession();
    EXPECT_EQ(NeedsShortOpen(status), major < 4) << std::hex << status;
    if (NeedsShortOpen(status)) {
      COpenCmdV3 shortOpen(&m_transport, &m_counter, m_prefix, 0, false);
      status = shortOpen.Execute({});
      session = shortOpen.GetSession();
    }
    ASSERT_EQ(status, 0);
    CVersionCmd version(&m_transport, &m_counter, m_prefix, session);
    ASSERT_EQ(version.Execute({}), 0);
    EXPECT_EQ(version.GetMajor(), major);
    EXPECT_EQ(IsOldGateway(version.GetMajor()), major < 7);
    EXPECT_EQ(SupportsStreamMode(version.GetMajor()), major >= 5);
  }
  // Undoes the last loop setting before the version command itself is made unknown; the two
  // conditions are tested apart.
  m_fake->SetShortOpenOnly(false);
  m_fake->SetVersionUnknown(true);
  const uint8_t session = OpenSession();
  CVersionCmd version(&m_transport, &m_counter, 0, session);
  const int32_t status = version.Execute({});
  EXPECT_EQ(status, GatewayError(0x22));
  EXPECT_TRUE(VersionMayBeUnknown(status, 0));
  EXPECT_FALSE(VersionMayBeUnknown(status, 1));
}

} // namespace
