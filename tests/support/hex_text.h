// Bytes as upper-case hexadecimal text, two digits each, as the gateway simulator prints
// memory and the tests compare it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aur::test {

inline std::string HexText(const std::vector<uint8_t> &bytes)
{
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

} // namespace aur::test
