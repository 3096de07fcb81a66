/*
 * Stacks rollout windows in one scrolling column and handles the input of the window it is
 * attached to. HandleMessage sends each message to a handler; those that scroll change m_scroll
 * and then call Relayout, which moves the rollouts, adds up the total height again and redraws the
 * strip. The ratio of client height to total height sets the thumb's size and turns pointer
 * distances into scroll distances. Client size stays zero until the first WM_SIZE. The column
 * stores window handles only and doesn't destroy the rollouts.
 */
#include "ui/frames/kit/rollout_column.h"

#include "ui/core/mem_paint_dc.h"

#include <algorithm>
#include <string>

namespace aur::frames {

namespace {

// These four go to the rollouts. kToggle has the same number as kRolloutScrollIntoView, which goes
// to the column's window, so the receiver decides the meaning.
constexpr UINT kIsExpanded = WM_USER + 5;
constexpr UINT kToggle = WM_USER + 2;
constexpr UINT kExpand = WM_USER + 3;
constexpr UINT kCollapse = WM_USER + 4;

int WindowHeight(HWND hwnd)
{
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  return rect.bottom - rect.top;
}

} // namespace

// Attaching resets scroll position and sizes but keeps the list of rollouts; null just detaches.
void CRolloutColumn::AttachWindow(HWND hwnd)
{
  m_hwnd = hwnd;
  if (hwnd)
    SetDefaults();
}

void CRolloutColumn::SetDefaults()
{
  m_cursor = ::LoadCursorW(nullptr, IDC_HAND);
  if (!m_cursor)
    m_cursor = ::LoadCursorW(nullptr, IDC_SIZENS);
  m_gap = ::GetSystemMetrics(SM_CYFIXEDFRAME);
  m_clientWidth = m_clientHeight = m_contentWidth = 0;
  // The height of an empty column, a gap above and a gap below, as Relayout would compute it.
  m_totalHeight = 2 * m_gap;
  m_scroll = 0;
}

HWND CRolloutColumn::GetRollout(int index) const
{
  return index >= 0 && index < GetRolloutCount() ? m_rollouts[index] : nullptr;
}

int CRolloutColumn::AddRollout(HWND rollout)
{
  return InsertRollout(GetRolloutCount(), rollout);
}

// An index out of range is clamped, so -1 inserts at the front. The height added here keeps the
// total current while layout is disabled; otherwise Relayout computes it afresh.
int CRolloutColumn::InsertRollout(int index, HWND rollout)
{
  RECT rect{};
  ::GetWindowRect(rollout, &rect);
  m_contentWidth = std::max<int>(m_contentWidth, rect.right - rect.left + 2 * m_gap);
  m_totalHeight += rect.bottom - rect.top + m_gap;
  index = std::clamp(index, 0, GetRolloutCount());
  m_rollouts.insert(m_rollouts.begin() + index, rollout);
  Relayout();
  return GetRolloutCount() - 1;
}

// Returns false for an unknown window. After the removal, the rollout that took its place is
// scrolled into view, or the new last one: taking index 2 out of three shows index 1.
bool CRolloutColumn::RemoveRollout(HWND rollout)
{
  auto found = std::find(m_rollouts.begin(), m_rollouts.end(), rollout);
  if (found == m_rollouts.end())
    return false;
  m_totalHeight -= WindowHeight(rollout);
  const int index = static_cast<int>(found - m_rollouts.begin());
  m_rollouts.erase(found);
  if (!m_rollouts.empty())
    ScrollRolloutIntoView(std::min(index, GetRolloutCount() - 1));
  else
    m_scroll = 0;
  Relayout();
  return true;
}

void CRolloutColumn::RemoveAllRollouts()
{
  m_rollouts.clear();
  m_scroll = 0;
  Relayout();
}

// Goes through the window's message and not straight to OnScrollIntoView, so the window's owner
// sees the request too. The rectangle is in screen coordinates.
void CRolloutColumn::ScrollRolloutIntoView(int index)
{
  HWND rollout = GetRollout(index);
  if (!rollout || !m_hwnd)
    return;
  RECT rect{};
  ::GetWindowRect(rollout, &rect);
  ::SendMessageW(m_hwnd, kRolloutScrollIntoView, 0, reinterpret_cast<LPARAM>(&rect));
}

// With a client width of 200 and an edge width of 2, the strip spans x = 188 to 198.
RECT CRolloutColumn::GetStrip() const
{
  RECT client{};
  if (m_hwnd)
    ::GetClientRect(m_hwnd, &client);
  RECT strip = client;
  ::InflateRect(&strip, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
  strip.left = strip.right - 5 * ::GetSystemMetrics(SM_CXEDGE);
  return strip;
}

// With client height 300, total 600, scroll 100 and a strip from 2 to 298, the ratio is 0.5: the
// bottom becomes 149, the offset 50, and the thumb spans 52 to 199.
void CRolloutColumn::UpdateThumb()
{
  const RECT strip = GetStrip();
  m_thumb = strip;
  // Everything fits, so the thumb fills the strip. This also keeps a zero total height out of the
  // division below.
  if (m_clientHeight >= m_totalHeight) {
    const int cyEdge = ::GetSystemMetrics(SM_CYEDGE);
    m_thumb.top += cyEdge;
    m_thumb.bottom -= cyEdge;
    return;
  }
  const float ratio = static_cast<float>(m_clientHeight) / static_cast<float>(m_totalHeight);
  m_thumb.bottom = static_cast<int>(static_cast<float>(strip.bottom) * ratio);
  const int offset = static_cast<int>(static_cast<float>(m_scroll) * ratio);
  m_thumb.top += offset;
  m_thumb.bottom += offset;
}

void CRolloutColumn::InvalidateStrip()
{
  if (!m_hwnd)
    return;
  RECT strip = GetStrip();
  ::InvalidateRect(m_hwnd, &strip, FALSE);
  ::UpdateWindow(m_hwnd);
}

// Keeps each rollout's own height and sets only its place and width. With gap 3, scroll 10 and
// heights 20 and 100, the tops land at -7 and 16 and the total is 132. Does nothing while layout
// is disabled or no window is attached.
void CRolloutColumn::Relayout()
{
  if (!m_layoutEnabled || !m_hwnd)
    return;
  // Needed first, because the rollout width is taken from the thumb's left edge.
  UpdateThumb();
  HDWP defer = ::BeginDeferWindowPos(std::max(GetRolloutCount(), 1));
  const int width = m_thumb.left - 8;
  int y = m_gap - m_scroll;
  m_totalHeight = m_gap;
  for (HWND rollout : m_rollouts) {
    const int height = WindowHeight(rollout);
    defer = ::DeferWindowPos(defer, rollout, nullptr, m_gap, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    y += height + m_gap;
    m_totalHeight += height + m_gap;
  }
  ::EndDeferWindowPos(defer);
  m_totalHeight += m_gap;
  // The content became shorter than the window, so it goes back to the top. The second pass has
  // m_scroll at 0 and can't recurse again.
  if (m_scroll != 0 && m_totalHeight < m_clientHeight) {
    m_scroll = 0;
    Relayout();
    return;
  }
  // Repeated because the total height may have changed since the first call.
  UpdateThumb();
  InvalidateStrip();
}

// Only stores the position; the caller must run Relayout on true to move the windows. With total
// 600 and client 400, the limit is 200.
bool CRolloutColumn::ScrollTo(int position)
{
  const int limit = std::max(m_totalHeight - m_clientHeight, 0);
  position = std::clamp(position, 0, limit);
  if (position == m_scroll)
    return false;
  m_scroll = position;
  return true;
}

// Starts a possible drag wherever the press lands; only a press on the strip outside the thumb
// scrolls at once.
void CRolloutColumn::OnPress(POINT point)
{
  ::SetCapture(m_hwnd);
  m_pressX = point.x;
  m_lastY = point.y;
  const bool onThumb = ::PtInRect(&m_thumb, point) != FALSE;
  if (onThumb || point.x < m_thumb.left || point.x >= m_thumb.right || m_clientHeight <= 0)
    return;
  int target = -1;
  if (point.y < m_thumb.top)
    target = point.y;
  else if (point.y >= m_thumb.bottom)
    target = point.y + m_thumb.top - m_thumb.bottom;
  if (target != 0 &&
      ScrollTo(static_cast<int>(static_cast<long long>(target) * m_totalHeight / m_clientHeight)))
    Relayout();
}

void CRolloutColumn::OnDrag(POINT point)
{
  if (m_totalHeight - m_clientHeight < 1 || m_clientHeight <= 0) {
    m_scroll = 0;
    return;
  }
  // The distance is measured from the last move, not from the press.
  int d = point.y - m_lastY;
  if (d == 0)
    return;
  // A press in the content drags the content with the mouse; one in the strip drags the thumb.
  if (m_pressX < m_contentWidth)
    d = -d;
  m_lastY = point.y;
  // With total 600 and client 300, ten pixels down on the thumb scroll forward by 20, and ten down
  // in the content scroll back by 20. The wide product avoids overflow.
  if (ScrollTo(m_scroll + static_cast<int>(static_cast<long long>(d) * m_totalHeight / m_clientHeight)))
    Relayout();
}

void CRolloutColumn::OnWheel(int distance)
{
  if (m_totalHeight - m_clientHeight < 1 || m_clientHeight <= 0) {
    m_scroll = 0;
    return;
  }
  // Turning the wheel away from the user is positive and scrolls towards the top: 120 gives -30,
  // which is -60 with total 600 and client 300. Distances under 4 round to zero and are ignored.
  const int step = -distance / 4;
  if (step == 0)
    return;
  if (ScrollTo(m_scroll + static_cast<int>(static_cast<long long>(step) * m_totalHeight / m_clientHeight)))
    Relayout();
}

// Takes the rectangle by value because it is converted to client coordinates in place.
void CRolloutColumn::OnScrollIntoView(RECT rect)
{
  ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT *>(&rect), 2);
  if (rect.top < 0) {
    // Leaves one gap above: a top at -50 with gap 3 lowers the scroll by 53 and lands at 3.
    m_scroll += rect.top - m_gap;
    Relayout();
  } else if (rect.bottom > m_clientHeight) {
    // Leaves one gap below: a bottom at 350 in a client height of 300 raises the scroll by 53 and
    // lands at 297.
    m_scroll += rect.bottom + m_gap - m_clientHeight;
    Relayout();
  }
}

// Command ids 1 to 3 are the fixed entries, and rollout i gets i + 4. The menu is rebuilt on each
// call, so checks and greyed entries show the current state.
void CRolloutColumn::OnContextMenu(POINT screen)
{
  if (screen.x == -1 && screen.y == -1) {
    // From the keyboard (Shift+F10, the menu key): at the rollout that has the focus, so that
    // "Close Rollout" acts on it, else at the column's corner, never at the screen's corner.
    screen = POINT{0, 0};
    ::ClientToScreen(m_hwnd, &screen);
    const HWND focus = ::GetFocus();
    for (HWND rollout : m_rollouts) {
      if (focus && (rollout == focus || ::IsChild(rollout, focus))) {
        RECT rect{};
        ::GetWindowRect(rollout, &rect);
        screen = POINT{rect.left, rect.top};
        break;
      }
    }
  }
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  HMENU menu = ::CreatePopupMenu();
  if (!menu)
    return;
  ::AppendMenuW(menu, MF_STRING | MF_GRAYED, 1, L"Close Rollout");
  ::AppendMenuW(menu, MF_STRING, 2, L"Close All");
  ::AppendMenuW(menu, MF_STRING, 3, L"Open All");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  HWND under = nullptr;
  for (int i = 0; i < GetRolloutCount(); ++i) {
    HWND rollout = m_rollouts[i];
    wchar_t text[256] = {};
    ::GetWindowTextW(rollout, text, 255);
    UINT flags = MF_STRING;
    if (::SendMessageW(rollout, kIsExpanded, 0, 0) == 1)
      flags |= MF_CHECKED;
    if (!::IsWindowEnabled(rollout))
      flags |= MF_GRAYED;
    ::AppendMenuW(menu, flags, static_cast<UINT_PTR>(i + 4), text);
    RECT rect{};
    ::GetWindowRect(rollout, &rect);
    // Finds the rollout under the menu point, the one that "Close Rollout" acts on; without one
    // that entry stays grey.
    if (::PtInRect(&rect, screen)) {
      under = rollout;
      ::EnableMenuItem(menu, 1, MF_BYCOMMAND | MF_ENABLED);
    }
  }
  // The choice comes back as the return value and not as WM_COMMAND; 0 means nothing was chosen.
  const int command = static_cast<int>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                        screen.x, screen.y, 0, m_hwnd, nullptr));
  ::DestroyMenu(menu);
  if (command == 0 || (command == 1 && !under))
    return;
  if (command == 1) {
    ::SendMessageW(under, kToggle, 0, 0);
  } else if (command == 2 || command == 3) {
    for (HWND rollout : m_rollouts)
      ::SendMessageW(rollout, command == 2 ? kCollapse : kExpand, 0, 0);
  } else if (HWND rollout = GetRollout(command - 4)) {
    ::SendMessageW(rollout, kToggle, 0, 0);
  }
  // Opening or closing changes rollout heights, so the stack must be placed again.
  Relayout();
}

void CRolloutColumn::Paint(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hwnd, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  RECT strip = GetStrip();
  ::DrawEdge(dc, &strip, BDR_SUNKENOUTER, BF_RECT);
  // Works on a copy, since m_thumb itself is what OnPress tests against.
  RECT thumb = m_thumb;
  ::InflateRect(&thumb, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
  ::FillRect(dc, &thumb, ::GetSysColorBrush(COLOR_BTNSHADOW));
}

// Returns true when the message is dealt with and result holds the answer; on false the caller
// handles it further.
bool CRolloutColumn::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
  result = 0;
  switch (message) {
  case WM_SIZE:
    m_clientWidth = LOWORD(lParam);
    m_clientHeight = HIWORD(lParam);
    // A taller window could show space past the end, so the scroll is pulled back. With total 600,
    // scroll 300 and a new client height of 400, it becomes 200.
    if (m_totalHeight < m_clientHeight + m_scroll)
      m_scroll = std::max(m_totalHeight - m_clientHeight, 0);
    UpdateThumb();
    InvalidateStrip();
    Relayout();
    return true;
  case WM_ERASEBKGND:
    // Claims the erase, because Paint fills the whole client area and a separate erase would
    // flicker.
    result = 1;
    return true;
  case WM_PAINT:
  case WM_PRINTCLIENT: {
    HDC given = reinterpret_cast<HDC>(wParam);
    PAINTSTRUCT paint{};
    // WM_PRINTCLIENT supplies its own DC; BeginPaint is used for WM_PAINT or when none was given,
    // and is then matched by EndPaint below.
    HDC dc = message == WM_PAINT || !given ? ::BeginPaint(m_hwnd, &paint) : given;
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    {
      // The inner block ends this object's life while dc is still valid, before EndPaint.
      CMemPaintDC memory(dc, client);
      Paint(memory);
    }
    if (dc != given)
      ::EndPaint(m_hwnd, &paint);
    return true;
  }
  case WM_LBUTTONDOWN:
    OnPress(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return true;
  case WM_LBUTTONUP:
    ::ReleaseCapture();
    return true;
  case WM_MOUSEMOVE:
    // Without the capture check, moves from a press that began in another window would scroll the
    // column.
    if (::GetCapture() == m_hwnd && (wParam & MK_LBUTTON))
      OnDrag(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return true;
  case WM_MOUSEWHEEL:
    OnWheel(static_cast<short>(HIWORD(wParam)));
    return true;
  case WM_CONTEXTMENU:
    OnContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return true;
  case WM_SETCURSOR:
    // Over a child window the message is left alone, so rollouts keep their own cursors.
    if (reinterpret_cast<HWND>(wParam) != m_hwnd)
      return false;
    ::SetCursor(m_cursor);
    result = 1;
    return true;
  case WM_USER:
    return true;
  case kRolloutScrollIntoView:
    if (const auto *rect = reinterpret_cast<const RECT *>(lParam))
      OnScrollIntoView(*rect);
    return true;
  case WM_COMMAND: {
    if (HIWORD(wParam) != 0)
      return false;
    HWND from = reinterpret_cast<HWND>(lParam);
    if (std::find(m_rollouts.begin(), m_rollouts.end(), from) == m_rollouts.end())
      return false;
    // Must come before the rectangle is read, so that scrolling uses the rollout's new position.
    // Only a rollout that is now open is brought into view.
    Relayout();
    if (::SendMessageW(from, kIsExpanded, 0, 0) == 1) {
      RECT rect{};
      ::GetWindowRect(from, &rect);
      ::SendMessageW(m_hwnd, kRolloutScrollIntoView, 0, reinterpret_cast<LPARAM>(&rect));
    }
    return true;
  }
  default:
    return false;
  }
}

} // namespace aur::frames
