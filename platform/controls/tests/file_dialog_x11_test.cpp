// The save dialog on a real X server (an Xvfb of the test's own): xdotool clicks a file of the
// list and the Save button, as a user would; the dialog runs on its own thread.
#include "platform/display/tests/xvfb_server.h"
#include "platform/display/x_presenter.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"
#include "platform/user/presenter.h"
#include "platform/user/screen.h"
#include "tests/support/child_process.h"
#include "windows.h"

#include <atomic>
#include <chrono>
#include <commdlg.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace aur::platform;
using aur::test::CXvfbServer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class X11FileDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string error;
    switch (m_server.Start("1024x768x24", error)) {
    case CXvfbServer::Outcome::Missing:
      GTEST_SKIP() << "no X server for this test: " << error;
    case CXvfbServer::Outcome::Failed:
      FAIL() << error;
    case CXvfbServer::Outcome::Started:
      break;
    }
    m_savedLayout = user::GetScreenLayout();
    m_presenter = display::CXPresenter::Open(m_server.DisplayName(), &error);
    ASSERT_TRUE(m_presenter) << error;
    m_previous = user::SetPresenter(m_presenter);
    m_viewer = XOpenDisplay(m_server.DisplayName().c_str());
    ASSERT_NE(nullptr, m_viewer);
  }

  void TearDown() override
  {
    aur::testing::PumpUntilIdle();
    if (m_presenter) {
      user::SetPresenter(m_previous);
      m_presenter.reset();
      user::SetScreenLayout(m_savedLayout);
    }
    if (m_viewer)
      XCloseDisplay(m_viewer);
    m_server.Stop();
  }

  // The dialog's loop, with the presenter synced, until the condition holds.
  bool RunUntil(const std::function<bool()> &condition)
  {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      aur::testing::PumpFor(10);
      m_presenter->Sync();
      if (condition())
        return true;
    }
    return false;
  }

  bool Xdotool(const std::vector<std::string> &arguments)
  {
    const std::string xdotool = aur::test::FindProgram("xdotool");
    if (xdotool.empty()) {
      ADD_FAILURE() << "xdotool is not installed";
      return false;
    }
    std::vector<std::string> argv{xdotool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const aur::test::ChildResult result = aur::test::RunChild(argv);
    EXPECT_EQ(0, result.exitCode) << result.err;
    return result.exitCode == 0;
  }

  CXvfbServer m_server;
  user::ScreenLayout m_savedLayout;
  std::shared_ptr<display::CXPresenter> m_presenter;
  std::shared_ptr<user::IPresenter> m_previous;
  Display *m_viewer{nullptr};
};

TEST_F(X11FileDialogTest, AFileOfTheListPickedWithXdotool)
{
  const fs::path root =
      fs::temp_directory_path() / ("x11_file_dialog_" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "capture.asc") << "x";
  const std::string rootUtf8 = root.string();
  const std::wstring rootText(rootUtf8.begin(), rootUtf8.end());
  wchar_t file[MAX_PATH] = L"";
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.lpstrFilter = L"Log files (*.asc)\0*.asc\0";
  request.lpstrFile = file;
  request.nMaxFile = MAX_PATH;
  request.lpstrInitialDir = rootText.c_str();
  request.lpstrDefExt = L"asc";
  request.Flags = OFN_HIDEREADONLY;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = GetSaveFileNameW(&request); });

  HWND dialog = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    dialog = aur::testing::FindWindowMatching(
        aur::testing::WindowQuery{L"#32770", std::wstring(L"Save As"), std::nullopt, true});
    return dialog != nullptr && m_presenter->XWindowOf(dialog) != 0;
  }));
  aur::testing::WaitForThreadIdle(GetWindowThreadProcessId(dialog, nullptr));
  HWND list = GetDlgItem(dialog, 0x460);
  RECT row{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  POINT at{row.left + 12, (row.top + row.bottom) / 2};
  ClientToScreen(list, &at);
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  EXPECT_TRUE(RunUntil([&] {
    wchar_t name[64] = {};
    GetDlgItemTextW(dialog, 0x480, name, 64);
    return std::wstring(name) == L"capture.asc";
  })) << "the click on the row names the file";
  RECT save{};
  GetWindowRect(GetDlgItem(dialog, IDOK), &save);
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string((save.left + save.right) / 2),
                       std::to_string((save.top + save.bottom) / 2)}));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  EXPECT_TRUE(RunUntil([&] { return result.load() != -1; }));
  if (result.load() == -1)
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  worker.join();
  EXPECT_EQ(result.load(), TRUE);
  EXPECT_EQ(std::wstring(file), rootText + L"/capture.asc");
  fs::remove_all(root);
}

} // namespace
