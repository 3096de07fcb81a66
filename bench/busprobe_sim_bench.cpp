// busprobe capturing from the gateway simulator (a process of its own on loopback), its window
// shown on an X server of the benchmark's own at each paint benchmark size and worked through
// real input (the X test extension, as a person's mouse and keys arrive): at 9,000 and 90,000
// frames a second and in a 200,000 a second burst, the frames the window shows against those
// the log holds, the user-interface thread's processor time, how soon Pause and Stop take
// effect after the click, and how soon a click on File opens its menu while the frames arrive.
#include "apps/busprobe/core/msg_stream_sessions.h"
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "frame_under_test.h"
#include "framework/text.h"
#include "measures.h"
#include "on_own_display.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_process.h"
#include "ui/bars/command_bar.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros would clash with names in the window headers: after them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using aur::bench::Milliseconds;
using aur::bench::ThreadCpuSeconds;
using BP::exe::CMainView;
using BP::exe::CSession;
using Clock = std::chrono::steady_clock;

size_t LoggedFrames(const aur::tstring &path)
{
  std::ifstream in(aur::WideToUtf8String(path));
  size_t frames = 0;
  for (std::string line; std::getline(in, line);)
    frames += line.find(" Rx ") != std::string::npos ? 1 : 0;
  return frames;
}

double Percentile(std::vector<double> values, double p)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// A person's mouse and keys on the benchmark's display, from any thread but the UI's.
class CInput
{
public:
  CInput() : m_display(XOpenDisplay(nullptr)) {}
  ~CInput()
  {
    if (m_display)
      XCloseDisplay(m_display);
  }
  bool Ready() const { return m_display != nullptr; }
  // Returns the moment the click left for the server.
  Clock::time_point Click(POINT at)
  {
    XTestFakeMotionEvent(m_display, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(m_display, 1, True, 0);
    XTestFakeButtonEvent(m_display, 1, False, 0);
    XFlush(m_display);
    return Clock::now();
  }
  void Move(POINT to)
  {
    XTestFakeMotionEvent(m_display, -1, to.x, to.y, 0);
    XFlush(m_display);
  }
  void Key(KeySym key)
  {
    const KeyCode code = XKeysymToKeycode(m_display, key);
    XTestFakeKeyEvent(m_display, code, True, 0);
    XTestFakeKeyEvent(m_display, code, False, 0);
    XFlush(m_display);
  }

private:
  Display *m_display;
};

POINT CentreOf(HWND hwnd)
{
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The UI thread's own loop, with a look at the condition after every message.
bool PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
  const auto until = Clock::now() + limit;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (done())
        return true;
    }
    if (done())
      return true;
    if (Clock::now() >= until)
      return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool MenuShown()
{
  const HWND menu = ::FindWindowW(L"#32768", nullptr);
  return menu && ::IsWindowVisible(menu);
}

// state.range(0): frames a second; state.range(1): seconds; then the window's width and height.
void BM_LiveCaptureThroughX(benchmark::State &state)
{
  const auto rate = static_cast<uint32_t>(state.range(0));
  const auto seconds = static_cast<uint32_t>(state.range(1));
  const auto width = static_cast<int>(state.range(2));
  const auto height = static_cast<int>(state.range(3));
  const uint32_t total = rate * seconds;
  aur::test::CSimulatorProcess sim;
  std::string problem;
  if (!sim.Start(AUR_GATEWAY_SIM, {"::1"}, problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  CInput input;
  if (!input.Ready()) {
    state.SkipWithError("no X connection for the input");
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
  ::SetWindowPos(frame->GetHwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(frame->GetHwnd(), SW_SHOWNORMAL);
  PumpUntil([] { return false; }, std::chrono::milliseconds(1500));
  const HWND hwnd = frame->GetHwnd();

  for (auto _ : state) {
    session->Clear();
    session->Start("0B:1234:Bench", 0, 1);
    view->UpdateButtons();
    sim.Command("produce " + std::to_string(total) + " " + std::to_string(rate));
    const auto flowStart = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    // The frames flow for a moment before anything is asked of the window.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));

    // Pause and Resume by mouse, a few times over.
    std::vector<double> pause;
    for (int i = 0; i < 6; ++i) {
      const bool paused = view->IsPaused();
      const auto sent = input.Click(CentreOf(view->GetPauseButton()->GetHwnd()));
      if (PumpUntil([&] { return view->IsPaused() != paused; }, std::chrono::seconds(30)))
        pause.push_back(Milliseconds(Clock::now() - sent));
      PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    // File opened by mouse and closed with Escape, from another thread as a person would
    // while this thread runs the window.
    std::vector<double> menu;
    {
      RECT bar{};
      ::GetWindowRect(frame->GetCommandBar()->GetHwnd(), &bar);
      const POINT file{bar.left + 14, (bar.top + bar.bottom) / 2};
      std::atomic<bool> done{false};
      std::thread driver([&] {
        CInput own;
        for (int i = 0; i < 20 && own.Ready(); ++i) {
          const auto sent = own.Click(file);
          const auto until = sent + std::chrono::seconds(30);
          while (!MenuShown() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          if (MenuShown())
            menu.push_back(Milliseconds(Clock::now() - sent));
          own.Key(XK_Escape);
          while (MenuShown() && Clock::now() < until + std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        done = true;
      });
      PumpUntil([&] { return done.load(); }, std::chrono::seconds(120));
      driver.join();
    }

    // The processor share: over the flow while the window is worked (Pause, File).
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - flowStart).count();

    // The close box while unsaved frames arrive: its question shows (the window is disabled
    // under it); Cancel keeps capturing.
    std::vector<double> closing;
    {
      RECT r{};
      ::GetWindowRect(hwnd, &r);
      const POINT box{r.right - 11, r.top + 11};
      std::atomic<bool> done{false};
      std::thread driver([&] {
        CInput own;
        for (int i = 0; i < 5 && own.Ready(); ++i) {
          // From elsewhere in the window, as a hand comes to the box.
          own.Move({box.x - 200, box.y + 150});
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          const auto sent = own.Click(box);
          const auto until = sent + std::chrono::seconds(5);
          while (::IsWindowEnabled(hwnd) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          if (!::IsWindowEnabled(hwnd))
            closing.push_back(Milliseconds(Clock::now() - sent));
          own.Key(XK_Escape);
          while (!::IsWindowEnabled(hwnd) && Clock::now() < until + std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        done = true;
      });
      PumpUntil([&] { return done.load(); }, std::chrono::seconds(60));
      driver.join();
    }

    // The rest of the flow, then the last frames' arrival; Stop by mouse once the count has
    // stood still for a moment.
    const auto flowEnd = flowStart + std::chrono::seconds(seconds);
    PumpUntil([&] { return Clock::now() >= flowEnd && view->GetShownCount() >= total; },
              std::chrono::seconds(seconds + 20));
    uint32_t last = view->GetShownCount();
    Clock::time_point steady = Clock::now();
    PumpUntil(
        [&] {
          if (view->GetShownCount() != last) {
            last = view->GetShownCount();
            steady = Clock::now();
          }
          return Clock::now() - steady > std::chrono::milliseconds(300);
        },
        std::chrono::seconds(5));
    const auto stopSent = input.Click(CentreOf(view->GetStopButton()->GetHwnd()));
    double stop = -1;
    if (PumpUntil([&] { return !session->IsCapturing(); }, std::chrono::seconds(30)))
      stop = Milliseconds(Clock::now() - stopSent);
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    const uint32_t shown = view->GetShownCount();
    const auto listed =
        static_cast<uint32_t>(::SendMessageW(view->GetList()->GetHwnd(), LVM_GETITEMCOUNT, 0, 0));
    const size_t logged = LoggedFrames(session->GetLogPath());

    state.counters["frames_sent"] = total;
    state.counters["frames_counted"] = shown;
    state.counters["frames_listed"] = listed;
    state.counters["frames_in_log"] = static_cast<double>(logged);
    state.counters["ui_cpu_share"] = wall > 0 ? cpu / wall : 0;
    state.counters["pause_p50_ms"] = Percentile(pause, 0.5);
    state.counters["pause_worst_ms"] = Percentile(pause, 1.0);
    state.counters["stop_ms"] = stop;
    state.counters["file_menu_p50_ms"] = Percentile(menu, 0.5);
    state.counters["file_menu_p95_ms"] = Percentile(menu, 0.95);
    state.counters["file_menu_opened"] = static_cast<double>(menu.size());
    state.counters["close_question_p50_ms"] = Percentile(closing, 0.5);
    state.counters["close_question_worst_ms"] = Percentile(closing, 1.0);
    state.counters["close_questions"] = static_cast<double>(closing.size());
    session->Clear();
  }
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  frame.reset();
}
BENCHMARK(BM_LiveCaptureThroughX)
    ->Apply([](benchmark::internal::Benchmark *b) {
      // The last: a minute at the rate of a saturated fast bus and more, where nothing may be
      // lost or stall.
      aur::bench::AtWindowSizes(b, {{9000, 10}, {90000, 10}, {200000, 3}, {200000, 60}});
    })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
  return aur::bench::RunOnOwnDisplay(argc, argv, "busprobe_sim_bench");
}
