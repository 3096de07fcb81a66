// The log window under a stream of lines from a worker thread while its own thread pumps and
// paints: how many lines a second it takes, and how far behind the painted list runs, from a
// line's append to the moment its row has been painted at the bottom of the list.
#include "framework/log_mgr.h"
#include "on_own_display.h"
#include "platform/testing/message_pump.h"
#include "tasks/window_logger/window_logger.h"
#include "ui/core/panel.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fmt/xchar.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

HWND MakeTopLevel(int width, int height)
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurWindowLoggerBenchHost";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, L"AurWindowLoggerBenchHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                         0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// A shown log window filling a top-level window of the given size, in a panel, as a
// program's dialog holds one.
struct Harness
{
  Harness(int width, int height)
  {
    top = MakeTopLevel(width, height);
    panel = new CAurPanel;
    panel->SetVisible(true);
    panel->Create(top);
    ::MoveWindow(panel->GetHwnd(), 0, 0, width, height, TRUE);
    CreateWindowLogger(&logger);
    logger->SetTimePrefix(false);
    logger->SetFixedFont(L"Consolas");
    logger->SetVisible(true);
    panel->AddChild(logger);
    logger->Create(panel->GetHwnd());
    logger->Arrange(RECT{0, 0, width, height}, 0);
    logger->GetListBox()->Arrange(RECT{0, 0, width, height}, 0);
    list = logger->GetListBox()->GetHwnd();
    aur::testing::PumpUntilIdle(2000);
  }
  ~Harness()
  {
    panel->RemoveChild(logger);
    logger->Release();
    panel->Destroy();
    ::DestroyWindow(top);
  }

  // The index of the last row that is in view, as of the last paint.
  int LastVisibleRow() const
  {
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (count <= 0)
      return -1;
    const int topRow = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const int height = std::max(1, static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)));
    RECT client{};
    ::GetClientRect(list, &client);
    return std::min(count - 1, topRow + static_cast<int>(client.bottom - client.top) / height - 1);
  }

  HWND top = nullptr;
  CAurPanel *panel = nullptr;
  CWindowLogger *logger = nullptr;
  HWND list = nullptr;
};

struct RunResult
{
  double seconds = 0;
  double worstBehindMs = 0;
  double p99BehindMs = 0;
};

// lines from a worker (paced to perSecond when it is not 0) through the log manager's record
// path, while this thread pumps, paints and notes when each line's row has been painted (rows
// the list scrolled past between two paints count as shown by the paint that passed them).
RunResult Run(Harness &h, int lines, int perSecond)
{
  h.logger->Clear();
  aur::testing::PumpUntilIdle(2000);
  std::vector<Clock::time_point> appended(static_cast<size_t>(lines));
  std::vector<double> behindMs;
  behindMs.reserve(static_cast<size_t>(lines));
  std::atomic<bool> done{false};
  const auto start = Clock::now();
  std::thread worker([&] {
    const int batch = perSecond ? std::max(1, perSecond / 1000) : 1;
    auto next = start;
    for (int i = 0; i < lines; ++i) {
      if (perSecond && i % batch == 0) {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
      }
      const std::wstring text = fmt::format(L"Write operation {} of the image at 0x{:05X}", i, 0xD000 + i);
      LogRecord record;
      record.level = 2;
      record.text = text.c_str();
      record.message = text.c_str();
      appended[static_cast<size_t>(i)] = Clock::now();
      h.logger->Log(record);
    }
    done = true;
  });
  int painted = -1;
  // Called once a paint is done: the rows now in view have been painted.
  const auto notePaint = [&] {
    const int last = h.LastVisibleRow();
    const auto now = Clock::now();
    for (int i = painted + 1; i <= last; ++i)
      behindMs.push_back(
          std::chrono::duration<double, std::milli>(now - appended[static_cast<size_t>(i)]).count());
    painted = std::max(painted, last);
  };
  while (painted < lines - 1) {
    MSG msg;
    // A busy queue may never run dry while lines arrive: the paints it dispatches count too.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (msg.message == WM_PAINT)
        notePaint();
    }
    ::UpdateWindow(h.list);
    notePaint();
    if (done && painted < lines - 1 && Clock::now() - start > std::chrono::seconds(60))
      break;
    if (painted < lines - 1)
      ::MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  worker.join();
  RunResult result;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!behindMs.empty()) {
    std::sort(behindMs.begin(), behindMs.end());
    result.worstBehindMs = behindMs.back();
    result.p99BehindMs = behindMs[behindMs.size() * 99 / 100];
  }
  return result;
}

void Report(benchmark::State &state, int lines, const std::vector<RunResult> &runs)
{
  double seconds = 0, worst = 0, p99 = 0;
  for (const RunResult &r : runs) {
    seconds += r.seconds;
    worst = std::max(worst, r.worstBehindMs);
    p99 = std::max(p99, r.p99BehindMs);
  }
  state.counters["lines_per_s"] = seconds > 0 ? lines * static_cast<double>(runs.size()) / seconds : 0;
  state.counters["worst_behind_ms"] = worst;
  state.counters["p99_behind_ms"] = p99;
}

// 100,000 lines a second for a second: the goal is the whole stream taken and painted with
// no line more than one frame (16.7 ms) behind.
void BM_PacedAt100kLinesPerSecond(benchmark::State &state)
{
  Harness h(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<RunResult> runs;
  for (auto _ : state)
    runs.push_back(Run(h, 100000, 100000));
  Report(state, 100000, runs);
}
BENCHMARK(BM_PacedAt100kLinesPerSecond)
    ->Apply(aur::bench::AtWindowSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// As fast as the worker can log: the rate the window takes, and how far its paint falls behind.
void BM_AsFastAsTheWorkerLogs(benchmark::State &state)
{
  const int lines = static_cast<int>(state.range(0));
  Harness h(1280, 1024);
  std::vector<RunResult> runs;
  for (auto _ : state)
    runs.push_back(Run(h, lines, 0));
  Report(state, lines, runs);
}
BENCHMARK(BM_AsFastAsTheWorkerLogs)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
  return aur::bench::RunOnOwnDisplay(argc, argv, "window_logger_bench");
}
