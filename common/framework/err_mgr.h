// The error manager: errors {severity, code, text} met by one piece of work are queued and
// used as a stack; handling hands them, newest first, to the manager's handler, whose answer
// is whether to try the work again. No lock: each manager serves one thread at a time.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <deque>
#include <memory>

// Severities as the handlers read them: 0 a transient condition, 1 a warning, 2 an error.
class IError
{
public:
  virtual int32_t GetSeverity() const = 0;
  // By convention the string-table id of the text.
  virtual int32_t GetCode() const = 0;
  virtual const tstring &GetText() const = 0;

protected:
  ~IError() = default;
};

class CError : public IError
{
public:
  CError(int32_t severity, int32_t code, const tstring &text);
  virtual ~CError();

  int32_t GetSeverity() const override;
  int32_t GetCode() const override;
  const tstring &GetText() const override;

private:
  const int32_t m_severity;
  const int32_t m_code;
  const tstring m_text;
};

// The policy that decides after a handling pass.
class IErrorHandler
{
public:
  // A new pass begins: forget what the previous one saw.
  virtual void Reset() = 0;
  // One queued error, valid only during the call.
  virtual void OnError(IError *error) = 0;
  // True to retry the work, false to give up.
  virtual bool Decide() = 0;
  // Switches the handler's user interface off (true) or on.
  virtual void SetSuppressed(bool suppressed) = 0;
  virtual ~IErrorHandler() = default;
};

class IErrorMgr
{
public:
  // Destroys the manager; the pointer is invalid afterwards.
  virtual void Destroy() = 0;
  // Takes the handler (null for none) and destroys the one held before.
  virtual void SetErrorHandler(std::unique_ptr<IErrorHandler> &&handler) = 0;
  virtual void AddError(int32_t severity, int32_t code, const tstring &text) = 0;
  // The text is the string-table entry of the id (empty when there is none); the id is the code.
  virtual void AddErrorById(int32_t severity, int32_t id) = 0;
  // Removes the newest error; nothing when there is none.
  virtual void PopError() = 0;
  virtual bool HasErrors() const = 0;
  virtual size_t GetErrorCount() const = 0;
  virtual bool ClearErrors() = 0;
  // Without a handler: false, and the errors stay queued. With one: Reset, every error newest
  // first to OnError (the queue is empty afterwards), then the handler's Decide, which is
  // asked also when there were no errors.
  virtual bool HandleErrors() = 0;
  // The newest error, valid until it leaves the queue; null when there is none.
  virtual IError *GetLatestError() = 0;

protected:
  ~IErrorMgr() = default;
};

class CErrMgr : public IErrorMgr
{
public:
  CErrMgr();
  CErrMgr(const CErrMgr &) = delete;
  CErrMgr &operator=(const CErrMgr &) = delete;

  void Destroy() override;
  void SetErrorHandler(std::unique_ptr<IErrorHandler> &&handler) override;
  void AddError(int32_t severity, int32_t code, const tstring &text) override;
  void AddErrorById(int32_t severity, int32_t id) override;
  void PopError() override;
  bool HasErrors() const override;
  size_t GetErrorCount() const override;
  bool ClearErrors() override;
  bool HandleErrors() override;
  IError *GetLatestError() override;
  // Destroys the handler first, then the queued errors.
  virtual ~CErrMgr();

private:
  std::deque<std::unique_ptr<CError>> m_errors;
  std::unique_ptr<IErrorHandler> m_handler;
};
