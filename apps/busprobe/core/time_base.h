// Capture times from the gateway's free-running 32-bit microsecond clock, anchored to the
// host's monotonic clock: the first record of a capture gets the host time elapsed since
// Reset, later records keep the gateway's own spacing, and whenever the two clocks drift more
// than 100 ms apart (a gateway clock wrap among them) the time falls back onto the host time.
// Never depends on the wall clock.
#pragma once

#include "gw/can_msg.h"

#include <cstdint>
#include <functional>

namespace aur::CAN {

class CTimeBase
{
public:
  // Microseconds of a monotonic clock.
  using HostClock = std::function<int64_t()>;

  // The system's monotonic clock.
  CTimeBase();
  explicit CTimeBase(HostClock clock);

  void Reset();
  // Reads the host clock once.
  int64_t Convert(const can_msg &record);

  static constexpr int64_t kMaxDrift = 100000;

private:
  HostClock m_clock;
  int64_t m_hostStart = 0;
  int64_t m_hostLatest = 0;
  int64_t m_deviceOrigin = 0;
  int64_t m_deviceLatest = 0;
  int64_t m_deviceOffset = 0;
  bool m_initialised = false;
};

} // namespace aur::CAN
