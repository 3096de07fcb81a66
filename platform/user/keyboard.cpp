// Key state, the English (US) layout's key names and characters, and TranslateMessage.
#include "input_injection.h"
#include "input_state.h"
#include "message_post.h"
#include "user_lock.h"

#include <string.h>
#include <wchar.h>

namespace {

using namespace aur::platform;
using namespace aur::platform::user;

struct Punctuation
{
  UINT vk;
  wchar_t plain;
  wchar_t shifted;
};

// These keys have one character plain and another with Shift. VK_OEM_102 types the same pair as
// VK_OEM_5.
const Punctuation kPunctuation[] = {
    {VK_OEM_1, L';', L':'},     {VK_OEM_PLUS, L'=', L'+'},   {VK_OEM_COMMA, L',', L'<'},
    {VK_OEM_MINUS, L'-', L'_'}, {VK_OEM_PERIOD, L'.', L'>'}, {VK_OEM_2, L'/', L'?'},
    {VK_OEM_3, L'`', L'~'},     {VK_OEM_4, L'[', L'{'},      {VK_OEM_5, L'\\', L'|'},
    {VK_OEM_6, L']', L'}'},     {VK_OEM_7, L'\'', L'"'},     {VK_OEM_102, L'\\', L'|'},
};

// Indexed by the digit, so 0 comes first: Shift+0 gives a closing parenthesis and Shift+2 gives @.
const wchar_t kShiftedDigits[] = L")!@#$%^&*(";

// The character a key gives with no modifier, as MAPVK_VK_TO_CHAR reports it.
wchar_t PlainCharacter(UINT vk)
{
  // Virtual keys of letters and digits equal their ASCII codes, so letters come out in upper case.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
    return static_cast<wchar_t>(vk);
  for (const Punctuation &p : kPunctuation)
    if (p.vk == vk)
      return p.plain;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
    return static_cast<wchar_t>(L'0' + (vk - VK_NUMPAD0));
  switch (vk) {
  case VK_SPACE:
    return L' ';
  case VK_RETURN:
    return L'\r';
  case VK_BACK:
    return L'\b';
  case VK_TAB:
    return L'\t';
  case VK_ESCAPE:
    return 0x1B;
  case VK_MULTIPLY:
    return L'*';
  case VK_ADD:
    return L'+';
  case VK_SUBTRACT:
    return L'-';
  case VK_DECIMAL:
    return L'.';
  case VK_DIVIDE:
    return L'/';
  case VK_CANCEL:
    return 0x03;
  default:
    return 0;
  }
}

// The character a key press gives with the modifiers of the key state, or 0.
wchar_t TypedCharacter(UINT vk, const BYTE *keys)
{
  // Bit 0x80 tells whether a modifier is held; bit 0x01 tells whether a lock key is on.
  const bool shift = keys[VK_SHIFT] & 0x80;
  const bool ctrl = keys[VK_CONTROL] & 0x80;
  const bool alt = keys[VK_MENU] & 0x80;
  const bool caps = keys[VK_CAPITAL] & 0x01;
  const bool numLock = keys[VK_NUMLOCK] & 0x01;
  // Ctrl with Alt types nothing, whatever the key.
  if (ctrl && alt)
    return 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+A gives 1 and Ctrl+Z gives 26, regardless of Shift and Caps Lock.
    if (ctrl)
      return static_cast<wchar_t>(vk - 'A' + 1);
    // Shift and Caps Lock cancel out: either one alone gives A, both together give a.
    return static_cast<wchar_t>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    if (ctrl)
      return 0;
    return shift ? kShiftedDigits[vk - '0'] : static_cast<wchar_t>(vk);
  }
  for (const Punctuation &p : kPunctuation) {
    if (p.vk != vk)
      continue;
    // With Ctrl, only the brackets, the backslash keys and Shift+minus give a control character;
    // other punctuation gives none.
    if (ctrl) {
      if (vk == VK_OEM_4)
        return 0x1B;
      if (vk == VK_OEM_5 || vk == VK_OEM_102)
        return 0x1C;
      if (vk == VK_OEM_6)
        return 0x1D;
      if (vk == VK_OEM_MINUS && shift)
        return 0x1F;
      return 0;
    }
    return shift ? p.shifted : p.plain;
  }
  // Without Num Lock, or with Shift held, these keys act as navigation keys and type nothing. The
  // keypad's operators aren't affected and reach the default case below.
  if ((vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_DECIMAL)
    return numLock && !shift ? PlainCharacter(vk) : 0;
  switch (vk) {
  case VK_RETURN:
    return ctrl ? L'\n' : L'\r';
  case VK_BACK:
    return ctrl ? 0x7F : L'\b';
  case VK_TAB:
    return ctrl ? 0 : L'\t';
  default:
    return PlainCharacter(vk);
  }
}

struct KeyName
{
  UINT scan;
  const wchar_t *name;
};

// Keys that print a character, such as letters, have no entry here; GetKeyNameTextW names them by
// that character.
const KeyName kNames[] = {
    {0x01, L"Esc"},       {0x0E, L"Backspace"},   {0x0F, L"Tab"},         {0x1C, L"Enter"}, {0x1D, L"Ctrl"},
    {0x2A, L"Shift"},     {0x36, L"Right Shift"}, {0x37, L"Num *"},       {0x38, L"Alt"},   {0x39, L"Space"},
    {0x3A, L"Caps Lock"}, {0x3B, L"F1"},          {0x3C, L"F2"},          {0x3D, L"F3"},    {0x3E, L"F4"},
    {0x3F, L"F5"},        {0x40, L"F6"},          {0x41, L"F7"},          {0x42, L"F8"},    {0x43, L"F9"},
    {0x44, L"F10"},       {0x45, L"Pause"},       {0x46, L"Scroll Lock"}, {0x47, L"Num 7"}, {0x48, L"Num 8"},
    {0x49, L"Num 9"},     {0x4A, L"Num -"},       {0x4B, L"Num 4"},       {0x4C, L"Num 5"}, {0x4D, L"Num 6"},
    {0x4E, L"Num +"},     {0x4F, L"Num 1"},       {0x50, L"Num 2"},       {0x51, L"Num 3"}, {0x52, L"Num 0"},
    {0x53, L"Num Del"},   {0x54, L"Sys Req"},     {0x57, L"F11"},         {0x58, L"F12"},   {0x64, L"F13"},
    {0x65, L"F14"},       {0x66, L"F15"},         {0x67, L"F16"},         {0x68, L"F17"},   {0x69, L"F18"},
    {0x6A, L"F19"},       {0x6B, L"F20"},         {0x6C, L"F21"},         {0x6D, L"F22"},   {0x6E, L"F23"},
    {0x76, L"F24"},
};

// Kept apart because the low byte repeats: 0x47 is Num 7 in the table above and Home here. The
// 0x100 mark is not part of these codes.
const KeyName kExtendedNames[] = {
    {0x1C, L"Num Enter"}, {0x1D, L"Right Ctrl"},   {0x35, L"Num /"},         {0x37, L"Prnt Scrn"},
    {0x38, L"Right Alt"}, {0x45, L"Num Lock"},     {0x46, L"Break"},         {0x47, L"Home"},
    {0x48, L"Up"},        {0x49, L"Page Up"},      {0x4B, L"Left"},          {0x4D, L"Right"},
    {0x4F, L"End"},       {0x50, L"Down"},         {0x51, L"Page Down"},     {0x52, L"Insert"},
    {0x53, L"Delete"},    {0x5B, L"Left Windows"}, {0x5C, L"Right Windows"}, {0x5D, L"Application"},
};

const wchar_t *Lookup(const KeyName *names, size_t count, UINT scan)
{
  for (size_t i = 0; i < count; ++i)
    if (names[i].scan == scan)
      return names[i].name;
  return nullptr;
}

// The virtual key of a scan code (0x100 for extended); left and right keys apart.
UINT KeyOfScan(UINT scan)
{
  // Searches ScanCodeOfKey backwards, so when several keys share a scan code the lowest virtual
  // key wins. The combined modifiers are skipped because they come before their left and right
  // keys and could hide the side.
  for (UINT vk = 1; vk < 256; ++vk) {
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
      continue;
    if (ScanCodeOfKey(vk) == scan)
      return vk;
  }
  return 0;
}

UINT Generic(UINT vk)
{
  switch (vk) {
  case VK_LSHIFT:
  case VK_RSHIFT:
    return VK_SHIFT;
  case VK_LCONTROL:
  case VK_RCONTROL:
    return VK_CONTROL;
  case VK_LMENU:
  case VK_RMENU:
    return VK_MENU;
  default:
    return vk;
  }
}

} // namespace

extern "C" {

SHORT WINAPI GetKeyState(int nVirtKey)
{
  if (nVirtKey < 0 || nVirtKey > 255)
    return 0;
  UserGuard guard(UserLock());
  const BYTE state = CurrentInputStateLocked().keys[nVirtKey];
  // A held key gives a negative SHORT, so callers may test for less than zero: 0x81 becomes
  // 0xFF81, while 0x01 stays 1.
  return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

// Reads the state kept by injection, not the thread's own, so it can run ahead of the messages the
// thread has retrieved. Only the down bit is reported.
SHORT WINAPI GetAsyncKeyState(int vKey)
{
  if (vKey < 0 || vKey > 255)
    return 0;
  UserGuard guard(UserLock());
  return static_cast<SHORT>((AsyncKeysLocked()[vKey] & 0x80) ? 0x8000 : 0);
}

// The caller's buffer must hold 256 bytes, one for each virtual key.
BOOL WINAPI GetKeyboardState(PBYTE lpKeyState)
{
  if (!lpKeyState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  memcpy(lpKeyState, CurrentInputStateLocked().keys, 256);
  return TRUE;
}

BOOL WINAPI SetKeyboardState(LPBYTE lpKeyState)
{
  if (!lpKeyState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  // Threads joined to this one see the new keys too; the asynchronous state is untouched.
  memcpy(CurrentInputStateLocked().keys, lpKeyState, 256);
  return TRUE;
}

UINT WINAPI MapVirtualKeyW(UINT uCode, UINT uMapType)
{
  switch (uMapType) {
  case MAPVK_VK_TO_VSC:
    return ScanCodeOfKey(uCode) & 0xFF;
  case MAPVK_VK_TO_VSC_EX: {
    const UINT scan = ScanCodeOfKey(uCode);
    // An extended key gets the 0xE0 prefix in place of the 0x100 mark, so 0x14B becomes 0xE04B.
    return (scan & 0x100) ? 0xE000 | (scan & 0xFF) : scan;
  }
  case MAPVK_VSC_TO_VK:
    // Any prefix is cut off, and left and right modifiers are folded into the combined key.
    return Generic(KeyOfScan(uCode & 0xFF));
  case MAPVK_VSC_TO_VK_EX: {
    const bool extended = (uCode & 0xFF00) == 0xE000;
    UINT vk = KeyOfScan((uCode & 0xFF) | (extended ? 0x100 : 0));
    // If no key has the extended code, the plain code is tried before giving up with 0.
    return vk ? vk : KeyOfScan(uCode & 0xFF);
  }
  case MAPVK_VK_TO_CHAR:
    return PlainCharacter(uCode);
  default:
    return 0;
  }
}

int WINAPI GetKeyNameTextW(LONG lParam, LPWSTR lpString, int cchSize)
{
  if (!lpString || cchSize <= 0)
    return 0;
  lpString[0] = 0;
  // Takes the lParam of a key message: 0x01470000 has scan code 0x47 and the extended bit, giving
  // Home; without that bit it gives Num 7.
  const UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
  const bool extended = (lParam & (1 << 24)) != 0;
  const bool sidesAlike = (lParam & (1 << 25)) != 0;
  const wchar_t *name = nullptr;
  wchar_t character[2] = {0, 0};
  if (extended) {
    // Bit 25 asks for a name without the side, so Right Ctrl becomes Ctrl.
    if (sidesAlike && scan == 0x1D)
      name = L"Ctrl";
    else if (sidesAlike && scan == 0x38)
      name = L"Alt";
    else
      name = Lookup(kExtendedNames, sizeof(kExtendedNames) / sizeof(kExtendedNames[0]), scan);
  } else {
    if (sidesAlike && scan == 0x36)
      name = L"Shift";
    else
      name = Lookup(kNames, sizeof(kNames) / sizeof(kNames[0]), scan);
    if (!name) {
      const wchar_t c = PlainCharacter(KeyOfScan(scan));
      // Control characters and the space can't serve as a name, so such keys end with a result of
      // 0.
      if (c > L' ') {
        character[0] = c;
        name = character;
      }
    }
  }
  if (!name)
    return 0;
  // Room is kept for the terminator: with a cchSize of 4, Page Up is cut to Pag and 3 is returned.
  // The earlier check on cchSize keeps the subtraction from going negative.
  const size_t count = std::min(wcslen(name), static_cast<size_t>(cchSize - 1));
  wmemcpy(lpString, name, count);
  lpString[count] = 0;
  return static_cast<int>(count);
}

// Posts the character as a message of its own, so it arrives through the queue instead of being
// handled here. The result is TRUE for any of the four key messages, even a release or a key that
// types nothing.
BOOL WINAPI TranslateMessage(const MSG *lpMsg)
{
  if (!lpMsg)
    return FALSE;
  const UINT message = lpMsg->message;
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && message != WM_KEYUP && message != WM_SYSKEYUP)
    return FALSE;
  if (message == WM_KEYUP || message == WM_SYSKEYUP)
    return TRUE;
  BYTE keys[256];
  {
    UserGuard guard(UserLock());
    // A copy is taken so that the lock is already released when the character is posted.
    memcpy(keys, CurrentInputStateLocked().keys, sizeof(keys));
  }
  const wchar_t c = TypedCharacter(static_cast<UINT>(lpMsg->wParam), keys);
  // The character message carries the key's lParam, with its repeat count and scan code.
  if (c)
    PostWindowMessage(lpMsg->hwnd, message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, lpMsg->lParam);
  return TRUE;
}

} // extern "C"
