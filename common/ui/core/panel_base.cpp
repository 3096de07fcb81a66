/*
 * Gives a container its native window and turns window messages into layout and painting. A size
 * message requests a layout, and the deferred-layout message performs one. The panel's own look is
 * painted while erasing: the edges come first, then the theme, a flat colour or shading fills the
 * rest, unless an event handler has taken over. The edge and shade setters only store a value and
 * invalidate, so a change shows at the next erase. Printing reuses the erase path, then has the
 * visible children print into the same DC.
 */
#include "ui/core/panel_base.h"

#include "ui/core/shading.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <vector>

ATL::CWndClassInfo &CAurPanelBase::GetWndClassInfo()
{
  // ATL records the registered class in this object, so all panels must share one.
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurPanel", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_BTNFACE);
  return info;
}

CAurPanelBase::CAurPanelBase()
{
  // WS_CLIPCHILDREN keeps the background fill from painting over the children when the panel
  // erases itself.
  m_style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

HWND CAurPanelBase::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style,
                          m_exStyle | WS_EX_CONTROLPARENT, 0U);
}

HWND CAurPanelBase::SetFocus()
{
  if (HWND focused = CAurContainer::SetFocus())
    return focused;
  if (::IsWindow(m_hWnd))
    return ::SetFocus(m_hWnd);
  return nullptr;
}

void CAurPanelBase::PropagateNesting(int period, int level)
{
  // Every period levels a panel lays out through a posted message, so that a deep tree is not
  // laid out in one long recursion.
  int nested = level + 1;
  // With a period of 3, level 1 passes on 2, while level 2 reaches 3, defers this panel and
  // restarts the count at 0.
  if (period <= nested) {
    SetDeferLayout(true);
    nested = 0;
  }
  CAurContainer::PropagateNesting(period, nested);
}

bool CAurPanelBase::GetClientArea(RECT *rect)
{
  if (!CAurWindow::GetClientArea(rect))
    return false;
  // Each edge in use takes one pixel from every side, so two edges shrink a width of 100 to 96.
  const int edge = (m_innerEdge != 0 ? 1 : 0) + (m_outerEdge != 0 ? 1 : 0);
  if (rect) {
    rect->left += edge;
    rect->top += edge;
    rect->right -= edge;
    rect->bottom -= edge;
  }
  return true;
}

void CAurPanelBase::InvalidateWhole()
{
  // InvalidateRect with a null handle would repaint every window, so a panel without a native
  // window skips it.
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurPanelBase::SetEdgeFlags(int flags)
{
  if (flags == m_edgeFlags)
    return;
  m_edgeFlags = flags;
  InvalidateWhole();
}

void CAurPanelBase::SetShadeStyle(short style)
{
  if (style == m_shadeStyle)
    return;
  m_shadeStyle = style;
  InvalidateWhole();
}

void CAurPanelBase::SetShadeDirection(short direction)
{
  if (direction == m_shadeDirection)
    return;
  m_shadeDirection = direction;
  InvalidateWhole();
}

void CAurPanelBase::SetShadeLevel(short level)
{
  if (level == m_shadeLevel)
    return;
  m_shadeLevel = level;
  InvalidateWhole();
}

UINT CAurPanelBase::GetEdgeStyle() const
{
  UINT edge = 0;
  if (m_innerEdge == kAurEdgeRaised)
    edge = BDR_RAISEDINNER;
  else if (m_innerEdge == kAurEdgeSunken)
    edge = BDR_SUNKENINNER;
  if (m_outerEdge == kAurEdgeRaised)
    edge |= BDR_RAISEDOUTER;
  else if (m_outerEdge == kAurEdgeSunken)
    edge |= BDR_SUNKENOUTER;
  return edge;
}

void CAurPanelBase::OnSize(UINT, const SIZE &)
{
  RequestLayout();
}

BOOL CAurPanelBase::EraseBackground(HDC dc)
{
  const CEraseBackgroundArgs args(this, dc);
  EraseEvent.Raise(args);
  if (!args.handled)
    PaintBackground(dc);
  // Never left to the class brush.
  return TRUE;
}

void CAurPanelBase::PaintBackground(HDC dc)
{
  // BF_ADJUST shrinks the rectangle to the area inside the drawn edges, so DrawEdge must run
  // before the fills or they would cover its lines.
  RECT rect{};
  ::GetClientRect(m_hWnd, &rect);
  ::DrawEdge(dc, &rect, GetEdgeStyle(), static_cast<UINT>(m_edgeFlags) | BF_ADJUST);
  if (HasThemeBackground() && CAurTheme::Instance().IsAppThemed()) {
    CAurTheme::Instance().DrawThemeParentBackground(m_hWnd, dc, &rect);
    return;
  }
  const COLORREF colour = GetEffectiveBackgroundColor();
  if (m_shadeStyle == 0) {
    // ETO_OPAQUE fills the rectangle with the background colour even for a text length of 0, so no
    // brush is needed.
    const COLORREF previous = ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
    ::SetBkColor(dc, previous);
  } else if (m_shadeDirection == 1) {
    aur::gdi::FillShadedRectH(dc, rect, colour, m_shadeLevel, m_shadeStyle);
  } else {
    aur::gdi::FillShadedRectV(dc, rect, colour, m_shadeLevel, m_shadeStyle);
  }
}

void CAurPanelBase::PrintClient(HDC dc, UINT flags)
{
  if (flags & PRF_ERASEBKGND)
    EraseBackground(dc);
  if (!(flags & PRF_CHILDREN))
    return;
  const int saved = ::SaveDC(dc);
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::IsWindowVisible(child))
      children.push_back(child);
  }
  // The bottom of the Z order prints first.
  std::reverse(children.begin(), children.end());
  POINT origin{};
  ::GetWindowOrgEx(dc, &origin);
  for (HWND child : children) {
    RECT r{};
    ::GetWindowRect(child, &r);
    // A child at 30,20 in the panel gets the window origin -30,-20 (from a start of 0,0), which
    // puts its own 0,0 in the right place. The clip is reset for each child, as intersections
    // would otherwise add up, and is set after the origin because it is given in the child's
    // coordinates.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ::ScreenToClient(m_hWnd, &corners[0]);
    ::ScreenToClient(m_hWnd, &corners[1]);
    ::SetWindowOrgEx(dc, origin.x - corners[0].x, origin.y - corners[0].y, nullptr);
    ::SelectClipRgn(dc, nullptr);
    ::IntersectClipRect(dc, 0, 0, corners[1].x - corners[0].x, corners[1].y - corners[0].y);
    ::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(flags));
  }
  ::RestoreDC(dc, saved);
}

LRESULT CAurPanelBase::OnEraseBackgroundMessage(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  return EraseBackground(reinterpret_cast<HDC>(wParam));
}

LRESULT CAurPanelBase::OnSizeMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  const SIZE size{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  OnSize(static_cast<UINT>(wParam), size);
  // The templates and the default processing still see the message.
  bHandled = FALSE;
  return 0;
}

LRESULT CAurPanelBase::OnPrintMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  PrintClient(reinterpret_cast<HDC>(wParam), static_cast<UINT>(lParam));
  return 0;
}

LRESULT CAurPanelBase::OnDeferredLayoutMessage(UINT, WPARAM, LPARAM, BOOL &)
{
  PerformLayout();
  return 0;
}

LRESULT CAurPanelBase::OnNotifyMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  // Other notifications stay unhandled, so that they continue to further processing.
  if (!header || header->code != kTooltipGetDisplayInfo) {
    bHandled = FALSE;
    return 0;
  }
  // The tooltip keeps the window that supplies its texts in its user data.
  HWND target = reinterpret_cast<HWND>(::GetWindowLongPtrW(header->hwndFrom, GWLP_USERDATA));
  return ::SendMessageW(target, WM_AUR_TOOLTIP_TEXT, wParam, lParam);
}
