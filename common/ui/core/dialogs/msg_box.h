// Message boxes: a plain box (text and caption) is the window system's box centred on its
// owner; a box with a detail text is the save/discard dialog: a white upper area with a large
// icon, a bold blue message and the detail, a row of buttons chosen by bits, and optionally a
// check box that keeps the answer in the registry.
#pragma once

#include "framework/tstring.h"
#include "ui/controls/button.h"
#include "ui/controls/static.h"
#include "ui/core/custom_control.h"
#include "ui/core/dialogs/base_dialog.h"
#include "ui/core/panel.h"

class CAurMsgBox : public IAurDialog
{
public:
  explicit CAurMsgBox(HWND owner) : m_owner(owner) {}

  int DoModal(const wchar_t *text, const wchar_t *caption, UINT type);
  int ShowCentred(const wchar_t *text, const wchar_t *caption, UINT type);
  static LRESULT CALLBACK CentreHookProc(int code, WPARAM wParam, LPARAM lParam);
  // Where a box of the given rectangle is placed over its owner inside the virtual screen.
  static RECT CentredRect(const RECT &owner, const RECT &box, const RECT &screen);

  HWND GetHwnd() override { return nullptr; }
  IAurWindow *GetWindow() override { return nullptr; }
  void Destroy() override {}
  void SetDefaultButton(IAurPushButton *) override {}
  void RunModal() override {}
  void FitToContent() override {}

private:
  HWND m_owner;
};

// Button bits of the save/discard dialog.
enum AurMsgBoxBits : uint32_t
{
  kAurMbYes = 1,
  kAurMbNo = 2,
  kAurMbSave = 4,
  kAurMbSaveAs = 8,
  kAurMbDiscard = 16,
  kAurMbOk = 32,
  kAurMbCancel = 64,
  kAurMbAlternate = 128,
  kAurMbNoClose = 256,
};

class CSaveDiscardDialog : public CAurBaseDialog
{
public:
  CSaveDiscardDialog(uint32_t buttons, uint32_t defaults, LPCWSTR icon, bool showCheckBox,
                     CAurWindow *detail);
  ~CSaveDiscardDialog() override;

  void SetMessage(const aur::tstring &text);
  void SetDetail(const aur::tstring &text);
  bool OnInitDialog() override;
  void OnEndDialog() override;
  bool IsRememberChecked() const;
  // Without a system menu to grey, a dialog whose Close is disabled ignores WM_CLOSE.
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

  void OnYesClicked(const CWin32Args &);
  void OnOkClicked(const CWin32Args &);
  void OnNoClicked(const CWin32Args &);
  void OnCancelClicked(const CWin32Args &);
  void OnPaintIcon(const CAurCustom::CPaintEventArgs &args);

  // The buttons in the row, left to right, for tests and callers that click them.
  const std::vector<CAurButton *> &GetButtons() const { return m_buttons; }
  CAurButton *GetDefault() const { return m_default; }
  CAurCheckBox *GetCheckBox() const { return m_checkBox; }
  HICON GetIconHandle() const { return m_iconHandle; }

private:
  void BuildContent();
  CAurButton *AddButton(int column, const aur::tstring &label, int id,
                        void (CSaveDiscardDialog::*handler)(const CWin32Args &));

  CAurPanel *m_upper = nullptr;
  CAurCustom *m_iconControl = nullptr;
  CAurStatic *m_message = nullptr;
  CAurWindow *m_detail = nullptr;
  CAurCheckBox *m_checkBox = nullptr;
  CAurButton *m_default = nullptr;
  bool m_ownsDetail = false;
  bool m_closeDisabled = false;
  uint32_t m_buttonBits;
  uint32_t m_defaultBits;
  [[maybe_unused]] LPCWSTR m_iconResource; // as given; the icon below is loaded from it
  bool m_showCheckBox;
  HICON m_iconHandle = nullptr;
  std::vector<CAurButton *> m_buttons;
};

namespace aur {

// Each returns the id of the button that ended the box.
int MsgBoxDetail(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail, UINT type,
                 UINT extraBits);
int MsgBox(HWND owner, const wchar_t *text, const wchar_t *caption, UINT type, UINT extraBits = 0);
int MsgBoxDetailIds(HWND owner, UINT textId, UINT captionId, UINT detailId, UINT type, UINT extraBits = 0);

// The icon, buttons and default bits MsgBoxDetail uses for an MB_ type (buttons 0: the type has
// no detail form).
struct MsgBoxDetailLayout
{
  LPCWSTR icon;
  uint32_t buttons;
  uint32_t defaults;
};
MsgBoxDetailLayout GetMsgBoxDetailLayout(UINT type, UINT extraBits);

} // namespace aur
