// The save dialog on a real X server (an Xvfb of the test's own): xdotool clicks a file of the
// list and the Save button, as a user would; the dialog runs on its own thread.
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "windows.h"

#include <atomic>
#include <chrono>
#include <commctrl.h>
#include <commdlg.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace aur::platform;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using X11FileDialogTest = aur::testing::CX11DesktopTest;

// Runs GetSaveFileNameW on a worker thread, because the call blocks until its dialog closes, while
// the test thread finds the window and clicks in it through the X server. The click points come
// from the dialog's own controls, converted to screen coordinates. The atomic result starts at -1
// and takes the call's return value, which tells the test thread that the dialog has ended. The
// worker has to be joined before the request, the path buffer and the result go out of scope.
TEST_F(X11FileDialogTest, AFileOfTheListPickedWithXdotool)
{
  const fs::path root =
      fs::temp_directory_path() / ("x11_file_dialog_" + std::to_string(GetCurrentProcessId()));
  // A directory left under the same process id could add rows of its own, and row 0 has to be
  // capture.asc.
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "capture.asc") << "x";
  const std::string rootUtf8 = root.string();
  const std::wstring rootText(rootUtf8.begin(), rootUtf8.end());
  wchar_t file[MAX_PATH] = L"";
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  // The filter list must end with two nulls: the written one and the literal's own terminator.
  request.lpstrFilter = L"Log files (*.asc)\0*.asc\0";
  request.lpstrFile = file;
  request.nMaxFile = MAX_PATH;
  request.lpstrInitialDir = rootText.c_str();
  request.lpstrDefExt = L"asc";
  request.Flags = OFN_HIDEREADONLY;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = GetSaveFileNameW(&request); });

  HWND dialog = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    dialog = aur::testing::FindWindowMatching(
        aur::testing::WindowQuery{L"#32770", std::wstring(L"Save As"), std::nullopt, true});
    return dialog != nullptr && m_presenter->XWindowOf(dialog) != 0;
  }));
  aur::testing::WaitForThreadIdle(GetWindowThreadProcessId(dialog, nullptr));
  HWND list = GetDlgItem(dialog, 0x460);
  // LVM_GETITEMRECT reads the wanted part of the row from left before it overwrites the rectangle.
  RECT row{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  POINT at{row.left + 12, (row.top + row.bottom) / 2};
  ClientToScreen(list, &at);
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  EXPECT_TRUE(RunUntil([&] {
    wchar_t name[64] = {};
    GetDlgItemTextW(dialog, 0x480, name, 64);
    return std::wstring(name) == L"capture.asc";
  })) << "the click on the row names the file";
  RECT save{};
  GetWindowRect(GetDlgItem(dialog, IDOK), &save);
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string((save.left + save.right) / 2),
                       std::to_string((save.top + save.bottom) / 2)}));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  EXPECT_TRUE(RunUntil([&] { return result.load() != -1; }));
  // A dialog that is still open is cancelled here, since join would otherwise wait for it forever.
  if (result.load() == -1)
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  worker.join();
  EXPECT_EQ(result.load(), TRUE);
  EXPECT_EQ(std::wstring(file), rootText + L"/capture.asc");
  fs::remove_all(root);
}

} // namespace
