/*
 * Runs a message-stream conversation, in which records go to a receiver object instead of being
 * fetched by repeated calls. Open must succeed before StreamRx, since it supplies the session, the
 * version that selects the stream command, and the heartbeat period from which the interval is
 * worked out. Commands go straight to the given transport, with no routing between threads.
 */
#include "gw/msg_stream_protocol.h"

#include "gw/can_cmds.h"
#include "gw/mode_cmd.h"
#include "gw/status.h"
#include "gw/version_rules.h"

namespace aur::gw {

CMsgStreamProtocol::CMsgStreamProtocol(std::shared_ptr<ITransport> transport)
    : CProtocol(transport.get()), m_transport(std::move(transport))
{
}

CMsgStreamProtocol::~CMsgStreamProtocol() = default;

int32_t CMsgStreamProtocol::Open(uint32_t filterId, uint32_t filterMask, uint8_t canInterface,
                                 uint8_t bitrateIndex, bool standardIds, uint8_t openFlag,
                                 uint8_t heartbeatPeriod, uint8_t prefix, bool payloadCrc)
{
  if (!m_transport->Open())
    return GW_E_TRANSPORT;
  m_canInterface = canInterface;
  m_heartbeatPeriod = heartbeatPeriod;
  m_prefix = prefix;
  // Bit 0 set means payloads without their CRC, so the flag is inverted.
  m_options = payloadCrc ? 0 : 1;
  ITransport *transport = m_transport.get();
  // The heartbeat period takes the place of the open option. The short form is not allowed, so a
  // gateway that needs it is reported as an invalid version.
  const int32_t opened = OpenConversation(transport, &m_sequence, m_prefix, canInterface, heartbeatPeriod,
                                          openFlag, false, m_state);
  if (opened < 0)
    return NeedsShortOpen(opened) ? GW_E_INVALID_VERSION : opened;
  const int32_t version = AskVersion(transport, &m_sequence, m_prefix, m_state);
  if (version < 0) {
    Close();
    return version == GatewayError(kErrorVersionUnknown) ? GW_E_INVALID_VERSION : version;
  }
  // Checked before the mode command, so a gateway without stream mode is never asked for it; the
  // open session is closed first.
  if (!SupportsStreamMode(m_state.versionMajor)) {
    Close();
    return GW_E_INVALID_VERSION;
  }
  CMsgModeCmd mode(transport, &m_sequence, m_prefix, m_state.session);
  mode.SetFilter(filterId, filterMask, standardIds)
      .SetBitrateIndex(KnownBitrateIndex(bitrateIndex))
      .SetStream(true);
  return FinishOpen(mode.Execute(OnSent{}), transport, &m_sequence, m_prefix, m_state);
}

int32_t CMsgStreamProtocol::Close()
{
  return CloseConversation(m_transport.get(), &m_sequence, m_prefix, m_state);
}

int32_t CMsgStreamProtocol::StreamRx(uint8_t option, IRxControl *receiver, IKeepAlive *keepAlive)
{
  // A third of the heartbeat period, times 1000: a period of 5 gives 1666, the fraction dropped,
  // and 0 gives 0.
  const uint32_t interval = uint32_t{m_heartbeatPeriod} * 1000 / 3;
  if (StreamReceiveVariant(m_state.versionMajor) == RxVariant::V4) {
    // The V4 stream gets neither the options nor keepAlive; both are used only by the V6 command
    // below.
    CStreamRxCmdV4 stream(m_transport.get(), &m_sequence, m_prefix, m_state.session, option, interval,
                          receiver, 0, nullptr);
    return stream.Execute(OnSent{});
  }
  CStreamRxCmdV6 stream(m_transport.get(), &m_sequence, m_prefix, m_state.session, option, interval, receiver,
                        m_options, keepAlive);
  return stream.Execute(OnSent{});
}

} // namespace aur::gw
