#include "ui/controls/relayout.h"

#include <algorithm>
#include <climits>

namespace aur {

void CPostedRelayout::Post(HWND control)
{
  if (!m_posted && ::PostMessageW(control, kMessage, 0, 0))
    m_posted = true;
}

void CPostedRelayout::Run(IAurWindow *control)
{
  m_posted = false;
  HWND root = nullptr;
  for (IAurWindow *window = control; window; window = window->GetParent())
    if (HWND hwnd = window->GetHwnd())
      root = hwnd;
  RECT client{};
  if (!root || !::GetClientRect(root, &client))
    return;
  ::SendMessageW(root, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
  if (::GetWindowLongW(root, GWL_STYLE) & WS_CHILD)
    return;
  RECT bounds{};
  ::GetWindowRect(root, &bounds);
  const LONG width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  MINMAXINFO limits{};
  limits.ptMaxTrackSize = POINT{INT_MAX, INT_MAX};
  ::SendMessageW(root, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  if (limits.ptMinTrackSize.x > width || limits.ptMinTrackSize.y > height)
    ::SetWindowPos(root, nullptr, 0, 0, std::max(width, limits.ptMinTrackSize.x),
                   std::max(height, limits.ptMinTrackSize.y), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace aur
