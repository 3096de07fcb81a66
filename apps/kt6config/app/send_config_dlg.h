// The progress dialog in which one configuration record is written to the KT6: one step,
// "Sending configuration", that ends with "Configuration sent OK." or the failure text.
#pragma once

#include "apps/kt6config/core/config_record.h"
#include "apps/kt6config/core/device_commands.h"
#include "cdf/mode_sessions.h"
#include "taskview/comms_dialog.h"
#include "taskview/comms_progress.h"

namespace KT6::dlg {

using SendBase = aur::cdf::dlg::CComms<aur::cdf::dlg::CNonLayoutDialogAdapter<aur::cdf::dlg::CCommsProgress>,
                                       aur::cdf::CSmallDeviceModeSession, aur::cdf::ISmallDeviceModeCommand,
                                       aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand>>;

class CSendConfig : public SendBase
{
public:
  // The command works on the caller's record, which must outlive the dialog: its header and
  // check are rewritten by the send.
  CSendConfig(aur::cdf::CSmallDeviceModeSession *session, CConfigRecord *record);
  // Waits for a send still queued or running while messages are served.
  ~CSendConfig() override;

  // The work finished, neither cancelled nor failed.
  bool WasSent() const { return m_finished && !m_failed; }

  void OnCancel() override;
  void OnStart() override;
  void OnFinished() override;

private:
  aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand> m_work{aur::cstring("sendconfig")};
  aur::cdf::ISmallDeviceModeCommand *m_command = nullptr;
  ::ITask *m_task = nullptr;
  int m_total = 1;
  bool m_cancelled = false;
  bool m_failed = false;
  bool m_finished = false;
};

} // namespace KT6::dlg
