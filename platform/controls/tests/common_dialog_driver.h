// Finding a common dialog that another thread opened. Nothing wakes the test thread when a
// window of another thread appears, so the search sleeps briefly between looks.
#pragma once

#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"

#include <string>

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

} // namespace aur::test
