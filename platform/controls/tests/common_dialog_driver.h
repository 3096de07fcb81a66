// Finding a common dialog that another thread opened. Nothing wakes the test thread when a
// window of another thread appears, so the search sleeps briefly between looks.
#pragma once

#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"

#include <atomic>
#include <commdlg.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace aur::test {

// The first visible dialog with this caption once its thread is idle, or null after 10 s.
inline HWND WaitForDialog(const std::wstring &caption)
{
  using namespace aur::testing;
  for (int i = 0; i < 1000; ++i) {
    if (HWND found = FindWindowMatching(WindowQuery{L"#32770", caption, std::nullopt, true})) {
      WaitForThreadIdle(GetWindowThreadProcessId(found, nullptr));
      return found;
    }
    Sleep(10);
  }
  return nullptr;
}

struct DialogOutcome
{
  BOOL result{FALSE};
  DWORD error{0}; // CommDlgExtendedError after the call
};

// Runs call (a common dialog) on a thread of its own, lets answer drive the dialog with that
// caption once it shows, and waits for the call to return.
inline DialogOutcome RunCommonDialog(const std::wstring &caption, const std::function<BOOL()> &call,
                                     const std::function<void(HWND)> &answer)
{
  using namespace aur::testing;
  DialogOutcome outcome;
  std::atomic<bool> done{false};
  const DWORD testThread = GetCurrentThreadId();
  std::thread worker([&] {
    outcome.result = call();
    outcome.error = CommDlgExtendedError();
    done = true;
    PostThreadMessageW(testThread, WM_NULL, 0, 0);
  });
  HWND dialog = WaitForDialog(caption);
  EXPECT_NE(dialog, nullptr);
  if (dialog)
    answer(dialog);
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  return outcome;
}

} // namespace aur::test
