// vrd's back end end to end: the gateway simulator announces a VRD over DNS-SD in a test
// network namespace; the session, made on a user-interface thread whose main window the test
// runs, finds it, reads it and updates it.
#include "apps/vrd/core/tests/vrd_fixture.h"
#include "apps/vrd/core/vrd_session.h"
#include "framework/text.h"
#include "platform/testing/message_box_capture.h"
#include "tests/support/sim_process.h"
#include "tests/support/veth_namespaces.h"

#include <cstdlib>

namespace {

using namespace vrdtest;
using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;

// Follows one device from its announcement to a finished update, with the simulator as a separate
// process in the far namespace and the session in the near one. The recorder stores each
// notification with the thread that delivered it. The test walks along that list, starting each
// search at the index of the step before, and at the end checks that everything arrived on the
// user-interface thread.
class CRecorder final : public IObserver
{
public:
  void OnNotify(ISubject *, uint32_t events) override
  {
    std::lock_guard guard(lock);
    seen.push_back({events, GetCurrentThreadId()});
    changed.notify_all();
  }
  // Waits for the bit after the given number of notifications; the index of the first.
  int WaitFor(uint32_t bit, size_t from, std::chrono::seconds limit = 60s)
  {
    std::unique_lock guard(lock);
    int found = -1;
    changed.wait_for(guard, limit, [&] {
      // Indexes count from the start of the recording, so a result can be passed on as the
      // starting point of the next wait.
      for (size_t i = from; i < seen.size(); ++i)
        if (seen[i].first == bit) {
          found = static_cast<int>(i);
          return true;
        }
      return false;
    });
    return found;
  }
  std::vector<std::pair<uint32_t, DWORD>> Seen()
  {
    std::lock_guard guard(lock);
    return seen;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, DWORD>> seen;
};

TEST(VrdSession, FindsReadsAndUpdatesTheAnnouncedDevice)
{
  // Making network namespaces can be refused by the system, in which case the test is skipped with
  // the reason and does not fail.
  CVethNamespaces net;
  if (!net.Made())
    GTEST_SKIP() << "no test network: " << net.Why();
  CPeerProcess simulator(net.Far(), {aur::test::GatewaySimPath(), "::", "47811"});
  vrdtest::PlaceAndAnnounce(simulator, "vrd 1234");
  // A fatal assertion inside PlaceAndAnnounce only returns from that helper, so the test has to
  // look for it here and stop itself.
  if (::testing::Test::HasFatalFailure())
    return;

  const Image image = MakeImage(std::filesystem::temp_directory_path() / "vrd-session-image");
  // Entered before the user-interface thread is made, because a new Linux thread starts in the
  // network namespace of the thread that creates it. Made earlier, it would look for the device in
  // the wrong network.
  CVethNamespaces::Scope near(net.Near());
  ASSERT_TRUE(near.Entered());
  aur::testing::CMessageBoxCapture boxes;
  cdftest::CWarningFactory warnings;
  vrdtest::CUiThread ui;
  CRecorder recorder;
  std::unique_ptr<VRD::CSession> session;
  ui.Run([&] {
    session = std::make_unique<VRD::CSession>(L"VRD Manager");
    session->Subscribe(&recorder, 0xFFFFFFFF, 0);
    // The session must know the image before the update below asks for firmware.
    session->SetFirmwarePath(aur::Utf8ToWide(image.path.string()));
    session->StartDiscovery();
  });

  ASSERT_GE(recorder.WaitFor(VRD::CSession::DiscoveryReady, 0), 0);
  const int connecting = recorder.WaitFor(VRD::CSession::Connecting, 0);
  ASSERT_GE(connecting, 0);
  const int connected = recorder.WaitFor(VRD::CSession::Connected, static_cast<size_t>(connecting));
  ASSERT_GE(connected, 0) << "no Connected";
  VRD::CDeviceInfo info;
  ui.Run([&] { info = session->GetDeviceInfo(); });
  EXPECT_EQ(info.SerialNumber, 1234u);
  EXPECT_TRUE(info.ConfigValid);
  EXPECT_EQ(info.Config.CANId, 0x0100);
  EXPECT_EQ(info.NoticeText, L"V1.0 Aurik VRD");

  // The count is also the index of the next notification, which is how Updating can be expected at
  // exactly this place further down.
  const size_t before = recorder.Seen().size();
  ui.Run([&] { session->UpdateVRD(true, true, 0x2C); });
  const int finished = recorder.WaitFor(VRD::CSession::UpdateFinished, before, 120s);
  ASSERT_GE(finished, 0) << "no UpdateFinished";
  // After the update the device is read again. The new CAN id and version are in the device
  // information only once this Connected has come.
  const int reconnected = recorder.WaitFor(VRD::CSession::Connected, static_cast<size_t>(finished));
  ASSERT_GE(reconnected, 0);
  int result = 0;
  unsigned progress = 0;
  ui.Run([&] {
    result = session->GetUpdateResult();
    progress = session->GetProgress();
    info = session->GetDeviceInfo();
  });
  EXPECT_EQ(result, VRD::kUpdateSucceeded);
  // Progress ends at the image's full span, gaps included, the same figure the firmware command
  // reports.
  EXPECT_EQ(progress, image.sendCount);
  EXPECT_EQ(info.Config.CANId, 0x2C);
  EXPECT_TRUE(info.ConfigValid);
  EXPECT_EQ(info.FirmwareVersion, 13);

  const auto seen = recorder.Seen();
  EXPECT_EQ(seen[before].first, VRD::CSession::Updating);
  size_t progressCount = 0;
  for (const auto &[bit, thread] : seen) {
    EXPECT_EQ(thread, ui.Id()) << "notification " << std::hex << bit << " off the UI thread";
    // Adds 1 for each progress notification and 0 for the others. More than one is required, so a
    // single jump to the end is not enough.
    progressCount += bit == VRD::CSession::ProgressChanged;
  }
  EXPECT_GT(progressCount, 1u);

  // The session is closed on its own thread before the simulator is asked to finish, so it does
  // not lose its device while still running.
  ui.Run([&] {
    session->StopDiscovery();
    session.reset();
  });
  EXPECT_EQ(simulator.Finish(30), 0);
}

} // namespace
