/*
 * Ties an up-down control to its buddy and puts a procedure before the buddy's own, which sends
 * wheel turns to the parent and passes the rest on.
 */
#include "ui/core/edit_templates.h"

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
  // Done once only: a second pass would store SpinBuddyProc as its own predecessor and recurse
  // without end. The old procedure is stored before the swap, because the new one reads it.
  if (::IsWindow(buddy) &&
      reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(buddy, GWLP_WNDPROC)) != SpinBuddyProc) {
    const LONG_PTR procedure = ::GetWindowLongPtrW(buddy, GWLP_WNDPROC);
    ::SetWindowLongPtrW(buddy, GWLP_USERDATA, procedure);
    ::SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpinBuddyProc));
  }
  return previous;
}

} // namespace aur
