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

// What a facade keeps from its Open for the transfers that follow.
struct TransferSettings
{
  uint8_t canInterface = 0;
  uint16_t setSize = 0;
  uint16_t examineSize = 0;
  uint8_t overlap = 0;
  uint8_t prefix = 1;
  // Bit 0: the payloads go without their CRC.
  uint8_t options = 0;

  // Each Open's own choice of the payload CRC holds, whatever an earlier Open chose.
  void Keep(uint8_t canInterface, uint16_t setSize, uint16_t examineSize, uint8_t overlap, uint8_t prefix,
            bool payloadCrc);
};

// The rate index a mode command carries: an index past the table's end asks for the first rate.
constexpr uint8_t KnownBitrateIndex(uint8_t index)
{
  return index < 6 ? index : 0;
}

// The open command, with the short form after gateway error 0x23 when allowShort; a
// time-out comes back as GW_E_CONNECT_TIMEOUT. Sets session and opened on success.
int32_t OpenConversation(ITransport *transport, CSeqCounter *counter, uint8_t prefix, uint8_t canInterface,
                         uint8_t openOption, uint8_t openFlag, bool allowShort, ConversationState &state);
// Asks the version; the raw status of the version command.
int32_t AskVersion(ITransport *transport, CSeqCounter *counter, uint8_t prefix, ConversationState &state);
// The close command when opened, then the transport close. A close whose request went out
// ends the session whether or not its answer came; a lost answer is logged, not reported.
int32_t CloseConversation(ITransport *transport, CSeqCounter *counter, uint8_t prefix,
                          ConversationState &state);
// The end of a facade's Open, given its mode command's status: a failure closes the
// conversation and is the answer; otherwise GW_S_OLD_GATEWAY for an old gateway, else 0.
int32_t FinishOpen(int32_t modeStatus, ITransport *transport, CSeqCounter *counter, uint8_t prefix,
                   ConversationState &state);

} // namespace aur::gw
