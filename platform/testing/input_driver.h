// Mouse and keyboard input for tests, delivered as the display delivers it: to the window
// under the cursor (or holding the capture) and to the focus. Nothing is dispatched here;
// the receiving thread's message loop (or PumpUntilIdle) does that.
#pragma once

#include "windows.h"

#include <initializer_list>
#include <string_view>

namespace aur::testing {

enum class MouseButton
{
  Left,
  Right,
  Middle
};

// The screen position of a point in a window's client area.
POINT ScreenPointOf(HWND hwnd, POINT client);
// The middle of a window's client area, in client coordinates.
POINT ClientCentreOf(HWND hwnd);

void MoveMouseTo(POINT screen);
void MoveMouseTo(HWND hwnd, POINT client);
void PressMouse(MouseButton button, POINT screen);
void ReleaseMouse(MouseButton button, POINT screen);
// Move, press and release at a point of the window's client area.
void Click(HWND hwnd, POINT client, MouseButton button = MouseButton::Left);
void Click(HWND hwnd, MouseButton button = MouseButton::Left);
void DoubleClick(HWND hwnd, POINT client, MouseButton button = MouseButton::Left);
// Turns the wheel over the window by whole notches (positive away from the user).
void TurnWheel(HWND hwnd, POINT client, int notches);

void KeyDown(UINT vk);
void KeyUp(UINT vk);
// Presses the modifiers, then the key, and lets them go in reverse order.
void PressKey(UINT vk, std::initializer_list<UINT> modifiers = {});
// Types text that an English (US) keyboard can type, with Shift where needed; false (and
// nothing typed) when a character has no key.
bool TypeText(std::wstring_view text);

} // namespace aur::testing
