// CreateWindowExW: the window record, then WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE, WM_SIZE and WM_MOVE, the parent's WM_PARENTNOTIFY, and showing it when it asked
// for WS_VISIBLE.
#include "hooks.h"
#include "missing_piece.h"
#include "platform/kernel/thread_object.h"
#include "presenter.h"
#include "screen.h"
#include "send_message.h"
#include "thread_queue.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"
#include "window_tree.h"

#include <algorithm>

namespace aur::platform::user {

// Destroys a window whose creation failed: from WM_NCCREATE on it gets its WM_NCDESTROY.
void DestroyFailedWindow(HWND hwnd, bool sendMessages);

namespace {

// Overlapped windows that leave their place to the system cascade from the top left.
POINT DefaultPosition()
{
  // The counter is atomic because threads may create windows at the same time. n runs from 0 to 7,
  // so with a step of 30 and a work area starting at 0 the windows land at 30, 60 and so on to
  // 240, then at 30 again.
  static std::atomic<int> next{0};
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  const int n = next++ % 8;
  const RECT work = GetScreenLayout().work;
  return POINT{work.left + step * (n + 1), work.top + step * (n + 1)};
}

// Three quarters of the work area each way, multiplied before dividing to lose less to rounding:
// 1920 by 1040 gives 1440 by 780.
SIZE DefaultSize()
{
  const RECT work = GetScreenLayout().work;
  return SIZE{(work.right - work.left) * 3 / 4, (work.bottom - work.top) * 3 / 4};
}

} // namespace

// Climbs from the window to its ancestors. lParam names the original window at each level, and the
// climb ends at the first window that is gone, is not a child, has WS_EX_NOPARENTNOTIFY or sits
// directly under the desktop or message root.
void NotifyParentsOf(HWND hwnd, UINT event)
{
  HWND child = hwnd;
  for (;;) {
    HWND parent = nullptr;
    WPARAM wParam = 0;
    {
      // The lock covers only the lookup and is released before the send, since the parent's
      // procedure runs arbitrary code. That code may destroy windows, so each round looks its
      // window up again by handle.
      UserGuard guard(UserLock());
      WindowRecord *window = FindWindowLocked(child);
      if (!window || !(window->style & WS_CHILD) || (window->exStyle & WS_EX_NOPARENTNOTIFY) ||
          !window->parent || window->parent->isDesktop || window->parent->isMessageRoot)
        return;
      parent = window->parent->handle;
      wParam = MAKEWPARAM(event, static_cast<WORD>(reinterpret_cast<UINT_PTR>(window->menu)));
    }
    SendToWindow(parent, WM_PARENTNOTIFY, wParam, reinterpret_cast<LPARAM>(hwnd));
    child = parent;
  }
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam)
{
  // HWND_MESSAGE overrides the style bits: such a window counts as neither child nor overlapped,
  // even with WS_CHILD set.
  const bool messageOnly = hWndParent == HWND_MESSAGE;
  const bool child = (dwStyle & WS_CHILD) && !messageOnly;
  const bool overlapped = !(dwStyle & (WS_CHILD | WS_POPUP)) && !messageOnly;
  if (overlapped) {
    dwStyle |= WS_CLIPSIBLINGS | WS_CAPTION;
  }
  // Must follow the step above: WS_CAPTION contains WS_DLGFRAME, so every overlapped window gets
  // the raised edge too.
  if ((dwStyle & (WS_DLGFRAME | WS_THICKFRAME)) || (dwExStyle & WS_EX_DLGMODALFRAME))
    dwExStyle |= WS_EX_WINDOWEDGE;
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();

  // X alone decides: with CW_USEDEFAULT there, the Y passed in is ignored. Windows that are not
  // overlapped go to 0,0 instead of cascading.
  if (overlapped && X == CW_USEDEFAULT) {
    POINT at = DefaultPosition();
    X = at.x;
    Y = at.y;
  } else if (X == CW_USEDEFAULT) {
    X = Y = 0;
  }
  if (overlapped && nWidth == CW_USEDEFAULT) {
    SIZE size = DefaultSize();
    nWidth = size.cx;
    nHeight = size.cy;
  } else if (nWidth == CW_USEDEFAULT) {
    nWidth = nHeight = 0;
  }

  HWND hwnd = nullptr;
  EnsureSystemClasses();
  {
    UserGuard guard(UserLock());
    std::shared_ptr<WindowClass> windowClass = FindClassLocked(lpClassName, hInstance);
    if (!windowClass) {
      if (IsStandardControlClass(lpClassName))
        ReportMissingPiece(WindowSystemPiece::Controls);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    WindowRecord *parent = nullptr;
    HWND owner = nullptr;
    if (messageOnly) {
      parent = &MessageRootLocked();
    } else if (child) {
      if (!hWndParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      parent = CheckWindowLocked(hWndParent);
      if (!parent)
        return nullptr;
    } else {
      parent = &DesktopLocked();
      if (hWndParent) {
        WindowRecord *given = CheckWindowLocked(hWndParent);
        if (!given)
          return nullptr;
        // An owner is a top-level window, so a child given here is replaced by its root; the
        // desktop and the message root count as no owner.
        WindowRecord *root = RootLocked(given);
        owner = root->isDesktop || root->isMessageRoot ? nullptr : root->handle;
      }
    }
    WindowRecord *window = NewWindowLocked();
    window->windowClass = windowClass;
    ++windowClass->windows;
    window->threadId = queue->threadId;
    window->queue = queue;
    window->proc = windowClass->proc;
    // The window stays hidden and in its normal state while the creation messages run. The removed
    // bits survive in dwStyle, which picks the show command at the end.
    window->style = dwStyle & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    window->exStyle = dwExStyle;
    window->instance = hInstance;
    window->menu = hMenu;
    window->owner = owner;
    window->extra.assign(static_cast<size_t>(windowClass->windowExtraBytes), 0);
    // The client area is provisional until WM_NCCALCSIZE has answered.
    window->rect = window->client = window->normalRect = RECT{X, Y, X + nWidth, Y + nHeight};
    // Children join at the bottom, so that the z-order (and with it the tab order) follows
    // creation; top-level windows come to the top.
    LinkChildLocked(parent, window,
                    child || messageOnly          ? HWND_BOTTOM
                    : (dwExStyle & WS_EX_TOPMOST) ? HWND_TOPMOST
                                                  : HWND_TOP);
    hwnd = window->handle;
  }

  CREATESTRUCTW cs{
      lpParam,      hInstance,   hMenu,    hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
      lpWindowName, lpClassName, dwExStyle};
  // A hook may cancel by returning nonzero; no creation message has been sent by then, so the
  // window goes silently. It may also edit cs, from which only position and size are read back.
  if (HasHooks(WH_CBT)) {
    CBT_CREATEWNDW create{&cs, HWND_TOP};
    if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                  reinterpret_cast<LPARAM>(&create))) {
      DestroyFailedWindow(hwnd, false);
      SetLastError(ERROR_CANCELLED);
      return nullptr;
    }
  }
  int width = cs.cx, height = cs.cy;
  if ((dwStyle & WS_THICKFRAME) || overlapped) {
    const MINMAXINFO info = QueryMinMaxInfo(hwnd);
    // std::clamp needs its lower bound not above the upper one, so the maximum wins a conflict:
    // minimum 136 with maximum 100 gives 100.
    width =
        std::clamp<int>(width, std::min(info.ptMinTrackSize.x, info.ptMaxTrackSize.x), info.ptMaxTrackSize.x);
    height = std::clamp<int>(height, std::min(info.ptMinTrackSize.y, info.ptMaxTrackSize.y),
                             info.ptMaxTrackSize.y);
  }
  {
    UserGuard guard(UserLock());
    // Hooks and window procedures may have destroyed the window, so the record is found again by
    // handle after each round of calls.
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return nullptr;
    window->rect = window->client = window->normalRect = RECT{cs.x, cs.y, cs.x + width, cs.y + height};
  }
  // WM_NCCREATE and WM_CREATE must see the limited size, not the requested one.
  cs.cx = width;
  cs.cy = height;
  if (!SendToWindow(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyFailedWindow(hwnd, true);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  // With wParam FALSE, lParam is a plain RECT: the window rectangle goes in and the client
  // rectangle comes out, in the same coordinates.
  RECT client{cs.x, cs.y, cs.x + width, cs.y + height};
  SendToWindow(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return nullptr;
    window->client = client;
  }
  // From here a refusal takes the ordinary DestroyWindow path instead of DestroyFailedWindow.
  if (SendToWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  if (!IsWindow(hwnd))
    return nullptr;
  RECT clientRect{};
  POINT clientOrigin{};
  {
    UserGuard guard(UserLock());
    WindowRecord *window = FindWindowLocked(hwnd);
    if (!window)
      return nullptr;
    // Read afresh, because a WM_CREATE handler may have moved or resized the window.
    clientRect = window->client;
    clientOrigin = POINT{window->client.left, window->client.top};
  }
  SendToWindow(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(clientRect.right - clientRect.left, clientRect.bottom - clientRect.top));
  // The casts keep negative positions within 16 bits: -8 travels as 0xFFF8.
  SendToWindow(hwnd, WM_MOVE, 0,
               MAKELPARAM(static_cast<SHORT>(clientOrigin.x), static_cast<SHORT>(clientOrigin.y)));
  NotifyParentsOf(hwnd, WM_CREATE);
  if (!IsWindow(hwnd))
    return nullptr;
  // The presenter learns of the window before it is first shown below.
  NotifyPresenter([&](IPresenter &presenter) { presenter.WindowCreated(hwnd); });

  if (dwStyle & WS_VISIBLE) {
    int command = SW_SHOW;
    // Minimised wins when both bits are set, and a child asking to be maximised is simply shown.
    if (dwStyle & WS_MINIMIZE)
      command = SW_SHOWMINIMIZED;
    else if ((dwStyle & WS_MAXIMIZE) && !child)
      command = SW_SHOWMAXIMIZED;
    ShowWindowOnThread(hwnd, command);
  }
  // Showing runs window procedures too, so the window may be gone by now.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

} // extern "C"
