// A shown top-level window with a panel filling it: controls added to the panel get their
// notifications reflected as a real container does.
#pragma once

#include "ui/core/panel.h"

#include <gtest/gtest.h>

namespace ui_controls_test {

inline HWND MakeTopLevel(int width, int height)
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurControlsTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"AurControlsTestHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                         width, height, nullptr, nullptr, nullptr, nullptr);
}

struct Host
{
  explicit Host(int width = 400, int height = 200)
  {
    top = MakeTopLevel(width, height);
    panel = new CAurPanel;
    panel->SetVisible(true);
    panel->Create(top);
    ::MoveWindow(panel->GetHwnd(), 0, 0, width, height, TRUE);
  }
  ~Host()
  {
    panel->Destroy();
    ::DestroyWindow(top);
  }
  // Adopts the control and gives it a window at the given place.
  template <class T> T *Add(T *control, int x = 0, int y = 0, int width = 160, int height = 22)
  {
    control->SetVisible(true);
    panel->AddChild(control);
    if (!control->GetHwnd())
      control->Create(panel->GetHwnd());
    RECT rect{x, y, x + width, y + height};
    control->Arrange(rect, 0);
    return control;
  }

  HWND top = nullptr;
  CAurPanel *panel = nullptr;
};

} // namespace ui_controls_test
