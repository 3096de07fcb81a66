// One monitor covering the virtual screen.
#include "screen.h"
#include "user_lock.h"
#include "window_record.h"

#include <string.h>

namespace {

using namespace aur::platform;
using namespace aur::platform::user;

// A made-up value that is handed out and compared but never followed as a pointer.
const HMONITOR kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));

HMONITOR ForRect(const RECT &rect, DWORD flags)
{
  RECT screen = GetScreenLayout().screen;
  RECT overlap;
  // An empty rectangle counts by its corner.
  RECT probe = rect;
  // IntersectRect finds no overlap with an empty rectangle, so it is widened to one pixel: (10,
  // 10, 10, 10) is tested as (10, 10, 11, 11).
  if (probe.right <= probe.left)
    probe.right = probe.left + 1;
  if (probe.bottom <= probe.top)
    probe.bottom = probe.top + 1;
  if (IntersectRect(&overlap, &probe, &screen))
    return kMonitor;
  // With a single monitor the primary and the nearest are the same, so both flags give the same
  // answer; without them a miss gives null.
  return (flags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) ? kMonitor : nullptr;
}

} // namespace

extern "C" {

HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags)
{
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ForRect(*lprc, dwFlags);
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags)
{
  // Right and bottom edges are exclusive, so this covers exactly the one pixel.
  RECT rect{pt.x, pt.y, pt.x + 1, pt.y + 1};
  return ForRect(rect, dwFlags);
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
  RECT rect{};
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    // A window that does not exist is treated like one that lies off the screen: the flags decide.
    if (!window)
      return (dwFlags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) ? kMonitor : nullptr;
    // A child counts by its top-level window. A minimized one counts by the rectangle it has when
    // restored, not by where it is now.
    window = RootLocked(window);
    rect = (window->style & WS_MINIMIZE) ? window->normalRect : ScreenRectLocked(*window);
  }
  return ForRect(rect, dwFlags);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
  if (hMonitor != kMonitor) {
    SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    return FALSE;
  }
  // The size tells which of the two structures the caller passed, and the device name may be
  // written only into the larger one.
  if (!lpmi || (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ScreenLayout layout = GetScreenLayout();
  lpmi->rcMonitor = layout.screen;
  lpmi->rcWork = layout.work;
  lpmi->dwFlags = MONITORINFOF_PRIMARY;
  if (lpmi->cbSize == sizeof(MONITORINFOEXW))
    wcscpy(reinterpret_cast<LPMONITORINFOEXW>(lpmi)->szDevice, L"\\\\.\\DISPLAY1");
  return TRUE;
}

BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData)
{
  if (!lpfnEnum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT rect = GetScreenLayout().screen;
  // The callback gets the part of the screen inside the clip. A clip that misses the screen is no
  // error: nothing is reported and the answer is TRUE.
  if (lprcClip && !IntersectRect(&rect, &rect, lprcClip))
    return TRUE;
  // The callback's answer is not used, as there is no further monitor it could stop.
  lpfnEnum(kMonitor, hdc, &rect, dwData);
  return TRUE;
}

} // extern "C"
