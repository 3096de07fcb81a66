// busprobe's capture view: the repaint of the list over a million captured rows, the memory
// each captured message takes, and how soon the user-interface thread answers another
// thread while batches keep arriving.
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "fake_sessions.h"
#include "frame_under_test.h"
#include "on_own_display.h"
#include "platform/testing/message_pump.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

using BP::exe::CMainView;
using BP::exe::CSession;

struct Harness
{
  // The main window shown at width × height, or as it makes itself when width is 0.
  explicit Harness(int width = 0, int height = 0)
  {
    bptest::CFrameUnderTest made(std::make_unique<bptest::CFakeSessions>(state));
    session = made.session;
    view = made.view;
    frame = std::move(made.frame);
    frame->Create(nullptr);
    if (width > 0)
      ::SetWindowPos(frame->GetHwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(frame->GetHwnd(), SW_SHOWNORMAL);
    ::UpdateWindow(frame->GetHwnd());
    aur::testing::PumpUntilIdle(2000);
    session->Start("bench._aurik-gw-can._udp.local.", 0, 0);
  }
  ~Harness()
  {
    session->Stop();
    session->Clear();
    ::SendMessageW(frame->GetHwnd(), WM_CLOSE, 0, 0);
    frame.reset();
  }
  // Feeds rows in packets of 1000 and waits until the view shows them.
  void Feed(uint32_t rows)
  {
    const uint32_t target = view->GetShownCount() + rows;
    for (uint32_t done = 0; done < rows; done += 1000) {
      std::vector<can_msg> packet(std::min<uint32_t>(1000, rows - done));
      for (size_t i = 0; i < packet.size(); ++i) {
        packet[i].id = aur::gw::StandardIdWord(0x100 + static_cast<uint32_t>(i % 0x600));
        packet[i].length = 8;
        packet[i].timestamp = done + static_cast<uint32_t>(i);
      }
      state.Feed(std::move(packet));
    }
    aur::testing::PumpUntil([&] { return view->GetShownCount() >= target; }, 120000);
  }

  bptest::FakeSessionState state;
  CSession *session = nullptr;
  CMainView *view = nullptr;
  std::unique_ptr<BP::exe::CMainFrame> frame;
};

void BM_RepaintAMillionRows(benchmark::State &state)
{
  Harness h(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  h.Feed(1000000);
  const HWND list = h.view->GetList()->GetHwnd();
  for (auto _ : state) {
    ::InvalidateRect(list, nullptr, TRUE);
    ::UpdateWindow(list);
  }
  state.counters["rows"] = static_cast<double>(h.view->GetShownCount());
  state.counters["rows_in_view"] = static_cast<double>(::SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
}
BENCHMARK(BM_RepaintAMillionRows)
    ->Apply(aur::bench::AtWindowSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One page up through the captured rows (back to the end at the top) and the paint it causes.
void BM_PageScrollAMillionRows(benchmark::State &state)
{
  Harness h(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  h.Feed(1000000);
  const HWND list = h.view->GetList()->GetHwnd();
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  ::SendMessageW(list, LVM_ENSUREVISIBLE, count - 1, FALSE);
  ::UpdateWindow(list);
  for (auto _ : state) {
    if (::SendMessageW(list, LVM_GETTOPINDEX, 0, 0) == 0)
      ::SendMessageW(list, LVM_ENSUREVISIBLE, count - 1, FALSE);
    ::SendMessageW(list, WM_VSCROLL, SB_PAGEUP, 0);
    ::UpdateWindow(list);
  }
}
BENCHMARK(BM_PageScrollAMillionRows)
    ->Apply(aur::bench::AtWindowSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The time another thread waits for the user-interface thread to answer a sent message while
// 9000 messages a second arrive in batches of 100.
void BM_AnswerWhileCapturing(benchmark::State &state)
{
  Harness h;
  const HWND hwnd = h.frame->GetHwnd();
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::atomic<int64_t> worst{0};
  std::thread asker;
  for (auto _ : state) {
    stop = false;
    finished = false;
    asker = std::thread([&] {
      while (!stop) {
        const auto start = std::chrono::steady_clock::now();
        ::SendMessageW(hwnd, WM_NULL, 0, 0);
        const int64_t us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (us > worst)
          worst = us;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      finished = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      h.Feed(100);
      aur::testing::PumpFor(11);
    }
    stop = true;
    // The asker may be inside SendMessage: serve it until it has left.
    aur::testing::PumpUntil([&] { return finished.load(); }, 10000);
    asker.join();
  }
  state.counters["worst_answer_us"] = static_cast<double>(worst.load());
  state.counters["captured"] = static_cast<double>(h.view->GetShownCount());
}
BENCHMARK(BM_AnswerWhileCapturing)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoryPerCapturedMessage(benchmark::State &state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(sizeof(aur::CAN::CMsg));
  state.counters["bytes_per_message"] = static_cast<double>(sizeof(aur::CAN::CMsg));
}
BENCHMARK(BM_MemoryPerCapturedMessage);

} // namespace

int main(int argc, char **argv)
{
  return aur::bench::RunOnOwnDisplay(argc, argv, "busprobe_view_bench");
}
