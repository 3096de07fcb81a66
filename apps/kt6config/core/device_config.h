// What kt6config knows of the device behind the chosen gateway: filled by the read sequence,
// read by the dialogs.
#pragma once

#include "apps/kt6config/core/config_record.h"
#include "framework/tstring.h"

#include <cstdint>
#include <vector>

namespace KT6 {

struct CDeviceConfig
{
  // A device answered and the read sequence finished without error.
  bool valid = false;
  uint16_t baseAddress = 0;
  uint16_t version = 0;
  aur::tstring copyright;
  // As last read, or as last sent; header and check in host order.
  CConfigRecord record;
  // The advanced mode/ID pairs: low byte mode, high byte ID.
  std::vector<uint16_t> pairList;

  // Empties the pair list, then fills it from the record when the device is known and its
  // record is valid.
  void RebuildPairs();
};

} // namespace KT6
