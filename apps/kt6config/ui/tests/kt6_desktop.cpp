#include "apps/kt6config/ui/tests/kt6_desktop.h"

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "framework/text.h"
#include "platform/kernel/utf.h"
#include "platform/testing/message_box_driver.h"
#include "tests/support/child_process.h"
#include "ui/core/aur_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kt6test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ArtefactPath(const char *name)
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  fs::path folder = fs::path(binary ? binary : ".") / "ui-artifacts";
  fs::create_directories(folder);
  return (folder / name).string();
}

std::string SimulatorPath()
{
  const char *root = std::getenv("AUR_BINARY_DIR");
  return std::string(root ? root : ".") + "/tools/gateway-sim/gateway-sim";
}

void CKT6Desktop::SetUp()
{
  CX11DesktopTest::SetUp();
  if (IsSkipped() || HasFatalFailure())
    return;
  m_net = std::make_unique<aur::test::CVethNamespaces>();
  if (!m_net->Made())
    GTEST_SKIP() << "no test network: " << m_net->Why();
  const LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik");
  ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
}

void CKT6Desktop::TearDown()
{
  if (m_services)
    KT6::ReleaseServices();
  m_services = false;
  m_near.reset();
  if (m_simulator) {
    EXPECT_EQ(m_simulator->Finish(20), 0);
  }
  m_simulator.reset();
  m_net.reset();
  CX11DesktopTest::TearDown();
}

void CKT6Desktop::StartSimulator(const std::vector<std::string> &small,
                                 const std::vector<std::string> &options)
{
  std::vector<std::string> argv{SimulatorPath()};
  argv.insert(argv.end(), options.begin(), options.end());
  for (const std::string &device : small) {
    argv.push_back("--small");
    argv.push_back(device);
  }
  argv.push_back("::");
  argv.push_back("47811");
  m_simulator = std::make_unique<aur::test::CPeerProcess>(m_net->Far(), argv);
  ASSERT_TRUE(m_simulator->Started());
  ASSERT_TRUE(m_simulator->WaitForLine("ready 47811", 10));
  ASSERT_EQ(Simulator("announce"), "ok");
  StartServices();
}

void CKT6Desktop::StartServices()
{
  m_near.emplace(m_net->Near());
  ASSERT_TRUE(m_near->Entered());
  KT6::InitialiseServices();
  m_services = true;
}

std::string CKT6Desktop::Simulator(const std::string &command)
{
  std::string answer;
  if (!m_simulator || !m_simulator->WriteLine(command) || !m_simulator->ReadLine(answer, 10))
    ADD_FAILURE() << "the simulator did not answer " << command;
  return answer;
}

void CKT6Desktop::SetGatewayPreference()
{
  IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr();
  ASSERT_NE(prefs, nullptr);
  prefs->SetString("Aurik.KT6.Gateway", aur::Utf8ToWide(kGatewayName));
  prefs->SaveValue("Aurik.KT6.Gateway", 1);
}

int CKT6Desktop::RunDialog(KT6::dlg::CMain &dialog, const std::function<void()> &script)
{
  std::atomic<bool> scriptDone{false};
  std::thread driver([&] {
    if (!dialog.WaitForEvent(0, 20000)) {
      ADD_FAILURE() << "the main dialog never made its content";
    } else {
      m_window = dialog.m_hWnd;
      // The discovery service is not installed here: the box says so once at the start.
      const std::wstring missing = AnswerBox(L"KT6 Configuration", IDOK);
      EXPECT_NE(missing.find(L"Findery"), std::wstring::npos) << "[" << aur::WideToUtf8(missing) << "]";
      script();
    }
    scriptDone = true;
    // Whatever the script left open goes, so that the modal loops end.
    for (int round = 0; round < 100 && dialog.IsInModalLoop(); ++round) {
      const HWND main = m_window.load();
      ::EnumWindows(
          [](HWND hwnd, LPARAM main) {
            if (hwnd != reinterpret_cast<HWND>(main) && ::IsWindowVisible(hwnd))
              ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(main));
      dialog.EndModal(IDCANCEL);
      std::this_thread::sleep_for(100ms);
    }
  });
  const int code = dialog.DoModal(nullptr);
  driver.join();
  m_window = nullptr;
  EXPECT_TRUE(scriptDone.load());
  return code;
}

bool CKT6Desktop::WaitOnUi(const std::function<bool()> &condition, std::chrono::seconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (OnUi([&] { return condition(); }))
      return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool CKT6Desktop::ClickWindow(HWND hwnd, std::optional<POINT> client)
{
  m_presenter->Sync();
  RECT rect{};
  if (!::GetWindowRect(hwnd, &rect)) {
    ADD_FAILURE() << "no window to click";
    return false;
  }
  POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  if (client) {
    at = *client;
    ::ClientToScreen(hwnd, &at);
  }
  const bool done = Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
  m_presenter->Sync();
  return done;
}

bool CKT6Desktop::Click(CAurWindow *control)
{
  if (!control) {
    ADD_FAILURE() << "no control to click";
    return false;
  }
  return ClickWindow(control->GetHwnd());
}

bool CKT6Desktop::Keys(const std::vector<std::string> &keys)
{
  std::vector<std::string> arguments{"key", "--delay", "30"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  const bool done = Xdotool(arguments);
  m_presenter->Sync();
  return done;
}

bool CKT6Desktop::Type(const std::string &text)
{
  const bool done = Xdotool({"type", "--delay", "30", text});
  m_presenter->Sync();
  return done;
}

HWND CKT6Desktop::WaitForTopLevel(const std::wstring &caption, std::chrono::seconds limit)
{
  struct Search
  {
    const std::wstring *caption;
    HWND main;
    HWND found;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    Search search{&caption, m_window.load(), nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) {
          auto *s = reinterpret_cast<Search *>(data);
          wchar_t text[256] = {};
          ::GetWindowTextW(hwnd, text, 256);
          if (hwnd != s->main && ::IsWindowVisible(hwnd) && *s->caption == text) {
            s->found = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found && m_presenter->Sync() && m_presenter->XWindowOf(search.found) != 0) {
      // Laid out and painted before anyone reads or clicks it.
      std::this_thread::sleep_for(150ms);
      return search.found;
    }
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

std::wstring CKT6Desktop::AnswerBox(const std::wstring &caption, int button, std::chrono::seconds limit)
{
  HWND box = WaitForTopLevel(caption, limit);
  if (!box) {
    ADD_FAILURE() << "no box \"" << aur::WideToUtf8(caption) << "\" came";
    return L"";
  }
  const std::wstring text = WindowTexts(box);
  HWND answer = ::GetDlgItem(box, button);
  if (!answer) {
    ADD_FAILURE() << "the box has no button " << button;
    return text;
  }
  ClickWindow(answer);
  EXPECT_TRUE(WaitUntilGone(box));
  return text;
}

std::wstring CKT6Desktop::WindowTexts(HWND window)
{
  // The toolkit's boxes lay their texts out in windows of their own: every child's text but
  // the buttons', in order.
  std::wstring texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM data) {
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        wchar_t text[1024] = {};
        ::GetWindowTextW(child, text, 1024);
        if (*text && !std::wstring(name).ends_with(L"Button") && std::wstring(name) != L"BUTTON") {
          auto *all = reinterpret_cast<std::wstring *>(data);
          *all += (all->empty() ? L"" : L"\n") + std::wstring(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

bool CKT6Desktop::ChooseItem(CAurWindow *combo, int index)
{
  if (!combo || !Click(combo))
    return false;
  // The list opened by the click closes again; the keys then move the selection.
  std::vector<std::string> keys{"Escape", "Home"};
  for (int i = 0; i < index; ++i)
    keys.push_back("Down");
  return Keys(keys);
}

bool CKT6Desktop::TypeInto(CAurWindow *edit, const std::string &text)
{
  if (!edit || !Click(edit))
    return false;
  return Keys({"ctrl+a", "BackSpace"}) && (text.empty() || Type(text));
}

bool CKT6Desktop::WaitUntilGone(HWND hwnd, std::chrono::seconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!::IsWindow(hwnd) || !::IsWindowVisible(hwnd))
      return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

} // namespace kt6test
