// The capture engine on the real message-stream sessions against the fake gateway's streamed
// receive on loopback.
#include "apps/busprobe/core/capture.h"
#include "apps/busprobe/core/msg_stream_sessions.h"
#include "asc_readers.h"
#include "discovery/discovery.h"
#include "framework/text.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_can_bus.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using namespace aur::CAN;
using aur::discovery::comms::CLocation;
using aur::test::CSimCanBus;
using Clock = std::chrono::steady_clock;

// Joins a fake gateway, a simulated bus on top of it and the engine with its real sessions. SetUp
// leaves capture null, so a test calls Make before anything else. OnBatch adds up frames in
// received, under the lock that WaitReceived holds while it checks the count.
class GatewayCapture : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fake.Start());
    bus = std::make_unique<CSimCanBus>(fake);
    folder = aur::test::FreshTestFolder("gateway-capture");
  }
  void TearDown() override
  {
    // The order matters: the capture goes while the gateway can still answer its session, then the
    // bus, which was built on the fake, and the fake last.
    capture.reset();
    bus.reset();
    fake.Stop();
  }

  void Make(CMsgStreamSessions::Locator locator)
  {
    capture = std::make_unique<CCapture>(std::make_unique<CMsgStreamSessions>(std::move(locator)));
    capture->OnBatch = [this](const CMsgBatch &batch) {
      std::lock_guard guard(lock);
      received += batch.size();
      changed.notify_all();
    };
  }
  CMsgStreamSessions::Locator AtTheFake()
  {
    // Copies the fake's target, so that the locator needs nothing of the fixture when the session
    // calls it.
    return [target = fake.Target()](const cstring &gateway) {
      return aur::test::MakeFixedLocation(
          target, gateway,
          {"txtvers=1", "canif=0", "cankbaud=500", "gw_set=256", "gw_examine=256", "gw_overlap=1"});
    };
  }
  // Counts frames, not batches, and returns false if the limit passes first.
  bool WaitReceived(size_t count, std::chrono::milliseconds limit)
  {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, limit, [&] { return received >= count; });
  }
  tstring Stem() const { return aur::Utf8ToWide((folder / "busprobe").string()); }

  aur::test::CFakeGateway fake;
  std::unique_ptr<CSimCanBus> bus;
  fs::path folder;
  std::mutex lock;
  std::condition_variable changed;
  size_t received = 0;
  std::unique_ptr<CCapture> capture;
};

TEST_F(GatewayCapture, TenThousandNumberedFramesReachTheFileInOrder)
{
  Make(AtTheFake());
  bus->SetStreamBatch(40);
  const tstring path = capture->Start(Stem(), "0B:1234:Bench", 0, 1);
  bus->Produce(0, 10000, 20000);
  ASSERT_TRUE(WaitReceived(10000, std::chrono::seconds(30))) << received;
  EXPECT_EQ(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));

  const auto python = aur::test::ReadWithPythonCan(aur::WideToUtf8(path));
  ASSERT_TRUE(python.ran) << python.problem;
  ASSERT_EQ(python.frames.size(), 10000u);
  // Starts below zero so that a first time of 0 passes. Equal times are allowed; only a step back
  // fails.
  int64_t last = -1;
  for (uint32_t n = 0; n < 10000; ++n) {
    const auto want = CSimCanBus::Numbered(n);
    const auto &got = python.frames[n];
    // The top two bits of the id word tell the kind: 2 marks an extended frame, with its 29-bit id
    // in the low bits. A standard id sits 18 bits up, so 0x00400000 means id 0x10.
    const bool extended = (want.id >> 30) == 2;
    ASSERT_EQ(got.extended, extended) << n;
    ASSERT_EQ(got.id, extended ? want.id & 0x1FFFFFFF : (want.id >> 18) & 0x7FF) << n;
    ASSERT_EQ(got.data, std::vector<uint8_t>(want.data, want.data + want.length)) << n;
    ASSERT_GE(got.time, last) << n;
    last = got.time;
  }
}

TEST_F(GatewayCapture, StopEndsTheReadPromptlyWhenTheGatewaySendsNothing)
{
  Make(AtTheFake());
  capture->Start(Stem(), "0B:1234:Bench", 0, 0);
  const auto until = Clock::now() + std::chrono::seconds(10);
  // Waits until the stream runs, since a Stop before that would not show that a running stream is
  // ended.
  while (!bus->StreamActive() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(bus->StreamActive()) << "the stream request reached the gateway";
  // Longer than the read's receive wait of 100 ms, so the stream has been silent for more than one
  // wait when Stop is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto start = Clock::now();
  EXPECT_EQ(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));
  // Stop comes back at once; the read ends the stream on the gateway in the background.
  while (bus->StreamActive() && Clock::now() - start < CCapture::kStopWait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LT(Clock::now() - start, CCapture::kStopWait) << "the read ended before the bound";
  EXPECT_FALSE(bus->StreamActive()) << "the stream was ended on the gateway";
  size_t streamRequests = 0;
  for (const auto &request : fake.Requests())
    streamRequests += request.code == 9 ? 1 : 0;
  EXPECT_EQ(streamRequests, 1u) << "the stop was seen before the first answer deadline passed";
}

TEST_F(GatewayCapture, StopEndsTheReadWhileTheGatewayIsStillSearchedFor)
{
  // The locator answers with an empty location each time, so the session has no gateway to connect
  // to, and the fake must have seen no request by the end.
  Make([](const cstring &) { return CLocation(); });
  capture->Start(Stem(), "0B:9999:Missing", 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Times Stop alone, without the 400 ms given to the search before it.
  const auto start = Clock::now();
  capture->Stop();
  EXPECT_LT(Clock::now() - start, CCapture::kStopWait) << "the cancelled read was abandoned";
  EXPECT_EQ(fake.RequestCount(), 0u);
}

} // namespace
