// The window procedure a control class shares with the others: its data made at WM_NCCREATE
// and freed at WM_NCDESTROY, the common messages answered (control_base.h), everything else
// handed to the class's own handler with the data.
#pragma once

#include "control_base.h"

namespace aur::platform::controls {

template <class Data, LRESULT (*Handler)(HWND, Data &, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NCCREATE) {
    CreateControlData<Data>(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  Data *data = GetControlData<Data>(hwnd);
  if (!data)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    DestroyControlData(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (LRESULT result; HandleCommonMessage(hwnd, *data, message, wParam, lParam, result))
    return result;
  return Handler(hwnd, *data, message, wParam, lParam);
}

} // namespace aur::platform::controls
