// Plain windows for the tests of containers and panels: a control with a native window of a
// test class, and the helpers that read back where a child window was placed.
#pragma once

#include "ui/core/aur_window.h"

#include <gtest/gtest.h>
#include <string>

namespace ui_core_test {

inline const wchar_t kTestClass[] = L"AurContainerTestWindow";

inline void RegisterTestClass()
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kTestClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
}

// A top-level window is a popup of 200 x 100; a child starts 10 x 10.
inline HWND MakeWindow(DWORD style, DWORD exStyle, HWND parent)
{
  RegisterTestClass();
  if (!parent)
    style = (style & ~WS_CHILD) | WS_POPUP;
  const int size = parent ? 10 : 200;
  return CreateWindowExW(exStyle, kTestClass, L"", style, 0, 0, size, parent ? size : 100, parent, nullptr,
                         nullptr, nullptr);
}

// A shown top-level window to host a panel tree.
inline HWND MakeHost(int width, int height)
{
  RegisterTestClass();
  return CreateWindowExW(0, kTestClass, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
}

struct Counters
{
  int deleted = 0;
};

class TestControl : public CAurWindow
{
public:
  TestControl(Counters *counters, int width, int height) : m_counters(counters)
  {
    SetPreferredWidth(width);
    SetPreferredHeight(height);
  }
  ~TestControl() override
  {
    if (m_counters)
      ++m_counters->deleted;
    if (::IsWindow(m_hWnd))
      ::DestroyWindow(m_hWnd);
  }
  HWND CreateNativeWindow(HWND parent) override { return m_hWnd = MakeWindow(m_style, m_exStyle, parent); }
  void PropagateNesting(int period, int level) override
  {
    nestingPeriod = period;
    nestingLevel = level;
  }
  bool HandleMnemonic(wchar_t key) override { return key == mnemonic; }

  int nestingPeriod = -1, nestingLevel = -1;
  wchar_t mnemonic = 0;

private:
  Counters *m_counters;
};

// Where a child window sits in its parent's client area.
inline RECT PlacedRect(HWND child)
{
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT *>(&r), 2);
  return r;
}

inline std::string Text(const RECT &r)
{
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

} // namespace ui_core_test
