/*
 * Text given to the edit gets its line ends normalised before the base class receives it, then is
 * measured against the client height to turn WS_VSCROLL on or off. The WM_SIZE handler runs the
 * same measurement, so the bar follows both the text and the size.
 */
#include "ui/controls/static_edit.h"

CAurStaticEdit::CAurStaticEdit()
{
  SetClientEdge(false);
  SetPreferredHeight(60);
  SetLines(3);
  SetMultiLine(true);
  SetReadOnly(true);
  SetTabStop(false);
}

CAurStaticEdit::~CAurStaticEdit() = default;

void CAurStaticEdit::SetEditText(const aur::tstring &text)
{
  aur::tstring lines;
  lines.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone LF gains a CR and a CR LF pair stays: "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
      lines += L'\r';
    lines += text[i];
  }
  CAurEdit::SetEditText(lines);
  UpdateScrollBar();
}

void CAurStaticEdit::UpdateScrollBar()
{
  if (!::IsWindow(m_hWnd))
    return;
  HDC dc = ::GetDC(m_hWnd);
  if (!dc)
    return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HGDIOBJ previous = ::SelectObject(dc, m_font.GetHandle());
  RECT measured = client;
  measured.bottom = measured.top;
  if (::DrawTextW(dc, m_editText.c_str(), -1, &measured, DT_CALCRECT | DT_EDITCONTROL) != 0) {
    const bool fits = measured.bottom - measured.top <= client.bottom - client.top;
    const DWORD style = fits ? (m_style & ~WS_VSCROLL) : (m_style | WS_VSCROLL);
    // Skipping an unchanged style avoids needless frame recalculation.
    if (style != m_style) {
      SetStyle(style);
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(m_hWnd, dc);
}
