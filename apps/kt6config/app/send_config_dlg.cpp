/*
 * Runs one send command as a one-step sequence and turns its end into the dialog's text and
 * result. OnStart opens the task and starts the sequence, and OnFinished closes it; a cancel or
 * the destructor first waits for the sequence.
 */
#include "apps/kt6config/app/send_config_dlg.h"

#include "framework/string_resource.h"

namespace KT6::dlg {

namespace {
constexpr UINT kDeviceWordId = 13015;
constexpr UINT kCaptionId = 13039;
constexpr UINT kSendingId = 13040;
constexpr UINT kSentId = 13041;
constexpr UINT kNotSentId = 13042;
} // namespace

CSendConfig::CSendConfig(aur::cdf::CSmallDeviceModeSession *session, CConfigRecord *record)
    : SendBase(L"", aur::LoadString(kDeviceWordId), session, false, false)
{
  auto command = std::make_unique<cmd::CSendConfig>(record);
  m_command = command.get();
  m_work.Add(std::move(command));
  SetText(aur::LoadString(kCaptionId).c_str());
}

// The wait belongs here and not in the base class, because m_work is destroyed before the base
// destructor runs.
CSendConfig::~CSendConfig()
{
  CancelAndWait(m_work);
}

void CSendConfig::OnStart()
{
  m_task = GetRootTask()->StartTask("sendconfig");
  m_task->SetText(aur::LoadString(kSendingId).c_str());
  m_task->SetRange(0, m_total);
  m_task->SetPosition(0);
  RunSequence(&m_work);
}

void CSendConfig::OnFinished()
{
  // m_task is null before the start and after the first finish, so the step is closed only once.
  if (!m_task)
    return;
  m_task->SetPosition(m_total);
  m_failed = m_work.IsCancelled() || m_work.IsFailed();
  m_finished = true;
  m_task->SetDescription(aur::LoadString(m_failed ? kNotSentId : kSentId).c_str());
  m_task->SetFailed(m_failed);
  GetRootTask()->FinishTask(m_task);
  m_task = nullptr;
  SetFinished(!m_failed);
  if (m_cancelled)
    SetEndCode(IDCANCEL);
}

void CSendConfig::OnCancel()
{
  if (m_task) {
    m_task->SetPosition(m_total);
    if (auto *activity = m_task->GetActivity())
      activity->SetActive(true);
    m_task->SetFailed(true);
  }
  // Set before the wait, which serves messages: an OnFinished arriving during it then ends with
  // IDCANCEL.
  m_cancelled = true;
  m_failed = true;
  // The send may be waiting on this thread for a message box: wait while serving.
  CancelAndWait(m_work);
  SendBase::OnCancel();
}

} // namespace KT6::dlg
