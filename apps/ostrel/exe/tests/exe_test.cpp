// ostrel's dialogs and main window: the send dialog over a real small-device session against
// the simulated Ostrel, the About box, and the main frame with its view when the discovery
// service is not installed.
#include "apps/ostrel/exe/about_dialog.h"
#include "apps/ostrel/exe/main_view.h"
#include "apps/ostrel/exe/send_dialog.h"
#include "apps/ostrel/exe/startup.h"
#include "apps/ostrel/exe/tests/refsync_images.h"
#include "discovery/discovery_service.h"
#include "discovery/tests/discovery_service_stub.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"
#include "tests/support/sim_ostrel.h"
#include "tests/support/small_device_bench.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"

#include <combaseapi.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using aur::test::CSimOstrel;

// Holds at most 511 characters and the terminator; longer text is cut. The zeroed buffer makes a
// failed read an empty string.
std::wstring WindowText(HWND window)
{
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  return text;
}

// Polls on the calling thread without pumping messages, so it belongs on a driver thread: called
// on the thread that runs the dialog, it would stop the very progress it waits for. The condition
// is tested before the deadline, so one that already holds succeeds even with a zero limit.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

using ostreltest::MakeImage;
using ostreltest::ThreeModes;

// Runs the send dialog against a simulated device on a bench bus. The dialog's modal loop occupies
// the test's thread, so a second thread watches the row and presses the button.
class SendDialog : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(bench.Started());
    // The process id keeps test processes running side by side out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("ostrel-send-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    file = folder / "vesk.bin";
  }
  void TearDown() override
  {
    // The error_code overload does not throw on a file system error, so a failed cleanup does not
    // turn into a test failure.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void Write(const std::vector<uint8_t> &bytes)
  {
    // Opening truncates what was there, and the stream closes on return, so the dialog's load
    // finds the complete file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  struct Seen
  {
    // The defaults stand for nothing read: position -1 is a value the row's 0 to 120 range does
    // not contain, so a row that was missed fails the checks.
    int code = 0;
    aur::tstring text, description, button;
    int position = -1;
    bool failed = false;
    bool ended = false;
  };

  // Runs the dialog on this thread; the driver waits until the row has finished (or runs the
  // script instead), reads it, and closes the dialog with its button.
  Seen Run(const std::function<void(OT::dlg::CSendRefSync &)> &script = {}, const std::string &png = {})
  {
    OT::dlg::CSendRefSync dialog(file.wstring(), &bench.Session(CSimOstrel::kBase));
    Seen seen;
    // The row is read where the dialog's thread is known to wait for the reader: while the dialog
    // runs (its loop answers the button's text), or after it has ended; never from the driver once
    // a script may have ended it (the dialog's thread then waits for the driver).
    auto readRow = [&] {
      // Null until OnStart has opened the row; after that the last row is still handed out when
      // the job is over.
      if (ITask *row = dialog.GetProgressRow()) {
        seen.text = row->GetText();
        seen.description = row->GetDescription();
        seen.position = row->GetPosition();
        seen.failed = row->IsFailed() != 0;
      }
    };
    std::thread driver([&] {
      if (script) {
        // A script decides for itself how the dialog ends, so the wait for a finished row and the
        // button press below are left out.
        script(dialog);
        return;
      }
      seen.ended = WaitFor(
          [&] {
            ITask *row = dialog.GetProgressRow();
            return row && row->GetState() == kTaskFinished;
          },
          60s);
      aur::testing::PumpFor(0);
      // FinishRow runs before OnFinished reaches SetFinished, so a finished row can be seen while
      // the button still says Cancel. The pause lets the dialog's thread get past that point.
      std::this_thread::sleep_for(100ms);
      if (!png.empty())
        aur::testing::CaptureWindowToPng(dialog.m_hWnd, aur::testing::ArtifactPath(png));
      readRow();
      seen.button = WindowText(dialog.GetButton()->GetHwnd());
      ::PostMessageW(dialog.m_hWnd, WM_COMMAND, ::GetDlgCtrlID(dialog.GetButton()->GetHwnd()), 0);
    });
    // Blocks until the dialog ends, which is why the driver has to be running already.
    seen.code = dialog.DoModal(nullptr);
    // The driver writes into seen and uses the dialog, so it must be done before either is read
    // here or goes out of scope.
    driver.join();
    if (script)
      readRow();
    return seen;
  }

  // The bench comes first because the device is built on its bus; destruction then takes the
  // device away before the bus.
  aur::test::CSmallDeviceBench bench;
  CSimOstrel device{bench.Bus()};
  std::filesystem::path folder, file;
};

TEST_F(SendDialog, AFullImageIsProgrammedAndTheFlashEqualsTheFile)
{
  const std::vector<uint8_t> image = ThreeModes();
  Write(image);
  const Seen seen = Run({}, "ostrel_send_finished");
  ASSERT_TRUE(seen.ended);
  EXPECT_EQ(seen.description, L"Ref/Sync modes successfully sent.");
  EXPECT_FALSE(seen.failed);
  EXPECT_EQ(seen.position, OT::dlg::CSendRefSync::kRangeEnd);
  EXPECT_EQ(seen.button, L"&OK");
  EXPECT_EQ(seen.code, IDOK);
  // The erase count shows that the job erased the flash once for the complete image, not once per
  // write.
  EXPECT_EQ(device.Erases(), 1);
  EXPECT_TRUE(device.Flash(0, image.size()) == image) << "the device holds the file byte for byte";
}

// The comparison covers the full image length, so it checks the unset remainder as well as the
// start that was written.
TEST_F(SendDialog, AnImageWithOnlyItsStartSetWritesThatAndTheRestStaysErased)
{
  const std::vector<uint8_t> image = ostreltest::StartOnly();
  Write(image);
  const Seen seen = Run();
  ASSERT_TRUE(seen.ended);
  EXPECT_EQ(seen.description, L"Ref/Sync modes successfully sent.");
  EXPECT_TRUE(device.Flash(0, image.size()) == image);
}

TEST_F(SendDialog, AFileThatIsNoWholeImageFailsBeforeTheFlashIsTouched)
{
  // The flash as it was before the first case. The device is shared by the cases, so a single
  // stray erase or write would show in each case that follows.
  const std::vector<uint8_t> before = device.Flash(0, CSimOstrel::kFlashSize);
  const std::vector<uint8_t> good = ThreeModes();
  const struct
  {
    const char *what;
    const char *kind; // "none", "fifo", or "file" with the bytes below
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no file", "none", {}},
      {"0x80001 bytes", "file", std::vector<uint8_t>(CSimOstrel::kFlashSize + 1, 0x11)},
      {"empty", "file", {}},
      {"cut inside a mode", "file", std::vector<uint8_t>(good.begin(), good.begin() + 5 * 2048 + 700)},
      {"zeros, as from /dev/zero", "file", std::vector<uint8_t>(CSimOstrel::kFlashSize, 0)},
      {"erased, no mode", "file", std::vector<uint8_t>(CSimOstrel::kFlashSize, 0xFF)},
      {"a FIFO", "fifo", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file or FIFO of the case before. A leftover would spoil the "no file" case, and
    // Write would block on opening a FIFO that has no reader.
    std::filesystem::remove(file);
    if (std::string(c.kind) == "file") {
      Write(c.bytes);
    } else if (std::string(c.kind) == "fifo") {
      // Opening a FIFO for reading normally waits for a writer, and there is none here: a load
      // that opened it that way would hang, and the row would not finish within Run's 60 seconds.
      ASSERT_EQ(0, mkfifo(file.c_str(), 0600));
    }
    const Seen seen = Run();
    ASSERT_TRUE(seen.ended);
    // A failure jumps to the last branch without setting a new text, so the row keeps the name of
    // the step that failed. This shows that the erase was not begun.
    EXPECT_EQ(seen.text, L"Loading modes") << "it ends at the first step";
    EXPECT_EQ(seen.description, L"Failed to send Ref/Sync modes.");
    EXPECT_TRUE(seen.failed);
    EXPECT_EQ(seen.position, OT::dlg::CSendRefSync::kRangeEnd);
    EXPECT_EQ(seen.button, L"Cancel");
    EXPECT_EQ(device.Erases(), 0);
    EXPECT_TRUE(device.Flash(0, before.size()) == before);
  }
  std::filesystem::remove(file);
}

// Shorter than the flash but ending on a slot boundary: 3 * 2048 is 6144 bytes, with the mode in
// slot 2 from byte 4096 to 6143. The refused file of 5 * 2048 + 700 = 10940 bytes ends 700 bytes
// into slot 5 instead.
TEST_F(SendDialog, APartImageOfWholeModesIsSent)
{
  // Three slots: the last mode's name ends the file.
  const std::vector<uint8_t> image = MakeImage({{2, "Third", {}}}, 3 * 2048);
  Write(image);
  const Seen seen = Run();
  ASSERT_TRUE(seen.ended);
  EXPECT_EQ(seen.description, L"Ref/Sync modes successfully sent.");
  EXPECT_TRUE(device.Flash(0, image.size()) == image);
}

TEST_F(SendDialog, ACorruptedReadBackIsAFailure)
{
  Write(ThreeModes());
  // Armed before the dialog starts; load and erase write no image data, so it is the send step
  // that meets the corruption.
  device.CorruptNextWrite(100);
  const Seen seen = Run();
  ASSERT_TRUE(seen.ended);
  // Programming as the last text places the failure in the send step: load and erase had passed
  // and Finalising was not reached.
  EXPECT_EQ(seen.text, L"Programming");
  EXPECT_EQ(seen.description, L"Failed to send Ref/Sync modes.");
  EXPECT_TRUE(seen.failed);
  EXPECT_EQ(seen.button, L"Cancel");
}

TEST_F(SendDialog, CancelWhileProgrammingStopsAndMarksTheRowFailed)
{
  // Written in hundreds of reported steps, so the cancel lands with most of it still to go.
  Write(ostreltest::Dense());
  const Seen seen = Run([&](OT::dlg::CSendRefSync &dialog) {
    ASSERT_TRUE(WaitFor(
        [&] {
          ITask *row = dialog.GetProgressRow();
          // Load and erase leave the row at 10, so a higher position proves that bytes were
          // reported. For a 524288-byte image that takes 5243 bytes: 5243 * 100 / 524288 is 1,
          // giving 11.
          return row && row->GetText() == L"Programming" && row->GetPosition() > 10;
        },
        60s));
    // The device stops answering, so the programming cannot run out before the cancel lands.
    device.SetSilent(true);
    ::PostMessageW(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    // Keeps the script going until the dialog has closed. The result is not looked at here; the
    // checks after Run judge the outcome.
    WaitFor([&] { return !::IsWindowVisible(dialog.m_hWnd); }, 30s);
  });
  EXPECT_EQ(seen.code, IDCANCEL);
  // Cancel sets the failed mark and the end position on the row itself, without going through
  // FinishRow. Run reads them after the dialog has ended, because a script was given.
  EXPECT_TRUE(seen.failed);
  EXPECT_EQ(seen.position, OT::dlg::CSendRefSync::kRangeEnd);
  EXPECT_NE(device.Flash(0, CSimOstrel::kFlashSize), ostreltest::Dense()) << "the programming stopped early";
}

TEST(About, ShowsTheVersionTheCopyrightAndTheLinkWithOnlyOK)
{
  OT::dlg::CAbout about;
  aur::tstring caption, version, copyright, link;
  // Both start at the wrong answer, so a driver that did not get to read the buttons cannot let
  // the test pass.
  bool cancelShown = true, okShown = false;
  std::thread driver([&] {
    // The window handle is null until DoModal has created the dialog, hence the test of the handle
    // before its visibility.
    WaitFor([&] { return about.m_hWnd && ::IsWindowVisible(about.m_hWnd); }, 10s);
    std::this_thread::sleep_for(100ms);
    caption = WindowText(about.m_hWnd);
    version = about.GetBuilder().GetControl<CAurStatic>("StaticProductVersion")->GetTextResource().GetText();
    copyright = about.GetBuilder().GetControl<CAurStatic>("StaticCopyright")->GetTextResource().GetText();
    link = about.GetBuilder().GetControl<CAurHyperLink>("AurURL")->GetTextResource().GetText();
    // IsWindowVisible is false for a null handle too, so a Cancel button that is absent counts the
    // same as a hidden one.
    cancelShown = ::IsWindowVisible(::GetDlgItem(about.m_hWnd, IDCANCEL));
    okShown = ::IsWindowVisible(::GetDlgItem(about.m_hWnd, IDOK));
    aur::testing::CaptureWindowToPng(about.m_hWnd, aur::testing::ArtifactPath("ostrel_about"));
    ::PostMessageW(about.m_hWnd, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(about.DoModal(nullptr), IDOK);
  driver.join();
  EXPECT_EQ(caption, L"About Aurik Vesk Send");
  EXPECT_EQ(version, L"Version: 1.0.0.12");
  EXPECT_EQ(copyright, L"Copyright (C) Aurik");
  EXPECT_EQ(link, L"https://www.example.com/");
  EXPECT_FALSE(cancelShown);
  EXPECT_TRUE(okShown);
}

// What a box showed: its caption, and the texts of its child windows, each followed by a bar.
struct CBoxSeen
{
  std::wstring caption, text;
};

// Waits for the next dialog box of the UI thread, reads its caption and texts, and presses OK.
CBoxSeen AnswerNextBox(const std::string &png = {})
{
  CBoxSeen seen;
  HWND box = nullptr;
  WaitFor(
      [&] {
        // The active dialog is asked for again on each poll, since the box may not exist yet when
        // the driver starts.
        IAurDialog *active = GetAppContext()->GetActiveDialog();
        box = active ? active->GetHwnd() : nullptr;
        return box && ::IsWindowVisible(box);
      },
      20s);
  // With no box in 20 seconds the result stays empty, and the caller's text checks report it.
  if (!box)
    return seen;
  std::this_thread::sleep_for(100ms);
  seen.caption = WindowText(box);
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM all) {
        *reinterpret_cast<std::wstring *>(all) += WindowText(child) + L"|";
        // TRUE keeps the enumeration going to the next child. The callback cannot capture, so the
        // string travels through the LPARAM.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen.text));
  if (!png.empty())
    aur::testing::CaptureWindowToPng(box, aur::testing::ArtifactPath(png));
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  // The click was posted, not sent, so the box may still be closing when this returns. Its texts
  // were copied before that.
  return seen;
}

// A stand-in for the discovery service's class, registered in this process: it records the
// calls and refuses the service type on demand.
class CFakeDiscovery final : public aur::test::CDiscoveryServiceStub, public IClassFactory
{
public:
  // Calls in the order they arrived; the tests compare the complete list, so an extra or missing
  // call fails as well.
  std::vector<std::string> calls;
  bool refuseType = false;

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
  {
    // One object is both the class factory and the service: the factory interface is answered here
    // and other interfaces go to the stub. No reference is taken, because AddRef and Release
    // return fixed numbers and do not control the lifetime.
    if (ppv && riid == __uuidof(IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    return CDiscoveryServiceStub::QueryInterface(riid, ppv);
  }
  // Lives on the test's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
  {
    // Hands out this same object on each creation, so calls made through any pointer land in the
    // one list. Aggregation is refused, as the object has no support for an outer unknown.
    return outer ? CLASS_E_NOAGGREGATION : QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  STDMETHODIMP AddServiceType(BSTR type) override
  {
    // Recorded before the refusal is decided, so a refused type still appears in the list.
    calls.push_back("add " + aur::WideToUtf8String(type));
    return refuseType ? E_FAIL : S_OK;
  }
  STDMETHODIMP RemoveServiceType(BSTR type) override
  {
    calls.push_back("remove " + aur::WideToUtf8String(type));
    return S_OK;
  }
  STDMETHODIMP EnableHeskDiscovery(LONG enabled) override
  {
    calls.push_back("enable " + std::to_string(enabled));
    return S_OK;
  }
};

TEST(MainFrame, WithoutTheDiscoveryServiceItSaysSoOnceAndExitClosesWithoutAPrompt)
{
  CBoxSeen box;
  // Started before the frame, because the frame's constructor shows the box and does not return
  // until it is answered.
  std::thread driver([&] { box = AnswerNextBox("ostrel_findery_box"); });
  BP::exe::CMainFrame frame(OT::exe::OstrelParts());
  // The driver fills in box, so it has to end before the checks read it.
  driver.join();
  EXPECT_EQ(box.caption, L"Aurik Vesk Send");
  EXPECT_NE(box.text.find(L"The Findery service does not appear to be installed."), std::wstring::npos)
      << box.text;
  EXPECT_NE(box.text.find(L"cannot use any Aurik Hesk"), std::wstring::npos) << box.text;
  ASSERT_TRUE(frame.Create(nullptr));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(WindowText(frame.GetHwnd()), L"Aurik Vesk Send");
  // Valid because the makeView of OstrelParts creates a CMainView.
  auto *view = static_cast<OT::exe::CMainView *>(frame.GetView());
  EXPECT_TRUE(view->GetConnectButton()->IsEnabled());
  EXPECT_FALSE(view->GetSendButton()->IsEnabled()) << "nothing read yet";
  EXPECT_FALSE(view->IsConnected());
  aur::testing::CaptureWindowToPng(frame.GetHwnd(), aur::testing::ArtifactPath("ostrel_main_disconnected"));
  // 12020 is the exitId that OstrelParts gives the frame, so this runs the same action as the Exit
  // menu item.
  frame.GetActionMap().Find(12020)->Execute();
  EXPECT_TRUE(aur::testing::PumpUntil([&] { return !::IsWindow(frame.GetHwnd()); }, 5000))
      << "Exit closes the frame without asking";
  MSG msg;
  // Takes a WM_QUIT left by the closed frame out of this thread's queue. Left there, it would end
  // the message loop of the next test on the thread.
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST(MainFrame, EveryLabelStandsTheSameGapBeforeItsFirstField)
{
  // The missing-service notice at construction, answered in the user's place.
  aur::testing::CMessageBoxCapture boxes(IDOK);
  BP::exe::CMainFrame frame(OT::exe::OstrelParts());
  ASSERT_EQ(boxes.Count(), 1u);
  ASSERT_TRUE(frame.Create(nullptr));
  aur::testing::PumpUntilIdle(2000);
  auto *view = static_cast<OT::exe::CMainView *>(frame.GetView());
  // "Cam Range:" among them: its fields sit in a panel that spans five columns.
  const std::pair<const wchar_t *, const char *> rows[] = {
      {L"Num States:", "EditNumStates"},         {L"Sync Source:", "EditSyncSource"},
      {L"Cam Range:", "EditCamRange1"},          {L"Speed Mode:", "EditSpeedMode"},
      {L"Speed Knob Pos:", "EditSpeedKnobPos1"}, {L"Debug:", "EditDebug"}};
  std::vector<int> gaps;
  for (const auto &[label, field] : rows) {
    HWND labelWindow = aur::testing::FindWindowByText(label, frame.GetHwnd());
    ASSERT_NE(labelWindow, nullptr) << aur::WideToUtf8String(label);
    RECT labelRect{}, fieldRect{};
    ::GetWindowRect(labelWindow, &labelRect);
    ::GetWindowRect(view->GetField(field)->GetHwnd(), &fieldRect);
    // Both rectangles are in screen coordinates, so they can be subtracted directly even though
    // some fields have a different parent panel.
    gaps.push_back(fieldRect.left - labelRect.right);
  }
  // Without this, labels that all touched or overlapped their fields by the same amount would pass
  // the equality check below.
  EXPECT_GT(gaps.front(), 0);
  // Compares the list with one of the same length filled with the first gap, so a failure prints
  // every row's gap side by side.
  EXPECT_EQ(gaps, std::vector<int>(gaps.size(), gaps.front()));
  aur::testing::CaptureWindowToPng(frame.GetHwnd(), aur::testing::ArtifactPath("ostrel_main_gaps"));
  frame.GetActionMap().Find(12020)->Execute();
  EXPECT_TRUE(aur::testing::PumpUntil([&] { return !::IsWindow(frame.GetHwnd()); }, 5000));
  EXPECT_EQ(boxes.Count(), 1u) << "no box after the first";
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST(MainFrame, ARefusedServiceTypeIsReportedAndTheServiceIsTakenBackAtClose)
{
  CFakeDiscovery service;
  service.refuseType = true;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK,
            ::CoRegisterClassObject(__uuidof(AurDiscoveryService), static_cast<IClassFactory *>(&service),
                                    CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  aur::testing::CMessageBoxCapture boxes(IDOK);
  {
    // The inner scope destroys the frame before the class object is revoked and before the final
    // list is checked, so calls made while it goes away are included.
    BP::exe::CMainFrame frame(OT::exe::OstrelParts());
    // No ASSERT before the class object is revoked: it lives on this stack.
    const std::vector<aur::testing::MessageBoxRequest> asked = boxes.Requests();
    EXPECT_EQ(asked.size(), 1u);
    // Text and detail are joined because the check does not care which of them carries a sentence.
    // With no request the string is empty, so the finds fail instead of reading a missing element.
    const std::wstring text =
        asked.empty() ? std::wstring() : asked.front().text + L"\n" + asked.front().detail;
    EXPECT_NE(text.find(L"Error enabling Aurik Hesk support."), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Another Aurik application may be using the Hesk."), std::wstring::npos) << text;
    EXPECT_EQ(service.calls, (std::vector<std::string>{"add _aurik-gw-can._udp"}))
        << "no enable after a refusal";
    ASSERT_TRUE(frame.Create(nullptr));
    aur::testing::PumpUntilIdle(2000);
    ::SendMessageW(frame.GetHwnd(), WM_CLOSE, 0, 0);
  }
  ::CoRevokeClassObject(cookie);
  // Closing does not depend on how far the start got: discovery is switched off and the type
  // removed even though the add was refused and no enable 1 was sent.
  EXPECT_EQ(service.calls,
            (std::vector<std::string>{"add _aurik-gw-can._udp", "enable 0", "remove _aurik-gw-can._udp"}))
      << "the pointer stays stored after the refusal, and the close takes everything back";
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST(MainFrame, WithTheServiceNoBoxIsShownAndAdapterDiscoveryIsSwitchedOnAndOff)
{
  CFakeDiscovery service;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK,
            ::CoRegisterClassObject(__uuidof(AurDiscoveryService), static_cast<IClassFactory *>(&service),
                                    CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  {
    // The frame's constructor alone makes the two start calls; no window is created in this test.
    BP::exe::CMainFrame frame(OT::exe::OstrelParts());
    EXPECT_EQ(service.calls, (std::vector<std::string>{"add _aurik-gw-can._udp", "enable 1"}));
  }
  ::CoRevokeClassObject(cookie);
  // Leaving the scope undoes the start in reverse order, with discovery switched off before the
  // service type is removed.
  EXPECT_EQ(service.calls, (std::vector<std::string>{"add _aurik-gw-can._udp", "enable 1", "enable 0",
                                                     "remove _aurik-gw-can._udp"}));
}

} // namespace
