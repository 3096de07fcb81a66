/*
 * Turns each memory operation into one gateway command and runs it to its end before returning.
 * Open brings up the transport, the conversation, the gateway's version and, for prefix 1, the
 * mode, in that order. The results stay in m_state and m_settings, from which the later commands
 * take session, version, prefix and chunk sizes, so Open has to come first. The commands also
 * share m_sequence, which keeps their numbers in one series.
 */
#include "gw/tarn_protocol.h"

#include "gw/memory_cmds.h"
#include "gw/min_req_cmd.h"
#include "gw/mode_cmd.h"
#include "gw/status.h"
#include "gw/version_rules.h"

namespace aur::gw {

// The base class is initialised before the members, so transport.get() runs before std::move
// empties the parameter.
CTarnProtocol::CTarnProtocol(std::shared_ptr<ITransport> transport)
    : CProtocol(transport.get()), m_transport(std::move(transport)), m_progress(std::make_unique<CProgress>())
{
}

CTarnProtocol::~CTarnProtocol() = default;

int32_t CTarnProtocol::Open(uint16_t requestBase, uint16_t responseBase, uint8_t canInterface,
                            uint16_t setSize, uint16_t examineSize, uint8_t overlap, uint8_t bitrateIndex,
                            uint8_t openFlag, uint8_t openOption, uint8_t prefix, bool payloadCrc)
{
  if (!m_transport->Open())
    return GW_E_TRANSPORT;
  m_requestBase = requestBase;
  m_responseBase = responseBase;
  m_settings.Keep(canInterface, setSize, examineSize, overlap, prefix, payloadCrc);
  ITransport *transport = m_transport.get();
  // From here on the prefix is read back from m_settings, so that the open and the later commands
  // use the same one.
  const int32_t opened = OpenConversation(transport, &m_sequence, m_settings.prefix, canInterface, openOption,
                                          openFlag, true, m_state);
  if (opened < 0)
    return opened;

  const int32_t version = AskVersion(transport, &m_sequence, m_settings.prefix, m_state);
  if (version < 0) {
    // Some version failures are tolerated, and the conversation then goes on as version 0.0. Any
    // other closes what was just opened; the status of that close is dropped so that the caller
    // sees the version error.
    if (!VersionMayBeUnknown(version, m_settings.prefix)) {
      Close();
      return version;
    }
    m_state.versionMajor = 0;
    m_state.versionMinor = 0;
  }
  int32_t status = 0;
  // The bases and the bit rate reach the gateway only in this command. With another prefix they
  // are not sent, and status stays 0 for FinishOpen.
  if (m_settings.prefix == 1) {
    CTarnModeCmd mode(transport, &m_sequence, m_settings.prefix, m_state.session);
    mode.SetBases(m_requestBase, m_responseBase).SetBitrateIndex(KnownBitrateIndex(bitrateIndex));
    status = mode.Execute(OnSent{});
  }
  return FinishOpen(status, transport, &m_sequence, m_settings.prefix, m_state);
}

int32_t CTarnProtocol::Close()
{
  return CloseConversation(m_transport.get(), &m_sequence, m_settings.prefix, m_state);
}

int32_t CTarnProtocol::Set(const uint8_t *data, uint32_t count, uint8_t space, uint32_t address,
                           uint32_t *done, IGWProgress *sink)
{
  m_progress->SetSink(sink);
  // The count goes to a local first, so a transfer that fails part-way leaves the caller's value
  // untouched.
  uint32_t completed = 0;
  CSetCmd set(m_transport.get(), &m_sequence, m_settings.prefix, m_state.session, m_settings.setSize,
              m_settings.overlap, count);
  set.SetProgress(m_progress.get())
      .SetVersionMajor(m_state.versionMajor)
      .SetMemorySpace(space)
      .SetAddress(address)
      .SetOptions(m_settings.options)
      .SetData(const_cast<uint8_t *>(data))
      .SetResult(&completed);
  const int32_t status = set.Execute(OnSent{});
  if (status >= 0 && done)
    *done = completed;
  // The sink belongs to the caller and may be gone after this call, so m_progress must not keep
  // it.
  m_progress->SetSink(nullptr);
  return status;
}

int32_t CTarnProtocol::Examine(uint8_t *buffer, uint32_t count, uint8_t space, uint32_t address,
                               uint32_t *done, IGWProgress *sink)
{
  m_progress->SetSink(sink);
  uint32_t completed = 0;
  CExamineCmd examine(m_transport.get(), &m_sequence, m_settings.prefix, m_state.session,
                      m_settings.examineSize, m_settings.overlap, count);
  examine.SetDestination(buffer);
  examine.SetProgress(m_progress.get())
      .SetVersionMajor(m_state.versionMajor)
      .SetMemorySpace(space)
      .SetAddress(address)
      .SetOptions(m_settings.options)
      .SetResult(&completed);
  const int32_t status = examine.Execute(OnSent{});
  if (status >= 0 && done)
    *done = completed;
  m_progress->SetSink(nullptr);
  return status;
}

int32_t CTarnProtocol::Erase(uint8_t space, uint32_t address, uint32_t length, uint32_t timeoutMs,
                             uint32_t *result)
{
  CEraseCmd erase(m_transport.get(), &m_sequence, m_settings.prefix, m_state.session, address, length, space,
                  timeoutMs);
  const int32_t status = erase.Execute(OnSent{});
  // The length reported is the one asked for, not one measured by the gateway.
  if (status >= 0 && result)
    *result = length;
  return status;
}

int32_t CTarnProtocol::Rebase(uint8_t deviceType, uint16_t serial, uint8_t requestBase, uint8_t responseBase,
                              uint32_t timeoutMs, uint32_t tries)
{
  // The minor version comes from Open and is 0 where the version was unknown. m_requestBase and
  // m_responseBase keep the values given to Open.
  CRebaseCmd rebase(m_transport.get(), &m_sequence, m_settings.prefix, m_state.session, m_state.versionMinor,
                    deviceType, serial, requestBase, responseBase, timeoutMs, tries);
  return rebase.Execute(OnSent{});
}

int32_t CTarnProtocol::SetResp(const uint8_t *data, uint8_t length)
{
  CSetRespCmd setResp(m_transport.get(), &m_sequence, m_settings.prefix, m_state.session, data, length);
  return setResp.Execute(OnSent{});
}

int32_t CTarnProtocol::Flush(uint32_t timeoutMs, uint32_t tries)
{
  CMinReqCmd keepAlive(m_transport.get(), &m_sequence, m_settings.prefix, kCodeKeepAlive, m_state.session,
                       timeoutMs, tries);
  return keepAlive.Execute(OnSent{});
}

} // namespace aur::gw
