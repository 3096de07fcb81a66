// The message box with the real standard classes: it takes "Button", "Static" and "#32770"
// from the controls and the dialog manager, and answers to the mouse and keys as before.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/message_pump.h"
#include "windows.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace aur::testing;

// Returns null when no such class is registered. A live window's procedure is not null, so the
// comparison in the test then fails instead of passing by chance.
WNDPROC ClassProc(const wchar_t *name)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  return GetClassInfoExW(nullptr, name, &wc) ? wc.lpfnWndProc : nullptr;
}

// MessageBoxW blocks its thread until the box is answered, so it runs on a worker while this
// thread finds the box and hands it to the answer callback. The value -1 means no answer yet, as
// button ids are positive.
int Ask(UINT type, const std::function<void(HWND)> &answer)
{
  std::atomic<int> result{-1};
  const DWORD testThread = GetCurrentThreadId();
  std::thread worker([&] {
    result = MessageBoxW(nullptr, L"Save the changes?", L"Real controls", type);
    // Posted after the result is stored, so a pump woken by it finds the answer already there.
    PostThreadMessageW(testThread, WM_NULL, 0, 0);
  });
  HWND box = WaitForMessageBox(std::wstring(L"Real controls"));
  EXPECT_NE(box, nullptr);
  if (box)
    answer(box);
  EXPECT_TRUE(PumpUntil([&] { return result.load() != -1; }));
  // The worker uses locals by reference, so it must end before they go.
  worker.join();
  return result;
}

TEST(MessageBoxWithControls, UsesTheRealButtonsAndAnswersMouseAndKeys)
{
  const int clicked = Ask(MB_YESNOCANCEL, [](HWND box) {
    HWND no = GetDlgItem(box, IDNO);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetClassLongPtrW(no, GCLP_WNDPROC)), ClassProc(L"Button"));
    EXPECT_TRUE(AnswerMessageBox(box, IDNO));
  });
  EXPECT_EQ(clicked, IDNO);
  const int escaped = Ask(MB_OKCANCEL, [](HWND box) {
    // PressKey names no window, so the box's thread has to settle first.
    WaitForThreadIdle(GetWindowThreadProcessId(box, nullptr));
    PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(escaped, IDCANCEL);
  // The second button of Yes/No is No, so Enter must give IDNO.
  const int entered = Ask(MB_YESNO | MB_DEFBUTTON2, [](HWND box) {
    WaitForThreadIdle(GetWindowThreadProcessId(box, nullptr));
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(entered, IDNO);
}

} // namespace
