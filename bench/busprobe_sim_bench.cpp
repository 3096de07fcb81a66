// busprobe capturing from the gateway simulator (a process of its own on loopback) for a
// minute at a steady rate: the frames per second the capture keeps up with, the frames lost
// on the way to the list and to the log, how soon the user-interface thread answers a message
// from another thread meanwhile, and the memory each captured frame costs.
#include "apps/busprobe/core/msg_stream_sessions.h"
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "frame_under_test.h"
#include "framework/text.h"
#include "platform/testing/message_pump.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_process.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using BP::exe::CMainView;
using BP::exe::CSession;
using Clock = std::chrono::steady_clock;

// Resident memory of the process in bytes.
double ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

size_t LoggedFrames(const aur::tstring &path)
{
  std::ifstream in(aur::WideToUtf8String(path));
  size_t frames = 0;
  for (std::string line; std::getline(in, line);)
    frames += line.find(" Rx ") != std::string::npos ? 1 : 0;
  return frames;
}

void BM_CaptureFromTheSimulator(benchmark::State &state)
{
  const auto rate = static_cast<uint32_t>(state.range(0));
  const uint32_t seconds = 60;
  const uint32_t total = rate * seconds;
  aur::test::CSimulatorProcess sim;
  std::string problem;
  if (!sim.Start(AUR_GATEWAY_SIM, {"::1"}, problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  aur::test::GatewayTarget target;
  target.address[15] = 1;
  target.port = sim.Port();
  auto locator = [target](const cstring &gateway) { return aur::test::MakeFixedLocation(target, gateway); };
  bptest::CFrameUnderTest made(std::make_unique<aur::CAN::CMsgStreamSessions>(std::move(locator)));
  CSession *session = made.session;
  CMainView *view = made.view;
  std::unique_ptr<BP::exe::CMainFrame> frame = std::move(made.frame);
  frame->Create(nullptr);
  aur::testing::PumpUntilIdle(2000);
  const HWND hwnd = frame->GetHwnd();

  for (auto _ : state) {
    session->Clear();
    session->Start("0B:1234:Bench", 0, 1);
    const double before = ResidentBytes();
    // The command waits for the simulator to queue every frame (a fifth of a second for the
    // largest run) on this thread, which answers nothing meanwhile: the asking starts after it,
    // so that what it measures is the capture's own.
    sim.Command("produce " + std::to_string(total) + " " + std::to_string(rate));
    std::atomic<bool> asking{true}, finished{false};
    std::vector<int64_t> answers;
    std::thread asker([&] {
      while (asking) {
        const auto start = Clock::now();
        ::SendMessageW(hwnd, WM_NULL, 0, 0);
        answers.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      finished = true;
    });
    const auto start = Clock::now();
    auto last = start;
    uint32_t seen = 0;
    // The frames' own minute, then a little for the last batches; a capture that falls
    // behind shows as frames lost.
    const auto until = start + std::chrono::seconds(seconds + 10);
    while (Clock::now() < until && view->GetShownCount() < total) {
      aur::testing::PumpFor(10);
      if (view->GetShownCount() != seen) {
        seen = view->GetShownCount();
        last = Clock::now();
      }
    }
    asking = false;
    aur::testing::PumpUntil([&] { return finished.load(); }, 10000);
    asker.join();
    const double after = ResidentBytes();
    session->Stop();
    aur::testing::PumpUntilIdle(2000);
    const uint32_t shown = view->GetShownCount();
    const size_t logged = LoggedFrames(session->GetLogPath());

    std::sort(answers.begin(), answers.end());
    const double elapsed = std::chrono::duration<double>(last - start).count();
    state.counters["frames_sent"] = total;
    state.counters["frames_per_s"] = elapsed > 0 ? shown / elapsed : 0;
    state.counters["lost_in_list"] = static_cast<double>(total) - shown;
    state.counters["lost_in_log"] = static_cast<double>(total) - static_cast<double>(logged);
    state.counters["answer_p50_us"] = answers.empty() ? 0 : static_cast<double>(answers[answers.size() / 2]);
    state.counters["answer_p99_us"] =
        answers.empty() ? 0 : static_cast<double>(answers[answers.size() * 99 / 100]);
    state.counters["answer_worst_us"] = answers.empty() ? 0 : static_cast<double>(answers.back());
    state.counters["resident_bytes_per_frame"] = shown ? (after - before) / shown : 0;
    session->Clear();
  }
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  frame.reset();
}
BENCHMARK(BM_CaptureFromTheSimulator)->Arg(9000)->Arg(90000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
