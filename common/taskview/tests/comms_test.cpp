// The communications template on a real small-device session over UDP to the fake gateway,
// whose simulated bus carries a simulated small device.
#include "cdf/mode_sessions.h"
#include "framework/app_context.h"
#include "taskview/comms_dialog.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_small_device.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using aur::cstring;
using aur::cdf::CSequence;
using aur::cdf::CSmallDeviceModeSession;
using aur::cdf::ISmallDeviceModeCommand;
using aur::cdf::dlg::CComms;
using aur::cdf::dlg::CNonLayoutDialogAdapter;

constexpr uint16_t kBase = 0x500;

// Writes one block to the device and says so on the worker.
class CWriteBlock : public ISmallDeviceModeCommand
{
public:
  CWriteBlock(uint32_t address, std::vector<uint8_t> data, std::function<void()> written = {})
      : ISmallDeviceModeCommand(cstring("write")), m_address(address), m_data(std::move(data)),
        m_written(std::move(written))
  {
  }
  void Execute(IErrorMgr *errors, Session *, Connection *connection) override
  {
    connection->Write(errors, m_data.data(), static_cast<uint32_t>(m_data.size()), 1, m_address, nullptr,
                      nullptr);
    if (m_written && !(errors && errors->HasErrors()))
      m_written();
  }

private:
  uint32_t m_address;
  std::vector<uint8_t> m_data;
  std::function<void()> m_written;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 3);
  return bytes;
}

HWND MakeOwner()
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CommsTestOwner";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"CommsTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480,
                         nullptr, nullptr, nullptr, nullptr);
}

class CommsTemplate : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fake.Start());
    bus = std::make_unique<aur::test::CSimCanBus>(fake);
    device = std::make_unique<aur::test::CSimSmallDevice>(*bus, kBase);
    session = std::make_unique<CSmallDeviceModeSession>(cstring("G"), 0, kBase, 3000, 1, false, false);
    const auto location = aur::test::MakeFixedLocation(fake.Target());
    session->Impl()->locate = [location] { return location; };
    owner = MakeOwner();
    GetAppContext()->SetMainWindow(owner);
  }
  void TearDown() override
  {
    session.reset();
    device.reset();
    bus.reset();
    GetAppContext()->SetMainWindow(nullptr);
    if (owner)
      DestroyWindow(owner);
  }

  aur::test::CFakeGateway fake;
  std::unique_ptr<aur::test::CSimCanBus> bus;
  std::unique_ptr<aur::test::CSimSmallDevice> device;
  std::unique_ptr<CSmallDeviceModeSession> session;
  HWND owner = nullptr;
};

// A dialog over the close dialog that runs a work sequence of block writes once started.
using CloseComms =
    CComms<CNonLayoutDialogAdapter<CAurCloseDialog>, CSmallDeviceModeSession, ISmallDeviceModeCommand>;

class CBlockDialog : public CloseComms
{
public:
  CBlockDialog(CSmallDeviceModeSession *session, bool closeOnFailure, bool overlay)
      : CloseComms(L"send", L"Bench", session, closeOnFailure, overlay), work(cstring("work"))
  {
  }
  ~CBlockDialog() override { CancelAndWait(work); }

  void OnStart() override
  {
    ++starts;
    if (onStart)
      onStart(*this);
    else if (!work.IsEmpty())
      RunSequence(&work);
    else
      EndModal(IDOK);
  }
  void OnFinished() override
  {
    ++finishes;
    lastFailed = work.IsFailed();
    EndModal(IDOK);
  }

  CSequence<ISmallDeviceModeCommand> work;
  std::function<void(CBlockDialog &)> onStart;
  int starts = 0;
  int finishes = 0;
  bool lastFailed = false;
};

TEST_F(CommsTemplate, AnEmptyInitialisationStartsAtOnceWithoutTraffic)
{
  CBlockDialog dialog(session.get(), false, false);
  bool overlayHidden = false;
  dialog.onStart = [&](CBlockDialog &d) {
    overlayHidden = !::IsWindowVisible(d.GetOverlay()->GetHwnd());
    d.EndModal(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_EQ(dialog.starts, 1);
  EXPECT_TRUE(dialog.IsStarted());
  EXPECT_TRUE(overlayHidden) << "without show overlay the popup stays hidden";
  EXPECT_TRUE(fake.Requests().empty()) << "nothing was sent to the gateway";
}

TEST_F(CommsTemplate, TheInitialisationRunsFirstThenTheWorkThenTheFinish)
{
  CBlockDialog dialog(session.get(), false, false);
  dialog.GetInitSequence()->Add(std::make_unique<CWriteBlock>(0x10, Pattern(16, 1)));
  for (uint32_t block = 0; block < 3; ++block)
    dialog.work.Add(
        std::make_unique<CWriteBlock>(0x100 + block * 64, Pattern(64, static_cast<uint8_t>(block))));
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_EQ(dialog.starts, 1);
  EXPECT_EQ(dialog.finishes, 1);
  EXPECT_FALSE(dialog.lastFailed);
  EXPECT_EQ(device->Memory(1, 0x10, 16), Pattern(16, 1));
  EXPECT_EQ(device->Memory(1, 0x100 + 128, 64), Pattern(64, 2));
}

TEST_F(CommsTemplate, AFailedInitialisationClosesTheDialogBeforeTheStart)
{
  for (const bool closeOnFailure : {false, true}) {
    SCOPED_TRACE(closeOnFailure ? "close on failure" : "no close on failure");
    // No gateway where the session looks: the non-interactive policy gives up. A dialog's end
    // suppresses its session's errors for good, so each round has a session of its own.
    CSmallDeviceModeSession lost(cstring("G"), 0, kBase, 3000, 1, false, false);
    lost.Impl()->locate = [] { return aur::discovery::comms::CLocation(); };
    CBlockDialog dialog(&lost, closeOnFailure, false);
    dialog.GetInitSequence()->Add(std::make_unique<CWriteBlock>(0x10, Pattern(16, 1)));
    EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
    EXPECT_EQ(dialog.starts, 0);
    EXPECT_FALSE(dialog.IsStarted());
    EXPECT_TRUE(dialog.IsClosing());
  }
}

TEST_F(CommsTemplate, AFailureAfterTheStartReachesTheFinishUnlessItClosesTheDialog)
{
  for (const bool closeOnFailure : {false, true}) {
    SCOPED_TRACE(closeOnFailure ? "close on failure" : "no close on failure");
    CSmallDeviceModeSession own(cstring("G"), 0, kBase, 3000, 1, false, false);
    const auto location = aur::test::MakeFixedLocation(fake.Target());
    own.Impl()->locate = [location] { return location; };
    CBlockDialog dialog(&own, closeOnFailure, false);
    // An address beyond the device's memory: the device refuses the write.
    dialog.work.Add(std::make_unique<CWriteBlock>(0x1000000, Pattern(8, 1)));
    dialog.onStart = [](CBlockDialog &d) { d.RunSequence(&d.work); };
    const int result = dialog.DoModal(owner);
    EXPECT_EQ(dialog.starts, 1);
    if (closeOnFailure) {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(dialog.finishes, 0);
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(dialog.finishes, 1);
      EXPECT_TRUE(dialog.lastFailed);
    }
  }
}

TEST_F(CommsTemplate, ACompletionAfterTheEndIsIgnoredAndNothingMoreIsQueued)
{
  CBlockDialog dialog(session.get(), false, false);
  for (uint32_t block = 0; block < 6; ++block)
    dialog.work.Add(std::make_unique<CWriteBlock>(0x100 + block * 128, Pattern(128, 1)));
  CSequence<ISmallDeviceModeCommand> late(cstring("late"));
  late.Add(std::make_unique<CWriteBlock>(0x2000, Pattern(8, 9)));
  // Every answer of the gateway comes late, so the work is still running when the user cancels.
  fake.InjectFault({aur::test::GatewayFault::Delay, 10000, -1, 20ms});
  dialog.onStart = [](CBlockDialog &d) {
    d.RunSequence(&d.work);
    ::PostMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
  EXPECT_TRUE(dialog.IsClosing());
  dialog.RunSequence(&late);
  ASSERT_TRUE(dialog.work.WaitDoneFor(30s));
  // Whatever the work's completion posted went to a window that is gone.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  EXPECT_EQ(dialog.finishes, 0);
  EXPECT_FALSE(late.IsDone()) << "a closing dialog queues nothing";
  dialog.Finish(false);
  EXPECT_EQ(dialog.finishes, 0) << "a closing dialog ignores completions";
}

TEST_F(CommsTemplate, TheOverlaySitsCentredOnTheDisabledDialogWhileTheInitialisationRuns)
{
  CBlockDialog dialog(session.get(), false, true);
  std::atomic<bool> release{false};
  RECT dialogRect{}, overlayRect{};
  bool dialogEnabled = true, overlayShown = false, overlayEnabled = true;
  HWND ownerForNewWindows = nullptr, overlayWindow = nullptr;
  // The initialisation waits for the test, so the overlay is seen while it runs.
  dialog.GetInitSequence()->Add(std::make_unique<CWriteBlock>(0x10, Pattern(4, 1), [&] {
    while (!release.load())
      std::this_thread::sleep_for(5ms);
  }));
  std::thread watcher([&] {
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 400 && !(::IsWindow(dialog.GetOverlay()->GetHwnd()) &&
                                 ::IsWindowVisible(dialog.GetOverlay()->GetHwnd()));
         ++i)
      std::this_thread::sleep_for(5ms);
    ::GetWindowRect(dialog.m_hWnd, &dialogRect);
    ::GetWindowRect(dialog.GetOverlay()->GetHwnd(), &overlayRect);
    dialogEnabled = ::IsWindowEnabled(dialog.m_hWnd) != FALSE;
    overlayShown = ::IsWindowVisible(dialog.GetOverlay()->GetHwnd()) != FALSE;
    overlayEnabled = ::IsWindowEnabled(dialog.GetOverlay()->GetHwnd()) != FALSE;
    overlayWindow = dialog.GetOverlay()->GetHwnd();
    ownerForNewWindows = dialog.ResolveOwner(dialog.m_hWnd, nullptr);
    release = true;
  });
  dialog.onStart = [](CBlockDialog &d) { d.EndModal(IDOK); };
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  watcher.join();
  EXPECT_TRUE(overlayShown);
  EXPECT_FALSE(dialogEnabled) << "the dialog takes no input under the overlay";
  EXPECT_FALSE(overlayEnabled);
  EXPECT_EQ(ownerForNewWindows, overlayWindow) << "windows opened meanwhile belong to the overlay";
  EXPECT_GT(overlayRect.right - overlayRect.left, 0);
  EXPECT_EQ((overlayRect.left + overlayRect.right) / 2, (dialogRect.left + dialogRect.right) / 2);
  EXPECT_EQ((overlayRect.top + overlayRect.bottom) / 2, (dialogRect.top + dialogRect.bottom) / 2);
}

} // namespace
