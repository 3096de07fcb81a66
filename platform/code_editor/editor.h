// One editing window of class "Scintilla": the document, its view and the message handling.
#pragma once

#include "document.h"
#include "lexer.h"
#include "scintilla.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace aur::code_editor {

class CallTip;
class AutoCompletion;

// The SCMOD_ flags of the keys held now.
int ModifierState();
void FillSolid(HDC hdc, const RECT &rect, COLORREF colour);

struct Style
{
  COLORREF fore = RGB(0, 0, 0);
  COLORREF back = RGB(255, 255, 255);
  bool bold = false;
  bool italic = false;
  int size = 10;
  std::string font = "Courier New";
  // Created when first drawn or measured.
  HFONT hfont = nullptr;
  int ascent = 0;
  int height = 0;
};

struct Indicator
{
  int style = INDIC_PLAIN;
  COLORREF fore = RGB(0, 0, 0x7F);
  int alpha = 30;
  int outlineAlpha = 50;
};

class Editor
{
public:
  explicit Editor(HWND hwnd);
  ~Editor();

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  sptr_t Message(unsigned int message, uptr_t wParam, sptr_t lParam);
  static sptr_t DirectFunction(sptr_t ptr, unsigned int message, uptr_t wParam, sptr_t lParam);

  HWND Window() const { return hwnd_; }
  Style &StyleOf(int number) { return styles_[number & 0xFF]; }
  const std::string &Text() const { return doc_.Text(); }
  // The font and metrics of a style, made on demand.
  HFONT FontOf(int style);
  void Notify(SCNotification &n);

  // The popups call back: an item chosen, an arrow clicked.
  void AutoCompleteChosen(const std::string &item);
  void CallTipClicked(int where);

private:
  // Editing.
  bool InsertAt(int pos, std::string_view bytes, bool typed = false);
  bool DeleteRange(int start, int end);
  void ReplaceSelection(std::string_view bytes, bool typed = false);
  void TypeCharacter(std::string_view utf8, int codePoint);
  void SetSelection(int anchor, int caret, bool scroll = true);
  void MoveCaret(int pos, bool extend);
  void SetText(std::string_view bytes);
  void ConvertEols(int mode);
  std::string EolText() const;
  std::string WithEols(std::string_view text) const;
  void DocumentChanged(const Change &change);

  // Words and characters.
  bool IsWordChar(unsigned char c) const { return wordChars_[c]; }
  int CharClass(unsigned char c) const;
  int WordStart(int pos, bool onlyWordChars) const;
  int WordEnd(int pos, bool onlyWordChars) const;

  // Search.
  int SearchInTarget(std::string_view what);

  // Braces.
  int BraceMatch(int pos);

  // Clipboard.
  void Copy();
  void Paste();
  bool CanPaste() const;

  // Keys and mouse.
  bool KeyDown(UINT vk);
  // The editing menu at a screen point (-1, -1: below the caret); runs the chosen command.
  void ShowContextMenu(POINT screen);
  bool ExecuteCommand(int command);
  void MouseDown(POINT point, bool shift, bool doubleClick);

  // The view.
  void EnsureStyled(int end);
  int LineHeight();
  int TextLeft() const;
  int VisibleLines() const;
  int CharWidth(int style, int codePoint);
  // Where the next character starts after the one at pos, which starts at x.
  int Advance(int x, int pos, int codePoint);
  int XFromPosition(int pos);
  int PositionFromPoint(POINT point);
  POINT PointFromPosition(int pos);
  void ScrollTo(int firstLine, int xOffset);
  void ScrollCaretIntoView();
  void UpdateScrollBars();
  void Paint(HDC hdc, const RECT &update);
  void PaintLine(HDC hdc, int line, int top, const RECT &client);
  void PaintMargins(HDC hdc, int line, int top);
  void InvalidateAll();
  void ResetFonts();
  void StartCaretTimer();
  void UpdateCaretOnly();
  void NotifyUpdateUI();

  HWND hwnd_;
  Document doc_;
  CLikeLexer lexer_;
  int lexerId_ = SCLEX_CONTAINER;
  std::array<Style, 256> styles_;
  std::unordered_map<int64_t, int> widths_; // (style << 32 | code point) -> pixels
  int lineHeight_ = 0;

  int caret_ = 0;
  int anchor_ = 0;
  int desiredX_ = -1;
  int firstLine_ = 0;
  int xOffset_ = 0;
  std::array<int, 5> margins_{0, 16, 0, 0, 0};

  int tabWidth_ = 8;
  int eolMode_ = SC_EOL_CRLF;
  bool overtype_ = false;
  int caretPeriod_ = 500;
  int caretStyle_ = CARETSTYLE_LINE;
  bool caretVisible_ = false;
  bool focused_ = false;
  int controlCharSymbol_ = 0;
  bool usePopup_ = true;
  bool pasteConvertEols_ = true;
  int modEventMask_ = SC_MODEVENTMASKALL;
  int indentGuides_ = SC_IV_NONE;
  std::array<bool, 256> wordChars_{};

  int targetStart_ = 0;
  int targetEnd_ = 0;
  int searchFlags_ = 0;

  std::array<Indicator, INDIC_MAX + 1> indicators_{};
  int indicatorCurrent_ = 0;

  int braceA_ = -1;
  int braceB_ = -1;
  int braceStyle_ = STYLE_BRACELIGHT;

  std::map<int, int> keyMap_;
  bool capturing_ = false;
  wchar_t highSurrogate_ = 0;
  int uiPending_ = 0;
  int depth_ = 0;

  char autoSeparator_ = ' ';
  std::unique_ptr<AutoCompletion> autoCompletion_;
  std::unique_ptr<CallTip> callTip_;
  int callTipTabSize_ = 0;
};

} // namespace aur::code_editor
