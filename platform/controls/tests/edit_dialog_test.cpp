// Edits under the dialog manager with real keys: Tab into an edit selects its text, Enter in
// a single-line edit ends the dialog with the default button, a multi-line edit with
// ES_WANTRETURN keeps Enter for itself, and the edits' texts reach the dialog item helpers.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_setup.h"
#include "resources/edit_dialog_ids.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;

std::vector<std::pair<int, WORD>> g_commands;
int g_ended = 0;

INT_PTR CALLBACK EditsDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
  switch (message) {
  case WM_INITDIALOG:
    return TRUE;
  case WM_COMMAND:
    g_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
      g_ended = LOWORD(wParam);
      DestroyWindow(hwnd);
    }
    return TRUE;
  default:
    return FALSE;
  }
}

class EditDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_commands.clear();
    g_ended = 0;
    dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_EDITS), nullptr,
                                EditsDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    Pump();
  }
  void TearDown() override
  {
    if (IsWindow(dialog))
      DestroyWindow(dialog);
  }
  void Pump()
  {
    MSG msg;
    for (int round = 0; round < 50; ++round) {
      bool any = false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      PumpUntilIdle();
      if (!any)
        return;
    }
  }
  std::wstring ItemText(int id)
  {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
  }

  CScreenScope screen{1024, 768};
  HWND dialog{nullptr};
};

TEST_F(EditDialogTest, TabSelectsTheTextAndTypingReplacesIt)
{
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_NAME);
  SetDlgItemTextW(dialog, IDC_COUNT, L"12");
  PressKey(VK_TAB);
  PressKey(VK_TAB);
  Pump();
  ASSERT_EQ(GetDlgCtrlID(GetFocus()), IDC_COUNT);
  // The multi-line edit passed the Tab on without taking a tab character.
  EXPECT_EQ(ItemText(IDC_NOTES), L"");
  DWORD start = 0, end = 0;
  SendDlgItemMessageW(dialog, IDC_COUNT, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                      reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 2u);
  TypeText(L"3x4");
  Pump();
  EXPECT_EQ(ItemText(IDC_COUNT), L"34");
  BOOL translated = FALSE;
  EXPECT_EQ(GetDlgItemInt(dialog, IDC_COUNT, &translated, FALSE), 34u);
  EXPECT_TRUE(translated);
  // The edits' changes reached the dialog as EN_UPDATE then EN_CHANGE.
  std::vector<WORD> codes;
  for (const auto &[id, code] : g_commands)
    if (id == IDC_COUNT && (code == EN_UPDATE || code == EN_CHANGE))
      codes.push_back(code);
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes[0], EN_UPDATE);
  EXPECT_EQ(codes[1], EN_CHANGE);
}

TEST_F(EditDialogTest, EnterIsTheMultiLineEditsAndOtherwiseTheDialogs)
{
  PressKey(VK_TAB);
  Pump();
  ASSERT_EQ(GetDlgCtrlID(GetFocus()), IDC_NOTES);
  TypeText(L"one");
  PressKey(VK_RETURN);
  TypeText(L"two");
  PressKey(VK_TAB, {VK_CONTROL});
  Pump();
  EXPECT_EQ(ItemText(IDC_NOTES), L"one\r\ntwo\t");
  EXPECT_EQ(g_ended, 0);
  // Shift+Tab goes back to the name; Enter there presses OK.
  PressKey(VK_TAB, {VK_SHIFT});
  Pump();
  ASSERT_EQ(GetDlgCtrlID(GetFocus()), IDC_NAME);
  TypeText(L"probe");
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(g_ended, IDOK);
}

TEST_F(EditDialogTest, EscapeInAMultiLineEditCancels)
{
  PressKey(VK_TAB);
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_EQ(g_ended, IDCANCEL);
}

} // namespace
