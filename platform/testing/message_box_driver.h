// Answering the real message box from a test, as a user would: find it, read it, and press
// one of its buttons with the mouse.
#pragma once

#include "windows.h"

#include <optional>
#include <string>

namespace aur::testing {

// Dispatches the calling thread's messages until a message box (with that caption, when one
// is given) shows and its thread waits for input; null when none came in time.
HWND WaitForMessageBox(const std::optional<std::wstring> &caption = std::nullopt, DWORD timeoutMs = 10000);
// The box's message; for a box with a detail text, its texts one a line (message first).
std::wstring MessageBoxText(HWND box);
// Clicks the box's button with that id (IDOK, IDNO ...); false when it has none.
bool AnswerMessageBox(HWND box, int id);

} // namespace aur::testing
