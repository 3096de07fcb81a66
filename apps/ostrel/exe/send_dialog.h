// ostrel's send dialog: loads the reference-sync file, erases the device's reference-sync flash,
// programs the file's bytes and finalises, one progress row in its task view, one step per
// command queued on the session it is given.
#pragma once

#include "cdf/mode_sessions.h"
#include "taskview/comms_dialog.h"
#include "taskview/comms_progress.h"

#include <memory>

namespace OT::dlg {

using CSendRefSyncBase =
    aur::cdf::dlg::CComms<aur::cdf::dlg::CNonLayoutDialogAdapter<aur::cdf::dlg::CCommsProgress>,
                          aur::cdf::CSmallDeviceModeSession, aur::cdf::ISmallDeviceModeCommand,
                          aur::cdf::CSequence<aur::cdf::ISmallDeviceModeCommand>>;

class CSendRefSync : public CSendRefSyncBase
{
public:
  static constexpr int kRangeEnd = 120;

  CSendRefSync(const aur::tstring &path, aur::cdf::CSmallDeviceModeSession *session);
  ~CSendRefSync() override;

  void OnStart() override;
  void OnFinished() override;
  void OnCancel() override;

  // For tests: the progress row while the job runs (null before and after) and the last one.
  ITask *GetProgressRow() const;
  bool HasFailed() const;

  struct impl;

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace OT::dlg
