// An optional font: a check box that switches it on, a read-only edit that describes it and
// a button that opens the font dialog. The edit and the button follow the check box.
#pragma once

#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/core/panel.h"

#include <atldlgs.h>
#include <atlgdi.h>

class CAurFontDialog : public WTL::CFontDialog
{
public:
  using WTL::CFontDialog::CFontDialog;
  ~CAurFontDialog() = default;
};

class CAurFontSelect : public CAurPanel
{
public:
  CAurFontSelect();
  ~CAurFontSelect() override;

  void OnTextChanged() override;

  void SetLabel(const aur::tstring &text);
  void SetUseFont(bool on);
  // A new font (the caller's to delete) when the check box is checked; false otherwise.
  bool GetFont(WTL::CFont &font);
  void SetLogFont(const LOGFONTW &font);
  void SetFont(HFONT font);
  const LOGFONTW &GetLogFont() const { return m_font; }
  void UpdateEnabled();

  CAurCheckBox *GetCheckBox() { return m_check; }
  CAurEdit *GetDescription() { return m_description; }
  CAurButton *GetSelectButton() { return m_select; }

  void OnCheckClicked(const CWin32Args &);
  void OnSelectClicked(const CWin32Args &);

private:
  void BuildChildren();

  LOGFONTW m_font{};
  CAurCheckBox *m_check = nullptr;
  CAurEdit *m_description = nullptr;
  CAurButton *m_select = nullptr;
};
