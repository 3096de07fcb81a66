// Test fixtures of the frames module: a shown top-level window to put controls in, and a
// plain pane whose deletion and size requests the tests can see.
#pragma once

#include "ui/core/window_impl.h"

#include <gtest/gtest.h>
#include <ostream>

// Gives the frame tests rectangles that gtest can compare and print, a visible top-level window to
// act as parent, and a pane of known size and colour. A test makes the window first, then hands
// panes to the control under test, which creates their native windows through CreateNativeWindow.
// The optional counter a pane is given goes up in its constructor and down in its destructor, so a
// test can tell which panes a control has deleted.
inline bool operator==(const RECT &a, const RECT &b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream &operator<<(std::ostream &out, const RECT &r)
{
  return out << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

namespace frames_test {

inline HWND MakeTopLevel(int width, int height, const wchar_t *title = L"host")
{
  // The static runs the registration once per process; registering the same class name a second
  // time would fail and make the check below fail with it.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurFramesTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  // A popup without border or caption, so the client area is exactly width by height and tests can
  // reckon with those numbers.
  return CreateWindowExW(0, L"AurFramesTestHost", title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                         height, nullptr, nullptr, nullptr, nullptr);
}

// A child window that paints itself in one colour and counts the live instances.
class TestPane : public CAurWindowImpl<TestPane, CAurWindow>
{
  typedef CAurWindowImpl<TestPane, CAurWindow> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo()
  {
    static ATL::CWndClassInfo info =
        AurWindowClassInfo(L"AurFramesTestPane", CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW);
    return info;
  }

  // The counter is kept as a pointer, so it must outlive the pane.
  explicit TestPane(int width = 10, int height = 10, COLORREF colour = RGB(255, 255, 255),
                    int *alive = nullptr)
      : m_colour(colour), m_alive(alive)
  {
    SetPreferredWidth(width);
    SetPreferredHeight(height);
    SetVisible(true);
    SetTabStop(true);
    if (m_alive)
      ++*m_alive;
  }
  ~TestPane() override
  {
    if (m_alive)
      --*m_alive;
  }

  HWND CreateNativeWindow(HWND parent) override
  {
    return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle,
                            0U);
  }

  RECT ClientRectInParent()
  {
    // The window rectangle comes in screen coordinates; mapping from the null window converts both
    // corners to the parent's client area.
    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  }

  BEGIN_MSG_MAP(TestPane)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnErase)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  void Fill(HDC dc)
  {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HBRUSH brush = ::CreateSolidBrush(m_colour);
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
  }
  LRESULT OnErase(UINT, WPARAM wParam, LPARAM, BOOL &)
  {
    Fill(reinterpret_cast<HDC>(wParam));
    // Nonzero tells Windows that the background is already erased.
    return 1;
  }
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
  {
    Fill(reinterpret_cast<HDC>(wParam));
    return 0;
  }

  COLORREF m_colour;
  int *m_alive;
};

} // namespace frames_test
