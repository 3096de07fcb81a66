/*
 * Shows a text label in a window of its own and turns a click, Enter or Space on it into Navigate.
 * The cached m_linkRect ties the parts together: UpdateLinkRect works it out from the client area,
 * font and alignment style, and painting and mouse hit tests read it, so a change of size or text
 * must refresh it. Mouse moves set m_hover, which picks the colour, underline and cursor;
 * m_pressed links a button press to its release.
 */
#include "ui/controls/hyperlink.h"

#include "framework/text.h"

#include <algorithm>
#include <cwchar>
#include <shellapi.h>

namespace {

constexpr int kKeyUrl = 50;
// The focus rectangle goes round the text, one pixel out, so that it never covers the edge
// glyphs; the window keeps room for it.
constexpr int kFocusGap = 2; // the dotted focus frame keeps a pixel clear of the letters

// COLORREF keeps red in the low byte, so 0xFF0000 is pure blue. CreateNativeWindow compares by
// value with these two defaults, so a colour set to exactly the same value also counts as left
// alone.
constexpr COLORREF kDefaultNormal = 0xFF0000;
constexpr COLORREF kDefaultVisited = 0x800080;

// A link colour the user's browser settings name as "red,green,blue" (each 0 to 255); the
// fallback when the value is missing or reads otherwise.
COLORREF BrowserLinkColour(const wchar_t *name, COLORREF fallback)
{
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\Settings", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
    return fallback;
  wchar_t text[32] = {};
  // The size leaves out the last character of the zeroed buffer, so the text stays terminated even
  // if the stored value is not. The longest plain form, "255,255,255", takes 11 of the 31 usable
  // characters; a value too long for the buffer fails the query and gives the fallback.
  DWORD size = sizeof text - sizeof(wchar_t), type = 0;
  const LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ)
    return fallback;
  int parts[3] = {};
  const wchar_t *cursor = text;
  for (int i = 0; i < 3; ++i) {
    wchar_t *end = nullptr;
    const long value = std::wcstol(cursor, &end, 10);
    // Two numbers must end at a comma and the third at the end of the text. "0,102,204" passes;
    // "0,102" fails at i = 1, where the terminator stands in place of the comma, and "0,0,256"
    // fails on range. end == cursor catches a missing number.
    if (end == cursor || value < 0 || value > 255 || *end != (i < 2 ? L',' : L'\0'))
      return fallback;
    parts[i] = static_cast<int>(value);
    cursor = end + 1;
  }
  return RGB(parts[0], parts[1], parts[2]);
}

} // namespace

ATL::CWndClassInfo &CAurHyperLink::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurHyperLink", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

CAurHyperLink::CAurHyperLink()
{
  m_horizontalAlignment = 0;
  m_verticalAlignment = 2;
  SetPreferredWidth(10);
  SetPreferredHeight(10);
  SetTabStop(true);
}

// The window goes first, while the members its handlers use still exist. The underlined font was
// created by UnderlinedFont and belongs to this object.
CAurHyperLink::~CAurHyperLink()
{
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  if (m_underlined)
    ::DeleteObject(m_underlined);
}

bool CAurHyperLink::SetStringProperty(int key, const char *value)
{
  if (key == kKeyUrl) {
    // A null value is stored as an empty string. An existing window goes on opening m_windowUrl
    // until UpdateUrl is called.
    m_url.SetText(aur::Utf8ToWide(value ? value : ""));
    return true;
  }
  return CAurWindow::SetStringProperty(key, value);
}

bool CAurHyperLink::GetStringProperty(int key, aur::cstring &value)
{
  if (key == kKeyUrl) {
    value = aur::cstring(aur::WideToUtf8String(m_url.GetText()));
    return true;
  }
  return CAurWindow::GetStringProperty(key, value);
}

HWND CAurHyperLink::CreateNativeWindow(HWND parent)
{
  HWND hWnd =
      BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle, 0U);
  if (hWnd) {
    // From here on Measure uses the real text extent and UpdateUrl takes effect.
    m_created = true;
    m_windowUrl = m_url.GetText();
    UpdateLinkRect();
    // Colours left at their defaults follow the user's browser settings.
    if (m_normalColour == kDefaultNormal)
      m_normalColour = BrowserLinkColour(L"Anchor Color", kDefaultNormal);
    if (m_visitedColour == kDefaultVisited)
      m_visitedColour = BrowserLinkColour(L"Anchor Color Visited", kDefaultVisited);
  }
  return hWnd;
}

// Does nothing before creation, because CreateNativeWindow copies the URL itself.
void CAurHyperLink::UpdateUrl()
{
  if (m_created)
    m_windowUrl = m_url.GetText();
}

void CAurHyperLink::OnTextChanged()
{
  CAurWindow::OnTextChanged();
  if (!::IsWindow(m_hWnd))
    return;
  UpdateLinkRect();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  // A label of another size needs another cell: the layout is asked again.
  const SIZE before = GetDesiredSize();
  Measure();
  const SIZE after = GetDesiredSize();
  // The relayout is posted, not run here, and OnRelayout carries it out when the message arrives.
  // An unchanged size or a window still being created posts nothing.
  if (!(m_flags & kAurWindowCreating) && (after.cx != before.cx || after.cy != before.cy))
    m_relayout.Post(m_hWnd);
}

// A link without text shows m_url, the URL last set, which can differ from the m_windowUrl that
// Navigate opens until UpdateUrl runs.
const aur::tstring &CAurHyperLink::Label() const
{
  return m_text.GetText().empty() ? m_url.GetText() : m_text.GetText();
}

void CAurHyperLink::UpdateLinkRect()
{
  // Cleared first, so that an early return leaves an empty rectangle in which InLink finds no
  // point.
  m_linkRect = RECT{0, 0, 0, 0};
  if (!::IsWindow(m_hWnd))
    return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::InflateRect(&client, -kFocusGap, -kFocusGap);
  HDC dc = ::GetDC(m_hWnd);
  if (!dc)
    return;
  HGDIOBJ previous = ::SelectObject(dc, m_font.GetHandle());
  // DT_CALCRECT draws nothing: it wraps the label to the width given and writes the text's extent
  // into rect. The untouched client is still needed for the alignment below.
  RECT rect = client;
  const aur::tstring &label = Label();
  ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &rect, DT_WORDBREAK | DT_CALCRECT);
  ::SelectObject(dc, previous);
  ::ReleaseDC(m_hWnd, dc);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // With a client area 200 wide, client runs from 2 to 198. A label 60 wide then starts at 2, at 2
  // + (196 - 60) / 2 = 70 when centred, or at 198 - 60 = 138 when right-aligned.
  int left = client.left;
  if (m_style & SS_CENTER)
    left = client.left + (client.right - client.left - width) / 2;
  else if (m_style & SS_RIGHT)
    left = client.right - width;
  m_linkRect = RECT{left, client.top, left + width, client.top + height};
}

void CAurHyperLink::Measure()
{
  // Stands in until the window exists and its font can be measured.
  SIZE size{50, 13};
  if (m_created && ::IsWindow(m_hWnd)) {
    HDC dc = ::GetWindowDC(m_hWnd);
    HGDIOBJ previous = dc ? ::SelectObject(dc, m_font.GetHandle()) : nullptr;
    const aur::tstring &label = Label();
    // The extent is that of one unwrapped line. Text of 80 by 16 asks for 84 by 20, leaving room
    // for the focus frame on both sides; the preferred size then acts as a minimum.
    if (dc && ::GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size))
      size = SIZE{size.cx + 2 * kFocusGap, size.cy + 2 * kFocusGap};
    else
      size = SIZE{m_preferredWidth, m_preferredHeight};
    if (dc) {
      ::SelectObject(dc, previous);
      ::ReleaseDC(m_hWnd, dc);
    }
  }
  SetDesiredSize(std::max<int>(size.cx, m_preferredWidth), std::max<int>(size.cy, m_preferredHeight));
  SetFlag(kAurWindowNeedsMeasure, false);
}

bool CAurHyperLink::Navigate()
{
  // Handlers replace the opening of the URL altogether, and the link counts as visited whatever
  // they do.
  if (ClickEvent.HasHandlers()) {
    ClickEvent.Raise(CEventArgs(this));
  } else {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(m_hWnd, L"open", m_windowUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32. On failure the link keeps its unvisited
    // colour.
    if (result <= 32)
      return false;
  }
  m_visited = true;
  // Navigate is public and may run without a window, and a click handler may have closed it.
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return true;
}

bool CAurHyperLink::InLink(LPARAM lParam) const
{
  // These macros keep the sign. While the mouse is captured, a point left of or above the window
  // has negative co-ordinates, which must not turn into large positive ones.
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return ::PtInRect(&m_linkRect, point) != FALSE;
}

HFONT CAurHyperLink::UnderlinedFont()
{
  HFONT base = m_font.GetHandle();
  // The cached font is good as long as the base handle is the same; another base font leads to a
  // new copy. Callers must not delete the result.
  if (m_underlined && m_underlinedFrom == base)
    return m_underlined;
  if (m_underlined)
    ::DeleteObject(m_underlined);
  LOGFONTW font{};
  if (!base || !::GetObjectW(base, sizeof font, &font))
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfUnderline = TRUE;
  m_underlined = ::CreateFontIndirectW(&font);
  m_underlinedFrom = base;
  return m_underlined;
}

void CAurHyperLink::Paint(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (IsTransparent()) {
    ::SetBkMode(dc, TRANSPARENT);
  } else {
    ::SetBkMode(dc, OPAQUE);
    // WM_ERASEBKGND is answered without erasing, so the background is filled here, by a text call
    // with no text and ETO_OPAQUE.
    const COLORREF background = GetEffectiveBackgroundColor();
    ::SetBkColor(dc, background);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  }
  COLORREF colour = m_visited ? m_visitedColour : m_normalColour;
  // Disabled wins over hover, and hover over visited. The underline below depends on m_hover
  // alone.
  if (!IsEnabled())
    colour = ::GetSysColor(COLOR_GRAYTEXT);
  else if (m_hover)
    colour = m_hoverColour;
  const COLORREF previousColour = ::SetTextColor(dc, colour);
  HGDIOBJ previousFont = ::SelectObject(dc, m_hover ? UnderlinedFont() : m_font.GetHandle());
  // The wrapping must match UpdateLinkRect, or the lines would break differently from the measured
  // rectangle. The alignment flags place shorter lines within it.
  UINT format = DT_WORDBREAK;
  if (m_style & SS_CENTER)
    format |= DT_CENTER;
  else if (m_style & SS_RIGHT)
    format |= DT_RIGHT;
  RECT rect = m_linkRect;
  const aur::tstring &label = Label();
  ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &rect, format);
  if (::GetFocus() == m_hWnd) {
    // Grows into the margin that UpdateLinkRect left free: a label top of 2 gives a frame top of
    // 0.
    RECT focus = m_linkRect;
    ::InflateRect(&focus, kFocusGap, kFocusGap);
    ::DrawFocusRect(dc, &focus);
  }
  ::SelectObject(dc, previousFont);
  ::SetTextColor(dc, previousColour);
}

LRESULT CAurHyperLink::OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  UpdateLinkRect();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  bHandled = FALSE;
  return 0;
}

LRESULT CAurHyperLink::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  // An empty m_windowUrl suppresses the hover look, but not clicks, which the button handlers
  // accept without looking at the URL.
  if (!m_windowUrl.empty() && InLink(lParam)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    if (!m_hover) {
      m_hover = true;
      // A leave request serves once, so it is renewed at each entry into the link. Without it, a
      // pointer going straight from the link out of the window would leave the hover look behind.
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
      ::TrackMouseEvent(&track);
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    return 0;
  }
  if (m_hover) {
    m_hover = false;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CAurHyperLink::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &)
{
  if (m_hover) {
    m_hover = false;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  return 0;
}

LRESULT CAurHyperLink::OnSetCursor(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // The hand stays while the pointer is over the link; elsewhere the class cursor.
  if (m_hover) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    // TRUE ends the cursor processing; default handling would put the class cursor back.
    return TRUE;
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CAurHyperLink::OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  if (!InLink(lParam)) {
    bHandled = FALSE;
    return 0;
  }
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
  // The capture taken above brings the release here even when it happens outside the window.
  m_pressed = true;
  return 0;
}

LRESULT CAurHyperLink::OnButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  if (!m_pressed) {
    bHandled = FALSE;
    return 0;
  }
  // Flag and capture are dropped before Navigate, since a handler may open a dialog or another
  // window. Releasing off the link cancels the click.
  m_pressed = false;
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
  if (InLink(lParam))
    Navigate();
  return 0;
}

LRESULT CAurHyperLink::OnChar(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // For these two keys the virtual key code equals the character code WM_CHAR delivers, 13 and 32.
  if (wParam == VK_RETURN || wParam == VK_SPACE) {
    Navigate();
    return 0;
  }
  bHandled = FALSE;
  return 0;
}

// Serves both gaining and losing the focus, as Paint asks GetFocus whether to draw the frame.
LRESULT CAurHyperLink::OnFocus(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  bHandled = FALSE;
  return 0;
}

LRESULT CAurHyperLink::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Paint(dc);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CAurHyperLink::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // The caller supplies the device context, so there is no BeginPaint and EndPaint pair.
  Paint(reinterpret_cast<HDC>(wParam));
  return 0;
}
