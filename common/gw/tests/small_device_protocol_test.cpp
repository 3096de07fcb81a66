#include "gw/packet.h"
#include "gw/small_device_protocol.h"
#include "gw/status.h"
#include "protocol_fixture.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_small_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>

namespace {

using namespace aur::gw;
using aur::test::CSimCanBus;
using aur::test::CSimSmallDevice;

constexpr uint16_t kBase = 0x100;
constexpr uint8_t kSpace = 1;

class PositionLog : public IGWProgress
{
public:
  void GetPosition(uint32_t *) override {}
  void SetPosition(uint32_t position) override
  {
    std::lock_guard guard(m_lock);
    positions.push_back(position);
  }
  std::vector<uint32_t> Positions()
  {
    std::lock_guard guard(m_lock);
    return positions;
  }

private:
  std::mutex m_lock;
  std::vector<uint32_t> positions;
};

class SmallDevice : public aur::gw::test::FakeGatewayTest
{
protected:
  // Against another gateway, the small device on its bus of AUR_TEST_GATEWAY_BASES; cases that
  // need the simulated device's faults or its view of the frames skip.
  void SetUp() override
  {
    FakeGatewayTest::SetUp();
    if (HasFatalFailure())
      return;
    if (m_fake) {
      m_bus = std::make_unique<CSimCanBus>(*m_fake);
      m_device = std::make_unique<CSimSmallDevice>(*m_bus, kBase);
    }
    m_base = m_fake ? kBase : m_bases.small;
    m_second = std::make_shared<aur::gw::test::WatchingTransport>(m_target);
    m_protocol = std::make_unique<CSmallDeviceProtocol>(m_transport, m_second);
    ASSERT_GE(m_protocol->Open(0, 170, 170, 2, m_base, 0x55, 1, 5, true), 0);
  }
  void TearDown() override
  {
    m_protocol.reset();
    m_bus.reset();
    FakeGatewayTest::TearDown();
  }

  uint16_t m_base = kBase;
  std::unique_ptr<CSimCanBus> m_bus;
  std::unique_ptr<CSimSmallDevice> m_device;
  std::shared_ptr<aur::gw::test::WatchingTransport> m_second;
  std::unique_ptr<CSmallDeviceProtocol> m_protocol;
};

// Needs only a small device on the gateway's bus: runs against any gateway that has one.
TEST_F(SmallDevice, WritesInChunksThroughABusyAnswerAndReadsBack)
{
  std::vector<uint8_t> source(300);
  std::iota(source.begin(), source.end(), uint8_t{3});
  if (m_device)
    m_device->SetBusyAnswers(1);
  PositionLog progress;
  uint32_t written = 0;
  EXPECT_EQ(m_protocol->Write(source.data(), 300, kSpace, 0x4000, &written, &progress), 0);
  EXPECT_EQ(written, 300u);
  // The progress thread hands on the latest position, so under load a step may be passed
  // over; what arrives rises through the chunk ends and always ends at the whole length.
  const std::vector<uint32_t> positions = progress.Positions();
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 300u);
  const std::vector<uint32_t> chunkEnds{128, 256, 300};
  EXPECT_TRUE(std::includes(chunkEnds.begin(), chunkEnds.end(), positions.begin(), positions.end()))
      << ::testing::PrintToString(positions);
  if (m_device) {
    const auto requests = m_device->Requests();
    ASSERT_EQ(requests.size(), 3u);
    const uint32_t addresses[] = {0x4000, 0x4080, 0x4100};
    const uint8_t lengths[] = {128, 128, 44};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(requests[i].address, addresses[i]);
      EXPECT_EQ(requests[i].length, lengths[i]);
      EXPECT_EQ(requests[i].operation, 1);
      EXPECT_EQ(requests[i].tag, i + 1);
    }
    EXPECT_EQ(m_device->Memory(kSpace, 0x4000, 300), source);

    // Header, poll, 17 data frames (the last of 2 bytes), poll.
    const auto frames = m_bus->TransmittedFrames();
    ASSERT_GE(frames.size(), 20u);
    EXPECT_EQ(frames[0].frame.id, StandardIdWord(kBase + 2));
    EXPECT_EQ(frames[0].frame.timestamp, 0x55u) << "the record field";
    EXPECT_EQ(frames[1].frame.id, StandardIdWord(kBase + 3) | 0x20000000u);
    EXPECT_EQ(frames[18].frame.length, 2);
    EXPECT_EQ(frames[19].frame.id, StandardIdWord(kBase + 3) | 0x20000000u);
  }

  std::vector<uint8_t> back(300);
  uint32_t read = 0;
  EXPECT_EQ(m_protocol->Read(back.data(), 300, kSpace, 0x4000, &read, nullptr), 0);
  EXPECT_EQ(read, 300u);
  EXPECT_EQ(back, source);
}

// A version-3 gateway answers a receive at once with what it has; later ones wait for the
// records asked for. Either way a chunk gathers its answers over as many receives as it takes,
// and comes through one lost answer, of a receive or of a transmit, within its time limit.
TEST_F(SmallDevice, ChunksGatherTheirAnswersAndComeThroughALostOneOnEveryVersion)
{
  REQUIRE_FAKE_GATEWAY();
  using aur::test::GatewayFault;
  struct Version
  {
    uint8_t major, minor;
  };
  struct Loss
  {
    const char *what;
    bool lose;
    GatewayFault fault;
    uint8_t code;
  };
  std::vector<uint8_t> source(300);
  std::iota(source.begin(), source.end(), uint8_t{11});
  for (const Version v : {Version{3, 0}, Version{5, 0}, Version{7, 2}})
    for (const Loss loss :
         {Loss{"no loss", false, GatewayFault::Drop, uint8_t{0}},
          Loss{"a receive answer lost", true, GatewayFault::Drop, kCodeReceive},
          Loss{"a receive answer damaged", true, GatewayFault::CorruptDataCrc, kCodeReceive},
          Loss{"a transmit answer lost", true, GatewayFault::Drop, kCodeTransmit}}) {
      SCOPED_TRACE(testing::Message()
                   << "version " << int(v.major) << "." << int(v.minor) << ", " << loss.what);
      m_fake->SetVersion(v.major, v.minor);
      CSmallDeviceProtocol protocol(m_transport, m_second);
      ASSERT_GE(protocol.Open(0, 170, 170, 2, kBase, 0x55, 1, 5, true), 0);
      // The loss falls on the answers that carry the device's frames: on a version-3 gateway the
      // first receive of a chunk is answered before the device has said anything.
      if (loss.lose)
        m_fake->InjectFault(
            {loss.fault, 1, loss.code, {}, v.major == 3 && loss.code == kCodeReceive ? 2 : 1});
      uint32_t written = 0;
      EXPECT_EQ(protocol.Write(source.data(), 300, kSpace, 0x2000, &written, nullptr), 0);
      EXPECT_EQ(written, 300u);
      EXPECT_EQ(m_device->Memory(kSpace, 0x2000, 300), source);
      if (loss.lose)
        m_fake->InjectFault(
            {loss.fault, 1, loss.code, {}, v.major == 3 && loss.code == kCodeReceive ? 2 : 1});
      std::vector<uint8_t> back(300);
      uint32_t read = 0;
      EXPECT_EQ(protocol.Read(back.data(), 300, kSpace, 0x2000, &read, nullptr), 0);
      EXPECT_EQ(read, 300u);
      EXPECT_EQ(back, source);
      m_fake->ClearFaults();
      protocol.Close();
      std::fill(source.begin(), source.end(), static_cast<uint8_t>(source[0] + 1));
    }
}

TEST_F(SmallDevice, StatusFramesThatCannotBeTrustedOrReportAFailureEndTheTransfer)
{
  REQUIRE_FAKE_GATEWAY();
  using Fault = CSimSmallDevice::StatusFault;
  struct Case
  {
    const char *what;
    Fault fault;
    uint8_t error;
    int32_t expected;
  };
  const std::vector<uint8_t> source(40, 0x5A);
  for (const Case c : {Case{"status CRC", Fault::BadCrc, 0, GW_E_CRC},
                       Case{"another request's tag", Fault::WrongTag, 0, GW_E_SEQUENCE},
                       Case{"device failure", Fault::Failed, 7, GatewayError(7 + 128)}}) {
    SCOPED_TRACE(c.what);
    m_device->SetStatusFault(c.fault, 1, c.error);
    uint32_t written = 99;
    EXPECT_EQ(m_protocol->Write(source.data(), 40, kSpace, 0x4000, &written, nullptr), c.expected);
    m_device->SetStatusFault(c.fault, 1, c.error);
    std::vector<uint8_t> back(40);
    uint32_t read = 99;
    EXPECT_EQ(m_protocol->Read(back.data(), 40, kSpace, 0x4000, &read, nullptr), c.expected);
    m_device->SetStatusFault(Fault::None, 0);
    // The next transfer is not disturbed by what was left over.
    EXPECT_EQ(m_protocol->Write(source.data(), 40, kSpace, 0x4000, &written, nullptr), 0);
  }
}

TEST_F(SmallDevice, AWriteTheDeviceNeverFinishesEndsAfterItsTimeLimit)
{
  REQUIRE_FAKE_GATEWAY();
  const std::vector<uint8_t> source(10, 1);
  m_device->SetBusyAnswers(1000000);
  const auto started = std::chrono::steady_clock::now();
  uint32_t written = 99;
  EXPECT_EQ(m_protocol->Write(source.data(), 10, kSpace, 0x4000, &written, nullptr), GW_E_SEND_FAILURE);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  m_device->SetBusyAnswers(0);
}

TEST_F(SmallDevice, SpaceThirteenReadsTheLengthTheDeviceReports)
{
  REQUIRE_FAKE_GATEWAY();
  std::vector<uint8_t> info(40);
  std::iota(info.begin(), info.end(), uint8_t{100});
  m_device->SetMemory(13, 0, info);
  m_device->SetReportedLength(40);
  std::vector<uint8_t> back(64, 0);
  uint32_t read = 0;
  EXPECT_EQ(m_protocol->Read(back.data(), 0, 13, 0, &read, nullptr, 64), 0);
  EXPECT_EQ(read, 40u);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 40), info);

  m_device->SetReportedLength(100);
  EXPECT_EQ(m_protocol->Read(back.data(), 0, 13, 0, &read, nullptr, 64), static_cast<int32_t>(0x80070057u))
      << "more than the buffer holds";

  // The length query alone: one request of length 0, no data read.
  m_device->ClearRequests();
  read = 0;
  EXPECT_EQ(m_protocol->Read(nullptr, 0, 13, 0, &read, nullptr), 0);
  EXPECT_EQ(read, 100u);
  ASSERT_EQ(m_device->Requests().size(), 1u);
  EXPECT_EQ(m_device->Requests()[0].length, 0);
  EXPECT_EQ(m_protocol->Read(nullptr, 4, 13, 0, &read, nullptr), static_cast<int32_t>(0x80070057u))
      << "no buffer for a length";
}

TEST_F(SmallDevice, DeviceLengthsThatCannotBeTrustedEndTheRead)
{
  REQUIRE_FAKE_GATEWAY();
  std::vector<uint8_t> buffer(32);
  m_device->SetAnnouncedLength(200);
  EXPECT_EQ(m_protocol->Read(buffer.data(), 32, kSpace, 0, nullptr, nullptr), GW_E_INVALID_RESPONSE)
      << "a length beyond the data received";
  m_device->SetAnnouncedLength(0);
  uint32_t read = 7;
  EXPECT_EQ(m_protocol->Read(buffer.data(), 32, kSpace, 0, &read, nullptr), GW_E_INVALID_RESPONSE)
      << "a chunk that makes no progress";
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(m_protocol->Read(nullptr, 32, kSpace, 0, nullptr, nullptr), static_cast<int32_t>(0x80070057u));
}

TEST_F(SmallDevice, WritesAtOrAbove24BitsAreRefusedAfterTheChunksBefore)
{
  REQUIRE_FAKE_GATEWAY();
  std::vector<uint8_t> source(200, 0x5A);
  uint32_t written = 0;
  EXPECT_EQ(m_protocol->Write(source.data(), 200, kSpace, 0xFFFF80, &written, nullptr),
            static_cast<int32_t>(0x80070057u));
  EXPECT_EQ(written, 128u);
  EXPECT_EQ(m_device->Requests().size(), 1u);
}

} // namespace
