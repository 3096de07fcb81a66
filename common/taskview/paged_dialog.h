// Paged dialogs: an OK/Cancel dialog whose content is a set of pages shown one at a time under a
// tab strip. Each page takes part in the dialog's initialisation, validation, acceptance, cancel
// and reset, in the order the pages were added.
#pragma once

#include "framework/tstring.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/core/panel.h"
#include "ui/core/ui_builder.h"

#include <memory>
#include <vector>

class CAurTabPanel;
class IAurPage;

class IAurPagedDialog : public IAurDialog
{
public:
  // A null page, or one that has a dialog already, is ignored.
  virtual void AddPage(IAurPage *page) = 0;
  virtual void RemovePage(IAurPage *page) = 0;
  // Null outside 0 .. count - 1.
  virtual IAurPage *GetPage(int index) = 0;
  virtual int GetPageCount() = 0;
  // -1 for null or a page of no concern.
  virtual int IndexOfPage(IAurPage *page) = 0;
  virtual IAurPage *GetActivePage() = 0;
  virtual void SelectPage(IAurPage *page) = 0;
  // Tells every page but the sender.
  virtual void NotifyPages(IAurPage *sender, int code, void *data) = 0;

protected:
  ~IAurPagedDialog() = default;
};

class IAurPage
{
public:
  virtual IAurWindow *GetWindow() = 0;
  virtual void Destroy() = 0;
  virtual IAurPagedDialog *GetDialog() = 0;
  virtual void SetDialog(IAurPagedDialog *dialog) = 0;
  virtual bool PreTranslateMessage(MSG *msg) = 0;
  virtual void OnInitPage() = 0;
  virtual bool Validate() = 0;
  virtual void OnAccept() = 0;
  virtual void OnCancel() = 0;
  virtual void OnReset() = 0;
  virtual void Activate() = 0;
  virtual void OnNotify(int code, void *data) = 0;

protected:
  ~IAurPage() = default;
};

// The page list and the page protocol; the pages are not owned.
class CAurPagedDialogBase : public CAurOkCancelDialog, public IAurPagedDialog
{
public:
  // IAurDialog, once for both faces.
  HWND GetHwnd() override { return m_hWnd; }
  IAurWindow *GetWindow() override { return this; }
  void Destroy() override { delete this; }
  void SetDefaultButton(IAurPushButton *button) override { CAurOkCancelDialog::SetDefaultButton(button); }
  void RunModal() override { CAurOkCancelDialog::RunModal(); }
  void FitToContent() override { CAurOkCancelDialog::FitToContent(); }

  void AddPage(IAurPage *page) override;
  void RemovePage(IAurPage *page) override;
  IAurPage *GetPage(int index) override;
  int GetPageCount() override { return static_cast<int>(m_pages.size()); }
  int IndexOfPage(IAurPage *page) override;
  void NotifyPages(IAurPage *sender, int code, void *data) override;

  bool OnInitDialog() override;
  bool Validate() override;
  void OnAccept() override;
  void OnCancel() override;

protected:
  std::vector<IAurPage *> m_pages;
};

class CAurPagedDialog : public CAurPagedDialogBase
{
public:
  CAurPagedDialog();

  void AddPage(IAurPage *page) override;
  void RemovePage(IAurPage *page) override;
  IAurPage *GetActivePage() override;
  void SelectPage(IAurPage *page) override;
  bool OnInitDialog() override;
  bool PreTranslateDialogMessage(MSG *msg) override;

  virtual int GetActivePageIndex();
  virtual void SetActivePageIndex(int index);

  CAurTabPanel *GetTabPanel() { return m_tabPanel; }
  // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page, wrapping at either end.
  void SelectNextPage(bool forward);

private:
  void OnTabChanged(const CWin32Args &);
  // The active page on top of the others and the focus on the tabs.
  void FrontActivePage();

  CAurTabPanel *m_tabPanel = nullptr;
};

// A paged dialog with a "Defaults" button that resets every page.
class CAurPagedResetDialog : public CAurPagedDialog
{
public:
  static constexpr int kDefaultsId = 2016;

  CAurPagedResetDialog();

  CAurButton *GetDefaultsButton() { return m_defaultsButton; }
  void ResetPages();

private:
  void OnDefaultsClicked(const CWin32Args &) { ResetPages(); }

  CAurButton *m_defaultsButton = nullptr;
};

class CAurPagedDialogPage : public CAurPanel, public IAurPage
{
public:
  CAurPagedDialogPage();

  // IAurPage; GetWindow and Destroy serve the window face too, and GetDialog answers the
  // window tree's query for the owning dialog, so that controls on the page reach it.
  IAurWindow *GetWindow() override { return this; }
  void Destroy() override { delete this; }
  IAurPagedDialog *GetDialog() override { return m_dialog; }
  void SetDialog(IAurPagedDialog *dialog) override { m_dialog = dialog; }
  bool PreTranslateMessage(MSG *) override { return false; }
  void OnInitPage() override;
  bool Validate() override { return true; }
  void OnAccept() override {}
  void OnCancel() override {}
  void OnReset() override {}
  void Activate() override;
  void OnNotify(int, void *) override {}

private:
  IAurPagedDialog *m_dialog = nullptr;
};

// A page whose content is built from a UI-file resource.
class CAurPagedDialogLayoutPage : public CAurPagedDialogPage
{
public:
  CAurPagedDialogLayoutPage(const wchar_t *uiFile, IAurUserCtrlFactory *factory);
  ~CAurPagedDialogLayoutPage() override;

  CUIBuilder &GetBuilder() { return *m_builder; }
  const aur::tstring &GetUiFile() const { return m_uiFile; }

private:
  aur::tstring m_uiFile;
  std::unique_ptr<CDefaultUIBuilder> m_builder;
};
