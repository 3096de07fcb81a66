/*
 * Runs a session's commands on one worker thread that sleeps on the wake event, drains the queue
 * in order and closes the connection when a wait times out. For each command the worker opens the
 * connection if needed, executes, and lets the error handler decide whether a failed attempt is
 * repeated. Queue, Stop and RequestStop may come from other threads and reach the worker through
 * the locked queue, the atomic stop flag and the events. Whichever way a command leaves the queue,
 * its done signal is given, so its waiters are released.
 */
#include "cdf/session.h"

#include "cdf/connections.h"
#include "cdf/posted_payloads.h"
#include "discovery/session_discovery.h"
#include "framework/string_resource.h"
#include "framework/system.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace aur::cdf {
namespace {

// Points at the session's stop flag on its worker and is null on other threads, where
// IsSessionStopping therefore answers false.
thread_local const std::atomic<bool> *t_stopping = nullptr;

constexpr UINT kDescribeId = 10739;
constexpr UINT kSearchingId = 10738;

// Lets the calling thread handle what other threads send to it while it waits: a worker may
// be waiting in SendMessageW for this thread.
void WaitHandlingSentMessages(CSyncEvent &finished)
{
  while (!finished.WaitFor(std::chrono::milliseconds(10))) {
    MSG msg;
    // PeekMessageW delivers pending sent messages as a side effect; the filter and PM_NOREMOVE
    // leave posted ones in the queue. Without this call, a worker inside SendMessageW to this
    // thread would block it for good.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

} // namespace

bool IsSessionStopping()
{
  return t_stopping && t_stopping->load();
}

tstring Describe(const tstring &name, const tstring &gateway)
{
  if (gateway.empty())
    return name;
  return FormatResource(kDescribeId, name, gateway);
}

void PostStatusText(HWND window, const wchar_t *text)
{
  detail::PostTextCopy(window, WM_APP + 42, text);
}

template <class I> struct CSession<I>::impl::State
{
  struct Entry
  {
    Callback callback;
    I *command = nullptr;
  };

  State(CSession *owner, const cstring &gateway, uint8_t bitRate, uint8_t canBus)
      : owner(owner), gateway(gateway), bitRate(bitRate), canBus(canBus)
  {
  }

  CSession *owner;
  cstring gateway;
  uint8_t bitRate;
  uint8_t canBus;
  std::deque<Entry> queue;
  std::unique_ptr<CErrMgr> errors{new CErrMgr};
  IErrorHandler *handler = nullptr;
  std::unique_ptr<Connection> connection{new Connection};
  CSyncEvent wake{false};
  CSyncEvent finished{false};
  // Set once the session begins to stop; ends a retry's pause.
  CSyncEvent stopping{false};
  bool connected = false;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::thread worker;
};

namespace {

// A command the session will never run: it is given up, and its waiters are released.
template <class I> void Drop(I *command)
{
  // A null entry is only a request for an idle step, so nobody waits for it.
  if (!command)
    return;
  command->SetCancelled(true);
  command->SetFailed(true);
  command->SignalDone();
}

} // namespace

template <class I>
CSession<I>::impl::impl(CSession *owner, std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway,
                        uint8_t canBus, uint8_t bitRate)
    : m_state(new State(owner, gateway, bitRate, canBus))
{
  State &s = *m_state;
  // Taken before the move empties the pointer; the error manager owns the handler from then on,
  // and this is only a borrowed view.
  s.handler = handler.get();
  s.errors->SetErrorHandler(std::move(handler));

  s.worker = std::thread([this] {
    using Entry = typename State::Entry;
    State &s = *m_state;
    SetThreadName("CDF Session thread");
    t_stopping = &s.stop;

    // The connected flag is reported before it is cleared. Clearing the errors matters for a retry
    // too, since open skips its connect step while errors remain.
    auto idleStep = [&] {
      if (onIdle)
        onIdle(s.connected);
      s.errors->ClearErrors();
      s.connection->Close();
      s.connected = false;
    };

    auto location = [&] {
      discovery::comms::CLocation found = locate ? locate() : discovery::comms::CLocation();
      if (!found.IsValid()) {
        const tstring text = FormatResource(kSearchingId, describe ? describe() : tstring());
        s.errors->AddError(0, kSearchingId, text);
        std::this_thread::sleep_for(kSearchPause);
      }
      return found;
    };

    // False means refused, by mayConnect or checkConnected. An attempt that ended in errors
    // returns true, so that execute leaves the location alone and passes the errors to the
    // handler.
    auto open = [&](I *command) {
      if (s.connected)
        return true;
      if (mayConnect && !mayConnect(command))
        return false;
      // A connection that checkConnected refused earlier may still be open; it is not opened
      // again, only checked again.
      if (!s.connection->IsOpen()) {
        const discovery::comms::CLocation found = location();
        if (!s.errors->HasErrors() && connect)
          connect(found);
      }
      if (s.errors->HasErrors())
        return true;
      s.connected = checkConnected ? checkConnected() : true;
      return s.connected;
    };

    // Until the retry interval from the attempt's start has passed, or the session stops, or
    // the command is cancelled.
    auto pauseBeforeRetry = [&](I *command, std::chrono::steady_clock::time_point attemptStart) {
      constexpr auto kSlice = std::chrono::milliseconds(50);
      const auto until = attemptStart + kRetryInterval;
      for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until || s.stop.load() || command->IsCancelled())
          return;
        // Short slices let a cancel be noticed within about 50 ms, as it sets no event here. An
        // attempt that took 180 ms leaves 70 ms, waited as 50 and then about 21; one that took 300
        // ms leaves no pause. The extra millisecond makes up for the cast rounding down, which
        // would turn the last fraction into a busy loop.
        s.stopping.WaitFor(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                                        std::chrono::milliseconds(1),
                                    kSlice));
      }
    };

    auto execute = [&](Entry &entry) {
      I *command = entry.command;
      bool failed = false;
      bool giveUp = false;
      for (bool retry = true; retry;) {
        retry = false;
        const auto attemptStart = std::chrono::steady_clock::now();
        failed = !open(command);
        if (failed) {
          if (s.connection->IsOpen()) {
            const discovery::comms::CLocation bad = s.connection->GetAdapter()->GetLocation();
            if (onBadLocation)
              onBadLocation(bad);
            else
              CDiscovery::Instance().DiscardLocation(bad);
          }
          // A refusal without an error is final: the handler is not asked, and the command ends
          // failed but not cancelled.
          if (!s.errors->HasErrors())
            break;
        }
        if (!s.errors->HasErrors()) {
          // A streaming command may run for long, so the error-free pass that closes a shown
          // warning comes before Execute and not only after it.
          if (command->IsStreaming())
            s.errors->HandleErrors();
          command->Execute(s.errors.get(), s.owner, s.connection.get());
        }
        failed = s.errors->HasErrors();
        // The order of the tests matters: a cancelled command or a stopping session ends here
        // without the handler being asked.
        if (failed) {
          // A stopping session retries nothing: its owner waits for it.
          if (command->IsCancelled() || s.stop.load() || !s.errors->HandleErrors()) {
            giveUp = true;
            break;
          }
          retry = true;
          idleStep();
          pauseBeforeRetry(command, attemptStart);
          if (command->IsCancelled() || s.stop.load()) {
            giveUp = true;
            break;
          }
        } else {
          s.errors->HandleErrors();
        }
      }
      if (giveUp)
        command->SetCancelled(true);
      if (failed && s.connected)
        idleStep();
      // Results are set before SignalDone so that a woken waiter reads them complete. The command
      // is not touched afterwards, because its waiter may let go of it; the callback gets its own
      // copy of the result.
      command->SetFailed(failed);
      command->SignalDone();
      if (entry.callback)
        entry.callback(failed);
    };

    // The function members may be set until the first entry is queued: before the worker has
    // taken one (under the lock that Queue also takes) it reads none of them.
    bool started = false;
    while (!s.stop.load()) {
      const bool woke = s.wake.WaitFor(kIdleTimeout);
      if (!woke || s.stop.load()) {
        if (started)
          idleStep();
        continue;
      }
      for (;;) {
        Entry entry;
        {
          std::lock_guard<std::mutex> guard(s.lock);
          if (s.queue.empty()) {
            // Cleared under the lock that Queue appends under. An entry added later is followed by
            // its own Set(true), so no wake-up is lost; at worst the worker wakes to an empty
            // queue.
            s.wake.Set(false);
            break;
          }
          entry = std::move(s.queue.front());
          s.queue.pop_front();
        }
        started = true;
        if (s.stop.load())
          Drop(entry.command);
        else if (!entry.command)
          idleStep();
        else if (entry.command->IsCancelled())
          entry.command->SignalDone();
        else
          execute(entry);
      }
    }
    if (started)
      idleStep();
    // Entries queued before the stop that the loop did not take are given up here, so that a
    // stop asked for without waiting (RequestStop) still releases their waiters.
    {
      std::deque<Entry> left;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        left.swap(s.queue);
      }
      for (Entry &entry : left)
        Drop(entry.command);
    }
    // A pass without errors closes a warning the handler still shows, here on the worker,
    // so that nothing on the owner's thread ever waits for the dialog.
    s.errors->HandleErrors();
    t_stopping = nullptr;
    // Set last, because Stop joins after this without handling sent messages: anything later that
    // waited for the owner's thread would deadlock.
    s.finished.Set(true);
  });
}

template <class I> CSession<I>::impl::~impl()
{
  Stop();
}

// Must not run on the worker itself, which would wait for its own finished event. A second call
// finds the thread no longer joinable and returns.
template <class I> void CSession<I>::impl::Stop()
{
  State &s = *m_state;
  if (!s.worker.joinable())
    return;
  // The flag goes first. If a drain that is just ending clears the wake event again, the worker
  // still tests the flag before its next wait.
  s.stop.store(true);
  s.stopping.Set(true);
  s.wake.Set(true);
  WaitHandlingSentMessages(s.finished);
  s.worker.join();
  std::deque<typename State::Entry> left;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    left.swap(s.queue);
  }
  for (auto &entry : left)
    Drop(entry.command);
}

// The thread stays joinable, so Stop or the destructor still has to follow.
template <class I> void CSession<I>::impl::RequestStop()
{
  State &s = *m_state;
  s.stop.store(true);
  s.stopping.Set(true);
  s.wake.Set(true);
}

template <class I> void CSession<I>::impl::SetConnection(std::unique_ptr<Connection> connection)
{
  if (connection)
    m_state->connection = std::move(connection);
}

template <class I> void CSession<I>::impl::Queue(I *command, Callback callback)
{
  State &s = *m_state;
  // Reset comes before the entry is visible to the worker, as it would otherwise wipe the state of
  // a command already running.
  if (command)
    command->Reset();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.stop.load()) {
      s.queue.push_back({std::move(callback), command});
      // Null now marks the command as accepted; what is still set after the lock was refused by a
      // stopping session and is dropped.
      command = nullptr;
    }
  }
  if (command) {
    Drop(command);
    return;
  }
  s.wake.Set(true);
}

template <class I> void CSession<I>::impl::SuppressErrors()
{
  if (m_state->handler)
    m_state->handler->SetSuppressed(true);
}

template <class I> IErrorMgr *CSession<I>::impl::GetErrorMgr()
{
  return m_state->errors.get();
}

template <class I> IErrorHandler *CSession<I>::impl::GetErrorHandler()
{
  return m_state->handler;
}

template <class I> typename CSession<I>::Connection *CSession<I>::impl::GetConnection()
{
  return m_state->connection.get();
}

template <class I> cstring CSession<I>::impl::GetGateway() const
{
  return m_state->gateway;
}

template <class I> uint8_t CSession<I>::impl::GetCanBus() const
{
  return m_state->canBus;
}

template <class I> uint8_t CSession<I>::impl::GetBitRate() const
{
  return m_state->bitRate;
}

template <class I>
CSession<I>::CSession(CSession *owner, std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway,
                      uint8_t canBus, uint8_t bitRate)
    : m_impl(new impl(owner, std::move(handler), gateway, canBus, bitRate))
{
}

template <class I> CSession<I>::~CSession() = default;

template <class I> void CSession<I>::Queue(I *command, Callback callback)
{
  m_impl->Queue(command, std::move(callback));
}

template <class I> tstring CSession<I>::Description()
{
  return GetDescription();
}

template <class I> tstring CSession<I>::GetDescription()
{
  return m_impl->describe ? m_impl->describe() : tstring();
}

template <class I> void CSession<I>::SuppressErrors()
{
  m_impl->SuppressErrors();
}

template <class I> uint8_t CSession<I>::GetBitRate() const
{
  return m_impl->GetBitRate();
}

template <class I> void CSession<I>::StopWorker()
{
  m_impl->Stop();
}

// The member definitions are in this source file, so a further command type needs its own
// instantiation here.
template class CSession<ITarnModeCommand>;
template class CSession<IMsgModeCommand>;
template class CSession<IMsgStreamModeCommand>;
template class CSession<ISmallDeviceModeCommand>;

} // namespace aur::cdf
