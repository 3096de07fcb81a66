// A dialog on a real X server (an Xvfb of the test's own): xdotool clicks its check box and
// presses Tab and Enter, as a user would.
#include "platform/testing/x11/x11_desktop_test.h"
#include "resources/controls_test_ids.h"
#include "windows.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::platform;

// Proc is a plain callback with no object behind it, so the clicks are collected in a global,
// which SetUp empties for each test.
std::vector<int> g_commands;

INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM wParam, LPARAM)
{
  if (message == WM_INITDIALOG)
    return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  // FALSE leaves the message to the dialog manager's default handling.
  return FALSE;
}

class X11DialogTest : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    g_commands.clear();
  }

  void TearDown() override
  {
    // The dialog goes before the base class takes its desktop down, and IsWindow skips one that
    // has already been destroyed.
    if (m_dialog && IsWindow(m_dialog))
      DestroyWindow(m_dialog);
    CX11DesktopTest::TearDown();
  }

  // IsDialogMessageW turns Tab, Enter and Alt mnemonics into dialog actions. Before the dialog
  // exists this gives false and messages pass on.
  bool PreTranslate(MSG &msg) override { return m_dialog && IsDialogMessageW(m_dialog, &msg); }

  HWND m_dialog{nullptr};
};

TEST_F(X11DialogTest, ACheckBoxClickedAndKeysPressedWithXdotool)
{
  m_dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_WTL), nullptr, Proc, 0);
  ASSERT_NE(m_dialog, nullptr);
  ShowWindow(m_dialog, SW_SHOW);
  SetForegroundWindow(m_dialog);
  const Window xid = m_presenter->XWindowOf(m_dialog);
  // Keys go to the window holding the X focus, so typing before the dialog has it would lose them.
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
  // Six pixels in from the left, halfway down: a box from 20 to 34 is clicked at 27.
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(r.left + 6), std::to_string((r.top + r.bottom) / 2)}));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  // The input arrives asynchronously, so the state is polled.
  EXPECT_TRUE(RunUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  EXPECT_EQ(GetFocus(), box);

  ASSERT_TRUE(Xdotool({"key", "space"}));
  EXPECT_TRUE(RunUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));

  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  EXPECT_TRUE(RunUntil([&] { return GetFocus() == GetDlgItem(m_dialog, IDOK); }));
  ASSERT_TRUE(Xdotool({"key", "Tab"}));
  EXPECT_TRUE(RunUntil([&] { return GetFocus() == GetDlgItem(m_dialog, IDCANCEL); }));
  // Return presses the focused Cancel button. Proc only records it, so the dialog stays open.
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(RunUntil([&] { return !g_commands.empty() && g_commands.back() == IDCANCEL; }));
  ASSERT_TRUE(Xdotool({"key", "alt+r"}));
  EXPECT_TRUE(RunUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  // The box reports the click, the space and the mnemonic, with Cancel before the last.
  EXPECT_EQ(g_commands, (std::vector<int>{IDC_BOX, IDC_BOX, IDCANCEL, IDC_BOX}));
}

} // namespace
