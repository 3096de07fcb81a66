// The toolkit's single-column list of text lines over the LISTBOX control: events for the
// user's selection changes and double clicks, and a switch that takes Enter inside dialogs.
#pragma once

#include "framework/tstring.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>

class CAurListBox : public CAurWindowImpl<CAurListBox, WTL::CListBoxT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurListBox, WTL::CListBoxT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurListBox", L"LISTBOX")

  CAurListBox();
  ~CAurListBox() override;

  HWND CreateNativeWindow(HWND parent) override;

  virtual void SetWantReturn(bool on) { m_wantReturn = on; }
  bool GetWantReturn() const { return m_wantReturn; }

  // Without a window these change nothing and answer LB_ERR (-1), or an empty text.
  void ResetContent();
  int AddString(const aur::tstring &text);
  // Deletes the first item that begins with the text (in any letter case); the count left, or
  // the negative search answer when none does.
  int RemoveString(const aur::tstring &text);
  int DeleteString(int index);
  aur::tstring GetText(int index);
  using CAurWindow::GetText;
  int GetCount();
  int GetCurSel();
  int SetCurSel(int index);

  aur::CEvent<CWin32Args> SelectionChanged;
  aur::CEvent<CWin32Args> DoubleClicked;

  BEGIN_MSG_MAP(CAurListBox)
  REFLECTED_COMMAND_CODE_HANDLER(LBN_SELCHANGE, OnSelChange)
  REFLECTED_COMMAND_CODE_HANDLER(LBN_DBLCLK, OnDoubleClick)
  MESSAGE_HANDLER(OCM_CTLCOLORLISTBOX, OnCtlColor)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT OnSelChange(WORD, WORD, HWND, BOOL &)
  {
    SelectionChanged.Raise(CWin32Args(this));
    return 0;
  }
  LRESULT OnDoubleClick(WORD, WORD, HWND, BOOL &)
  {
    DoubleClicked.Raise(CWin32Args(this));
    return 0;
  }
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);

  bool m_wantReturn = false;
};
