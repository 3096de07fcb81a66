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
#include <string>

namespace aur::bench {

// The window sizes paint benchmarks run at, as width and height arguments.
inline void AtWindowSizes(benchmark::internal::Benchmark *b)
{
  b->Args({800, 600})->Args({1280, 1024})->Args({1920, 1080});
}

inline int RunOnOwnDisplay(int argc, char **argv, const char *name)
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
  aur::platform::user::SetPresenter(previous);
  presenter.reset();
  server.Stop();
  return 0;
}

} // namespace aur::bench
