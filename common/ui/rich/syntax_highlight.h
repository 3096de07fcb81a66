// The code editor: a toolkit window over the code-editor component's "Scintilla" window. The
// settings and styles live in the object and are pushed into each new window; the document
// text survives the window's re-creation. After creation every call goes through the
// component's direct function.
#pragma once

#include "framework/tstring.h"
#include "ui/core/drag_drop.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <cstdint>
#include <scintilla.h>
#include <string>

// Raised while a drag of this process moves over the text and when it is dropped there.
struct CDragEventArgs
{
  int32_t position = 0;
  CAurDragDrop *drag = nullptr;
  // A Drop handler sets it to keep the caret where the drop happened.
  mutable bool accepted = false;
};

class CAurSyntaxHighlight;
typedef CAurDragDropTargetWindowImpl<CAurWindowImpl<CAurSyntaxHighlight, CAurWindow>> CAurSyntaxHighlightBase;

class CAurSyntaxHighlight : public CAurSyntaxHighlightBase
{
  typedef CAurSyntaxHighlightBase BaseImpl;

public:
  // One configured style of the component; changes reach a live window at once.
  class CStyle
  {
  public:
    static constexpr COLORREF kNotSet = 0xFFFFFFFF;

    CStyle(CAurSyntaxHighlight *owner, int32_t number) : m_owner(owner), m_number(number) {}
    virtual ~CStyle() = default;

    virtual void SetForeColor(COLORREF colour);
    virtual void SetBackColor(COLORREF colour);
    virtual void SetBold(bool bold);
    virtual void SetItalic(bool italic);
    virtual void SetSize(int size);
    virtual void SetFont(const std::string &font);

    COLORREF GetForeColor() const { return m_fore; }
    COLORREF GetBackColor() const { return m_back; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int GetSize() const { return m_size; }
    std::string GetFont() const { return m_font; }
    int32_t GetNumber() const { return m_number; }
    // Sends every attribute that is set to the owner's window.
    void Apply();
    void Assign(const CStyle &other);

  private:
    void Send(unsigned int message, sptr_t value);

    COLORREF m_fore = kNotSet;
    COLORREF m_back = kNotSet;
    bool m_bold = false;
    bool m_italic = false;
    int32_t m_size = 0;
    std::string m_font;
    CAurSyntaxHighlight *m_owner;
    int32_t m_number;
  };

  enum FindDirection : int
  {
    kFindCurrent = 0,
    kFindNext = 1,
    kFindPrevious = 2,
  };

  static constexpr int kMatchIndicator = 8;
  static constexpr int kRegexSearchFlag = 0x00200000;

  CAurSyntaxHighlight();
  ~CAurSyntaxHighlight() override;

  // The component's module, null until a load succeeded.
  static HMODULE GetLibrary();

  void DestroyWindow() override;
  HWND SetFocus() override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  bool TranslateAccelerator(MSG *msg, bool bubble) override;
  void OnDragEnter(CAurDragDrop *drag) override;
  void OnDragOver(CAurDragDrop *drag) override;
  void OnDragLeave(CAurDragDrop *drag) override;
  void OnDrop(CAurDragDrop *drag) override;

  virtual void SetModified(bool modified);
  virtual void SetReadOnly(bool readOnly);
  virtual void SetUsePopup(bool usePopup);
  virtual void SetKeywords(const std::string &keywords);
  virtual void SetShowLineNumbers(bool show);
  virtual void SetShowSymbolMargin(bool show);
  virtual void SetShowIndentGuides(bool show);
  virtual void SetTabWidth(int width);
  virtual void SetHighlightMatches(bool highlight);
  virtual void SetEolMode(int mode);
  virtual void SetRegexSearch(bool regex);

  bool IsModified() const { return m_modified; }
  bool IsReadOnly() const { return m_readOnly; }
  bool GetUsePopup() const { return m_usePopup; }
  std::string GetKeywords() const { return m_keywords; }
  bool GetShowLineNumbers() const { return m_showLineNumbers; }
  bool GetShowSymbolMargin() const { return m_showSymbolMargin; }
  bool GetShowIndentGuides() const { return m_showIndentGuides; }
  int GetTabWidth() const { return m_tabWidth; }
  bool GetHighlightMatches() const { return m_highlightMatches; }
  int GetEolMode() const { return m_eolMode; }
  bool GetRegexSearch() const { return m_regexSearch; }

  CStyle &GetDefaultStyle() { return m_styleDefault; }
  CStyle &GetLexerStyle1() { return m_style1; }
  CStyle &GetLexerStyle2() { return m_style2; }
  CStyle &GetLexerStyle3() { return m_style3; }
  CStyle &GetLexerStyle5() { return m_style5; }
  CStyle &GetLexerStyle4() { return m_style4; }
  CStyle &GetLexerStyle10() { return m_style10; }
  CStyle &GetLexerStyle6() { return m_style6; }
  CStyle &GetLexerStyle7() { return m_style7; }
  CStyle &GetLexerStyle11() { return m_style11; }
  CStyle &GetBraceLightStyle() { return m_styleBrace; }
  CStyle &GetCallTipStyle() { return m_styleCallTip; }

  // Document operations; without the component's window they do nothing and answer 0, false
  // or empty.
  void SetWordChars(const std::string &characters);
  void SetOvertype(bool overtype);
  bool GetOvertype();
  void SetControlCharSymbol(int symbol);
  int GetControlCharSymbol();
  void AssignCmdKey(int key, int command);
  void ClearCmdKey(int key);
  void SetCaretStyle(int style);
  int GetCaretStyle();
  // The document (UTF-8); the window text of the base is not the document.
  void SetDocumentText(const std::string &text);
  const std::string &GetDocumentText();
  // Lines count from 1; lower numbers are ignored.
  void GotoLine(int line);
  int GetCurrentLine();
  int LineFromPosition(int position);
  int PositionFromLine(int line);
  int GetLineEndPosition(int line);
  int GetCurLine(std::string &text);
  int LineLength(int line);
  int GetLine(int line, std::string &text);
  int GetLength();
  bool GetTextRange(int first, int second, std::string &text);
  void ShowAutoCompletion(const std::string &list, char separator);
  void ShowCallTip(const std::string &text);
  void ShowCallTip(const std::string &text, int position);
  void CancelCallTip();
  void InsertText(const std::string &text);
  void InsertText(const aur::tstring &text);
  void AppendText(const std::string &text);
  void AppendText(const aur::tstring &text);
  void ReplaceSelection(const std::string &text);
  void ReplaceSelection(const aur::tstring &text);
  void Undo();
  void Redo();
  bool CanUndo();
  bool CanRedo();
  void BeginUndoAction();
  void EndUndoAction();
  bool GetCharAt(int position, char &ch);
  // The whole character that starts at the position.
  bool GetCharAt(int position, wchar_t &ch);
  void Cut();
  void Copy();
  // Inserts the clipboard's text with every non-ASCII character as a blank; the clipboard
  // itself is only read.
  void Paste();
  bool CanPaste();
  int WordStartPosition(int position, bool onlyWordChars);
  int WordStartPosition(bool onlyWordChars);
  int WordEndPosition(int position, bool onlyWordChars);
  int WordEndPosition(bool onlyWordChars);
  int GetCurrentPos();
  void GotoPos(int position);
  void SetCurrentPos(int position) { GotoPos(position); }
  void SetAnchor(int position);
  int GetAnchor();
  void SetSelection(int start, int end);
  void SelectAll();
  int GetSelectionStart();
  int GetSelectionEnd();
  POINT PointFromPosition(int position);
  int TextHeight(int line);
  void ScrollCaret();
  void Find(const std::string &text, int direction);

  aur::CEvent<CWin32Args> CharAdded;
  aur::CEvent<CWin32Args> SavePoint;
  aur::CEvent<CWin32Args> UpdateUI;
  aur::CEvent<int32_t> CallTipClick;
  aur::CEvent<CWin32Args> Modified;
  aur::CEvent<CDragEventArgs> DragOver;
  aur::CEvent<CDragEventArgs> Drop;

  BEGIN_MSG_MAP(CAurSyntaxHighlight)
  MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
  MESSAGE_HANDLER(OCM_NOTIFY, OnNotify)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  friend class CStyle;

  sptr_t Call(unsigned int message, uptr_t wParam = 0, sptr_t lParam = 0);
  bool HasDirect() const { return m_direct && m_pointer; }
  void ApplySettings();
  void Rehighlight();
  void MatchBraces();
  // The marked run of the match indicator that holds the position: {start, end}, start < 0
  // when nothing is marked there.
  std::pair<int, int> RunAt(int position);
  std::pair<int, int> SearchForward(int position);
  std::pair<int, int> SearchBackward(int position);
  void RestoreCaretAfterDrag();
  int PositionOfDrag(CAurDragDrop *drag);
  LRESULT OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);

  bool m_modified = false;
  bool m_readOnly = false;
  bool m_usePopup = true;
  std::string m_keywords;
  bool m_showLineNumbers = true;
  bool m_showSymbolMargin = false;
  bool m_showIndentGuides = false;
  int32_t m_tabWidth = 4;
  bool m_highlightMatches = false;
  int32_t m_eolMode = 0;
  bool m_regexSearch = true;
  CStyle m_styleDefault{this, 32};
  CStyle m_style1{this, 1};
  CStyle m_style2{this, 2};
  CStyle m_style3{this, 3};
  CStyle m_style5{this, 5};
  CStyle m_style4{this, 4};
  CStyle m_style10{this, 10};
  CStyle m_style6{this, 6};
  CStyle m_style7{this, 7};
  CStyle m_style11{this, 11};
  CStyle m_styleBrace{this, 34};
  CStyle m_styleCallTip{this, 38};
  std::string m_text;
  int32_t m_savedCaretPos = -1;
  int32_t m_savedCaretPeriod = -1;
  SciFnDirect m_direct = nullptr;
  sptr_t m_pointer = 0;
  std::string m_findText;
};
