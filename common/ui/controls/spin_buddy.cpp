#include "ui/core/edit_templates.h"

#include <algorithm>
#include <commctrl.h>

namespace aur {

LRESULT CALLBACK SpinBuddyProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
  auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (uMsg == WM_MOUSEWHEEL) {
    if (HWND parent = ::GetParent(hWnd))
      return ::SendMessageW(parent, uMsg, wParam, lParam);
    return 0;
  }
  return previous ? ::CallWindowProcW(previous, hWnd, uMsg, wParam, lParam)
                  : ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

HWND SetUpDownBuddy(HWND upDown, HWND buddy)
{
  auto previous =
      reinterpret_cast<HWND>(::SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0));
  if (::IsWindow(buddy) &&
      reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(buddy, GWLP_WNDPROC)) != SpinBuddyProc) {
    const LONG_PTR procedure = ::GetWindowLongPtrW(buddy, GWLP_WNDPROC);
    ::SetWindowLongPtrW(buddy, GWLP_USERDATA, procedure);
    ::SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpinBuddyProc));
  }
  return previous;
}

void PlaceSpinInEdit(HWND upDown, HWND edit, const RECT &rect)
{
  // rect is in the edit's parent, where the up-down is a sibling above the edit.
  const bool sunken = (::GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
  const int border = sunken ? ::GetSystemMetrics(SM_CXEDGE) : 0;
  const int height = std::max<int>(0, rect.bottom - rect.top - 2 * border);
  const int width = std::min<int>(kSpinWidth, std::max<int>(0, rect.right - rect.left - 2 * border));
  HWND above = ::GetWindow(edit, GW_HWNDPREV);
  ::SetWindowPos(upDown, above ? above : HWND_TOP, rect.right - border - width, rect.top + border, width, height,
                 SWP_NOACTIVATE);
  ::SendMessageW(edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width));
  ::InvalidateRect(upDown, nullptr, TRUE);
}

} // namespace aur
