/*
 * Implements a text field whose settings live in members, so they can be set before there is a
 * window, and are passed on to the control once it exists. A typed character first meets the
 * filter in OnChar; the resulting change then arrives in OnChange, which checks the whole text and
 * restores the last accepted one if it is refused. CreateHandle replays the stored settings into a
 * new control and seeds the accepted text. The free functions take a window handle and a reference
 * to the stored setting instead of an edit object, so other text fields can use them.
 */
#include "ui/controls/edit.h"

#include "framework/string_resource.h"
#include "ui/core/theme.h"

#include <algorithm>
#include <commctrl.h>
#include <vector>

namespace aur {

tstring UiString(UINT id, const wchar_t *fallback)
{
  tstring text = LoadString(id);
  return text.empty() ? tstring(fallback) : text;
}

tstring WindowText(HWND window)
{
  if (!::IsWindow(window))
    return tstring();
  // The reported length may be larger than the real text, so the result is cut to the number of
  // characters actually copied. The extra element holds the terminator.
  const int length = ::GetWindowTextLengthW(window);
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
  return tstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

void SetFieldStyle(HWND window, DWORD &style, DWORD mask, bool set)
{
  style = set ? (style | mask) : (style & ~mask);
  if (!::IsWindow(window))
    return;
  // Starts from the window's own style instead of the stored one, so bits that only the window
  // carries survive the change.
  const auto current = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
  const DWORD wanted = set ? (current | mask) : (current & ~mask);
  if (wanted != current)
    ::SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wanted));
}

void SetFieldReadOnly(HWND window, DWORD &style, bool on)
{
  style = on ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
  if (::IsWindow(window))
    ::SendMessageW(window, EM_SETREADONLY, on ? TRUE : FALSE, 0);
}

void SetFieldTextLimit(HWND window, int32_t &limit, int value)
{
  if (value == limit)
    return;
  // A limit of 0 makes the control use its own maximum. The limit holds for what the user enters,
  // not for text set by the program.
  limit = value;
  if (::IsWindow(window))
    ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(value), 0);
}

void SetFieldAlignment(HWND window, DWORD &style, int alignment)
{
  // Both bits go first; otherwise a change from right to centred would leave the two set together.
  SetFieldStyle(window, style, ES_CENTER | ES_RIGHT, false);
  if (alignment == 1)
    SetFieldStyle(window, style, ES_RIGHT, true);
  else if (alignment == 2)
    SetFieldStyle(window, style, ES_CENTER, true);
}

} // namespace aur

namespace {

constexpr int kKeyTextColour = 97;
// SetMultiLine switches all three bits as a group, so turning multi-line off also clears vertical
// auto-scroll and want-return. Set those two after it if they are to differ.
constexpr DWORD kMultiLineBits = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;

aur::tstring InvalidCharactersTitle()
{
  return aur::UiString(43, L"Invalid characters");
}

} // namespace

CAurEdit::CAurEdit()
{
  m_verticalAlignment = 2;
  SetAutoHScroll(true);
  SetAutoVScroll(true);
  SetClientEdge(true);
  SetPreferredWidth(120);
  SetPreferredHeight(20);
  SetAlignment(0);
  SetMultiLine(false);
  SetNumbersOnly(false);
  SetReadOnly(false);
  SetTabStop(true);
  SetWantReturn(false);
}

CAurEdit::~CAurEdit() = default;

void CAurEdit::ChangeStyle(DWORD mask, bool set)
{
  aur::SetFieldStyle(m_hWnd, m_style, mask, set);
}

bool CAurEdit::GetIntProperty(int key, int *value)
{
  // The shared key reader takes a reference, so a null pointer has to be turned away before it is
  // dereferenced.
  if (!value)
    return false;
  if (aur::GetTextFieldKey(*this, key, *value))
    return true;
  if (key == kKeyTextColour) {
    *value = static_cast<int>(m_textColour);
    return true;
  }
  return CAurWindow::GetIntProperty(key, value);
}

bool CAurEdit::SetIntProperty(int key, int value)
{
  if (aur::SetTextFieldKey(*this, key, value))
    return true;
  if (key == kKeyTextColour) {
    SetTextColor(static_cast<COLORREF>(value));
    return true;
  }
  return CAurWindow::SetIntProperty(key, value);
}

void CAurEdit::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  list.insert(list.end(), std::begin(aur::kTextFieldSchema), std::end(aur::kTextFieldSchema));
  list.emplace_back(kKeyTextColour, 'c');
}

HWND CAurEdit::CreateNativeWindow(HWND parent)
{
  // The size is a floor as well as a start: a preferred width of 80 still creates a window 120
  // wide.
  RECT rect{0, 0, std::max(m_preferredWidth, 120), std::max(m_preferredHeight, 20)};
  return BaseImpl::Create(parent, rect, m_editText.c_str(), m_style, m_exStyle, 0U);
}

HWND CAurEdit::CreateHandle(HWND parent)
{
  // Creation takes only the text and the styles. The font, the limit and the cue banner reach an
  // EDIT control by message, so they are sent again for every window made.
  HWND hWnd = CreateNativeWindow(parent);
  if (!hWnd)
    return nullptr;
  const WPARAM font = reinterpret_cast<WPARAM>(m_font.GetHandle());
  ::SendMessageW(hWnd, WM_SETFONT, font, 0);
  ::SendMessageW(hWnd, EM_LIMITTEXT, static_cast<WPARAM>(m_textLimit), 0);
  ::SendMessageW(hWnd, WM_SETFONT, font, 0);
  ::SendMessageW(hWnd, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(m_cueBanner.c_str()));
  // The text the edit was made with counts as accepted, so that the first rejected change puts
  // it back instead of emptying the edit.
  aur::tstring message;
  // A disabled or read-only edit passes this check unread, and a refused text leaves the last
  // accepted one as it was.
  if (ValidateText(m_editText, message))
    m_lastValidText = m_editText;
  (IsEnabled() ? Enabled : Disabled).Raise(CWin32Args(this));
  return hWnd;
}

aur::tstring CAurEdit::GetSelectedText()
{
  aur::tstring text = GetEditText();
  if (!::IsWindow(m_hWnd))
    return text;
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const int first = static_cast<int>(start);
  const int last = static_cast<int>(end);
  // With \"abcdef\" and a selection from 2 to 5 this returns \"cde\"; a bare caret gives equal
  // ends and an empty string. Only a range that does not fit the text falls through to the whole
  // text.
  if (first >= 0 && last >= first && static_cast<size_t>(last) <= text.size())
    return text.substr(first, last - first);
  return text;
}

// Returns a reference to the member that the next call refreshes, so a caller that needs the text
// to stay put must copy it.
const aur::tstring &CAurEdit::GetEditText()
{
  if (::IsWindow(m_hWnd))
    m_editText = aur::WindowText(m_hWnd);
  return m_editText;
}

void CAurEdit::SetEditText(const aur::tstring &text)
{
  m_editText = text;
  if (::IsWindow(m_hWnd))
    ::SetWindowTextW(m_hWnd, text.c_str());
}

bool CAurEdit::ValidateValue(aur::tstring &)
{
  return true;
}

void CAurEdit::SetAutoHScroll(bool on)
{
  ChangeStyle(ES_AUTOHSCROLL, on);
}
void CAurEdit::SetAutoVScroll(bool on)
{
  ChangeStyle(ES_AUTOVSCROLL, on);
}
void CAurEdit::SetMultiLine(bool on)
{
  ChangeStyle(kMultiLineBits, on);
}
void CAurEdit::SetNumbersOnly(bool on)
{
  ChangeStyle(ES_NUMBER, on);
}
void CAurEdit::SetWantReturn(bool on)
{
  ChangeStyle(ES_WANTRETURN, on);
}

void CAurEdit::SetReadOnly(bool on)
{
  aur::SetFieldReadOnly(m_hWnd, m_style, on);
}

void CAurEdit::SetTextLimit(int limit)
{
  aur::SetFieldTextLimit(m_hWnd, m_textLimit, limit);
}

void CAurEdit::SetLines(int lines)
{
  if (lines == m_lines)
    return;
  m_lines = lines;
  // Only marks the height as out of date; Measure does the work on its next pass.
  SetFlag(kAurWindowNeedsMeasure, true);
}

void CAurEdit::SetAlignment(int alignment)
{
  aur::SetFieldAlignment(m_hWnd, m_style, alignment);
}

int CAurEdit::GetAlignment() const
{
  if (m_style & ES_RIGHT)
    return 1;
  if (m_style & ES_CENTER)
    return 2;
  return 0;
}

void CAurEdit::SetTextColor(COLORREF colour)
{
  if (colour == m_textColour)
    return;
  m_textColour = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurEdit::SetCueBanner(const aur::tstring &banner)
{
  if (banner == m_cueBanner)
    return;
  m_cueBanner = banner;
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(m_cueBanner.c_str()));
}

bool CAurEdit::IsValidChar(wchar_t &, aur::tstring &)
{
  return true;
}

void CAurEdit::ClearText()
{
  m_editText.clear();
  if (::IsWindow(m_hWnd))
    ::SetWindowTextW(m_hWnd, L"");
}

void CAurEdit::ShowBalloonTip(const aur::tstring &title, const aur::tstring &text, int icon)
{
  if (!::IsWindow(m_hWnd))
    return;
  EDITBALLOONTIP tip{};
  tip.cbStruct = sizeof(tip);
  tip.pszTitle = title.c_str();
  tip.pszText = text.c_str();
  tip.ttiIcon = icon;
  ::SendMessageW(m_hWnd, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip));
}

bool CAurEdit::ValidateText(const aur::tstring &text, aur::tstring &message)
{
  if (!IsEnabled() || IsReadOnly())
    return true;
  // Each character is a copy, so a filter that alters its argument does not change the text. The
  // first refusal ends the loop, and its message is the one reported.
  for (wchar_t ch : text) {
    if (!IsValidChar(ch, message))
      return false;
  }
  return true;
}

namespace aur {

bool EditOffersKey(const MSG &msg, bool multiLine, bool passNavigation, bool passTab, bool passReturn)
{
  if (msg.message != WM_KEYDOWN)
    return false;
  const WPARAM key = msg.wParam;
  // The shift leaves the extended bit as 0x01 and the previous-state bit as 0x40. A first press of
  // Delete gives 0x01 and passes; while it is held down the repeats give 0x41 and do not.
  if (passNavigation) {
    // An extended key's first press without Alt (the separate arrows, Delete, Home ...).
    if (((static_cast<uint32_t>(msg.lParam) >> 24) & 0xFF) == 1)
      return true;
    // On this branch passTab and passReturn are not consulted.
    return !multiLine && (key == VK_TAB || key == VK_ESCAPE);
  }
  return !multiLine && ((key == VK_TAB && passTab) || (key == VK_RETURN && passReturn));
}

int MeasureEditHeight(HWND window, HFONT font, const tstring &sample, int lines)
{
  // Without a window the screen's DC serves for measuring, and the same null owner is what
  // ReleaseDC needs to give it back.
  HWND owner = ::IsWindow(window) ? window : nullptr;
  HDC dc = owner ? ::GetWindowDC(owner) : ::GetDC(nullptr);
  if (!dc)
    return 0;
  HGDIOBJ previous = ::SelectObject(dc, font);
  const wchar_t *text = sample.empty() ? L"Tgi" : sample.c_str();
  SIZE extent{0, 0};
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(owner, dc);
  // For example, a text height of 16 with 3 lines and a border of 1 gives 17 * 3 + 2 = 53.
  return (extent.cy + 1) * lines + 2 * ::GetSystemMetrics(SM_CYBORDER);
}

} // namespace aur

bool CAurEdit::TranslateAccelerator(MSG *msg, bool bubble)
{
  if (!msg || !aur::EditOffersKey(*msg, IsMultiLine(), m_passNavigation, m_passTab, m_passReturn))
    return false;
  return BaseImpl::TranslateAccelerator(msg, bubble);
}

void CAurEdit::Measure()
{
  // Read before the base pass, so the decision rests on the state in which the pass began,
  // whatever the base does to the flag.
  const bool stale = (m_flags & kAurWindowNeedsMeasure) != 0;
  CAurWindow::Measure();
  // The lines' height is measured again only after a change, and holds on every pass.
  if (stale)
    m_linesHeight = IsMultiLine() && m_lines >= 2
                        ? aur::MeasureEditHeight(m_hWnd, m_font.GetHandle(), m_text.GetText(), m_lines)
                        : 0;
  // A lines' height of 0 leaves the base result alone; with 53 against a desired 20 the edit asks
  // for 53.
  m_desiredHeight = std::max(m_desiredHeight, m_linesHeight);
}

LRESULT CAurEdit::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  // The text colour is set on the DC before any return, so it is in place even when the message is
  // passed on as unhandled.
  if (m_textColour != kDefaultColour)
    ::SetTextColor(dc, m_textColour);
  bHandled = FALSE;
  if (HasThemeBackground() && CAurTheme::Instance().IsAppThemed())
    return 0;
  if (!IsInheritBackground() && m_backgroundColour != kDefaultColour) {
    const COLORREF colour = GetEffectiveBackgroundColor();
    ::SetBkColor(dc, colour);
    ::SetDCBrushColor(dc, colour);
    bHandled = TRUE;
    // The stock brush takes the colour just set on this DC and must not be deleted, so nothing has
    // to be kept between paints.
    return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
  }
  return 0;
}

LRESULT CAurEdit::OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  const auto ch = static_cast<wchar_t>(wParam);
  // Returning with bHandled untouched swallows the character, so Return and Escape reach listeners
  // but not the control. OnGetDlgCode is what makes a dialog send them here.
  if (IsWantReturn() && !IsMultiLine() && (ch == 13 || ch == 27)) {
    ReturnOrEscape.Raise(CWin32Args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)));
    return 0;
  }
  wchar_t copy = ch;
  aur::tstring message;
  if (!IsValidChar(copy, message)) {
    ShowBalloonTip(InvalidCharactersTitle(), message, TTI_ERROR);
    return 0;
  }
  CWin32Args args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
  // Cleared before the event, so the character goes on to the control unless a listener claims it.
  args.handled = false;
  CharTyped.Raise(args);
  bHandled = args.handled ? TRUE : FALSE;
  return 0;
}

LRESULT CAurEdit::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // Returning 0 as handled tells the dialog that a multi-line edit does not want this key, so
  // Escape, and Tab without Ctrl, keep their dialog meaning.
  if (IsMultiLine() && wParam == VK_ESCAPE)
    return 0;
  if (IsMultiLine() && wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) == 0)
    return 0;
  if (IsWantReturn() && (wParam == VK_RETURN || wParam == VK_ESCAPE))
    return DLGC_WANTALLKEYS;
  bHandled = FALSE;
  return 0;
}

LRESULT CAurEdit::OnUpdate(WORD, WORD, HWND, BOOL &)
{
  TextUpdated.Raise(CWin32Args(this));
  return 0;
}

// The caller must have kAurEditSuspendCheck set, because putting the old text back can itself
// cause another change notification.
void CAurEdit::CheckChangedText()
{
  aur::tstring message;
  const aur::tstring text = GetEditText();
  if (ValidateText(text, message)) {
    m_lastValidText = text;
  } else {
    ShowBalloonTip(InvalidCharactersTitle(), message, TTI_ERROR);
    SetEditText(m_lastValidText);
  }
}

LRESULT CAurEdit::OnChange(WORD, WORD, HWND, BOOL &)
{
  if (m_flags & kAurEditSuspendCheck)
    return 0;
  // The flag covers the event as well as the check, so a listener that sets the text does not
  // re-enter here, and its text is not checked. The event is raised after a refusal too, when the
  // accepted text is already back.
  SetFlag(kAurEditSuspendCheck, true);
  CheckChangedText();
  TextChanged.Raise(CWin32Args(this));
  SetFlag(kAurEditSuspendCheck, false);
  return 0;
}

LRESULT CAurEdit::OnEnable(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  (wParam ? Enabled : Disabled)
      .Raise(CWin32Args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)));
  // Left unhandled so that the control also sees the change. Windows sends this message only when
  // the state changes, which is why CreateHandle raises the first event itself.
  bHandled = FALSE;
  return 0;
}
