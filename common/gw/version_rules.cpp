/*
 * Maps the gateway's major version, or the status of a failed command, to the command forms to
 * use; major 5, for example, gets stream mode, V4 receive and V3 transmit.
 */
#include "gw/version_rules.h"

#include "gw/status.h"

namespace aur::gw {

bool NeedsShortOpen(int32_t openStatus)
{
  return openStatus == GatewayError(kErrorLongOpenUnknown);
}

bool VersionMayBeUnknown(int32_t versionStatus, uint8_t prefix)
{
  return prefix == 0 && versionStatus == GatewayError(kErrorVersionUnknown);
}

bool IsOldGateway(uint8_t major)
{
  return major < 7;
}

bool SupportsStreamMode(uint8_t major)
{
  return major >= 5;
}

RxVariant ReceiveVariant(uint8_t major)
{
  if (major < 4)
    return RxVariant::V3;
  return major < 6 ? RxVariant::V4 : RxVariant::V6;
}

RxVariant StreamReceiveVariant(uint8_t major)
{
  // Streams have no V3 form: major 3 gets V4 here but V3 from ReceiveVariant.
  return major < 6 ? RxVariant::V4 : RxVariant::V6;
}

TxVariant TransmitVariant(uint8_t major)
{
  return major < 6 ? TxVariant::V3 : TxVariant::V6;
}

uint8_t MemoryOptions(uint8_t major, uint8_t options)
{
  return major < 5 ? 0 : options;
}

} // namespace aur::gw
