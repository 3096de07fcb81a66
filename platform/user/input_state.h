// The input state that a thread's queue uses, shared by threads joined with
// AttachThreadInput: focus, active window, capture and the key state as of the last input
// message the threads retrieved. Guarded by UserLock().
#pragma once

#include "windows.h"

#include <memory>

namespace aur::platform::user {

class ThreadQueue;
struct WindowRecord;

struct InputState
{
  HWND focus{nullptr};
  HWND active{nullptr};
  HWND capture{nullptr};
  // Orders the captures of all threads: the newest takes input that lands on no window.
  unsigned long long captureSerial{0};
  // A menu loop holds the capture: a display keeps the pointer for it, as for a popup's.
  bool menuLoop{false};
  BYTE keys[256]{};
  // The last button press, for double clicks.
  UINT lastClickMessage{0};
  HWND lastClickWindow{nullptr};
  DWORD lastClickTime{0};
  POINT lastClickPoint{};
  // TrackMouseEvent leave tracking.
  HWND trackWindow{nullptr};
  DWORD trackFlags{0};
  int trackHitTest{0};
};

// The input state of a queue, made on first use (lock held).
InputState &InputStateOfLocked(ThreadQueue &queue);
// The input state of the calling thread (lock held).
InputState &CurrentInputStateLocked();
// The input state of the thread owning a window, or null (lock held).
InputState *InputStateOfWindowLocked(HWND hwnd);
// The window for a call that only threads of the input state may make about it: null, with
// the error set, for a bad handle or a window of another state (lock held).
WindowRecord *WindowOfInputStateLocked(HWND hwnd, const InputState &state);

// One of the calling thread's windows (&InputState::focus, ::active or ::capture) while it
// exists, or null.
HWND CurrentInputWindow(HWND InputState::*which);
// The capture set last by any thread, or null (lock held).
HWND NewestCaptureLocked();

// The key state that input injection keeps for GetAsyncKeyState (lock held).
BYTE *AsyncKeysLocked();
// Applies a key or button change to a key state array, keeping the combined and the left and
// right keys of Shift, Ctrl and Alt in step and toggling on a press.
void ApplyKeyChange(BYTE *keys, UINT vk, bool down);
// A key change applied to the asynchronous key state and to every thread's (lock held).
void ApplyKeyChangeEverywhereLocked(UINT vk, bool down);

// The window that holds the foreground, or null (lock held).
HWND &ForegroundLocked();

// Forgets a window that is going away in every input state (lock held).
void ForgetWindowInInputStates(HWND hwnd);

} // namespace aur::platform::user
