/*
 * Converts device timestamps to capture time by keeping an offset between the two clocks. Reset
 * has to run before the first Convert of a capture, since it sets the host start that the first
 * offset is measured from.
 */
#include "apps/busprobe/core/time_base.h"

#include <chrono>

namespace aur::CAN {

namespace {

int64_t MonotonicMicroseconds()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

CTimeBase::CTimeBase() : CTimeBase(MonotonicMicroseconds) {}

CTimeBase::CTimeBase(HostClock clock) : m_clock(std::move(clock)) {}

void CTimeBase::Reset()
{
  m_initialised = false;
  m_hostStart = m_hostLatest = m_clock();
}

int64_t CTimeBase::Convert(const can_msg &record)
{
  m_hostLatest = m_clock();
  m_deviceLatest = int64_t{record.timestamp};
  if (!m_initialised) {
    m_deviceOrigin = m_deviceLatest;
    m_deviceOffset = m_hostLatest - m_hostStart;
    m_initialised = true;
  }
  const int64_t hostElapsed = m_hostLatest - m_hostStart;
  const int64_t deviceElapsed = m_deviceLatest - m_deviceOrigin + m_deviceOffset;
  const int64_t difference = hostElapsed - deviceElapsed;
  // The whole difference is added, so the result equals the host time and later records continue
  // from there.
  if (difference > kMaxDrift || difference < -kMaxDrift)
    m_deviceOffset += difference;
  return m_deviceLatest - m_deviceOrigin + m_deviceOffset;
}

} // namespace aur::CAN
