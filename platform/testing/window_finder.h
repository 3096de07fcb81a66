// Finding windows in a test: by class, text or control id, among the windows under a root
// (every top-level window and its descendants when the root is null); and reading what a list
// view shows.
#pragma once

#include "windows.h"

#include <optional>
#include <string>
#include <vector>

namespace aur::testing {

struct WindowQuery
{
  std::optional<std::wstring> className; // compared without regard to case
  std::optional<std::wstring> text;      // the window text, exactly
  std::optional<int> id;                 // the control id
  bool visibleOnly{false};
};

// Matching windows in z-order, depth first.
std::vector<HWND> FindWindows(const WindowQuery &query, HWND root = nullptr);
// The first match, or null.
HWND FindWindowMatching(const WindowQuery &query, HWND root = nullptr);

HWND FindWindowByClass(const std::wstring &className, HWND root = nullptr);
HWND FindWindowByText(const std::wstring &text, HWND root = nullptr);
HWND FindWindowById(HWND root, int id);

// The text a list view shows in a row's column (up to 1023 characters).
std::wstring ListViewItemText(HWND list, int row, int column = 0);

} // namespace aur::testing
