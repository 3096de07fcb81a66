// The communications template on a real small-device session over UDP to the fake gateway,
// whose simulated bus carries a simulated small device.
#include "cdf/mode_sessions.h"
#include "framework/app_context.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "taskview/comms_dialog.h"
#include "taskview/comms_progress.h"
#include "taskview/paged_dialog.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_small_device.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"

#include <algorithm>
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
using aur::cdf::dlg::CCommsProgress;
using aur::cdf::dlg::CNonLayoutDialogAdapter;
using ui_dialogs_test::ArtefactPath;
using ui_dialogs_test::MakeOwner;

// The simulated device and every small-device session in these tests are built with this same
// base, so a change here moves both ends together. Giving only one of them another value would
// separate the session from the device it is meant to reach.
constexpr uint16_t kBase = 0x500;

// The four pairings of dialog base and session the programs' dialogs can be made of.
using LayoutTarnComms =
    CComms<CAurLayoutDialog<CAurCloseDialog>, aur::cdf::CTarnModeSession, aur::cdf::ITarnModeCommand>;
using ProgressTarnComms =
    CComms<CNonLayoutDialogAdapter<CCommsProgress>, aur::cdf::CTarnModeSession, aur::cdf::ITarnModeCommand>;
using PagedMessageComms =
    CComms<CNonLayoutDialogAdapter<CAurPagedDialog>, aur::cdf::CMsgModeSession, aur::cdf::IMsgModeCommand>;

// Gives the two callbacks empty bodies so that each pairing can be instantiated as a concrete
// class. These dialogs are only constructed, queried and destroyed, so the bodies never have work
// to do.
template <class Base> class CPairing : public Base
{
public:
  // The session type is deduced from the pointer, which lets one wrapper serve pairings with
  // different session classes. A pointer to the wrong session type fails to compile in the call to
  // Base.
  template <class Session>
  explicit CPairing(Session *session) : Base(L"missing_dialog.ui", L"Bench", session, true, false)
  {
  }
  void OnStart() override {}
  void OnFinished() override {}
};

// Writes one block to the device and says so on the worker.
class CWriteBlock : public ISmallDeviceModeCommand
{
public:
  // The callback is optional; without one the command only writes. The data is moved in and kept
  // by the command, so the caller's buffer need not live until the worker gets to it.
  CWriteBlock(uint32_t address, std::vector<uint8_t> data, std::function<void()> written = {})
      : ISmallDeviceModeCommand(cstring("write")), m_address(address), m_data(std::move(data)),
        m_written(std::move(written))
  {
  }
  // Runs on the worker thread, and so does the callback. Whatever the callback touches must
  // therefore be atomic, callable from any thread, or left alone by the dialog's thread meanwhile.
  void Execute(IErrorMgr *errors, Session *, Connection *connection) override
  {
    connection->Write(errors, m_data.data(), static_cast<uint32_t>(m_data.size()), 1, m_address, nullptr,
                      nullptr);
    // The callback means success: it is skipped as soon as the error manager holds an error, so a
    // refused block never advances the step. With no error manager there is nothing to ask, and
    // the write counts as done.
    if (m_written && !(errors && errors->HasErrors()))
      m_written();
  }

private:
  uint32_t m_address;
  std::vector<uint8_t> m_data;
  std::function<void()> m_written;
};

// Byte i is seed + 3 * i, cut to eight bits: Pattern(4, 1) gives 1, 4, 7, 10, and with seed 1 byte
// 85 wraps from 256 to 0. Different seeds make neighbouring blocks differ, so data that landed at
// the wrong address shows up in the comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 3);
  return bytes;
}

// Hears the task view's reports.
struct ReportRecorder
{
  // Must be set before the recorder is subscribed, since calling an empty std::function throws.
  // The struct exists because the event is given an object and a member function, while the test
  // wants to supply a lambda.
  std::function<void(const CTaskReportArgs &)> heard;
  void OnReport(const CTaskReportArgs &args) { heard(args); }
};

class CommsTemplate : public testing::Test
{
protected:
  void SetUp() override
  {
    // The gateway has to be up first: the bus is built on it, the device on the bus, and the
    // session is pointed at its target. A failure here leaves the later members null, and TearDown
    // still runs.
    ASSERT_TRUE(fake.Start());
    bus = std::make_unique<aur::test::CSimCanBus>(fake);
    device = std::make_unique<aur::test::CSimSmallDevice>(*bus, kBase);
    session = std::make_unique<CSmallDeviceModeSession>(cstring("G"), 0, kBase, 3000, 1, false, false);
    const auto location = aur::test::MakeFixedLocation(fake.Target());
    // Replaces the session's lookup with a fixed answer, the fake gateway's target. The location
    // is captured by value because the lambda outlives this function's local.
    session->Impl()->locate = [location] { return location; };
    owner = MakeOwner();
    GetAppContext()->SetMainWindow(owner);
  }
  void TearDown() override
  {
    // Taken down in the reverse of the building order, so the session goes while its device is
    // still present and the device goes before the bus it refers to. The gateway, declared first,
    // is destroyed after them all.
    session.reset();
    device.reset();
    bus.reset();
    // Cleared before the window is destroyed, so the application context is not left with a dead
    // handle. The owner can be null when SetUp stopped early.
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

// The shape of the programs' send dialogs: a progress dialog whose "send" step moves with
// each block the worker writes.
using ProgressComms =
    CComms<CNonLayoutDialogAdapter<CCommsProgress>, CSmallDeviceModeSession, ISmallDeviceModeCommand>;

// DoModal runs the initialisation sequence first, then OnStart creates the step and queues the
// work, and OnFinished closes the step once the work is over. A test can replace the last part of
// either callback with a hook, which then has to see to it that the dialog ends.
class CBlockDialog : public ProgressComms
{
public:
  CBlockDialog(CSmallDeviceModeSession *session, bool closeOnFailure, bool overlay)
      : ProgressComms(L"send", L"Bench", session, closeOnFailure, overlay), work(cstring("work"))
  {
  }
  // The wait has to be here and not in a base class: the work, the step pointer and the hooks are
  // members of this class and are gone before a base destructor runs, while a worker could still
  // be using them.
  ~CBlockDialog() override { CancelAndWait(work); }

  // Adds a block write to the work; the step advances on the worker once it is written.
  void AddBlock(uint32_t address, std::vector<uint8_t> data)
  {
    // Counted before the block is added, so the first block is number 1 and the fourth reports
    // "Block 4 written".
    const int number = static_cast<int>(work.Count()) + 1;
    // Captures this rather than the step, which is still null when blocks are added. The pointer
    // is read when the block has been written, so the work must not run before OnStart has created
    // the step.
    work.Add(std::make_unique<CWriteBlock>(address, std::move(data), [this, number] {
      step->Advance(1);
      step->SetDescription((L"Block " + std::to_wstring(number) + L" written").c_str());
    }));
  }

  void OnStart() override
  {
    ++starts;
    step = GetRootTask()->StartTask("send");
    step->SetText(L"Sending");
    // One unit per block: with four blocks the range is 0 to 4 and four calls of Advance(1) fill
    // it. The range is fixed here, so all blocks have to be added before the dialog starts.
    step->SetRange(0, static_cast<int>(work.Count()));
    step->SetPosition(0);
    // A hook replaces both default endings, so it must run the work or end the dialog itself.
    // Without a hook, empty work is not queued at all and the dialog ends with IDOK straight away.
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
    // The result is kept in a member because tests look at it after DoModal has returned. A
    // failure is marked on the step before the step is finished.
    lastFailed = work.IsFailed();
    if (lastFailed)
      step->SetFailed(1);
    GetRootTask()->FinishTask(step);
    // Comes before the hook because the button test reads the button's text, id and focus inside
    // the hook and expects the OK state there.
    SetFinished(true);
    if (onFinished)
      onFinished(*this);
    else
      EndModal(IDOK);
  }

  bool OnInitDialog() override
  {
    const bool result = ProgressComms::OnInitDialog();
    // Copies the handle into an atomic for the workers, which post to it; m_hWnd itself is used on
    // the dialog's thread.
    window = m_hWnd;
    return result;
  }
  bool OnIdle(int count) override
  {
    // The hook runs on the dialog's thread, so it may inspect windows directly. A worker that
    // wants it to run soon posts WM_NULL to the dialog, which wakes the message loop without
    // asking for anything else.
    if (onIdle)
      onIdle(*this);
    return ProgressComms::OnIdle(count);
  }

  CSequence<ISmallDeviceModeCommand> work;
  std::atomic<HWND> window{nullptr};
  std::function<void(CBlockDialog &)> onIdle;
  // Null until OnStart; a dialog whose initialisation fails never gets a step.
  ITask *step = nullptr;
  std::function<void(CBlockDialog &)> onStart;
  std::function<void(CBlockDialog &)> onFinished;
  int starts = 0;
  int finishes = 0;
  bool lastFailed = false;
};

TEST_F(CommsTemplate, EveryPairingOfDialogAndSessionIsMadeAndGoesAgain)
{
  // The sessions are declared outside the inner block so that they outlive the dialogs using them.
  // The request check follows the block, and so covers the dialogs' destructors as well as their
  // constructors.
  aur::cdf::CTarnModeSession tarn(cstring("G"), cstring("Bench"), 0, 1);
  aur::cdf::CMsgModeSession message(cstring("Bench"), cstring("G"), 0, 0, 0, 1, true);
  {
    CPairing<LayoutTarnComms> layout(&tarn);
    CPairing<ProgressTarnComms> progress(&tarn);
    CPairing<PagedMessageComms> paged(&message);
    EXPECT_EQ(layout.GetSession(), &tarn);
    EXPECT_EQ(progress.GetSession(), &tarn);
    EXPECT_EQ(paged.GetSession(), &message);
    EXPECT_TRUE(paged.GetInitSequence()->IsEmpty());
    EXPECT_EQ(paged.GetInitSequence()->GetName(), "dlginitialise [ ]");
    EXPECT_FALSE(layout.IsStarted());
  }
  EXPECT_TRUE(fake.Requests().empty()) << "a dialog that never ran queues nothing";
}

TEST_F(CommsTemplate, AnEmptyInitialisationStartsAtOnceWithoutTraffic)
{
  CBlockDialog dialog(session.get(), false, false);
  bool overlayHidden = false;
  dialog.onStart = [&](CBlockDialog &d) {
    // Looked at inside the hook, while the dialog and its overlay window still exist; after
    // DoModal there would be no live window to ask.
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
  // These blocks bypass AddBlock, so the step does not move; only the order and the written data
  // matter here. They start at 0x100, 0x140 and 0x180, with seeds 0, 1 and 2.
  for (uint32_t block = 0; block < 3; ++block)
    dialog.work.Add(
        std::make_unique<CWriteBlock>(0x100 + block * 64, Pattern(64, static_cast<uint8_t>(block))));
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_EQ(dialog.starts, 1);
  EXPECT_EQ(dialog.finishes, 1);
  EXPECT_FALSE(dialog.lastFailed);
  EXPECT_EQ(device->Memory(1, 0x10, 16), Pattern(16, 1));
  // 0x100 + 128 is 0x180, the third block, hence seed 2.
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
    // Both rounds expect the same result: a failed initialisation cancels the dialog whatever
    // closeOnFailure says. The flag matters only after the start, which the next test covers.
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
    dialog.AddBlock(0x1000000, Pattern(8, 1));
    const int result = dialog.DoModal(owner);
    EXPECT_EQ(dialog.starts, 1);
    // With the flag set, the failure itself ends the dialog and OnFinished is never called.
    // Without it, OnFinished sees the failure and its default ending returns IDOK, so IDOK here
    // does not mean that the write succeeded.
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

TEST_F(CommsTemplate, TheStepMovesFromTheWorkerAndTheButtonBecomesOk)
{
  CBlockDialog dialog(session.get(), false, false);
  for (uint32_t block = 0; block < 4; ++block)
    dialog.AddBlock(0x100 + block * 32, Pattern(32, static_cast<uint8_t>(block)));
  std::vector<int> positions;
  std::vector<std::wstring> descriptions;
  // The position is read when the report arrives, and the worker may have written further blocks
  // by then. It can be ahead of the description beside it, so the test asks only that positions
  // never go back and that the last text is right.
  ReportRecorder recorder{[&](const CTaskReportArgs &args) {
    // On the dialog's thread, as the label changes.
    positions.push_back(dialog.step->GetPosition());
    descriptions.push_back(args.text);
  }};
  // Subscribed before DoModal, so that reports from the first block on are heard.
  dialog.GetTaskView()->ReportEvent.Add(aur::MakeEventHandler(&recorder, &ReportRecorder::OnReport));
  std::wstring buttonText;
  int buttonId = 0;
  bool buttonFocused = false;
  dialog.onFinished = [&](CBlockDialog &d) {
    buttonText = d.GetButton()->GetText();
    buttonId = ::GetDlgCtrlID(d.GetButton()->GetHwnd());
    buttonFocused = ::GetFocus() == d.GetButton()->GetHwnd();
    // Lets posted updates and painting happen before the picture is taken.
    aur::testing::PumpUntilIdle(2000);
    aur::testing::CaptureWindowToPng(d.m_hWnd, ArtefactPath("comms_progress_finished.png"));
    // The user closes the dialog with the button.
    aur::testing::Click(d.GetButton()->GetHwnd());
  };
  dialog.onStart = [&](CBlockDialog &d) {
    d.RunSequence(&d.work);
    aur::testing::PumpUntilIdle(2000);
    aur::testing::CaptureWindowToPng(d.m_hWnd, ArtefactPath("comms_progress_running.png"));
  };
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_EQ(dialog.finishes, 1);
  EXPECT_EQ(dialog.step->GetPosition(), 4);
  EXPECT_EQ(dialog.step->GetState(), kTaskFinished);
  EXPECT_EQ(dialog.GetRootTask()->GetPosition(), 0) << "the view's root follows no child";
  ASSERT_FALSE(descriptions.empty());
  EXPECT_EQ(descriptions.back(), L"Block 4 written");
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(buttonText, L"&OK");
  EXPECT_EQ(buttonId, IDOK);
  EXPECT_TRUE(buttonFocused);
  // The fourth block starts at 0x100 + 3 * 32, which is 0x100 + 96, and was filled with seed 3.
  EXPECT_EQ(device->Memory(1, 0x100 + 96, 32), Pattern(32, 3));
}

TEST_F(CommsTemplate, CancelInTheMiddleStopsTheViewAndIgnoresTheLateCompletion)
{
  CBlockDialog dialog(session.get(), false, false);
  for (uint32_t block = 0; block < 6; ++block)
    dialog.AddBlock(0x100 + block * 128, Pattern(128, 1));
  // A second sequence that is handed over only after the cancel. It must stay undone, which shows
  // that a closing dialog refuses new work as well as ignoring old completions.
  CSequence<ISmallDeviceModeCommand> late(cstring("late"));
  late.Add(std::make_unique<CWriteBlock>(0x2000, Pattern(8, 9)));
  // Every answer of the gateway comes late, so the work is still running when the user cancels.
  fake.InjectFault({aur::test::GatewayFault::Delay, 10000, -1, 20ms});
  std::wstring buttonText;
  dialog.onStart = [&](CBlockDialog &d) {
    d.RunSequence(&d.work);
    // Read before the click, while the work is running and the button still offers to cancel.
    buttonText = d.GetButton()->GetText();
    aur::testing::Click(d.GetButton()->GetHwnd());
  };
  EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
  EXPECT_EQ(buttonText, L"Cancel");
  EXPECT_TRUE(dialog.IsClosing());
  EXPECT_TRUE(dialog.GetTaskView()->IsStopped());
  EXPECT_FALSE(dialog.GetButton()->IsEnabled());
  // DoModal returns without waiting for the work, so this has to be checked before the wait below.
  // The delayed gateway answers are what keep the work running this long.
  EXPECT_FALSE(dialog.work.IsDone()) << "the work was still running";
  dialog.RunSequence(&late);
  ASSERT_TRUE(dialog.work.WaitDoneFor(30s));
  // Whatever the work's completion posted went to a window that is gone.
  MSG msg;
  // Empties this thread's queue so that a late completion has had its chance to be delivered; only
  // then does a finish count of zero prove anything.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  EXPECT_EQ(dialog.finishes, 0);
  EXPECT_FALSE(late.IsDone()) << "a closing dialog queues nothing";
  dialog.Finish(false);
  EXPECT_EQ(dialog.finishes, 0) << "a closing dialog ignores completions";
}

// The program's main window as a worker reaches it: a message box request is sent (WM_APP+40),
// the communications warning posted (WM_APP+41), closures posted (WM_APP+50).
struct MainWindowStandIn
{
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    // The answer 1234 can come only from this procedure: DefWindowProcW returns 0 for such a
    // message, and the test's result also starts at 0.
    switch (message) {
    case WM_APP + 40:
      return 1234;
    case WM_APP + 41:
      warningShown = true;
      return 0;
    case WM_AUR_ASYNC_EXECUTE:
      aur::ExecuteAsyncMessage(hwnd, lParam);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
  // Static because the window procedure has no object, and atomic because the worker polls it. It
  // keeps its value between runs, so the test resets it first.
  static inline std::atomic<bool> warningShown{false};
};

TEST_F(CommsTemplate, TheEndWaitsForTheInitialisationWhileServingWhatTheWorkerWaitsFor)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainWindowStandIn::Proc;
  wc.lpszClassName = L"CommsTestMainWindow";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, wc.lpszClassName, L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
  MainWindowStandIn::warningShown = false;
  std::atomic<bool> initRunning{false}, dialogEnded{false}, closureRan{false};
  std::atomic<LRESULT> boxAnswer{0};
  std::atomic<bool> warningSeen{false};
  // Gives up after five seconds, so that a missing event fails the test instead of hanging it. The
  // return value tells whether the flag was set in the end.
  auto waitFor = [](const std::atomic<bool> &flag) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    return flag.load();
  };
  const auto started = std::chrono::steady_clock::now();
  {
    // The inner block makes the dialog's destructor part of what is tested: the worker's requests
    // arrive while this thread is ending the dialog, and the main window is still there to take
    // them.
    CBlockDialog dialog(session.get(), false, false);
    dialog.GetInitSequence()->Add(std::make_unique<CWriteBlock>(0x10, Pattern(4, 1), [&] {
      initRunning = true;
      ::PostMessageW(dialog.window.load(), WM_NULL, 0, 0);
      // Only once the dialog is ending does the worker need the user-interface thread.
      waitFor(dialogEnded);
      DWORD_PTR answer = 0;
      // This blocks the worker until the window's thread handles the message. That thread is
      // waiting for the worker at the time, so both would be stuck until the timeout if the wait
      // did not serve messages.
      if (::SendMessageTimeoutW(main, WM_APP + 40, 0, 0, SMTO_NORMAL, 5000, &answer))
        boxAnswer = static_cast<LRESULT>(answer);
      ::PostMessageW(main, WM_APP + 41, 0, 0);
      warningSeen = waitFor(MainWindowStandIn::warningShown);
      // Sent and posted messages reach a window differently: a posted one has to be taken from the
      // queue and dispatched. The warning and this closure therefore check more than the message
      // box request does.
      aur::PostAsyncLambda(main, [&] { closureRan = true; });
      waitFor(closureRan);
    }));
    // The user cancels while the initialisation runs; the dialog is gone before it ends.
    dialog.onIdle = [&](CBlockDialog &d) {
      // The cancel is posted only once the worker is known to be inside the initialisation, and no
      // more once the dialog is closing.
      if (initRunning.load() && !d.IsClosing())
        ::PostMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
    EXPECT_EQ(dialog.starts, 0);
    // Set after DoModal has returned, which releases the worker just before the destructor runs.
    dialogEnded = true;
  }
  EXPECT_EQ(boxAnswer.load(), 1234) << "the message sent by the worker was answered";
  EXPECT_TRUE(warningSeen.load()) << "the posted warning was shown";
  EXPECT_TRUE(closureRan.load()) << "the posted closure ran";
  // Each wait in the worker has a limit of five seconds, so a total below that shows that none of
  // them ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  DestroyWindow(main);
}

TEST_F(CommsTemplate, TheOverlaySitsCentredOnTheDisabledDialogWhileTheInitialisationRuns)
{
  CBlockDialog dialog(session.get(), false, true);
  std::atomic<bool> initRunning{false}, release{false};
  RECT dialogRect{}, overlayRect{};
  // The starting values are the opposite of what is expected, so the test fails if the idle hook
  // never takes its measurements.
  bool dialogEnabled = true, overlayShown = false, overlayEnabled = true;
  HWND ownerForNewWindows = nullptr, overlayWindow = nullptr, boxOwner = nullptr, ownerAfter = nullptr;
  // The initialisation waits for the test, so the overlay is seen while it runs; the dialog
  // looks at itself on its own thread meanwhile.
  dialog.GetInitSequence()->Add(std::make_unique<CWriteBlock>(0x10, Pattern(4, 1), [&] {
    initRunning = true;
    ::PostMessageW(dialog.window.load(), WM_NULL, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!release.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
  }));
  dialog.onIdle = [&](CBlockDialog &d) {
    // Measures exactly once: not before the worker is inside the initialisation, and not again
    // after it has been released.
    if (!initRunning.load() || release.load())
      return;
    overlayWindow = d.GetOverlay()->GetHwnd();
    ::GetWindowRect(d.m_hWnd, &dialogRect);
    ::GetWindowRect(overlayWindow, &overlayRect);
    dialogEnabled = ::IsWindowEnabled(d.m_hWnd) != FALSE;
    overlayShown = ::IsWindowVisible(overlayWindow) != FALSE;
    overlayEnabled = ::IsWindowEnabled(overlayWindow) != FALSE;
    // A dialog, and a message box, opened over the dialog meanwhile.
    CAurOkCancelDialog opened;
    // Only asks which owner a new dialog would get; nothing is opened. The next line asks the same
    // for a message box, which finds the dialog through the application context.
    ownerForNewWindows = opened.ResolveOwner(d.m_hWnd, &d);
    boxOwner = CAurBaseDialog::OwnerOpenedOver(d.m_hWnd, GetAppContext()->GetActiveDialog());
    aur::testing::CaptureWindowToPng(overlayWindow, ArtefactPath("comms_overlay.png"));
    // Last, because from here the worker may end the initialisation and the dialog may start,
    // which takes the overlay away.
    release = true;
  };
  dialog.onStart = [&](CBlockDialog &d) {
    d.HideOverlay();
    CAurOkCancelDialog opened;
    ownerAfter = opened.ResolveOwner(d.m_hWnd, &d);
    d.EndModal(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_TRUE(overlayShown);
  EXPECT_EQ(boxOwner, overlayWindow);
  EXPECT_NE(ownerAfter, overlayWindow) << "once hidden, windows belong to the dialog again";
  EXPECT_NE(ownerAfter, nullptr);
  EXPECT_FALSE(dialogEnabled) << "the dialog takes no input under the overlay";
  EXPECT_FALSE(overlayEnabled);
  EXPECT_EQ(ownerForNewWindows, overlayWindow) << "windows opened meanwhile belong to the overlay";
  EXPECT_GT(overlayRect.right - overlayRect.left, 0);
  // Halving in integers absorbs half a pixel when the widths differ in parity: edges 100 and 501
  // give 300, and so do 200 and 400.
  EXPECT_EQ((overlayRect.left + overlayRect.right) / 2, (dialogRect.left + dialogRect.right) / 2);
  EXPECT_EQ((overlayRect.top + overlayRect.bottom) / 2, (dialogRect.top + dialogRect.bottom) / 2);
}

} // namespace
