// The toolkit's text edit over the EDIT control: a per-character filter, a check of the whole
// text after every change that puts back the last accepted text, balloon tips that name what
// was wrong, one validation virtual for dialogs, a cue banner and a text colour.
#pragma once

#include "framework/tstring.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>
#include <utility>

// Set while the edit checks or reformats its own text: the change it causes is not checked.
inline constexpr uint32_t kAurEditSuspendCheck = 0x40;

class CAurEdit : public CAurWindowImpl<CAurEdit, WTL::CEditT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurEdit, WTL::CEditT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurEdit", L"EDIT")

  CAurEdit();
  ~CAurEdit() override;

  // CAurWindow
  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  // Key 59 is the layout's text; the edit's own text is GetEditText/SetEditText.
  void OnTextChanged() override {}
  bool TranslateAccelerator(MSG *msg, bool bubble) override;
  void Measure() override;

  // Own operations, in slot order.
  virtual aur::tstring GetSelectedText();
  // The window text when there is a window (kept in the text member), else the member.
  virtual const aur::tstring &GetEditText();
  virtual void SetEditText(const aur::tstring &text);
  // The one validation virtual: dialogs call it before they accept; derived edits override it.
  virtual bool ValidateValue(aur::tstring &message);
  virtual void SetAutoHScroll(bool on);
  virtual void SetAutoVScroll(bool on);
  virtual void SetMultiLine(bool on);
  virtual void SetReadOnly(bool on);
  virtual void SetNumbersOnly(bool on);
  virtual void SetWantReturn(bool on);
  virtual void SetTextLimit(int limit);
  virtual void SetLines(int lines);
  virtual void SetAlignment(int alignment);
  virtual void SetTextColor(COLORREF colour);
  virtual void SetCueBanner(const aur::tstring &banner);
  virtual void SetPassNavigationKeys(bool on) { m_passNavigation = on; }
  virtual void SetPassTab(bool on) { m_passTab = on; }
  virtual void SetPassReturn(bool on) { m_passReturn = on; }
  // The character filter; a refusal fills message.
  virtual bool IsValidChar(wchar_t &ch, aur::tstring &message);

  bool IsAutoHScroll() const { return (m_style & ES_AUTOHSCROLL) != 0; }
  bool IsAutoVScroll() const { return (m_style & ES_AUTOVSCROLL) != 0; }
  bool IsMultiLine() const { return (m_style & ES_MULTILINE) != 0; }
  bool IsReadOnly() const { return (m_style & ES_READONLY) != 0; }
  bool IsNumbersOnly() const { return (m_style & ES_NUMBER) != 0; }
  bool IsWantReturn() const { return (m_style & ES_WANTRETURN) != 0; }
  int GetTextLimit() const { return m_textLimit; }
  int GetLines() const { return m_lines; }
  int GetAlignment() const;
  COLORREF GetTextColor() const { return m_textColour; }
  const aur::tstring &GetCueBanner() const { return m_cueBanner; }
  bool IsPassNavigationKeys() const { return m_passNavigation; }
  bool IsPassTab() const { return m_passTab; }
  bool IsPassReturn() const { return m_passReturn; }
  const aur::tstring &GetLastValidText() const { return m_lastValidText; }
  void SetLastValidText(const aur::tstring &text) { m_lastValidText = text; }

  void ClearText();
  void ShowBalloonTip(const aur::tstring &title, const aur::tstring &text, int icon);
  // Every character through IsValidChar, unless the edit is disabled or read-only; edits whose
  // texts carry more than single characters (a prefix) override it.
  virtual bool ValidateText(const aur::tstring &text, aur::tstring &message);
  // The name dialogs and programs call; the same check as ValidateValue.
  bool Validate(aur::tstring &message) { return ValidateValue(message); }

  aur::CEvent<CWin32Args> ReturnOrEscape;
  aur::CEvent<CWin32Args> TextChanged;
  aur::CEvent<CWin32Args> CharTyped;
  aur::CEvent<CWin32Args> TextUpdated;
  aur::CEvent<CWin32Args> Enabled;
  aur::CEvent<CWin32Args> Disabled;

  BEGIN_MSG_MAP(CAurEdit)
  MESSAGE_HANDLER(OCM_CTLCOLOREDIT, OnCtlColor)
  MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnCtlColor)
  MESSAGE_HANDLER(WM_CHAR, OnChar)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  REFLECTED_COMMAND_CODE_HANDLER(EN_UPDATE, OnUpdate)
  REFLECTED_COMMAND_CODE_HANDLER(EN_CHANGE, OnChange)
  MESSAGE_HANDLER(WM_ENABLE, OnEnable)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

protected:
  void ChangeStyle(DWORD mask, bool set);
  // The whole-text check of a change; also used by derived edits that take EN_CHANGE over.
  void CheckChangedText();
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnUpdate(WORD, WORD, HWND, BOOL &);
  LRESULT OnChange(WORD, WORD, HWND, BOOL &);
  LRESULT OnEnable(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);

  int32_t m_textLimit = 0;
  int32_t m_lines = 1;
  // The height the lines ask for, as last measured (0: the preferred height holds).
  int m_linesHeight = 0;
  COLORREF m_textColour = kDefaultColour;
  aur::tstring m_cueBanner;
  bool m_passNavigation = true;
  bool m_passTab = false;
  bool m_passReturn = false;
  aur::tstring m_editText;
  aur::tstring m_lastValidText;
};

namespace aur {

// A UI string of the toolkit: the string table's entry, else the built-in English text.
tstring UiString(UINT id, const wchar_t *fallback);
// The window's whole text; empty for no window.
tstring WindowText(HWND window);

// The switches a text field keeps in its own style and, once it has a window, in the window's.
void SetFieldStyle(HWND window, DWORD &style, DWORD mask, bool set);
// Read-only goes to a window through its message, so that the control takes it in.
void SetFieldReadOnly(HWND window, DWORD &style, bool on);
void SetFieldTextLimit(HWND window, int32_t &limit, int value);
// 1 right, 2 centred, anything else left.
void SetFieldAlignment(HWND window, DWORD &style, int alignment);

// Which key-downs a text field lets the program's accelerators see: with navigation keys
// passed, an extended key's first press and, single-line, Tab and Escape; otherwise only Tab
// or Return of a single-line field when passed.
bool EditOffersKey(const MSG &msg, bool multiLine, bool passNavigation, bool passTab, bool passReturn);
// The height a multi-line text field asks for to show the lines in the font: the sample's
// (or "Tgi") text height plus one, times the lines, plus the borders.
int MeasureEditHeight(HWND window, HFONT font, const tstring &sample, int lines);

// The property keys that the edit and the rich edit share, in schema order.
inline constexpr std::pair<int, char> kTextFieldSchema[] = {
    {7, 'b'}, {8, 'b'}, {69, 'b'}, {75, 'b'}, {70, 'b'}, {108, 'b'}, {67, 'i'}, {68, 'i'},
};

// Reads or writes one of the shared keys (and 58, the alignment) on a text field; false for
// any other key.
template <class Field> bool GetTextFieldKey(Field &field, int key, int &value)
{
  switch (key) {
  case 7:
    value = field.IsAutoHScroll();
    return true;
  case 8:
    value = field.IsAutoVScroll();
    return true;
  case 58:
    value = field.GetAlignment();
    return true;
  case 67:
    value = field.GetTextLimit();
    return true;
  case 68:
    value = field.GetLines();
    return true;
  case 69:
    value = field.IsMultiLine();
    return true;
  case 70:
    value = field.IsNumbersOnly();
    return true;
  case 75:
    value = field.IsReadOnly();
    return true;
  case 108:
    value = field.IsWantReturn();
    return true;
  default:
    return false;
  }
}

template <class Field> bool SetTextFieldKey(Field &field, int key, int value)
{
  switch (key) {
  case 7:
    field.SetAutoHScroll(value != 0);
    return true;
  case 8:
    field.SetAutoVScroll(value != 0);
    return true;
  case 58:
    field.SetAlignment(value);
    return true;
  case 67:
    field.SetTextLimit(value);
    return true;
  case 68:
    field.SetLines(value);
    return true;
  case 69:
    field.SetMultiLine(value != 0);
    return true;
  case 70:
    field.SetNumbersOnly(value != 0);
    return true;
  case 75:
    field.SetReadOnly(value != 0);
    return true;
  case 108:
    field.SetWantReturn(value != 0);
    return true;
  default:
    return false;
  }
}

} // namespace aur
