/*
 * Implements the state that a command shares between its owner and the worker that runs it: a done
 * event to wait on, and two atomic flags. Also holds the streaming receive, which hands its
 * receiver on to the connection.
 */
#include "cdf/command.h"

#include "cdf/connections.h"

namespace aur::cdf {

ICommand::ICommand(const cstring &name) : m_name(name) {}

ICommand::~ICommand() = default;

cstring ICommand::GetName() const
{
  return m_name;
}

void ICommand::SetCancelled(bool value)
{
  cancelled.store(value);
}

void ICommand::SetFailed(bool value)
{
  failed.store(value);
}

void ICommand::Reset()
{
  done.Set(false);
  cancelled.store(false);
  failed.store(false);
}

void ICommand::SignalDone()
{
  done.Set(true);
}

void ICommand::WaitDone()
{
  done.Wait();
}

bool ICommand::WaitDoneFor(std::chrono::milliseconds timeout)
{
  return done.WaitFor(timeout);
}

// Reads the state without waiting, under the event's own lock.
bool ICommand::IsDone()
{
  std::lock_guard<std::mutex> guard(done.lock);
  return done.state;
}

struct CRead::impl
{
  CRead *owner;
  gw::IRxControl *receiver;
  gw::IKeepAlive *keepAlive;
  uint8_t parameter;
};

CRead::CRead(gw::IRxControl *receiver, gw::IKeepAlive *keepAlive, uint8_t parameter)
    : IMsgStreamModeCommand(cstring("read")), m_impl(new impl{this, receiver, keepAlive, parameter})
{
}

CRead::~CRead() = default;

void CRead::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  // A null connection makes this a no-op that queues no error of its own.
  if (connection)
    connection->StreamRx(errors, m_impl->parameter, m_impl->receiver, m_impl->keepAlive);
}

} // namespace aur::cdf
