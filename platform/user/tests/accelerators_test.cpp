// Accelerator tables: entries by virtual key with their modifier state, by character, and the
// WM_COMMAND they send; handles that are not tables are refused.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

// The wParam of each WM_COMMAND that CommandProc receives, in order of arrival.
std::vector<WPARAM> g_commands;

LRESULT CALLBACK CommandProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
  if (uMsg == WM_COMMAND)
    g_commands.push_back(wParam);
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class AcceleratorsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_commands.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = CommandProc;
    wc.lpszClassName = L"AcceleratorsTest";
    // SetUp runs for each test, so later in the same process the class already exists and this
    // call fails; CreateWindowExW then uses the earlier registration.
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"AcceleratorsTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                             nullptr, nullptr, nullptr);
    // The two F5 entries differ only in FSHIFT, and 'x' lacks FVIRTKEY, so it is matched against
    // WM_CHAR and not against a key.
    ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'N', 101},
        {0, 'x', 102},
        {FVIRTKEY, VK_F5, 103},
        {FVIRTKEY | FSHIFT, VK_F5, 104},
    };
    table = CreateAcceleratorTableW(entries, 4);
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override
  {
    DestroyAcceleratorTable(table);
    DestroyWindow(window);
  }

  // The message is built here and never queued. It carries no modifiers, so those have to come
  // from the key state that SetKey prepared.
  int Translate(UINT message, WPARAM key)
  {
    MSG msg{window, message, key, 0, 0, {}};
    return TranslateAcceleratorW(window, table, &msg);
  }
  // Presses or releases a key and lets the thread see the new key state.
  void SetKey(UINT key, bool down)
  {
    down ? aur::testing::KeyDown(key) : aur::testing::KeyUp(key);
    ASSERT_TRUE(aur::testing::PumpUntilIdle());
  }

  HWND window = nullptr;
  HACCEL table = nullptr;
};

TEST_F(AcceleratorsTest, EntriesMatchKeyAndModifiersExactly)
{
  struct Case
  {
    UINT message;
    WPARAM key;
    UINT modifier; // 0 none
    int translated;
    WORD command;
  };
  // An extra modifier spoils a match just as a missing one does: Control+F5 finds nothing, and
  // neither does N alone.
  const Case cases[] = {
      {WM_KEYDOWN, VK_F5, 0, 1, 103},
      {WM_KEYDOWN, VK_F5, VK_SHIFT, 1, 104},
      {WM_KEYDOWN, VK_F5, VK_CONTROL, 0, 0},
      {WM_KEYUP, VK_F5, 0, 0, 0},
      {WM_KEYDOWN, 'N', 0, 0, 0},
      {WM_KEYDOWN, 'N', VK_CONTROL, 1, 101},
      {WM_CHAR, 'x', 0, 1, 102},
      {WM_KEYDOWN, 'X', 0, 0, 0},
      {WM_CHAR, 'X', 0, 0, 0},
  };
  for (const Case &c : cases) {
    g_commands.clear();
    if (c.modifier)
      SetKey(c.modifier, true);
    EXPECT_EQ(Translate(c.message, c.key), c.translated) << c.message << " " << c.key;
    // Released before the assertions, since a failing ASSERT leaves the test and the modifier
    // would stay down for the next one.
    if (c.modifier)
      SetKey(c.modifier, false);
    if (c.translated) {
      ASSERT_EQ(g_commands.size(), 1u);
      // The high word 1 marks a command that came from an accelerator: F5 gives MAKEWPARAM(103,
      // 1), or 0x10067.
      EXPECT_EQ(g_commands[0], MAKEWPARAM(c.command, 1));
    } else {
      EXPECT_TRUE(g_commands.empty());
    }
  }
}

TEST_F(AcceleratorsTest, TablesAreCopiedAndForeignHandlesRefused)
{
  // A null buffer asks for the number of entries; a buffer for two receives the first two of the
  // four.
  EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 4);
  ACCEL copy[2] = {};
  ASSERT_EQ(CopyAcceleratorTableW(table, copy, 2), 2);
  EXPECT_EQ(copy[1].key, 'x');
  EXPECT_EQ(copy[1].cmd, 102);

  EXPECT_EQ(CreateAcceleratorTableW(nullptr, 1), nullptr);
  ACCEL one{FVIRTKEY, VK_F1, 1};
  EXPECT_EQ(CreateAcceleratorTableW(&one, 0), nullptr);
  HACCEL other = CreateAcceleratorTableW(&one, 1);
  ASSERT_TRUE(DestroyAcceleratorTable(other));
  // The handle is stale from here on, and the calls below must refuse it too.
  EXPECT_FALSE(DestroyAcceleratorTable(other));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
  MSG msg{window, WM_KEYDOWN, VK_F1, 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(window, other, &msg), 0);
  EXPECT_EQ(TranslateAcceleratorW(nullptr, table, &msg), 0);
  EXPECT_EQ(CopyAcceleratorTableW(other, nullptr, 0), 0);
}

} // namespace
