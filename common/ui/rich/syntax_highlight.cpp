/*
 * Wraps a Scintilla window as a toolkit control: the setters for settings and styles store a value
 * and forward it to a live window, and CreateHandle replays the stored values into each new one.
 * CreateNativeWindow has to fetch the direct function and its pointer before Call has any effect;
 * DestroyWindow reads the text back, then clears both. Find does not search the text itself:
 * Rehighlight marks the matches with an indicator, and the search methods walk the marked runs.
 * Notifications return through OnNotify, which updates the modified flag, brace lights and marks
 * before it raises the matching event. Positions and lengths are byte offsets into UTF-8 text.
 */
#include "ui/rich/syntax_highlight.h"

#include "framework/text.h"

#include <algorithm>
#include <vector>

namespace {

// Shared by all editors of the process. It stays null after a failed load, so the next constructor
// tries again.
HMODULE g_library = nullptr;

bool IsBrace(int ch)
{
  return ch == '(' || ch == ')' || ch == '[' || ch == ']' || ch == '{' || ch == '}';
}

// The clipboard's text, read only; empty when there is none.
std::wstring ReadClipboardText(HWND owner)
{
  std::wstring text;
  if (!::OpenClipboard(owner))
    return text;
  // The handle stays the clipboard's property: it is locked, copied and unlocked, but not freed.
  // The copy has to be complete before the clipboard closes.
  if (HANDLE memory = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *wide = static_cast<const wchar_t *>(::GlobalLock(memory))) {
      text = wide;
      ::GlobalUnlock(memory);
    }
  }
  ::CloseClipboard();
  return text;
}

// Line ends of any kind become the ones of the end-of-line mode (0 CR LF, 1 CR, 2 LF).
std::string WithLineEnds(const std::string &text, int mode)
{
  // A mode other than 1 or 2 falls back to CR LF.
  const char *eol = mode == 1 ? "\r" : mode == 2 ? "\n" : "\r\n";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair is one line end, so its LF is skipped; otherwise it would yield two. With
      // mode 2, "a\r\nb\rc" becomes "a\nb\nc".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      out += eol;
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace

// --- CStyle

void CAurSyntaxHighlight::CStyle::Send(unsigned int message, sptr_t value)
{
  // Without a window nothing is sent. The setters have already stored the value by then, and Apply
  // delivers it once a window exists.
  if (::IsWindow(m_owner->m_hWnd))
    m_owner->Call(message, static_cast<uptr_t>(m_number), value);
}

void CAurSyntaxHighlight::CStyle::SetForeColor(COLORREF colour)
{
  if (colour == m_fore)
    return;
  m_fore = colour;
  Send(SCI_STYLESETFORE, static_cast<sptr_t>(colour));
}

void CAurSyntaxHighlight::CStyle::SetBackColor(COLORREF colour)
{
  if (colour == m_back)
    return;
  m_back = colour;
  Send(SCI_STYLESETBACK, static_cast<sptr_t>(colour));
}

void CAurSyntaxHighlight::CStyle::SetBold(bool bold)
{
  if (bold == m_bold)
    return;
  m_bold = bold;
  Send(SCI_STYLESETBOLD, bold ? 1 : 0);
}

void CAurSyntaxHighlight::CStyle::SetItalic(bool italic)
{
  if (italic == m_italic)
    return;
  m_italic = italic;
  Send(SCI_STYLESETITALIC, italic ? 1 : 0);
}

void CAurSyntaxHighlight::CStyle::SetSize(int size)
{
  if (size == m_size)
    return;
  m_size = size;
  Send(SCI_STYLESETSIZE, size);
}

void CAurSyntaxHighlight::CStyle::SetFont(const std::string &font)
{
  if (font == m_font)
    return;
  m_font = font;
  Send(SCI_STYLESETFONT, reinterpret_cast<sptr_t>(m_font.c_str()));
}

// Replays the stored attributes into a new window. Unset colours, sizes below 1 and empty fonts
// are skipped, so the values copied from the default style stay. Bold and italic have no unset
// state and are sent each time, so a bold default style does not make the other styles bold.
void CAurSyntaxHighlight::CStyle::Apply()
{
  if (!::IsWindow(m_owner->m_hWnd))
    return;
  if (m_fore != kNotSet)
    Send(SCI_STYLESETFORE, static_cast<sptr_t>(m_fore));
  if (m_back != kNotSet)
    Send(SCI_STYLESETBACK, static_cast<sptr_t>(m_back));
  if (m_size >= 1)
    Send(SCI_STYLESETSIZE, m_size);
  if (!m_font.empty())
    Send(SCI_STYLESETFONT, reinterpret_cast<sptr_t>(m_font.c_str()));
  Send(SCI_STYLESETBOLD, m_bold ? 1 : 0);
  Send(SCI_STYLESETITALIC, m_italic ? 1 : 0);
}

// Goes through the setters, so only attributes that differ reach the window. The owner and the
// style number stay as they are.
void CAurSyntaxHighlight::CStyle::Assign(const CStyle &other)
{
  SetForeColor(other.m_fore);
  SetBackColor(other.m_back);
  SetBold(other.m_bold);
  SetItalic(other.m_italic);
  SetSize(other.m_size);
  SetFont(other.m_font);
}

// --- Construction and window

CAurSyntaxHighlight::CAurSyntaxHighlight()
{
  // No window exists yet, so these calls only store values, and those equal to the member defaults
  // return at once.
  SetPreferredWidth(320);
  SetPreferredHeight(200);
  SetModified(false);
  SetReadOnly(false);
  SetUsePopup(true);
  SetTabStop(true);
  SetTabWidth(4);
  SetEolMode(0);
  SetKeywords(std::string());
  SetShowLineNumbers(true);
  SetShowSymbolMargin(false);
  SetShowIndentGuides(false);
  SetRegexSearch(true);
  m_styleDefault.SetForeColor(::GetSysColor(COLOR_WINDOWTEXT));
  m_styleDefault.SetBackColor(::GetSysColor(COLOR_WINDOW));
  m_styleDefault.SetSize(11);
  m_styleDefault.SetFont("Courier");
  // A COLORREF holds its bytes as 0x00BBGGRR: 0x00408000 is red 0, green 0x80, blue 0x40, a green,
  // while 0x00FF0000 below is pure blue.
  m_style1.SetForeColor(0x00408000);
  m_style2.SetForeColor(0x00408000);
  m_style3.SetForeColor(0x00408000);
  m_style4.SetForeColor(0x00FF0000);
  m_style5.SetForeColor(0x004030C4);
  m_style5.SetBold(true);
  m_style10.SetForeColor(0x00404040);
  m_style6.SetForeColor(0x000080FF);
  m_style7.SetForeColor(0x00FF8000);
  m_styleBrace.SetBold(true);
  m_styleCallTip.SetBold(true);
  m_styleCallTip.SetBackColor(::GetSysColor(COLOR_INFOBK));
  m_styleCallTip.SetForeColor(::GetSysColor(COLOR_INFOTEXT));
  // Loading the library registers the "Scintilla" window class, without which CreateNativeWindow
  // cannot create its window.
  if (!g_library)
    g_library = ::LoadLibraryW(L"SciLexer.dll");
  m_style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

CAurSyntaxHighlight::~CAurSyntaxHighlight()
{
  // The window has to go while this object's members still exist, because DestroyWindow writes the
  // text into m_text.
  if (::IsWindow(m_hWnd))
    DestroyWindow();
}

HMODULE CAurSyntaxHighlight::GetLibrary()
{
  return g_library;
}

sptr_t CAurSyntaxHighlight::Call(unsigned int message, uptr_t wParam, sptr_t lParam)
{
  // Answers 0 while there is no direct function, which is what turns the document operations into
  // no-ops without a window. The direct call skips the thread switch of SendMessage, so it has to
  // come from the thread that owns the window.
  return HasDirect() ? m_direct(m_pointer, message, wParam, lParam) : 0;
}

void CAurSyntaxHighlight::DestroyWindow()
{
  if (::IsWindow(m_hWnd)) {
    // Called for its side effect: it refreshes m_text while the component can still answer, so
    // that the next CreateHandle can load the text again.
    GetDocumentText();
    BaseImpl::DestroyWindow();
  }
  // Clearing both values makes HasDirect false, so later calls cannot reach the destroyed window's
  // instance.
  m_direct = nullptr;
  m_pointer = 0;
  m_modified = false;
}

HWND CAurSyntaxHighlight::SetFocus()
{
  // A missing or disabled window leaves the decision to the base class.
  if (::IsWindow(m_hWnd) && ::IsWindowEnabled(m_hWnd)) {
    Call(SCI_GRABFOCUS);
    return m_hWnd;
  }
  return BaseImpl::SetFocus();
}

HWND CAurSyntaxHighlight::CreateNativeWindow(HWND parent)
{
  const aur::tstring name = aur::Utf8ToWide(m_text);
  HWND window = ::CreateWindowExW(m_exStyle, L"Scintilla", name.c_str(), m_style, 0, 0, 0, 0, parent, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  if (!window)
    return nullptr;
  // Subclassing routes the window's messages through this class's message map. If it fails, the
  // window is destroyed here, since no object would own it.
  if (!SubclassWindow(window)) {
    ::DestroyWindow(window);
    return nullptr;
  }
  // These two requests go through SendMessageW because Call depends on their answers. They belong
  // to this one window and are fetched anew for each.
  m_direct = reinterpret_cast<SciFnDirect>(::SendMessageW(window, SCI_GETDIRECTFUNCTION, 0, 0));
  m_pointer = static_cast<sptr_t>(::SendMessageW(window, SCI_GETDIRECTPOINTER, 0, 0));
  return window;
}

// Builds the window and brings it to the stored state. The order matters: the direct function
// first, then the default style, the other styles, the settings and finally the text.
HWND CAurSyntaxHighlight::CreateHandle(HWND parent)
{
  HWND window = CreateNativeWindow(parent);
  if (!window)
    return nullptr;
  // 65001 is UTF-8, the encoding of m_text and of the strings that the wide overloads produce.
  Call(SCI_SETCODEPAGE, 65001);
  Call(SCI_SETREADONLY, m_readOnly ? 1 : 0);
  Call(SCI_USEPOPUP, m_usePopup ? 1 : 0);
  Call(SCI_SETLEXER, 200);
  Call(SCI_SETSTYLEBITS, 7);
  // Switches call tips to their own style, number 38, which m_styleCallTip configures.
  Call(SCI_CALLTIPUSESTYLE, 2);
  // Covers pastes that the component starts itself, by key or popup menu. The Paste method
  // converts line ends on its own.
  Call(SCI_SETPASTECONVERTENDINGS, 1);
  // Limits change notifications to the two bits that OnNotify tests. Indicator changes lie outside
  // this mask, so the marks that Rehighlight sets do not trigger another Rehighlight.
  Call(SCI_SETMODEVENTMASK, 3);
  m_styleDefault.Apply();
  // Copies the default style over all the others. It has to follow the default style's Apply and
  // precede the rest, or it would wipe out their own attributes.
  Call(SCI_STYLECLEARALL);
  for (CStyle *style : {&m_style1, &m_style2, &m_style3, &m_style4, &m_style5, &m_style10, &m_style6,
                        &m_style7, &m_style11, &m_styleBrace, &m_styleCallTip})
    style->Apply();
  ApplySettings();
  Call(SCI_INDICSETSTYLE, kMatchIndicator, 7);
  Call(SCI_INDICSETFORE, kMatchIndicator, 0x004DB9F6);
  // The fill is about half transparent (128 of 255), so the text stays readable under it; the
  // outline is opaque.
  Call(SCI_INDICSETALPHA, kMatchIndicator, 128);
  Call(SCI_INDICSETOUTLINEALPHA, kMatchIndicator, 255);
  // The kept text becomes the new document, unmodified and without undo history.
  Call(SCI_SETTEXT, 0, reinterpret_cast<sptr_t>(m_text.c_str()));
  Call(SCI_EMPTYUNDOBUFFER);
  Call(SCI_SETSAVEPOINT);
  return window;
}

bool CAurSyntaxHighlight::TranslateAccelerator(MSG *msg, bool bubble)
{
  // Tab is reported as not translated, so that the key reaches the editor as input instead of
  // being taken by the base class.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
    return false;
  return BaseImpl::TranslateAccelerator(msg, bubble);
}

// --- Settings

void CAurSyntaxHighlight::SetModified(bool modified)
{
  // With a window, clearing the flag takes a detour: the component sets its save point and answers
  // with a notification, and OnNotify then changes m_modified. Setting the flag only stores it and
  // leaves the save point alone.
  if (::IsWindow(m_hWnd) && !modified)
    Call(SCI_SETSAVEPOINT);
  else
    m_modified = modified;
}

void CAurSyntaxHighlight::SetReadOnly(bool readOnly)
{
  if (readOnly == m_readOnly)
    return;
  m_readOnly = readOnly;
  if (::IsWindow(m_hWnd))
    Call(SCI_SETREADONLY, readOnly ? 1 : 0);
}

void CAurSyntaxHighlight::SetUsePopup(bool usePopup)
{
  if (usePopup == m_usePopup)
    return;
  m_usePopup = usePopup;
  if (::IsWindow(m_hWnd))
    Call(SCI_USEPOPUP, usePopup ? 1 : 0);
}

void CAurSyntaxHighlight::SetKeywords(const std::string &keywords)
{
  if (keywords == m_keywords)
    return;
  m_keywords = keywords;
  // ApplySettings sends the whole group of settings, not just the changed one, and returns at once
  // without a window. The other setters that end in it rely on the same check.
  ApplySettings();
}

void CAurSyntaxHighlight::SetShowLineNumbers(bool show)
{
  if (show == m_showLineNumbers)
    return;
  m_showLineNumbers = show;
  ApplySettings();
}

void CAurSyntaxHighlight::SetShowSymbolMargin(bool show)
{
  if (show == m_showSymbolMargin)
    return;
  m_showSymbolMargin = show;
  ApplySettings();
}

void CAurSyntaxHighlight::SetShowIndentGuides(bool show)
{
  if (show == m_showIndentGuides)
    return;
  m_showIndentGuides = show;
  ApplySettings();
}

void CAurSyntaxHighlight::SetTabWidth(int width)
{
  if (width == m_tabWidth)
    return;
  m_tabWidth = width;
  ApplySettings();
}

void CAurSyntaxHighlight::SetHighlightMatches(bool highlight)
{
  // There is no test for an unchanged value, so each call marks afresh. Switching off erases the
  // marks but keeps m_findText, so switching on again marks the same text.
  m_highlightMatches = highlight;
  Rehighlight();
}

void CAurSyntaxHighlight::SetEolMode(int mode)
{
  if (mode == m_eolMode)
    return;
  m_eolMode = mode;
  ApplySettings();
}

void CAurSyntaxHighlight::SetRegexSearch(bool regex)
{
  if (regex == m_regexSearch)
    return;
  m_regexSearch = regex;
  ApplySettings();
}

void CAurSyntaxHighlight::ApplySettings()
{
  if (!::IsWindow(m_hWnd))
    return;
  // The mode governs line ends typed from now on; text already in the document is not converted.
  Call(SCI_SETEOLMODE, static_cast<uptr_t>(m_eolMode));
  Call(SCI_SETTABWIDTH, static_cast<uptr_t>(m_tabWidth));
  Call(SCI_SETKEYWORDS, 0, reinterpret_cast<sptr_t>(m_keywords.c_str()));
  // A margin of width 0 is hidden. Margin 0 shows the line numbers, margin 1 the symbols.
  Call(SCI_SETMARGINWIDTHN, 0, m_showLineNumbers ? 32 : 0);
  Call(SCI_SETMARGINWIDTHN, 1, m_showSymbolMargin ? 16 : 0);
  Call(SCI_SETINDENTATIONGUIDES, m_showIndentGuides ? 1 : 0);
  // Reads the flags first so that only the regex bit changes: 0x4 becomes 0x00200004 with regex
  // search on and 0x4 again with it off.
  sptr_t flags = Call(SCI_GETSEARCHFLAGS);
  flags = m_regexSearch ? (flags | kRegexSearchFlag) : (flags & ~static_cast<sptr_t>(kRegexSearchFlag));
  Call(SCI_SETSEARCHFLAGS, static_cast<uptr_t>(flags));
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// --- Document operations

void CAurSyntaxHighlight::SetWordChars(const std::string &characters)
{
  // Goes to the live window only and is not stored, so it has to be repeated after the window is
  // re-created. The same holds for overtype, the control character symbol, command keys and the
  // caret style.
  Call(SCI_SETWORDCHARS, 0, reinterpret_cast<sptr_t>(characters.c_str()));
}

void CAurSyntaxHighlight::SetOvertype(bool overtype)
{
  Call(SCI_SETOVERTYPE, overtype ? 1 : 0);
}

bool CAurSyntaxHighlight::GetOvertype()
{
  return Call(SCI_GETOVERTYPE) != 0;
}

void CAurSyntaxHighlight::SetControlCharSymbol(int symbol)
{
  Call(SCI_SETCONTROLCHARSYMBOL, static_cast<uptr_t>(symbol));
}

int CAurSyntaxHighlight::GetControlCharSymbol()
{
  return static_cast<int>(Call(SCI_GETCONTROLCHARSYMBOL));
}

void CAurSyntaxHighlight::AssignCmdKey(int key, int command)
{
  // The key carries the key code in its low 16 bits and the modifiers above them: Ctrl+Z is (2 <<
  // 16) + 0x5A = 0x2005A.
  Call(SCI_ASSIGNCMDKEY, static_cast<uptr_t>(key), command);
}

void CAurSyntaxHighlight::ClearCmdKey(int key)
{
  Call(SCI_CLEARCMDKEY, static_cast<uptr_t>(key));
}

void CAurSyntaxHighlight::SetCaretStyle(int style)
{
  Call(SCI_SETCARETSTYLE, static_cast<uptr_t>(style));
}

int CAurSyntaxHighlight::GetCaretStyle()
{
  return static_cast<int>(Call(SCI_GETCARETSTYLE));
}

void CAurSyntaxHighlight::SetDocumentText(const std::string &text)
{
  // Stored first, so that without a window the text waits for CreateHandle.
  m_text = text;
  if (!::IsWindow(m_hWnd))
    return;
  Call(SCI_SETTEXT, 0, reinterpret_cast<sptr_t>(m_text.c_str()));
  // Uses the component's current mode, so the document can differ from m_text in its line ends
  // until GetDocumentText reads it back.
  Call(SCI_CONVERTEOLS, static_cast<uptr_t>(Call(SCI_GETEOLMODE)));
  // Keeps Undo from bringing back the previous document.
  Call(SCI_EMPTYUNDOBUFFER);
}

// Refreshes m_text from the live window, or returns the last kept text when there is none. The
// reference points at the member, so a later call can change what the caller sees.
const std::string &CAurSyntaxHighlight::GetDocumentText()
{
  if (::IsWindow(m_hWnd) && HasDirect()) {
    const auto length = static_cast<size_t>(std::max<sptr_t>(Call(SCI_GETLENGTH), 0));
    // The extra byte is for the terminating null: "abc" has length 3 and needs 4 bytes. The resize
    // below removes it and ends the text at the first null byte.
    std::string buffer(length + 1, '\0');
    Call(SCI_GETTEXT, length + 1, reinterpret_cast<sptr_t>(buffer.data()));
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    m_text = std::move(buffer);
  }
  return m_text;
}

void CAurSyntaxHighlight::GotoLine(int line)
{
  if (line >= 1)
    Call(SCI_GOTOLINE, static_cast<uptr_t>(line - 1));
}

int CAurSyntaxHighlight::GetCurrentLine()
{
  // Counts from 0, unlike GotoLine: GotoLine(GetCurrentLine() + 1) stays on the same line.
  return LineFromPosition(GetCurrentPos());
}

int CAurSyntaxHighlight::LineFromPosition(int position)
{
  return static_cast<int>(Call(SCI_LINEFROMPOSITION, static_cast<uptr_t>(position)));
}

int CAurSyntaxHighlight::PositionFromLine(int line)
{
  return static_cast<int>(Call(SCI_POSITIONFROMLINE, static_cast<uptr_t>(line)));
}

int CAurSyntaxHighlight::GetLineEndPosition(int line)
{
  // The position lies before the line-end characters, while LineLength includes them. For a first
  // line "ab\r\n" this gives 2 and LineLength gives 4.
  return static_cast<int>(Call(SCI_GETLINEENDPOSITION, static_cast<uptr_t>(line)));
}

int CAurSyntaxHighlight::GetCurLine(std::string &text)
{
  text.clear();
  if (!HasDirect())
    return 0;
  // Without a buffer the component answers with the size it needs. The second call fills the
  // buffer and returns the caret's byte offset within the line.
  const auto size = static_cast<size_t>(std::max<sptr_t>(Call(SCI_GETCURLINE, 1), 0));
  std::vector<char> buffer(size + 1, '\0');
  const int caret = static_cast<int>(Call(SCI_GETCURLINE, size + 1, reinterpret_cast<sptr_t>(buffer.data())));
  text.assign(buffer.data());
  return caret;
}

int CAurSyntaxHighlight::LineLength(int line)
{
  return static_cast<int>(Call(SCI_LINELENGTH, static_cast<uptr_t>(line)));
}

int CAurSyntaxHighlight::GetLine(int line, std::string &text)
{
  text.clear();
  if (!HasDirect())
    return 0;
  // The line counts from 0, and its line end is part of the text.
  const auto length = static_cast<size_t>(std::max(LineLength(line), 0));
  std::vector<char> buffer(length + 1, '\0');
  const int copied =
      static_cast<int>(Call(SCI_GETLINE, static_cast<uptr_t>(line), reinterpret_cast<sptr_t>(buffer.data())));
  // SCI_GETLINE writes no terminating null, so the returned count, clamped to the buffer, decides
  // where the text ends.
  text.assign(buffer.data(), static_cast<size_t>(std::clamp(copied, 0, static_cast<int>(length))));
  return copied;
}

int CAurSyntaxHighlight::GetLength()
{
  return static_cast<int>(Call(SCI_GETLENGTH));
}

bool CAurSyntaxHighlight::GetTextRange(int first, int second, std::string &text)
{
  text.clear();
  // The ends may come in either order: (7, 3) reads positions 3 to 7, four bytes, into a buffer of
  // five.
  const int start = std::min(first, second);
  const int end = std::max(first, second);
  if (start == end || !HasDirect())
    return false;
  std::vector<char> buffer(static_cast<size_t>(end - start) + 1, '\0');
  Sci_TextRange range{{start, end}, buffer.data()};
  const auto copied = Call(SCI_GETTEXTRANGE, 0, reinterpret_cast<sptr_t>(&range));
  text.assign(buffer.data(), static_cast<size_t>(std::clamp<sptr_t>(copied, 0, end - start)));
  // True only if the whole range was delivered; a shorter answer leaves the partial text in place.
  return copied == end - start;
}

void CAurSyntaxHighlight::ShowAutoCompletion(const std::string &list, char separator)
{
  // Set before the list is shown, because the component splits the list at this character. The
  // cast keeps a char above 0x7F from being sign-extended into a huge value.
  Call(SCI_AUTOCSETSEPARATOR, static_cast<unsigned char>(separator));
  // The 0 says that no part of the word has been typed yet, so a chosen entry is inserted whole.
  Call(SCI_AUTOCSHOW, 0, reinterpret_cast<sptr_t>(list.c_str()));
}

void CAurSyntaxHighlight::ShowCallTip(const std::string &text)
{
  ShowCallTip(text, GetCurrentPos());
}

void CAurSyntaxHighlight::ShowCallTip(const std::string &text, int position)
{
  Call(SCI_CALLTIPSHOW, static_cast<uptr_t>(position), reinterpret_cast<sptr_t>(text.c_str()));
}

void CAurSyntaxHighlight::CancelCallTip()
{
  Call(SCI_CALLTIPCANCEL);
}

void CAurSyntaxHighlight::InsertText(const std::string &text)
{
  // Position -1 stands for the caret position. The text is inserted there without replacing the
  // selection, as ReplaceSelection would.
  Call(SCI_INSERTTEXT, static_cast<uptr_t>(-1), reinterpret_cast<sptr_t>(text.c_str()));
}

void CAurSyntaxHighlight::InsertText(const aur::tstring &text)
{
  InsertText(aur::WideToUtf8String(text));
}

void CAurSyntaxHighlight::AppendText(const std::string &text)
{
  // The length is passed along, so null bytes are kept here, whereas InsertText and
  // ReplaceSelection stop at the first one.
  Call(SCI_APPENDTEXT, text.size(), reinterpret_cast<sptr_t>(text.c_str()));
}

void CAurSyntaxHighlight::AppendText(const aur::tstring &text)
{
  AppendText(aur::WideToUtf8String(text));
}

void CAurSyntaxHighlight::ReplaceSelection(const std::string &text)
{
  Call(SCI_REPLACESEL, static_cast<uptr_t>(-1), reinterpret_cast<sptr_t>(text.c_str()));
}

void CAurSyntaxHighlight::ReplaceSelection(const aur::tstring &text)
{
  ReplaceSelection(aur::WideToUtf8String(text));
}

void CAurSyntaxHighlight::Undo()
{
  Call(SCI_UNDO);
}

void CAurSyntaxHighlight::Redo()
{
  Call(SCI_REDO);
}

bool CAurSyntaxHighlight::CanUndo()
{
  return Call(SCI_CANUNDO) != 0;
}

bool CAurSyntaxHighlight::CanRedo()
{
  return Call(SCI_CANREDO) != 0;
}

void CAurSyntaxHighlight::BeginUndoAction()
{
  // Changes up to the matching EndUndoAction are undone as one step, so each call needs its
  // counterpart.
  Call(SCI_BEGINUNDOACTION);
}

void CAurSyntaxHighlight::EndUndoAction()
{
  Call(SCI_ENDUNDOACTION);
}

bool CAurSyntaxHighlight::GetCharAt(int position, char &ch)
{
  // Reads one byte, not one character. A position outside the document reads as 0 and so returns
  // false, as does a null byte inside it.
  ch = static_cast<char>(Call(SCI_GETCHARAT, static_cast<uptr_t>(position)));
  return ch != 0;
}

bool CAurSyntaxHighlight::GetCharAt(int position, wchar_t &ch)
{
  ch = 0;
  char first = 0;
  if (!GetCharAt(position, first))
    return false;
  // The bytes up to the next character boundary form one UTF-8 sequence.
  const int end =
      std::max(static_cast<int>(Call(SCI_POSITIONAFTER, static_cast<uptr_t>(position))), position + 1);
  // For an "é" stored as C3 A9 at position 5, the next boundary is 7, so bytes 5 and 6 are
  // collected and converted together. A single byte alone would not be valid UTF-8.
  std::string bytes(1, first);
  for (int i = position + 1; i < end; ++i)
    bytes += static_cast<char>(Call(SCI_GETCHARAT, static_cast<uptr_t>(i)));
  const aur::tstring wide = aur::Utf8ToWideString(bytes);
  ch = wide.empty() ? 0 : wide[0];
  return true;
}

void CAurSyntaxHighlight::Cut()
{
  Call(SCI_CUT);
}

void CAurSyntaxHighlight::Copy()
{
  Call(SCI_COPY);
}

void CAurSyntaxHighlight::Paste()
{
  // Checked before the clipboard is opened, so a read-only editor does not touch it.
  if (!HasDirect() || m_readOnly)
    return;
  std::wstring text = ReadClipboardText(m_hWnd);
  if (text.empty())
    return;
  for (wchar_t &ch : text) {
    // Works per UTF-16 unit, so a character stored as a surrogate pair becomes two blanks. What
    // remains is ASCII, one byte per character in UTF-8.
    if (static_cast<uint32_t>(ch) >= 0x80)
      ch = L' ';
  }
  // Replaces the selection, or inserts at the caret when nothing is selected.
  ReplaceSelection(WithLineEnds(aur::WideToUtf8String(text), static_cast<int>(Call(SCI_GETEOLMODE))));
}

bool CAurSyntaxHighlight::CanPaste()
{
  return Call(SCI_CANPASTE) != 0;
}

int CAurSyntaxHighlight::WordStartPosition(int position, bool onlyWordChars)
{
  return static_cast<int>(Call(SCI_WORDSTARTPOSITION, static_cast<uptr_t>(position), onlyWordChars ? 1 : 0));
}

int CAurSyntaxHighlight::WordStartPosition(bool onlyWordChars)
{
  return WordStartPosition(GetCurrentPos(), onlyWordChars);
}

int CAurSyntaxHighlight::WordEndPosition(int position, bool onlyWordChars)
{
  return static_cast<int>(Call(SCI_WORDENDPOSITION, static_cast<uptr_t>(position), onlyWordChars ? 1 : 0));
}

int CAurSyntaxHighlight::WordEndPosition(bool onlyWordChars)
{
  return WordEndPosition(GetCurrentPos(), onlyWordChars);
}

int CAurSyntaxHighlight::GetCurrentPos()
{
  return static_cast<int>(Call(SCI_GETCURRENTPOS));
}

void CAurSyntaxHighlight::GotoPos(int position)
{
  // Drops the selection and scrolls the caret into view, which the drag methods use to show the
  // drop position.
  Call(SCI_GOTOPOS, static_cast<uptr_t>(position));
}

void CAurSyntaxHighlight::SetAnchor(int position)
{
  Call(SCI_SETANCHOR, static_cast<uptr_t>(position));
}

int CAurSyntaxHighlight::GetAnchor()
{
  return static_cast<int>(Call(SCI_GETANCHOR));
}

void CAurSyntaxHighlight::SetSelection(int start, int end)
{
  // The start becomes the anchor and the end the caret. Find relies on this: after a hit, the
  // caret stands behind it, where the next forward search begins.
  Call(SCI_SETSEL, static_cast<uptr_t>(start), end);
}

void CAurSyntaxHighlight::SelectAll()
{
  Call(SCI_SELECTALL);
}

int CAurSyntaxHighlight::GetSelectionStart()
{
  return static_cast<int>(Call(SCI_GETSELECTIONSTART));
}

int CAurSyntaxHighlight::GetSelectionEnd()
{
  return static_cast<int>(Call(SCI_GETSELECTIONEND));
}

POINT CAurSyntaxHighlight::PointFromPosition(int position)
{
  POINT point{};
  // Client coordinates of the top of the text at the position. OnContextMenu adds the line height
  // to get below it.
  point.y = static_cast<LONG>(Call(SCI_POINTYFROMPOSITION, 0, position));
  point.x = static_cast<LONG>(Call(SCI_POINTXFROMPOSITION, 0, position));
  return point;
}

int CAurSyntaxHighlight::TextHeight(int line)
{
  return static_cast<int>(Call(SCI_TEXTHEIGHT, static_cast<uptr_t>(line)));
}

void CAurSyntaxHighlight::ScrollCaret()
{
  Call(SCI_SCROLLCARET);
}

// --- Matches

void CAurSyntaxHighlight::Rehighlight()
{
  if (!HasDirect())
    return;
  // The clear and fill calls below act on the current indicator, so it has to be chosen first.
  Call(SCI_SETINDICATORCURRENT, kMatchIndicator);
  const sptr_t length = Call(SCI_GETLENGTH);
  // Clearing comes before the test for having something to mark; that is how switching off or an
  // empty search text removes old marks.
  Call(SCI_INDICATORCLEARRANGE, 0, length);
  if (!m_highlightMatches || m_findText.empty())
    return;
  // A scan that makes no progress ends, which also ends an empty match at the start.
  sptr_t start = 0;
  sptr_t previousEnd = 0;
  for (;;) {
    // The target is set anew each round because a successful search shrinks it to the match.
    Call(SCI_SETTARGETSTART, static_cast<uptr_t>(start));
    Call(SCI_SETTARGETEND, static_cast<uptr_t>(length));
    const sptr_t found =
        Call(SCI_SEARCHINTARGET, m_findText.size(), reinterpret_cast<sptr_t>(m_findText.c_str()));
    if (found < 0)
      break;
    // A regular expression can match more or less than its own length, so the end is read back
    // from the component. Searching "ab" in "abxab" fills 0 to 2, then 3 to 5, and ends when the
    // target 5 to 5 finds nothing.
    const sptr_t end = Call(SCI_GETTARGETEND);
    if (end == previousEnd)
      break;
    previousEnd = end;
    // An empty match further on has nothing to fill but still moves the scan ahead. Fills that
    // touch join into one run, which Find then selects as a whole.
    if (end > found)
      Call(SCI_INDICATORFILLRANGE, static_cast<uptr_t>(found), end - found);
    start = end;
  }
}

std::pair<int, int> CAurSyntaxHighlight::RunAt(int position)
{
  // The component returns the stretch of equal indicator value around the position, marked or not.
  // With 4 to 6 marked in a document of 10, position 5 gives {4, 6} and position 7 gives the gap
  // {6, 10}; callers ask SCI_INDICATORVALUEAT to tell them apart.
  const int start = static_cast<int>(Call(SCI_INDICATORSTART, kMatchIndicator, position));
  const int end = static_cast<int>(Call(SCI_INDICATOREND, kMatchIndicator, position));
  return {start, end};
}

std::pair<int, int> CAurSyntaxHighlight::SearchForward(int position)
{
  const int length = GetLength();
  int pos = position;
  // Each step moves to another run; two turns of the document bound the walk.
  for (int steps = 0; steps <= 2 * length + 2; ++steps) {
    const auto run = RunAt(pos);
    // A single stretch over the whole document has no boundary to move to, so the walk ends
    // without a result.
    if (run.first == 0 && (run.second == 0 || run.second == length))
      return {-1, -1};
    if (pos != length && Call(SCI_INDICATORVALUEAT, kMatchIndicator, pos) != 0)
      return run;
    // Moves to the start of the next stretch, wrapping at the end. With length 10 and a mark at 4
    // to 6, starting at 6 visits the gap {6, 10}, wraps to {0, 4} and returns {4, 6}.
    pos = run.second >= length ? 0 : run.second;
  }
  return {-1, -1};
}

std::pair<int, int> CAurSyntaxHighlight::SearchBackward(int position)
{
  const int length = GetLength();
  int pos = position;
  for (int steps = 0; steps <= 2 * length + 2; ++steps) {
    // Looks at the byte before pos, so a mark starting at pos is passed over and one ending there
    // is found.
    const int probe = pos < 1 ? 0 : pos - 1;
    const auto run = RunAt(probe);
    if (run.first == 0 && (run.second == 0 || run.second == length))
      return {-1, -1};
    if (pos >= 1 && Call(SCI_INDICATORVALUEAT, kMatchIndicator, probe) != 0)
      return run;
    // Wraps from the start to the end. With length 10 and one mark at 4 to 6, starting at 4 visits
    // {0, 4}, then {6, 10}, and comes back to {4, 6}.
    pos = run.first <= 0 ? length : run.first;
  }
  return {-1, -1};
}

void CAurSyntaxHighlight::Find(const std::string &text, int direction)
{
  if (!HasDirect())
    return;
  // Marks again only for a new text. With highlighting off the text is not taken over and no marks
  // exist, so no direction selects anything.
  if (m_highlightMatches && text != m_findText) {
    m_findText = text;
    Rehighlight();
  }
  const int selStart = GetSelectionStart();
  const int selEnd = GetSelectionEnd();
  std::pair<int, int> run{-1, -1};
  switch (direction) {
  case kFindCurrent:
    // A match at either end of the selection is kept, so repeating this direction does not move
    // on; only without one does the search go forward.
    if (Call(SCI_INDICATORVALUEAT, kMatchIndicator, selEnd) != 0)
      run = RunAt(selEnd);
    else if (selStart != selEnd && Call(SCI_INDICATORVALUEAT, kMatchIndicator, selStart) != 0)
      run = RunAt(selStart);
    else
      run = SearchForward(selStart);
    break;
  case kFindNext:
    run = SearchForward(GetCurrentPos());
    break;
  case kFindPrevious:
    // Starts at the selection's start so that the current hit is not found first.
    run = SearchBackward(selStart);
    break;
  default:
    return;
  }
  // Without a hit the selection stays as it was.
  if (run.first >= 0)
    SetSelection(run.first, run.second);
}

// --- Braces, menu and notifications

void CAurSyntaxHighlight::MatchBraces()
{
  const int caret = GetCurrentPos();
  const int length = GetLength();
  int a = -1;
  int b = -1;
  if (length >= 1 && caret >= 1 && caret < length) {
    char ch = 0;
    // The step-back test makes sure that the previous character is a single byte, as braces are.
    // The brace before the caret has priority over the one behind it: in "(a)" with the caret at
    // 1, a is 0 and its partner is 2.
    if (Call(SCI_POSITIONBEFORE, static_cast<uptr_t>(caret)) == caret - 1 && GetCharAt(caret - 1, ch) &&
        IsBrace(ch))
      a = caret - 1;
    else if (Call(SCI_POSITIONAFTER, static_cast<uptr_t>(caret)) == caret + 1 && GetCharAt(caret, ch) &&
             IsBrace(ch))
      a = caret;
  }
  if (a >= 0)
    b = static_cast<int>(Call(SCI_BRACEMATCH, static_cast<uptr_t>(a)));
  // A brace without a partner gets the bad-brace style. With no brace at the caret both values are
  // -1, which removes an earlier highlight.
  if (a >= 0 && b == -1)
    Call(SCI_BRACEBADLIGHT, static_cast<uptr_t>(a));
  else
    Call(SCI_BRACEHIGHLIGHT, static_cast<uptr_t>(a), b);
}

LRESULT CAurSyntaxHighlight::OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  // With no handler attached the message is passed on, so the component's own popup menu can
  // appear.
  if (!ContextMenuEvent.HasHandlers()) {
    bHandled = FALSE;
    return 0;
  }
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The keyboard opens a context menu with the coordinates -1, -1. The menu is then placed one
  // line height below the caret, converted to screen coordinates like a mouse position.
  if (point.x == -1 || point.y == -1) {
    point = PointFromPosition(GetCurrentPos());
    point.y += TextHeight(0);
    ::ClientToScreen(m_hWnd, &point);
  }
  CWin32PosArgs args(this, point, 0);
  ContextMenuEvent.Raise(args);
  bHandled = args.handled ? TRUE : FALSE;
  return 0;
}

LRESULT CAurSyntaxHighlight::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  const auto *note = reinterpret_cast<const SCNotification *>(lParam);
  if (!note) {
    bHandled = FALSE;
    return 0;
  }
  switch (note->nmhdr.code) {
  // These are taken as handled without raising an event.
  case SCN_STYLENEEDED:
  case SCN_PAINTED:
  case SCN_USERLISTSELECTION:
  case SCN_AUTOCSELECTION:
    break;
  case SCN_CHARADDED:
    CharAdded.Raise(
        CWin32Args(this, static_cast<uint32_t>(note->ch), static_cast<uint32_t>(note->modifiers), 0));
    break;
  case SCN_UPDATEUI:
    MatchBraces();
    UpdateUI.Raise(CWin32Args(this));
    break;
  case SCN_SAVEPOINTREACHED:
  case SCN_SAVEPOINTLEFT:
    // The component's save point decides the flag here, so undoing back to the saved state clears
    // it again.
    m_modified = note->nmhdr.code == SCN_SAVEPOINTLEFT;
    SavePoint.Raise(CWin32Args(this));
    break;
  case SCN_CALLTIPCLICK:
    // The component sends 1 for the up arrow, 2 for the down arrow and 0 for the rest of the tip:
    // up raises 1, down raises -1, and 0 raises nothing.
    if (note->position != 0)
      CallTipClick.Raise(note->position == 1 ? 1 : -1);
    break;
  case SCN_MODIFIED:
    // Inserted or deleted text can create or break matches, so the whole document is marked again
    // before handlers run. The cost of each edit grows with the document's length.
    if (m_highlightMatches && (note->modificationType & 0x3) != 0)
      Rehighlight();
    Modified.Raise(CWin32Args(this));
    break;
  default:
    bHandled = FALSE;
    break;
  }
  return 0;
}

// --- Drag and drop

int CAurSyntaxHighlight::PositionOfDrag(CAurDragDrop *drag)
{
  // The drag reports screen coordinates, and a null drag counts as screen point 0, 0.
  POINT point = drag ? drag->GetPosition() : POINT{};
  ::ScreenToClient(m_hWnd, &point);
  return static_cast<int>(Call(SCI_POSITIONFROMPOINT, static_cast<uptr_t>(point.x), point.y));
}

void CAurSyntaxHighlight::OnDragEnter(CAurDragDrop *drag)
{
  m_savedCaretPos = GetCurrentPos();
  m_savedCaretPeriod = static_cast<int32_t>(Call(SCI_GETCARETPERIOD));
  // Period 0 stops the blinking, so the caret shows the drop position steadily during the drag.
  Call(SCI_SETCARETPERIOD, 0);
  OnDragOver(drag);
}

void CAurSyntaxHighlight::OnDragOver(CAurDragDrop *drag)
{
  CDragEventArgs args;
  args.position = PositionOfDrag(drag);
  args.drag = drag;
  // The caret follows the drag and is moved before the event, so a handler finds it at
  // args.position.
  GotoPos(args.position);
  DragOver.Raise(args);
}

void CAurSyntaxHighlight::RestoreCaretAfterDrag()
{
  // A saved period below 1 is replaced by 500 milliseconds; a saved 530 is restored unchanged.
  Call(SCI_SETCARETPERIOD, static_cast<uptr_t>(m_savedCaretPeriod < 1 ? 500 : m_savedCaretPeriod));
  m_savedCaretPos = -1;
  m_savedCaretPeriod = -1;
}

void CAurSyntaxHighlight::OnDragLeave(CAurDragDrop *)
{
  // Comes before RestoreCaretAfterDrag, which resets the saved position to -1.
  GotoPos(m_savedCaretPos);
  RestoreCaretAfterDrag();
}

void CAurSyntaxHighlight::OnDrop(CAurDragDrop *drag)
{
  CDragEventArgs args;
  args.position = PositionOfDrag(drag);
  args.drag = drag;
  GotoPos(args.position);
  // The handler marks its acceptance in the record it is handed.
  Drop.Raise(args);
  // A drop that no handler accepted puts the caret back to where it was when the drag entered.
  if (!args.accepted)
    GotoPos(m_savedCaretPos);
  RestoreCaretAfterDrag();
}
