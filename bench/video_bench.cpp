// The video window's CPU per frame at 640 x 480: decoding, keeping the latest frame and
// painting it letter-boxed, measured over the playback of a generated clip.
#include "ui/rich/video.h"
#include "windows.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// CPU time of all threads of this process, so decoding on other threads counts too, while time
// spent waiting does not.
double ProcessCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Writes a clip of 90 frames at 30 a second, so three seconds long, under a name with the process
// id to keep parallel runs apart. Returns an empty path when the command fails.
std::filesystem::path MakeClip()
{
  const auto path =
      std::filesystem::temp_directory_path() / ("aur_video_bench_" + std::to_string(getpid()) + ".webm");
  const std::string command =
      "gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=ball ! "
      "video/x-raw,width=640,height=480,framerate=30/1 ! vp8enc deadline=1 ! webmmux ! "
      "filesink location=" +
      path.string();
  if (std::system(command.c_str()) != 0)
    return {};
  return path;
}

void BM_VideoCpuPerFrame(benchmark::State &state)
{
  setenv("AUR_HEADLESS", "1", 0);
  const std::filesystem::path clip = MakeClip();
  if (clip.empty()) {
    state.SkipWithError("the clip could not be made");
    return;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"AurVideoBenchHost";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, wc.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, nullptr, nullptr);
  CAurVideo video;
  video.SetVisible(true);
  video.Create(top);
  MoveWindow(video.GetHwnd(), 0, 0, 640, 480, TRUE);
  video.SetLoop(false);
  video.SetFileName(clip.wstring().c_str());
  double cpu = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // The previous iteration left the clip at its end; each one plays it from the start.
    video.SetPosition(0);
    const uint64_t before = video.GetFramesSeen();
    const double start = ProcessCpuSeconds();
    video.Play();
    // A limit well above the clip's three seconds, so that a stalled playback cannot hang the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (video.IsBeforeEnd() && video.IsPlaying() && std::chrono::steady_clock::now() < end) {
      // This thread owns the windows, so their posted messages and paints are handled only while
      // it pumps here.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      // Without the pause the loop would spin, and its own CPU time would be counted as the
      // video's.
      Sleep(2);
    }
    cpu += ProcessCpuSeconds() - start;
    frames += video.GetFramesSeen() - before;
    video.Pause();
  }
  // Two full playbacks make 180 frames, so 0.36 CPU seconds would be 2 ms a frame. With no frames
  // seen it reports 0 instead of dividing by zero.
  state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / static_cast<double>(frames) : 0.0;
  state.counters["frames"] = static_cast<double>(frames);
  // The video's window goes before its parent, and the clip is removed last.
  video.DestroyWindow();
  DestroyWindow(top);
  std::filesystem::remove(clip);
}
BENCHMARK(BM_VideoCpuPerFrame)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
