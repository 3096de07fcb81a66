// The dialog item helpers: texts, numbers and checks of a dialog's controls by id.
#include "windows.h"

#include <cwctype>
#include <string>

namespace {

// The number GetDlgItemInt reads: spaces around it, a sign when signed, decimal digits, and
// nothing else; false when the text is no such number or does not fit.
bool ParseItemInt(const std::wstring &text, bool isSigned, UINT &value)
{
  size_t i = 0, n = text.size();
  // A std::wstring is indexed here, so the limits i and n close in on the number from both ends
  // and " 42 " leaves just the two digits.
  while (i < n && std::iswspace(text[i]))
    ++i;
  while (n > i && std::iswspace(text[n - 1]))
    --n;
  bool negative = false;
  if (isSigned && i < n && (text[i] == L'-' || text[i] == L'+')) {
    negative = text[i] == L'-';
    ++i;
  }
  // Blank text and a lone sign both end here; without this test "-" would read as 0.
  if (i == n)
    return false;
  unsigned long long magnitude = 0;
  for (; i < n; ++i) {
    if (text[i] < L'0' || text[i] > L'9')
      return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - L'0');
    // Testing after each digit keeps magnitude within 32 bits before the next multiplication, so
    // the 64-bit product cannot wrap however many digits follow.
    if (magnitude > 0xFFFFFFFFull)
      return false;
  }
  if (isSigned) {
    // The negative side reaches one further: "-2147483648" is taken and stored as 0x80000000,
    // while "2147483648" is refused here but accepted when unsigned.
    if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull)
      return false;
    value =
        static_cast<UINT>(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
  } else {
    value = static_cast<UINT>(magnitude);
  }
  return true;
}

} // namespace

extern "C" {

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
  // The buffer is emptied first, so a missing control leaves an empty string instead of the
  // caller's old contents.
  if (lpString && cchMax > 0)
    lpString[0] = L'\0';
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item)
    return 0;
  return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL *lpTranslated, BOOL bSigned)
{
  // Both failure paths return 0, which is also a valid number, so this flag alone tells them
  // apart.
  if (lpTranslated)
    *lpTranslated = FALSE;
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item)
    return 0;
  // The extra place is for the terminator; the resize to the copied length then drops it, or the
  // parser would meet it as a non-digit.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  UINT value = 0;
  if (!ParseItemInt(text, bSigned != FALSE, value))
    return 0;
  if (lpTranslated)
    *lpTranslated = TRUE;
  return value;
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
  // The same 32 bits give "-1" or "4294967295" for 0xFFFFFFFF, depending on bSigned.
  const std::wstring text =
      bSigned ? std::to_wstring(static_cast<int>(uValue)) : std::to_wstring(static_cast<unsigned>(uValue));
  return SetDlgItemTextW(hDlg, nIDDlgItem, text.c_str());
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item)
    return FALSE;
  SendMessageW(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
  HWND item = GetDlgItem(hDlg, nIDButton);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
  if (!IsWindow(hDlg))
    return FALSE;
  bool found = false;
  for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id < nIDFirstButton || id > nIDLastButton)
      continue;
    // Each child in the range gets a message, so the others are unchecked even when nIDCheckButton
    // matches none of them and the result is FALSE.
    SendMessageW(child, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    found = found || id == nIDCheckButton;
  }
  return found ? TRUE : FALSE;
}

LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

} // extern "C"
