// The progress bar and the track bar: the native controls with the toolkit's sizes.
#include "ui/controls/button.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/track_bar.h"

CAurProgressBar::CAurProgressBar()
{
  SetPreferredWidth(80);
  SetPreferredHeight(::GetSystemMetrics(SM_CYHSCROLL));
}

CAurProgressBar::~CAurProgressBar() = default;

HWND CAurProgressBar::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, rcDefault, nullptr, m_style, m_exStyle, 0U);
}

CAurTrackBar::CAurTrackBar()
{
  m_horizontalAlignment = 0;
  m_verticalAlignment = 2;
  SetPreferredWidth(120);
  SetPreferredHeight(16);
  SetTabStop(true);
  // Set here because CreateNativeWindow passes m_style on when the window is made; a later change
  // to m_style alone would not reach an existing control.
  m_style |= TBS_AUTOTICKS;
}

CAurTrackBar::~CAurTrackBar() = default;

HWND CAurTrackBar::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, rcDefault, nullptr, m_style, m_exStyle, 0U);
}

// Can be called before the window exists: the colour is kept and OnCtlColor reads it at each
// colour request. An unchanged colour costs no repaint.
void CAurTrackBar::SetTextColor(COLORREF colour)
{
  if (colour == m_textColour)
    return;
  m_textColour = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Without a text colour of its own the bar offers just its background brush; when there is none,
// bHandled goes back to FALSE so that the default handling answers.
LRESULT CAurTrackBar::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  if (m_textColour != kNoColour) {
    // Answered here: the default answer would put the system's text colour back.
    HBRUSH brush = AurControlBackground(*this, dc);
    ::SetTextColor(dc, m_textColour);
    return reinterpret_cast<LRESULT>(brush);
  }
  HBRUSH brush = nullptr;
  if (GetBackgroundBrush(dc, &brush))
    return reinterpret_cast<LRESULT>(brush);
  bHandled = FALSE;
  return 0;
}
