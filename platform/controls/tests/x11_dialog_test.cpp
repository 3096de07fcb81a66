// A dialog on a real X server (an Xvfb of the test's own): xdotool clicks its check box and
// presses Tab and Enter, as a user would.
#include "platform/display/tests/xvfb_server.h"
#include "platform/display/x_presenter.h"
#include "platform/testing/message_pump.h"
#include "platform/user/presenter.h"
#include "platform/user/screen.h"
#include "resources/controls_test_ids.h"
#include "tests/support/child_process.h"
#include "windows.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace aur::platform;
using aur::test::CXvfbServer;
using Clock = std::chrono::steady_clock;

std::vector<int> g_commands;

INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM wParam, LPARAM)
{
  if (message == WM_INITDIALOG)
    return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class X11DialogTest : public ::testing::Test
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
    g_commands.clear();
  }

  void TearDown() override
  {
    if (m_dialog && IsWindow(m_dialog))
      DestroyWindow(m_dialog);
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
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageW(m_dialog, &msg)) {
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
  HWND m_dialog{nullptr};
};

TEST_F(X11DialogTest, ACheckBoxClickedAndKeysPressedWithXdotool)
{
  m_dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_WTL), nullptr, Proc, 0);
  ASSERT_NE(m_dialog, nullptr);
  ShowWindow(m_dialog, SW_SHOW);
  SetForegroundWindow(m_dialog);
  const Window xid = m_presenter->XWindowOf(m_dialog);
  ASSERT_TRUE(RunUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_viewer, &focus, &revert);
    return focus == m_presenter->XWindowOf(m_dialog) && focus != 0;
  })) << "X never gave the dialog the keyboard";
  (void)xid;

  HWND box = GetDlgItem(m_dialog, IDC_BOX);
  RECT r;
  GetWindowRect(box, &r);
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(r.left + 6), std::to_string((r.top + r.bottom) / 2)}));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  EXPECT_TRUE(RunUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  EXPECT_EQ(GetFocus(), box);

  ASSERT_TRUE(Xdotool({"key", "space"}));
  EXPECT_TRUE(RunUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));

  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  EXPECT_TRUE(RunUntil([&] { return GetFocus() == GetDlgItem(m_dialog, IDOK); }));
  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  EXPECT_TRUE(RunUntil([&] { return GetFocus() == GetDlgItem(m_dialog, IDCANCEL); }));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(RunUntil([&] { return !g_commands.empty() && g_commands.back() == IDCANCEL; }));
  ASSERT_TRUE(Xdotool({"key", "alt+r"}));
  EXPECT_TRUE(RunUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  EXPECT_EQ(g_commands, (std::vector<int>{IDC_BOX, IDC_BOX, IDCANCEL, IDC_BOX}));
}

} // namespace
