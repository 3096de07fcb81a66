/*
 * Turns the errors of a command's pass into the answer whether to run it again. Reset clears the
 * pass, OnError takes its errors one by one, and Decide ends the pass in the log and judges what
 * OnError kept. Without a Reset in between, an old error would count again in the next Decide. The
 * interactive handler reaches the user through the main window, by a posted warning that it waits
 * for and by sent message boxes. The suppressed flag is atomic and makes Decide answer true.
 */
#include "cdf/error_handlers.h"

#include "cdf/posted_payloads.h"
#include "cdf/session.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/string_resource.h"

#include <mutex>
#include <string>

namespace aur::cdf {
namespace {

constexpr UINT kCaptionId = 10713;
constexpr DWORD kWaitSliceMs = 50;
// How long a stopping session still gives a warning that began to run to show itself, so
// that it can be ended.
constexpr int kStoppingShowSlices = 100;

void Log(int32_t severity, const tstring &text)
{
  if (ILogMgr *log = GetAppContext()->GetLogMgr())
    log->Log(LogLevelOfSeverity(severity), text, 0);
}

// Waits for one of the warning's events; gives up when the session stops.
bool WaitUnlessStopping(ICommsWarning &warning, int which)
{
  // The event is tested before the stop flag, so an event that is already set wins over a stopping
  // session. A stop is noticed within about one slice of 50 ms.
  while (!warning.WaitForEvent(which, kWaitSliceMs))
    if (IsSessionStopping())
      return false;
  return true;
}

std::mutex g_factoryLock;
CommsWarningFactory g_factory;

} // namespace

int32_t LogLevelOfSeverity(int32_t severity)
{
  switch (severity) {
  case 1:
    return 1;
  case 2:
    return 0;
  default:
    return 2;
  }
}

CommsWarningFactory SetCommsWarningFactory(CommsWarningFactory factory)
{
  std::lock_guard<std::mutex> guard(g_factoryLock);
  // After the swap the parameter holds the former factory, so the caller gets it back and can
  // restore it later.
  std::swap(g_factory, factory);
  return factory;
}

std::shared_ptr<ICommsWarning> MakeCommsWarning(const tstring &description)
{
  CommsWarningFactory factory;
  {
    // Only the copy is made under the lock. The factory runs outside it, so it may take its time
    // or call SetCommsWarningFactory without deadlock.
    std::lock_guard<std::mutex> guard(g_factoryLock);
    factory = g_factory;
  }
  return factory ? factory(description) : nullptr;
}

// --- The log of the passes

CPassLog::~CPassLog()
{
  WriteRepeats();
}

void CPassLog::Add(int32_t severity, const tstring &text)
{
  m_pass.emplace_back(severity, text);
}

void CPassLog::EndPass()
{
  if (m_pass.empty()) {
    // A clean pass ends the run: the count is written and the last pass forgotten, so the same
    // failure coming later is logged in full again.
    WriteRepeats();
    m_last.clear();
    return;
  }
  // Equal means the same severities and texts in the same order. Four equal passes log the first
  // in full and leave m_repeats at 3, written later as "Repeated 3 more times: ".
  if (m_pass == m_last) {
    ++m_repeats;
  } else {
    // This must come before m_last is replaced, because the repeat line quotes the first error of
    // the old pass.
    WriteRepeats();
    for (const auto &[severity, text] : m_pass)
      Log(severity, text);
    m_last = std::move(m_pass);
  }
  // Needed after the move too, which leaves m_pass in an unspecified state.
  m_pass.clear();
}

void CPassLog::WriteRepeats()
{
  if (m_repeats == 0 || m_last.empty())
    return;
  Log(m_last.front().first, tstring(L"Repeated ") + std::to_wstring(m_repeats) +
                                (m_repeats == 1 ? L" more time: " : L" more times: ") +
                                m_last.front().second);
  m_repeats = 0;
}

// --- Interactive

CErrorHandler::CErrorHandler(const tstring &description) : m_description(description) {}

CErrorHandler::~CErrorHandler()
{
  // The session's worker closes a warning before it ends; should one be left, it is only
  // told to end: its receiver on the main thread keeps it alive until its loop returns.
  if (m_warning)
    m_warning->EndModal(2);
}

void CErrorHandler::Reset()
{
  // The worst severity and text stay as they are; with the flag down, the next error overwrites
  // them whatever its severity.
  m_hasError = false;
}

void CErrorHandler::OnError(IError *error)
{
  m_log.Add(error->GetSeverity(), error->GetText());
  // Only a higher severity replaces the kept error, so among equals the first stays: for
  // severities 0, 2, 2 the text of the second error is kept.
  if (!m_hasError || error->GetSeverity() > m_worstSeverity) {
    m_worstSeverity = error->GetSeverity();
    m_worstText = error->GetText();
    m_hasError = true;
  }
}

bool CErrorHandler::Decide()
{
  // Runs before any return, so that clean and suppressed passes also end a run of repeats.
  m_log.EndPass();
  if (!m_hasError || m_suppressed.load()) {
    CloseWarning();
    return true;
  }
  switch (m_worstSeverity) {
  case 0:
    ShowWarning();
    // Also false when no warning could be shown, so the command is then retried without one.
    if (!IsWarningCancelled())
      return true;
    CloseWarning();
    return false;
  case 1:
    CloseWarning();
    ShowMessage(MB_ICONWARNING);
    return false;
  case 2:
    CloseWarning();
    ShowMessage(MB_ICONERROR);
    return false;
  default:
    return false;
  }
}

void CErrorHandler::SetSuppressed(bool suppressed)
{
  m_suppressed.store(suppressed);
}

void CErrorHandler::ShowWarning()
{
  if (m_suppressed.load())
    return;
  // One warning serves a whole run of failing passes; later passes only change its text.
  if (!m_warning) {
    std::shared_ptr<ICommsWarning> warning = MakeCommsWarning(m_description);
    const HWND main = GetAppContext()->GetMainWindow();
    if (!warning || !main || !detail::PostWarning(main, warning))
      return;
    if (!WaitUnlessStopping(*warning, 0)) {
      // Stopping: a warning that has not begun to run never will; one that runs is ended
      // as soon as it can be.
      if (!detail::AbandonWarning(warning.get())) {
        // At most 100 waits of 50 ms, about 5 seconds, so a warning that never shows cannot hold
        // up the stop for good.
        for (int i = 0; i < kStoppingShowSlices && !warning->WaitForEvent(0, kWaitSliceMs); ++i) {
        }
        warning->EndModal(2);
      }
      return;
    }
    // Kept only once event 0 has come, so CloseWarning deals with warnings that have begun to run.
    m_warning = std::move(warning);
  }
  m_warning->SetErrorText(m_worstText);
}

void CErrorHandler::CloseWarning()
{
  if (!m_warning)
    return;
  // Moving it out empties m_warning at once, so the next severity-0 pass makes a new warning.
  std::shared_ptr<ICommsWarning> warning = std::move(m_warning);
  warning->EndModal(2);
  WaitUnlessStopping(*warning, 1);
}

bool CErrorHandler::IsWarningCancelled()
{
  if (m_suppressed.load())
    return false;
  return m_warning && m_warning->IsCancelled();
}

void CErrorHandler::ShowMessage(UINT type)
{
  if (m_suppressed.load())
    return;
  const tstring caption = LoadString(kCaptionId);
  ShowMessageOnMainWindow(m_worstText.c_str(), caption.c_str(), type, nullptr);
}

// --- Non-interactive

CErrorHandlerNonInteractive::CErrorHandlerNonInteractive(ErrorPolicy policy) : m_policy(std::move(policy)) {}

CErrorHandlerNonInteractive::~CErrorHandlerNonInteractive() = default;

void CErrorHandlerNonInteractive::Reset()
{
  m_hasError = false;
  m_retry = true;
}

void CErrorHandlerNonInteractive::OnError(IError *error)
{
  // A suppressed error is neither logged nor kept and does not reach the policy, so it uses up
  // nothing of a CErrorLimit.
  if (m_suppressed.load())
    return;
  m_log.Add(error->GetSeverity(), error->GetText());
  if (!m_hasError || error->GetSeverity() > m_worstSeverity) {
    m_worstSeverity = error->GetSeverity();
    m_worstText = error->GetText();
    m_hasError = true;
  }
  // Each error asks the policy, but the answer to the last one stands for the pass. Without a
  // policy any error ends the retries.
  m_retry = m_policy ? m_policy(error) : false;
}

bool CErrorHandlerNonInteractive::Decide()
{
  m_log.EndPass();
  if (!m_hasError || m_suppressed.load())
    return true;
  if (m_worstSeverity == 1)
    return false;
  return m_retry;
}

void CErrorHandlerNonInteractive::SetSuppressed(bool suppressed)
{
  m_suppressed.store(suppressed);
}

// --- Policy only

CErrorHandlerNoop::CErrorHandlerNoop(ErrorPolicy policy) : m_policy(std::move(policy)) {}

CErrorHandlerNoop::~CErrorHandlerNoop() = default;

void CErrorHandlerNoop::Reset()
{
  m_retry = true;
}

void CErrorHandlerNoop::OnError(IError *error)
{
  if (m_suppressed.load())
    return;
  m_retry = m_policy ? m_policy(error) : false;
}

bool CErrorHandlerNoop::Decide()
{
  return m_suppressed.load() || m_retry;
}

void CErrorHandlerNoop::SetSuppressed(bool suppressed)
{
  m_suppressed.store(suppressed);
}

bool CShowError::operator()(IError *error)
{
  PostStatusText(GetAppContext()->GetMainWindow(), error->GetText().c_str());
  return true;
}

int ShowMessageOnMainWindow(const wchar_t *text, const wchar_t *caption, UINT type, const wchar_t *detail)
{
  const HWND main = GetAppContext()->GetMainWindow();
  if (!main)
    return 0;
  // The request and its texts stay on this stack. That works because SendMessageW returns only
  // after the receiver has handled the message and filled in the result; a posted message would
  // outlive them.
  MessageBoxRequest request{text, caption, detail, type, 0};
  SendMessageW(main, WM_APP + 40, 0, reinterpret_cast<LPARAM>(&request));
  return request.result;
}

} // namespace aur::cdf
