// A program that links the display and does nothing to start it: it shows one window titled
// by its first argument and runs until the window is closed, or for the milliseconds of its
// second argument (exit status 3), so that a test can see whether and how it appears.
#include "windows.h"

#include <stdlib.h>
#include <string>

namespace {

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_TIMER) {
    PostQuitMessage(3);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 3)
    return 2;
  const std::string title = argv[1];
  const UINT lifetime = static_cast<UINT>(strtoul(argv[2], nullptr, 10));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"AurDisplayProbe";
  if (!RegisterClassExW(&wc))
    return 2;
  const std::wstring text(title.begin(), title.end());
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, text.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150,
                              300, 200, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd)
    return 2;
  SetTimer(hwnd, 1, lifetime, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
