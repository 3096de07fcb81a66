#include "apps/kt6config/ui/tests/kt6_records.h"

#include "tests/support/sim_kt6.h"

#include <cstdio>

namespace kt6test {

std::string RecordHex(const std::vector<uint8_t> &body, bool rightCheck)
{
  std::string text;
  char byte[4];
  for (const uint8_t b : aur::test::CSimKT6::MakeRecord(106, body, rightCheck)) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    text += byte;
  }
  return text;
}

} // namespace kt6test
