// The edit control's context menu, opened by a right click and by Shift+F10, with its items
// chosen by their letters; disabled items do nothing.
#include "control_test_parent.h"
#include "platform/testing/input_driver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using aur::test::CControlTestParent;
using namespace aur::testing;

std::wstring TextOf(HWND hwnd)
{
  wchar_t buffer[64] = {};
  GetWindowTextW(hwnd, buffer, 64);
  return buffer;
}

TEST(EditContextMenu, ItemsRunAsTheirMessages)
{
  CControlTestParent parent;
  HWND edit = parent.Add(L"Edit", L"hello world", WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 200, 34}, 5);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, 5);
  // The input is queued before the menu opens; the menu's loop reads it.
  Click(edit, POINT{20, 10}, MouseButton::Right);
  TypeText(L"d");
  PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L" world");

  PressKey(VK_F10, {VK_SHIFT});
  TypeText(L"a"); // Select All
  PumpUntilIdle();
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 6u);

  // Read-only: Delete is disabled, its letter does nothing, Esc closes.
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  Click(edit, POINT{20, 10}, MouseButton::Right);
  TypeText(L"d");
  PressKey(VK_ESCAPE);
  PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L" world");
}

} // namespace
