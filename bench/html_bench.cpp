// The HTML control on its web engine, under an X server the benchmark starts: start-up to the
// first painted pixels, a repaint after a keystroke in design mode, and the memory a process
// and each further view take (proportional set size of this process and the engine's
// processes it started).
#include "on_own_display.h"
#include "ui/rich/html_control.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measures the control from a single thread that also has to run the message loop, so every wait
// goes through Pump, which dispatches messages until a condition holds or the limit passes. A
// condition that is always false turns it into a fixed settling time. The two timing benchmarks
// set their own iteration time, which keeps teardown out of the figures, while the memory
// benchmark reads /proc before and after adding views and reports counters. All of them run inside
// RunOnOwnDisplay, called from main.
bool Pump(const std::function<bool()> &done, int limitMs = 20000)
{
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  while (Clock::now() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done())
      return true;
    // Waits at most 1 ms, so a condition that changes without a message is still noticed;
    // MWMO_INPUTAVAILABLE also wakes it for input already queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return false;
}

HWND TopWindow()
{
  // The class is registered once per process, however many windows are made. The caller owns the
  // window returned.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"HtmlBenchTop";
    RegisterClassExW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"HtmlBenchTop", L"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                         nullptr);
}

// The painted control shows something other than white.
bool ShowsInk(CAurHTML &html)
{
  HDC dc = GetDC(html.GetHwnd());
  bool ink = false;
  // Samples every second pixel of the top left corner and stops at the first hit. A failed
  // GetPixel gives CLR_INVALID, which the mask turns into white, so it never counts as ink.
  for (int y = 5; y < 60 && !ink; y += 2)
    for (int x = 5; x < 200 && !ink; x += 2)
      ink = (GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
  ReleaseDC(html.GetHwnd(), dc);
  return ink;
}

const wchar_t *const kPage = L"<body><h1>Release notes</h1><p>The <b>gateway</b> reports every bus.</p></body>";

void BM_StartUpToFirstPixels(benchmark::State &state)
{
  for (auto _ : state) {
    const auto start = Clock::now();
    HWND top = TopWindow();
    auto html = std::make_unique<CAurHTML>();
    html->Create(top);
    MoveWindow(html->GetHwnd(), 0, 0, 800, 600, TRUE);
    html->SetHtml(kPage);
    if (!Pump([&] {
          // Pending painting is forced on each pass; otherwise ShowsInk could sample pixels from
          // before the page arrived.
          UpdateWindow(html->GetHwnd());
          return html->IsReady() && ShowsInk(*html);
        })) {
      state.SkipWithError("the page was never painted");
      break;
    }
    // The time is taken before the control and its window are destroyed.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    html.reset();
    DestroyWindow(top);
  }
}
BENCHMARK(BM_StartUpToFirstPixels)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RepaintAfterKeystroke(benchmark::State &state)
{
  HWND top = TopWindow();
  CAurHTML html;
  html.Create(top);
  MoveWindow(html.GetHwnd(), 0, 0, 800, 600, TRUE);
  html.SetDesignMode(true);
  html.SetHtml(L"<body><p id=t>typing here: </p></body>");
  Pump([&] { return html.IsReady() && html.IsEnabled(); });
  html.SetFocus();
  Pump([] { return false; }, 300);
  // Puts the caret at the end of the paragraph, so each typed letter is appended to its text.
  html.GetEngineView()->RunScript("(function(){var p=document.getElementById('t');var r=document.createRange();"
                                  "r.selectNodeContents(p);r.collapse(false);getSelection().removeAllRanges();"
                                  "getSelection().addRange(r);})()");
  // Gives repaints caused by the focus and the script time to finish, so they aren't taken for the
  // first key's.
  Pump([] { return false; }, 300);
  for (auto _ : state) {
    // Read before the key is sent, so a frame painted during SendMessageW counts too.
    const uint64_t before = html.GetPaintedFrame();
    const auto start = Clock::now();
    SendMessageW(html.GetHwnd(), WM_CHAR, 'a', 1);
    if (!Pump([&] { return html.GetPaintedFrame() > before; }, 5000)) {
      state.SkipWithError("no repaint after the key");
      break;
    }
    UpdateWindow(html.GetHwnd());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // The control is a local that outlives this call, so its window is destroyed explicitly before
  // the parent's.
  html.DestroyWindow();
  DestroyWindow(top);
}
BENCHMARK(BM_RepaintAfterKeystroke)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Proportional set size in kB of the process and all its descendants.
long PssOf(pid_t pid)
{
  // If the file can't be read, as when the process has ended, the loop doesn't run and the result
  // is 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    // Skips the rest of the line, so the next token read is a key again; this also passes over the
    // address range on the first line.
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

long TreePss(pid_t root)
{
  long total = PssOf(root);
  DIR *proc = opendir("/proc");
  if (!proc)
    return total;
  while (dirent *entry = readdir(proc)) {
    // Names that aren't numbers become 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0 || pid == root)
      continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is sought. "42 (a) b) S 7" leaves "S 7": state S, parent 7.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Each child adds its own subtree, with a fresh scan of /proc for every process found.
    if (parent == root)
      total += TreePss(pid);
  }
  closedir(proc);
  return total;
}

void BM_MemoryPerView(benchmark::State &state)
{
  // Whatever the process and its children already hold is counted here and so stays out of
  // first_view_MB.
  const long before = TreePss(getpid());
  std::vector<std::pair<HWND, std::unique_ptr<CAurHTML>>> views;
  auto add = [&] {
    HWND top = TopWindow();
    auto html = std::make_unique<CAurHTML>();
    html->Create(top);
    MoveWindow(html->GetHwnd(), 0, 0, 800, 600, TRUE);
    html->SetHtml(kPage);
    Pump([&] {
      UpdateWindow(html->GetHwnd());
      return html->IsReady() && ShowsInk(*html);
    });
    // The views are kept alive, so the later reading covers all four together.
    views.emplace_back(top, std::move(html));
    Pump([] { return false; }, 1000);
  };
  for (auto _ : state) {
    add();
    const long first = TreePss(getpid());
    for (int i = 0; i < 3; ++i)
      add();
    const long four = TreePss(getpid());
    state.counters["process_MB"] = static_cast<double>(first) / 1024.0;
    state.counters["first_view_MB"] = static_cast<double>(first - before) / 1024.0;
    // The readings are in kB: with first = 307200 and four = 460800, three views added 153600,
    // which is 50 MB each.
    state.counters["further_view_MB"] = static_cast<double>(four - first) / 3.0 / 1024.0;
  }
  for (auto &[top, html] : views) {
    html.reset();
    DestroyWindow(top);
  }
}
// One iteration only, because views pile up and a second pass would no longer start from the first
// view.
BENCHMARK(BM_MemoryPerView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  // The engine and the window system both show on the benchmark's own display.
  return aur::bench::RunOnOwnDisplay(argc, argv, "html_bench", [] { aur::html::CHtmlEngineView::ShutdownEngine(); });
}
