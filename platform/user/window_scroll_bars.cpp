// The scroll-bar functions of the API: window scroll bars here, SB_CTL forwarded to the control
// as its SBM_ message.
#include "window_scroll_bars.h"

#include "send_message.h"
#include "user_lock.h"
#include "window_record.h"

#include <algorithm>
#include <atomic>

namespace aur::platform::user {

namespace {

// Keeps the scroll bars that belong to a window's frame and answers the scroll-bar API for them.
// Range, page, position and arrow state live in the window's scrollBars, while the style bits
// decide whether a bar is there. Setters change the state under the lock, release it, then have
// the frame recalculated if the bits changed and the bar drawn if its look did. For mouse
// tracking, WindowBarTarget links the shared tracking code to one bar.
constexpr DWORD kBarStyle[2] = {WS_HSCROLL, WS_VSCROLL};

// Must hold before a bar number is used as an index: SB_HORZ is 0 and SB_VERT is 1, while SB_CTL
// and SB_BOTH lie beyond the two-element arrays.
bool ValidBar(int bar)
{
  return bar == SB_HORZ || bar == SB_VERT;
}

// Creates the state of both bars at once on first use. GetInfo takes its existence as a sign that
// the window has scroll bars, so code that only looks should not call this.
WindowScrollBars &BarsLocked(WindowRecord &window)
{
  if (!window.scrollBars)
    window.scrollBars = std::make_shared<WindowScrollBars>();
  return *window.scrollBars;
}

// Shows or hides bars by their style bits; the frame is recalculated when that changed them.
void SetBarStyles(HWND hwnd, DWORD add, DWORD remove)
{
  bool changed = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return;
    // A bit in both masks ends up cleared, since removal comes last.
    const DWORD style = (window->style | add) & ~remove;
    changed = style != window->style;
    window->style = style;
    if (add | remove)
      BarsLocked(*window);
  }
  // Place and size stay as they are; SWP_FRAMECHANGED alone makes the client area be calculated
  // again, so that it gives up or regains the room of the bar. The lock is released first because
  // this sends messages.
  if (changed)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Atomic, so that it can be replaced while another thread is repainting. Null means bars are drawn
// through WM_NCPAINT.
std::atomic<ScrollBarPainter> g_barPainter{nullptr};

// Call without the lock, as it may send a message. The fallback's wParam of 1 asks for the whole
// frame, not just this bar.
void RepaintBar(HWND hwnd, int bar)
{
  if (!IsWindowVisible(hwnd))
    return;
  if (ScrollBarPainter painter = g_barPainter.load())
    painter(hwnd, bar);
  else
    SendMessageW(hwnd, WM_NCPAINT, 1, 0);
}

// Leaves out the tracking fields, which Show repaints for itself.
bool SameLook(const ScrollBarState &a, const ScrollBarState &b)
{
  return a.min == b.min && a.max == b.max && a.page == b.page && a.pos == b.pos &&
         a.disabledArrows == b.disabledArrows;
}

// Gives the bar's rectangle relative to the window's top left corner; false when its style bit is
// off. The bar lies just outside the client area: with the window at (100, 50) and a client area
// from (108, 80) to (375, 242), the vertical bar starts at x = 275 and runs from y = 30 to 192.
bool BarRectLocked(const WindowRecord &window, int bar, RECT &out)
{
  if (!(window.style & kBarStyle[bar]))
    return false;
  RECT client = window.client;
  OffsetRect(&client, -window.rect.left, -window.rect.top);
  if (bar == SB_VERT)
    out = RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
  else
    out = RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return true;
}

// Returns the position that Apply reports, or 0 when the window does not exist.
int SetInfo(HWND hwnd, int bar, const SCROLLINFO &info, bool redraw)
{
  DWORD add = 0, remove = 0;
  int pos = 0;
  bool changed = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return 0;
    ScrollBarState &state = BarsLocked(*window).bars[bar];
    const ScrollBarState before = state;
    pos = state.Apply(info);
    // A bar with nothing left to scroll is hidden, or with SIF_DISABLENOSCROLL disabled.
    if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
      // Only a new range or page can show or hide a bar; setting the position alone leaves add and
      // remove at 0, and SetBarStyles then does nothing.
      const bool scrollable = state.Scrollable();
      if (info.fMask & SIF_DISABLENOSCROLL) {
        add = kBarStyle[bar];
        state.disabledArrows = scrollable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
      } else if (scrollable) {
        add = kBarStyle[bar];
        // Only the fully disabled state is undone. A single arrow switched off through
        // EnableScrollBar stays off.
        if (state.disabledArrows == ESB_DISABLE_BOTH)
          state.disabledArrows = ESB_ENABLE_BOTH;
      } else {
        remove = kBarStyle[bar];
      }
    }
    changed = !SameLook(before, state);
  }
  SetBarStyles(hwnd, add, remove);
  // A bar is drawn again only when what it shows changed (a shown or hidden bar repaints
  // with the frame).
  if (redraw && changed)
    RepaintBar(hwnd, bar);
  return pos;
}

bool GetInfo(HWND hwnd, int bar, SCROLLINFO &info)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hwnd);
  if (!window)
    return false;
  // A bar whose style bit is set but which was never given values is still valid and reads as the
  // defaults. The error is for a window with neither state nor bit.
  if (!window->scrollBars && !(window->style & kBarStyle[bar])) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return false;
  }
  BarsLocked(*window).bars[bar].Read(info);
  return true;
}

bool CheckInfo(LPCSCROLLINFO info)
{
  // The shorter size is the structure without its last member, nTrackPos: 24 bytes instead of 28.
  // Unknown mask bits are refused.
  if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int)) ||
      (info->fMask & ~(SIF_ALL | SIF_DISABLENOSCROLL))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Keeps the handle and not the record, because the messages sent during tracking can destroy the
// window. Read and Show look it up again each time.
class WindowBarTarget : public IScrollBarTarget
{
public:
  WindowBarTarget(HWND hwnd, int bar) : m_hwnd(hwnd), m_bar(bar) {}

  // Returns false once the window, its state or the bar's style bit is gone.
  bool Read(ScrollBarState &state, RECT &screenRect, bool &vertical) override
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(m_hwnd);
    if (!window || !window->scrollBars || !BarRectLocked(*window, m_bar, screenRect))
      return false;
    const RECT box = ScreenRectLocked(*window);
    // The rectangle comes relative to the window and is moved to screen coordinates here.
    OffsetRect(&screenRect, box.left, box.top);
    state = window->scrollBars->bars[m_bar];
    vertical = m_bar == SB_VERT;
    return true;
  }

  void Show(const ScrollTracking &tracking, int trackPos) override
  {
    {
      UserGuard guard(UserLock());
      WindowRecord *window = FindWindowLocked(m_hwnd);
      if (!window || !window->scrollBars)
        return;
      window->scrollBars->bars[m_bar].tracking = tracking;
      window->scrollBars->bars[m_bar].trackPos = trackPos;
    }
    RepaintBar(m_hwnd, m_bar);
  }

  void Notify(int code, int pos) override
  {
    // Only the low 16 bits of the position fit: 70000 arrives as 4464. A program with a larger
    // range has to ask GetScrollInfo for the full value.
    SendMessageW(m_hwnd, m_bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
  }

private:
  HWND m_hwnd;
  int m_bar;
};

} // namespace

// The rectangle is relative to the window, not the screen. Unlike GetInfo, this reads defaults
// from a temporary when there is no state, so drawing a bar does not create any.
bool ReadWindowScrollBar(HWND hwnd, int bar, RECT &windowRect, ScrollBarState &state)
{
  if (!ValidBar(bar))
    return false;
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || !BarRectLocked(*window, bar, windowRect))
    return false;
  state = window->scrollBars ? window->scrollBars->bars[bar] : WindowScrollBars().bars[bar];
  return true;
}

void SetScrollBarPainter(ScrollBarPainter painter)
{
  g_barPainter.store(painter);
}

void TrackWindowScrollBar(HWND hwnd, int hitTest, POINT screenPoint)
{
  // Any hit other than HTVSCROLL counts as the horizontal bar.
  const int bar = hitTest == HTVSCROLL ? SB_VERT : SB_HORZ;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return;
    // WindowBarTarget::Read fails without state, so a bar that has only its style bit gets some
    // before tracking starts.
    BarsLocked(*window);
  }
  WindowBarTarget target(hwnd, bar);
  TrackScrollBar(target, hwnd, screenPoint);
}

} // namespace aur::platform::user

using namespace aur::platform::user;

extern "C" {

int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw)
{
  if (nBar == SB_CTL)
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
  if (!ValidBar(nBar) || !CheckInfo(lpsi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return SetInfo(hwnd, nBar, *lpsi, redraw != FALSE);
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi)
{
  if (nBar == SB_CTL)
    return SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)) ? TRUE : FALSE;
  if (!ValidBar(nBar) || !CheckInfo(lpsi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return GetInfo(hwnd, nBar, *lpsi) ? TRUE : FALSE;
}

int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
  if (nBar == SB_CTL)
    return static_cast<int>(SendMessageW(hWnd, SBM_SETPOS, nPos, bRedraw));
  SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, 0, 0};
  if (!ValidBar(nBar) || !GetInfo(hWnd, nBar, info)) {
    // GetInfo has set its own error, which must not be overwritten; only a bad bar number is
    // reported here.
    if (!ValidBar(nBar))
      SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Saved because info is reused for the new value. A previous position of 0 looks the same as a
  // failure.
  const int previous = info.nPos;
  info.nPos = nPos;
  SetInfo(hWnd, nBar, info, bRedraw != FALSE);
  return previous;
}

int WINAPI GetScrollPos(HWND hWnd, int nBar)
{
  if (nBar == SB_CTL)
    return static_cast<int>(SendMessageW(hWnd, SBM_GETPOS, 0, 0));
  SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hWnd, nBar, &info) ? info.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
  if (nBar == SB_CTL)
    return SendMessageW(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, nMinPos, nMaxPos) >= 0;
  // Subtracted in 64 bits, as the span can overflow an int: from -2000000000 to 2000000000 is
  // 4000000000, more than 0x7FFFFFFF, and is refused.
  if (!ValidBar(nBar) || int64_t{nMaxPos} - nMinPos > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Checked here because SetInfo's 0 for a missing window could also be a position.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SCROLLINFO info{sizeof(info), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  SetInfo(hWnd, nBar, info, bRedraw != FALSE);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
  if (!lpMinPos || !lpMaxPos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpMinPos = *lpMaxPos = 0;
  // For a control both pointers travel in the message and the control fills them in. They were
  // zeroed above, so they read 0 if it does not answer.
  if (nBar == SB_CTL) {
    SendMessageW(hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos), reinterpret_cast<LPARAM>(lpMaxPos));
    return TRUE;
  }
  SCROLLINFO info{sizeof(info), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hWnd, nBar, &info))
    return FALSE;
  *lpMinPos = info.nMin;
  *lpMaxPos = info.nMax;
  return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
  if (wBar == SB_CTL)
    return ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE), TRUE;
  DWORD bits = wBar == SB_HORZ   ? WS_HSCROLL
               : wBar == SB_VERT ? WS_VSCROLL
               : wBar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL
                                 : 0;
  if (!bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Changes only whether the bars are there; their range and position are kept for the next time
  // they are shown.
  SetBarStyles(hWnd, bShow ? bits : 0, bShow ? 0 : bits);
  return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows)
{
  if (wSBflags == SB_CTL)
    return SendMessageW(hWnd, SBM_ENABLE_ARROWS, wArrows, 0) ? TRUE : FALSE;
  if ((wSBflags != SB_HORZ && wSBflags != SB_VERT && wSBflags != SB_BOTH) || wArrows > ESB_DISABLE_BOTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool changed = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return FALSE;
    WindowScrollBars &bars = BarsLocked(*window);
    for (int bar : {SB_HORZ, SB_VERT})
      if (wSBflags == SB_BOTH || int(wSBflags) == bar) {
        // Compared before the new value is stored. With SB_BOTH, one differing bar is enough for
        // TRUE, and both are then repainted, after the lock is released.
        changed = changed || bars.bars[bar].disabledArrows != wArrows;
        bars.bars[bar].disabledArrows = wArrows;
      }
  }
  // As on Windows, FALSE says the arrows were in that state already.
  if (changed)
    for (int bar : {SB_HORZ, SB_VERT})
      if (wSBflags == SB_BOTH || int(wSBflags) == bar)
        RepaintBar(hWnd, bar);
  return changed ? TRUE : FALSE;
}

} // extern "C"
