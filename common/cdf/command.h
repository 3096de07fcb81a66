// Commands: units of device work that a session runs on its worker thread against an open
// connection of its mode. The creator owns a command and keeps it alive until its done event
// is set; the session only points at it while it is queued or running.
#pragma once

#include "framework/sync_event.h"
#include "framework/tstring.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class IErrorMgr;

namespace aur::gw {
class IRxControl;
class IKeepAlive;
} // namespace aur::gw

namespace aur::cdf {

class CTarnModeConnection;
class CMsgModeConnection;
template <class Comms> class CConnectionImpl;
class CMsgStreamComms;
class CSmallDeviceComms;
template <class I> class CSession;

class ICommand
{
public:
  virtual ~ICommand();
  ICommand(const ICommand &) = delete;
  ICommand &operator=(const ICommand &) = delete;

  virtual cstring GetName() const;
  // Any thread, any time.
  virtual void SetCancelled(bool value);
  virtual void SetFailed(bool value);
  // True for a command that keeps the connection busy for an open-ended time.
  virtual bool IsStreaming() const { return false; }

  // Clears done, then cancelled and failed; the session calls it when the command is queued.
  void Reset();
  void SignalDone();
  // Blocks until done is set. Done starts false: a command that was never queued is never done,
  // so whoever may wait on a command it did not queue must remember that it did not.
  void WaitDone();
  // The same with a limit; true when done was or became set in time.
  bool WaitDoneFor(std::chrono::milliseconds timeout);
  bool IsDone();
  bool IsCancelled() const { return cancelled.load(); }
  bool IsFailed() const { return failed.load(); }

  CSyncEvent done{false};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> failed{false};

protected:
  explicit ICommand(const cstring &name);

private:
  const cstring m_name;
};

// The four mode interfaces: each names the session and connection its Execute is given.
// Execute reports every failure by queuing errors (never by result or exception); connection
// operations do nothing once an error is queued; a command must be ready to run again after a
// failed attempt, on a freshly opened connection.
class ITarnModeCommand : public ICommand
{
public:
  using Session = CSession<ITarnModeCommand>;
  using Connection = CTarnModeConnection;
  virtual void Execute(IErrorMgr *errors, Session *session, Connection *connection) = 0;

protected:
  explicit ITarnModeCommand(const cstring &name) : ICommand(name) {}
};

class IMsgModeCommand : public ICommand
{
public:
  using Session = CSession<IMsgModeCommand>;
  using Connection = CMsgModeConnection;
  virtual void Execute(IErrorMgr *errors, Session *session, Connection *connection) = 0;

protected:
  explicit IMsgModeCommand(const cstring &name) : ICommand(name) {}
};

class IMsgStreamModeCommand : public ICommand
{
public:
  using Session = CSession<IMsgStreamModeCommand>;
  using Connection = CConnectionImpl<CMsgStreamComms>;
  bool IsStreaming() const override { return true; }
  virtual void Execute(IErrorMgr *errors, Session *session, Connection *connection) = 0;

protected:
  explicit IMsgStreamModeCommand(const cstring &name) : ICommand(name) {}
};

class ISmallDeviceModeCommand : public ICommand
{
public:
  using Session = CSession<ISmallDeviceModeCommand>;
  using Connection = CConnectionImpl<CSmallDeviceComms>;
  virtual void Execute(IErrorMgr *errors, Session *session, Connection *connection) = 0;

protected:
  explicit ISmallDeviceModeCommand(const cstring &name) : ICommand(name) {}
};

// A program's commands of one mode derive from this: the session and connection arrive as the
// program's own classes. A session of another class gives a null session pointer.
template <class ModeIf, class Session, class Connection = typename ModeIf::Connection>
class ICmdImpl : public ModeIf
{
public:
  void Execute(IErrorMgr *errors, typename ModeIf::Session *session,
               typename ModeIf::Connection *connection) final
  {
    Execute(errors, dynamic_cast<Session *>(session), static_cast<Connection *>(connection));
  }
  virtual void Execute(IErrorMgr *errors, Session *session, Connection *connection) = 0;

protected:
  explicit ICmdImpl(const cstring &name) : ModeIf(name) {}
};

// A pause of a fixed time; it ignores its arguments, so it may run outside any session. It is
// not shortened by cancelling: it blocks its session's worker for the whole duration.
template <class I> class CDelayT : public I
{
public:
  explicit CDelayT(std::chrono::milliseconds duration) : I(cstring("delay")), m_duration(duration) {}

  void Execute(IErrorMgr *, typename I::Session *, typename I::Connection *) override
  {
    // One target on the steady clock, slept towards until reached: an early wake-up sleeps
    // the rest, a zero or negative duration returns at once.
    const auto target = std::chrono::steady_clock::now() + m_duration;
    for (auto now = std::chrono::steady_clock::now(); now < target; now = std::chrono::steady_clock::now())
      std::this_thread::sleep_for(target - now);
  }

  std::chrono::milliseconds GetDuration() const { return m_duration; }

private:
  std::chrono::milliseconds m_duration;
};

// A streamed CAN receive into a receiver, which says when it ends. Its own cancelled flag is
// not looked at while it runs: the owner ends the receiver, sets cancelled so that a failure is
// not retried, and waits for done.
class CRead : public IMsgStreamModeCommand
{
public:
  CRead(gw::IRxControl *receiver, gw::IKeepAlive *keepAlive, uint8_t parameter);
  ~CRead() override;

  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  struct impl;
  std::unique_ptr<impl> m_impl;
};

} // namespace aur::cdf
