// The ready-made dialog shapes: OK/Cancel (and Help when a help topic is set), Close (and
// Help), and a dialog whose body is built from a named UI file above either button row.
#pragma once

#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/core/dialogs/base_dialog.h"
#include "ui/core/ui_builder.h"

#include <memory>

// What the two button-row dialogs share: the row with its left and right halves and the Help
// button, which sits in the right half only while a help id is set.
template <class T> class CAurButtonRowDialogT : public CAurBaseDialog
{
public:
  ~CAurButtonRowDialogT() override
  {
    m_rightPanel->RemoveChild(m_helpButton);
    m_helpButton->Destroy();
    if (m_buttonRow)
      m_buttonRow->Destroy();
  }

  bool OnInitDialog() override
  {
    if (m_buttonRow) {
      m_content->AddChild(m_buttonRow);
      m_buttonRow = nullptr;
    }
    const bool result = CAurBaseDialog::OnInitDialog();
    SetDefaultButton(nullptr);
    return result;
  }
  void OnHelp() override
  {
    if (m_helpId >= 0)
      ShowHelp(m_helpId);
  }
  virtual void SetHelpId(int id)
  {
    if (id == m_helpId)
      return;
    const bool wasShown = m_helpId >= 0;
    m_helpId = id;
    if (id < 0 && wasShown)
      m_rightPanel->RemoveChild(m_helpButton);
    else if (id >= 0 && !wasShown)
      m_rightPanel->AddChild(m_helpButton);
  }
  int GetHelpId() const { return m_helpId; }

  CAurWindowlessPanel *GetLeftPanel() { return m_leftPanel; }
  CAurWindowlessPanel *GetRightPanel() { return m_rightPanel; }
  CAurButton *GetHelpButton() { return m_helpButton; }

protected:
  CAurButtonRowDialogT()
  {
    m_buttonRow = new CAurWindowlessPanel;
    m_buttonRow->SetRow(2);
    m_buttonRow->SetHorizontalStretch(1);
    m_buttonRow->SetHorizontalAlignment(3);
    m_leftPanel = new CAurWindowlessPanel;
    m_leftPanel->SetHorizontalStretch(1);
    m_rightPanel = new CAurWindowlessPanel;
    m_rightPanel->SetColumn(1);
    m_rightPanel->SetHorizontalStretch(1);
    m_rightPanel->SetHorizontalAlignment(1);
  }

  // Called by the derived constructor, once the object is a T.
  CAurButton *MakeButton(T *owner, int id, UINT textId, const wchar_t *fallback,
                         void (T::*handler)(const CWin32Args &))
  {
    auto *button = new CAurButton;
    button->SetId(id);
    button->GetTextResource().SetText(aur::UiString(textId, fallback));
    button->ClickEvent.Add(aur::MakeEventHandler(owner, handler));
    return button;
  }
  // Clears the old default's look and makes button (or the fallback) the dialog manager's
  // default; noDefault is what DM_SETDEFID gets when the button has no window.
  void SetDefaultTo(IAurPushButton *button, CAurButton *primary, WPARAM noDefault)
  {
    if (m_defaultButton)
      m_defaultButton->SetDefault(false);
    m_defaultButton = button;
    const int id = this->DefaultIdOf(button);
    if (::GetDlgItem(m_hWnd, id)) {
      ::SendMessageW(m_hWnd, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    } else {
      ::SendMessageW(m_hWnd, DM_SETDEFID, noDefault, 0);
      primary->SetDefault(false);
    }
    button->SetDefault(true);
  }
  void FinishRow(T *owner, int helpColumn)
  {
    m_helpButton = MakeButton(owner, IDHELP, 25, L"Help", &T::OnHelpClicked);
    m_helpButton->SetColumn(helpColumn);
    m_buttonRow->AddChild(m_leftPanel);
    m_buttonRow->AddChild(m_rightPanel);
  }

  CAurWindowlessPanel *m_buttonRow = nullptr;
  CAurWindowlessPanel *m_leftPanel = nullptr;
  CAurWindowlessPanel *m_rightPanel = nullptr;
  CAurButton *m_helpButton = nullptr;
  int32_t m_helpId = -1;
};

class CAurOkCancelDialog : public CAurButtonRowDialogT<CAurOkCancelDialog>
{
public:
  CAurOkCancelDialog();

  void SetDefaultButton(IAurPushButton *button) override;

  void OnOkClicked(const CWin32Args &);
  void OnCancelClicked(const CWin32Args &) { OnCancel(); }
  void OnHelpClicked(const CWin32Args &) { OnHelp(); }

  CAurButton *GetOkButton() { return m_okButton; }
  CAurButton *GetCancelButton() { return m_cancelButton; }

protected:
  CAurButton *m_okButton = nullptr;
  CAurButton *m_cancelButton = nullptr;
};

class CAurCloseDialog : public CAurButtonRowDialogT<CAurCloseDialog>
{
public:
  CAurCloseDialog();

  void SetDefaultButton(IAurPushButton *button) override;

  void OnCloseClicked(const CWin32Args &) { OnOK(); }
  void OnHelpClicked(const CWin32Args &) { OnHelp(); }

  CAurButton *GetCloseButton() { return m_closeButton; }

protected:
  CAurButton *m_closeButton = nullptr;
};

// Base is CAurOkCancelDialog or CAurCloseDialog.
template <class Base> class CAurLayoutDialog : public Base
{
public:
  CAurLayoutDialog(const wchar_t *resourceName, IAurUserCtrlFactory *userFactory)
      : m_resourceName(resourceName)
  {
    m_layoutPanel = new CAurWindowlessPanel;
    m_layoutPanel->SetHorizontalStretch(1);
    m_layoutPanel->SetVerticalStretch(1);
    m_layoutPanel->SetHorizontalAlignment(3);
    m_layoutPanel->SetVerticalAlignment(3);
    m_layoutPanel->SetRow(1);
    this->m_content->AddChild(m_layoutPanel);
    m_builder = std::make_unique<CDefaultUIBuilder>(resourceName, m_layoutPanel, userFactory);
  }
  ~CAurLayoutDialog() override { m_builder.reset(); }

  CUIBuilder &GetBuilder() { return *m_builder; }
  CAurWindowlessPanel *GetLayoutPanel() { return m_layoutPanel; }

private:
  const wchar_t *m_resourceName;
  CAurWindowlessPanel *m_layoutPanel = nullptr;
  std::unique_ptr<CDefaultUIBuilder> m_builder;
};
