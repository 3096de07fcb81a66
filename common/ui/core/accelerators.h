// Keyboard shortcuts: the routing of a key message up the window chain to the first window
// whose actions translate it, and the display names of keys.
#pragma once

#include "framework/tstring.h"

#include <windows.h>

#define WM_AUR_TRANSLATE_ACCELERATOR (WM_APP + 20)

// Asks the message's window (the fallback without one), then its ancestors, to translate the
// key through their actions; true when one did.
bool TranslateActionAccelerator(MSG *msg, HWND fallback);

// The system's name of a key; fixed names for Backspace, Tab, Enter, Esc, Space and Tilde.
aur::tstring GetKeyName(UINT key);

// "Modifier + Key" when the modifier is Shift, Ctrl or Alt; else the key's name alone.
aur::tstring FormatKeyCombination(UINT key, UINT modifier);
