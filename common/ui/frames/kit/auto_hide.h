// The docking kit's auto-hide bars: panes pinned up as tabs along the frame's edges, and the
// slide-out window that shows one of them over the dock sites and the client on demand.
//
// A tab slides its pane out when the pointer rests on it or when it is clicked (the click also
// gives the pane the focus). The slid-out pane goes back behind its tab once neither the
// pointer is over it or its tab nor the focus is inside it. Sliding either way is animated by
// the slide timer, which then keeps watching while the pane is out.
#pragma once

#include "ui/frames/kit/dock_settings.h"

#include <algorithm>
#include <atlwin.h>
#include <functional>
#include <vector>
#include <windows.h>

namespace aur::frames {

// The bars' geometry and drawing: which panes have tabs on which side, in what order, and how
// far each slides out.
class CAutoHideBars
{
public:
  void Add(HWND pane, int side, int width);
  bool Remove(HWND pane);
  bool Contains(HWND pane) const;
  bool Find(HWND pane, int *side, int *index) const;
  // How far the pane slides out (its width across the side).
  int GetWidth(HWND pane) const;
  void SetWidth(HWND pane, int width);
  int GetPaneCount(int side) const;
  HWND GetPane(int side, int index) const;

  // The thickness of a bar: a small icon or a line of the caption font, with a margin.
  static int GetBarThickness();
  // Takes a bar off each edge of the area that has tabs, places the tabs and answers the rest.
  RECT Arrange(const RECT &area);
  RECT GetBarRect(int side) const { return m_bars[side & 3]; }
  RECT GetTabRect(HWND pane) const;
  // The pane whose tab holds the point (frame client coordinates), null when none.
  HWND TabAt(POINT point) const;
  // What the bars add to the frame's smallest client.
  SIZE GetMinimumSize() const;
  // Draws the bars and their tabs; the highlighted pane's tab is drawn as the open one.
  void Paint(HDC dc, HWND highlighted) const;

private:
  struct Tab
  {
    HWND pane;
    int side;
    int width;
    RECT rect;
  };
  const Tab *FindTab(HWND pane) const;
  Tab *FindTab(HWND pane);

  std::vector<Tab> m_tabs;
  RECT m_bars[4]{};
};

typedef ATL::CWinTraits<WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0> CAutoHideTraits;

// The slide-out window over the bars. The pane being shown becomes its child; a raised edge on
// the inner side parts it from what it covers and, dragged, sets how far the pane slides out.
template <class T, class TBase = ATL::CWindow, class TWinTraits = CAutoHideTraits>
class CAutoHideManager : public ATL::CWindowImpl<T, TBase, TWinTraits>, public CAutoHideBars
{
public:
  static constexpr UINT kSlideTimer = 1601;
  static constexpr UINT kHoverTimer = 1602;
  static constexpr int kEdge = 4;
  static constexpr int kSlideSteps = 6;
  static constexpr UINT kStepInterval = 15;
  static constexpr UINT kWatchInterval = 100;

  virtual ~CAutoHideManager() = default;

  // Makes the (hidden) slide-out window in the frame; relayout is asked for whenever the bars
  // change by themselves.
  bool Initialize(HWND frame, std::function<void()> relayout)
  {
    m_frame = frame;
    m_relayout = std::move(relayout);
    if (!this->m_hWnd)
      this->Create(frame, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, TWinTraits::GetWndStyle(0),
                   TWinTraits::GetWndExStyle(0));
    return this->m_hWnd != nullptr;
  }

  // The region the pane slides over (frame client coordinates).
  void SetArea(const RECT &area)
  {
    m_area = area;
    if (m_slidOut)
      Place();
  }
  HWND GetSlidOutPane() const { return m_slidOut; }
  bool IsSliding() const { return m_direction != 0; }

  // Slides the pinned pane out (another one slid out goes back at once); with activate the
  // pane gets the focus.
  bool SlideOut(HWND pane, bool activate)
  {
    if (!this->m_hWnd || !Contains(pane) || !::IsWindow(pane))
      return false;
    ::KillTimer(this->m_hWnd, kHoverTimer);
    if (m_slidOut != pane) {
      HideSlidOut();
      m_slidOut = pane;
      m_extent = 0;
      if (::GetParent(pane) != this->m_hWnd)
        ::SetParent(pane, this->m_hWnd);
      ::ShowWindow(pane, SW_SHOWNA);
      m_direction = 1;
      ::SetTimer(this->m_hWnd, kSlideTimer, kStepInterval, nullptr);
      Place();
      InvalidateBar(pane);
    } else if (m_direction < 0) {
      m_direction = 1;
      ::SetTimer(this->m_hWnd, kSlideTimer, kStepInterval, nullptr);
    }
    if (activate)
      ::SetFocus(pane);
    return true;
  }

  // Starts sliding the pane back behind its tab.
  void SlideBack()
  {
    if (!m_slidOut || m_direction < 0)
      return;
    m_direction = -1;
    ::SetTimer(this->m_hWnd, kSlideTimer, kStepInterval, nullptr);
  }

  // Takes the slid-out pane away at once: the timer stops, the window and the pane are hidden
  // and the pane is forgotten (its tab stays). True when none was out, else whether the
  // slide-out window was visible.
  bool HideSlidOut()
  {
    if (!m_slidOut)
      return true;
    ::KillTimer(this->m_hWnd, kSlideTimer);
    const bool wasVisible = ::IsWindowVisible(this->m_hWnd) != FALSE;
    HWND pane = m_slidOut;
    m_slidOut = nullptr;
    m_direction = 0;
    m_extent = 0;
    HWND focus = ::GetFocus();
    const bool hadFocus = focus && (focus == pane || ::IsChild(pane, focus));
    ::ShowWindow(this->m_hWnd, SW_HIDE);
    if (::IsWindow(pane))
      ::ShowWindow(pane, SW_HIDE);
    if (hadFocus && ::IsWindow(m_frame))
      ::SetFocus(m_frame);
    InvalidateBar(pane);
    return wasVisible;
  }

  // Closes the slid-out pane: it leaves the bars, which are laid out and drawn again. False, and
  // nothing done, when no pane is out.
  virtual bool CloseSlidOutPane()
  {
    if (!m_slidOut)
      return false;
    RemovePane(m_slidOut);
    if (m_relayout)
      m_relayout();
    return true;
  }

  // Takes the pane off its bar (sliding it away first); false when it has no tab.
  bool RemovePane(HWND pane)
  {
    if (pane && pane == m_slidOut)
      HideSlidOut();
    if (!Remove(pane))
      return false;
    InvalidateFrame();
    return true;
  }

  // The pointer over a tab: after the system's hover time the pane slides out.
  void OnTabHover(HWND pane)
  {
    if (pane == m_slidOut && m_direction >= 0)
      return;
    if (pane != m_hoverPane || !m_hoverArmed) {
      m_hoverPane = pane;
      m_hoverArmed = true;
      UINT hover = HOVER_DEFAULT;
      if (!::SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0) || hover == 0 || hover > 5000)
        hover = 400;
      ::SetTimer(this->m_hWnd, kHoverTimer, hover, nullptr);
    }
  }
  // A click on a tab slides the pane out and gives it the focus.
  void OnTabClick(HWND pane)
  {
    m_hoverArmed = false;
    SlideOut(pane, true);
  }

  // The raised edge on the slid-out pane's inner side, which sizes it (client coordinates).
  RECT GetEdgeRect() const
  {
    RECT edge{};
    int side = 0;
    if (!m_slidOut || !Find(m_slidOut, &side, nullptr))
      return edge;
    this->GetClientRect(&edge);
    switch (side) {
    case kDockLeft:
      edge.left = edge.right - kEdge;
      break;
    case kDockRight:
      edge.right = edge.left + kEdge;
      break;
    case kDockTop:
      edge.top = edge.bottom - kEdge;
      break;
    default:
      edge.bottom = edge.top + kEdge;
      break;
    }
    return edge;
  }

  BEGIN_MSG_MAP(CAutoHideManager)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnEdgeDown)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnEdgeMove)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnEdgeUp)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnEdgeCaptureChanged)
  END_MSG_MAP()

protected:
  int FullExtent() const { return GetWidth(m_slidOut) + kEdge; }
  static bool Across(int side) { return side == kDockLeft || side == kDockRight; }

  // The slide-out window at its current extent along its side, the pane inside it at its full
  // size with its inner edge following the window's moving edge.
  void Place()
  {
    int side = 0;
    if (!m_slidOut || !Find(m_slidOut, &side, nullptr))
      return;
    const int room = Across(side) ? m_area.right - m_area.left : m_area.bottom - m_area.top;
    const int full = std::max(0, std::min(FullExtent(), room));
    const int extent = std::clamp(m_extent, 0, full);
    const int width = std::max(0, full - kEdge);
    RECT window = m_area;
    RECT pane{0, 0, 0, 0};
    const int length = Across(side) ? m_area.bottom - m_area.top : m_area.right - m_area.left;
    switch (side) {
    case kDockLeft:
      window.right = window.left + extent;
      pane = RECT{extent - full, 0, extent - full + width, length};
      break;
    case kDockRight:
      window.left = window.right - extent;
      pane = RECT{kEdge, 0, kEdge + width, length};
      break;
    case kDockTop:
      window.bottom = window.top + extent;
      pane = RECT{0, extent - full, length, extent - full + width};
      break;
    default:
      window.top = window.bottom - extent;
      pane = RECT{0, kEdge, length, kEdge + width};
      break;
    }
    ::SetWindowPos(this->m_hWnd, HWND_TOP, window.left, window.top, window.right - window.left,
                   window.bottom - window.top, SWP_NOACTIVATE | (extent > 0 ? SWP_SHOWWINDOW : 0));
    ::SetWindowPos(m_slidOut, nullptr, pane.left, pane.top, pane.right - pane.left, pane.bottom - pane.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
  }

  // Whether the slid-out pane has a reason to stay: the focus inside it, the pointer over it or
  // its tab, or a drag of its own under way.
  bool StaysOut() const
  {
    HWND focus = ::GetFocus();
    if (focus && (focus == m_slidOut || ::IsChild(m_slidOut, focus)))
      return true;
    HWND capture = ::GetCapture();
    if (capture && (capture == this->m_hWnd || capture == m_slidOut || ::IsChild(m_slidOut, capture)))
      return true;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    RECT window{};
    ::GetWindowRect(this->m_hWnd, &window);
    if (::PtInRect(&window, cursor))
      return true;
    POINT client = cursor;
    ::ScreenToClient(m_frame, &client);
    return TabAt(client) == m_slidOut;
  }

  void InvalidateBar(HWND pane)
  {
    int side = 0;
    if (::IsWindow(m_frame) && Find(pane, &side, nullptr)) {
      const RECT bar = GetBarRect(side);
      ::InvalidateRect(m_frame, &bar, FALSE);
    }
  }
  void InvalidateFrame()
  {
    if (::IsWindow(m_frame))
      ::InvalidateRect(m_frame, nullptr, FALSE);
  }

  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (wParam == kHoverTimer) {
      ::KillTimer(this->m_hWnd, kHoverTimer);
      const bool armed = m_hoverArmed;
      m_hoverArmed = false;
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ::ScreenToClient(m_frame, &cursor);
      if (armed && m_hoverPane && TabAt(cursor) == m_hoverPane)
        SlideOut(m_hoverPane, false);
      return 0;
    }
    if (wParam != kSlideTimer) {
      bHandled = FALSE;
      return 0;
    }
    if (!m_slidOut || !::IsWindow(m_slidOut)) {
      ::KillTimer(this->m_hWnd, kSlideTimer);
      m_slidOut = nullptr;
      m_direction = 0;
      ::ShowWindow(this->m_hWnd, SW_HIDE);
      return 0;
    }
    const int full = FullExtent();
    if (m_direction > 0) {
      m_extent = std::min(full, m_extent + std::max(1, full / kSlideSteps));
      Place();
      if (m_extent >= full) {
        m_direction = 0;
        ::SetTimer(this->m_hWnd, kSlideTimer, kWatchInterval, nullptr);
      }
    } else if (m_direction < 0) {
      m_extent = std::max(0, m_extent - std::max(1, full / kSlideSteps));
      if (m_extent == 0)
        HideSlidOut();
      else
        Place();
    } else if (!StaysOut()) {
      SlideBack();
    }
    return 0;
  }
  LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &)
  {
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT client{};
    this->GetClientRect(&client);
    HBRUSH face = ::CreateSolidBrush(CDockingSettings::Instance().GetBaseColor());
    ::FillRect(dc, &client, face);
    ::DeleteObject(face);
    RECT edge = GetEdgeRect();
    if (!::IsRectEmpty(&edge))
      ::DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    return 1;
  }
  LRESULT OnSetCursor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    int side = 0;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(this->m_hWnd, &cursor);
    const RECT edge = GetEdgeRect();
    if (reinterpret_cast<HWND>(wParam) != this->m_hWnd || !::PtInRect(&edge, cursor) ||
        !Find(m_slidOut, &side, nullptr)) {
      bHandled = FALSE;
      return 0;
    }
    CDockingSettings &settings = CDockingSettings::Instance();
    ::SetCursor(Across(side) ? settings.GetSizeWECursor() : settings.GetSizeNSCursor());
    return TRUE;
  }
  LRESULT OnEdgeDown(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT edge = GetEdgeRect();
    if (!::PtInRect(&edge, point) || m_direction != 0) {
      bHandled = FALSE;
      return 0;
    }
    ::GetCursorPos(&m_sizeStart);
    m_sizeWidth = GetWidth(m_slidOut);
    m_sizing = true;
    this->SetCapture();
    return 0;
  }
  LRESULT OnEdgeMove(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    int side = 0;
    if (!m_sizing || ::GetCapture() != this->m_hWnd || !Find(m_slidOut, &side, nullptr)) {
      bHandled = FALSE;
      return 0;
    }
    POINT cursor{};
    ::GetCursorPos(&cursor);
    const int dx = cursor.x - m_sizeStart.x, dy = cursor.y - m_sizeStart.y;
    const int delta = side == kDockLeft ? dx : side == kDockRight ? -dx : side == kDockTop ? dy : -dy;
    const int room = (Across(side) ? m_area.right - m_area.left : m_area.bottom - m_area.top) - kEdge;
    SetWidth(m_slidOut, std::clamp(m_sizeWidth + delta, 0, std::max(0, room)));
    m_extent = FullExtent();
    Place();
    return 0;
  }
  LRESULT OnEdgeUp(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!m_sizing) {
      bHandled = FALSE;
      return 0;
    }
    m_sizing = false;
    ::ReleaseCapture();
    return 0;
  }
  LRESULT OnEdgeCaptureChanged(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    m_sizing = false;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &)
  {
    PAINTSTRUCT paint{};
    ::BeginPaint(this->m_hWnd, &paint);
    ::EndPaint(this->m_hWnd, &paint);
    return 0;
  }

  HWND m_frame = nullptr;
  std::function<void()> m_relayout;
  RECT m_area{0, 0, 0, 0};
  HWND m_slidOut = nullptr;
  int m_extent = 0;
  int m_direction = 0;
  HWND m_hoverPane = nullptr;
  bool m_hoverArmed = false;
  bool m_sizing = false;
  POINT m_sizeStart{0, 0};
  int m_sizeWidth = 0;
};

} // namespace aur::frames
