/*
 * Implements push buttons, command links, split buttons, an owner-drawn button with a menu arrow,
 * and check boxes and radio buttons over native Win32 windows. Setters keep their value in a field
 * or in m_style and pass it to the window only if one exists; creation then uses the stored style,
 * and CreateHandle sends the icon or check mark afterwards. Measuring runs while the needs-measure
 * flag is set: the native control is asked for its ideal size, text extents fill some of the gaps,
 * and the preferred size acts as a lower bound. Push button classes differ mainly in the style
 * pair that the virtual GetPushStyles returns.
 */
#include "ui/controls/button.h"

#include "ui/core/gdi_text.h"
#include "ui/core/theme.h"
#include "ui/bars/menu.h"

#include <algorithm>
#include <commctrl.h>
#include <shlwapi.h>
#include <uxtheme.h>

namespace {

// The property methods match these keys by value and hand unknown ones to CAurWindow. The control
// id can be read and set by key, but the schema methods here do not list it.
constexpr int kKeyChecked = 22;
constexpr int kKeyControlId = 18;
constexpr int kKeyDefault = 57;
constexpr int kKeyFitWidth = 82;
constexpr int kKeyFitHeight = 83;
constexpr int kKeyTextColour = 97;

// The window system reports version 6.2: command links and split buttons exist.
constexpr bool kHasVistaButtons = true;
// The command link's part and its normal state in the "BUTTON" theme class.
constexpr int kCommandLinkPart = 6;
constexpr int kCommandLinkNormal = 1;

// Works before the window exists by measuring on the screen's DC. The font must be selected first,
// since the extent depends on it, and the old one put back before the DC is released. Without a DC
// the result is 0 by 0.
SIZE MeasureText(CAurWindow &control)
{
  SIZE extent{0, 0};
  HWND window = ::IsWindow(control.m_hWnd) ? control.m_hWnd : nullptr;
  HDC dc = window ? ::GetWindowDC(window) : ::GetDC(nullptr);
  if (!dc)
    return extent;
  HGDIOBJ previous = ::SelectObject(dc, control.GetFontResource().GetHandle());
  const wchar_t *text = control.GetText();
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return extent;
}

// A zero width or height means the control gave no answer, either because there is no window yet
// or because the message failed. Callers test for zero and choose their own fallback.
SIZE IdealSize(CAurWindow &control)
{
  SIZE ideal{0, 0};
  if (::IsWindow(control.m_hWnd) &&
      !::SendMessageW(control.m_hWnd, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)))
    ideal = SIZE{0, 0};
  return ideal;
}

} // namespace

HBRUSH AurControlBackground(CAurWindow &control, HDC dc)
{
  HBRUSH brush = nullptr;
  if (control.GetBackgroundBrush(dc, &brush))
    return brush;
  // Without a themed parent background, a control inherits its container's colour here
  // instead of the system's face colour (a white panel keeps white labels).
  const COLORREF colour = control.GetEffectiveBackgroundColor();
  ::SetBkColor(dc, colour);
  ::SetDCBrushColor(dc, colour);
  // The stock DC brush paints in the colour just set on this DC, so there is no brush for the
  // caller to delete.
  return static_cast<HBRUSH>(::GetStockObject(DC_BRUSH));
}

// A disabled control does not claim its key, so the same letter stays free for another control.
bool AurControlHasMnemonic(CAurWindow &control, wchar_t key)
{
  return control.IsEnabled() && HasMnemonic(control.GetText(), key);
}

CAurButton::CAurButton()
{
  SetPreferredWidth(75);
  SetPreferredHeight(23);
  // During construction the virtual GetPushStyles resolves to the version in this class, even for
  // a derived object. Derived constructors therefore have to put their own button type into
  // m_style afterwards.
  SetDefaultStyle(false);
  SetTabStop(true);
}

// Gives the plain and the default variant of the button type. IsDefault and SetDefaultStyle work
// only through this pair, so a derived class changes both by overriding this method.
void CAurButton::GetPushStyles(DWORD &normal, DWORD &deflt)
{
  normal = BS_PUSHBUTTON;
  deflt = BS_DEFPUSHBUTTON;
}

bool CAurButton::IsDefault()
{
  DWORD normal = 0, deflt = 0;
  GetPushStyles(normal, deflt);
  // Button types are numbers in a shared bit field and not independent flags, so the whole field
  // is compared.
  return (m_style & BS_TYPEMASK) == deflt;
}

void CAurButton::SetDefaultStyle(bool on)
{
  DWORD normal = 0, deflt = 0;
  GetPushStyles(normal, deflt);
  const DWORD set = on ? deflt : normal;
  // Clears the bits of the opposite variant before setting the new ones. For a command link,
  // switching off clears BS_DEFCOMMANDLINK (0xF) and sets BS_COMMANDLINK (0xE), which drops just
  // the lowest bit.
  m_style = (m_style & ~(on ? normal : deflt)) | set;
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, BM_SETSTYLE, set, TRUE);
}

void CAurButton::SetId(int id)
{
  if (id == m_id)
    return;
  m_id = id;
  // An existing window must be told as well, or its WM_COMMAND messages would keep carrying the
  // old id.
  if (::IsWindow(m_hWnd))
    ::SetWindowLongW(m_hWnd, GWL_ID, id);
}

// Lets a caller trigger the click without mouse input. A disabled button stays silent, and both
// parameters are cut to 32 bits.
void CAurButton::Click(WPARAM wParam, LPARAM lParam)
{
  if (IsEnabled())
    ClickEvent.Raise(CWin32Args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)));
}

bool CAurButton::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  switch (key) {
  case kKeyControlId:
    *value = GetId();
    return true;
  case kKeyDefault:
    *value = IsDefault();
    return true;
  case kKeyFitWidth:
    *value = m_fitWidth;
    return true;
  case kKeyFitHeight:
    *value = m_fitHeight;
    return true;
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
}

bool CAurButton::SetIntProperty(int key, int value)
{
  switch (key) {
  case kKeyControlId:
    SetId(value);
    return true;
  case kKeyDefault:
    SetDefaultStyle(value != 0);
    return true;
  case kKeyFitWidth:
    SetFitWidthToText(value != 0);
    return true;
  case kKeyFitHeight:
    SetFitHeightToText(value != 0);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurButton::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  // The letter gives the value's kind: the 'b' keys are treated as on or off by SetIntProperty.
  list.insert(list.end(), {{kKeyDefault, 'b'}, {kKeyFitWidth, 'b'}, {kKeyFitHeight, 'b'}});
}

HWND CAurButton::CreateNativeWindow(HWND parent)
{
  // The id goes in as the child window identifier, so an id set before creation takes effect here.
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle,
                          static_cast<UINT>(m_id));
}

HWND CAurButton::CreateHandle(HWND parent)
{
  HWND hWnd = CAurWindow::CreateHandle(parent);
  // The image is not a creation parameter, so an icon assigned earlier can be sent only once the
  // window exists.
  if (hWnd && m_icon.GetHandle())
    ::SendMessageW(hWnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_icon.GetHandle()));
  return hWnd;
}

void CAurButton::Measure()
{
  if (m_flags & kAurWindowNeedsMeasure) {
    SIZE size = IdealSize(*this);
    // No ideal width, so size from the text. With 2-pixel edges the allowance is 6 by 4: a 50 by
    // 13 label gives 62 by 21, which the preferred size then raises to 75 by 23. The metrics are
    // read once and kept for the life of the process.
    if (size.cx == 0) {
      static const SIZE allowance{::GetSystemMetrics(SM_CXEDGE) + 4, ::GetSystemMetrics(SM_CYEDGE) + 2};
      const SIZE text = MeasureText(*this);
      size.cx = text.cx + 2 * allowance.cx;
      if (size.cy == 0)
        size.cy = text.cy + 2 * allowance.cy;
    }
    SetDesiredSize(size.cx, size.cy);
    SetFlag(kAurWindowNeedsMeasure, false);
  }
  // Runs even when nothing was measured, so a preferred size that has grown still counts. Taking
  // the maximum makes repeated calls harmless.
  RaiseToPreferredSize();
}

// The preferred size is a minimum for each axis, dropped on an axis that is fitted to its text.
void CAurButton::RaiseToPreferredSize()
{
  if (!m_fitWidth)
    m_desiredWidth = std::max(m_desiredWidth, m_preferredWidth);
  if (!m_fitHeight)
    m_desiredHeight = std::max(m_desiredHeight, m_preferredHeight);
}

LRESULT CAurButton::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  HBRUSH brush = nullptr;
  if (GetBackgroundBrush(reinterpret_cast<HDC>(wParam), &brush))
    return reinterpret_cast<LRESULT>(brush);
  // With no themed brush the message is passed on, so the system picks the colour.
  bHandled = FALSE;
  return 0;
}

CAurCommandButton::CAurCommandButton()
{
  if (kHasVistaButtons)
    SetStyle((m_style & ~BS_TYPEMASK) | BS_COMMANDLINK);
}

void CAurCommandButton::GetPushStyles(DWORD &normal, DWORD &deflt)
{
  if (!kHasVistaButtons)
    return CAurButton::GetPushStyles(normal, deflt);
  normal = BS_COMMANDLINK;
  deflt = BS_DEFCOMMANDLINK;
}

void CAurCommandButton::Measure()
{
  if (!kHasVistaButtons)
    return CAurButton::Measure();
  if (m_flags & kAurWindowNeedsMeasure) {
    SIZE ideal{0, 0};
    // If there is no window or the message fails, the desired size keeps its earlier value. The
    // flag is cleared all the same, so the control is not asked again until something sets it.
    if (::IsWindow(m_hWnd) && ::SendMessageW(m_hWnd, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
      // The height is usable but the width must be worked out from the label. A 120-pixel label
      // with margins of 5 and 5 gives 120 + 44 + 5 + 5 = 174.
      if (ideal.cx == 0) {
        RECT margin{};
        ::SendMessageW(m_hWnd, BCM_GETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
        LONG width = MeasureText(*this).cx;
        auto &theme = CAurTheme::Instance();
        // A themed command link draws its label in the theme's own font, so the control font's
        // extent would not match. The plain measurement remains as the fallback when the theme
        // call fails.
        if (theme.IsAppThemed()) {
          HDC dc = ::GetWindowDC(m_hWnd);
          RECT extent{};
          if (dc &&
              SUCCEEDED(theme.GetThemeTextExtent(theme.GetWindowTheme(m_hWnd), dc, kCommandLinkPart,
                                                 kCommandLinkNormal, GetText(), -1, 0, nullptr, &extent)))
            width = extent.right - extent.left;
          if (dc)
            ::ReleaseDC(m_hWnd, dc);
        }
        ideal.cx = width + 44 + margin.left + margin.right;
      }
      SetDesiredSize(ideal.cx, ideal.cy);
    }
    SetFlag(kAurWindowNeedsMeasure, false);
  }
  RaiseToPreferredSize();
}

CAurSplitButton::CAurSplitButton()
{
  if (kHasVistaButtons)
    SetStyle((m_style & ~BS_TYPEMASK) | BS_SPLITBUTTON);
}

void CAurSplitButton::GetPushStyles(DWORD &normal, DWORD &deflt)
{
  if (!kHasVistaButtons)
    return CAurButton::GetPushStyles(normal, deflt);
  normal = BS_SPLITBUTTON;
  deflt = BS_DEFSPLITBUTTON;
}

// The button owns the menu passed in and deletes it in its destructor, so the caller must not
// delete it or share it with another button.
CAurMenuButton::CAurMenuButton(CAurMenu *menu) : m_menu(menu)
{
  SetStyle((m_style & ~BS_TYPEMASK) | BS_OWNERDRAW);
}

CAurMenuButton::~CAurMenuButton()
{
  // Draw opens the theme handle on first use, so it may still be null here.
  if (m_theme)
    CAurTheme::Instance().CloseThemeData(static_cast<HTHEME>(m_theme));
  delete m_menu;
}

void CAurMenuButton::GetPushStyles(DWORD &normal, DWORD &deflt)
{
  // The dialog manager's default look is kept in a flag: the window stays owner-drawn.
  normal = BS_OWNERDRAW;
  deflt = BS_OWNERDRAW;
}

void CAurMenuButton::Measure()
{
  if (m_flags & kAurWindowNeedsMeasure) {
    SIZE ideal = IdealSize(*this);
    // Only the height comes from the native answer; the width is the text plus 30, so a 40-pixel
    // label gives 70. With no answer the desired size is left as it was.
    if (ideal.cx != 0 || ideal.cy != 0) {
      SIZE text{0, 0};
      if (HDC dc = ::GetWindowDC(m_hWnd)) {
        const wchar_t *label = GetText();
        ::GetTextExtentPoint32W(dc, label, static_cast<int>(wcslen(label)), &text);
        ::ReleaseDC(m_hWnd, dc);
      }
      SetDesiredSize(text.cx + 30, ideal.cy);
    }
    SetFlag(kAurWindowNeedsMeasure, false);
  }
  RaiseToPreferredSize();
}

// Opens the menu under the button's lower edge and returns what TrackPopup gives, or 0 without a
// menu or window.
UINT CAurMenuButton::OpenMenu()
{
  if (!m_menu || !::IsWindow(m_hWnd))
    return 0;
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  return m_menu->TrackPopup(m_hWnd, POINT{std::max<LONG>(window.left, 0), window.bottom}, false, false);
}

// Painting at once makes the new look visible before a click handler or the menu takes over the
// thread. No erase is asked for, because Draw fills the whole rectangle itself.
void CAurMenuButton::Repaint()
{
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
}

LRESULT CAurMenuButton::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &)
{
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
  m_pressed = true;
  Repaint();
  return 0;
}

LRESULT CAurMenuButton::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  // While the button is held, the pressed look follows the pointer: leaving the client area lifts
  // it and coming back sinks it again. It repaints only when that changes.
  if (::GetCapture() == m_hWnd) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool inside = ::PtInRect(&client, point) != FALSE;
    if (inside != m_pressed) {
      m_pressed = inside;
      Repaint();
    }
  } else if (!m_hot) {
    m_hot = true;
    Repaint();
    // Leave tracking ends after one WM_MOUSELEAVE, so it is requested again on each new entry.
    // Without it m_hot would stay set after the pointer has gone.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
  }
  return 0;
}

LRESULT CAurMenuButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
  if (m_hot) {
    m_hot = false;
    Repaint();
  }
  return 0;
}

LRESULT CAurMenuButton::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  // Read before ReleaseCapture below, which would make this test false.
  const bool captured = ::GetCapture() == m_hWnd;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (captured)
    ::ReleaseCapture();
  const bool wasPressed = m_pressed;
  // The button is drawn raised before any event is raised or menu opened, so it does not look
  // stuck down meanwhile.
  if (m_pressed) {
    m_pressed = false;
    Repaint();
  }
  // A press that began elsewhere or was dragged off does nothing. If kArrowZone were 20 in a
  // button 100 wide, a release at x = 80 would click and one at 81 would open the menu.
  if (captured && wasPressed && ::PtInRect(&client, point)) {
    if (point.x <= client.right - kArrowZone)
      ClickEvent.Raise(CWin32Args(this));
    else
      OpenMenu();
  }
  return 0;
}

LRESULT CAurMenuButton::OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // Bit 29 of lParam is the context code, set while Alt is down. Alt+Down and plain F4 open the
  // menu as in a combo box, while Alt+F4 arrives as WM_SYSKEYDOWN and goes on to close the window.
  const bool alt = message == WM_SYSKEYDOWN || (lParam & (1 << 29)) != 0;
  if ((wParam == VK_DOWN && alt) || (wParam == VK_F4 && message == WM_KEYDOWN)) {
    OpenMenu();
    return 0;
  }
  // The key press only sinks the button; the click follows in OnKeyUp, as it does with the mouse.
  if (message == WM_KEYDOWN && (wParam == VK_SPACE || wParam == VK_RETURN)) {
    m_pressed = true;
    Repaint();
    return 0;
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CAurMenuButton::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (wParam != VK_SPACE && wParam != VK_RETURN) {
    bHandled = FALSE;
    return 0;
  }
  // Only a press seen by this button counts, so letting go of an Enter that was pressed in another
  // window does not click.
  if (m_pressed) {
    m_pressed = false;
    ClickEvent.Raise(CWin32Args(this));
    Repaint();
  }
  return 0;
}

LRESULT CAurMenuButton::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  if (!::IsWindowEnabled(m_hWnd))
    return DLGC_BUTTON;
  LRESULT code = DLGC_BUTTON | (m_isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
  // Claims Enter alone, so that it reaches OnKeyDown and does not trigger the dialog's default
  // button. Tab and the arrow keys stay with the dialog manager.
  if (wParam == VK_RETURN)
    code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT CAurMenuButton::OnSetStyle(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  // The dialog manager sends BS_DEFPUSHBUTTON or BS_PUSHBUTTON as focus moves. The first sets
  // m_isDefault and the second clears it, while BS_OWNERDRAW leaves it alone. What is passed on
  // always has the owner-draw type, or the system would start drawing the button.
  const UINT type = static_cast<UINT>(wParam) & BS_TYPEMASK;
  if (type != BS_OWNERDRAW)
    m_isDefault = type == BS_DEFPUSHBUTTON;
  DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
  if (lParam)
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CAurMenuButton::OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  if (m_theme)
    CAurTheme::Instance().CloseThemeData(static_cast<HTHEME>(m_theme));
  // The next Draw sees null and opens a handle for the new visual style.
  m_theme = nullptr;
  bHandled = FALSE;
  return 0;
}

LRESULT CAurMenuButton::OnFocus(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  bHandled = FALSE;
  return 0;
}

LRESULT CAurMenuButton::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  if (const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam))
    Draw(*item);
  return TRUE;
}

// Paints background and frame first, then focus rectangle, label, separator and arrow. The DC
// comes from the system, so colours, mode and font are put back at the end.
void CAurMenuButton::Draw(const DRAWITEMSTRUCT &item)
{
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
  const bool focused = ::GetFocus() == m_hWnd;
  CAurTheme &theme = CAurTheme::Instance();
  if (theme.IsAppThemed()) {
    if (!m_theme)
      m_theme = theme.OpenThemeData(m_hWnd, L"BUTTON");
  }
  // Tested again because the theme may have failed to open; the classic look below then serves as
  // the fallback.
  if (m_theme && theme.IsAppThemed()) {
    // Themed buttons can have transparent corners, so the parent must show through. If that fails,
    // the empty opaque text call fills the rectangle with the container's colour.
    if (FAILED(theme.DrawThemeParentBackground(m_hWnd, dc, &rect))) {
      const COLORREF old = ::SetBkColor(dc, GetEffectiveBackgroundColor());
      ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
      ::SetBkColor(dc, old);
    }
    // The first match wins: a disabled button is 4 even while pressed, and a pressed one is 3 even
    // while hot. Focus and default share 5 and show only when none of the others applies.
    const int state = !enabled ? 4 : m_pressed ? 3 : m_hot ? 2 : (focused || m_isDefault) ? 5 : 1;
    theme.DrawThemeBackground(static_cast<HTHEME>(m_theme), dc, 1, state, &rect, nullptr);
  } else {
    ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT face = rect;
    // The black frame takes the outermost pixel, so the face shrinks by one to keep the edge
    // inside it.
    if (enabled && (focused || m_isDefault)) {
      ::FrameRect(dc, &face, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      ::InflateRect(&face, -1, -1);
    }
    ::DrawEdge(dc, &face, m_pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
  if (enabled && focused) {
    RECT focus = rect;
    ::InflateRect(&focus, -(::GetSystemMetrics(SM_CXEDGE) + 1), -(::GetSystemMetrics(SM_CYEDGE) + 1));
    focus.right -= kArrowZone - 2;
    ::DrawFocusRect(dc, &focus);
  }
  const COLORREF textColour = ::GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, textColour);
  RECT text{rect.left + 3, rect.top, rect.right - kArrowZone, rect.bottom};
  if (m_pressed)
    ::OffsetRect(&text, 1, 1);
  const wchar_t *label = GetText();
  ::DrawTextW(dc, label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The arrow zone: a light separator, then a downward triangle of 7, 5, 3 and 1 pixels.
  const int zone = rect.right - kArrowZone;
  // Derived from the text colour, so the line turns paler with a disabled button. This brush is
  // created here and must be deleted, unlike the system colour brushes below.
  HBRUSH separator = ::CreateSolidBrush(::ColorAdjustLuma(textColour, 650, TRUE));
  RECT line{zone, rect.top + 4, zone + 2, rect.bottom - 4};
  ::FillRect(dc, &line, separator);
  ::DeleteObject(separator);
  const int cx = zone + kArrowZone / 2, top = (rect.top + rect.bottom) / 2 - 1;
  HBRUSH arrow = ::GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // Each row loses one pixel on both sides: row 0 runs from cx - 3 to cx + 4 and is 7 wide, and
  // row 3 runs from cx to cx + 1 and is 1 wide. In a button 23 high the rows are 10 to 13.
  for (int row = 0; row < 4; ++row) {
    RECT r{cx - 3 + row, top + row, cx + 4 - row, top + row + 1};
    ::FillRect(dc, &r, arrow);
    if (!enabled) {
      // One highlight pixel, right of and below the end of each row, gives the disabled arrow an
      // embossed look.
      RECT lit{r.right, r.top + 1, r.right + 1, r.bottom + 1};
      ::FillRect(dc, &lit, ::GetSysColorBrush(COLOR_3DHILIGHT));
    }
  }
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
  ::SelectObject(dc, oldFont);
}

CAurCheckableButton::CAurCheckableButton()
{
  m_verticalAlignment = 2;
  SetTabStop(true);
}

bool CAurCheckableButton::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  if (key == kKeyChecked) {
    *value = m_checked;
    return true;
  }
  if (key == kKeyTextColour) {
    *value = static_cast<int>(m_textColour);
    return true;
  }
  return CAurWindow::GetIntProperty(key, value);
}

bool CAurCheckableButton::SetIntProperty(int key, int value)
{
  if (key == kKeyChecked) {
    SetChecked(value != 0);
    return true;
  }
  if (key == kKeyTextColour) {
    SetTextColor(static_cast<COLORREF>(value));
    return true;
  }
  return CAurWindow::SetIntProperty(key, value);
}

void CAurCheckableButton::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  list.insert(list.end(), {{kKeyChecked, 'b'}, {kKeyTextColour, 'c'}});
}

// The field is set even without a window, and CreateHandle sends it later. BM_SETCHECK does not
// notify the parent, so setting the mark from code causes no click.
void CAurCheckableButton::SetChecked(bool on)
{
  m_checked = on;
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Themed check boxes and radio buttons ignore the text colour set on the DC in OnCtlColor, so a
// custom colour needs a different theme setting from the default one.
void CAurCheckableButton::ApplyTheme()
{
  if (m_textColour != kDefaultColour)
    CAurTheme::Instance().SetWindowTheme(m_hWnd, nullptr, L"");
  else
    CAurTheme::Instance().SetWindowTheme(m_hWnd, L"explorer", nullptr);
}

void CAurCheckableButton::SetTextColor(COLORREF colour)
{
  if (colour == m_textColour)
    return;
  // Stored before ApplyTheme, which reads the field to choose its branch.
  m_textColour = colour;
  if (::IsWindow(m_hWnd)) {
    ApplyTheme();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
}

HWND CAurCheckableButton::CreateNativeWindow(HWND parent)
{
  HWND hWnd =
      BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle, 0U);
  if (hWnd && m_textColour != kDefaultColour)
    ApplyTheme();
  return hWnd;
}

HWND CAurCheckableButton::CreateHandle(HWND parent)
{
  HWND hWnd = CAurWindow::CreateHandle(parent);
  // The check mark is no part of the window style, so a state set earlier has to be sent after
  // creation.
  if (hWnd)
    ::SendMessageW(hWnd, BM_SETCHECK, m_checked ? BST_CHECKED : BST_UNCHECKED, 0);
  return hWnd;
}

void CAurCheckableButton::Measure()
{
  if (!(m_flags & kAurWindowNeedsMeasure))
    return;
  SIZE size = IdealSize(*this);
  if (size.cx == 0) {
    const SIZE text = MeasureText(*this);
    // Leaves 22 pixels for the box and its gap. In a check box a 40-pixel label gives 62, which
    // the preferred width of 80 then raises. Here the preferred size is a minimum on both axes.
    size.cx = text.cx + 22;
    if (size.cy == 0)
      size.cy = text.cy;
  }
  SetDesiredSize(std::max<int>(size.cx, m_preferredWidth), std::max<int>(size.cy, m_preferredHeight));
  SetFlag(kAurWindowNeedsMeasure, false);
}

LRESULT CAurCheckableButton::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  if (m_textColour != kDefaultColour)
    ::SetTextColor(dc, m_textColour);
  // Must stay handled, as default processing would set its own colours on the DC and choose
  // another brush.
  bHandled = TRUE;
  return reinterpret_cast<LRESULT>(AurControlBackground(*this, dc));
}

CAurCheckBox::CAurCheckBox()
{
  SetPreferredWidth(80);
  SetPreferredHeight(17);
  // The automatic type makes the system flip the mark on a click.
  SetStyle(m_style | BS_AUTOCHECKBOX);
}

CAurRadioButton::CAurRadioButton()
{
  SetPreferredWidth(80);
  SetPreferredHeight(17);
  SetStyle(m_style | BS_AUTORADIOBUTTON);
}

// Windows clicks a radio button when it receives the focus, so moving the focus to an unchecked
// one would change the selection. It is refused with null, and only the checked button takes the
// focus.
HWND CAurRadioButton::SetFocus()
{
  if (!m_checked || !::IsWindow(m_hWnd))
    return nullptr;
  return ::SetFocus(m_hWnd);
}
