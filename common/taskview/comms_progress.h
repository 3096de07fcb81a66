// The communications progress dialog: a task view with a description label and one button
// that reads "Cancel" while the work runs and "&OK" once it is finished.
#pragma once

#include "taskview/task_view.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"

namespace aur::cdf::dlg {

class CCommsProgress : public CAurCloseDialog
{
public:
  CCommsProgress();

  // Derived dialogs add their steps here.
  ::ITask *GetRootTask() { return m_taskView->GetRootTask(); }
  CTaskView *GetTaskView() { return m_taskView; }
  CAurButton *GetButton() { return m_closeButton; }

  // Finished: the button becomes "&OK" (IDOK); otherwise "Cancel" (IDCANCEL). It takes the
  // keyboard focus either way.
  void SetFinished(bool finished);
  // Stops the view and disables the button.
  void Stop();
  void Refresh() { m_taskView->Refresh(); }
  void OnCancel() override;

private:
  CTaskView *m_taskView = nullptr;
};

} // namespace aur::cdf::dlg
