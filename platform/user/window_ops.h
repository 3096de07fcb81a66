// Operations on windows that several parts of the window system share. Each runs on the
// calling thread and sends its messages from there; the public functions move the work to
// the window's own thread first where Windows would.
#pragma once

#include "windows.h"

namespace aur::platform::user {

// Extra WM_WINDOWPOSCHANGED flags (as on Windows) telling DefWindowProcW that the client area
// kept its size or place, so that it sends WM_SIZE and WM_MOVE only for what changed.
constexpr UINT kSwpNoClientSize = 0x0800;
constexpr UINT kSwpNoClientMove = 0x1000;
// Internal: a change of the minimised or maximised state, which always reports WM_SIZE.
constexpr UINT kSwpStateChanged = 0x8000;

bool SetWindowPosOnThread(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool ShowWindowOnThread(HWND hwnd, int command);
// The window's min/max information: the defaults, as its WM_GETMINMAXINFO left them.
MINMAXINFO QueryMinMaxInfo(HWND hwnd);

// Makes a top-level window the active one of its input state (null: none) with the
// deactivation and activation messages; false when a hook refused.
bool ActivateWindow(HWND hwnd, bool byMouse);
// Moves the focus with WM_KILLFOCUS and WM_SETFOCUS, without checks or hooks.
void MoveFocus(HWND hwnd);
// A window that is being hidden, destroyed or disabled gives up the activation and the focus
// it or its descendants hold. A hidden child hands the focus to its parent; a disabled window
// leaves it nowhere, as on Windows.
enum class Leaving
{
  Hidden,
  Destroyed,
  Disabled,
};
void LeaveActivationAndFocus(HWND hwnd, Leaving why);
// Releases the capture when the window or a descendant holds it.
void DropCaptureOf(HWND hwnd);
// WM_PARENTNOTIFY of a child's creation or destruction (event) to each ancestor, up to the
// first window that is not a child or asks not to hear.
void NotifyParentsOf(HWND hwnd, UINT event);

// Paint state (lock held): marks part of the window's client area (null: all of it) as
// needing paint, or as painted.
struct WindowRecord;
void InvalidateLocked(WindowRecord &window, const RECT *clientRect, bool erase, bool frame);
void ValidateLocked(WindowRecord &window, const RECT *clientRect);

} // namespace aur::platform::user
