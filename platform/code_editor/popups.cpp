/*
 * Shows the call tip and the completion list in small windows owned by the editor's window. Show
 * asks the derived class for its size, creates the window and ties it to the object through the
 * window's user data; from then on Proc routes painting and clicks to the derived class. Results
 * go back through the editor, which may destroy the pop-up during that call. Text is measured with
 * the editor's own fonts, so the sizes depend on its styles.
 */
#include "popups.h"

#include "editor.h"
#include "platform/kernel/utf.h"

#include <algorithm>

namespace aur::code_editor {

namespace {

constexpr wchar_t kPopupClass[] = L"AurCodeEditorPopup";
constexpr int kPadding = 3;

int RowHeight(Editor &editor)
{
  HDC hdc = GetDC(editor.Window());
  HGDIOBJ old = SelectObject(hdc, editor.FontOf(STYLE_DEFAULT));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  SelectObject(hdc, old);
  ReleaseDC(editor.Window(), hdc);
  // At least 1, even when the metrics could not be read, because AutoCompletion::Click divides by
  // this height.
  return std::max<int>(1, tm.tmHeight);
}

SIZE TextSize(Editor &editor, int style, const std::wstring &text)
{
  HDC hdc = GetDC(editor.Window());
  HGDIOBJ old = SelectObject(hdc, editor.FontOf(style));
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(hdc, old);
  ReleaseDC(editor.Window(), hdc);
  return size;
}

} // namespace

bool RegisterPopupClass()
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive, and that message is what chooses an item
  // in the completion list.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = Popup::Proc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  return RegisterClassExW(&wc) != 0;
}

void UnregisterPopupClass()
{
  UnregisterClassW(kPopupClass, nullptr);
}

Popup::~Popup()
{
  if (hwnd_) {
    // The derived part is already destroyed here. Clearing the pointer first sends the messages of
    // DestroyWindow to the default handling instead of to virtual methods that no longer exist.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void Popup::Show(int x, int y)
{
  POINT at{x, y};
  ClientToScreen(editor_.Window(), &at);
  const SIZE size = Measure();
  // The 2 added to each side length makes room for the one-pixel border, so the client area keeps
  // the measured size.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, L"",
                          WS_POPUP | WS_BORDER, at.x, at.y, size.cx + 2, size.cy + 2, editor_.Window(),
                          nullptr, nullptr, nullptr);
  if (!hwnd_)
    return;
  // Messages sent during creation find no pointer and get the default handling. It must be set
  // before the window is shown, so that the first paint reaches the object.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
}

LRESULT CALLBACK Popup::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto *popup = reinterpret_cast<Popup *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
  case WM_MOUSEACTIVATE:
    // Together with WS_EX_NOACTIVATE and SW_SHOWNOACTIVATE this leaves the activation with the
    // editor when the pop-up is clicked.
    return MA_NOACTIVATE;
  case WM_PAINT:
    if (popup) {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      popup->Paint(hdc, client);
      EndPaint(hwnd, &ps);
      return 0;
    }
    break;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    if (popup) {
      // The click may end the pop-up: nothing of it is touched afterwards.
      popup->Click({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, message == WM_LBUTTONDBLCLK);
      return 0;
    }
    break;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

CallTip::CallTip(Editor &editor, std::string text) : Popup(editor)
{
  size_t start = 0;
  // The test is <= so that an empty text still gives one empty line, and a text ending in a line
  // feed gives an empty last one.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines_.push_back(aur::platform::Utf8ToUtf16(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
}

SIZE CallTip::Measure()
{
  const int row = RowHeight(editor_);
  int width = 0;
  for (const std::wstring &line : lines_) {
    int w = 0;
    // Adds up the width character by character, as Paint advances, so the two agree; an arrow
    // takes a square cell as wide as the row is high.
    for (wchar_t c : line)
      w += c == 1 || c == 2 ? row : TextSize(editor_, STYLE_CALLTIP, std::wstring(1, c)).cx;
    width = std::max(width, w);
  }
  return {width + 2 * kPadding, static_cast<LONG>(lines_.size()) * row + 2 * kPadding};
}

void CallTip::Paint(HDC hdc, const RECT &client)
{
  Style &style = editor_.StyleOf(STYLE_CALLTIP);
  FillSolid(hdc, client, style.back);
  const int row = RowHeight(editor_);
  HGDIOBJ old = SelectObject(hdc, editor_.FontOf(STYLE_CALLTIP));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, style.fore);
  HBRUSH arrowBrush = CreateSolidBrush(style.fore);
  HGDIOBJ oldBrush = SelectObject(hdc, arrowBrush);
  // Rebuilt on each paint, so Click tests against the arrows as they were last drawn.
  arrows_.clear();
  int y = kPadding;
  for (const std::wstring &line : lines_) {
    int x = kPadding;
    for (wchar_t c : line) {
      // With a row of 16, m is 4 and the up arrow has its corners at (8, 4), (4, 12) and (12, 12)
      // within its cell.
      if (c == 1 || c == 2) {
        // An arrow: a triangle pointing up (1) or down (2).
        const int m = row / 4;
        POINT points[3];
        if (c == 1)
          points[0] = {x + row / 2, y + m}, points[1] = {x + m, y + row - m},
          points[2] = {x + row - m, y + row - m};
        else
          points[0] = {x + m, y + m}, points[1] = {x + row - m, y + m},
          points[2] = {x + row / 2, y + row - m};
        Polygon(hdc, points, 3);
        arrows_.push_back({RECT{x, y, x + row, y + row}, c});
        x += row;
      } else {
        TextOutW(hdc, x, y, &c, 1);
        x += TextSize(editor_, STYLE_CALLTIP, std::wstring(1, c)).cx;
      }
    }
    y += row;
  }
  // The brush has to be out of the device context before it can be deleted.
  SelectObject(hdc, oldBrush);
  DeleteObject(arrowBrush);
  SelectObject(hdc, old);
}

void CallTip::Click(POINT point, bool)
{
  // 0 reports a click outside both kinds of arrow.
  int where = 0;
  for (const auto &[rect, arrow] : arrows_)
    if (PtInRect(&rect, point))
      where = arrow;
  editor_.CallTipClicked(where);
}

AutoCompletion::AutoCompletion(Editor &editor, const std::string &list, char separator, int start)
    : Popup(editor), start_(start)
{
  size_t from = 0;
  while (from <= list.size()) {
    size_t end = list.find(separator, from);
    if (end == std::string::npos)
      end = list.size();
    // Empty entries are dropped, so two separators in a row add no item and an empty list leaves
    // items_ empty.
    if (end > from)
      items_.push_back(list.substr(from, end - from));
    from = end + 1;
  }
}

SIZE AutoCompletion::Measure()
{
  int width = 0;
  for (const std::string &item : items_)
    width = std::max<int>(width, TextSize(editor_, STYLE_DEFAULT, aur::platform::Utf8ToUtf16(item)).cx);
  const int rows = std::min<int>(kRows, static_cast<int>(items_.size()));
  // At most kRows rows are visible, and an empty list still gets the height of one.
  return {width + 2 * kPadding + 8, std::max(1, rows) * RowHeight(editor_)};
}

void AutoCompletion::Paint(HDC hdc, const RECT &client)
{
  FillSolid(hdc, client, GetSysColor(COLOR_WINDOW));
  const int row = RowHeight(editor_);
  HGDIOBJ old = SelectObject(hdc, editor_.FontOf(STYLE_DEFAULT));
  SetBkMode(hdc, TRANSPARENT);
  for (int i = top_; i < static_cast<int>(items_.size()) && i < top_ + kRows; ++i) {
    RECT rect{0, (i - top_) * row, client.right, (i - top_ + 1) * row};
    const bool selected = i == selected_;
    if (selected)
      FillSolid(hdc, rect, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::wstring text = aur::platform::Utf8ToUtf16(items_[i]);
    TextOutW(hdc, kPadding, rect.top, text.c_str(), static_cast<int>(text.size()));
  }
  SelectObject(hdc, old);
}

// Moves the selection and scrolls just far enough to show it. Callers may pass an index out of
// range, since it is clamped: Key relies on this at both ends of the list. With top_ 0, selecting
// item 7 makes top_ 3, so rows 3 to 7 show.
void AutoCompletion::Select(int index)
{
  if (items_.empty())
    return;
  selected_ = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
  if (selected_ < top_)
    top_ = selected_;
  else if (selected_ >= top_ + kRows)
    top_ = selected_ - kRows + 1;
  // There is no window before Show. The background need not be erased, as Paint fills the whole
  // client area.
  if (hwnd_)
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void AutoCompletion::Typed(const std::string &text, int caret)
{
  // With the caret before the list's start there is no prefix to take, and the selection stays.
  if (caret < start_)
    return;
  const std::string prefix = text.substr(start_, caret - start_);
  // Compares bytes, so case matters. An empty prefix selects the first item, and a prefix that
  // begins no item leaves the selection alone.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].compare(0, prefix.size(), prefix) == 0) {
      Select(static_cast<int>(i));
      return;
    }
}

bool AutoCompletion::Key(UINT vk)
{
  switch (vk) {
  case VK_UP:
    Select(selected_ - 1);
    return true;
  case VK_DOWN:
    Select(selected_ + 1);
    return true;
  case VK_PRIOR:
    Select(selected_ - kRows);
    return true;
  case VK_NEXT:
    Select(selected_ + kRows);
    return true;
  case VK_HOME:
    Select(0);
    return true;
  case VK_END:
    Select(static_cast<int>(items_.size()) - 1);
    return true;
  case VK_RETURN:
  case VK_TAB:
    // The list may be gone after this call, so no member is used before returning.
    Choose();
    return true;
  default:
    return false;
  }
}

void AutoCompletion::Choose()
{
  if (items_.empty())
    return;
  // The editor ends this list while taking the item: keep a copy.
  const std::string item = items_[selected_];
  editor_.AutoCompleteChosen(item);
}

void AutoCompletion::Click(POINT point, bool doubleClick)
{
  // With rows of 16, a click at y = 40 falls in visible row 2 and selects item top_ + 2; Select
  // clamps a click below the last item.
  Select(top_ + static_cast<int>(point.y) / RowHeight(editor_));
  if (doubleClick)
    Choose();
}

} // namespace aur::code_editor
