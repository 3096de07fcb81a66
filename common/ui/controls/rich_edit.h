// The toolkit's rich-text field over the rich edit control: the edit's style switches under
// the same keys, its own text, a character filter whose refusals show red, links, and the
// key-downs it lets the program's accelerators take.
#pragma once

#include "framework/tstring.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlctrls_richedit.h>
#include <richedit.h>

// Raised with the clicked link's text.
struct CLinkArgs : CEventArgs
{
  CLinkArgs(IAurWindow *sender, aur::tstring link) : CEventArgs(sender), text(std::move(link)) {}
  aur::tstring text;
};

class CAurRichEdit : public CAurWindowImpl<CAurRichEdit, WTL::CRichEditCtrlT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurRichEdit, WTL::CRichEditCtrlT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurRichEdit", MSFTEDIT_CLASS)

  CAurRichEdit();
  ~CAurRichEdit() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  // Key 59 is only the measuring sample; the field shows its own text.
  void OnTextChanged() override {}
  bool TranslateAccelerator(MSG *msg, bool bubble) override;
  void Measure() override;
  // The window's background property, as on every control; the field's own colour message is
  // reached through the wrapper's two-argument form.
  void SetBackgroundColor(COLORREF colour) override { CAurWindow::SetBackgroundColor(colour); }

  virtual void SetRichText(const aur::tstring &text);
  virtual const aur::tstring &GetRichText();
  virtual void ReplaceSelection(const aur::tstring &text, bool canUndo);
  virtual void SetAutoHScroll(bool on) { ChangeStyle(ES_AUTOHSCROLL, on); }
  virtual void SetAutoVScroll(bool on) { ChangeStyle(ES_AUTOVSCROLL, on); }
  virtual void SetMultiLine(bool on) { ChangeStyle(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, on); }
  virtual void SetReadOnly(bool on);
  // Only digits (and Backspace, and Ctrl combinations) can be typed.
  virtual void SetNumbersOnly(bool on) { m_numbersOnly = on; }
  virtual void SetWantReturn(bool on) { ChangeStyle(ES_WANTRETURN, on); }
  virtual void SetTextLimit(int limit);
  virtual void SetLines(int lines);
  virtual void SetAlignment(int alignment);
  virtual void SetAutoUrlDetect(bool on);
  virtual void SetPassNavigationKeys(bool on) { m_passNavigation = on; }
  virtual void SetPassTab(bool on) { m_passTab = on; }
  virtual bool IsValidChar(wchar_t &ch, aur::tstring &message);

  bool IsAutoHScroll() const { return (m_style & ES_AUTOHSCROLL) != 0; }
  bool IsAutoVScroll() const { return (m_style & ES_AUTOVSCROLL) != 0; }
  bool IsMultiLine() const { return (m_style & ES_MULTILINE) != 0; }
  bool IsReadOnly() const { return (m_style & ES_READONLY) != 0; }
  bool IsNumbersOnly() const { return m_numbersOnly; }
  bool IsWantReturn() const { return (m_style & ES_WANTRETURN) != 0; }
  int GetTextLimit() const { return m_textLimit; }
  int GetLines() const { return m_lines; }
  int GetAlignment() const { return m_alignment; }
  bool GetAutoUrlDetect() const { return m_autoUrl; }
  bool IsPassNavigationKeys() const { return m_passNavigation; }
  bool IsPassTab() const { return m_passTab; }
  void ClearText() { SetRichText(aur::tstring()); }
  aur::tstring GetSelectedText();

  aur::CEvent<CWin32Args> ReturnOrEscape;
  aur::CEvent<CWin32Args> TextChanged;
  aur::CEvent<CWin32Args> CharTyped;
  aur::CEvent<CWin32Args> TextUpdated;
  aur::CEvent<CWin32Args> SelectionChanged;
  aur::CEvent<CLinkArgs> LinkClicked;

  BEGIN_MSG_MAP(CAurRichEdit)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(WM_CHAR, OnChar)
  REFLECTED_COMMAND_CODE_HANDLER(EN_UPDATE, OnUpdate)
  REFLECTED_COMMAND_CODE_HANDLER(EN_CHANGE, OnChange)
  REFLECTED_NOTIFY_CODE_HANDLER(EN_SELCHANGE, OnSelChange)
  REFLECTED_NOTIFY_CODE_HANDLER(EN_LINK, OnLink)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  void ChangeStyle(DWORD mask, bool set);
  void SendText();
  void ColourSelection(bool refused);
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnUpdate(WORD, WORD, HWND, BOOL &)
  {
    TextUpdated.Raise(CWin32Args(this));
    return 0;
  }
  LRESULT OnChange(WORD, WORD, HWND, BOOL &)
  {
    TextChanged.Raise(CWin32Args(this));
    return 0;
  }
  LRESULT OnSelChange(int, NMHDR *, BOOL &)
  {
    SelectionChanged.Raise(CWin32Args(this));
    return 0;
  }
  LRESULT OnLink(int, NMHDR *header, BOOL &);

  int32_t m_textLimit = 0;
  int32_t m_lines = 1;
  // The height the lines ask for, as last measured (0: the preferred height holds).
  int m_linesHeight = 0;
  int32_t m_alignment = 0;
  bool m_autoUrl = false;
  bool m_passNavigation = true;
  bool m_passTab = false;
  bool m_numbersOnly = false;
  aur::tstring m_richText;
};
