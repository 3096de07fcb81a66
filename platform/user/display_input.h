// What a display needs of the window system beyond injected mouse and key input: a view of
// the top-level windows it shows, text typed without a key of its own, and the activation
// that follows the display's input focus. Called from the display's own thread, no lock held.
#pragma once

#include "windows.h"

#include <functional>
#include <string>
#include <vector>

namespace aur::platform::user {

struct TopLevelView
{
  RECT rect{}; // screen coordinates
  DWORD style{0};
  DWORD exStyle{0};
  bool visible{false};
  HWND owner{nullptr};
  std::wstring text;
  // The icons the window manager shows for the window: its own, else its class's.
  HICON bigIcon{nullptr};
  HICON smallIcon{nullptr};
};

// False when the window is gone, being destroyed or no longer a top-level window.
bool ViewTopLevel(HWND hwnd, TopLevelView &view);
// The top-level windows, the top of the z-order first.
std::vector<HWND> TopLevelsInZOrder();

// A character that no key of the English (US) layout gives (a UTF-16 unit, one call per unit):
// WM_CHAR for the focus window, queued in order with the keys.
void InjectCharacter(wchar_t unit);

// The display gave a top-level window the input focus, or took it to something not ours: the
// window's own thread activates it or leaves no window active.
void ActivateFromDisplay(HWND topLevel);
void DeactivateFromDisplay(HWND topLevel);

// The top-level window of the newest capture of any thread (null for none), and whether a
// menu loop holds that capture.
HWND NewestCaptureTopLevel(bool &menuLoop);

// The display's work area changed: it becomes the screen's, and maximised top-level windows
// are fitted to it again on their own threads.
void WorkAreaChanged(const RECT &work);

// What the display (its window manager or another client) made of a top-level window.
enum class DisplaySizeState
{
  Normal,
  Maximised,
  Minimised,
};
// The window's own thread takes the display's rectangle (screen coordinates; a minimised
// window goes where minimised windows go) and state with the messages a SetWindowPos of the
// program would send, then calls applied there.
void PlaceFromDisplay(HWND topLevel, const RECT &screenRect, DisplaySizeState state,
                      std::function<void()> applied);

} // namespace aur::platform::user
