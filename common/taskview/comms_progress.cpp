/*
 * Wraps a task view in a dialog whose single button changes its id together with its caption, so
 * that one control cancels running work and confirms finished work.
 */
#include "taskview/comms_progress.h"

#include "ui/controls/edit.h"

namespace aur::cdf::dlg {

namespace {

constexpr UINT kOkId = 10;
constexpr UINT kCancelId = 11;

} // namespace

CCommsProgress::CCommsProgress()
{
  m_taskView = new CTaskView(true);
  m_taskView->SetPreferredWidth(350);
  m_taskView->SetPreferredHeight(80);
  m_taskView->SetRow(1);
  m_content->AddChild(m_taskView);
  m_closeButton->SetId(IDCANCEL);
  m_closeButton->GetTextResource().SetText(UiString(kCancelId, L"Cancel"));
}

void CCommsProgress::SetFinished(bool finished)
{
  m_closeButton->SetId(finished ? IDOK : IDCANCEL);
  m_closeButton->SetText(finished ? UiString(kOkId, L"&OK").c_str() : UiString(kCancelId, L"Cancel").c_str());
  if (::IsWindow(m_closeButton->GetHwnd()))
    ::SetFocus(m_closeButton->GetHwnd());
}

void CCommsProgress::Stop()
{
  // Only the root's stopped flag is set, which the work has to read through IsStopped; nothing
  // here waits for it to end.
  m_taskView->Stop(true);
  m_closeButton->SetEnabled(false);
}

void CCommsProgress::OnCancel()
{
  Stop();
  CAurCloseDialog::OnCancel();
}

} // namespace aur::cdf::dlg
