// A read-only, borderless, multi-line edit for a block of text that can be selected and
// copied; line ends are made CR LF and the vertical scroll bar shows only when needed.
#pragma once

#include "ui/controls/edit.h"

class CAurStaticEdit : public CAurEdit
{
public:
  CAurStaticEdit();
  ~CAurStaticEdit() override;

  void SetEditText(const aur::tstring &text) override;
  void UpdateScrollBar();

  BEGIN_MSG_MAP(CAurStaticEdit)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  CHAIN_MSG_MAP(CAurEdit)
  END_MSG_MAP()

private:
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    UpdateScrollBar();
    bHandled = FALSE;
    return 0;
  }
};
