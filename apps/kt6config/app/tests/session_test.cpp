// The KT6 session against the simulated KT6 behind the fake gateway on loopback, through real
// small-device sessions over UDP: where the device is looked for, what a read leaves in the
// device state, the preferences it mirrors, and how a read ends when nothing answers.
#include "apps/kt6config/app/kt6_session.h"
#include "apps/kt6config/core/kt6_prefs_mgr.h"
#include "cdf/dlg/comms_warning_dialog.h"
#include "cdf/messages_impl.h"
#include "discovery/session_discovery.h"
#include "framework/app_context.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_box_capture.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_kt6.h"
#include "ui/core/async_lambda.h"
#include "ui/core/aur_dialog.h"

#include <algorithm>
#include <atlwin.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using aur::test::CSimKT6;
using KT6::CSession;

// Named ahead of its definition because ATL needs the most derived window class as template
// argument, and that class sits above both this base and the message mixin.
class CFrame;
class CFrameBase : public ATL::CWindowImpl<CFrame>
{
public:
  // CWindowImpl leaves ProcessWindowMessage pure virtual; the empty map supplies it and reports
  // every message as unhandled.
  BEGIN_MSG_MAP(CFrameBase)
  END_MSG_MAP()
};

// The main window: message boxes answered OK and kept, status texts kept, the communications
// warning run for real (and cancelled by the user when asked).
class CFrame : public aur::cdf::CMessagesImpl<CFrame, CFrameBase>
{
public:
  DECLARE_WND_CLASS(L"KT6SessionTestFrame")
  using Mixin = aur::cdf::CMessagesImpl<CFrame, CFrameBase>;

  // Entries are tried in order, so the frame's own two handlers get their messages before the
  // mixin's map is asked.
  BEGIN_MSG_MAP(CFrame)
  MESSAGE_HANDLER(aur::cdf::WM_CDF_RUN_WARNING, OnWarning)
  MESSAGE_HANDLER(WM_APP + 50, OnClosure)
  CHAIN_MSG_MAP(Mixin)
  END_MSG_MAP()

  LRESULT OnClosure(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    // Runs the closure carried in lParam on the window's thread, which is how the Cancel posted by
    // OnWarning gets its turn.
    aur::ExecuteAsyncMessage(m_hWnd, lParam);
    return 0;
  }

  LRESULT OnWarning(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    auto *dialog = reinterpret_cast<IAurDialog *>(lParam);
    ++warnings;
    // Posted before the dialog runs, because the call below returns only when the dialog is over.
    // The lambda asks for the window handle when it is dispatched, not now, when the dialog may
    // have no window yet.
    if (cancelWarning && dialog) {
      // The user's Cancel, once the warning is up.
      aur::PostAsyncLambda(m_hWnd, [dialog] { ::PostMessageW(dialog->GetHwnd(), WM_COMMAND, IDCANCEL, 0); });
    }
    aur::cdf::RunPostedDialog(m_hWnd, dialog);
    return 0;
  }

  // Puts up no box: the text is kept and the request gets IDOK, so a read that reports something
  // goes on without a user.
  void OnShowMessage(aur::cdf::MessageBoxRequest *request)
  {
    boxes.push_back(request->text);
    request->result = IDOK;
  }
  // A null text is kept as an empty string, so it still counts as a status report in tests that
  // expect none.
  void OnStatusText(const wchar_t *text) { statuses.push_back(text ? text : L""); }

  std::vector<std::wstring> boxes;
  std::vector<std::wstring> statuses;
  int warnings = 0;
  bool cancelWarning = false;
};

class CRecorder final : public IObserver
{
public:
  void OnNotify(ISubject *, uint32_t events) override
  {
    // The parameter hides the member of the same name, hence `this->`. The value is a bit mask, so
    // the end of a read is recognised by its bit even when it arrives together with others.
    this->events.push_back(events);
    if (events & CSession::EventConfigRead)
      ++reads;
  }
  std::vector<uint32_t> events;
  int reads = 0;
};

class KT6Session : public testing::Test
{
protected:
  void SetUp() override
  {
    // Both hives are emptied so that no preference stored by an earlier test or run is loaded. A
    // missing key is fine; any other failure, such as denied access to the machine hive, ends the
    // setup here.
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const LSTATUS rc = RegDeleteTreeW(hive, L"SOFTWARE\\Aurik");
      ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
    }
    aur::cdf::dlg::InstallCommsWarning();
    ASSERT_TRUE(fake.Start());
    bus = std::make_unique<aur::test::CSimCanBus>(fake);
    frame.Create(nullptr, ATL::_U_RECT(nullptr), L"KT6 Configuration", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(frame.m_hWnd, nullptr);
    GetAppContext()->SetMainWindow(frame.m_hWnd);
    // An ATL object made with new starts with a reference count of 0, so the fixture takes its own
    // reference at once and gives it back in TearDown.
    prefs = new CComObjectNoLock<CKT6PrefsMgr>();
    prefs->AddRef();
    prefs->Initialise();
    prefs->SetAppKey("Aurik.KT6");
    prefs->Load();
    GetAppContext()->SetPrefsMgr(prefs);
  }
  void TearDown() override
  {
    // The context lets go of the manager and of the window before each is released or destroyed,
    // so it never holds a dangling one. The tests for null are needed because TearDown also runs
    // after a SetUp that stopped half way.
    GetAppContext()->SetPrefsMgr(nullptr);
    if (prefs)
      prefs->Release();
    GetAppContext()->SetMainWindow(nullptr);
    if (frame.m_hWnd)
      frame.DestroyWindow();
  }

  // A base index of -1 makes the session search all four bases, 0 to 3 only that one. The gateway
  // version goes into the location's text entries as "gw_ver", where 5 is accepted and 4 is
  // reported as incompatible.
  std::unique_ptr<CSession> MakeSession(int baseIndex, uint8_t gatewayVersion = 5)
  {
    auto session = std::make_unique<CSession>(baseIndex);
    std::vector<std::string> txt = aur::test::DefaultGatewayTxt();
    txt.push_back("gw_ver=" + std::to_string(gatewayVersion));
    const auto location = aur::test::MakeFixedLocation(fake.Target(), "0B:1234:Bench", txt);
    // The lambda holds its own copy of the location, since the session calls it after this
    // function has returned, and it ignores the name it is asked for.
    session->SetLocator([location](const std::string &) { return location; });
    // The mask selects all 32 event bits. The recorder belongs to the fixture and so outlives the
    // sessions, which are locals of the tests.
    session->Subscribe(&recorder, 0xFFFFFFFF, 0);
    return session;
  }

  // Pumps until the condition holds or the limit has passed.
  template <class Condition> bool PumpUntil(Condition condition, std::chrono::seconds limit = 60s)
  {
    // Dispatching is essential here: the read's worker waits for this thread to show warnings and
    // boxes, so a plain sleep would stall it. The condition is tested first, so one that already
    // holds returns true without pumping.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      MSG msg;
      // Empties the whole queue before the condition is looked at again; the short sleep after it
      // keeps the wait from spinning.
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Reads and waits for the end of the read.
  void Read(CSession &session)
  {
    // Taken before the read starts, so a notification sent early is not missed and a second read
    // in the same test waits for its own end, not the first one's.
    const int before = recorder.reads;
    session.SelectGateway("0B:1234:Bench", 0, 0);
    session.ReadConfig();
    ASSERT_TRUE(PumpUntil([&] { return recorder.reads > before; }, 120s))
        << "events " << testing::PrintToString(recorder.events) << " tried "
        << testing::PrintToString(session.GetLastTried());
  }

  // Members are destroyed in reverse order, so the bus goes before the gateway it was built on.
  aur::test::CFakeGateway fake;
  std::unique_ptr<aur::test::CSimCanBus> bus;
  CFrame frame;
  CComObjectNoLock<CKT6PrefsMgr> *prefs = nullptr;
  CRecorder recorder;
  // The toolkit's boxes (the USB adapter service is missing here) are answered with OK.
  aur::testing::CMessageBoxCapture boxes;
};

std::vector<uint8_t> Body(uint8_t mode, uint8_t id, uint8_t output)
{
  // The record without its header and check: 59 - 4 = 55 bytes. Record offset 4, the mode, becomes
  // index 0, and the output at offset 39 becomes index 35. The pair count stays 0.
  std::vector<uint8_t> body(55, 0);
  body[0] = mode;
  body[1] = id;
  body[39 - 4] = output;
  return body;
}

TEST_F(KT6Session, FindsTheDeviceAtTheThirdBaseAfterGivingUpTheSilentOnes)
{
  CSimKT6 device(*bus, CSimKT6::kBases[2]);
  device.SetVersion(0x0203);
  device.SetCopyright("(c) Test\r\nLine two");
  auto session = MakeSession(-1);
  Read(*session);
  // The bases are tried in this order and the search stops at the first that answers, so 0x5E4 is
  // missing from the list.
  EXPECT_EQ(session->GetLastTried(), (std::vector<uint16_t>{0x0E4, 0x1E4, 0x4E4}));
  const KT6::CDeviceConfig *config = session->GetDeviceConfig();
  EXPECT_TRUE(config->valid);
  EXPECT_EQ(config->baseAddress, 0x4E4);
  // Carriage return and line feed each become a space, which is why there are two.
  EXPECT_EQ(config->version, 0x0203);
  EXPECT_EQ(config->copyright, L"(c) Test  Line two");
  // One warning, kept up while the silent addresses were given up in turn.
  EXPECT_EQ(frame.warnings, 1);
  // The simulator's default record is not a valid one: it was replaced, and said so, once.
  EXPECT_EQ(frame.boxes.size(), 1u) << testing::PrintToString(frame.boxes);
  // The status text may arrive after the notification that ended the read, so it is pumped for
  // separately.
  ASSERT_TRUE(PumpUntil([&] { return !frame.statuses.empty(); }, 5s));
  // The two addresses shown are the base plus 2 and plus 3: 0x4E4 gives 0x4E6 and 0x4E7.
  EXPECT_NE(frame.statuses.back().find(L"CAN small device (0x4E6, 0x4E7) via"), std::wstring::npos)
      << std::string(aur::cstring(frame.statuses.back()));
}

TEST_F(KT6Session, ABaseIndexTriesOnlyItsAddress)
{
  CSimKT6 device(*bus, CSimKT6::kBases[2]);
  auto session = MakeSession(2);
  // The list follows from the index alone and is there before a gateway is selected.
  EXPECT_EQ(session->GetBaseAddresses(), (std::vector<uint16_t>{0x4E4}));
  Read(*session);
  EXPECT_EQ(session->GetLastTried(), (std::vector<uint16_t>{0x4E4}));
  EXPECT_TRUE(session->GetDeviceConfig()->valid);
  // The only address tried answers, so no silence lasts long enough to bring up the warning.
  EXPECT_EQ(frame.warnings, 0);
}

TEST_F(KT6Session, TwoPassesWithoutAnAnswerEndTheReadUnconfigured)
{
  auto session = MakeSession(-1);
  Read(*session);
  // Four bases in two passes make eight attempts. The read still ends with its notification,
  // otherwise Read would time out.
  EXPECT_EQ(session->GetLastTried(),
            (std::vector<uint16_t>{0x0E4, 0x1E4, 0x4E4, 0x5E4, 0x0E4, 0x1E4, 0x4E4, 0x5E4}));
  EXPECT_FALSE(session->GetDeviceConfig()->valid);
  EXPECT_TRUE(session->GetDeviceConfig()->pairList.empty());
  // The condition never holds, so this pumps for a full second and gives a late status text the
  // chance to show itself before its absence is checked.
  PumpUntil([] { return false; }, 1s);
  EXPECT_TRUE(frame.statuses.empty());
}

TEST_F(KT6Session, TheUsersCancelInTheWarningEndsTheReadAtOnce)
{
  frame.cancelWarning = true;
  // A device that keeps answering busy: the warning comes up, and the user cancels there.
  CSimKT6 busy(*bus, CSimKT6::kBases[0]);
  // Far more busy answers than the read can use up, so only the Cancel can end it.
  busy.SetBusyAnswers(1000000);
  // This device would be found if the search went on after the Cancel; that 0x0E4 is the sole
  // address tried shows that it did not.
  CSimKT6 device(*bus, CSimKT6::kBases[3]);
  auto session = MakeSession(-1);
  Read(*session);
  EXPECT_EQ(session->GetLastTried(), (std::vector<uint16_t>{0x0E4}));
  EXPECT_FALSE(session->GetDeviceConfig()->valid);
  EXPECT_EQ(frame.warnings, 1);
}

TEST_F(KT6Session, AnInvalidRecordIsReplacedByTheDefaultAndReportedOnce)
{
  CSimKT6 device(*bus, CSimKT6::kBases[0]);
  // The header 106 is acceptable; the last argument makes the check wrong, and that alone
  // invalidates the record.
  device.SetRecord(CSimKT6::MakeRecord(106, Body(3, 7, 0), false));
  auto session = MakeSession(0);
  Read(*session);
  // Replacing the record is no error, so the device still counts as known. The comparison below
  // ignores header and check, which differ in a default record not yet prepared for writing.
  EXPECT_TRUE(session->GetDeviceConfig()->valid);
  EXPECT_TRUE(KT6::IsSameConfig(session->GetDeviceConfig()->record, KT6::DefaultConfigRecord()));
  // Counts by the exact text, so other boxes shown during the read do not disturb the result.
  EXPECT_EQ(std::count(frame.boxes.begin(), frame.boxes.end(),
                       L"The configuration in the KT6 is invalid.\nThe default configuration has been loaded "
                       L"instead."),
            1);
}

TEST_F(KT6Session, AnOldGatewayIsReportedOncePerDeviceSession)
{
  CSimKT6 device(*bus, CSimKT6::kBases[0]);
  auto session = MakeSession(0, 4);
  Read(*session);
  EXPECT_FALSE(session->GetDeviceConfig()->valid);
  EXPECT_EQ(std::count(frame.boxes.begin(), frame.boxes.end(),
                       L"The selected gateway is running an incompatible version."),
            1);
  // The second read opens a new device session and reports again. The boxes are not cleared in
  // between, so the total is 2.
  Read(*session);
  EXPECT_EQ(std::count(frame.boxes.begin(), frame.boxes.end(),
                       L"The selected gateway is running an incompatible version."),
            2);
}

TEST_F(KT6Session, SelectingTheDefaultsStoresNoBusOrRate)
{
  auto session = MakeSession(-1);
  // The choice is written to the registry within this call, as the values are read back without
  // any pumping.
  session->SelectGateway("0B:1234:Bench", 1, 2);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\KT6\\1.0", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, L"CANBus", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  // RegQueryValueExW overwrites the size with the bytes it returned, so it is set again before
  // each query.
  size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, L"CANBusRate", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  // Bus 0 and rate 0 are the defaults and are stored by deleting the values, not by writing zeros.
  session->SelectGateway("0B:1234:Bench", 0, 0);
  EXPECT_EQ(RegQueryValueExW(key, L"CANBus", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, L"CANBusRate", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  std::string name;
  session->GetGatewayName(name);
  EXPECT_EQ(name, "0B:1234:Bench");
  // Compares the whole mask, so the selection must have been notified on its own and not combined
  // with another event.
  EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), CSession::EventGatewaySelected),
            recorder.events.end());
}

TEST_F(KT6Session, AStoredRateOutOfRangeIsDeletedAtStart)
{
  // SetInt changes the value in memory and SaveValue puts it into the registry, where its later
  // deletion can be seen. The bus gets a usable value to show that only the rate is dropped.
  prefs->SetInt("Aurik.KT6.CANBusRate", 6);
  prefs->SaveValue("Aurik.KT6.CANBusRate", 1);
  prefs->SetInt("Aurik.KT6.CANBus", 3);
  prefs->SaveValue("Aurik.KT6.CANBus", 1);
  auto session = MakeSession(-1);
  session->Start();
  // The rate falls back to 0, the default, while the stored bus survives.
  EXPECT_EQ(session->GetCANBusRate(), 0);
  EXPECT_EQ(session->GetCANBus(), 3);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\KT6\\1.0", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"CANBusRate", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // Discovery's first report with no gateway stored: the gateway state is reported all the same.
  aur::cdf::CDiscovery::Instance().m_allForNow(KT6::kServiceType);
  ASSERT_TRUE(PumpUntil([&] {
    return std::find(recorder.events.begin(), recorder.events.end(), CSession::EventGateway) !=
           recorder.events.end();
  }));
  std::string name;
  session->GetGatewayName(name);
  EXPECT_TRUE(name.empty());
  session->Stop();
}

// Presses the send dialog's button once it reads "&OK"; false when it never did in time.
bool PressOkWhenFinished(std::atomic<bool> &stop)
{
  // Runs on a thread of its own, because SendConfig keeps the test's thread inside the dialog. The
  // flag lets the test end the wait early when SendConfig returns without the button having been
  // pressed.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
    if (HWND dialog = ::FindWindowW(nullptr, L"Send Configuration")) {
      HWND button = nullptr;
      ::EnumChildWindows(
          dialog,
          [](HWND child, LPARAM found) -> BOOL {
            wchar_t text[32] = {};
            ::GetWindowTextW(child, text, 32);
            // Both conditions count: the button carries another text or is disabled until the send
            // has finished. Returning FALSE ends the enumeration at the match.
            if (std::wstring(text) == L"&OK" && ::IsWindowEnabled(child)) {
              *reinterpret_cast<HWND *>(found) = child;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&button));
      if (button) {
        // The picture is taken before the click, since the click closes the dialog. Without the
        // variable it goes below the current folder.
        const char *binary = std::getenv("AUR_BINARY_DIR");
        const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
        std::filesystem::create_directories(folder);
        aur::testing::CaptureWindowToPng(dialog, (folder / "kt6_send_finished.png").string());
        ::PostMessageW(button, BM_CLICK, 0, 0);
        return true;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(KT6Session, ASentRecordIsWhatTheDeviceHolds)
{
  CSimKT6 device(*bus, CSimKT6::kBases[2]);
  device.SetRecord(CSimKT6::MakeRecord(106, Body(3, 7, 0xFF)));
  auto session = MakeSession(-1);
  Read(*session);
  ASSERT_TRUE(session->GetDeviceConfig()->valid);
  // Header and check are left at 0; sending fills them in.
  KT6::CConfigRecord record;
  record.mode = 14;
  record.id = 31;
  record.output = 0;
  std::atomic<bool> stop{false};
  bool pressed = false;
  // Started before SendConfig, which returns only once somebody has closed its dialog.
  std::thread user([&] { pressed = PressOkWhenFinished(stop); });
  const bool sent = session->SendConfig(frame.m_hWnd, record);
  // Set before the join, or a helper still looking for the dialog would hold the test until its 60
  // seconds are over. The join also makes the plain bool `pressed` readable here.
  stop = true;
  user.join();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(sent);
  // Built by the simulator from the same fields, so all 59 bytes are compared, including header
  // 106 and the check.
  const std::vector<uint8_t> expected = CSimKT6::MakeRecord(106, Body(14, 31, 0));
  EXPECT_EQ(device.Record(), expected);
  // The session's record is what the device holds, and valid.
  EXPECT_TRUE(KT6::IsConfigValid(session->GetDeviceConfig()->record));
  EXPECT_EQ(session->GetDeviceConfig()->record.header, 106);
}

TEST_F(KT6Session, DestroyingTheSessionDuringASilentReadReturns)
{
  auto session = MakeSession(-1);
  session->SelectGateway("0B:1234:Bench", 0, 0);
  session->ReadConfig();
  // The read's worker is by now waiting for this thread to show the warning.
  std::this_thread::sleep_for(500ms);
  const auto start = std::chrono::steady_clock::now();
  // This thread has not pumped since the read began, so the destructor must free the waiting
  // worker itself instead of waiting for it to finish normally.
  session.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  // A read cut off by the destructor is not announced as ended.
  EXPECT_EQ(recorder.reads, 0);
}

TEST_F(KT6Session, SendingWithoutADeviceShowsNothing)
{
  auto session = MakeSession(-1);
  KT6::CConfigRecord record;
  // No read has made the device known, so the call returns before any dialog. Nothing here would
  // press its button, so a dialog would hang the test.
  EXPECT_FALSE(session->SendConfig(frame.m_hWnd, record));
  EXPECT_TRUE(frame.boxes.empty());
}

} // namespace
