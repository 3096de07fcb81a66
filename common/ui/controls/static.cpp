/*
 * Shows a text, icon or bitmap in a STATIC control and works out the size it needs. Changes set
 * the measure flag, Measure turns the content into a desired size, and Arrange gives the label its
 * width. If the text breaks into another height at that width, FollowWrapWidth keeps the width and
 * posts a relayout, whose Measure then uses it. Colours are supplied when the parent reflects its
 * colour message. The two rules at the end reuse the class as plain lines.
 */
#include "ui/controls/static.h"

#include "ui/controls/button.h"
#include "ui/core/notify_event_dispatch.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr int kKeyAutoSize = 9;
constexpr int kKeyBitmap = 11;
constexpr int kKeyImageStyle = 12;
constexpr int kKeyMaxLineLength = 67;
constexpr int kKeyTextAlign = 96;
constexpr int kKeyTextColour = 97;
// These bits lie inside the field that holds the static's type, so they must not be mixed with an
// image type: SS_BITMAP (14) with SS_CENTER (1) gives 15, another type altogether.
constexpr DWORD kAlignBits = SS_CENTER | SS_RIGHT;

} // namespace

CAurStatic::CAurStatic() : m_textColour(::GetSysColor(COLOR_BTNTEXT))
{
  m_horizontalAlignment = 0;
  m_verticalAlignment = 2;
  SetPreferredWidth(10);
  SetPreferredHeight(13);
  m_bitmap.ChangeHandler().Reset(
      CNotifyEventDispatch<CAurStatic>::Create(this, &CAurStatic::OnBitmapChanged));
}

CAurStatic::~CAurStatic()
{
  // m_bitmap outlives this body, so its link back to the label is cut before the label's members
  // go.
  m_bitmap.ChangeHandler().Reset(nullptr);
}

bool CAurStatic::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  switch (key) {
  case kKeyAutoSize:
    *value = m_autoSize;
    return true;
  case kKeyBitmap:
    *value = m_bitmap.GetId();
    return true;
  case kKeyImageStyle:
    *value = m_imageStyle;
    return true;
  case kKeyMaxLineLength:
    *value = m_maxLineLength;
    return true;
  case kKeyTextAlign:
    *value = m_textAlign;
    return true;
  case kKeyTextColour:
    *value = static_cast<int>(m_textColour);
    return true;
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
}

bool CAurStatic::SetIntProperty(int key, int value)
{
  switch (key) {
  case kKeyAutoSize:
    SetAutoSize(value != 0);
    return true;
  case kKeyBitmap:
    m_bitmap.SetId(value);
    return true;
  case kKeyImageStyle:
    SetImageStyle(value);
    return true;
  case kKeyMaxLineLength:
    SetMaxLineLength(value);
    return true;
  case kKeyTextAlign:
    SetTextAlign(value);
    return true;
  case kKeyTextColour:
    SetTextColor(static_cast<COLORREF>(value));
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurStatic::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  list.insert(list.end(),
              {{kKeyAutoSize, 'b'}, {kKeyMaxLineLength, 'i'}, {kKeyTextColour, 'c'}, {kKeyTextAlign, 'i'}});
}

bool CAurStatic::HandleMnemonic(wchar_t key)
{
  return AurControlHasMnemonic(*this, key);
}

void CAurStatic::SetAutoSize(bool on)
{
  if (on == m_autoSize)
    return;
  m_autoSize = on;
  // Only the flag is set here; the size changes at the next Measure.
  SetFlag(kAurWindowNeedsMeasure, true);
}

void CAurStatic::SetTextAlign(int alignment)
{
  if (alignment == m_textAlign)
    return;
  m_textAlign = alignment;
  if (::IsWindow(m_hWnd)) {
    // The alignment goes to the live window alone and m_style stays without it; CreateNativeWindow
    // adds it again from m_textAlign. A label with an image gets no alignment bits.
    const DWORD style = (static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)) & ~kAlignBits) |
                        (ShowsImage() ? 0 : (static_cast<DWORD>(alignment) & kAlignBits));
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
}

void CAurStatic::SetTextColor(COLORREF colour)
{
  if (colour == m_textColour)
    return;
  m_textColour = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

HWND CAurStatic::CreateNativeWindow(HWND parent)
{
  DWORD style = m_style;
  // A bitmap wins over an icon, and an icon over text, in the same order as in Measure.
  if (m_bitmap.GetHandle())
    style |= static_cast<DWORD>(m_imageStyle) | SS_BITMAP;
  else if (m_icon.GetHandle())
    style |= SS_ICON;
  else
    style |= static_cast<DWORD>(m_textAlign) & kAlignBits;
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, style, m_exStyle, 0U);
}

HWND CAurStatic::CreateHandle(HWND parent)
{
  HWND hWnd = CAurWindow::CreateHandle(parent);
  // An image can be handed over only to an existing window, so one set earlier is sent now by
  // running its change handler again.
  if (hWnd && m_bitmap.GetHandle())
    OnBitmapChanged();
  if (hWnd && m_icon.GetHandle())
    OnIconChanged();
  return hWnd;
}

void CAurStatic::OnBitmapChanged()
{
  SetFlag(kAurWindowNeedsMeasure, true);
  HBITMAP bitmap = m_bitmap.GetHandle();
  SetStyle(bitmap ? (m_style | SS_BITMAP) : (m_style & ~static_cast<DWORD>(SS_BITMAP)));
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void CAurStatic::OnIconChanged()
{
  CAurWindow::OnIconChanged();
  HICON icon = m_icon.GetHandle();
  SetStyle(icon ? (m_style | SS_ICON) : (m_style & ~static_cast<DWORD>(3)));
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void CAurStatic::Measure()
{
  // Without the flag the last desired size stands, which makes repeated layout passes cheap.
  if (!(m_flags & kAurWindowNeedsMeasure))
    return;
  SIZE size{0, 0};
  if (m_bitmap.GetHandle()) {
    size = m_bitmap.GetSize();
  } else if (HICON icon = m_icon.GetHandle()) {
    ICONINFO info{};
    // GetIconInfo creates both bitmaps for the caller, so each is deleted below. An icon without a
    // colour bitmap leaves the size at zero, and the preferred size takes over.
    if (::GetIconInfo(icon, &info)) {
      BITMAP bm{};
      if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof bm, &bm))
        size = SIZE{bm.bmWidth, bm.bmHeight};
      if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
      if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    }
  } else if (m_autoSize) {
    size = MeasureText(m_wrapWidth);
  }
  // The preferred size is the floor: with 10 by 13, a text of 80 by 26 gives 80 by 26, and an
  // empty size gives 10 by 13.
  SetDesiredSize(std::max<int>(size.cx, m_preferredWidth), std::max<int>(size.cy, m_preferredHeight));
  SetFlag(kAurWindowNeedsMeasure, false);
}

SIZE CAurStatic::MeasureText(int wrapWidth)
{
  SIZE size{m_preferredWidth, m_preferredHeight};
  HWND window = ::IsWindow(m_hWnd) ? m_hWnd : nullptr;
  HDC dc = window ? ::GetWindowDC(window) : ::GetDC(nullptr);
  if (!dc)
    return size;
  const std::wstring text = GetText();
  CMeasureFontArgs args(this);
  MeasureFontEvent.Raise(args);
  // A font described by a handler is made for this measurement only; otherwise the label's own is
  // used.
  HFONT made = args.font ? ::CreateFontIndirectW(args.font.get()) : nullptr;
  HFONT font = made ? made : m_font.GetHandle();
  HGDIOBJ previous = font ? ::SelectObject(dc, font) : nullptr;
  // The longest line (the first of equal ones), cut to the maximum line length.
  size_t longestStart = 0, longestLength = 0;
  // Length is counted in characters. In "ab\ncdef" the lines start at 0 and 3, so the longest
  // starts at 3 with length 4; a maximum line length of 3 would then measure "cde".
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos)
      end = text.size();
    if (end - start > longestLength) {
      longestStart = start;
      longestLength = end - start;
    }
    start = end + 1;
  }
  if (m_maxLineLength > 0 && static_cast<size_t>(m_maxLineLength) < longestLength)
    longestLength = static_cast<size_t>(m_maxLineLength);
  if (!::GetTextExtentPoint32W(dc, text.c_str() + longestStart, static_cast<int>(longestLength), &size))
    size = SIZE{m_preferredWidth, m_preferredHeight};
  if (!text.empty()) {
    if (wrapWidth > 0 && wrapWidth < size.cx && WrapsWords())
      size.cx = wrapWidth;
    RECT rect{0, 0, size.cx, size.cy};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK);
    size.cy = rect.bottom;
  }
  // A font still selected into a DC must not be deleted, so the earlier one goes back first.
  if (previous)
    ::SelectObject(dc, previous);
  if (made)
    ::DeleteObject(made);
  ::ReleaseDC(window, dc);
  return size;
}

bool CAurStatic::WrapsWords() const
{
  // Left, centred and right text break at words; the other kinds draw one line.
  return !ShowsImage() && (m_style & SS_TYPEMASK) <= SS_RIGHT;
}

void CAurStatic::OnTextChanged()
{
  BaseImpl::OnTextChanged();
  if (::IsWindow(m_hWnd)) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The width is unchanged, but the new text may break into another number of lines.
    FollowWrapWidth(client.right - client.left);
  }
}

void CAurStatic::Arrange(const RECT &rect, int flags)
{
  BaseImpl::Arrange(rect, flags);
  if (!(flags & 1))
    FollowWrapWidth(rect.right - rect.left);
}

void CAurStatic::FollowWrapWidth(int width)
{
  if (!m_autoSize || width <= 0 || !WrapsWords() || !::IsWindow(m_hWnd) || (m_flags & kAurWindowCreating))
    return;
  // An emptied text needs its one line only: it gives back the lines a longer one took.
  const SIZE needed = MeasureText(width);
  // Stored before the height is compared, so that the next Measure breaks the text at this width.
  m_wrapWidth = width;
  // This ends the cycle. With a desired height of 13 and a need of 26, a relayout is posted; its
  // Measure makes the desired height 26, and the Arrange after it, at the same width, stops here.
  if (std::max<int>(needed.cy, m_preferredHeight) == m_desiredHeight)
    return;
  SetFlag(kAurWindowNeedsMeasure, true);
  m_relayout.Post(m_hWnd);
}

LRESULT CAurStatic::OnRelayout(UINT, WPARAM, LPARAM, BOOL &)
{
  // Run clears the pending mark first, so a change during the pass can post again.
  m_relayout.Run(this);
  return 0;
}

LRESULT CAurStatic::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  bHandled = FALSE;
  if (ShowsImage()) {
    ::SetBkMode(dc, TRANSPARENT);
    return 0;
  }
  ::SetTextColor(dc, m_textColour);
  // The brush returned below reaches the parent's colour message only if the message counts as
  // handled; for an image it is left to further handling.
  bHandled = TRUE;
  return reinterpret_cast<LRESULT>(AurControlBackground(*this, dc));
}

CAurHorizontalRule::CAurHorizontalRule()
{
  m_horizontalAlignment = 3;
  SetClientEdge(true);
  SetPreferredHeight(2);
  m_verticalStretch = 0;
  // The type bits set here lie above SS_RIGHT, so WrapsWords is false and FollowWrapWidth leaves a
  // rule alone although auto-size is on by default.
  SetStyle(m_style | 0x1007);
  SetExStyle(m_exStyle | WS_EX_STATICEDGE);
}

// The horizontal rule with its axes swapped: the width is fixed at two.
CAurVerticalRule::CAurVerticalRule()
{
  m_verticalAlignment = 3;
  SetClientEdge(true);
  SetPreferredWidth(2);
  m_horizontalStretch = 0;
  SetStyle(m_style | 0x1007);
  SetExStyle(m_exStyle | WS_EX_STATICEDGE);
}
