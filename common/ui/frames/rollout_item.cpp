/*
 * Implements a collapsible section: a window with a title button on top and a child window below
 * it. A click makes the button send WM_COMMAND to the item, whose OnCommand toggles the section
 * through Expand and then tells its own parent. SetUpRollout must run after the window and child
 * exist, because it measures the child, creates the button and fills the rectangles that Expand,
 * OnSize and Paint rely on. Commands and accelerators travel upwards through private messages to
 * the parent, while mouse messages over the child are copied to it.
 */
#include "ui/frames/rollout_item.h"

#include "ui/core/mem_paint_dc.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kTextLimit = 260;

// Longer titles are cut to 259 characters plus the terminator; a failed read gives an empty
// string.
std::wstring WindowText(HWND hwnd)
{
  wchar_t text[kTextLimit] = {};
  ::GetWindowTextW(hwnd, text, kTextLimit);
  return text;
}

int Width(const RECT &r)
{
  return r.right - r.left;
}

int Height(const RECT &r)
{
  return r.bottom - r.top;
}

} // namespace

// --- The title button

void CRolloutCtrlButton::SetExpanded(bool expanded)
{
  // The flag is kept even before the window exists, and the first paint picks it up.
  SetFlag(kExpanded, expanded);
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// UpdateWindow paints at once instead of waiting for the queue, so a press shows immediately.
void CRolloutCtrlButton::Redraw()
{
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::UpdateWindow(m_hWnd);
}

// Flips its own flag before reporting. The item then answers through Expand, which sets the flag
// from its own state, so the two agree again.
void CRolloutCtrlButton::Clicked()
{
  SetFlag(kExpanded, !IsExpanded());
  ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CRolloutCtrlButton::OnCreate(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  ModifyStyle(0, BS_OWNERDRAW | WS_TABSTOP | WS_GROUP);
  // Takes the initial state from the window; OnEnable keeps it current afterwards.
  SetFlag(kEnabled, ::IsWindowEnabled(m_hWnd) != FALSE);
  bHandled = FALSE;
  return 0;
}

void CRolloutCtrlButton::Draw(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const std::wstring text = WindowText(m_hWnd);
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont =
      ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  RECT textRect = client;
  textRect.top += ::GetSystemMetrics(SM_CXBORDER);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNSHADOW));
  // The arrow is placed from this rectangle too, so label and arrow move together.
  if (IsPressed())
    ::OffsetRect(&textRect, 1, 1);
  ::SetBkMode(dc, TRANSPARENT);
  const bool enabled = (m_flags & kEnabled) != 0;
  const int length = static_cast<int>(text.size());
  if (enabled) {
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawTextW(dc, text.c_str(), length, &textRect, DT_CENTER | DT_SINGLELINE);
  } else {
    // The second copy has the colour of the background, so what remains visible is the rim of the
    // highlighted copy one pixel down and to the right.
    RECT engraved = textRect;
    ::OffsetRect(&engraved, 1, 1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawTextW(dc, text.c_str(), length, &engraved, DT_CENTER | DT_SINGLELINE);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
    ::DrawTextW(dc, text.c_str(), length, &textRect, DT_CENTER | DT_SINGLELINE);
  }
  const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  HPEN pen = ::CreatePen(PS_SOLID, 1, highlight);
  HBRUSH brush = ::CreateSolidBrush(highlight);
  // The previous objects are kept because a pen or brush must be deselected before it is deleted.
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  const int x0 = textRect.left + 2 * ::GetSystemMetrics(SM_CXEDGE);
  // Centres an arrow 5 pixels high. With the text between 1 and 20, y0 is (21 - 5) / 2 = 8 and the
  // arrow ends at 13.
  const int y0 = (textRect.bottom + textRect.top - 5) / 2;
  POINT down[] = {{x0, y0}, {x0 + 5, y0}, {x0 + 2, y0 + 5}};
  POINT right[] = {{x0, y0}, {x0 + 5, y0 + 2}, {x0, y0 + 5}};
  ::Polygon(dc, IsExpanded() ? down : right, 3);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
  if (m_flags & kFocused) {
    RECT focus = client;
    ::InflateRect(&focus, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
    ::DrawFocusRect(dc, &focus);
  }
  ::SelectObject(dc, oldFont);
}

LRESULT CRolloutCtrlButton::OnPaint(UINT uMsg, WPARAM wParam, LPARAM, BOOL &)
{
  (void)uMsg;
  // A caller may pass its own DC in wParam; BeginPaint must not run then, as no update region is
  // being served.
  if (HDC dc = reinterpret_cast<HDC>(wParam)) {
    Draw(dc);
    return 0;
  }
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  Draw(dc);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CRolloutCtrlButton::OnEnable(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  SetFlag(kEnabled, wParam != 0);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  // Lets the default handling of the message go on.
  bHandled = FALSE;
  return 0;
}

// Capture brings the release here even when it happens outside the button, which OnButtonUp needs
// to end the press.
LRESULT CRolloutCtrlButton::OnButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
  SetFlag(kPressed, true);
  Redraw();
  return 0;
}

// Windows sends a double click in place of the second press of a quick pair. Treating it as a
// press lets its release count as another click.
LRESULT CRolloutCtrlButton::OnDoubleClick(UINT, WPARAM, LPARAM, BOOL &)
{
  if (::GetCapture() != m_hWnd)
    ::SetCapture(m_hWnd);
  if (!IsPressed()) {
    SetFlag(kPressed, true);
    Redraw();
  }
  return 0;
}

LRESULT CRolloutCtrlButton::OnButtonUp(UINT, WPARAM, LPARAM, BOOL &)
{
  // The press is cleared before the click is reported and the capture released, because
  // ReleaseCapture triggers OnCaptureChanged, which would otherwise see a press still under way.
  // If the pointer had left the button, OnMouseMove has already cleared the flag and no click
  // follows.
  const bool pressed = IsPressed();
  SetFlag(kPressed, false);
  if (pressed)
    Clicked();
  ::ReleaseCapture();
  return 0;
}

// Losing the capture to another window cancels the press without a click.
LRESULT CRolloutCtrlButton::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL &)
{
  if (IsPressed()) {
    SetFlag(kPressed, false);
    Redraw();
  }
  return 0;
}

LRESULT CRolloutCtrlButton::OnFocus(UINT uMsg, WPARAM, LPARAM, BOOL &bHandled)
{
  SetFlag(kFocused, uMsg == WM_SETFOCUS);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  bHandled = FALSE;
  return 0;
}

LRESULT CRolloutCtrlButton::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // A held key repeats this message; the pressed test lets only the first one through.
  if (wParam == VK_SPACE && !IsPressed()) {
    SetFlag(kPressed, true);
    Redraw();
  }
  return 0;
}

LRESULT CRolloutCtrlButton::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // The click comes on release, and only if the button is still pressed.
  if (wParam == VK_SPACE && IsPressed()) {
    SetFlag(kPressed, false);
    Clicked();
    Redraw();
  }
  return 0;
}

LRESULT CRolloutCtrlButton::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  // Only a press under way is tracked. Dragging off the button lifts it and dragging back presses
  // it again, so the place of release decides whether it is a click.
  if (::GetCapture() != m_hWnd)
    return 0;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const bool inside = ::PtInRect(&client, point) != FALSE;
  if (inside != IsPressed()) {
    SetFlag(kPressed, inside);
    Redraw();
  }
  return 0;
}

// --- The rollout

CAurRolloutItem::CAurRolloutItem(CAurRolloutPanel *owner, IAurWindow *child)
    : m_childHook(this, 1), m_owner(owner), m_child(child), m_buttonHook(this, 2)
{
}

CAurRolloutItem::~CAurRolloutItem()
{
  // The hooks are members of this object, so they must let go of their windows before those are
  // destroyed and the members disappear.
  ReleaseHooks();
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
}

// A hook without a window was never installed or is already released, so repeated calls do
// nothing. TRUE restores the old window procedure even if something else has subclassed the window
// since.
void CAurRolloutItem::ReleaseHooks()
{
  if (m_buttonHook.m_hWnd)
    m_buttonHook.UnsubclassWindow(TRUE);
  if (m_childHook.m_hWnd)
    m_childHook.UnsubclassWindow(TRUE);
}

// Asks the parent, whose answer of 2 means that the key was taken.
bool CAurRolloutItem::TranslateAccelerator(MSG *msg, WPARAM request)
{
  return ::SendMessageW(::GetParent(m_hWnd), WM_APP + 20, request, reinterpret_cast<LPARAM>(msg)) == 2;
}

bool CAurRolloutItem::ExecuteCommand(UINT command)
{
  return ::SendMessageW(::GetParent(m_hWnd), WM_APP + 21, 0, static_cast<LPARAM>(command)) == 1;
}

HWND CAurRolloutItem::CreateRolloutWindow(HWND parent)
{
  // Makes OnEnable collapse the section rather than disable the child.
  m_collapseWhenDisabled = 1;
  // The child's text becomes the window text, which SetUpRollout reads back as the title. Sizes
  // are left for that step.
  return Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), m_child ? m_child->GetText() : L"", 0, 0,
                0U);
}

LRESULT CAurRolloutItem::OnCreate(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  if (m_child)
    m_child->Create(m_hWnd);
  bHandled = FALSE;
  return 0;
}

// Call it once per window, since it creates the button and installs both hooks. Without a window
// it does nothing.
void CAurRolloutItem::SetUpRollout()
{
  if (!::IsWindow(m_hWnd))
    return;
  ModifyStyle(0, BS_OWNERDRAW);
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  if (::IsWindowEnabled(m_hWnd))
    m_flags |= kEnabledFlag;
  m_edgeX = ::GetSystemMetrics(SM_CXEDGE);
  m_edgeY = ::GetSystemMetrics(SM_CYEDGE);

  HWND childWindow = m_child ? m_child->GetHwnd() : nullptr;
  // Stays zero when the child offers no layout item, and the child is then sized to nothing.
  SIZE size{0, 0};
  if (m_child && m_child->GetLayoutItem()) {
    m_child->GetLayoutItem()->Measure();
    size = m_child->GetLayoutItem()->GetDesiredSize();
  }
  RECT r{0, 0, size.cx, size.cy};
  HFONT font = nullptr;
  if (::IsWindow(childWindow)) {
    ::SetWindowPos(childWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    m_childHook.SubclassWindow(childWindow);
    ::SetWindowLongW(childWindow, GWL_EXSTYLE,
                     ::GetWindowLongW(childWindow, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_CONTROLPARENT));
    ::ShowWindow(childWindow, SW_SHOWNORMAL);
    ::GetWindowRect(childWindow, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    // The title borrows the child's font; null falls back to the stock GUI font.
    font = reinterpret_cast<HFONT>(::SendMessageW(childWindow, WM_GETFONT, 0, 0));
  }
  ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);

  // The title's height: its text (up to the window text's limit) in that font.
  const std::wstring text = WindowText(m_hWnd);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont =
      ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{0, 0};
  // An empty title is measured as a space so that the bar keeps the height of a line.
  const std::wstring measured = text.empty() ? std::wstring(L" ") : text;
  ::GetTextExtentPoint32W(dc, measured.c_str(), static_cast<int>(measured.size()), &extent);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  const int titleHeight = extent.cy + 2 * m_edgeY;

  // For a child of 200 by 100, edges of 2 and a title height of 17, this is {-2, -2, 202, 119}, or
  // 204 by 121. Collapsed it is 17 high, and the title runs from 2 to 200 across and 0 to 17 down.
  // Only widths and heights size the window, so the negative origin does not move it.
  m_expanded = RECT{r.left - m_edgeX, r.top - m_edgeY, r.right + m_edgeX, r.bottom + m_edgeY + titleHeight};
  m_collapsed = m_expanded;
  m_collapsed.bottom = m_collapsed.top + titleHeight;
  m_title = m_expanded;
  m_title.top += m_edgeY;
  m_title.left += 2 * m_edgeX;
  m_title.right -= m_edgeX;
  m_title.bottom = m_title.top + titleHeight;

  m_button.Create(m_hWnd, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), text.c_str(), 0x50014000, 0, 0U);
  ::SendMessageW(m_button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ::SetWindowPos(m_button, nullptr, m_title.left, m_title.top, Width(m_title), Height(m_title),
                 SWP_NOACTIVATE);

  ::SetWindowPos(m_hWnd, nullptr, 0, 0, Width(m_expanded), Height(m_expanded),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Applies an Expand(false) or a default state recorded before the window existed.
  if (!IsExpanded()) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, Width(m_collapsed), Height(m_collapsed),
                   SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOMOVE);
    if (::IsWindow(childWindow))
      ::ShowWindow(childWindow, SW_HIDE);
  }
  m_button.SetExpanded(IsExpanded());
  m_buttonHook.SubclassWindow(m_button);
}

// Before the window exists only the flag changes, and SetUpRollout applies it later. The parent is
// not told here; callers that need that call NotifyParent themselves.
void CAurRolloutItem::Expand(bool expand)
{
  m_flags = expand ? (m_flags | kExpandedFlag) : (m_flags & ~kExpandedFlag);
  if (!::IsWindow(m_hWnd))
    return;
  const RECT &size = expand ? m_expanded : m_collapsed;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, Width(size), Height(size),
                 SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOMOVE);
  if (m_child && ::IsWindow(m_child->GetHwnd()))
    ::ShowWindow(m_child->GetHwnd(), expand ? SW_SHOW : SW_HIDE);
  m_button.SetExpanded(expand);
}

// Sent with code 0 and this window's handle. It does not carry the new state, which the parent can
// ask for with WM_AUR_ROLLOUT_IS_EXPANDED.
void CAurRolloutItem::NotifyParent()
{
  ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), 0),
                 reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CAurRolloutItem::OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  // Commands from menus and accelerators go up first. BN_CLICKED is 0 as well, so a click on the
  // title button is also offered to the parent under the button's id, and it toggles the section
  // only if the parent declines.
  if ((HIWORD(wParam) == 0 || lParam == 0) && ExecuteCommand(LOWORD(wParam)))
    return 0;
  if (::IsWindow(m_button) && reinterpret_cast<HWND>(lParam) == m_button.m_hWnd) {
    if (HIWORD(wParam) == BN_CLICKED) {
      Expand(!IsExpanded());
      NotifyParent();
    } else if (HIWORD(wParam) == BN_SETFOCUS) {
      // The same message as for a toggle although nothing has changed, so the parent must not take
      // it as proof of a new state.
      NotifyParent();
    }
  }
  return 0;
}

LRESULT CAurRolloutItem::OnButtonCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // Only a command the parent has executed counts as handled; others continue on their normal way.
  bHandled = (HIWORD(wParam) == 0 || lParam == 0) && ExecuteCommand(LOWORD(wParam));
  return 0;
}

LRESULT CAurRolloutItem::OnTranslateAccelerator(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  // Answers with the value that TranslateAccelerator tests for, so nested rollouts can pass a key
  // up level by level.
  return TranslateAccelerator(reinterpret_cast<MSG *>(lParam), wParam) ? 2 : 1;
}

LRESULT CAurRolloutItem::OnExecuteCommand(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  return ExecuteCommand(static_cast<UINT>(lParam)) ? 1 : 0;
}

void CAurRolloutItem::Paint(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  const int cyEdge = ::GetSystemMetrics(SM_CYEDGE);
  RECT frame = client;
  // Starts the frame near the middle of the title, whose button covers that part of the edge. With
  // a title bottom of 17 and edges of 2 the top is 8 - 2 = 6.
  frame.top = client.top + m_title.bottom / 2 - cyEdge;
  // Collapsed, the frame closes just behind the title: 6 + 8 - 2 + 4 = 16.
  if (!IsExpanded())
    frame.bottom = frame.top + m_title.bottom / 2 - cyEdge + 2 * cyEdge;
  ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
}

LRESULT CAurRolloutItem::OnPaint(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  HDC given = reinterpret_cast<HDC>(wParam);
  PAINTSTRUCT paint{};
  HDC dc = given ? given : ::BeginPaint(m_hWnd, &paint);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  {
    // Off-screen, so that the frame never flickers.
    CMemPaintDC memory(dc, client);
    Paint(memory);
  }
  // EndPaint pairs only with the BeginPaint above; a DC passed in stays the caller's.
  if (!given)
    ::EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CAurRolloutItem::OnEnable(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  const bool enabled = wParam != 0;
  m_flags = enabled ? (m_flags | kEnabledFlag) : (m_flags & ~kEnabledFlag);
  if (::IsWindow(m_button))
    ::EnableWindow(m_button, enabled);
  if (m_collapseWhenDisabled) {
    // Enabling always opens the section, even if it was collapsed before it was disabled. The
    // child is hidden or shown but keeps its own enabled state.
    Expand(enabled);
    NotifyParent();
  } else if (m_child && ::IsWindow(m_child->GetHwnd())) {
    ::EnableWindow(m_child->GetHwnd(), enabled);
  }
  return 0;
}

LRESULT CAurRolloutItem::OnMove(UINT, WPARAM, LPARAM, BOOL &)
{
  // Puts the child back below the title: with edges of 2 and a title bottom of 17 it sits at (2,
  // 19).
  if (m_child && ::IsWindow(m_child->GetHwnd()))
    ::SetWindowPos(m_child->GetHwnd(), nullptr, m_edgeX, m_edgeY + m_title.bottom, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT CAurRolloutItem::OnSize(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  const int width = LOWORD(lParam);
  // Only the right edges follow the window. The heights stay as SetUpRollout measured them, so a
  // collapsed window does not overwrite the full height.
  m_expanded.right = width;
  m_collapsed.right = width;
  m_title.right = width - 2 * m_edgeX;
  if (::IsWindow(m_button))
    ::SetWindowPos(m_button, nullptr, m_title.left, m_title.top, Width(m_title), Height(m_title),
                   SWP_NOACTIVATE);
  // The child's height comes from the stored rectangles, not from the window: 121 - 17 - 4 = 100,
  // the measured height, even while collapsed.
  if (m_child && ::IsWindow(m_child->GetHwnd()))
    ::SetWindowPos(m_child->GetHwnd(), nullptr, m_edgeX, m_edgeY + m_title.bottom,
                   width - m_expanded.left - 4 * m_edgeX,
                   Height(m_expanded) - Height(m_collapsed) - 2 * m_edgeY, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

// Toggling by message does not notify the parent, unlike a click on the title.
LRESULT CAurRolloutItem::OnRolloutMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  switch (uMsg) {
  case WM_AUR_ROLLOUT_TOGGLE:
    Expand(!IsExpanded());
    return 0;
  case WM_AUR_ROLLOUT_EXPAND:
    Expand(true);
    return 0;
  case WM_AUR_ROLLOUT_COLLAPSE:
    Expand(false);
    return 0;
  case WM_AUR_ROLLOUT_IS_EXPANDED:
    return IsExpanded() ? 1 : 0;
  default:
    // Any other message routed here is a size query: a non-zero wParam asks for the expanded
    // rectangle, zero for the collapsed one, and a null pointer is ignored.
    if (auto *rect = reinterpret_cast<RECT *>(lParam))
      *rect = wParam ? m_expanded : m_collapsed;
    return 0;
  }
}

LRESULT CAurRolloutItem::OnChildMouse(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // The child's window still gets the message.
  bHandled = FALSE;
  HWND childWindow = m_childHook.m_hWnd;
  // The handled messages carry different things in lParam, and WM_SETCURSOR has no position at
  // all, so the screen position comes from the message queue. The signed macros keep coordinates
  // left of or above the main monitor correct.
  const DWORD where = ::GetMessagePos();
  POINT cursor{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  // Messages that bubble up from a control inside the child are not forwarded, since the pointer
  // is then over that control.
  if (::WindowFromPoint(cursor) != childWindow)
    return 0;
  // Forwarded messages are posted, not sent, so the child finishes its own handling before the
  // parent reacts.
  HWND column = ::GetParent(m_hWnd);
  switch (uMsg) {
  case WM_SETCURSOR:
    ::PostMessageW(column, WM_SETCURSOR, reinterpret_cast<WPARAM>(column), lParam);
    break;
  // This message expects screen coordinates, whereas the mouse messages below need the parent's
  // client coordinates.
  case WM_CONTEXTMENU:
    ::PostMessageW(column, WM_CONTEXTMENU, wParam, MAKELPARAM(cursor.x, cursor.y));
    break;
  default:
    ::ScreenToClient(column, &cursor);
    ::PostMessageW(column, uMsg, wParam, MAKELPARAM(cursor.x, cursor.y));
    break;
  }
  return 0;
}
