/*
 * Runs a capture as one read queued on a session of its own, both held by the object that
 * StartRead hands back. Building that object already queues the read; the caller then has only
 * Cancel and WaitDone. Gateway locations come from the process-wide discovery, or from a locator
 * copied into each session.
 */
#include "apps/busprobe/core/msg_stream_sessions.h"

#include "cdf/mode_sessions.h"
#include "discovery/hesk_support.h"
#include "discovery/session_discovery.h"

namespace aur::CAN {

namespace {

const std::vector<std::string> &GatewayTypes()
{
  static const std::vector<std::string> types{cdf::kGatewayServiceType};
  return types;
}

constexpr uint8_t kReceiveWait = 100;

class CMsgStreamRead : public ICaptureRead
{
public:
  CMsgStreamRead(const CaptureTarget &target, gw::IRxControl &receiver,
                 const CMsgStreamSessions::Locator &locator)
      : m_read(&receiver, nullptr, kReceiveWait),
        m_session(target.client, target.gateway, 0, 0xFFFFFFFF, target.bus, target.rate, false)
  {
    // Copies the locator and the gateway's name, so that the lambda depends neither on the target
    // nor on the object that started the read.
    if (locator)
      m_session.Impl()->locate = [locator, gateway = target.gateway] { return locator(gateway); };
    // Comes last, since the locator must be in place before the session has a read to run.
    m_session.Queue(&m_read);
  }

  void Cancel() override { m_read.SetCancelled(true); }
  bool WaitDone(std::chrono::milliseconds limit) override { return m_read.WaitDoneFor(limit); }

private:
  // The session goes first: it points at the read while it runs it.
  cdf::CRead m_read;
  cdf::CMsgStreamModeSession m_session;
};

} // namespace

CMsgStreamSessions::CMsgStreamSessions(const tstring &clientName)
    : m_hesk(std::make_unique<CHeskSupport>(clientName, GatewayTypes(), true, 0))
{
  // Started now, so that gateway locations are known before the first capture.
  cdf::CDiscovery::Instance().Start(GatewayTypes(), true, false);
}

CMsgStreamSessions::CMsgStreamSessions(Locator locator) : m_locator(std::move(locator)) {}

CMsgStreamSessions::~CMsgStreamSessions()
{
  // An object given a locator never started the discovery, so it must not stop it either.
  if (!m_locator)
    cdf::CDiscovery::Instance().Stop();
}

std::unique_ptr<ICaptureRead> CMsgStreamSessions::StartRead(const CaptureTarget &target,
                                                            gw::IRxControl &receiver)
{
  return std::make_unique<CMsgStreamRead>(target, receiver, m_locator);
}

} // namespace aur::CAN
