// X keysyms to the keys and characters of the window system.
#include "platform/display/keysym_map.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using aur::platform::display::CharacterOfKeysym;
using aur::platform::display::VirtualKeyOfKeysym;

// Covers both ends of the letter, digit, function-key and keypad runs, where an error of one in a
// bound would show, and many entries of the table of single keys.
TEST(KeysymMap, KeysOfAnEnglishKeyboard)
{
  struct Case
  {
    unsigned long keysym;
    UINT vk;
  };
  // The last rows expect 0. XK_plus and XK_exclam need Shift on a US keyboard, so they have no key
  // of their own, although the characters '=' and '1' on the same keys do.
  const Case cases[] = {
      {XK_a, 'A'},
      {XK_z, 'Z'},
      {XK_Q, 'Q'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_F1, VK_F1},
      {XK_F12, VK_F12},
      {XK_F24, VK_F24},
      {XK_Left, VK_LEFT},
      {XK_Down, VK_DOWN},
      {XK_Home, VK_HOME},
      {XK_End, VK_END},
      {XK_Prior, VK_PRIOR},
      {XK_Next, VK_NEXT},
      {XK_Insert, VK_INSERT},
      {XK_Delete, VK_DELETE},
      {XK_Tab, VK_TAB},
      {XK_ISO_Left_Tab, VK_TAB},
      {XK_Return, VK_RETURN},
      {XK_Escape, VK_ESCAPE},
      {XK_BackSpace, VK_BACK},
      {XK_space, VK_SPACE},
      {XK_Shift_L, VK_LSHIFT},
      {XK_Shift_R, VK_RSHIFT},
      {XK_Control_L, VK_LCONTROL},
      {XK_Control_R, VK_RCONTROL},
      {XK_Alt_L, VK_LMENU},
      {XK_Alt_R, VK_RMENU},
      {XK_semicolon, VK_OEM_1},
      {XK_equal, VK_OEM_PLUS},
      {XK_comma, VK_OEM_COMMA},
      {XK_minus, VK_OEM_MINUS},
      {XK_period, VK_OEM_PERIOD},
      {XK_slash, VK_OEM_2},
      {XK_grave, VK_OEM_3},
      {XK_bracketleft, VK_OEM_4},
      {XK_backslash, VK_OEM_5},
      {XK_bracketright, VK_OEM_6},
      {XK_apostrophe, VK_OEM_7},
      {XK_KP_0, VK_NUMPAD0},
      {XK_KP_9, VK_NUMPAD9},
      {XK_KP_Add, VK_ADD},
      {XK_KP_Subtract, VK_SUBTRACT},
      {XK_KP_Multiply, VK_MULTIPLY},
      {XK_KP_Divide, VK_DIVIDE},
      {XK_KP_Decimal, VK_DECIMAL},
      {XK_KP_Enter, VK_RETURN},
      {XK_KP_Home, VK_HOME},
      {XK_KP_Delete, VK_DELETE},
      // Characters that are no key of their own there.
      {XK_exclam, 0},
      {XK_plus, 0},
      {XK_eacute, 0},
      {XK_EuroSign, 0},
      {XK_VoidSymbol, 0},
  };
  // The keysym is printed in hex on a failure, because the values alone do not tell which row went
  // wrong.
  for (const Case &c : cases)
    EXPECT_EQ(c.vk, VirtualKeyOfKeysym(c.keysym)) << std::hex << c.keysym;
}

// The rows sit at the edges of the ranges: '~' is the last of the ASCII part and U+00FF the last
// of Latin-1. The euro takes its separate path, and 0x0101F600 shows that a character beyond 16
// bits comes through whole.
TEST(KeysymMap, CharactersOfKeysyms)
{
  struct Case
  {
    unsigned long keysym;
    char32_t character;
  };
  // 0x01110000 would be U+110000, one past the last code point, so it must give 0 and not a number
  // that is no character.
  const Case cases[] = {
      {XK_a, U'a'},
      {XK_A, U'A'},
      {XK_exclam, U'!'},
      {XK_asciitilde, U'~'},
      {XK_eacute, U'\u00e9'},
      {XK_ydiaeresis, U'\u00ff'},
      {XK_EuroSign, U'\u20ac'},
      {0x01000439, U'\u0439'},
      {0x0101F600, U'\U0001F600'},
      // Not characters: function keys, modifiers, surrogates, beyond Unicode.
      {XK_F1, 0},
      {XK_Shift_L, 0},
      {0x0100D800, 0},
      {0x01110000, 0},
  };
  // Both sides are compared as plain integers, so a failure shows code points as numbers.
  for (const Case &c : cases)
    EXPECT_EQ(static_cast<uint32_t>(c.character), static_cast<uint32_t>(CharacterOfKeysym(c.keysym)))
        << std::hex << c.keysym;
}

} // namespace
