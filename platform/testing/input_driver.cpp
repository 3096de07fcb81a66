/*
 * Turns test actions such as clicks, wheel turns, key presses and typed text into injected mouse
 * and keyboard events. Mouse functions that take a window convert its client point to screen
 * coordinates first, because the injection calls are given screen points. Typed text is translated
 * into key strokes by StrokeOf and then sent through PressKey. The events go out in the order of
 * the calls, and nothing here waits for a window to handle them.
 */
#include "input_driver.h"

#include "platform/user/input_injection.h"

#include <vector>

namespace aur::testing {

namespace {

using namespace aur::platform::user;

UINT ButtonKey(MouseButton button)
{
  switch (button) {
  case MouseButton::Right:
    return VK_RBUTTON;
  case MouseButton::Middle:
    return VK_MBUTTON;
  default:
    return VK_LBUTTON;
  }
}

struct Stroke
{
  UINT vk;
  bool shift;
};

// Finds the key and Shift state that give a character on a US keyboard. Returns false for a
// character without such a key, such as an accented letter.
bool StrokeOf(wchar_t c, Stroke &stroke)
{
  // The position in the string is the digit that shares the key: '$' is at index 4, so it becomes
  // Shift and the key '4'.
  static const wchar_t kShiftedDigits[] = L")!@#$%^&*(";
  struct Punctuation
  {
    UINT vk;
    wchar_t plain;
    wchar_t shifted;
  };
  static const Punctuation kPunctuation[] = {
      {VK_OEM_1, L';', L':'},     {VK_OEM_PLUS, L'=', L'+'},   {VK_OEM_COMMA, L',', L'<'},
      {VK_OEM_MINUS, L'-', L'_'}, {VK_OEM_PERIOD, L'.', L'>'}, {VK_OEM_2, L'/', L'?'},
      {VK_OEM_3, L'`', L'~'},     {VK_OEM_4, L'[', L'{'},      {VK_OEM_5, L'\\', L'|'},
      {VK_OEM_6, L']', L'}'},     {VK_OEM_7, L'\'', L'"'},
  };
  if (c >= L'a' && c <= L'z') {
    // Virtual key codes of letters equal the capital letters, so 'c' becomes 'C' without Shift.
    stroke = {static_cast<UINT>(c - L'a' + 'A'), false};
    return true;
  }
  if (c >= L'A' && c <= L'Z') {
    stroke = {static_cast<UINT>(c), true};
    return true;
  }
  if (c >= L'0' && c <= L'9') {
    stroke = {static_cast<UINT>(c), false};
    return true;
  }
  for (int i = 0; i < 10; ++i) {
    if (kShiftedDigits[i] == c) {
      stroke = {static_cast<UINT>('0' + i), true};
      return true;
    }
  }
  for (const Punctuation &p : kPunctuation) {
    if (p.plain == c || p.shifted == c) {
      stroke = {p.vk, p.shifted == c};
      return true;
    }
  }
  switch (c) {
  case L' ':
    stroke = {VK_SPACE, false};
    return true;
  case L'\t':
    stroke = {VK_TAB, false};
    return true;
  case L'\r':
  case L'\n':
    stroke = {VK_RETURN, false};
    return true;
  case L'\b':
    stroke = {VK_BACK, false};
    return true;
  default:
    return false;
  }
}

} // namespace

POINT ScreenPointOf(HWND hwnd, POINT client)
{
  ClientToScreen(hwnd, &client);
  return client;
}

POINT ClientCentreOf(HWND hwnd)
{
  RECT rect{};
  GetClientRect(hwnd, &rect);
  // A client rectangle starts at 0, 0, so half of right and bottom is the centre.
  return POINT{rect.right / 2, rect.bottom / 2};
}

void MoveMouseTo(POINT screen)
{
  InjectMouseMove(screen);
}

void MoveMouseTo(HWND hwnd, POINT client)
{
  InjectMouseMove(ScreenPointOf(hwnd, client));
}

void PressMouse(MouseButton button, POINT screen)
{
  InjectMouseButton(ButtonKey(button), true, screen);
}

void ReleaseMouse(MouseButton button, POINT screen)
{
  InjectMouseButton(ButtonKey(button), false, screen);
}

void Click(HWND hwnd, POINT client, MouseButton button)
{
  const POINT screen = ScreenPointOf(hwnd, client);
  InjectMouseMove(screen);
  InjectMouseButton(ButtonKey(button), true, screen);
  InjectMouseButton(ButtonKey(button), false, screen);
}

void Click(HWND hwnd, MouseButton button)
{
  Click(hwnd, ClientCentreOf(hwnd), button);
}

void DoubleClick(HWND hwnd, POINT client, MouseButton button)
{
  Click(hwnd, client, button);
  // The second press follows at the same point with no move between, as a double click must stay
  // within a small area and a short time.
  const POINT screen = ScreenPointOf(hwnd, client);
  InjectMouseButton(ButtonKey(button), true, screen);
  InjectMouseButton(ButtonKey(button), false, screen);
}

void TurnWheel(HWND hwnd, POINT client, int notches)
{
  const POINT screen = ScreenPointOf(hwnd, client);
  InjectMouseMove(screen);
  // One notch is WHEEL_DELTA, 120, so 2 notches send 240 and -1 sends -120.
  InjectMouseWheel(notches * WHEEL_DELTA, false, screen);
}

void KeyDown(UINT vk)
{
  InjectKey(vk, true);
}

void KeyUp(UINT vk)
{
  InjectKey(vk, false);
}

void PressKey(UINT vk, std::initializer_list<UINT> modifiers)
{
  for (UINT modifier : modifiers)
    InjectKey(modifier, true);
  InjectKey(vk, true);
  InjectKey(vk, false);
  // Modifiers are released in reverse order, as a hand would do it: Ctrl, Shift down, then Shift,
  // Ctrl up.
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
    InjectKey(*it, false);
}

bool TypeText(std::wstring_view text)
{
  // The whole text is translated before the first key is sent, so a character without a key
  // returns false with nothing typed. An empty text succeeds and sends nothing.
  std::vector<Stroke> strokes;
  for (wchar_t c : text) {
    Stroke stroke{};
    if (!StrokeOf(c, stroke))
      return false;
    strokes.push_back(stroke);
  }
  for (const Stroke &stroke : strokes) {
    if (stroke.shift)
      PressKey(stroke.vk, {VK_SHIFT});
    else
      PressKey(stroke.vk);
  }
  return true;
}

} // namespace aur::testing
