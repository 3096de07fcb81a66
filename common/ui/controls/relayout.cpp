#include "ui/controls/relayout.h"

#include "ui/core/aur_dialog.h"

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
  const DWORD style = static_cast<DWORD>(::GetWindowLongW(root, GWL_STYLE));
  if (style & WS_CHILD)
    return;
  // A dialog the user cannot size is as large as its content needs now: it grows for a longer
  // text and shrinks back after it, instead of keeping an empty band. The floor below then
  // holds already, unless the dialog keeps its size itself.
  IAurDialog *dialog = control->GetDialog();
  if (dialog && dialog->GetHwnd() == root && !(style & WS_THICKFRAME))
    dialog->FitToContent();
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
