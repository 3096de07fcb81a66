// vrd's main dialog on an X server of the test's own, with the gateway simulator in a test
// network namespace, driven from a second thread by real pointer and key input (xdotool) as a
// user drives it: choosing among several devices, an update that the device refuses, the
// update options of debug mode, and closing while an update runs.
#include "apps/vrd/core/tests/vrd_fixture.h"
#include "apps/vrd/ui/can_address.h"
#include "apps/vrd/ui/main_dialog.h"
#include "apps/vrd/ui/test_result.h"
#include "apps/vrd/ui/tests/vrd_ui_fixture.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/window_finder.h"
#include "tests/support/desktop/network_desktop_test.h"
#include "tests/support/hex_text.h"
#include "ui/controls/button.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/static.h"
#include "ui/core/async_lambda.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using aur::test::CPeerProcess;
using Clock = std::chrono::steady_clock;

// The main dialog, telling its window to the driver once it has one.
class CWatchedDialog : public VRD::CMainDialog
{
public:
  using VRD::CMainDialog::CMainDialog;
  bool OnInitDialog() override
  {
    // Before the base's part: the box about the discovery service may show inside it.
    window = m_hWnd;
    return VRD::CMainDialog::OnInitDialog();
  }
  template <class T> T *Control(const char *name) { return GetBuilder().GetControl<T>(name); }
  std::wstring TextOf(const char *name)
  {
    auto *control = Control<CAurStatic>(name);
    return control ? control->GetText() : L"<none>";
  }
  std::atomic<HWND> window{nullptr};
};

std::wstring WindowText(HWND hwnd)
{
  wchar_t text[256] = {};
  ::GetWindowTextW(hwnd, text, 256);
  return text;
}

class VrdDesktopTest : public aur::testing::CNetworkDesktopTest
{
protected:
  // The simulator in the far namespace with these devices ("vrd 57 1.05") behind it, announced.
  void StartWithDevices(const std::vector<std::string> &devices)
  {
    StartSimulator();
    if (HasFatalFailure())
      return;
    for (const std::string &device : devices)
      Sim("place " + device);
    Announce();
  }

  // Shows the main dialog modally on this thread, in the near namespace, while the script runs
  // on a driver thread of its own; whatever the script leaves open is closed after it.
  void RunDialog(const wchar_t *commandLine, const std::function<void()> &script)
  {
    EnterNear();
    if (HasFatalFailure())
      return;
    {
      vrdtest::Services services;
      CWatchedDialog dialog(commandLine);
      m_dialog = &dialog;
      RunWithDriver([&] { m_modalResult = dialog.DoModal(nullptr); },
                    [&] {
                      if (!WaitUntil([&] { return dialog.window.load() != nullptr; }, 20s)) {
                        ADD_FAILURE() << "the main dialog never showed";
                        return;
                      }
                      m_main = dialog.window;
                      m_uiWindow = m_main;
                      // The box about the missing discovery service comes first.
                      AnswerBox(L"VRD Manager", IDOK, 10s, m_main);
                      script();
                    },
                    [&] { CloseWhatIsLeft(); });
      m_dialog = nullptr;
    }
    m_near.reset();
  }

  // --- driver thread

  // A shown top-level window of the test with that caption other than the main dialog.
  HWND WaitForWindow(const std::wstring &caption, std::chrono::milliseconds limit = 10s)
  {
    return WaitForTopLevel(caption, limit, m_main);
  }
  // One of the window system's message boxes with that caption.
  HWND WaitForBox(const std::wstring &caption, std::chrono::milliseconds limit = 10s)
  {
    return WaitForTopLevel(caption, limit, m_main,
                           [](HWND hwnd) { return ::GetDlgItem(hwnd, 0xFFFF) != nullptr; });
  }

  void CloseWhatIsLeft()
  {
    if (!m_main || !::IsWindow(m_main))
      return;
    for (int round = 0; round < 5 && CancelOtherWindows(m_main); ++round)
      std::this_thread::sleep_for(300ms);
    if (::IsWindow(m_main))
      aur::PostAsyncLambda(m_main, [this] { m_dialog->EndModal(IDABORT); });
  }

  // State of the main dialog, read on its thread.
  int Result()
  {
    return OnUi([this] { return m_dialog->GetResultPanel()->GetResult(); });
  }
  std::wstring Text(const char *name)
  {
    return OnUi([this, name] { return m_dialog->TextOf(name); });
  }
  bool Enabled(HWND hwnd) { return ::IsWindowEnabled(hwnd) != FALSE; }
  HWND UpdateButton()
  {
    return OnUi([this] { return m_dialog->GetUpdateButton()->GetHwnd(); });
  }
  HWND SelectButton()
  {
    return OnUi([this] { return m_dialog->GetSelectButton()->GetHwnd(); });
  }
  HWND ExitButton()
  {
    return OnUi([this] { return m_dialog->GetCloseButton()->GetHwnd(); });
  }
  HWND CheckBox(const char *name)
  {
    return OnUi([this, name] {
      auto *box = m_dialog->Control<CAurCheckBox>(name);
      return box ? box->GetHwnd() : nullptr;
    });
  }

  CWatchedDialog *m_dialog = nullptr;
  HWND m_main = nullptr;
  int m_modalResult = 0;
};

// The list's rows as the user sees them, and the selected one (-1 for none).
struct Rows
{
  std::vector<std::wstring> texts;
  int selected = -1;
  bool enabled = false;
};

Rows ReadRows(HWND list)
{
  Rows rows;
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    rows.texts.push_back(aur::testing::ListViewItemText(list, i));
  rows.selected =
      static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  rows.enabled = ::IsWindowEnabled(list) != FALSE;
  return rows;
}

POINT RowPoint(HWND list, int row)
{
  RECT r{};
  r.left = LVIR_LABEL;
  ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  POINT p{r.left + 12, (r.top + r.bottom) / 2};
  ::ClientToScreen(list, &p);
  return p;
}

TEST_F(VrdDesktopTest, ChoosingAmongSeveralDevices)
{
  StartWithDevices({"vrd 1200 1.05", "vrd 57 1.10"});
  if (HasFatalFailure())
    return;
  RunDialog(L"vrd", [&] {
    // Discovery knows both and the dialog has connected to the first it heard of.
    ASSERT_TRUE(WaitUntil(
        [&] { return OnUi([] { return VRD::comms::CDiscovery::Instance().GetSerials().size(); }) == 2; },
        60s))
        << "the devices were not found";
    ASSERT_TRUE(WaitUntil([&] { return Result() == -1 && !Text("SerialNumber").empty(); }, 30s)) << Result();
    const std::wstring first = Text("SerialNumber");

    // Numeric order, 57 before 1200, the first row chosen; Cancel changes nothing.
    ASSERT_TRUE(Click(SelectButton()));
    HWND select = WaitForWindow(L"Select VRD");
    ASSERT_NE(select, nullptr) << "no selection dialog";
    HWND list = aur::testing::FindWindowByClass(L"AurListView", select);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).texts.size() == 2; }, 10s));
    Rows rows = ReadRows(list);
    EXPECT_EQ(rows.texts, (std::vector<std::wstring>{L"57", L"1200"}));
    EXPECT_EQ(rows.selected, 0);
    EXPECT_TRUE(rows.enabled);
    EXPECT_NE(aur::testing::FindWindowByText(L"VRDs found:", select), nullptr);
    EXPECT_TRUE(CaptureOnUi(select, "vrd_select"));
    ASSERT_TRUE(ClickAt(RowPoint(list, 1)));
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).selected == 1; }, 5s));
    ASSERT_TRUE(ClickButton(select, IDCANCEL));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(select); }, 10s));
    EXPECT_EQ(Text("SerialNumber"), first);
    EXPECT_EQ(Result(), -1);

    // 1200 chosen, then taken away: the selection moves to the first row; back again, it
    // goes in order and the selection stays where it is.
    ASSERT_TRUE(Click(SelectButton()));
    select = WaitForWindow(L"Select VRD");
    ASSERT_NE(select, nullptr);
    list = aur::testing::FindWindowByClass(L"AurListView", select);
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).texts.size() == 2; }, 10s));
    ASSERT_TRUE(ClickAt(RowPoint(list, 1)));
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).selected == 1; }, 5s));
    Sim("remove 1200");
    Sim("announce");
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).texts.size() == 1; }, 30s))
        << "the removal was not seen";
    rows = ReadRows(list);
    EXPECT_EQ(rows.texts, (std::vector<std::wstring>{L"57"}));
    EXPECT_EQ(rows.selected, 0);
    Sim("place vrd 1200 1.05");
    Sim("announce");
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).texts.size() == 2; }, 30s))
        << "the device did not come back";
    rows = ReadRows(list);
    EXPECT_EQ(rows.texts, (std::vector<std::wstring>{L"57", L"1200"}));
    EXPECT_EQ(rows.selected, 0);

    // OK with no row selected (a click below the rows clears it) asks for one and stays.
    RECT client{};
    ::GetClientRect(list, &client);
    POINT below{client.right / 2, client.bottom - 6};
    ::ClientToScreen(list, &below);
    ASSERT_TRUE(ClickAt(below));
    ASSERT_TRUE(WaitUntil([&] { return ReadRows(list).selected == -1; }, 5s));
    ASSERT_TRUE(ClickButton(select, IDOK));
    HWND box = WaitForBox(L"Select VRD");
    ASSERT_NE(box, nullptr) << "OK did not ask for a device";
    EXPECT_EQ(aur::testing::MessageBoxText(box), L"Please select an VRD to continue.");
    ASSERT_TRUE(ClickButton(box, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 10s));
    EXPECT_TRUE(::IsWindowVisible(select));

    // A double click accepts: the main dialog connects to that device.
    ASSERT_TRUE(WaitUntil([&] { return Result() == -1 && !Text("SerialNumber").empty(); }, 30s)) << Result();
    const bool on57 = Text("SerialNumber") == L"57";
    const std::wstring wanted = on57 ? L"1200" : L"57";
    ASSERT_TRUE(ClickAt(RowPoint(list, on57 ? 1 : 0), 2));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(select); }, 10s)) << "the double click did not accept";
    ASSERT_TRUE(WaitUntil([&] { return Text("SerialNumber") == wanted && Result() == -1; }, 30s));
    EXPECT_EQ(Text("FirmwareVersionDevice"), on57 ? L"1.05" : L"1.10");
  });
}

TEST_F(VrdDesktopTest, DebugOptionsAndARefusedWrite)
{
  StartWithDevices({"vrd 1234 1.05"});
  if (HasFatalFailure())
    return;
  vrdtest::MakeImage(vrdtest::ProgramFolder(), "VRD V1.23 simulated firmware");
  Sim("fault 1234 fail-write 0");
  RunDialog(L"vrd -debug", [&] {
    ASSERT_TRUE(WaitUntil([&] { return Text("SerialNumber") == L"1234"; }, 60s)) << "no device";
    HWND update = UpdateButton();
    HWND config = CheckBox("UpdateConfig");
    HWND firmware = CheckBox("UpdateFirmware");
    HWND canId = aur::testing::FindWindowByClass(L"AurComboBox", m_main);
    ASSERT_TRUE(update && config && firmware && canId);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(update); }, 10s));
    EXPECT_TRUE(Enabled(canId));
    EXPECT_EQ(::SendMessageW(config, BM_GETCHECK, 0, 0), BST_CHECKED);

    // Both options off: no update; the CAN id follows the configuration option.
    ASSERT_TRUE(Click(config));
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(config, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 5s));
    EXPECT_TRUE(Enabled(update));
    EXPECT_FALSE(Enabled(canId));
    ASSERT_TRUE(Click(firmware));
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(firmware, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 5s));
    EXPECT_FALSE(Enabled(update));
    ASSERT_TRUE(Click(firmware));
    ASSERT_TRUE(WaitUntil([&] { return Enabled(update); }, 5s));
    EXPECT_FALSE(Enabled(canId));

    // The firmware alone, which the device refuses to take: the session's warning says it
    // keeps trying, and its Cancel gives the update up.
    ASSERT_TRUE(Click(update));
    HWND warning = WaitForWindow(L"Opening Connection", 30s);
    ASSERT_NE(warning, nullptr) << "no warning; result " << Result();
    EXPECT_EQ(Result(), 1);
    EXPECT_NE(aur::testing::FindWindowByText(L"Attempting to connect to VRD 1234.", warning), nullptr);
    EXPECT_TRUE(CaptureOnUi(warning, "vrd_update_warning"));
    ASSERT_TRUE(Click(aur::testing::FindWindowByText(L"Cancel", warning)));
    ASSERT_TRUE(WaitUntil([&] { return Result() == 5; }, 30s)) << "result " << Result();
    EXPECT_EQ(OnUi([this] { return std::wstring(m_dialog->GetResultPanel()->GetText()); }),
              L"Update Cancelled");
    EXPECT_EQ(OnUi([this] { return m_dialog->GetResultPanel()->GetBackgroundColor(); }), RGB(192, 0, 0));
    EXPECT_EQ(OnUi([this] { return m_dialog->GetResultPanel()->GetTextColor(); }), RGB(255, 255, 255));
    ASSERT_TRUE(WaitUntil([&] { return Enabled(update) && Enabled(SelectButton()); }, 30s));
    EXPECT_EQ(::SendMessageW(OnUi([this] { return m_dialog->GetProgress()->GetHwnd(); }), PBM_GETPOS, 0, 0),
              0);
    EXPECT_EQ(Text("FirmwareVersionDevice"), L"1.05");
    EXPECT_TRUE(CaptureOnUi(m_main, "vrd_main_cancelled"));
  });
  // The device kept its firmware.
  const std::string dump = Sim("dump 1234 0 0xD100 4", "");
  ASSERT_FALSE(dump.empty()) << "the simulator did not answer";
  EXPECT_NE(dump, aur::test::HexText({'V', 'R', 'D', ' '}));
}

TEST_F(VrdDesktopTest, EnterInTheCanIdFieldRunsUpdateAndNeverCloses)
{
  StartWithDevices({"vrd 1234 1.05"});
  if (HasFatalFailure())
    return;
  vrdtest::MakeImage(vrdtest::ProgramFolder(), "VRD V1.23 simulated firmware");
  RunDialog(L"vrd", [&] {
    ASSERT_TRUE(WaitUntil([&] { return Text("SerialNumber") == L"1234"; }, 60s)) << "no device";
    HWND update = UpdateButton();
    ASSERT_TRUE(WaitUntil([&] { return Enabled(update); }, 10s));
    HWND combo = aur::testing::FindWindowByClass(L"AurComboBox", m_main);
    ASSERT_NE(combo, nullptr);
    HWND field = ::GetWindow(combo, GW_CHILD);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(Click(field));
    ASSERT_TRUE(WaitUntil([&] { return OnUi([] { return ::GetFocus(); }) == field; }, 10s));
    ASSERT_TRUE(Keys({"Return"}));
    // Enter is the default button's: the update runs to its end, and the dialog stays.
    ASSERT_TRUE(WaitUntil([&] { return Result() == 7; }, 120s)) << "result " << Result();
    EXPECT_TRUE(::IsWindowVisible(m_main));
    // The device comes back with the new firmware, the field and Update enabled again.
    ASSERT_TRUE(WaitUntil(
        [&] { return Text("FirmwareVersionDevice") == L"1.23" && Enabled(update) && Enabled(combo); }, 60s));

    // With the default button disabled Enter does nothing at all.
    OnUi([this] {
      m_dialog->GetUpdateButton()->SetEnabled(false);
      return 0;
    });
    ASSERT_TRUE(Click(field));
    ASSERT_TRUE(WaitUntil([&] { return OnUi([] { return ::GetFocus(); }) == field; }, 10s));
    ASSERT_TRUE(Keys({"Return"}));
    std::this_thread::sleep_for(500ms);
    OnUi([] { return 0; });
    EXPECT_TRUE(::IsWindow(m_main) && ::IsWindowVisible(m_main)) << "Enter closed the dialog";
    EXPECT_EQ(Result(), 7);
  });
  EXPECT_NE(m_modalResult, IDOK) << "Enter ended the dialog";
}

// The result text of a finished update breaks into two lines: the window grows to show them,
// and when the short text comes back it is as small as before, without an empty band above the
// buttons, and where it was.
TEST_F(VrdDesktopTest, TheWindowFitsTheResultTextAsItWrapsAndShrinks)
{
  StartWithDevices({"vrd 1234 1.05"});
  if (HasFatalFailure())
    return;
  vrdtest::MakeImage(vrdtest::ProgramFolder(), "VRD V1.23 simulated firmware");
  struct Look
  {
    RECT window{}, result{}, progress{}, update{};
  };
  // Where the window and its parts are, in the window's own coordinates but for the window.
  auto look = [this] {
    return OnUi([this] {
      Look seen;
      ::GetWindowRect(m_main, &seen.window);
      const std::pair<HWND, RECT *> parts[] = {{m_dialog->GetResultPanel()->GetHwnd(), &seen.result},
                                               {m_dialog->GetProgress()->GetHwnd(), &seen.progress},
                                               {m_dialog->GetUpdateButton()->GetHwnd(), &seen.update}};
      for (const auto &[hwnd, rect] : parts) {
        ::GetWindowRect(hwnd, rect);
        ::MapWindowPoints(nullptr, m_main, reinterpret_cast<POINT *>(rect), 2);
      }
      return seen;
    });
  };
  auto height = [](const RECT &r) { return r.bottom - r.top; };
  RunDialog(L"vrd", [&] {
    ASSERT_TRUE(WaitUntil([&] { return Text("SerialNumber") == L"1234"; }, 60s)) << "no device";
    HWND update = UpdateButton();
    ASSERT_TRUE(WaitUntil([&] { return Enabled(update); }, 10s));
    const Look before = look();
    const int oneLine = height(before.result);

    ASSERT_TRUE(Click(update));
    ASSERT_TRUE(WaitUntil([&] { return Result() == 7; }, 120s)) << "result " << Result();
    ASSERT_TRUE(WaitUntil([&] { return height(look().result) > oneLine; }, 10s)) << "the text did not wrap";
    const Look wrapped = look();
    EXPECT_TRUE(CaptureOnUi(m_main, "vrd_main_wrapped"));
    EXPECT_GT(height(wrapped.window), height(before.window));
    EXPECT_EQ(height(wrapped.window) - height(before.window), height(wrapped.result) - oneLine)
        << "the window grew by more than the text's second line";
    EXPECT_LE(wrapped.result.bottom, wrapped.progress.top);
    EXPECT_LE(wrapped.progress.bottom, wrapped.update.top);

    // The device goes away: "No VRD Connected", one line again.
    Sim("remove 1234");
    Sim("announce");
    ASSERT_TRUE(WaitUntil([&] { return Result() == 3; }, 60s)) << "result " << Result();
    ASSERT_TRUE(WaitUntil([&] { return height(look().result) == oneLine; }, 10s));
    const Look after = look();
    EXPECT_TRUE(CaptureOnUi(m_main, "vrd_main_short_again"));
    EXPECT_TRUE(::EqualRect(&after.window, &before.window))
        << "the window is " << height(after.window) << " high, " << height(before.window) << " before";
    EXPECT_EQ(after.update.top - after.progress.bottom, before.update.top - before.progress.bottom)
        << "an empty band above the buttons";
  });
}

TEST_F(VrdDesktopTest, ClosingDuringAnUpdateAsksAndDoesNotHang)
{
  StartWithDevices({"vrd 1234 1.05"});
  if (HasFatalFailure())
    return;
  vrdtest::MakeImage(vrdtest::ProgramFolder(), "VRD V1.23 simulated firmware");
  Clock::time_point answered{};
  RunDialog(L"vrd", [&] {
    ASSERT_TRUE(WaitUntil([&] { return Text("SerialNumber") == L"1234"; }, 60s)) << "no device";
    HWND update = UpdateButton();
    ASSERT_TRUE(WaitUntil([&] { return Enabled(update); }, 10s));
    ASSERT_TRUE(Click(update));
    HWND progress = OnUi([this] { return m_dialog->GetProgress()->GetHwnd(); });
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(progress, PBM_GETPOS, 0, 0) > 0; }, 60s))
        << "no progress";
    // The device goes quiet mid-write: the task thread waits on it.
    Sim("fault 1234 silent on");

    // Exit asks; No keeps the update and the dialog.
    ASSERT_TRUE(Click(ExitButton()));
    const std::wstring caption = WindowText(m_main);
    HWND box = WaitForBox(caption);
    ASSERT_NE(box, nullptr) << "no question";
    EXPECT_EQ(aur::testing::MessageBoxText(box), L"An update is running. Stop it and exit?");
    ASSERT_TRUE(ClickButton(box, IDNO));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 10s));
    EXPECT_TRUE(::IsWindowVisible(m_main));
    EXPECT_EQ(Result(), 1);
    EXPECT_TRUE(OnUi([this] { return m_dialog->IsUpdating(); }));

    // Esc asks the same; Yes ends the dialog at once although the device stays silent.
    ASSERT_TRUE(Click(OnUi([this] { return m_dialog->GetResultPanel()->GetHwnd(); })));
    ASSERT_TRUE(Keys({"Escape"}));
    box = WaitForBox(caption);
    ASSERT_NE(box, nullptr) << "Esc did not ask";
    EXPECT_EQ(aur::testing::MessageBoxText(box), L"An update is running. Stop it and exit?");
    answered = Clock::now();
    ASSERT_TRUE(ClickButton(box, IDYES));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(m_main); }, 10s)) << "the dialog did not end";
  });
  ASSERT_NE(answered, Clock::time_point{});
  EXPECT_EQ(m_modalResult, IDCANCEL);
  EXPECT_LT(Clock::now() - answered, 10s);
}

// The X windows' whole names, as patterns.
constexpr const char *kMainCaption = "^VRD Manager V1.0 \\(1.0.0.7\\)$";
constexpr const char *kServiceBox = "^VRD Manager$";

// The vrd program itself, started as a user starts it, on the test's X server and in the near
// namespace of a test network.
class VrdProgramTest : public aur::testing::CNetworkDesktopTest
{
protected:
  static std::string ProgramPath()
  {
    const char *root = std::getenv("AUR_BINARY_DIR");
    return std::string(root ? root : ".") + "/apps/vrd/vrd";
  }

  // The program with its arguments, shown on the test's display rather than headless.
  std::unique_ptr<CPeerProcess> Start(const std::vector<std::string> &arguments)
  {
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const char *headless = std::getenv("AUR_HEADLESS");
    const std::string saved = headless ? headless : "";
    ::unsetenv("AUR_HEADLESS");
    auto process = std::make_unique<CPeerProcess>(m_net->Near(), argv);
    if (headless)
      ::setenv("AUR_HEADLESS", saved.c_str(), 1);
    EXPECT_TRUE(process->Started());
    return process;
  }

  int XHeight(const std::string &id)
  {
    const auto geometry =
        aur::test::RunChild({aur::test::FindProgram("xdotool"), "getwindowgeometry", "--shell", id});
    const size_t at = geometry.out.find("HEIGHT=");
    return at == std::string::npos ? -1 : std::atoi(geometry.out.c_str() + at + 7);
  }
  // The box that tells a program without the discovery service so, confirmed.
  void ConfirmServiceBox()
  {
    const std::string box = WaitForXWindow(kServiceBox, 20s);
    ASSERT_FALSE(box.empty()) << "no box about the discovery service";
    ASSERT_TRUE(PressIn(box, "Return"));
    const auto deadline = Clock::now() + 10s;
    while (!XWindowsNamed(kServiceBox, false).empty() && Clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(XWindowsNamed(kServiceBox, false).empty());
  }
};

// The internet sockets a process holds (its descriptors matched against the kernel's tables).
size_t InternetSockets(pid_t pid)
{
  // The tenth field of each row is the socket's inode.
  std::set<std::string> inodes;
  for (const char *table : {"udp", "udp6", "tcp", "tcp6", "raw", "raw6"}) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 9 && fields >> field; ++i) {
      }
      if (fields >> field)
        inodes.insert(field);
    }
  }
  size_t count = 0;
  std::error_code ec;
  for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9)))
      ++count;
  }
  return count;
}

TEST_F(VrdProgramTest, ASecondInstanceSaysSoAndEndsWithoutWindowOrService)
{
  auto first = Start({});
  ASSERT_TRUE(first->Started());
  ConfirmServiceBox();
  const std::string main = WaitForXWindow(kMainCaption, 30s);
  ASSERT_FALSE(main.empty()) << "the first vrd shows no window";

  auto second = Start({"-debug"});
  const std::string box = WaitForXWindow("^Multiple Instances$", 20s);
  ASSERT_FALSE(box.empty()) << "no box from the second vrd";
  // The box is the second program's, and it holds no socket of the services: the first does.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(second->Pid()) + "/exe", ec).filename(),
            "vrd");
  EXPECT_EQ(InternetSockets(second->Pid()), 0u) << "the second vrd started its services";
  EXPECT_GT(InternetSockets(first->Pid()), 0u);
  EXPECT_EQ(XWindowsNamed(kMainCaption, false).size(), 1u);
  ASSERT_TRUE(PressIn(box, "Return"));
  EXPECT_EQ(second->Finish(20), 0);
  EXPECT_EQ(XWindowsNamed(kMainCaption, false).size(), 1u);

  // The first goes on as before, and ends as the user closes it.
  ASSERT_TRUE(PressIn(main, "Escape"));
  EXPECT_EQ(first->Finish(20), 0);
  EXPECT_TRUE(XWindowsNamed(kMainCaption, false).empty());
}

// A vrd that crashed or was killed holds no instance any more: the next one starts as usual.
TEST_F(VrdProgramTest, AKilledFirstInstanceLetsTheNextOneStart)
{
  auto first = Start({});
  ASSERT_TRUE(first->Started());
  ConfirmServiceBox();
  ASSERT_FALSE(WaitForXWindow(kMainCaption, 30s).empty()) << "the first vrd shows no window";
  ASSERT_EQ(::kill(first->Pid(), SIGKILL), 0);
  EXPECT_EQ(first->Finish(20), -1) << "killed, not ended";
  ASSERT_TRUE(WaitUntil([&] { return XWindowsNamed(kMainCaption, false).empty(); }, 10s));

  auto next = Start({});
  ConfirmServiceBox();
  const std::string main = WaitForXWindow(kMainCaption, 30s);
  ASSERT_FALSE(main.empty()) << "the next vrd shows no window";
  EXPECT_TRUE(XWindowsNamed("^Multiple Instances$", false).empty());
  ASSERT_TRUE(PressIn(main, "Escape"));
  EXPECT_EQ(next->Finish(20), 0);
}

TEST_F(VrdProgramTest, AFifoAsTheFirmwareFileIsNoFirmwareAndHangsNothing)
{
  const std::filesystem::path image = std::filesystem::path(ProgramPath()).parent_path() / "vrd.hex";
  const std::filesystem::path kept = image.string() + ".kept-by-test";
  std::error_code ec;
  std::filesystem::rename(image, kept, ec);
  ASSERT_EQ(0, ::mkfifo(image.c_str(), 0600));
  {
    auto vrd = Start({});
    ConfirmServiceBox();
    // The window comes up with the file's version "Not available", and Escape ends it at once.
    const std::string main = WaitForXWindow(kMainCaption, 30s);
    EXPECT_FALSE(main.empty()) << "vrd did not start past the FIFO";
    if (!main.empty()) {
      EXPECT_TRUE(PressIn(main, "Escape"));
    }
    EXPECT_EQ(vrd->Finish(20), 0);
  }
  std::filesystem::remove(image);
  if (std::filesystem::exists(kept))
    std::filesystem::rename(kept, image, ec);
}

TEST_F(VrdProgramTest, TheDebugSwitchOnTheCommandLine)
{
  struct Case
  {
    std::vector<std::string> arguments;
    bool debug;
  };
  for (const Case &c : {Case{{"x-debugx"}, true}, Case{{"-DEBUG"}, false}, Case{{"-de", "bug"}, false},
                        Case{{"--debug", "more"}, true}}) {
    SCOPED_TRACE(c.arguments.front());
    auto vrd = Start(c.arguments);
    ConfirmServiceBox();
    const std::string main = WaitForXWindow(kMainCaption, 30s);
    ASSERT_FALSE(main.empty());
    // Debug mode is 500 high inside its frame; without it the dialog is as high as its content.
    const int height = XHeight(main);
    if (c.debug)
      EXPECT_GT(height, 500);
    else
      EXPECT_LT(height, 400);
    ASSERT_TRUE(PressIn(main, "Escape"));
    EXPECT_EQ(vrd->Finish(20), 0);
  }
}

} // namespace
