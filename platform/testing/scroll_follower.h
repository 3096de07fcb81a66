// What programs do with WM_HSCROLL and WM_VSCROLL, for tests of the scroll bars: the bar's
// position follows each code (a line is 1, a page the bar's page, the thumb its track position).
#pragma once

#include "windows.h"

namespace aur::testing {

// bar is SB_HORZ or SB_VERT of hwnd, or SB_CTL with hwnd the scroll bar control.
inline void FollowScrollCode(HWND hwnd, int bar, int code)
{
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &si);
  int pos = si.nPos;
  switch (code) {
  case SB_LINEUP:
    --pos;
    break;
  case SB_LINEDOWN:
    ++pos;
    break;
  case SB_PAGEUP:
    pos -= static_cast<int>(si.nPage);
    break;
  case SB_PAGEDOWN:
    pos += static_cast<int>(si.nPage);
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    pos = si.nTrackPos;
    break;
  case SB_TOP:
    pos = si.nMin;
    break;
  case SB_BOTTOM:
    pos = si.nMax;
    break;
  default:
    return;
  }
  SetScrollPos(hwnd, bar, pos, TRUE);
}

} // namespace aur::testing
