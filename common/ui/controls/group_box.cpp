/*
 * Draws a captioned frame around a panel's children and reserves the room for it. GetFrameInsets
 * feeds both sides of the layout: Measure adds the insets to the content's size, and GetClientArea
 * takes them off the space the children receive. Paint serves both WM_PAINT and WM_PRINTCLIENT and
 * chooses between ruled lines, the themed frame and an etched one. The checked variant overrides
 * the insets, Arrange and Paint so that a real check box stands in the caption's place, and it
 * shares the theme handle, which is opened on first use.
 */
#include "ui/controls/group_box.h"

#include "ui/core/theme.h"

#include <shlwapi.h>

namespace {

constexpr int kKeyFrameStyle = 15;
constexpr int kGroupBoxPart = 4; // BP_GROUPBOX
constexpr int kGroupBoxNormal = 1;

// Measures whatever font is selected in the DC, so callers select the box's font first.
int TextHeight(HDC dc)
{
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  return metrics.tmHeight;
}

} // namespace

CAurGroupBox::CAurGroupBox()
{
  SetLayout(new CAurLayout);
}

CAurGroupBox::~CAurGroupBox()
{
  if (m_theme)
    CAurTheme::Instance().CloseThemeData(m_theme);
}

bool CAurGroupBox::GetIntProperty(int key, int *value)
{
  if (key == kKeyFrameStyle && value) {
    *value = m_frameStyle;
    return true;
  }
  return CAurPanelBase::GetIntProperty(key, value);
}

bool CAurGroupBox::SetIntProperty(int key, int value)
{
  if (key == kKeyFrameStyle) {
    SetFrameStyle(value);
    return true;
  }
  return CAurPanelBase::SetIntProperty(key, value);
}

void CAurGroupBox::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurPanelBase::GetPropertySchema(list);
  list.emplace_back(kKeyFrameStyle, 'e');
}

void CAurGroupBox::SetFrameStyle(int style)
{
  if (style == m_frameStyle)
    return;
  m_frameStyle = style;
  // Must come before the handle is fetched below, so that the window gets the font in its new
  // weight. Only style 2 is bold; styles 1 and 2 otherwise paint alike.
  m_font.SetBold(style == 2);
  if (::IsWindow(m_hWnd)) {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetHandle()), 0);
    PerformLayout();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
}

// Virtual, so a derived box that changes the insets changes measuring and placement together.
// Styles other than 1 and 2 share the larger insets.
void CAurGroupBox::GetFrameInsets(int &left, int &top, int &right, int &bottom)
{
  left = 8;
  right = 8;
  if (m_frameStyle == 1 || m_frameStyle == 2) {
    top = 19;
    bottom = 0;
  } else {
    top = 22;
    bottom = 8;
  }
}

bool CAurGroupBox::GetClientArea(RECT *rect)
{
  if (!CAurWindow::GetClientArea(rect))
    return false;
  int left = 0, top = 0, right = 0, bottom = 0;
  GetFrameInsets(left, top, right, bottom);
  rect->left += left;
  rect->top += top;
  rect->right -= right;
  rect->bottom -= bottom;
  return true;
}

void CAurGroupBox::Measure()
{
  CAurPanelBase::Measure();
  int left = 0, top = 0, right = 0, bottom = 0;
  GetFrameInsets(left, top, right, bottom);
  // Content of 100 by 50 becomes 116 by 80 in style 0, and 116 by 69 in style 1.
  SetDesiredSize(m_desiredWidth + left + right, m_desiredHeight + top + bottom);
}

void CAurGroupBox::OnTextChanged()
{
  CAurWindow::OnTextChanged();
  CAurWindow::Invalidate(false);
}

bool CAurGroupBox::Themed() const
{
  return HasThemeBackground() && CAurTheme::Instance().IsAppThemed();
}

HTHEME CAurGroupBox::Theme()
{
  // A failed open leaves the handle null, so the next call tries again. Paint tests this result
  // before it uses m_theme.
  if (!m_theme)
    m_theme = CAurTheme::Instance().OpenThemeData(m_hWnd, L"Button");
  return m_theme;
}

void CAurGroupBox::DrawEtchedFrame(HDC dc, RECT frame)
{
  HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
  ::SetDCBrushColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  // The highlight is drawn first, one pixel in from the top left, and the shadow then goes over it
  // one pixel back. A frame of 0,8,100,60 gives a highlight at 1,9,100,60 and a shadow at
  // 0,8,99,59, so both stay inside it.
  frame.left += 1;
  frame.top += 1;
  ::FrameRect(dc, &frame, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  ::OffsetRect(&frame, -1, -1);
  ::SetDCBrushColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
  ::FrameRect(dc, &frame, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  ::SelectObject(dc, brush);
}

void CAurGroupBox::Paint(HDC dc, const RECT &client)
{
  HGDIOBJ font = ::SelectObject(dc, m_font.GetHandle());
  const int height = TextHeight(dc);
  RECT frame = client;
  // Runs the top line through the middle of the caption: a text height of 16 puts it at 8.
  frame.top = height / 2;
  const aur::tstring &caption = m_text.GetText();
  const bool enabled = IsEnabled();
  const COLORREF textColour = ::GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  if (m_frameStyle == 1 || m_frameStyle == 2) {
    // The saved state undoes the clipping, the pen and the text settings in one step at the end of
    // the branch.
    const int saved = ::SaveDC(dc);
    if (!caption.empty()) {
      // The caption is drawn first and its rectangle then cut out of the clip region, so the lines
      // leave a gap around it. A caption 60 wide spans 18 to 78 and, once widened, keeps 14 to 82
      // free.
      RECT text{18, 0, client.right, client.bottom};
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, textColour);
      ::DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      ::InflateRect(&text, 4, 0);
      ::DrawTextW(dc, caption.c_str(), -1, &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
      ::ExcludeClipRect(dc, text.left, text.top, text.right, text.bottom);
    }
    ::SelectObject(dc, ::GetStockObject(DC_PEN));
    // Two rows one pixel apart, the upper darkened by 20 percent of the luma range and the lower
    // by 10.
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    ::SetDCPenColor(dc, ::ColorAdjustLuma(face, -200, TRUE));
    ::MoveToEx(dc, frame.left, frame.top, nullptr);
    ::LineTo(dc, frame.right, frame.top);
    ::SetDCPenColor(dc, ::ColorAdjustLuma(face, -100, TRUE));
    ::MoveToEx(dc, frame.left, frame.top + 1, nullptr);
    ::LineTo(dc, frame.right, frame.top + 1);
    ::RestoreDC(dc, saved);
  } else if (m_frameStyle == 0 && Themed() && Theme()) {
    CAurTheme &theme = CAurTheme::Instance();
    theme.DrawThemeBackground(m_theme, dc, kGroupBoxPart, kGroupBoxNormal, &frame, nullptr);
    if (!caption.empty()) {
      RECT measured{0, 0, 0, 0};
      ::DrawTextW(dc, caption.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      ::InflateRect(&measured, 4, 0);
      // The frame is already drawn, so the parent's background is painted back over this strip
      // before the text. A caption 60 wide, widened to 68, clears 8 to 84 while the text starts at
      // 12.
      RECT gap{8, 0, 8 + (measured.right - measured.left) + 8, height};
      theme.DrawThemeParentBackground(m_hWnd, dc, &gap);
      RECT text = frame;
      text.left = 12;
      text.top = 0;
      theme.DrawThemeText(m_theme, dc, kGroupBoxPart, kGroupBoxNormal, caption.c_str(), -1,
                          DT_SINGLELINE | DT_NOPREFIX, 0, &text);
    }
  } else if (m_frameStyle == 0) {
    DrawEtchedFrame(dc, frame);
    if (!caption.empty()) {
      RECT text = frame;
      text.left = 8;
      text.top = 0;
      const COLORREF background = ::SetBkColor(dc, GetEffectiveBackgroundColor());
      const COLORREF previous = ::SetTextColor(dc, textColour);
      // Opaque text fills its own background and so covers the frame line behind it. There is no
      // saved DC state in this branch, so the three old values are put back one by one.
      const int mode = ::SetBkMode(dc, OPAQUE);
      ::DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX);
      ::SetBkMode(dc, mode);
      ::SetTextColor(dc, previous);
      ::SetBkColor(dc, background);
    }
  }
  ::SelectObject(dc, font);
}

LRESULT CAurGroupBox::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  Paint(dc, client);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CAurGroupBox::OnPrintClient(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  const auto flags = static_cast<UINT>(lParam);
  if (flags & PRF_ERASEBKGND)
    EraseBackground(dc);
  if (flags & PRF_CLIENT) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    Paint(dc, client);
  }
  // The erase flag is removed because the background was erased above; erasing again would wipe
  // out the frame just painted.
  PrintClient(dc, flags & ~PRF_ERASEBKGND);
  return 0;
}

LRESULT CAurGroupBox::OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &)
{
  if (m_theme) {
    CAurTheme::Instance().CloseThemeData(m_theme);
    // An open handle does not carry over to the new theme; null makes Theme open a fresh one at
    // the next paint.
    m_theme = nullptr;
  }
  return 0;
}

CAurCheckedGroupBox::CAurCheckedGroupBox() : m_check(new CAurCheckBox)
{
  m_check->SetPreferredWidth(8);
  m_check->SetPreferredHeight(17);
  // The check box is linked by SetParent and not added as a child here, so this class itself
  // creates, arranges, enables and destroys it.
  m_check->SetParent(this);
}

CAurCheckedGroupBox::~CAurCheckedGroupBox()
{
  m_check->Destroy();
}

void CAurCheckedGroupBox::CreateChildren(HWND parent)
{
  CAurGroupBox::CreateChildren(parent);
  m_check->Create(parent);
}

void CAurCheckedGroupBox::DestroyChildren()
{
  m_check->DestroyWindow();
  CAurGroupBox::DestroyChildren();
}

void CAurCheckedGroupBox::OnTextChanged()
{
  SetFlag(kAurWindowNeedsMeasure, true);
  const aur::tstring text = m_text.GetText();
  // An empty text stops here and leaves the check box's caption as it is.
  if (text.empty())
    return;
  m_check->SetText(text.c_str());
  // The box keeps no caption of its own, so its frame has no gap; emptying it must not come
  // back here.
  m_text.ChangeHandler().SetEnabled(false);
  m_text.SetText(aur::tstring());
  m_text.ChangeHandler().SetEnabled(true);
  if (::IsWindow(m_hWnd))
    ::SetWindowTextW(m_hWnd, L"");
}

void CAurCheckedGroupBox::GetFrameInsets(int &left, int &top, int &right, int &bottom)
{
  left = 8;
  top = 24;
  right = 8;
  bottom = 8;
}

void CAurCheckedGroupBox::Arrange(const RECT &rect, int flags)
{
  CAurGroupBox::Arrange(rect, flags);
  if (!::IsWindow(m_check->GetHwnd()))
    return;
  m_check->Measure();
  const SIZE size = m_check->GetDesiredSize();
  // With a desired size of 90 by 17 the check box covers 8 to 98 across and 0 to 17 down, above
  // the 24 pixels kept free at the top.
  m_check->Arrange(RECT{8, 0, 8 + size.cx, size.cy}, 0);
}

void CAurCheckedGroupBox::SetEnabled(bool enabled)
{
  CAurGroupBox::SetEnabled(enabled);
  m_check->SetEnabled(enabled);
}

void CAurCheckedGroupBox::Paint(HDC dc, const RECT &client)
{
  HGDIOBJ font = ::SelectObject(dc, m_font.GetHandle());
  RECT frame = client;
  // A text height of 16 puts the line at 9. The frame style plays no part in this version, and no
  // gap is cut, since the check box is a window of its own.
  frame.top = (TextHeight(dc) + 1) / 2 + 1;
  if (Themed() && Theme())
    CAurTheme::Instance().DrawThemeBackground(m_theme, dc, kGroupBoxPart, kGroupBoxNormal, &frame, nullptr);
  else
    DrawEtchedFrame(dc, frame);
  ::SelectObject(dc, font);
}
