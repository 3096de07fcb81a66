// Posting messages to a thread's queue.
#pragma once

#include "windows.h"

namespace aur::platform::user {

// Posts without the checks that guard callers of PostMessageW against pointer parameters;
// for messages the window system makes itself (WM_CHAR, WM_MOUSELEAVE ...).
bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace aur::platform::user
