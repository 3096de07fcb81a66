/*
 * Flattens the record's used pairs into 16-bit values: mode 1 with ID 2 becomes 0x0201.
 */
#include "apps/kt6config/core/device_config.h"

namespace KT6 {

void CDeviceConfig::RebuildPairs()
{
  pairList.clear();
  if (!valid || !IsConfigValid(record))
    return;
  for (size_t i = 0; i < record.UsedPairs(); ++i)
    pairList.push_back(static_cast<uint16_t>(record.pairs[i].mode | record.pairs[i].id << 8));
}

} // namespace KT6
