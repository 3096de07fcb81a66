// A real small-device session over UDP to the fake gateway on loopback, whose simulated CAN
// bus carries one simulated device, with an error handler that gives up at the first error and
// keeps every error it was handed. For the tests of the programs' device commands; they link
// aur_cdf, aur_discovery and aur_device_types.
#pragma once

#include "cdf/mode_sessions.h"
#include "framework/err_mgr.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_can_bus.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <windows.h>

namespace aur::test {

struct SeenError
{
  int32_t severity = 0;
  int32_t code = 0;
  std::wstring text;
};

class CGiveUpHandler final : public IErrorHandler
{
public:
  void Reset() override {}
  void OnError(IError *error) override
  {
    std::lock_guard guard(m_lock);
    m_seen.push_back({error->GetSeverity(), error->GetCode(), error->GetText()});
  }
  bool Decide() override { return false; }
  void SetSuppressed(bool) override {}

  std::vector<SeenError> Take()
  {
    std::lock_guard guard(m_lock);
    return std::exchange(m_seen, {});
  }

private:
  std::mutex m_lock;
  std::vector<SeenError> m_seen;
};

class CSmallDeviceBench
{
public:
  // The session's connection parameter, as the programs pass it.
  static constexpr uint32_t kConnectionParameter = 3000;

  CSmallDeviceBench() : m_bus(std::make_unique<CSimCanBus>(m_fake)) { m_started = m_fake.Start(); }
  ~CSmallDeviceBench() { m_session.reset(); }

  bool Started() const { return m_started; }
  CSimCanBus &Bus() { return *m_bus; }
  CFakeGateway &Fake() { return m_fake; }

  // The session for a device at the base; made once, after the device was put on the bus.
  aur::cdf::CSmallDeviceModeSession &Session(uint16_t base)
  {
    if (!m_session) {
      auto handler = std::make_unique<CGiveUpHandler>();
      m_handler = handler.get();
      m_session = std::make_unique<aur::cdf::CSmallDeviceModeSession>(
          std::move(handler), aur::cstring("0B:1234:Bench"), 0, base, kConnectionParameter, 0, false);
      const auto location = MakeFixedLocation(m_fake.Target());
      m_session->Impl()->locate = [location] { return location; };
    }
    return *m_session;
  }

  struct Outcome
  {
    bool finished = false;
    bool failed = false;
    bool cancelled = false;
    std::vector<SeenError> errors;
    std::vector<int32_t> Codes() const
    {
      std::vector<int32_t> codes;
      for (const SeenError &e : errors)
        codes.push_back(e.code);
      return codes;
    }
  };

  // Queues the command on the session and waits for it (the session marks a command it gave up
  // on cancelled as well as failed), handling the messages sent to this
  // thread meanwhile (a main window of this thread answers the session's requests).
  template <class Command>
  Outcome Run(uint16_t base, Command &command, std::chrono::milliseconds limit = std::chrono::seconds(30))
  {
    auto &session = Session(base);
    session.Queue(&command);
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!(outcome.finished = command.WaitDoneFor(std::chrono::milliseconds(5))) &&
           std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    outcome.failed = command.IsFailed();
    outcome.cancelled = command.IsCancelled();
    outcome.errors = m_handler->Take();
    return outcome;
  }

private:
  CFakeGateway m_fake;
  bool m_started = false;
  std::unique_ptr<CSimCanBus> m_bus;
  CGiveUpHandler *m_handler = nullptr;
  std::unique_ptr<aur::cdf::CSmallDeviceModeSession> m_session;
};

} // namespace aur::test
