/*
 * Adjusts rectangles in screen coordinates so that windows land where the user can see them, and
 * reads the message font. The rectangle functions change their argument in place and leave it
 * untouched when they return false. Fitting moves without resizing, limiting resizes without
 * moving the top left corner, and centring does not look at the screen's edges.
 */
#include "framework/geometry.h"

#include "framework/system.h"

namespace aur {

bool FitRectToVirtualScreen(RECT &rect, int margin)
{
  // The origin can be negative, when a monitor lies left of or above the primary one.
  const LONG left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const LONG top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const LONG right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const LONG bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);

  RECT r{rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin};
  // Right is corrected before left and bottom before top, so a rectangle larger than the screen
  // ends up with its top left corner visible. On a screen from 0 to 1920 with margin 10,
  // 1900..2000 grows to 1890..2010, moves to 1800..1920 and shrinks back to 1810..1910.
  if (r.right > right)
    OffsetRect(&r, right - r.right, 0);
  if (r.left < left)
    OffsetRect(&r, left - r.left, 0);
  if (r.bottom > bottom)
    OffsetRect(&r, 0, bottom - r.bottom);
  if (r.top < top)
    OffsetRect(&r, 0, top - r.top);
  InflateRect(&r, -margin, -margin);
  if (EqualRect(&r, &rect))
    return false;
  rect = r;
  return true;
}

bool FitWindowToVirtualScreen(HWND window)
{
  RECT rect;
  if (!IsWindow(window) || !GetWindowRect(window, &rect))
    return false;
  if (!FitRectToVirtualScreen(rect, 0))
    return false;
  MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  return true;
}

bool LimitRectToMonitor(RECT &rect, HWND window)
{
  if (!IsWindow(window))
    return false;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info))
    return false;
  const LONG workWidth = info.rcWork.right - info.rcWork.left;
  const LONG workHeight = info.rcWork.bottom - info.rcWork.top;
  // On a work area 1920 wide, a width of 2000 becomes 1728, while exactly 1920 stays. The result
  // is true even when nothing was shrunk.
  if (rect.right - rect.left > workWidth)
    rect.right = rect.left + workWidth * 90 / 100;
  if (rect.bottom - rect.top > workHeight)
    rect.bottom = rect.top + workHeight * 90 / 100;
  return true;
}

bool CentreRectOnWindow(HWND window, RECT &rect)
{
  RECT w;
  if (!IsWindow(window) || !GetWindowRect(window, &w))
    return false;
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  rect.left = (w.left + w.right) / 2 - width / 2;
  rect.top = (w.top + w.bottom) / 2 - height / 2;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return true;
}

void GetMessageFont(LOGFONTW &font)
{
  NONCLIENTMETRICSW metrics{};
  // Systems before Vista refuse the structure with its last field.
  metrics.cbSize = IsVistaOrLater() ? sizeof(metrics) : offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
  font = metrics.lfMessageFont;
}

} // namespace aur
