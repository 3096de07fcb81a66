// The gateway endpoint and its UDP server over real sockets, with a simulated adapter behind.
#include "gw/status.h"
#include "gw/tarn_protocol.h"
#include "gw/udp_transport_basic.h"
#include "usb/connections.h"
#include "usb/gateway.h"
#include "usb_fixture.h"

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

namespace {

// Exercises a gateway endpoint from both of its sides. Requests come in as UDP datagrams from
// Client or through an in-process bridge; the endpoint answers refused ones itself and passes the
// others to the simulated adapter, whose replies return to the session's owner. The tests build
// raw packets and read replies by position: byte 4 is the command, 5 the session, 6 the sequence
// number and 7 the status. The fixture must plug the adapter and open its handle before it creates
// the gateway, and the gateway before its server.
constexpr uint32_t kLocation = 0x510;

class Client
{
public:
  explicit Client(uint16_t port)
  {
    aur::CIPAddress address;
    address.family = 23;
    address.port = port;
    address.address[15] = 1;
    m_transport.SetAddress(address);
    EXPECT_TRUE(m_transport.Open());
  }
  void Send(const std::vector<uint8_t> &bytes) { ASSERT_TRUE(m_transport.Send(bytes.data(), bytes.size())); }
  // One datagram, or empty after the limit.
  std::vector<uint8_t> Receive(uint32_t limitMs = 5000)
  {
    // Silence and an empty result are the same to the caller. Tests that expect no answer pass a
    // short limit such as 300 ms, the others keep the 5 s default.
    if (!m_transport.WaitReadable(limitMs))
      return {};
    std::vector<uint8_t> buffer(65536);
    uint32_t n = 0;
    m_transport.Recv(buffer.data(), static_cast<int32_t>(buffer.size()), &n);
    buffer.resize(n);
    return buffer;
  }
  // Opens a session on sub-channel 1 (session byte 0 or 0xFF); the session, or -1.
  int Open(uint8_t sequence, uint8_t sessionByte = 0)
  {
    Send(Packet(0x20, sessionByte, sequence, {0}));
    const auto answer = Receive();
    // A time-out gives an empty answer and so also ends here. Otherwise a byte 7 other than 0 is a
    // refusal, as with the code 4 for a session that is not the sender's.
    if (answer.size() < 10 || answer[7] != 0)
      return -1;
    return answer[5];
  }

private:
  aur::CUDPTransportBasic m_transport;
};

// Gives each test a plugged adapter, an endpoint on its handle and a server whose port is picked
// at run time. Log lines may arrive while a test is running, so the callback and the tests that
// read m_log both take m_logLock.
class GatewayTest : public UsbFixture
{
protected:
  void SetUp() override
  {
    UsbFixture::SetUp();
    ftdi_sim::Plug(Adapter(kLocation));
    USB::IHandle *handle = USB::FTDI::OpenByLocation(kLocation);
    ASSERT_NE(handle, nullptr);
    m_gateway = USB::GW::CreateGateway(handle, [this](const std::string &text) {
      std::lock_guard guard(m_logLock);
      m_log.push_back(text);
    });
    ASSERT_TRUE(m_gateway);
    m_port = USB::UDP::CreateServer(m_gateway.get(), 23);
    ASSERT_NE(m_port, 0);
  }
  void TearDown() override
  {
    // The log callback uses m_logLock and m_log, which are declared after m_gateway and so would
    // be destroyed before it. Dropping the gateway here, ahead of the base fixture, keeps them
    // alive for its last lines.
    m_gateway.reset();
    UsbFixture::TearDown();
  }

  std::shared_ptr<USB::GW::IGateway> m_gateway;
  uint16_t m_port = 0;
  std::mutex m_logLock;
  std::vector<std::string> m_log;
};

// Builds the reply the endpoint makes without the adapter: the command with bit 0x10 set, session
// and sequence echoed, and the code as the only payload byte. Command 0x22 gives 0x32, and a
// request that already carries the bit gets the same 0x32 back.
std::vector<uint8_t> ErrorReply(uint8_t command, uint8_t session, uint8_t sequence, uint8_t code)
{
  return Packet(command | 0x10, session, sequence, {code});
}

} // namespace

TEST_F(GatewayTest, RefusedRequestsGetTheEndpointsOwnErrorReplies)
{
  Client client(m_port);
  struct Case
  {
    const char *what;
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
  };
  auto badCrc = Packet(0x22, 0x21, 9);
  badCrc.back() ^= 1;
  // The length byte is changed after the packet was built and its CRC is not redone, yet the
  // expected code is 2, the length's, and not 3. In the set below, seven payload bytes make length
  // 11, four more than the payload.
  auto shortLength = Packet(0x21, 0x21, 7, {1});
  shortLength[3] = 3;
  const auto responseBit = Packet(0x32, 0x21, 8);
  const auto setWrongLength = Packet(0x23, 0x21, 6, {0, 0, 0, 0, 0, 0, 0});
  // Nobody has opened session 0x21 either, but the first four cases expect their own codes rather
  // than 4. The form of a request is therefore judged before its session.
  const Case cases[] = {
      {"length byte 3", shortLength, ErrorReply(0x21, 0x21, 7, 2)},
      {"header CRC", badCrc, ErrorReply(0x22, 0x21, 9, 3)},
      {"response bit", responseBit, ErrorReply(0x22, 0x21, 8, 38)},
      {"set of length 11", setWrongLength, ErrorReply(0x23, 0x21, 6, 35)},
      {"session nobody opened", Packet(0x22, 0x44, 5), ErrorReply(0x22, 0x44, 5, 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    client.Send(c.request);
    EXPECT_EQ(client.Receive(), c.reply);
  }
  EXPECT_EQ(ftdi_sim::RequestCount(kLocation, 2), 0u) << "nothing refused reaches the adapter";
}

TEST_F(GatewayTest, ThreeRequestsInADatagramStopAtTheCorruptOne)
{
  Client client(m_port);
  const int session = client.Open(1);
  ASSERT_GE(session, 0);
  const uint8_t s = static_cast<uint8_t>(session);
  // Only the second packet is damaged. The third is valid, but it follows the corrupt one in the
  // datagram, so it is neither answered nor forwarded.
  auto second = Packet(0x22, s, 3);
  second[second.size() - 1] ^= 0xFF;
  std::vector<uint8_t> datagram = Packet(0x22, s, 2);
  datagram.insert(datagram.end(), second.begin(), second.end());
  const auto third = Packet(0x22, s, 4);
  datagram.insert(datagram.end(), third.begin(), third.end());
  client.Send(datagram);
  std::vector<std::vector<uint8_t>> answers;
  // The first answer may take the full default limit; after that, 300 ms of silence ends the
  // collection, so a third answer would be caught and counted.
  for (auto a = client.Receive(); !a.empty(); a = client.Receive(300))
    answers.push_back(a);
  ASSERT_EQ(answers.size(), 2u);
  // The adapter's reply and the endpoint's own error may arrive in either order. Sorting by status
  // puts the success, 0, before the CRC error, 3.
  std::sort(answers.begin(), answers.end(), [](const auto &a, const auto &b) { return a[7] < b[7]; });
  EXPECT_EQ(answers[0][6], 2) << "the first is forwarded and answered";
  EXPECT_EQ(answers[1], ErrorReply(0x22, s, 3, 3));
  EXPECT_EQ(ftdi_sim::RequestCount(kLocation, 2), 1u);
}

TEST_F(GatewayTest, ASessionBelongsToTheAddressAndPortThatOpenedIt)
{
  // Both clients use the same address, so only their source ports tell them apart.
  Client owner(m_port), other(m_port);
  const int session = owner.Open(1);
  ASSERT_GE(session, 0);
  const uint8_t s = static_cast<uint8_t>(session);
  other.Send(Packet(0x22, s, 5));
  EXPECT_EQ(other.Receive(), ErrorReply(0x22, s, 5, 4)) << "another source port is another client";
  owner.Send(Packet(0x22, s, 6));
  const auto answer = owner.Receive();
  ASSERT_GE(answer.size(), 10u);
  EXPECT_EQ(answer[7], 0);

  // Command 0x21 closes the session. Its answer is awaited before the next request, so that the
  // 0x22 that follows is sure to meet a closed session.
  owner.Send(Packet(0x21, s, 7));
  ASSERT_FALSE(owner.Receive().empty());
  owner.Send(Packet(0x22, s, 8));
  EXPECT_EQ(owner.Receive(), ErrorReply(0x22, s, 8, 4)) << "a closed session is nobody's";
}

TEST_F(GatewayTest, OnlyAnOwnerOnTheSubChannelMayTakeItOver)
{
  Client owner(m_port), intruder(m_port);
  const int first = owner.Open(1);
  ASSERT_GE(first, 0);
  intruder.Send(Packet(0x20, 0xFF, 2, {0}));
  EXPECT_EQ(intruder.Receive(), ErrorReply(0x20, 0xFF, 2, 4));
  {
    // The lock lasts only for this block. Held any longer, it would stall the log callback if one
    // of the later requests wrote a line.
    std::lock_guard guard(m_logLock);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("Refused a takeover"), std::string::npos);
  }
  const int taken = owner.Open(3, 0xFF);
  ASSERT_GE(taken, 0);
  owner.Send(Packet(0x22, static_cast<uint8_t>(first), 4));
  EXPECT_EQ(owner.Receive(), ErrorReply(0x22, static_cast<uint8_t>(first), 4, 4))
      << "the takeover freed the sub-channel's other sessions";
}

TEST_F(GatewayTest, TheServicesOwnTakeoverIsNeverRefused)
{
  Client client(m_port);
  ASSERT_GE(client.Open(1), 0);
  // The per-adapter discovery reopens with 0xFF on the sub-channel the client uses.
  auto bridge = USB::Comms::CreateBridge(m_gateway.get());
  const auto open = Packet(0x20, 0xFF, 9, {0});
  // The bridge is not the client that opened the sub-channel, and a network client in its place
  // would get code 4 as in the test before.
  ASSERT_TRUE(bridge->Send(open.data(), static_cast<uint32_t>(open.size())));
  ASSERT_TRUE(bridge->WaitReadable(5000));
  std::vector<uint8_t> answer(256);
  uint32_t n = 0;
  ASSERT_TRUE(bridge->Recv(answer.data(), static_cast<int32_t>(answer.size()), &n));
  ASSERT_GE(n, 10u);
  EXPECT_EQ(answer[4], 0x30);
  EXPECT_EQ(answer[7], 0) << "opened, not refused";
  std::lock_guard guard(m_logLock);
  for (const std::string &line : m_log)
    EXPECT_EQ(line.find("Refused a takeover"), std::string::npos) << line;
}

TEST_F(GatewayTest, TarnClientReadsAndWritesAdapterMemory)
{
  auto transport = std::make_shared<aur::CUDPTransportBasic>();
  aur::CIPAddress address;
  address.family = 23;
  address.port = m_port;
  address.address[15] = 1;
  transport->SetAddress(address);
  aur::gw::CTarnProtocol tarn(transport);
  ASSERT_GE(tarn.Open(0, 0, 0, 64, 64, 1, 0, 0, 5, 1, true), 0);
  EXPECT_EQ(tarn.VersionMajor(), 6);
  std::vector<uint8_t> text(64);
  // Reads 64 bytes from address 0 of space 3, where the simulated adapter keeps its identity text.
  ASSERT_GE(tarn.Examine(text.data(), 64, 3, 0, nullptr, nullptr), 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(text.data()), "Hesk SIMULATED adapter");
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  ASSERT_GE(tarn.Set(bytes.data(), 5, 1, 0x40, nullptr, nullptr), 0);
  // Looks into the simulator's memory directly, so a write that was only acknowledged would not
  // pass.
  EXPECT_EQ(ftdi_sim::ReadMemory(kLocation, 1, 0x40, 5), bytes);
  EXPECT_GE(tarn.Close(), 0);
}

TEST_F(GatewayTest, AdapterFaultsCloseTheEndpoint)
{
  struct Case
  {
    const char *what;
    ftdi_sim::Fault fault;
  };
  for (const Case c :
       {Case{"unsolicited packet", ftdi_sim::Fault::Unsolicited}, Case{"bad CRC", ftdi_sim::Fault::BadCrc},
        Case{"oversize block", ftdi_sim::Fault::OversizeBlock},
        Case{"zero-byte completion", ftdi_sim::Fault::ZeroCompletion}}) {
    SCOPED_TRACE(c.what);
    // Each fault ends its endpoint for good, so every case needs a new one. The client is made
    // after SetUp because the port may change with it.
    TearDown();
    SetUp();
    Client client(m_port);
    const int session = client.Open(1);
    ASSERT_GE(session, 0);
    // Injected only now, so that the fault hits the examine and not the answer to the open.
    ftdi_sim::Inject(kLocation, c.fault);
    // An examine of 4 bytes of space 1 makes the adapter answer.
    client.Send(Packet(0x24, static_cast<uint8_t>(session), 2, {0, 0, 0, 0, 0, 4, 1, 0}));
    EXPECT_TRUE(Eventually([&] { return m_gateway->IsClosed(); }, std::chrono::seconds(5)));
    // A running endpoint would answer even a bad session with an error reply; a closed one stays
    // silent.
    client.Send(Packet(0x22, static_cast<uint8_t>(session), 3));
    EXPECT_TRUE(client.Receive(300).empty()) << "a closed endpoint drops every datagram";
  }
}

// An adapter unplugged while one of the service's own sessions waits on it (an erase may wait
// 20 s): the wait ends with the endpoint, not with its time-out.
TEST_F(GatewayTest, AClosedEndpointEndsTheWaitsOfItsInProcessUsers)
{
  auto bridge = USB::Comms::CreateBridge(m_gateway.get());
  aur::gw::CTarnProtocol tarn(bridge);
  ASSERT_GE(tarn.Open(0, 0, 0, 64, 64, 1, 0, 0, 5, 0, false), 0);
  // With its answer lost, the erase has nothing but its 20 s time-out or the closing of the
  // endpoint to end it. The 10 s limit below lies under that time-out and so tells the two apart.
  ftdi_sim::Inject(kLocation, ftdi_sim::Fault::LoseAnswer);
  auto erase = std::async(std::launch::async, [&] {
    uint32_t erased = 0;
    return tarn.Erase(0, 0x0C0000, 0x100, 20000, &erased);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ftdi_sim::Unplug(kLocation);
  ASSERT_TRUE(Eventually([&] { return m_gateway->IsClosed(); }, std::chrono::seconds(5)));
  ASSERT_EQ(erase.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the erase still waits for its time-out";
  EXPECT_LT(erase.get(), 0);
  EXPECT_FALSE(bridge->WaitReadable(20000));
}

TEST_F(GatewayTest, ALostAnswerLeavesTheEndpointRunning)
{
  Client client(m_port);
  const int session = client.Open(1);
  ASSERT_GE(session, 0);
  // One injected fault swallows one answer. Request 2 stays unanswered, and byte 6 equal to 3
  // shows that the next reply is not a late one for 2.
  ftdi_sim::Inject(kLocation, ftdi_sim::Fault::LoseAnswer);
  client.Send(Packet(0x22, static_cast<uint8_t>(session), 2));
  EXPECT_TRUE(client.Receive(300).empty());
  client.Send(Packet(0x22, static_cast<uint8_t>(session), 3));
  const auto answer = client.Receive();
  ASSERT_GE(answer.size(), 10u);
  EXPECT_EQ(answer[6], 3);
  EXPECT_FALSE(m_gateway->IsClosed());
}

TEST(BridgeTest, BuffersResponsesAsAStreamWithAnAutoResetEvent)
{
  auto bridge = USB::Comms::CreateBridge(nullptr);
  uint8_t buffer[64];
  // The 99 makes sure that Recv itself writes the 0. An empty bridge is no error: Recv succeeds
  // with no bytes.
  uint32_t n = 99;
  EXPECT_TRUE(bridge->Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(n, 0u);
  const auto a = Packet(0x30, 1, 1), b = Packet(0x32, 1, 2);
  bridge->Deliver(a.data(), static_cast<uint32_t>(a.size()));
  bridge->Deliver(b.data(), static_cast<uint32_t>(b.size()));
  EXPECT_TRUE(bridge->WaitReadable(0));
  ASSERT_TRUE(bridge->Recv(buffer, sizeof buffer, &n));
  ASSERT_EQ(n, a.size() + b.size()) << "both responses, back to back";
  EXPECT_TRUE(std::equal(a.begin(), a.end(), buffer));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), buffer + a.size()));

  bridge->Deliver(a.data(), static_cast<uint32_t>(a.size()));
  EXPECT_TRUE(bridge->WaitReadable(0));
  // Taking 4 bytes leaves the rest buffered, but the signal was already used up by the wait
  // before. The next wait times out although data is there, so a reader has to empty the bridge
  // after each wait and not wait once per packet.
  ASSERT_TRUE(bridge->Recv(buffer, 4, &n));
  EXPECT_EQ(n, 4u);
  EXPECT_FALSE(bridge->WaitReadable(20)) << "the wait consumed the signal";
  ASSERT_TRUE(bridge->Recv(buffer, sizeof buffer, &n));
  EXPECT_EQ(n, a.size() - 4);

  // Made on the stack, this bridge belongs to no shared_ptr, and Send answers that with
  // std::bad_weak_ptr. Receiving worked above without a gateway; sending does not.
  USB::Comms::CBridge unowned(nullptr);
  EXPECT_THROW(unowned.Send(a.data(), 1), std::bad_weak_ptr);
}
