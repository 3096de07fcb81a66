// vrd's only main window: the connected device's identity, the firmware file's version, the
// result word, progress and status, Update and Select; in debug mode also the update options
// and the log window.
#pragma once

#include "apps/vrd/core/vrd_session.h"
#include "cdf/messages_impl.h"
#include "framework/subject.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"

#include <cstdint>
#include <future>
#include <memory>

class CAurButton;
class CAurCheckBox;
class CAurPanel;
class CAurProgressBar;
class CAurStatic;
class CAurStatusLine;
class CWindowLogger;

namespace VRD {

class CTestResult;
namespace ctrl {
class CCANAddress;
}

// The process-wide base CAN id the CAN-address control shows and edits.
uint16_t &BaseCanId();

struct FirmwareVersion
{
  uint16_t major = 0;
  uint16_t minor = 0;
};
// "…V1.05…" gives 10 and 5: the first capital V followed by two numbers.
FirmwareVersion ParseFirmwareVersion(const aur::tstring &text);
// 10 and 5 show as "1.05".
aur::tstring FormatFirmwareVersion(const FirmwareVersion &version);
// value / 10^decimals as text with the locale's decimal separator.
aur::tstring FormatFixed(int value, int decimals, int minimumDigits);
// The version text of the S-record file beside the program, or "Not available".
aur::tstring ReadFirmwareFileVersion(const aur::tstring &fileName);

class CMainDialog : public aur::cdf::CMessagesImpl<CMainDialog, CAurLayoutDialog<CAurCloseDialog>>,
                    public IObserver
{
  typedef aur::cdf::CMessagesImpl<CMainDialog, CAurLayoutDialog<CAurCloseDialog>> Base;

public:
  explicit CMainDialog(const aur::tstring &commandLine);
  ~CMainDialog() override;

  bool OnInitDialog() override;
  void OnEndDialog() override;
  void OnCancel() override;
  bool OnOK() override;

  void OnNotify(ISubject *subject, uint32_t events) override;
  void OnStatusText(const wchar_t *text);

  bool IsDebug() const { return m_debug; }
  bool IsUpdating() const { return m_updating; }
  CSession *GetSession() { return m_session.get(); }
  CTestResult *GetResultPanel() { return m_result; }
  CAurButton *GetUpdateButton() { return m_update; }
  CAurButton *GetSelectButton() { return m_select; }
  CAurProgressBar *GetProgress() { return m_progress; }
  CWindowLogger *GetWindowLogger() { return m_logger; }
  CAurStatusLine *GetStatusBar() { return m_statusBar; }
  ctrl::CCANAddress *GetCanIdControl() { return m_canId; }

private:
  void BindControls();
  void EnableControls(bool connected);
  void OnUpdate(const CWin32Args &);
  void OnSelectVRD(const CWin32Args &);
  void OnUpdateOptionClicked(const CWin32Args &);
  void OnCANIdChanged(const CWin32Args &);
  // Whether closing may go on: during an update the user is asked first.
  bool ConfirmClose();
  void SetStatus(const wchar_t *text);

  bool m_holdResult = false;
  bool m_updating = false;
  bool m_debug = false;
  CWindowLogger *m_logger = nullptr;
  CAurPanel *m_panelResult = nullptr;
  CAurStatusLine *m_statusBar = nullptr;
  CTestResult *m_result = nullptr;
  CAurProgressBar *m_progress = nullptr;
  CAurCheckBox *m_updateConfig = nullptr;
  CAurCheckBox *m_updateFirmware = nullptr;
  CAurButton *m_update = nullptr;
  CAurButton *m_select = nullptr;
  CAurStatic *m_serialNumber = nullptr;
  CAurStatic *m_firmwareDevice = nullptr;
  ctrl::CCANAddress *m_canId = nullptr;
  std::unique_ptr<CSession> m_session;
  bool m_loggerInPanel = false;
  // A device's identity has been read and it has not been lost since.
  bool m_connected = false;
};

} // namespace VRD
