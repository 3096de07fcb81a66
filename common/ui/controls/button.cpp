#include "ui/controls/button.h"

#include "ui/core/gdi_text.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <commctrl.h>

namespace {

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
  return static_cast<HBRUSH>(::GetStockObject(DC_BRUSH));
}

bool AurControlHasMnemonic(CAurWindow &control, wchar_t key)
{
  return control.IsEnabled() && HasMnemonic(control.GetText(), key);
}

CAurButton::CAurButton()
{
  SetPreferredWidth(75);
  SetPreferredHeight(23);
  SetDefaultStyle(false);
  SetTabStop(true);
}

void CAurButton::GetPushStyles(DWORD &normal, DWORD &deflt)
{
  normal = BS_PUSHBUTTON;
  deflt = BS_DEFPUSHBUTTON;
}

bool CAurButton::IsDefault()
{
  DWORD normal = 0, deflt = 0;
  GetPushStyles(normal, deflt);
  return (m_style & BS_TYPEMASK) == deflt;
}

void CAurButton::SetDefaultStyle(bool on)
{
  DWORD normal = 0, deflt = 0;
  GetPushStyles(normal, deflt);
  const DWORD set = on ? deflt : normal;
  m_style = (m_style & ~(on ? normal : deflt)) | set;
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, BM_SETSTYLE, set, TRUE);
}

void CAurButton::SetId(int id)
{
  if (id == m_id)
    return;
  m_id = id;
  if (::IsWindow(m_hWnd))
    ::SetWindowLongW(m_hWnd, GWL_ID, id);
}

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
  list.insert(list.end(), {{kKeyDefault, 'b'}, {kKeyFitWidth, 'b'}, {kKeyFitHeight, 'b'}});
}

HWND CAurButton::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle,
                          static_cast<UINT>(m_id));
}

HWND CAurButton::CreateHandle(HWND parent)
{
  HWND hWnd = CAurWindow::CreateHandle(parent);
  if (hWnd && m_icon.GetHandle())
    ::SendMessageW(hWnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_icon.GetHandle()));
  return hWnd;
}

void CAurButton::Measure()
{
  if (m_flags & kAurWindowNeedsMeasure) {
    SIZE size = IdealSize(*this);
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
  RaiseToPreferredSize();
}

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
    if (::IsWindow(m_hWnd) && ::SendMessageW(m_hWnd, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
      if (ideal.cx == 0) {
        RECT margin{};
        ::SendMessageW(m_hWnd, BCM_GETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
        LONG width = MeasureText(*this).cx;
        auto &theme = CAurTheme::Instance();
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

void CAurCheckableButton::SetChecked(bool on)
{
  m_checked = on;
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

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
  bHandled = TRUE;
  return reinterpret_cast<LRESULT>(AurControlBackground(*this, dc));
}

CAurCheckBox::CAurCheckBox()
{
  SetPreferredWidth(80);
  SetPreferredHeight(17);
  SetStyle(m_style | BS_AUTOCHECKBOX);
}

CAurRadioButton::CAurRadioButton()
{
  SetPreferredWidth(80);
  SetPreferredHeight(17);
  SetStyle(m_style | BS_AUTORADIOBUTTON);
}

HWND CAurRadioButton::SetFocus()
{
  if (!m_checked || !::IsWindow(m_hWnd))
    return nullptr;
  return ::SetFocus(m_hWnd);
}
