// What the benchmarks measure with beyond the library's own timing: the calling thread's
// processor time and durations in milliseconds.
#pragma once

#include <chrono>
#include <ctime>

namespace aur::bench {

inline double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double Milliseconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace aur::bench
