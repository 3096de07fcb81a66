/*
 * Fills the shared button row for two dialog shapes: each constructor makes its buttons, puts them
 * in the right panel and ends with FinishRow, which makes Help and joins both panels to the row.
 */
#include "ui/core/dialogs/ok_cancel_dialog.h"

CAurOkCancelDialog::CAurOkCancelDialog()
{
  m_leftPanel->SetHorizontalAlignment(3);
  m_leftPanel->SetVerticalAlignment(3);
  m_okButton = MakeButton(this, IDOK, 10, L"&OK", &CAurOkCancelDialog::OnOkClicked);
  m_rightPanel->AddChild(m_okButton);
  m_cancelButton = MakeButton(this, IDCANCEL, 11, L"Cancel", &CAurOkCancelDialog::OnCancelClicked);
  m_cancelButton->SetColumn(1);
  m_rightPanel->AddChild(m_cancelButton);
  FinishRow(this, 3);
}

void CAurOkCancelDialog::OnOkClicked(const CWin32Args &)
{
  // The focus leaves the control being edited before OnOK runs, so its focus-loss handling comes
  // first.
  if (::IsWindow(m_okButton->GetHwnd()))
    ::SetFocus(m_okButton->GetHwnd());
  OnOK();
}

void CAurOkCancelDialog::SetDefaultButton(IAurPushButton *button)
{
  // Null asks for the dialog's own choice: OK while visible, otherwise Cancel.
  if (!button)
    button = m_okButton->IsVisible() ? static_cast<IAurPushButton *>(m_okButton) : m_cancelButton;
  SetDefaultTo(button, m_okButton, 0);
}

CAurCloseDialog::CAurCloseDialog()
{
  m_closeButton = MakeButton(this, IDOK, 13, L"Cl&ose", &CAurCloseDialog::OnCloseClicked);
  m_rightPanel->AddChild(m_closeButton);
  FinishRow(this, 2);
}

void CAurCloseDialog::SetDefaultButton(IAurPushButton *button)
{
  SetDefaultTo(button ? button : m_closeButton, m_closeButton, static_cast<WPARAM>(-1));
}
