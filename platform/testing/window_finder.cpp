/*
 * Collects window handles and keeps those that fit a query. The finders by class, text and id each
 * fill one field of a WindowQuery and go through FindWindowMatching, which takes the first result
 * of FindWindows; Candidates sets the order and Matches does the filtering. An empty result or
 * null means nothing fitted, and no finder waits for a window to appear.
 */
#include "window_finder.h"

#include "platform/kernel/utf.h"

#include <commctrl.h>
#include <iterator>

namespace aur::testing {

namespace {

std::wstring ClassOf(HWND hwnd)
{
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

std::wstring TextOf(HWND hwnd)
{
  // The stored text, so that finding a window never runs window procedures.
  std::wstring text(4096, L'\0');
  // Texts beyond 4095 characters are cut, so a longer one can't be matched exactly.
  text.resize(static_cast<size_t>(InternalGetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A field that is not set is not tested, so an empty query matches every candidate. An empty text
// that is set matches only windows without text.
bool Matches(HWND hwnd, const WindowQuery &query)
{
  if (query.visibleOnly && !IsWindowVisible(hwnd))
    return false;
  if (query.className && aur::platform::CompareNoCase(ClassOf(hwnd), *query.className) != 0)
    return false;
  if (query.text && TextOf(hwnd) != *query.text)
    return false;
  if (query.id && GetDlgCtrlID(hwnd) != *query.id)
    return false;
  return true;
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam)
{
  reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Candidates(HWND root)
{
  std::vector<HWND> windows;
  if (root) {
    // The root itself is not among the candidates, only its descendants at all depths.
    EnumChildWindows(root, Collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
  }
  std::vector<HWND> tops;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&tops));
  // Each top-level window goes in just before its own descendants, which keeps the list depth
  // first.
  for (HWND top : tops) {
    windows.push_back(top);
    EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&windows));
  }
  return windows;
}

} // namespace

std::vector<HWND> FindWindows(const WindowQuery &query, HWND root)
{
  std::vector<HWND> found;
  for (HWND hwnd : Candidates(root))
    if (Matches(hwnd, query))
      found.push_back(hwnd);
  return found;
}

HWND FindWindowMatching(const WindowQuery &query, HWND root)
{
  std::vector<HWND> found = FindWindows(query, root);
  return found.empty() ? nullptr : found.front();
}

HWND FindWindowByClass(const std::wstring &className, HWND root)
{
  WindowQuery query;
  query.className = className;
  return FindWindowMatching(query, root);
}

HWND FindWindowByText(const std::wstring &text, HWND root)
{
  WindowQuery query;
  query.text = text;
  return FindWindowMatching(query, root);
}

HWND FindWindowById(HWND root, int id)
{
  WindowQuery query;
  query.id = id;
  return FindWindowMatching(query, root);
}

std::wstring ListViewItemText(HWND list, int row, int column)
{
  wchar_t text[1024] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(std::size(text));
  // The row travels in wParam and the column in the item. If nothing is written, the zeroed buffer
  // gives an empty string.
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

} // namespace aur::testing
