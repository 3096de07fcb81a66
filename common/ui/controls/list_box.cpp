/*
 * Wraps the list box messages in methods that all go through Send, which answers LB_ERR while
 * there is no window. The constructor collects the styles that CreateNativeWindow later passes on,
 * so they must be set before creation. Colour and dialog key requests are answered here or left to
 * the base.
 */
#include "ui/controls/list_box.h"

#include <vector>

CAurListBox::CAurListBox()
{
  SetPreferredWidth(150);
  SetPreferredHeight(100);
  SetClientEdge(true);
  SetTabStop(true);
  SetWantReturn(false);
  SetThemeBackground(false);
  // Without LBS_NOTIFY the control would not report selection changes and double clicks.
  // LBS_NOINTEGRALHEIGHT keeps the given height instead of trimming it to whole lines.
  m_style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
}

CAurListBox::~CAurListBox() = default;

HWND CAurListBox::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, rcDefault, nullptr, m_style, m_exStyle, 0U);
}

LRESULT CAurListBox::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
  return ::IsWindow(m_hWnd) ? ::SendMessageW(m_hWnd, message, wParam, lParam) : LB_ERR;
}

void CAurListBox::ResetContent()
{
  Send(LB_RESETCONTENT);
}

int CAurListBox::AddString(const aur::tstring &text)
{
  return static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CAurListBox::RemoveString(const aur::tstring &text)
{
  // Starting at -1 searches from the top. The match is by prefix, so "Item 1" also finds an "Item
  // 10" that stands above it.
  const auto index =
      static_cast<int>(Send(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
  if (index < 0)
    return index;
  return static_cast<int>(Send(LB_DELETESTRING, static_cast<WPARAM>(index)));
}

int CAurListBox::DeleteString(int index)
{
  return static_cast<int>(Send(LB_DELETESTRING, static_cast<WPARAM>(index)));
}

aur::tstring CAurListBox::GetText(int index)
{
  const auto length = static_cast<int>(Send(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
  // Covers both LB_ERR (-1) for a bad index and an empty item (0).
  if (length + 1 <= 1)
    return aur::tstring();
  // LB_GETTEXT takes no buffer size, so the buffer must hold the reported length plus the
  // terminator.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  buffer.back() = L'\0';
  return aur::tstring(buffer.data());
}

int CAurListBox::GetCount()
{
  return ::IsWindow(m_hWnd) ? static_cast<int>(Send(LB_GETCOUNT)) : 0;
}

int CAurListBox::GetCurSel()
{
  return static_cast<int>(Send(LB_GETCURSEL));
}

int CAurListBox::SetCurSel(int index)
{
  return static_cast<int>(Send(LB_SETCURSEL, static_cast<WPARAM>(index)));
}

LRESULT CAurListBox::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  HBRUSH brush = nullptr;
  if (GetBackgroundBrush(reinterpret_cast<HDC>(wParam), &brush))
    return reinterpret_cast<LRESULT>(brush);
  bHandled = FALSE;
  return 0;
}

LRESULT CAurListBox::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // Claims Enter alone, so Tab and the other dialog keys keep working.
  if (m_wantReturn && wParam == VK_RETURN)
    return DLGC_WANTALLKEYS;
  bHandled = FALSE;
  return 0;
}
