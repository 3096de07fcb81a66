// Error handlers and retry policies. After each attempt of a command the session hands the
// queued errors to its handler, which logs them, keeps the worst, tells the user in its own
// way and answers whether to run the command again.
#pragma once

#include "cdf/comms_warning.h"
#include "framework/err_mgr.h"
#include "framework/tstring.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <windows.h>

namespace aur::cdf {

// Severity 0 (a failure that may clear by itself) logs as information, 1 as a warning, 2 as
// an error; anything else as information.
int32_t LogLevelOfSeverity(int32_t severity);

// Writes a handler's errors to the application's log one pass at a time; a pass that repeats
// the one before (a command retried against the same failure) is only counted, and the count
// is written once the run of repeats ends: at a pass without errors, a different one, or the
// handler's end.
class CPassLog
{
public:
  CPassLog() = default;
  ~CPassLog();
  CPassLog(const CPassLog &) = delete;
  CPassLog &operator=(const CPassLog &) = delete;

  void Add(int32_t severity, const tstring &text);
  void EndPass();

private:
  void WriteRepeats();

  std::vector<std::pair<int32_t, tstring>> m_pass;
  std::vector<std::pair<int32_t, tstring>> m_last;
  unsigned m_repeats = 0;
};

// Interactive: severity-0 passes show the communications warning and retry until the user
// cancels there; warnings and errors close it, show a message box and give up.
class CErrorHandler : public IErrorHandler
{
public:
  explicit CErrorHandler(const tstring &description);
  ~CErrorHandler() override;

  void Reset() override;
  void OnError(IError *error) override;
  bool Decide() override;
  void SetSuppressed(bool suppressed) override;

  const tstring &GetDescription() const { return m_description; }
  bool HasWarning() const { return m_warning != nullptr; }

private:
  void ShowWarning();
  void CloseWarning();
  bool IsWarningCancelled();
  void ShowMessage(UINT type);

  const tstring m_description;
  bool m_hasError = false;
  int32_t m_worstSeverity = 3;
  tstring m_worstText;
  std::atomic<bool> m_suppressed{false};
  std::shared_ptr<ICommsWarning> m_warning;
  CPassLog m_log;
};

using ErrorPolicy = std::function<bool(IError *)>;

class CErrorHandlerNonInteractive : public IErrorHandler
{
public:
  explicit CErrorHandlerNonInteractive(ErrorPolicy policy);
  ~CErrorHandlerNonInteractive() override;

  void Reset() override;
  void OnError(IError *error) override;
  // A pass whose worst error is a warning gives up, whatever the policy said.
  bool Decide() override;
  void SetSuppressed(bool suppressed) override;

private:
  ErrorPolicy m_policy;
  bool m_hasError = false;
  int32_t m_worstSeverity = 3;
  tstring m_worstText;
  std::atomic<bool> m_suppressed{false};
  bool m_retry = true;
  CPassLog m_log;
};

// Only the policy decides; nothing is logged or shown.
class CErrorHandlerNoop : public IErrorHandler
{
public:
  explicit CErrorHandlerNoop(ErrorPolicy policy);
  ~CErrorHandlerNoop() override;

  void Reset() override;
  void OnError(IError *error) override;
  bool Decide() override;
  void SetSuppressed(bool suppressed) override;

private:
  ErrorPolicy m_policy;
  std::atomic<bool> m_suppressed{false};
  bool m_retry = true;
};

// Calls F, then counts down from N: true while the count stays above 0. The count is never
// restored, so it spans the life of the handler that holds it, not one command.
template <int N, class F> class CErrorLimit
{
public:
  bool operator()(IError *error)
  {
    m_f(error);
    --m_remaining;
    return m_remaining > 0;
  }

private:
  int32_t m_remaining = N;
  F m_f;
};

// Shows the error's text in the main window's status bar; always retries.
class CShowError
{
public:
  bool operator()(IError *error);
};

class CNoOp
{
public:
  bool operator()(IError *) { return true; }
};

// The request of WM_APP+40, on the sender's stack.
struct MessageBoxRequest
{
  const wchar_t *text = nullptr;
  const wchar_t *caption = nullptr;
  const wchar_t *detail = nullptr;
  UINT type = 0;
  int32_t result = 0;
};

// Shows a message box on the main window's thread and returns the button pressed; any
// thread. 0 when there is no main window.
int ShowMessageOnMainWindow(const wchar_t *text, const wchar_t *caption, UINT type, const wchar_t *detail);

} // namespace aur::cdf
