/*
 * Offers a key message to a window and then to its parents until one answers, and turns virtual
 * keys into readable names. Names come from the keyboard layout, with fixed English ones for a few
 * keys, and combinations are put together from two such names. The naming and the message walk
 * share no state.
 */
#include "ui/core/accelerators.h"

#include <fmt/xchar.h>

namespace {

constexpr LPARAM kExtendedKey = 0x01000000;
constexpr LPARAM kDoNotCare = 0x02000000;

const wchar_t *FixedKeyName(UINT key)
{
  switch (key) {
  case VK_BACK:
    return L"Backspace";
  case VK_TAB:
    return L"Tab";
  case VK_RETURN:
    return L"Enter";
  case VK_ESCAPE:
    return L"Esc";
  case VK_SPACE:
    return L"Space";
  case VK_OEM_3:
    return L"Tilde";
  default:
    return nullptr;
  }
}

} // namespace

bool TranslateActionAccelerator(MSG *msg, HWND fallback)
{
  if (!msg)
    return false;
  HWND window = msg->hwnd ? msg->hwnd : fallback;
  while (window) {
    const LRESULT answer =
        SendMessageW(window, WM_AUR_TRANSLATE_ACCELERATOR, 1, reinterpret_cast<LPARAM>(msg));
    // 2 means handled; any other non-zero answer ends the walk unhandled, and 0 passes the key to
    // the parent.
    if (answer == 2)
      return true;
    if (answer != 0)
      return false;
    window = GetParent(window);
  }
  return false;
}

aur::tstring GetKeyName(UINT key)
{
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // The extended form is tried first, so Delete gets its own name and not that of the numeric pad
  // key with the same scan code.
  LPARAM lParam = (static_cast<LPARAM>(scan) << 16) | kExtendedKey | kDoNotCare;
  wchar_t buffer[64] = {};
  int length = GetKeyNameTextW(static_cast<LONG>(lParam), buffer, 64);
  if (length > 0) {
    if (const wchar_t *fixed = FixedKeyName(key))
      return aur::tstring(fixed);
    return aur::tstring(buffer, static_cast<size_t>(length));
  }
  lParam &= ~kExtendedKey;
  length = GetKeyNameTextW(static_cast<LONG>(lParam), buffer, 64);
  if (length > 0)
    return aur::tstring(buffer, static_cast<size_t>(length));
  return aur::tstring();
}

aur::tstring FormatKeyCombination(UINT key, UINT modifier)
{
  // The modifier is one virtual key, not a set of flags; any other value is left out of the text.
  if (modifier == VK_SHIFT || modifier == VK_CONTROL || modifier == VK_MENU)
    return aur::tstring(
        fmt::format(L"{} + {}", std::wstring(GetKeyName(modifier)), std::wstring(GetKeyName(key))));
  return GetKeyName(key);
}
