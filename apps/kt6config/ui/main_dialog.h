// kt6config's only main window: the gateway, the device's copyright, the output and its
// switched-output mode and ID, the advanced mode/ID pairs, and the buttons that read and send
// the configuration through the KT6 session. The session's reports and status texts reach it on
// the UI thread.
#pragma once

#include "apps/kt6config/app/kt6_session.h"
#include "apps/kt6config/core/config_record.h"
#include "cdf/messages_impl.h"
#include "framework/console.h"
#include "framework/subject.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"

#include <memory>

class CAurButton;
class CAurCheckBox;
class CAurComboBox;
class CAurIntEdit;
class CAurRadioButton;
class CAurStatic;
class CAurStatusLine;
class CAurWindow;

namespace KT6::dlg {

// The main frame face the application context keeps: nothing is active, and help is shown by
// the dialog that implements it.
class CConsole : public IConsole
{
public:
  bool IsActive() override { return false; }
  void ShowHelp(int) override {}

protected:
  ~CConsole() = default;
};

class CMain : public aur::cdf::CMessagesImpl<CMain, CAurLayoutDialog<CAurCloseDialog>>,
              public IObserver,
              public CConsole
{
  typedef aur::cdf::CMessagesImpl<CMain, CAurLayoutDialog<CAurCloseDialog>> Base;

public:
  static constexpr int kHelpTopic = 5;
  static constexpr int kAnyModeItem = 16;

  // Where the session's reports have left the dialog.
  struct Flags
  {
    bool started = false;
    bool gatewayKnown = false;
    bool busy = false;
  };

  CMain(int baseIndex, bool calibration);
  ~CMain() override;

  bool OnInitDialog() override;
  void OnEndDialog() override;
  // Escape and the close box close as the Close button does.
  void OnCancel() override;
  // The close path asks here first.
  bool Validate() override { return CanClose(); }
  bool CanClose();

  void OnNotify(ISubject *subject, uint32_t events) override;
  // The program's help page for the topic, through the desktop; nothing when it is missing.
  void ShowHelp(int topic) override;
  void OnStatusText(const wchar_t *text) { SetStatus(text); }
  void SetStatus(const wchar_t *text);

  // The controls from the session's configuration and the flags.
  void UpdateControls();
  // With show, a failure is a warning box and the focus moves to the control at fault.
  bool ValidateControls(bool show);
  // The record the controls describe; all zero when they are not valid.
  CConfigRecord BuildRecord();
  bool SendConfig(CConfigRecord record);

  CSession &GetSession() { return *m_session; }
  Flags &GetFlags() { return m_flags; }
  int GetBaseIndex() const { return m_baseIndex; }
  bool GetCalibration() const { return m_calibration; }
  int &LastAdvancedMode() { return m_lastMode; }
  int &LastAdvancedId() { return m_lastId; }
  CAurStatusLine *GetStatusBar() { return m_statusBar; }
  aur::tstring GetStatusText();
  template <class T> T *Control(const char *name) { return GetBuilder().GetControl<T>(name); }

private:
  void BindControls();
  void FillModes();
  void SetAnyModeText(UINT textId);
  // Item 16 selected, Any ID chosen, the ID cleared.
  void SelectAnyMode();
  void SetIdEnables(bool modeEnabled, bool specificEnabled);
  void KeepFocus();
  bool RunAdvanced();

  void OnOutputCan(const CWin32Args &);
  void OnOutputSwitched(const CWin32Args &);
  void OnAdvancedEnabled(const CWin32Args &);
  void OnAdvancedSettings(const CWin32Args &);
  void OnModeChanged(const CWin32Args &);
  void OnAnyId(const CWin32Args &);
  void OnSpecificId(const CWin32Args &);
  void OnIdFocus(const CWin32HWNDArgs &);
  void OnClose(const CWin32Args &);
  void OnSelectGateway(const CWin32Args &);
  void OnGetConfig(const CWin32Args &);
  void OnSendConfig(const CWin32Args &);
  // The Help button's handler; the dialog's own OnHelp (F1) stays the base's.
  using Base::OnHelp;
  void OnHelp(const CWin32Args &);

  int m_baseIndex;
  bool m_calibration;
  int m_lastMode = -1;
  int m_lastId = -1;
  Flags m_flags;
  std::unique_ptr<CSession> m_session;
  CAurStatusLine *m_statusBar = nullptr;
  CAurStatic *m_copyright = nullptr;
  CAurWindow *m_uiPanel = nullptr;
  CAurRadioButton *m_radioCan = nullptr;
  CAurRadioButton *m_radioSwitched = nullptr;
  CAurCheckBox *m_enabled = nullptr;
  CAurButton *m_settings = nullptr;
  CAurStatic *m_labelMode = nullptr;
  CAurComboBox *m_mode = nullptr;
  CAurStatic *m_labelId = nullptr;
  CAurRadioButton *m_anyId = nullptr;
  CAurRadioButton *m_specificId = nullptr;
  CAurIntEdit *m_id = nullptr;
  CAurButton *m_close = nullptr;
  CAurButton *m_selectGateway = nullptr;
  CAurButton *m_getConfig = nullptr;
  CAurButton *m_sendConfig = nullptr;
  CAurButton *m_help = nullptr;
};

} // namespace KT6::dlg
