/*
 * Builds the simulator's records, taking the layout from the program's own record class and the
 * header and check from MakeRecord.
 */
#include "apps/kt6config/ui/tests/kt6_records.h"

#include "apps/kt6config/core/config_record.h"
#include "tests/support/sim_kt6.h"

#include <cstdio>

namespace kt6test {

std::vector<uint8_t> RecordBody(uint8_t mode, uint8_t id, uint8_t output, const std::vector<uint16_t> &pairs)
{
  KT6::CConfigRecord record;
  record.mode = mode;
  record.id = id;
  record.output = output;
  record.SetPairs(pairs);
  const KT6::CConfigRecord::Bytes bytes = record.ToBytes();
  // Header and check are cut off here, because MakeRecord adds its own.
  return {bytes.begin() + KT6::CConfigRecord::kCheckedFrom, bytes.end()};
}

std::string RecordHex(const std::vector<uint8_t> &body, bool rightCheck)
{
  std::string text;
  // Two digits and the terminating null fit; 5 becomes "05".
  char byte[4];
  for (const uint8_t b : aur::test::CSimKT6::MakeRecord(106, body, rightCheck)) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    text += byte;
  }
  return text;
}

} // namespace kt6test
