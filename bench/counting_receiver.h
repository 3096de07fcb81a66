// A stream receiver for the benchmarks: counts the records it is handed and asks the stream to
// stop once it has the wanted number, noting when that was.
#pragma once

#include "gw/rx_control.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace aur::bench {

class CCountingReceiver final : public aur::gw::IRxControl
{
public:
  explicit CCountingReceiver(uint64_t want) : m_want(want) {}
  bool IsStopRequested() override { return received >= m_want; }
  void OnRx(const can_msg *, uint32_t count) override
  {
    received += count;
    if (received >= m_want)
      done = std::chrono::steady_clock::now();
  }
  bool Continue() override { return true; }

  std::atomic<uint64_t> received{0};
  // When the last record up to the wanted number arrived.
  std::chrono::steady_clock::time_point done;

private:
  const uint64_t m_want;
};

} // namespace aur::bench
