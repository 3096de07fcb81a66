// ostrel's main window end to end, under an X server of the test's own and through real
// pointer input (xdotool): the gateway simulator with a simulated Ostrel runs on the far end of
// a private network and announces itself; Connect lists it, the fields show what the device
// runs, Send programs the file beside the program into the device, and the device's own flash,
// dumped through the simulator's line commands, is compared with the file.
#include "apps/ostrel/exe/about_dialog.h"
#include "apps/ostrel/exe/main_view.h"
#include "apps/ostrel/exe/send_dialog.h"
#include "apps/ostrel/exe/startup.h"
#include "apps/ostrel/exe/tests/refsync_images.h"
#include "framework/app_context.h"
#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"
#include "tests/support/desktop/network_desktop_test.h"
#include "ui/bars/status_bar.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/controls/static.h"
#include "ui/core/async_lambda.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using aur::test::CSimOstrel;
using Clock = std::chrono::steady_clock;

constexpr const char *kCopyright = "Copyright (C) Aurik Simulated Devices 2026";
constexpr const wchar_t *kWideCopyright = L"Copyright (C) Aurik Simulated Devices 2026";
constexpr const wchar_t *kRejected = L"The firmware version does not match the version of this software.";

std::filesystem::path ProgramFolder()
{
  return aur::WideToUtf8(aur::GetModuleDirectory().c_str());
}

void WriteFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> FromHex(const std::string &hex)
{
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::wstring TextOf(HWND window)
{
  wchar_t text[2048] = {};
  ::GetWindowTextW(window, text, 2048);
  return text;
}

// What the main window shows, read on its own thread.
struct CShown
{
  std::map<std::string, std::wstring> fields;
  std::wstring status;
  bool connectEnabled = false, sendEnabled = false, connected = false;
};

const char *const kFields[] = {
    "EditRefSync",       "EditNumStates", "EditNumCycles",     "EditNumCams",       "EditSyncSource",
    "EditSyncRange",     "EditCamRange1", "EditCamRange2",     "EditCamRange3",     "EditCamRange4",
    "EditSpeedMode",     "EditRPM",       "EditSpeedKnobPos1", "EditSpeedKnobPos2", "EditSpeedKnobPos3",
    "EditSpeedKnobPos4", "EditDebug"};

class OstrelMainWindow : public aur::testing::CNetworkDesktopTest
{
protected:
  void SetUp() override
  {
    CNetworkDesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    StartSimulator({"--small", "ostrel"}, 47812);
    if (HasFatalFailure())
      return;
    const std::filesystem::path running = ProgramFolder() / "ostrel-running.bin";
    WriteFile(running, ostreltest::ThreeModes());
    Sim("ostrel flash " + running.string());
    std::filesystem::remove(running);
    Sim(std::string("ostrel copyright ") + kCopyright);
    Sim("ostrel status 0 3 0x1234 100 200 300 65535 1 0xABCD 0 0 0 0 0 0x8000");
    Announce();
    EnterNear();
    if (HasFatalFailure())
      return;
    OT::exe::InitialiseServices();
    m_servicesUp = true;
  }

  void TearDown() override
  {
    if (m_servicesUp)
      ::ReleaseAppContext();
    std::error_code ec;
    std::filesystem::remove(ProgramFolder() / "vesk.bin", ec);
    CNetworkDesktopTest::TearDown();
  }

  // The simulated device's whole flash, read back in pieces through the line commands.
  std::vector<uint8_t> DeviceFlash()
  {
    std::vector<uint8_t> flash;
    constexpr uint32_t kPiece = 0x8000;
    for (uint32_t at = 0; at < CSimOstrel::kFlashSize; at += kPiece) {
      const std::vector<uint8_t> piece =
          FromHex(Sim("ostrel dump " + std::to_string(at) + " " + std::to_string(kPiece), ""));
      flash.insert(flash.end(), piece.begin(), piece.end());
    }
    return flash;
  }

  // The frame runs on the test's thread; the script on a thread of its own drives it as a user
  // does, and reads what it shows through closures run on the frame's thread.
  void RunFrame(const std::function<void()> &script)
  {
    RunWithDriver(
        [&] {
          BP::exe::CMainFrame frame(OT::exe::OstrelParts());
          ASSERT_TRUE(frame.Create(nullptr));
          m_frame = &frame;
          m_frameWindow = frame.GetHwnd();
          m_view = static_cast<OT::exe::CMainView *>(frame.GetView());
          m_uiWindow = m_view.load()->GetHwnd();
          Shown(frame.GetHwnd());
          EXPECT_TRUE(RunUntil([&] { return ScriptDone(); }, 280s)) << "the script did not end";
          m_view = nullptr;
          m_frame = nullptr;
          if (::IsWindow(frame.GetHwnd()))
            ::SendMessageW(frame.GetHwnd(), WM_CLOSE, 0, 0);
          aur::testing::PumpUntil([&] { return !::IsWindow(frame.GetHwnd()); }, 5000);
        },
        [&] {
          AnswerFinderyBox();
          if (!WaitUntil([&] { return m_view.load() != nullptr; }, 20s))
            return ADD_FAILURE() << "no main window";
          script();
        },
        [&] {
          // What the script left open is given up, so that the frame's own loop runs again and
          // sees the end.
          for (int i = 0; i < 20 && CancelOtherWindows(m_frameWindow.load()); ++i)
            std::this_thread::sleep_for(300ms);
        });
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  bool WaitShown(const std::function<bool(const CShown &)> &condition, std::chrono::milliseconds limit = 30s)
  {
    return WaitUntil([&] { return condition(Read()); }, limit);
  }

  CShown Read()
  {
    return OnUi([this] {
      CShown shown;
      OT::exe::CMainView *view = m_view.load();
      for (const char *name : kFields)
        shown.fields[name] = TextOf(view->GetField(name)->GetHwnd());
      shown.status = m_frame->GetStatus()->AddPane("status")->GetText();
      shown.connectEnabled = view->GetConnectButton()->IsEnabled();
      shown.sendEnabled = view->GetSendButton()->IsEnabled();
      shown.connected = view->IsConnected();
      return shown;
    });
  }

  // A shown top-level window with this caption, once X shows it.
  HWND WaitForWindow(const std::wstring &caption, std::chrono::milliseconds limit = 30s)
  {
    HWND found = WaitForTopLevel(caption, limit);
    if (!found)
      ADD_FAILURE() << "no window " << aur::WideToUtf8String(caption.c_str());
    return found;
  }

  // The discovery service is not installed here: the box says so once, before the frame opens,
  // and OK is clicked.
  void AnswerFinderyBox()
  {
    HWND box = nullptr;
    WaitUntil(
        [&] {
          IAurDialog *active = ::GetAppContext()->GetActiveDialog();
          box = active ? active->GetHwnd() : nullptr;
          return box && ::IsWindowVisible(box) && m_presenter->XWindowOf(box) != 0;
        },
        20s);
    ASSERT_NE(box, nullptr) << "no box about the discovery service";
    const std::wstring texts = AnswerBox(box, IDOK);
    EXPECT_NE(texts.find(L"The Findery service does not appear to be installed."), std::wstring::npos);
  }

  // Connect, the simulator chosen in the selection dialog by a click on its row, and OK.
  void ConnectThroughTheSelection(const std::string &png = {})
  {
    Click(m_view.load()->GetConnectButton()->GetHwnd());
    HWND select = WaitForWindow(L"Select Gateway");
    ASSERT_NE(select, nullptr);
    HWND list = aur::testing::FindWindowByClass(L"AurListView", select);
    ASSERT_NE(list, nullptr);
    std::wstring row;
    ASSERT_TRUE(WaitUntil(
        [&] {
          row = OnUi([list] {
            if (::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 1)
              return std::wstring();
            return aur::testing::ListViewItemText(list, 0);
          });
          // Until something is found the list holds one row that says so.
          return row.find(L"Simulated gateway") != std::wstring::npos;
        },
        30s))
        << "the simulator is not listed: " << aur::WideToUtf8String(row.c_str());
    const RECT cell = OnUi([list] {
      RECT rect{LVIR_LABEL, 0, 0, 0};
      ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
      POINT corner{rect.left, rect.top};
      ::ClientToScreen(list, &corner);
      ::OffsetRect(&rect, corner.x - rect.left, corner.y - rect.top);
      return rect;
    });
    ASSERT_TRUE(ClickAt(POINT{cell.left + 20, (cell.top + cell.bottom) / 2}));
    ASSERT_TRUE(WaitUntil(
        [&] { return OnUi([list] { return ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1; }); }, 10s));
    if (!png.empty()) {
      EXPECT_TRUE(CaptureOnUi(select, png));
    }
    ClickButton(select, IDOK);
    EXPECT_TRUE(WaitGone(select));
  }

  // A menu of the menu bar opened from the keyboard (its Alt key), its first item chosen.
  void ChooseFirstItemOf(const std::string &altKey)
  {
    ASSERT_TRUE(Keys({altKey}));
    EXPECT_TRUE(WaitUntil(
        [] {
          return aur::testing::FindWindowMatching(
              {std::wstring(L"#32768"), std::nullopt, std::nullopt, true});
        },
        10s))
        << "no menu";
    ASSERT_TRUE(Keys({"Down", "Return"}));
  }

  // Makes the device go silent while polling runs, waits for the warning and clicks its Cancel:
  // the view is disconnected then.
  void DisconnectByCancellingTheWarning()
  {
    Sim("ostrel silent on");
    HWND warning = WaitForWindow(L"Opening Connection");
    ASSERT_NE(warning, nullptr);
    Click(aur::testing::FindWindowByText(L"Cancel", warning));
    EXPECT_TRUE(WaitGone(warning));
    EXPECT_TRUE(WaitShown([](const CShown &s) { return s.connectEnabled && !s.connected; }));
    Sim("ostrel silent off");
  }

  bool m_servicesUp = false;
  std::atomic<HWND> m_frameWindow{nullptr};
  BP::exe::CMainFrame *m_frame = nullptr;
  std::atomic<OT::exe::CMainView *> m_view{nullptr};
};

TEST_F(OstrelMainWindow, ConnectShowsTheRunningModeAndItsStatus)
{
  RunFrame([&] {
    const CShown before = Read();
    EXPECT_TRUE(before.connectEnabled);
    EXPECT_FALSE(before.sendEnabled);
    ConnectThroughTheSelection("ostrel_select_gateway");
    // Send is enabled only with the mode read: never before the name is shown.
    bool sendBeforeMode = false;
    ASSERT_TRUE(WaitShown([&](const CShown &s) {
      if (s.sendEnabled && s.fields.at("EditRefSync").empty())
        sendBeforeMode = true;
      return s.sendEnabled;
    }));
    EXPECT_FALSE(sendBeforeMode);
    const CShown shown = Read();
    EXPECT_TRUE(shown.connected);
    EXPECT_FALSE(shown.connectEnabled);
    EXPECT_EQ(shown.status, kWideCopyright);
    const std::map<std::string, std::wstring> expected{
        {"EditRefSync", L"Inlet cam\r\nbank A"},
        {"EditNumStates", L"24"},
        {"EditNumCycles", L"2"},
        {"EditNumCams", L"4"},
        {"EditSyncSource", L"1"},
        {"EditSyncRange", L"7"},
        {"EditCamRange1", L"10"},
        {"EditCamRange2", L"20"},
        {"EditCamRange3", L"30"},
        {"EditCamRange4", L"40"},
        {"EditSpeedMode", L"3"},
        {"EditRPM", L"4660"},
        {"EditSpeedKnobPos1", L"100"},
        {"EditSpeedKnobPos2", L"200"},
        {"EditSpeedKnobPos3", L"300"},
        {"EditSpeedKnobPos4", L"65535"},
        {"EditDebug", L"0001 ABCD 0000 0000 0000 0000 0000 8000"},
    };
    for (const auto &[name, text] : expected)
      EXPECT_EQ(shown.fields.at(name), text) << name;
    EXPECT_TRUE(CaptureOnUi(m_frameWindow.load(), "ostrel_main_connected"));
    // The frame opens tall enough for the whole view: the Status group's last field stands
    // above the status bar.
    const auto [debugBottom, statusTop] = OnUi([this] {
      RECT debug{}, status{};
      ::GetWindowRect(m_view.load()->GetField("EditDebug")->GetHwnd(), &debug);
      ::GetWindowRect(m_frame->GetStatus()->GetHwnd(), &status);
      return std::pair<LONG, LONG>{debug.bottom, status.top};
    });
    EXPECT_LT(debugBottom, statusTop);

    // The poll follows the device: another running mode and new status values.
    Sim("ostrel status 255 1 7 0 0 0 1 0 0 0 0 0 0 0 0");
    EXPECT_TRUE(WaitShown([](const CShown &s) {
      return s.fields.at("EditRefSync") == L"Z\u00fcndung \u2013 Nocken" && s.fields.at("EditRPM") == L"7";
    }));
    const CShown other = Read();
    EXPECT_EQ(other.fields.at("EditNumStates"), L"6");
    EXPECT_EQ(other.fields.at("EditCamRange1"), L"9");
    EXPECT_EQ(other.fields.at("EditDebug"), L"0000 0000 0000 0000 0000 0000 0000 0000");
    Sim("ostrel status 5 1 7 0 0 0 1 0 0 0 0 0 0 0 0");
    EXPECT_TRUE(WaitShown([](const CShown &s) {
      return s.fields.at("EditRefSync") == std::wstring(512, L'N');
    })) << "a name of 512 bytes without a NUL is shown whole";
    // It wraps at the field's edge rather than running off it: every letter can be read.
    EXPECT_GT(OnUi([this] {
                return static_cast<int>(
                    ::SendMessageW(m_view.load()->GetField("EditRefSync")->GetHwnd(), EM_GETLINECOUNT, 0, 0));
              }),
              3);
    EXPECT_TRUE(CaptureOnUi(m_frameWindow.load(), "ostrel_main_long_name"));
    // A slot with nothing in it.
    Sim("ostrel status 9 1 7 0 0 0 1 0 0 0 0 0 0 0 0");
    EXPECT_TRUE(WaitShown([](const CShown &s) { return s.fields.at("EditRefSync") == L"<Blank Mode>"; }));
    const CShown blank = Read();
    for (const char *name :
         {"EditNumStates", "EditNumCycles", "EditNumCams", "EditSyncSource", "EditSyncRange", "EditCamRange1",
          "EditCamRange2", "EditCamRange3", "EditCamRange4"})
      EXPECT_EQ(blank.fields.at(name), L"0") << name;
  });
}

TEST_F(OstrelMainWindow, OnlyFirmwareVersionsTenToNineteenAreAccepted)
{
  struct Case
  {
    int version;
    bool accepted;
  };
  // Each case's status text differs from the one before, so its arrival is seen.
  const Case cases[] = {{10, true}, {9, false}, {19, true}, {20, false}};
  RunFrame([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE("version " + std::to_string(c.version));
      if (Read().connected)
        DisconnectByCancellingTheWarning();
      Sim("ostrel version " + std::to_string(c.version));
      ConnectThroughTheSelection();
      const std::wstring status = c.accepted ? kWideCopyright : kRejected;
      ASSERT_TRUE(WaitShown([&](const CShown &s) {
        return s.status == status && (c.accepted ? s.sendEnabled : s.connectEnabled);
      }));
      // Nothing changes after a moment: a rejected device stays disconnected.
      std::this_thread::sleep_for(600ms);
      const CShown shown = Read();
      EXPECT_EQ(shown.connected, c.accepted);
      EXPECT_EQ(shown.connectEnabled, !c.accepted);
      EXPECT_EQ(shown.sendEnabled, c.accepted);
      EXPECT_EQ(shown.status, status);
      // The pane holding the text is wide enough for all of it.
      const auto [needed, part] = OnUi([this] {
        HWND bar = m_frame->GetStatus()->GetHwnd();
        HDC dc = ::GetDC(bar);
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(bar, WM_GETFONT, 0, 0)));
        const std::wstring text = m_frame->GetStatus()->AddPane("status")->GetText();
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        ::SelectObject(dc, old);
        ::ReleaseDC(bar, dc);
        RECT r{};
        ::SendMessageW(bar, SB_GETRECT,
                       static_cast<WPARAM>(m_frame->GetStatus()->AddPane("status")->GetIndex()),
                       reinterpret_cast<LPARAM>(&r));
        return std::pair<LONG, LONG>{extent.cx, r.right - r.left};
      });
      EXPECT_GT(part, needed) << "the status text is cut";
      if (!c.accepted) {
        EXPECT_TRUE(CaptureOnUi(m_frameWindow.load(), "ostrel_main_rejected"));
      }
      // The mode read during the connect is shown either way.
      EXPECT_EQ(shown.fields.at("EditRefSync"), L"Inlet cam\r\nbank A");
      EXPECT_EQ(shown.fields.at("EditRPM"), L"4660");
    }
  });
}

TEST_F(OstrelMainWindow, ASilentDeviceBringsTheWarningUntilItAnswersOrTheUserCancels)
{
  RunFrame([&] {
    Sim("ostrel silent on");
    ConnectThroughTheSelection();
    HWND warning = WaitForWindow(L"Opening Connection");
    ASSERT_NE(warning, nullptr);
    std::wstring error;
    EXPECT_TRUE(WaitUntil(
        [&] {
          error = OnUi([warning] {
            HWND edit = aur::testing::FindWindowByClass(L"AurEdit", warning);
            return edit ? TextOf(edit) : std::wstring();
          });
          return error.find(L"Read operation failed") != std::wstring::npos;
        },
        30s))
        << aur::WideToUtf8String(error.c_str());
    EXPECT_TRUE(CaptureOnUi(warning, "ostrel_comms_warning"));
    EXPECT_FALSE(Read().connected);

    // The device answers again: the warning closes by itself and the fields fill.
    Sim("ostrel silent off");
    EXPECT_TRUE(WaitGone(warning));
    ASSERT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; }));
    EXPECT_EQ(Read().fields.at("EditRefSync"), L"Inlet cam\r\nbank A");

    // Silent while polling, and Cancel: disconnected, every field keeps its text.
    DisconnectByCancellingTheWarning();
    CShown kept = Read();
    EXPECT_EQ(kept.fields.at("EditRefSync"), L"Inlet cam\r\nbank A");
    EXPECT_EQ(kept.fields.at("EditRPM"), L"4660");
    EXPECT_EQ(kept.status, kWideCopyright);
    EXPECT_FALSE(kept.sendEnabled);

    // Silent at Connect, and Cancel: still disconnected, the fields as they were.
    Sim("ostrel silent on");
    ConnectThroughTheSelection();
    warning = WaitForWindow(L"Opening Connection");
    ASSERT_NE(warning, nullptr);
    Click(aur::testing::FindWindowByText(L"Cancel", warning));
    EXPECT_TRUE(WaitGone(warning));
    EXPECT_TRUE(WaitShown([](const CShown &s) { return s.connectEnabled; }));
    kept = Read();
    EXPECT_FALSE(kept.connected);
    EXPECT_FALSE(kept.sendEnabled);
    EXPECT_EQ(kept.fields.at("EditRefSync"), L"Inlet cam\r\nbank A");
    EXPECT_EQ(kept.fields.at("EditDebug"), L"0001 ABCD 0000 0000 0000 0000 0000 8000");
    Sim("ostrel silent off");
  });
}

TEST_F(OstrelMainWindow, FileExitClosesWhileConnectedWithoutAPrompt)
{
  RunFrame([&] {
    ConnectThroughTheSelection();
    ASSERT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; }));
    const HWND frame = OnUi([this] { return m_frame->GetHwnd(); });
    // File's one item is Exit.
    ChooseFirstItemOf("alt+f");
    bool asked = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
          asked = asked || ::GetAppContext()->GetActiveDialog() != nullptr;
          return !::IsWindow(frame);
        },
        20s))
        << "the frame did not close";
    EXPECT_FALSE(asked) << "closing asks nothing";
  });
}

// Help > About from the keyboard, and a click on the maker's address: it goes to the desktop's
// opener, here a stand-in on PATH that writes down what it was given.
TEST_F(OstrelMainWindow, AboutShowsTheVersionAndOpensTheAddress)
{
  const std::filesystem::path bin = ProgramFolder() / ("ostrel-opener-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bin);
  const std::filesystem::path record = bin / "opened";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << record.string() << ".part\"\nmv \""
           << record.string() << ".part\" \"" << record.string() << "\"\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char *oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "/usr/bin:/bin";
  const std::string path = bin.string() + ":" + saved;
  setenv("PATH", path.c_str(), 1);
  ::SetEnvironmentVariableW(L"PATH", aur::Utf8ToWide(path.c_str()).c_str());
  RunFrame([&] {
    ChooseFirstItemOf("alt+h");
    HWND about = WaitForWindow(L"About Aurik Vesk Send");
    ASSERT_NE(about, nullptr);
    const std::wstring texts = OnUi([] {
      auto *dialog = dynamic_cast<OT::dlg::CAbout *>(::GetAppContext()->GetActiveDialog());
      if (!dialog)
        return std::wstring(L"<no About dialog>");
      std::wstring all;
      for (const char *name : {"StaticProductVersion", "StaticCopyright"})
        all += dialog->GetBuilder().GetControl<CAurStatic>(name)->GetTextResource().GetText() + L"|";
      return all;
    });
    EXPECT_EQ(texts, L"Version: 1.0.0.12|Copyright (C) Aurik|");
    EXPECT_EQ(OnUi([about] { return ::IsWindowVisible(::GetDlgItem(about, IDCANCEL)) != FALSE; }), false)
        << "only OK";
    // The focus starts on OK: Enter closes the box rather than opening the link.
    EXPECT_TRUE(
        WaitUntil([&] { return OnUi([] { return ::GetFocus(); }) == ::GetDlgItem(about, IDOK); }, 10s));
    // Wide enough for its caption beside the close button, with a margin around the link.
    const RECT box = OnUi([about] {
      RECT r{};
      ::GetWindowRect(about, &r);
      return r;
    });
    const RECT link = OnUi([about] {
      RECT r{};
      ::GetWindowRect(aur::testing::FindWindowByClass(L"AurHyperLink", about), &r);
      return r;
    });
    EXPECT_GE(box.right - box.left, 260);
    EXPECT_GE(link.left - box.left, 12);
    EXPECT_GE(box.right - link.right, 12);
    EXPECT_TRUE(CaptureOnUi(about, "ostrel_about_x11"));
    Click(aur::testing::FindWindowByClass(L"AurHyperLink", about));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }, 20s)) << "the opener did not run";
    std::ifstream opened(record);
    std::string url;
    std::getline(opened, url);
    EXPECT_EQ(url, "https://www.example.com/");
    ClickButton(about, IDOK);
    EXPECT_TRUE(WaitGone(about));
    // Opened again, Enter closes it and opens nothing.
    std::filesystem::remove(record);
    ChooseFirstItemOf("alt+h");
    about = WaitForWindow(L"About Aurik Vesk Send");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return OnUi([] { return ::GetFocus(); }) != nullptr; }, 10s));
    ASSERT_TRUE(Keys({"Return"}));
    EXPECT_TRUE(WaitGone(about));
    EXPECT_FALSE(std::filesystem::exists(record)) << "Enter opened the link";
  });
  setenv("PATH", saved.c_str(), 1);
  ::SetEnvironmentVariableW(L"PATH", aur::Utf8ToWide(saved.c_str()).c_str());
  std::filesystem::remove_all(bin);
}

// What the send dialog's row went through. The frame's thread records it before it takes each
// message, so every state the row was left in between two messages is seen (two progress
// reports posted back to back included).
struct CRowSeen
{
  std::vector<std::wstring> texts;
  std::vector<std::wstring> descriptions;
  std::wstring button;
  bool failed = false;
  int position = -1;
  bool ended = false;
};

class CRowRecorder
{
public:
  CRowRecorder()
      : m_hook(::SetWindowsHookExW(WH_GETMESSAGE, &CRowRecorder::Hook, nullptr, ::GetCurrentThreadId()))
  {
    s_recorder = this;
  }
  ~CRowRecorder()
  {
    ::UnhookWindowsHookEx(m_hook);
    s_recorder = nullptr;
  }
  // Forgets what was seen; the next send dialog is recorded from its first row state.
  void Reset()
  {
    std::lock_guard guard(m_lock);
    m_seen = {};
    m_dialog = nullptr;
  }
  CRowSeen Seen()
  {
    std::lock_guard guard(m_lock);
    return m_seen;
  }
  bool Installed() const { return m_hook != nullptr; }

private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
  {
    if (s_recorder)
      s_recorder->Record();
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }
  void Record()
  {
    IAurDialog *active = ::GetAppContext()->GetActiveDialog();
    auto *dialog = dynamic_cast<OT::dlg::CSendRefSync *>(active);
    if (!dialog)
      return;
    ITask *row = dialog->GetProgressRow();
    if (!row)
      return;
    std::lock_guard guard(m_lock);
    if (m_dialog != dialog && m_seen.ended)
      return;
    m_dialog = dialog;
    const std::wstring text = row->GetText(), description = row->GetDescription();
    if (m_seen.texts.empty() || m_seen.texts.back() != text)
      m_seen.texts.push_back(text);
    if (!description.empty() && (m_seen.descriptions.empty() || m_seen.descriptions.back() != description))
      m_seen.descriptions.push_back(description);
    m_seen.failed = row->IsFailed() != 0;
    m_seen.position = row->GetPosition();
    m_seen.ended = row->GetState() == kTaskFinished;
    m_seen.button = TextOf(dialog->GetButton()->GetHwnd());
  }

  static inline CRowRecorder *s_recorder = nullptr;
  HHOOK m_hook;
  std::mutex m_lock;
  CRowSeen m_seen;
  OT::dlg::CSendRefSync *m_dialog = nullptr;
};

class OstrelSend : public OstrelMainWindow
{
protected:
  void SetUp() override
  {
    OstrelMainWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    m_recorder = std::make_unique<CRowRecorder>();
    ASSERT_TRUE(m_recorder->Installed());
  }
  void TearDown() override
  {
    m_recorder.reset();
    OstrelMainWindow::TearDown();
  }

  // Send clicked in the main view with the file beside the program (none for nullopt); the row
  // is followed until it finishes (while during, on the driver, answers false at each look),
  // then the dialog's button is clicked.
  // With fifo, a FIFO that nothing writes to stands in for the file.
  CRowSeen SendFromTheView(const std::optional<std::vector<uint8_t>> &file, const std::string &png = {},
                           const std::function<bool(const CRowSeen &)> &during = {}, bool fifo = false)
  {
    const std::filesystem::path path = ProgramFolder() / "vesk.bin";
    std::filesystem::remove(path);
    if (file) {
      WriteFile(path, *file);
    } else if (fifo) {
      EXPECT_EQ(0, mkfifo(path.c_str(), 0600));
    }
    // Send is enabled again once the poll after the last send has read the mode.
    EXPECT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; }));
    m_recorder->Reset();
    Click(m_view.load()->GetSendButton()->GetHwnd());
    HWND window = WaitForWindow(L"Send Ref/Sync modes");
    if (!window)
      return {};
    bool duringDone = !during, shot = png.empty();
    const bool ended = WaitUntil(
        [&] {
          const CRowSeen seen = m_recorder->Seen();
          if (!shot && !seen.texts.empty() && seen.texts.back() == L"Programming" && seen.position > 40) {
            shot = true;
            EXPECT_TRUE(CaptureOnUi(window, png + "_programming"));
          }
          if (!duringDone)
            duringDone = during(seen);
          return seen.ended;
        },
        120s);
    EXPECT_TRUE(ended) << "the row did not finish";
    if (!png.empty()) {
      EXPECT_TRUE(CaptureOnUi(window, png + "_finished"));
    }
    const CRowSeen seen = m_recorder->Seen();
    Click(aur::testing::FindWindowByText(seen.button, window));
    EXPECT_TRUE(WaitGone(window));
    return seen;
  }

  // The texts seen appear in this order, none missing at the ends and nothing else among them.
  static void ExpectSteps(const CRowSeen &seen, const std::vector<std::wstring> &steps)
  {
    size_t next = 0;
    for (const std::wstring &text : seen.texts) {
      while (next < steps.size() && steps[next] != text)
        ++next;
      EXPECT_LT(next, steps.size()) << "out of order or unexpected: " << aur::WideToUtf8String(text.c_str());
    }
    ASSERT_FALSE(seen.texts.empty());
    EXPECT_EQ(seen.texts.back(), steps.back());
  }

  void ConnectAndWaitForTheMode()
  {
    ConnectThroughTheSelection();
    ASSERT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; }));
  }

  std::unique_ptr<CRowRecorder> m_recorder;
};

TEST_F(OstrelSend, SendProgramsTheFileBesideTheProgramAndPollingReadsTheNewMode)
{
  RunFrame([&] {
    ConnectAndWaitForTheMode();
    const std::vector<uint8_t> partial = ostreltest::StartOnly();
    const CRowSeen first = SendFromTheView(partial);
    ASSERT_TRUE(first.ended);
    ExpectSteps(first, {L"Loading modes", L"Erasing", L"Programming", L"Finalising"});
    EXPECT_NE(std::find(first.descriptions.begin(), first.descriptions.end(), L"  1000 / 524288 bytes"),
              first.descriptions.end());
    EXPECT_EQ(first.descriptions.back(), L"Ref/Sync modes successfully sent.");
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.position, OT::dlg::CSendRefSync::kRangeEnd);
    EXPECT_EQ(first.button, L"&OK");
    EXPECT_TRUE(DeviceFlash() == partial) << "the device holds the file byte for byte";
    // Slot 0 now holds the file's mode: the poll reads it again.
    EXPECT_TRUE(WaitShown(
        [](const CShown &s) { return s.fields.at("EditRefSync") == L"Start only" && s.sendEnabled; }));
    EXPECT_EQ(Read().fields.at("EditNumStates"), L"0");

    const std::vector<uint8_t> full = ostreltest::ThreeModes();
    const CRowSeen second = SendFromTheView(full, "ostrel_send");
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.descriptions.back(), L"Ref/Sync modes successfully sent.");
    EXPECT_FALSE(second.failed);
    EXPECT_EQ(Sim("ostrel erases", ""), "2");
    EXPECT_TRUE(DeviceFlash() == full) << "the device holds the file byte for byte";
    EXPECT_TRUE(
        WaitShown([](const CShown &s) { return s.fields.at("EditRefSync") == L"Inlet cam\r\nbank A"; }));
    EXPECT_TRUE(CaptureOnUi(m_frameWindow.load(), "ostrel_main_after_send"));
  });
}

TEST_F(OstrelSend, TheFileInTheWorkingDirectoryComesBeforeTheOneBesideTheProgram)
{
  const std::filesystem::path home = std::filesystem::current_path();
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("ostrel-cwd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  RunFrame([&] {
    ConnectAndWaitForTheMode();
    const std::vector<uint8_t> here = ostreltest::ThreeModes();
    const std::vector<uint8_t> beside = ostreltest::StartOnly();
    WriteFile(work / "vesk.bin", here);
    std::filesystem::current_path(work);
    // SendFromTheView writes the file beside the program.
    const CRowSeen first = SendFromTheView(beside);
    EXPECT_EQ(first.descriptions.back(), L"Ref/Sync modes successfully sent.");
    EXPECT_TRUE(DeviceFlash() == here) << "the working directory's file was not the one sent";
    std::filesystem::remove(work / "vesk.bin");
    const CRowSeen second = SendFromTheView(beside);
    EXPECT_EQ(second.descriptions.back(), L"Ref/Sync modes successfully sent.");
    EXPECT_TRUE(DeviceFlash() == beside) << "without one there, the program's folder was not used";
    std::filesystem::current_path(home);
  });
  std::filesystem::current_path(home);
  std::filesystem::remove_all(work);
}

TEST_F(OstrelSend, FailuresAreShownAsFailuresAndLoseNothing)
{
  RunFrame([&] {
    ConnectAndWaitForTheMode();
    const std::vector<uint8_t> running = ostreltest::ThreeModes();
    const auto failed = [](const CRowSeen &seen) {
      EXPECT_TRUE(seen.ended);
      EXPECT_TRUE(seen.failed);
      EXPECT_EQ(seen.position, OT::dlg::CSendRefSync::kRangeEnd);
      ASSERT_FALSE(seen.descriptions.empty());
      EXPECT_EQ(seen.descriptions.back(), L"Failed to send Ref/Sync modes.");
      EXPECT_EQ(seen.button, L"Cancel");
    };
    {
      SCOPED_TRACE("no file");
      const CRowSeen seen = SendFromTheView(std::nullopt);
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Loading modes");
    }
    // Nothing that is no whole image gets as far as the erase.
    const std::pair<const char *, std::vector<uint8_t>> bad[] = {
        {"empty", {}},
        {"cut inside a mode", std::vector<uint8_t>(running.begin(), running.begin() + 5 * 2048 + 100)},
        {"zeros", std::vector<uint8_t>(CSimOstrel::kFlashSize, 0)},
    };
    for (const auto &[what, bytes] : bad) {
      SCOPED_TRACE(what);
      const CRowSeen seen = SendFromTheView(bytes);
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Loading modes");
    }
    {
      SCOPED_TRACE("a FIFO");
      const CRowSeen seen = SendFromTheView(std::nullopt, {}, {}, true);
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Loading modes");
      std::filesystem::remove(ProgramFolder() / "vesk.bin");
    }
    {
      SCOPED_TRACE("0x80001 bytes");
      const CRowSeen seen = SendFromTheView(std::vector<uint8_t>(CSimOstrel::kFlashSize + 1, 0x11));
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Loading modes");
    }
    {
      SCOPED_TRACE("erase refused");
      Sim("ostrel refuse-erase on");
      const CRowSeen seen = SendFromTheView(ostreltest::StartOnly());
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Erasing");
      Sim("ostrel refuse-erase off");
    }
    EXPECT_EQ(Sim("ostrel erases", ""), "0");
    EXPECT_TRUE(DeviceFlash() == running) << "nothing reached the flash";
    ASSERT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; }))
        << "polling goes on after a failure";
    {
      SCOPED_TRACE("corrupted read-back");
      Sim("ostrel corrupt-next");
      const CRowSeen seen = SendFromTheView(running);
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Programming");
    }
    ASSERT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; }));
    {
      SCOPED_TRACE("silent while programming");
      const auto start = Clock::now();
      Clock::time_point silenced{};
      const CRowSeen seen = SendFromTheView(ostreltest::Dense(), {}, [&](const CRowSeen &now) {
        if (now.texts.empty() || now.texts.back() != L"Programming" || now.position < 30)
          return false;
        Sim("ostrel silent on");
        silenced = Clock::now();
        return true;
      });
      failed(seen);
      EXPECT_EQ(seen.texts.back(), L"Programming");
      EXPECT_NE(silenced, Clock::time_point{});
      EXPECT_LT(Clock::now() - start, 100s);
      Sim("ostrel silent off");
    }
  });
}

TEST_F(OstrelSend, CancelWhileProgrammingStopsAfterTheCurrentWrite)
{
  RunFrame([&] {
    ConnectAndWaitForTheMode();
    const std::vector<uint8_t> full = ostreltest::Dense();
    WriteFile(ProgramFolder() / "vesk.bin", full);
    m_recorder->Reset();
    Click(m_view.load()->GetSendButton()->GetHwnd());
    HWND window = WaitForWindow(L"Send Ref/Sync modes");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] {
          const CRowSeen seen = m_recorder->Seen();
          return !seen.texts.empty() && seen.texts.back() == L"Programming" && seen.position > 30;
        },
        60s));
    EXPECT_EQ(m_recorder->Seen().button, L"Cancel");
    Click(aur::testing::FindWindowByText(L"Cancel", window));
    // The dialog ends with the click, its row with it (the row's failed mark at 120 is checked
    // where the test holds the dialog, ostrel_exe_test): what it leaves is read from the device.
    EXPECT_TRUE(WaitGone(window, 30s));
    const std::vector<uint8_t> flash = DeviceFlash();
    EXPECT_FALSE(flash == full) << "the programming stopped early";
    // What was written is the file's, up to one point: the rest is still erased.
    size_t last = 0;
    for (size_t i = 0; i < flash.size(); ++i)
      if (flash[i] != 0xFF)
        last = i;
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + static_cast<long>(last) + 1, full.begin()));
    EXPECT_TRUE(WaitShown([](const CShown &s) { return s.sendEnabled; })) << "polling goes on";
  });
}

} // namespace
