// How the gateway's version picks the forms of the commands that follow the open.
#pragma once

#include <cstdint>

namespace aur::gw {

// Gateway error bytes that tell what an old gateway lacks.
constexpr uint8_t kErrorLongOpenUnknown = 0x23;
constexpr uint8_t kErrorVersionUnknown = 0x22;

enum class RxVariant
{
  V3,
  V4,
  V6
};

enum class TxVariant
{
  V3,
  V6
};

// The open failed because the gateway only knows the short open command.
bool NeedsShortOpen(int32_t openStatus);
// A version request that failed this way counts as version 0.0 (memory-access protocol,
// prefix 0, only).
bool VersionMayBeUnknown(int32_t versionStatus, uint8_t prefix);
// Open succeeds with GW_S_OLD_GATEWAY below major version 7.
bool IsOldGateway(uint8_t major);
bool SupportsStreamMode(uint8_t major);
RxVariant ReceiveVariant(uint8_t major);
RxVariant StreamReceiveVariant(uint8_t major);
TxVariant TransmitVariant(uint8_t major);
// The options byte of memory requests: always 0 (data CRCs everywhere) below major 5.
uint8_t MemoryOptions(uint8_t major, uint8_t options);

} // namespace aur::gw
