// Mouse and keyboard input as a display delivers it. The window system moves the cursor,
// keeps the asynchronous key state and queues the input for the thread that owns the window
// under the cursor, the capture or the focus; that thread turns it into window messages
// (hit-testing, double clicks, mouse activation) when it retrieves it.
#pragma once

#include "thread_queue.h"

namespace aur::platform::user {

POINT CursorPosition();

void InjectMouseMove(POINT screenPoint);
// button: VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1 or VK_XBUTTON2.
void InjectMouseButton(UINT button, bool down, POINT screenPoint);
// delta in WHEEL_DELTA units of 120 per notch.
void InjectMouseWheel(int delta, bool horizontal, POINT screenPoint);
// A key as an English (US) keyboard reports it; Shift, Ctrl and Alt are keys of their own.
void InjectKey(UINT vk, bool down);
// A key pressed or released where no window of ours saw it (in another program): the
// asynchronous key state and every thread's follow, with no message sent.
void ChangeUnseenKey(UINT vk, bool down);

// Whether the cursor is over the window (its client area, or any part with nonClient).
bool IsMouseOverLocked(HWND hwnd, bool nonClient);

// --- Used by message retrieval on the owning thread, without locks.
// Decides the window and the message of a queued event; false when it goes nowhere.
bool ResolveInputEvent(InputEvent &event);
// The event's message is being removed: updates the key state, runs the keyboard and mouse
// hooks and the mouse activation. False when the message is to be dropped.
bool AcceptInputEvent(const InputEvent &event);

// The (US English) scan code of a virtual key, with 0x100 set for an extended key.
UINT ScanCodeOfKey(UINT vk);

} // namespace aur::platform::user
