// The steps every facade shares when it opens and closes a gateway conversation.
#pragma once

#include "gw/seq_counter.h"
#include "gw/transport.h"

#include <cstdint>

namespace aur::gw {

struct ConversationState
{
  uint8_t session = 0;
  bool opened = false;
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
};

// The open command, with the short form after gateway error 0x23 when allowShort; a
// time-out comes back as GW_E_CONNECT_TIMEOUT. Sets session and opened on success.
int32_t OpenConversation(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
                         uint8_t openOption, uint8_t openFlag, bool allowShort, ConversationState &state);
// Asks the version; the raw status of the version command.
int32_t AskVersion(ITransport *transport, CSeqCounter *counter, uint8_t prefix, ConversationState &state);
// The close command when opened, then the transport close.
int32_t CloseConversation(ITransport *transport, CSeqCounter *counter, uint8_t prefix,
                          ConversationState &state);

} // namespace aur::gw
