// The main of a benchmark that paints shown windows: an X server of its own (the tests' Xvfb
// helper) with the window system's presenter on it, so that every paint is also published
// and copied to X as on a desktop. A window that is never shown would measure nothing.
#pragma once

#include "platform/display/x_presenter.h"
#include "platform/testing/x11/xvfb_server.h"
#include "platform/user/presenter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace aur::bench {

// The window sizes paint benchmarks run at.
inline constexpr int kWindowSizes[][2] = {{800, 600}, {1280, 1024}, {1920, 1080}};

// Each of these arguments at every window size, width and height following them.
inline void AtWindowSizes(benchmark::internal::Benchmark *b, const std::vector<std::vector<int64_t>> &leading)
{
  for (const std::vector<int64_t> &args : leading)
    for (const auto &size : kWindowSizes) {
      std::vector<int64_t> all = args;
      all.push_back(size[0]);
      all.push_back(size[1]);
      b->Args(all);
    }
}

// The window sizes alone, as width and height arguments.
inline void AtWindowSizes(benchmark::internal::Benchmark *b)
{
  AtWindowSizes(b, {{}});
}

// Runs the benchmarks named on the command line; atEnd, when given, after the last of them while
// the display is still there (to shut down what they started on it).
inline int RunOnOwnDisplay(int argc, char **argv, const char *name, const std::function<void()> &atEnd = {})
{
  aur::test::CXvfbServer server;
  std::string error;
  if (server.Start("1920x1200x24", error) != aur::test::CXvfbServer::Outcome::Started) {
    std::fprintf(stderr, "%s: no X server: %s\n", name, error.c_str());
    return 1;
  }
  auto presenter = aur::platform::display::CXPresenter::Open(server.DisplayName(), &error);
  if (!presenter) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 1;
  }
  auto previous = aur::platform::user::SetPresenter(presenter);
  setenv("AUR_HEADLESS", "0", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (atEnd)
    atEnd();
  aur::platform::user::SetPresenter(previous);
  presenter.reset();
  server.Stop();
  return 0;
}

} // namespace aur::bench
