// The capture engine's device side over the device sessions: a message-stream session per
// capture running one streamed "read" command (receive wait 100 ms, no keep-alive frame).
// Gateways are found by the session-side discovery, which browses for CAN gateways for the
// object's lifetime, with USB-adapter discovery switched on beside it; or by a locator given
// instead, for which nothing is browsed.
#pragma once

#include "apps/busprobe/core/capture_sessions.h"
#include "discovery/location.h"

#include <functional>
#include <memory>

namespace aur {
class CHeskSupport;
}

namespace aur::CAN {

class CMsgStreamSessions : public ICaptureSessions
{
public:
  using Locator = std::function<discovery::comms::CLocation(const cstring &gateway)>;

  explicit CMsgStreamSessions(const tstring &clientName);
  explicit CMsgStreamSessions(Locator locator);
  ~CMsgStreamSessions() override;

  std::unique_ptr<ICaptureRead> StartRead(const CaptureTarget &target, gw::IRxControl &receiver) override;

private:
  Locator m_locator;
  std::unique_ptr<CHeskSupport> m_hesk;
};

} // namespace aur::CAN
