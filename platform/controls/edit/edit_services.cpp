// What the edit asks of the rest of the system: the clipboard, a balloon tip pointing at the
// caret, and the window's scroll bars.
#include "edit_control.h"

#include <commctrl.h>

namespace aur::platform::controls::edit {

namespace {

constexpr UINT_PTR kBalloonTool = 1;

} // namespace

void EditControl::Copy()
{
  // A password never leaves the control.
  if (!model.HasSelection() || (passwordChar && !MultiLine()))
    return;
  const std::wstring text = model.SelectedText();
  if (!OpenClipboard(hwnd))
    return;
  EmptyClipboard();
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR))) {
    auto *to = static_cast<WCHAR *>(GlobalLock(block));
    if (to) {
      text.copy(to, text.size());
      to[text.size()] = 0;
      GlobalUnlock(block);
      if (!SetClipboardData(CF_UNICODETEXT, block))
        GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

bool EditControl::ClipboardText(std::wstring &text)
{
  text.clear();
  if (!OpenClipboard(hwnd))
    return false;
  bool found = false;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *from = static_cast<const WCHAR *>(GlobalLock(block))) {
      const size_t units = GlobalSize(block) / sizeof(WCHAR);
      size_t length = 0;
      while (length < units && from[length])
        ++length;
      text.assign(from, length);
      GlobalUnlock(block);
      found = true;
    }
  }
  CloseClipboard();
  return found;
}

void EditControl::ShowBalloon(const std::wstring &title, const std::wstring &text, int icon)
{
  HideBalloon();
  balloon = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd, nullptr,
                            nullptr, nullptr);
  if (!balloon)
    return;
  SendMessageW(balloon, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_TRACK;
  tool.hwnd = hwnd;
  tool.uId = kBalloonTool;
  tool.lpszText = const_cast<LPWSTR>(text.c_str());
  SendMessageW(balloon, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(balloon, TTM_SETMAXTIPWIDTH, 0, 300);
  if (!title.empty())
    SendMessageW(balloon, TTM_SETTITLEW, static_cast<WPARAM>(icon), reinterpret_cast<LPARAM>(title.c_str()));
  // Under the caret, or under the text's start when the caret is out of view.
  POINT at = PositionOf(model.Caret());
  const RECT area = FormatArea();
  at.x = std::clamp<LONG>(at.x, area.left, area.right);
  at.y = std::clamp<LONG>(at.y + lineHeight, area.top, area.bottom);
  ClientToScreen(hwnd, &at);
  SendMessageW(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(balloon, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void EditControl::HideBalloon()
{
  if (!balloon)
    return;
  HWND gone = balloon;
  balloon = nullptr;
  DestroyWindow(gone);
}

void SetWindowScrollBar(HWND hwnd, bool vertical, int maximum, UINT page, int position)
{
#ifdef SIF_RANGE
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // Shown always, disabled while everything fits, as edits do.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = maximum;
  info.nPage = page;
  info.nPos = position;
  SetScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &info, TRUE);
#else
  // This build's window system has no window scroll bars yet; the edit scrolls without one.
  (void)hwnd;
  (void)vertical;
  (void)maximum;
  (void)page;
  (void)position;
#endif
}

} // namespace aur::platform::controls::edit
