/*
 * Opens, identifies and closes a gateway session, keeping its number and version in a
 * ConversationState that the caller passes from step to step. OpenConversation must succeed before
 * AskVersion, which uses the session number, and FinishOpen judges the version stored there. A
 * failed mode step leads back through CloseConversation, which also closes the transport.
 */
#include "gw/conversation.h"

#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "gw/min_req_cmd.h"
#include "gw/open_cmd.h"
#include "gw/status.h"
#include "gw/version_rules.h"

#include <cstdio>

namespace aur::gw {

namespace {

void LogUnansweredClose(uint8_t session, int32_t status)
{
  ILogMgr *log = GetAppContext()->GetLogMgr();
  if (!log)
    return;
  wchar_t text[160];
  std::swprintf(text, sizeof text / sizeof text[0],
                L"Gateway session 0x%02X closed without the gateway's answer to the close (0x%08X)", session,
                static_cast<unsigned>(status));
  log->Log(1, text, 0);
}

} // namespace

void TransferSettings::Keep(uint8_t interfaceIndex, uint16_t setBytes, uint16_t examineBytes,
                            uint8_t outstanding, uint8_t prefixByte, bool payloadCrc)
{
  canInterface = interfaceIndex;
  setSize = setBytes;
  examineSize = examineBytes;
  overlap = outstanding;
  prefix = prefixByte;
  // Bit 0 of the options switches the data CRC off, hence the inversion: payloadCrc true gives 0.
  options = payloadCrc ? 0 : 1;
}

int32_t OpenConversation(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
                         uint8_t openOption, uint8_t openFlag, bool allowShort, ConversationState &state)
{
  COpenCmd open(transport, counter, prefix, canInterface, openOption, openFlag != 0);
  int32_t status = open.Execute(OnSent{});
  uint8_t session = open.GetSession();
  // The short form is tried only if the caller allows it and the first failure calls for it. Its
  // own errors are returned unchanged, a time-out included. The state is written only on success.
  if (status < 0 && allowShort && NeedsShortOpen(status)) {
    COpenCmdV3 shortOpen(transport, counter, prefix, canInterface, openFlag != 0);
    status = shortOpen.Execute(OnSent{});
    if (status < 0)
      return status;
    session = shortOpen.GetSession();
  } else if (status < 0) {
    return status == GW_E_TIMEOUT ? GW_E_CONNECT_TIMEOUT : status;
  }
  state.session = session;
  state.opened = true;
  return status;
}

int32_t AskVersion(ITransport *transport, CSeqCounter *counter, uint8_t prefix, ConversationState &state)
{
  CVersionCmd version(transport, counter, prefix, state.session);
  const int32_t status = version.Execute(OnSent{});
  // After a failure the version fields keep their earlier values.
  if (status >= 0) {
    state.versionMajor = version.GetMajor();
    state.versionMinor = version.GetMinor();
  }
  return status;
}

int32_t CloseConversation(ITransport *transport, CSeqCounter *counter, uint8_t prefix,
                          ConversationState &state)
{
  int32_t status = 0;
  if (state.opened) {
    CMinReqCmd close(transport, counter, prefix, kCodeClose, state.session, 200, 1);
    status = close.Execute(OnSent{});
    // Once the request has gone out the session is over on this side whatever became of the
    // answer: the gateway ends a session it hears nothing more of by itself, and a lost answer
    // followed by the keep-alive would only report the session as unknown.
    if (status < 0 && status != GW_E_TRANSPORT) {
      LogUnansweredClose(state.session, status);
      status = 0;
    }
    // A transport failure leaves the session marked open, so another call would send the close
    // again.
    if (status >= 0) {
      state.session = 0;
      state.opened = false;
    }
  }
  // The transport is closed whatever happened above, and its failure replaces the session's
  // status.
  return transport->Close() ? status : GW_E_TRANSPORT;
}

int32_t FinishOpen(int32_t modeStatus, ITransport *transport, CSeqCounter *counter, uint8_t prefix,
                   ConversationState &state)
{
  if (modeStatus < 0) {
    // The result of this close is ignored so that the caller sees the error that caused it.
    CloseConversation(transport, counter, prefix, state);
    return modeStatus;
  }
  return IsOldGateway(state.versionMajor) ? GW_S_OLD_GATEWAY : 0;
}

} // namespace aur::gw
