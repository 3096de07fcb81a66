/*
 * Draws a push button carrying a colour sample and drives it from raw mouse and keyboard messages,
 * beside a simpler swatch that only paints. The input handlers record a press in m_buttonDown and
 * switch face bits through SetFaceBit, which repaints; the release handlers end the press and call
 * Click. Click hands over to the subscribers or opens the colour dialog, and a chosen colour comes
 * back through SetColor, as does one set by property. Paint serves both WM_PAINT and
 * WM_PRINTCLIENT and opens the theme on demand.
 */
#include "ui/controls/colour_button.h"

#include "ui/core/theme.h"

#include <atldlgs.h>

namespace {

constexpr int kKeyColour = 26;
constexpr int kPushButtonPart = 1; // BP_PUSHBUTTON

// One font for every colour button of the process, made on first use.
HFONT ButtonFont()
{
  // The handle lives as long as the process: callers select it out of their DC again but must not
  // delete it.
  static HFONT font = [] {
    HDC screen = ::GetDC(nullptr);
    LOGFONTW description{};
    // A negative height means character height without internal leading: 8 points at 96 dpi give
    // -MulDiv(8, 96, 72) = -11 pixels.
    description.lfHeight = -::MulDiv(8, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    description.lfCharSet = DEFAULT_CHARSET;
    wcscpy(description.lfFaceName, L"Lucinda");
    ::ReleaseDC(nullptr, screen);
    return ::CreateFontIndirectW(&description);
  }();
  return font;
}

} // namespace

CAurColorButton::CAurColorButton()
{
  SetPreferredWidth(38);
  SetPreferredHeight(23);
  SetTabStop(true);
}

CAurColorButton::~CAurColorButton()
{
  if (m_theme)
    CAurTheme::Instance().CloseThemeData(m_theme);
}

bool CAurColorButton::GetIntProperty(int key, int *value)
{
  // A null pointer is not answered here but passed on to the base.
  if (key == kKeyColour && value) {
    *value = static_cast<int>(m_colour);
    return true;
  }
  return CAurCustom::GetIntProperty(key, value);
}

bool CAurColorButton::SetIntProperty(int key, int value)
{
  if (key == kKeyColour) {
    // Going through SetColor makes a property change raise ColorChanged and repaint, just like a
    // choice in the dialog.
    SetColor(static_cast<COLORREF>(value));
    return true;
  }
  return CAurCustom::SetIntProperty(key, value);
}

void CAurColorButton::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurCustom::GetPropertySchema(list);
  list.emplace_back(kKeyColour, 'c');
}

void CAurColorButton::SetEnabled(bool enabled)
{
  CAurCustom::SetEnabled(enabled);
  // Paint takes the grey look from IsEnabled, so the face has to be redrawn after the switch.
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurColorButton::SetColor(COLORREF colour)
{
  // An equal colour raises no event, so a handler that sets the same colour again does not
  // recurse.
  if (colour == m_colour)
    return;
  // Stored before the event so that handlers calling GetColor see the new colour.
  m_colour = colour;
  ColorChanged.Raise(CEventArgs(this));
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurColorButton::Click()
{
  if (ClickEvent.HasHandlers()) {
    ClickEvent.Raise(CEventArgs(this));
    return;
  }
  ChooseColor();
}

void CAurColorButton::ChooseColor()
{
  // CC_RGBINIT starts the dialog on the current colour; Cancel leaves the colour alone and raises
  // nothing.
  WTL::CColorDialog dialog(m_colour, CC_RGBINIT | CC_FULLOPEN, m_hWnd);
  if (dialog.DoModal() == IDOK)
    SetColor(dialog.GetColor());
}

void CAurColorButton::SetFaceBit(UINT bit, bool on)
{
  const UINT state = on ? (m_state | bit) : (m_state & ~bit);
  // Key repeat and mouse moves keep asking for the same bits; this exit spares a redraw each time.
  if (state == m_state)
    return;
  m_state = state;
  // UpdateWindow paints at once, so the released face is visible before Click opens a modal
  // dialog.
  if (::IsWindow(m_hWnd)) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
  }
}

void CAurColorButton::Paint(HDC dc)
{
  HWND focus = ::GetFocus();
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  HGDIOBJ font = ::SelectObject(dc, ButtonFont());
  const bool enabled = IsEnabled();
  // At the preferred 38 by 23 the sample spans x 4 to 17 and y 4 to 19, and the label area spans x
  // 21 to 34.
  RECT swatch = rc;
  ::InflateRect(&swatch, -4, -4);
  swatch.right = swatch.left + 13;
  RECT label = rc;
  ::InflateRect(&label, -4, -4);
  label.left = swatch.right + 4;
  CAurTheme &theme = CAurTheme::Instance();
  // The first themed paint opens the handle and keeps it. If opening fails, the classic branch
  // draws and the next paint tries again.
  const bool themed = theme.IsAppThemed() && (m_theme || (m_theme = theme.OpenThemeData(m_hWnd, L"Button")));
  int themeState = 1;
  if (themed) {
    // The order is a priority: disabled, pushed, hot, then focused. A focused button under the
    // mouse therefore gets state 2, not 5.
    themeState = !enabled                  ? 4
                 : (m_state & DFCS_PUSHED) ? 3
                 : (m_state & DFCS_HOT)    ? 2
                 : focus == m_hWnd         ? 5
                                           : 1;
    // WM_ERASEBKGND paints nothing, so the parent's background must be drawn first where the
    // themed face is transparent.
    theme.DrawThemeParentBackground(m_hWnd, dc, &rc);
    theme.DrawThemeBackground(m_theme, dc, kPushButtonPart, themeState, &rc, nullptr);
  } else {
    ::DrawFrameControl(dc, &rc, DFC_BUTTON, enabled ? m_state : (DFCS_BUTTONPUSH | DFCS_INACTIVE));
  }
  HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  // DC_BRUSH takes its colour from the DC, so no brush has to be created or deleted for each
  // colour.
  HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
  ::SetDCBrushColor(dc, enabled ? m_colour : ::GetSysColor(COLOR_GRAYTEXT));
  ::Rectangle(dc, swatch.left, swatch.top, swatch.right, swatch.bottom);
  ::SelectObject(dc, brush);
  ::SelectObject(dc, pen);
  ::DrawEdge(dc, &label, EDGE_ETCHED, BF_LEFT | BF_ADJUST);
  // BF_ADJUST has already moved the left side past the etched line; this adds a gap before the
  // dots.
  label.left += 2;
  constexpr UINT kLabel = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (themed) {
    theme.DrawThemeText(m_theme, dc, kPushButtonPart, themeState, L"...", 3, kLabel, enabled ? 0 : 1, &label);
  } else {
    const COLORREF previous = ::SetTextColor(dc, enabled ? RGB(0, 0, 0) : ::GetSysColor(COLOR_GRAYTEXT));
    ::DrawTextW(dc, L"...", 3, &label, kLabel);
    ::SetTextColor(dc, previous);
  }
  // GetFocus returns null when no window of this thread has the focus, hence the test before
  // IsChild.
  if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) {
    RECT inner = rc;
    ::InflateRect(&inner, -2, -2);
    ::DrawFocusRect(dc, &inner);
  }
  ::SelectObject(dc, font);
  ::SetBkMode(dc, mode);
}

LRESULT CAurColorButton::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Paint(dc);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CAurColorButton::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // The sender owns this DC, so BeginPaint and EndPaint are not used.
  Paint(reinterpret_cast<HDC>(wParam));
  return 0;
}

LRESULT CAurColorButton::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &)
{
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return 0;
}

LRESULT CAurColorButton::OnKillFocus(UINT, WPARAM, LPARAM, BOOL &)
{
  m_state &= ~(DFCS_PUSHED | DFCS_HOT);
  // Drops a press in progress: a key or mouse release that arrives later finds the flag false and
  // does not click.
  m_buttonDown = false;
  m_tracking = false;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return 0;
}

LRESULT CAurColorButton::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // Claims Enter alone, so a dialog gives it to this button instead of its default button while
  // Tab and the arrows keep navigating.
  if (wParam == VK_RETURN)
    return DLGC_WANTALLKEYS;
  bHandled = FALSE;
  return 0;
}

LRESULT CAurColorButton::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam != VK_RETURN && wParam != VK_SPACE) {
    bHandled = FALSE;
    return 0;
  }
  m_buttonDown = true;
  SetFaceBit(DFCS_PUSHED, true);
  return 0;
}

LRESULT CAurColorButton::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam != VK_RETURN && wParam != VK_SPACE) {
    bHandled = FALSE;
    return 0;
  }
  // Read before the flag is cleared; a release whose press went to another control yields no
  // click.
  const bool click = m_buttonDown && IsEnabled();
  m_buttonDown = false;
  // The face is restored before Click, which may not return until the modal dialog closes.
  SetFaceBit(DFCS_PUSHED, false);
  if (click)
    Click();
  return 0;
}

LRESULT CAurColorButton::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  if (wParam & MK_LBUTTON) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // While the mouse button is held, the face follows the pointer only for a press begun here:
    // raised outside the client area, pushed again on return.
    if (::PtInRect(&client, point) && m_buttonDown) {
      SetFaceBit(DFCS_PUSHED, true);
      return 0;
    }
    SetFaceBit(DFCS_PUSHED, false);
    SetFaceBit(DFCS_HOT, false);
    return 0;
  }
  // TrackMouseEvent reports one leave and then ends, so it is armed once per visit and again after
  // the flag is reset.
  if (!m_tracking) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
    m_tracking = ::TrackMouseEvent(&track) != FALSE;
  }
  SetFaceBit(DFCS_HOT, true);
  return 0;
}

LRESULT CAurColorButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
  SetFaceBit(DFCS_HOT, false);
  SetFaceBit(DFCS_PUSHED, false);
  m_tracking = false;
  return 0;
}

// Capture keeps move and release messages coming here even when the pointer is dragged off the
// button.
LRESULT CAurColorButton::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
  ::SetCapture(m_hWnd);
  ::SetFocus(m_hWnd);
  m_buttonDown = true;
  SetFaceBit(DFCS_PUSHED, true);
  return 0;
}

LRESULT CAurColorButton::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  ::ReleaseCapture();
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Letting go outside the client area cancels the click.
  const bool click = m_buttonDown && IsEnabled() && ::PtInRect(&client, point);
  m_buttonDown = false;
  SetFaceBit(DFCS_PUSHED, false);
  if (click)
    Click();
  return 0;
}

LRESULT CAurColorButton::OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &)
{
  if (m_theme) {
    CAurTheme::Instance().CloseThemeData(m_theme);
    // Null makes the next themed Paint open a handle for the new theme.
    m_theme = nullptr;
  }
  return 0;
}

CAurColorSwatch::CAurColorSwatch()
{
  SetPreferredWidth(16);
  SetPreferredHeight(16);
}

CAurColorSwatch::~CAurColorSwatch() = default;

bool CAurColorSwatch::GetIntProperty(int key, int *value)
{
  if (key == kKeyColour && value) {
    *value = static_cast<int>(m_colour);
    return true;
  }
  return CAurCustom::GetIntProperty(key, value);
}

bool CAurColorSwatch::SetIntProperty(int key, int value)
{
  if (key == kKeyColour) {
    SetColor(static_cast<COLORREF>(value));
    return true;
  }
  return CAurCustom::SetIntProperty(key, value);
}

void CAurColorSwatch::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurCustom::GetPropertySchema(list);
  list.emplace_back(kKeyColour, 'c');
}

void CAurColorSwatch::SetColor(COLORREF colour)
{
  // Unlike the button, the swatch tells nobody about a change; it only repaints.
  if (colour == m_colour)
    return;
  m_colour = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurColorSwatch::Paint(HDC dc)
{
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  ::SetDCBrushColor(dc, m_colour);
  ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  ::DrawEdge(dc, &rc, BDR_RAISEDOUTER, BF_RECT | BF_FLAT);
}

LRESULT CAurColorSwatch::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Paint(dc);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}
