/*
 * Runs a message-mode conversation: Open connects, asks the version and sets the mode, then Rx and
 * Tx move CAN records until Close. The major version learned in Open selects the command variant
 * of each later transfer, so Open has to succeed first. The commands share one sequence counter
 * and go through the routing transport, not the one passed in. Rx also signals an event that
 * WaitRxStarted consumes.
 */
#include "gw/msg_protocol.h"

#include "gw/can_cmds.h"
#include "gw/mode_cmd.h"
#include "gw/routing_transport.h"
#include "gw/status.h"
#include "gw/version_rules.h"

namespace aur::gw {

// The base class is initialised first, so it reads the pointer before the move empties the
// parameter. m_routed relies on m_transport being declared, and so initialised, before it.
CMsgProtocol::CMsgProtocol(std::shared_ptr<ITransport> transport)
    : CProtocol(transport.get()), m_transport(std::move(transport)),
      m_routed(std::make_shared<CRoutingTransport>(m_transport))
{
}

CMsgProtocol::~CMsgProtocol() = default;

int32_t CMsgProtocol::Open(uint32_t filterId, uint32_t filterMask, uint8_t canInterface, uint16_t setSize,
                           uint16_t examineSize, uint8_t overlap, uint8_t bitrateIndex, bool standardIds,
                           uint8_t openFlag, uint8_t openOption, uint8_t prefix, bool payloadCrc)
{
  if (!m_routed->Open())
    return GW_E_TRANSPORT;
  // Kept before the conversation starts because the commands below, and Close on a failure, use
  // the stored prefix.
  m_settings.Keep(canInterface, setSize, examineSize, overlap, prefix, payloadCrc);
  ITransport *transport = m_routed.get();
  const int32_t opened = OpenConversation(transport, &m_sequence, m_settings.prefix, canInterface, openOption,
                                          openFlag, true, m_state);
  if (opened < 0)
    return opened;
  const int32_t version = AskVersion(transport, &m_sequence, m_settings.prefix, m_state);
  if (version < 0) {
    // The session is already open here, so it has to be closed before the failure is returned.
    Close();
    return version == GatewayError(kErrorVersionUnknown) ? GW_E_INVALID_VERSION : version;
  }
  CMsgModeCmd mode(transport, &m_sequence, m_settings.prefix, m_state.session);
  mode.SetFilter(filterId, filterMask, standardIds)
      .SetBitrateIndex(KnownBitrateIndex(bitrateIndex))
      .SetStream(false);
  // FinishOpen closes the conversation itself when the mode command fails, so no Close is needed
  // here.
  return FinishOpen(mode.Execute(OnSent{}), transport, &m_sequence, m_settings.prefix, m_state);
}

int32_t CMsgProtocol::Close()
{
  return CloseConversation(m_routed.get(), &m_sequence, m_settings.prefix, m_state);
}

int32_t CMsgProtocol::Rx(can_msg *records, unsigned int count, unsigned char option, unsigned int *received)
{
  ITransport *transport = m_routed.get();
  uint32_t stored = 0;
  // Handed to Execute to set the event once the requests are out, while this thread goes on
  // waiting for the answers.
  const OnSent started = [this] { m_rxStarted.Set(true); };
  int32_t status = 0;
  switch (ReceiveVariant(m_state.versionMajor)) {
  case RxVariant::V3: {
    // count goes in as the number of records wanted and comes back as the number stored, which is
    // why it is read again after Execute.
    CRxCmdV3 rx(transport, &m_sequence, m_settings.prefix, m_state.session, m_settings.examineSize,
                m_settings.overlap, records, &count);
    rx.SetTries(m_rxTries);
    status = rx.Execute(started);
    stored = count;
    break;
  }
  case RxVariant::V4: {
    CRxCmdV4 rx(transport, &m_sequence, m_settings.prefix, m_state.session, m_settings.examineSize,
                m_settings.overlap, records, &count, uint8_t{option});
    rx.SetTries(m_rxTries);
    status = rx.Execute(started);
    stored = count;
    break;
  }
  case RxVariant::V6: {
    CRxCmdV6 rx(transport, &m_sequence, m_settings.prefix, m_state.session, m_settings.examineSize,
                m_settings.overlap, records, &count, uint8_t{option}, m_settings.options);
    rx.SetTries(m_rxTries);
    status = rx.Execute(started);
    stored = count;
    break;
  }
  }
  // Also after a failure: the records that came before it.
  if (received)
    *received = stored;
  // A receive that failed before its requests went out still releases WaitRxStarted.
  if (status < 0)
    m_rxStarted.Set(true);
  return status;
}

int32_t CMsgProtocol::Tx(const can_msg *records, uint32_t count, uint32_t *sent)
{
  ITransport *transport = m_routed.get();
  int32_t status = 0;
  // The V3 command has no options argument, so the payload CRC choice reaches only the V6 one.
  // Both write the confirmed number back into count.
  if (TransmitVariant(m_state.versionMajor) == TxVariant::V3) {
    CTxCmdV3 tx(transport, &m_sequence, m_settings.prefix, m_state.session, m_settings.setSize,
                m_settings.overlap, records, &count, 1);
    status = tx.Execute(OnSent{});
  } else {
    CTxCmdV6 tx(transport, &m_sequence, m_settings.prefix, m_state.session, m_settings.setSize,
                m_settings.overlap, records, &count, 1, m_settings.options);
    status = tx.Execute(OnSent{});
  }
  // Also after a failure: the records the gateway confirmed.
  if (sent)
    *sent = count;
  return status;
}

void CMsgProtocol::WaitRxStarted()
{
  m_rxStarted.Wait();
  // Rearms the event for the next receive; left set, it would let the next call return at once on
  // the signal of an earlier one.
  m_rxStarted.Set(false);
}

} // namespace aur::gw
