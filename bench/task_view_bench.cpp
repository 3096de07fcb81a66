// The task view under a flood: a worker moves 20 tasks at 10,000 notices a second for ten
// seconds while the view's thread paints (one task is busy, so its 50 ms timer repaints the
// list). Reported: how long the posted work takes to drain once the worker stops (goal 50 ms),
// how long a message sent to the view from a third thread waits for its answer during the
// flood (goal one frame, 16 ms), and the share of a core the view's thread used.
#include "measures.h"
#include "taskview/task_view.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

using aur::bench::Milliseconds;
using aur::bench::ThreadCpuSeconds;
using Clock = std::chrono::steady_clock;

bool PostedWorkWaiting(HWND view)
{
  MSG msg;
  return ::PeekMessageW(&msg, view, WM_AUR_TASK_VIEW, WM_AUR_TASK_VIEW, PM_NOREMOVE) != FALSE;
}

void PumpOnce()
{
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void FloodedView(benchmark::State &state)
{
  const auto duration = std::chrono::seconds(state.range(0));
  constexpr int kTasks = 20;
  constexpr int kNoticesPerSecond = 10000;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"TaskViewBenchHost";
  ::RegisterClassW(&wc);
  for (auto _ : state) {
    HWND top = ::CreateWindowExW(0, wc.lpszClassName, L"flood", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                 480, 520, nullptr, nullptr, nullptr, nullptr);
    auto *view = new CTaskView(true);
    view->SetVisible(true);
    view->Create(top);
    ::MoveWindow(view->GetHwnd(), 0, 0, 480, 520, TRUE);
    std::vector<ITask *> tasks;
    for (int i = 0; i < kTasks; ++i) {
      ITask *task = view->GetRootTask()->StartTask(("task " + std::to_string(i)).c_str());
      task->SetRange(0, 1000);
      tasks.push_back(task);
    }
    tasks[0]->GetActivity()->SetActive(true);
    PumpOnce();
    ::UpdateWindow(top);
    const int ticksBefore = tasks[0]->GetActivity()->NextTick();

    std::atomic<bool> flooding{true};
    std::atomic<long> notices{0};
    std::thread worker([&] {
      const auto start = Clock::now();
      long n = 0;
      while (Clock::now() - start < duration) {
        // 100 notices every 10 ms.
        for (int i = 0; i < 100; ++i, ++n)
          tasks[static_cast<size_t>(n % kTasks)]->SetPosition(static_cast<int>((n / kTasks) % 1000));
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / kNoticesPerSecond));
      }
      notices = n;
      flooding = false;
    });
    std::mutex latencyLock;
    std::vector<double> latencies;
    std::thread prober([&] {
      HWND target = view->GetHwnd();
      while (flooding.load()) {
        const auto sent = Clock::now();
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(target, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 2000, &answer);
        const double waited = Milliseconds(Clock::now() - sent);
        {
          std::lock_guard<std::mutex> guard(latencyLock);
          latencies.push_back(waited);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = Clock::now();
    while (flooding.load()) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      PumpOnce();
    }
    const auto stopped = Clock::now();
    // The worker is done: how long until the posted work is all handled.
    while (PostedWorkWaiting(view->GetHwnd()) && Clock::now() - stopped < std::chrono::seconds(5))
      PumpOnce();
    const auto drained = Clock::now();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(drained - wallStart).count();
    worker.join();
    prober.join();
    const int paints = tasks[0]->GetActivity()->NextTick() - ticksBefore;

    std::sort(latencies.begin(), latencies.end());
    state.counters["notices"] = static_cast<double>(notices.load());
    state.counters["drain_ms"] = Milliseconds(drained - stopped);
    state.counters["send_max_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["send_p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    state.counters["sends"] = static_cast<double>(latencies.size());
    state.counters["ui_core_share"] = wall > 0 ? cpu / wall : 0;
    state.counters["bar_paints"] = paints;
    view->Destroy();
    ::DestroyWindow(top);
  }
}
BENCHMARK(FloodedView)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
