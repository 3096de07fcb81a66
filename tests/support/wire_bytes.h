// Big-endian fields of the gateway's requests as the test doubles decode them (their own,
// not the client's).
#pragma once

#include <cstdint>

namespace aur::test {

inline uint32_t Be32(const uint8_t *p)
{
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline uint16_t Be16(const uint8_t *p)
{
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

} // namespace aur::test
