/*
 * Steps the shared request number in a compare-and-swap loop, retried when another thread got in
 * first.
 */
#include "gw/seq_counter.h"

namespace aur::gw {

uint8_t CSeqCounter::Next()
{
  uint8_t current = m_current.load(std::memory_order_relaxed);
  uint8_t next = 0;
  do {
    next = static_cast<uint8_t>(current + 1);
    // With limit 15, 15 is followed by 0.
    if (next > m_limit)
      next = 0;
  } while (!m_current.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

} // namespace aur::gw
