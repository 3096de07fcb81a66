// X keysyms as the window system knows keys: the virtual-key code of the key on an English
// (US) keyboard, and the character a keysym stands for.
#pragma once

#include "windows.h"

namespace aur::platform::display {

// 0 when the keysym has no key of its own on that keyboard.
UINT VirtualKeyOfKeysym(unsigned long keysym);
// 0 when the keysym is no character (a function key, a modifier).
char32_t CharacterOfKeysym(unsigned long keysym);

} // namespace aur::platform::display
