// The mouse capture and mouse-leave tracking.
#include "input_injection.h"
#include "input_state.h"
#include "presenter.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"

namespace aur::platform::user {

void DropCaptureOf(HWND hwnd)
{
  HWND captured = nullptr;
  {
    UserGuard guard(UserLock());
    InputState *state = InputStateOfWindowLocked(hwnd);
    WindowRecord *window = FindWindowLocked(hwnd);
    WindowRecord *capture = state ? FindWindowLocked(state->capture) : nullptr;
    if (!capture || !window || !(capture == window || IsDescendantLocked(window, capture)))
      return;
    captured = state->capture;
    // Cleared before the message goes out, so the handler no longer finds the old capture. The
    // message is sent after the lock is released, since a window procedure may call back into the
    // window system.
    state->capture = nullptr;
  }
  SendToWindow(captured, WM_CAPTURECHANGED, 0, 0);
  NotifyPresenter([](IPresenter &presenter) { presenter.CaptureChanged(nullptr); });
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

HWND WINAPI SetCapture(HWND hWnd)
{
  HWND previous = nullptr;
  {
    UserGuard guard(UserLock());
    InputState &state = CurrentInputStateLocked();
    // A window outside the caller's input state is refused and the capture stays as it was. A null
    // hWnd passes and clears the capture.
    if (hWnd && !WindowOfInputStateLocked(hWnd, state))
      return nullptr;
    // A recorded handle whose window no longer exists counts as no capture, so it is neither
    // returned nor sent a message.
    previous = FindWindowLocked(state.capture) ? state.capture : nullptr;
    state.capture = hWnd;
    // Guarded by the lock above. It grows with each accepted call, even for the same window, so a
    // capture taken anew can be told from one that was kept.
    static unsigned long long serial = 0;
    state.captureSerial = ++serial;
  }
  // lParam names the window that gains the capture. Setting the same window again sends nothing.
  if (previous && previous != hWnd)
    SendToWindow(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  NotifyPresenter([&](IPresenter &presenter) { presenter.CaptureChanged(hWnd); });
  return previous;
}

BOOL WINAPI ReleaseCapture(void)
{
  HWND previous = nullptr;
  {
    UserGuard guard(UserLock());
    InputState &state = CurrentInputStateLocked();
    previous = FindWindowLocked(state.capture) ? state.capture : nullptr;
    state.capture = nullptr;
  }
  // Without a live captured window there is no message and no word to the presenter, yet the call
  // still succeeds.
  if (previous) {
    SendToWindow(previous, WM_CAPTURECHANGED, 0, 0);
    NotifyPresenter([](IPresenter &presenter) { presenter.CaptureChanged(nullptr); });
  }
  return TRUE;
}

HWND WINAPI GetCapture(void)
{
  return CurrentInputWindow(&InputState::capture);
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint)
{
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpPoint = CursorPosition();
  return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y)
{
  InjectMouseMove(POINT{X, Y});
  return TRUE;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack)
{
  if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TRACKMOUSEEVENT &track = *lpEventTrack;
  HWND leaveNow = nullptr;
  UINT leaveMessage = WM_MOUSELEAVE;
  {
    UserGuard guard(UserLock());
    InputState &state = CurrentInputStateLocked();
    // Answered before hwndTrack is checked, because a query fills that field in and does not read
    // it.
    if (track.dwFlags & TME_QUERY) {
      track.dwFlags = state.trackFlags;
      track.hwndTrack = state.trackWindow;
      track.dwHoverTime = HOVER_DEFAULT;
      return TRUE;
    }
    if (!CheckWindowLocked(track.hwndTrack))
      return FALSE;
    if (track.dwFlags & TME_CANCEL) {
      // A cancel for a window other than the tracked one leaves the tracking alone. Once neither
      // leave nor hover is asked for, the window is forgotten.
      if (state.trackWindow == track.hwndTrack)
        state.trackFlags &= ~(track.dwFlags & (TME_LEAVE | TME_HOVER));
      if (!(state.trackFlags & (TME_LEAVE | TME_HOVER)))
        state.trackWindow = nullptr;
      return TRUE;
    }
    if (!(track.dwFlags & TME_LEAVE))
      return TRUE; // hover tracking is not generated
    const bool nonClient = (track.dwFlags & TME_NONCLIENT) != 0;
    // As on Windows, a request for a window the mouse is not over is answered at once.
    if (!IsMouseOverLocked(track.hwndTrack, nonClient)) {
      leaveNow = track.hwndTrack;
      leaveMessage = nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
    } else {
      // An input state tracks one window at a time, so this replaces an earlier request.
      state.trackWindow = track.hwndTrack;
      state.trackFlags = TME_LEAVE | (nonClient ? TME_NONCLIENT : 0);
    }
  }
  // Posted after the lock is released, so the leave message reaches the window through its queue
  // and not inside this call.
  if (leaveNow)
    PostMessageW(leaveNow, leaveMessage, 0, 0);
  return TRUE;
}

} // extern "C"
