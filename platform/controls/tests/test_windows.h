// The windows the control tests put their controls in.
#pragma once

#include "windows.h"

#include <gtest/gtest.h>

namespace aur::test {

// A shown top-level window of the class, which is registered on first use with the procedure
// and the dialog face colour; param reaches the procedure's WM_NCCREATE.
inline HWND MakeParentWindow(const wchar_t *className, WNDPROC proc, const wchar_t *title, DWORD style,
                             RECT place, void *param = nullptr)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, className, title, style | WS_VISIBLE, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr,
                         param);
}

// A visible child control at r in the GUI font, its id in place of a menu.
inline HWND AddChildControl(HWND parent, const wchar_t *cls, const wchar_t *text, DWORD style, RECT r, int id)
{
  HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 nullptr, nullptr);
  EXPECT_NE(control, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return control;
}

} // namespace aur::test
