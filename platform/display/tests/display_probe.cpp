// A program that links the display and does nothing to start it: it shows one window titled
// by its first argument and runs until the window is closed, or for the milliseconds of its
// second argument (exit status 3), so that a test can see whether and how it appears. With
// "centred" as its third argument the window is a dialog that the system centres on the
// screen, made before any other window exists, as a program's first dialog is.
#include "windows.h"

#include <stdlib.h>
#include <string>
#include <vector>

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

INT_PTR CALLBACK CentredProc(HWND hwnd, UINT message, WPARAM, LPARAM)
{
  switch (message) {
  case WM_INITDIALOG:
    return TRUE;
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return TRUE;
  case WM_DESTROY:
    PostQuitMessage(0);
    return TRUE;
  case WM_TIMER:
    PostQuitMessage(3);
    return TRUE;
  default:
    return FALSE;
  }
}

// An in-memory dialog template of no items: the header, no menu, the default class, the title.
std::vector<WORD> CentredTemplate(const std::wstring &title)
{
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 2, 0);
  auto *header = reinterpret_cast<DLGTEMPLATE *>(words.data());
  header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_CENTER;
  header->cx = 200;
  header->cy = 100;
  words.insert(words.end(), title.begin(), title.end());
  words.push_back(0);
  return words;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 3)
    return 2;
  const std::string title = argv[1];
  const UINT lifetime = static_cast<UINT>(strtoul(argv[2], nullptr, 10));
  const std::wstring text(title.begin(), title.end());
  HWND hwnd = nullptr;
  const bool centred = argc > 3 && std::string(argv[3]) == "centred";
  if (centred) {
    const std::vector<WORD> words = CentredTemplate(text);
    hwnd = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), nullptr, CentredProc, 0);
  } else {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AurDisplayProbe";
    if (!RegisterClassExW(&wc))
      return 2;
    hwnd = CreateWindowExW(0, wc.lpszClassName, text.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300,
                           200, nullptr, nullptr, wc.hInstance, nullptr);
  }
  if (!hwnd)
    return 2;
  SetTimer(hwnd, 1, lifetime, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (centred && IsDialogMessageW(hwnd, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
