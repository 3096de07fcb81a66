/*
 * Runs a text field on the system's rich edit control. Styles, text limit, alignment and text are
 * held in members, so they can be set before there is a window; CreateHandle hands them over, and
 * later calls to their setters reach the live control too. Typed keys meet OnGetDlgCode first and
 * then OnChar, which filters them and tells listeners, while edits, selection moves and link
 * clicks come back as reflected notifications.
 */
#include "ui/controls/rich_edit.h"

#include "ui/controls/edit.h"

#include <algorithm>
#include <vector>

namespace {

HMODULE g_richEditModule = nullptr;

} // namespace

CAurRichEdit::CAurRichEdit()
{
  SetAutoHScroll(true);
  SetAutoVScroll(true);
  SetAutoUrlDetect(false);
  SetClientEdge(true);
  SetPreferredWidth(120);
  SetPreferredHeight(23);
  SetAlignment(0);
  SetMultiLine(false);
  SetReadOnly(false);
  SetNumbersOnly(false);
  SetWantReturn(false);
  SetTabStop(true);
  SetPassNavigationKeys(true);
  SetPassTab(false);
  // The library registers the window class that this one is built on, so it must be loaded before
  // any field is created. After a failed load the next field tries again.
  if (!g_richEditModule)
    g_richEditModule = ::LoadLibraryW(GetLibraryName());
}

CAurRichEdit::~CAurRichEdit() = default;

void CAurRichEdit::ChangeStyle(DWORD mask, bool set)
{
  aur::SetFieldStyle(m_hWnd, m_style, mask, set);
}

bool CAurRichEdit::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  return aur::GetTextFieldKey(*this, key, *value) || BaseImpl::GetIntProperty(key, value);
}

bool CAurRichEdit::SetIntProperty(int key, int value)
{
  return aur::SetTextFieldKey(*this, key, value) || BaseImpl::SetIntProperty(key, value);
}

void CAurRichEdit::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  BaseImpl::GetPropertySchema(list);
  list.insert(list.end(), std::begin(aur::kTextFieldSchema), std::end(aur::kTextFieldSchema));
}

void CAurRichEdit::SetReadOnly(bool on)
{
  aur::SetFieldReadOnly(m_hWnd, m_style, on);
}

void CAurRichEdit::SetTextLimit(int limit)
{
  aur::SetFieldTextLimit(m_hWnd, m_textLimit, limit);
}

void CAurRichEdit::SetLines(int lines)
{
  if (lines == m_lines)
    return;
  m_lines = lines;
  // Makes the next Measure work out m_linesHeight anew.
  SetFlag(kAurWindowNeedsMeasure, true);
}

void CAurRichEdit::SetAlignment(int alignment)
{
  m_alignment = alignment;
  aur::SetFieldAlignment(m_hWnd, m_style, alignment);
}

void CAurRichEdit::SetAutoUrlDetect(bool on)
{
  if (on == m_autoUrl)
    return;
  m_autoUrl = on;
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, EM_AUTOURLDETECT, on ? TRUE : FALSE, 0);
}

bool CAurRichEdit::IsValidChar(wchar_t &ch, aur::tstring &message)
{
  // 8 is Backspace, and a held Ctrl makes GetKeyState negative. With digits only, '7' passes and
  // 'a' is refused with the message.
  if (!m_numbersOnly || ch == 8 || (ch >= L'0' && ch <= L'9') || ::GetKeyState(VK_CONTROL) < 0)
    return true;
  message = aur::UiString(45, L"Valid characters are 0 - 9");
  return false;
}

HWND CAurRichEdit::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, rcDefault, nullptr, m_style, m_exStyle, 0U);
}

void CAurRichEdit::SendText()
{
  // Code page 1200 is UTF-16. ST_DEFAULT replaces the whole text and drops the undo history.
  SETTEXTEX how{ST_DEFAULT, 1200};
  ::SendMessageW(m_hWnd, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(m_richText.c_str()));
}

HWND CAurRichEdit::CreateHandle(HWND parent)
{
  HWND window = CreateNativeWindow(parent);
  if (!window)
    return nullptr;
  ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetHandle()), FALSE);
  ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(m_textLimit), 0);
  ::SendMessageW(window, EM_AUTOURLDETECT, m_autoUrl ? TRUE : FALSE, 0);
  SETTEXTEX how{ST_DEFAULT, 1200};
  ::SendMessageW(window, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(m_richText.c_str()));
  // Asked for last, so that putting in the stored text above raises no EN_CHANGE; flags already in
  // the mask are kept.
  const auto mask = static_cast<LPARAM>(::SendMessageW(window, EM_GETEVENTMASK, 0, 0));
  ::SendMessageW(window, EM_SETEVENTMASK, 0, mask | ENM_CHANGE | ENM_UPDATE | ENM_SELCHANGE | ENM_LINK);
  return window;
}

void CAurRichEdit::SetRichText(const aur::tstring &text)
{
  m_richText = text;
  if (::IsWindow(m_hWnd))
    SendText();
}

const aur::tstring &CAurRichEdit::GetRichText()
{
  // The user may have typed since, so the control's text replaces the copy. Once the window is
  // gone, the last copy stands, and CreateHandle would put it back.
  if (::IsWindow(m_hWnd))
    m_richText = aur::WindowText(m_hWnd);
  return m_richText;
}

aur::tstring CAurRichEdit::GetSelectedText()
{
  const aur::tstring text = GetRichText();
  if (!::IsWindow(m_hWnd))
    return text;
  CHARRANGE range{};
  ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // In "hello world", 6 to 11 gives "world", and equal positions give an empty string. A range
  // that fails the check yields the whole text; a start past the end would make substr throw.
  if (range.cpMin >= 0 && range.cpMax >= range.cpMin && static_cast<size_t>(range.cpMin) <= text.size())
    return text.substr(static_cast<size_t>(range.cpMin), static_cast<size_t>(range.cpMax - range.cpMin));
  return text;
}

void CAurRichEdit::ReplaceSelection(const aur::tstring &text, bool canUndo)
{
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

bool CAurRichEdit::TranslateAccelerator(MSG *msg, bool bubble)
{
  if (!msg || !aur::EditOffersKey(*msg, IsMultiLine(), m_passNavigation, m_passTab, false))
    return false;
  return BaseImpl::TranslateAccelerator(msg, bubble);
}

void CAurRichEdit::Measure()
{
  // Read before the base pass, which may clear the flag.
  const bool stale = (m_flags & kAurWindowNeedsMeasure) != 0;
  CAurWindow::Measure();
  // The lines' height is measured again only after a change, and holds on every pass.
  if (stale)
    m_linesHeight = IsMultiLine() && m_lines >= 2
                        ? aur::MeasureEditHeight(m_hWnd, m_font.GetHandle(), m_text.GetText(), m_lines)
                        : 0;
  m_desiredHeight = std::max(m_desiredHeight, m_linesHeight);
}

// bHandled arrives TRUE, so an early return is the final answer. DLGC_WANTALLKEYS keeps Return and
// Escape from the dialog so that they reach OnChar; 0 leaves Tab, and in a multi-line field
// Escape, to the dialog. Ctrl+Tab there goes on to the control.
LRESULT CAurRichEdit::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (!IsMultiLine()) {
    if (IsWantReturn() && (wParam == VK_RETURN || wParam == VK_ESCAPE))
      return DLGC_WANTALLKEYS;
    if (wParam == VK_TAB)
      return 0;
  } else {
    if (wParam == VK_ESCAPE)
      return 0;
    if (wParam == VK_TAB && ::GetKeyState(VK_CONTROL) >= 0)
      return 0;
  }
  bHandled = FALSE;
  return 0;
}

void CAurRichEdit::ColourSelection(bool refused)
{
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  // Only the colour is in the mask, so other formatting stays. With nothing selected,
  // SCF_SELECTION colours what is typed next.
  format.dwMask = CFM_COLOR;
  format.dwEffects = refused ? 1 : CFE_AUTOCOLOR;
  format.crTextColor = refused ? RGB(255, 0, 0) : 0;
  ::SendMessageW(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

LRESULT CAurRichEdit::OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  CWin32Args args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
  if (IsWantReturn() && (wParam == 13 || wParam == 27) && !IsMultiLine()) {
    ReturnOrEscape.Raise(args);
    return 0;
  }
  wchar_t ch = static_cast<wchar_t>(wParam);
  aur::tstring message;
  if (IsValidChar(ch, message)) {
    // The character is not in the text yet: the control inserts it after this handler returns with
    // bHandled FALSE. A listener that sets handled swallows it, as a refusal does by leaving
    // bHandled TRUE.
    args.handled = false;
    CharTyped.Raise(args);
    bHandled = args.handled ? TRUE : FALSE;
    ColourSelection(false);
  } else {
    ColourSelection(true);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return 0;
}

LRESULT CAurRichEdit::OnLink(int, NMHDR *header, BOOL &)
{
  const auto *link = reinterpret_cast<const ENLINK *>(header);
  if (!link || (link->msg != WM_LBUTTONDOWN && link->msg != WM_LBUTTONDBLCLK))
    return 0;
  std::vector<wchar_t> buffer(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
  TEXTRANGEW range{link->chrg, buffer.data()};
  // The control also writes a terminating null. For a text of 20 characters the buffer holds 21,
  // so a link of 20 fits and one of 21 is turned away.
  if (range.chrg.cpMax - range.chrg.cpMin >= static_cast<LONG>(buffer.size()))
    return 0;
  const auto copied = ::SendMessageW(m_hWnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  if (copied >= 1)
    LinkClicked.Raise(CLinkArgs(this, aur::tstring(buffer.data(), static_cast<size_t>(copied))));
  return 0;
}
