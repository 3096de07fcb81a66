// The 8-bit request numbers of a gateway conversation.
#pragma once

#include <atomic>
#include <cstdint>

namespace aur::gw {

class CSeqCounter
{
public:
  explicit CSeqCounter(uint8_t limit) : m_limit(limit) {}

  // current + 1, wrapping to 0 past 255 and past the limit; the first number is 1. Safe to call
  // from a background receive and a transmit sharing one counter.
  uint8_t Next();

private:
  std::atomic<uint8_t> m_current{0};
  uint8_t m_limit;
};

} // namespace aur::gw
