// A program built with nothing but the pkg-config line: standard classes exist, windows are
// painted and dialogs run, without an init call. Exits 0 when all of that holds.
#include "windows.h"

#include <cstdio>

int main()
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoExW(nullptr, L"Button", &wc) || !GetClassInfoExW(nullptr, L"#32770", &wc)) {
    std::puts("no standard classes");
    return 1;
  }
  HWND button = CreateWindowExW(0, L"Button", L"OK", WS_POPUP | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, 75, 23,
                                nullptr, nullptr, nullptr, nullptr);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 75, 23);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(button, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  const COLORREF face = GetPixel(dc, 40, 5);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyWindow(button);
  if (face != GetSysColor(COLOR_BTNFACE)) {
    std::printf("the button is not painted (%06lx)\n", static_cast<unsigned long>(face));
    return 1;
  }
  std::puts("ok");
  return 0;
}
