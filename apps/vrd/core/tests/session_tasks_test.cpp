// The session's tasks against the simulated VRD on loopback: the device list and its
// locations are given to VRD discovery directly, the rest is the real session on a user-
// interface thread.
#include "apps/vrd/core/tests/vrd_fixture.h"
#include "apps/vrd/core/vrd_prefs_mgr.h"
#include "apps/vrd/core/vrd_session.h"
#include "framework/app_context.h"
#include "platform/testing/message_box_capture.h"
#include "tests/support/prefs_fixture.h"

namespace {

using namespace vrdtest;

// Drives a real CSession on the user-interface thread and watches it from the test thread. Calls
// on the session go through ui.Run or ui.Post, and their outcomes come back as notifications that
// CRecorder stores and WaitFor searches. A test notes the notification count before it acts and
// searches from there, so an older notification is not taken for the new one. The preference tests
// at the end use a store of their own and no device.
class CRecorder final : public IObserver
{
public:
  void OnNotify(ISubject *, uint32_t events) override
  {
    std::lock_guard guard(lock);
    seen.push_back(events);
    changed.notify_all();
  }
  // The index of the first notification with the bit from the given index on; -1 after the
  // limit.
  int WaitFor(uint32_t bit, size_t from = 0, std::chrono::seconds limit = 30s)
  {
    std::unique_lock guard(lock);
    int found = -1;
    // The predicate scans the stored list, not just new arrivals, so a notification that came
    // before the wait began is found too. It runs again after each one until the limit.
    changed.wait_for(guard, limit, [&] {
      for (size_t i = from; i < seen.size(); ++i)
        if (seen[i] == bit)
          return (found = static_cast<int>(i)) >= 0;
      return false;
    });
    return found;
  }
  size_t Count()
  {
    std::lock_guard guard(lock);
    return seen.size();
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> seen;
};

bool Logged(const std::vector<std::string> &log, const std::string &prefix)
{
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
}

// Sets up one announced device with serial number 1234 and a session that knows it. The members'
// order matters: the session is declared after the recorder it notifies, so it is destroyed first
// even if TearDown has not done so.
class VrdSessionTasks : public VrdDeviceTest
{
protected:
  void SetUp() override
  {
    VrdDeviceTest::SetUp();
    const aur::test::GatewayTarget target = fake.Target();
    VRD::comms::CDiscovery &discovery = VRD::comms::CDiscovery::Instance();
    // Installed before the instance is announced, so the name can be located as soon as it is
    // known. The target is captured by value because the locator outlives this function. Names
    // other than "0F:1234" get an empty location.
    discovery.SetLocator([target](const std::string &name) {
      return name == "0F:1234" ? DeviceLocation(target, 1234) : aur::discovery::comms::CLocation();
    });
    discovery.OnInstanceAdded("0F:1234");
    ui.Run([&] {
      vrd = std::make_unique<VRD::CSession>(L"VRD Manager");
      vrd->Subscribe(&recorder, 0xFFFFFFFF, 0);
    });
  }
  void TearDown() override
  {
    // The session goes first, on the thread it was made on, while discovery and the locator are
    // still there for it to use.
    ui.Run([&] { vrd.reset(); });
    VRD::comms::CDiscovery::Instance().Stop();
    VRD::comms::CDiscovery::Instance().SetLocator(nullptr);
  }

  // Connects and waits for the read's outcome; the time it took.
  std::chrono::milliseconds ConnectAndWait(uint32_t expected)
  {
    // Taken before Connect, so a notification that arrives before the wait starts is still
    // counted.
    const size_t from = recorder.Count();
    const auto started = std::chrono::steady_clock::now();
    ui.Run([&] { vrd->Connect(1234); });
    EXPECT_GE(recorder.WaitFor(expected, from), 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  }

  // Updates and waits for UpdateFinished; the result code.
  int UpdateAndWait(bool config, bool firmware, unsigned short canId)
  {
    const size_t from = recorder.Count();
    ui.Run([&] { vrd->UpdateVRD(config, firmware, canId); });
    EXPECT_GE(recorder.WaitFor(VRD::CSession::UpdateFinished, from, 60s), 0);
    int result = 0;
    // Read on the user-interface thread, like every other access to the session here.
    ui.Run([&] { result = vrd->GetUpdateResult(); });
    return result;
  }

  CRecorder recorder;
  aur::testing::CMessageBoxCapture boxes;
  cdftest::CWarningFactory warnings;
  std::unique_ptr<VRD::CSession> vrd;
};

// First in this file: the skipped delay belongs to the first read of the process.
TEST_F(VrdSessionTasks, OnlyTheFirstReadGoesWithoutTheExtraDelay)
{
  // Its duration is not checked. It uses up the one read without the extra delay, so the second
  // can be held to 100 + 250 + 250 = 600 ms.
  ConnectAndWait(VRD::CSession::Connected);
  // clear stay, reset (100 ms settle), 250 ms, then 250 ms more before the reads.
  EXPECT_GE(ConnectAndWait(VRD::CSession::Connected), 600ms);
  VRD::CDeviceInfo info;
  ui.Run([&] { info = vrd->GetDeviceInfo(); });
  EXPECT_EQ(info.SerialNumber, 1234u);
  EXPECT_EQ(info.HardwareNumber, 0x0001000Fu);
  EXPECT_EQ(info.FirmwareVersion, 10);
  EXPECT_TRUE(info.ConfigValid);
}

TEST_F(VrdSessionTasks, AnUpdateOfNothingTalksToNoDeviceAndSucceeds)
{
  ConnectAndWait(VRD::CSession::Connected);
  device->ClearRequestLog();
  fake.ClearRequests();
  int result = 0;
  const size_t from = recorder.Count();
  ui.Run([&] { vrd->UpdateVRD(false, false, 0x55); });
  ASSERT_GE(recorder.WaitFor(VRD::CSession::UpdateFinished, from), 0);
  ui.Run([&] { result = vrd->GetUpdateResult(); });
  // The reading afterwards may already be under way when the log is taken, which is why only
  // erases and configuration writes are ruled out and not all requests.
  EXPECT_EQ(result, VRD::kUpdateSucceeded);
  // The identity is read again afterwards; nothing before that.
  EXPECT_GE(recorder.WaitFor(VRD::CSession::Connecting, from), 0);
  const std::vector<std::string> log = device->RequestLog();
  EXPECT_FALSE(Logged(log, "erase")) << "nothing written";
  EXPECT_FALSE(Logged(log, "set 7"));
}

TEST_F(VrdSessionTasks, ARefusedStaySendsNeitherFirmwareNorConfiguration)
{
  ConnectAndWait(VRD::CSession::Connected);
  device->SetRefuseStay(true);
  device->ClearRequestLog();
  const size_t from = recorder.Count();
  ui.Run([&] { vrd->UpdateVRD(true, true, 0x2C); });
  // The communications warning offers retries until the user cancels it.
  ASSERT_TRUE(cdftest::Eventually([&] { return warnings.Last() && warnings.Last()->IsShown(); }, 30s));
  // The update cannot finish while the warning waits for an answer, so the cancel has to come
  // before the wait for UpdateFinished.
  warnings.Last()->Cancel();
  ASSERT_GE(recorder.WaitFor(VRD::CSession::UpdateFinished, from, 60s), 0);
  int result = 0;
  ui.Run([&] { result = vrd->GetUpdateResult(); });
  // Cancelling the warning may end the update as cancelled or as failed. Either is accepted;
  // success is not.
  EXPECT_TRUE(result == VRD::kUpdateCancelled || result == VRD::kUpdateFailed) << result;
  const std::vector<std::string> log = device->RequestLog();
  EXPECT_TRUE(Logged(log, "setresp VRD_STAY"));
  EXPECT_FALSE(Logged(log, "erase")) << "neither program memory nor the configuration";
  EXPECT_FALSE(Logged(log, "set 0"));
  EXPECT_FALSE(Logged(log, "set 7"));
}

// The device is removed while its update waits for the user: once the update is given up,
// nothing reads "VRD 0", and the session tells that no device is connected.
TEST_F(VrdSessionTasks, ADeviceRemovedDuringTheUpdateIsNotReadAgainAfterIt)
{
  ConnectAndWait(VRD::CSession::Connected);
  device->SetRefuseStay(true);
  const size_t from = recorder.Count();
  ui.Run([&] { vrd->UpdateVRD(true, true, 0x2C); });
  ASSERT_TRUE(cdftest::Eventually([&] { return warnings.Last() && warnings.Last()->IsShown(); }, 30s));
  // Comes while the warning is still up, so the session loses its device in the middle of the
  // update. The cancel then lets the update end with no device to go back to.
  ui.Run([&] { vrd->Disconnect(); });
  warnings.Last()->Cancel();
  const int finished = recorder.WaitFor(VRD::CSession::UpdateFinished, from, 60s);
  ASSERT_GE(finished, 0);
  // The search starts just past UpdateFinished, and the index must be the very next one. A
  // Connecting in between would mean the session had tried to read again.
  const int after = recorder.WaitFor(VRD::CSession::Disconnected, static_cast<size_t>(finished) + 1);
  ASSERT_EQ(after, finished + 1) << "the next notification after the update";
  // Starts at a value other than the expected 0, so the result must come from the session.
  unsigned serial = 1;
  ui.Run([&] { serial = vrd->GetSerialNumber(); });
  EXPECT_EQ(serial, 0u);
}

TEST_F(VrdSessionTasks, AnUpdateWaitsForTheReadBeforeIt)
{
  device->ClearRequestLog();
  std::vector<std::string> logWhenReturned;
  // Both calls and the copy of the log share one closure, so nothing else runs on this thread
  // between them. UpdateVRD has to wait for the read itself: the configuration's examine is in the
  // log by the time it returns.
  ui.Run([&] {
    vrd->Connect(1234);
    vrd->UpdateVRD(false, false, 0x33);
    logWhenReturned = device->RequestLog();
  });
  EXPECT_TRUE(Logged(logWhenReturned, "examine 7")) << "the read had not finished";
  EXPECT_GE(recorder.WaitFor(VRD::CSession::UpdateFinished), 0);
}

TEST_F(VrdSessionTasks, DestroyingTheSessionWhileTheUpdateWaitsForTheUserReturns)
{
  ConnectAndWait(VRD::CSession::Connected);
  // A device that does not answer at all brings up the communications warning, which is then left
  // open on purpose.
  device->SetSilent(true);
  ui.Run([&] { vrd->UpdateVRD(true, false, 0x2C); });
  ASSERT_TRUE(cdftest::Eventually([&] { return warnings.Last() && warnings.Last()->IsShown(); }, 60s));
  std::atomic<bool> gone{false};
  // Posted and not run, because Run would block the test for good if the destructor hung. This way
  // the wait below ends after 30 seconds and reports it.
  ui.Post([&] {
    vrd.reset();
    gone.store(true);
  });
  EXPECT_TRUE(cdftest::Eventually([&] { return gone.load(); }, 30s)) << "the destructor did not return";
}

// --- Preferences

class VrdPrefs : public aur::test::CPrefsTest<CVRDPrefsMgr>
{
protected:
  VrdPrefs() : CPrefsTest("Aurik.VRD", L"SOFTWARE\\Aurik\\VRD\\1.0") {}
};

TEST_F(VrdPrefs, AnEmptyStoreGivesTheDefaults)
{
  const struct
  {
    const char *name;
    int32_t value;
  } integers[] = {{"Aurik.VRD.HeskCANBusRate", 0},
                  {"Aurik.VRD.UDPReceiveBufferSize", 1024},
                  {"Aurik.VRD.UDPReceiveBufferResetEnabled", 1},
                  {"Aurik.VRD.GWTransportLoggingEnabled", 0}};
  // The fallback of -1 is none of the expected values, so a preference without a default shows up
  // as a failure.
  for (const auto &i : integers)
    EXPECT_EQ(prefs->GetIntValue(i.name, -1), i.value) << i.name;
  EXPECT_EQ(String("Aurik.Locale"), L"en");
  // The path keeps only the last part of the name, placed under the program's own key.
  EXPECT_EQ(Path("Aurik.VRD.HeskCANBusRate"), L"SOFTWARE\\Aurik\\VRD\\1.0\\HeskCANBusRate");
}

TEST_F(VrdPrefs, TheUsersValueWinsAndARateOfZeroDeletesIt)
{
  prefs->SetInt("Aurik.VRD.HeskCANBusRate", 3);
  // Level 2 is the machine's value and level 1 the user's. With 3 stored for the machine and 4 for
  // the user, the 4 must win after the restart.
  ASSERT_TRUE(prefs->SaveValue("Aurik.VRD.HeskCANBusRate", 2));
  prefs->SetInt("Aurik.VRD.HeskCANBusRate", 4);
  ASSERT_TRUE(prefs->SaveValue("Aurik.VRD.HeskCANBusRate", 1));
  Restart();
  EXPECT_EQ(prefs->GetIntValue("Aurik.VRD.HeskCANBusRate", -1), 4);

  // Makes this store the one the session finds, so that its setters change the values saved above.
  InstallInAppContext();
  {
    aur::testing::CMessageBoxCapture boxes;
    CUiThread ui;
    ui.Run([&] {
      VRD::CSession session(L"VRD Manager");
      session.SetHeskCANBusRate(2);
      EXPECT_EQ(session.GetHeskCANBusRate(), 2);
      // The 2 replaced the user's 4, and 0 deletes the user's entry instead of storing a zero. The
      // machine's 3 was never touched and shows through after the restart.
      session.SetHeskCANBusRate(0);
      session.StopDiscovery();
    });
  }
  Restart();
  EXPECT_EQ(prefs->GetIntValue("Aurik.VRD.HeskCANBusRate", -1), 3)
      << "the user's value went; the machine's shows";
}

} // namespace
