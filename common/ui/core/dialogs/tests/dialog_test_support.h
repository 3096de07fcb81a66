// Owners for the dialog tests and the place the PNGs go.
#pragma once

#include "framework/app_context.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace ui_dialogs_test {

inline HWND MakeOwner(const wchar_t *title = L"owner", int x = 100, int y = 100, int w = 600, int h = 400)
{
  // The static makes the registration run once per process; registering the same class name a
  // second time would fail and turn the flag false for every later owner.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurDialogTestOwner";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"AurDialogTestOwner", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h,
                         nullptr, nullptr, nullptr, nullptr);
}

inline std::string ArtefactPath(const char *name)
{
  // Without AUR_BINARY_DIR the PNGs go to ui-artifacts under the current directory. The folder is
  // made on demand, and one that exists already is fine.
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// The main window for the test's duration.
struct MainWindow
{
  MainWindow() : hwnd(MakeOwner()) { GetAppContext()->SetMainWindow(hwnd); }
  ~MainWindow()
  {
    // The context lets go of the handle before the window is destroyed, so it does not keep a dead
    // one.
    GetAppContext()->SetMainWindow(nullptr);
    DestroyWindow(hwnd);
  }
  HWND hwnd;
};

} // namespace ui_dialogs_test
