// The session engine: one worker thread ("CDF Session thread"), one command queue, one error
// manager with its handler and one connection per session. The worker finds the gateway,
// opens the connection, runs the queued commands in order, repeats a failed one while the
// handler asks for it, and closes the connection once the queue has been idle for 500 ms.
//
// The queue's lock is held only to add or take an entry: commands, handler passes and
// callbacks run without it, so Queue never waits for a running command (the main thread may
// queue while the worker waits for it in a message box). Entries queued while the worker
// drains, also by the commands and callbacks themselves, run in the same drain, in order.
#pragma once

#include "cdf/command.h"
#include "discovery/location.h"
#include "framework/err_mgr.h"
#include "framework/tstring.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <windows.h>

namespace aur::cdf {

// The longest wait for work before an idle step; the pause after a lookup found no location;
// the Tarn session's settle delay.
inline constexpr std::chrono::milliseconds kIdleTimeout{500};
inline constexpr std::chrono::milliseconds kSearchPause{250};
inline constexpr std::chrono::milliseconds kSettleDelay{100};
// A retry starts no sooner than this after the start of the attempt before it, so that a
// device or gateway that keeps refusing is asked a few times a second, not as fast as it
// answers; a stop or the command's cancel ends the wait.
inline constexpr std::chrono::milliseconds kRetryInterval{250};

inline constexpr char kGatewayServiceType[] = "_aurik-gw-can._udp";

template <class I> class CSession
{
public:
  using Connection = typename I::Connection;
  using Callback = std::function<void(bool failed)>;

  class impl
  {
  public:
    // Set by the owner before the first command is queued; run on the worker only.
    std::function<discovery::comms::CLocation()> locate;
    std::function<tstring()> describe;
    // Opens the connection at the location; queues an error when that fails.
    std::function<void(const discovery::comms::CLocation &)> connect;
    // Optional: false refuses the connect step for that command.
    std::function<bool(I *)> mayConnect;
    // Optional: asked after a successful open; its answer is the connected flag.
    std::function<bool()> checkConnected;
    // Optional: told at every idle step whether the connection was open.
    std::function<void(bool)> onIdle;
    // Optional: a location whose connect step was refused; by default discovery drops it.
    std::function<void(const discovery::comms::CLocation &)> onBadLocation;

    impl(CSession *owner, std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway, uint8_t canBus,
         uint8_t bitRate);
    ~impl();
    impl(const impl &) = delete;
    impl &operator=(const impl &) = delete;

    // Resets the command and appends it; a null command asks for an idle step at once. Never
    // waits for the worker. After the session began to stop, the entry is dropped at once:
    // the command is marked cancelled and failed and done, without its callback.
    void Queue(I *command, Callback callback);
    void SuppressErrors();
    IErrorMgr *GetErrorMgr();
    IErrorHandler *GetErrorHandler();
    Connection *GetConnection();
    cstring GetGateway() const;
    uint8_t GetCanBus() const;
    uint8_t GetBitRate() const;
    // Stops the worker and waits for it, handling messages sent to the calling thread while it
    // waits (the worker may be waiting in one). The command running finishes its attempt and
    // is not retried; entries not started are dropped as by Queue. Idempotent.
    void Stop();
    // Asks the worker to stop as Stop does, without waiting for it: a handler's waits end
    // early and nothing is retried. Any thread.
    void RequestStop();
    // A connection of the program's own class in place of the engine's; only before the first
    // command is queued.
    void SetConnection(std::unique_ptr<Connection> connection);

  private:
    struct State;
    std::unique_ptr<State> m_state;
  };

  virtual ~CSession();
  CSession(const CSession &) = delete;
  CSession &operator=(const CSession &) = delete;

  virtual void Queue(I *command, Callback callback = {});
  // The most derived GetDescription.
  virtual tstring Description();
  virtual tstring GetDescription();

  impl *Impl() const { return m_impl.get(); }
  // Switches the handler's user feedback and policy off for good.
  void SuppressErrors();
  uint8_t GetBitRate() const;

protected:
  CSession(CSession *owner, std::unique_ptr<IErrorHandler> &&handler, const cstring &gateway, uint8_t canBus,
           uint8_t bitRate);
  // Mode sessions stop the worker first in their destructors, before the fields the function
  // members read are gone.
  void StopWorker();

private:
  std::unique_ptr<impl> m_impl;
};

// True on a session's worker while its session is stopping: waits for the user end early.
bool IsSessionStopping();

// The name alone for an empty gateway, else string 10739 "{0} via gateway {1}".
tstring Describe(const tstring &name, const tstring &gateway);

// Posts a copy of the text (or null) to the window as WM_APP+42 with wParam 1; the receiver
// frees it. A copy whose post fails, or that is still queued when the window is destroyed,
// is freed here. Any thread.
void PostStatusText(HWND window, const wchar_t *text);

} // namespace aur::cdf
