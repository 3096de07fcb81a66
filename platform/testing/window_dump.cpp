/*
 * Turns live windows into indented text, for reading when a test goes wrong. DumpWindowTree
 * chooses where to start, Dump walks down from there and writes a parent before its children, and
 * Describe makes the line for one window. A single string is handed down by reference and collects
 * everything.
 */
#include "window_dump.h"

#include <vector>
#include <wchar.h>

namespace aur::testing {

namespace {

std::wstring Describe(HWND hwnd)
{
  wchar_t className[256] = {};
  GetClassNameW(hwnd, className, 256);
  std::wstring text(1024, L'\0');
  // Cuts the buffer to the length copied; a text longer than 1023 characters is shortened. The
  // stored text is read without sending the window a message.
  text.resize(static_cast<size_t>(InternalGetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  if (style & WS_CHILD) {
    // Children are placed relative to their parent's client area.
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    // A child at (110,135) on the screen, in a parent whose client area starts at (100,125), is
    // shown at (10,10).
    OffsetRect(&rect, -origin.x, -origin.y);
  }
  wchar_t line[256];
  swprintf(line, 256, L" id=%d at (%ld,%ld) %ldx%ld style=0x%08X", GetDlgCtrlID(hwnd),
           static_cast<long>(rect.left), static_cast<long>(rect.top),
           static_cast<long>(rect.right - rect.left), static_cast<long>(rect.bottom - rect.top),
           static_cast<unsigned>(style));
  std::wstring result = L"\"" + std::wstring(className) + L"\" \"" + text + L"\"" + line;
  if (style & WS_VISIBLE)
    result += L" visible";
  if (style & WS_DISABLED)
    result += L" disabled";
  if (GetFocus() == hwnd)
    result += L" focus";
  return result;
}

void Dump(HWND hwnd, int depth, std::wstring &out)
{
  out.append(static_cast<size_t>(depth) * 2, L' ');
  out += Describe(hwnd);
  out += L'\n';
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    Dump(child, depth + 1, out);
}

} // namespace

std::wstring DumpWindowTree(HWND root)
{
  std::wstring out;
  if (root) {
    Dump(root, 0, out);
    return out;
  }
  for (HWND top = GetWindow(GetDesktopWindow(), GW_CHILD); top; top = GetWindow(top, GW_HWNDNEXT))
    Dump(top, 0, out);
  // Message-only windows are not among the desktop's children, so they need a walk of their own.
  for (HWND hidden = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); hidden;
       hidden = FindWindowExW(HWND_MESSAGE, hidden, nullptr, nullptr)) {
    out += L"[message-only] ";
    Dump(hidden, 0, out);
  }
  return out;
}

} // namespace aur::testing
