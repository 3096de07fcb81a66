// The video window over real media made here: open, play (frames arrive), pause, seek while
// paused, rate, volume, loop and stop; a missing, a truncated and an audio-only file; the
// picture with an overlay.
#include "framework/string_resource.h"
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/rich/video.h"
#include "ui/rich/video_control.h"

#include <chrono>
#include <commctrl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace aur::testing;
namespace fs = std::filesystem;

// One second in the units of GetPosition and GetDuration, 100 ns each, so the two-second clip
// lasts 20,000,000.
constexpr int64_t kSecond = 10000000;

// Paths of the generated files. TestMedia fills them in once and the tests read them; wide.webm is
// added to the same folder by the test that needs it.
struct Media
{
  fs::path folder;
  fs::path av;
  fs::path audio;
  // Holds at most the first 300 bytes of av. It is a regular file and so fails in the player's
  // Open, unlike missing.webm, which fails before a player is made.
  fs::path truncated;
};

// Two seconds of a test pattern (320 x 240, 30 frames a second) with a tone, and the tone alone.
const Media &TestMedia()
{
  // The static is set by the first call, so the encoders run once per process. EXPECT is used
  // because ASSERT returns void and would not compile in a lambda that returns Media; after a
  // failed encoder the tests still go on.
  static const Media media = [] {
    Media m;
    // The process id keeps two runs on one machine out of each other's files.
    m.folder = fs::temp_directory_path() / ("aur_video_test_" + std::to_string(::getpid()));
    fs::create_directories(m.folder);
    m.av = m.folder / "pattern.webm";
    m.audio = m.folder / "tone.webm";
    m.truncated = m.folder / "cut.webm";
    // 60 buffers at 30 frames a second give the two seconds and the 60 frames that the tests
    // expect. The trailing "m." links the tone into the muxer named m, so both streams end up in
    // one file.
    const std::string av =
        "gst-launch-1.0 -q videotestsrc num-buffers=60 pattern=smpte ! "
        "video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc deadline=1 ! webmmux name=m ! "
        "filesink location=" +
        m.av.string() + " audiotestsrc num-buffers=86 ! audioconvert ! vorbisenc ! m.";
    const std::string audio =
        "gst-launch-1.0 -q audiotestsrc num-buffers=86 ! audioconvert ! vorbisenc ! webmmux ! "
        "filesink location=" +
        m.audio.string();
    // system returns after gst-launch has ended, so the file is complete before its head is read
    // below.
    EXPECT_EQ(std::system(av.c_str()), 0);
    EXPECT_EQ(std::system(audio.c_str()), 0);
    // The first few hundred bytes: a header and nothing playable.
    std::ifstream in(m.av, std::ios::binary);
    std::string head(300, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount limits the write to the bytes really read, so a short read gives a shorter file and
    // not one padded with zeros. The temporary stream closes at the end of the statement, before a
    // test can open the file.
    std::ofstream(m.truncated, std::ios::binary).write(head.data(), in.gcount());
    return m;
  }();
  return media;
}

bool RegisterHost()
{
  // A second RegisterClassW with the same name would fail, so the first result is kept and
  // returned to later callers.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurVideoTestHost";
    return RegisterClassW(&wc) != 0;
  }();
  return registered;
}

struct Recorder
{
  int changed = 0;
  int completed = 0;
  // Zero lets OnVideoEvent go on to its own loop or stop; another value would make it leave the
  // playback alone.
  LRESULT answer = 0;
  void Changed(const CWin32Args &) { ++changed; }
  void Completed(const CWin32Args &args)
  {
    ++completed;
    args.result = answer;
  }
};

// gtest builds a new fixture for each test, so the window, the counters and settings such as rate
// and time base start fresh.
class Video : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(RegisterHost());
    top = CreateWindowExW(0, L"AurVideoTestHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                          300, nullptr, nullptr, nullptr, nullptr);
    video.SetVisible(true);
    video.FileChanged.Add(aur::MakeEventHandler(&record, &Recorder::Changed));
    video.PlaybackCompleted.Add(aur::MakeEventHandler(&record, &Recorder::Completed));
    ASSERT_NE(video.Create(top), nullptr);
    // 400 x 300 has the 4:3 shape of the 320 x 240 clip, so the picture fills the client area
    // without borders. The pixel checks in the overlay test rely on that.
    MoveWindow(video.GetHwnd(), 0, 0, 400, 300, TRUE);
  }

  void TearDown() override
  {
    video.DestroyWindow();
    DestroyWindow(top);
    PumpUntilIdle(1000);
  }

  void Open(const fs::path &path) { video.SetFileName(path.wstring().c_str()); }

  // Pumps messages until the condition holds or the time is up.
  template <class Condition> bool PumpUntil(Condition condition, int timeoutMs)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the time, so one that already holds succeeds without pumping.
    // The player reports frames and events through window messages, so a wait that did not pump
    // would leave the video's handlers unrun.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      PumpUntilIdle(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  HWND top = nullptr;
  CAurVideo video;
  Recorder record;
};

// Walks one video through its states in order; later checks depend on the pause and the position
// left by earlier ones.
TEST_F(Video, OpensPlaysPausesSeeksAndStops)
{
  Open(TestMedia().av);
  // FileChanged is raised inside SetFileName, so the count is right without pumping.
  EXPECT_EQ(record.changed, 1);
  ASSERT_TRUE(video.CanPlay()) << aur::WideToUtf8String(video.GetMessageText());
  EXPECT_TRUE(video.HasVideo());
  EXPECT_NEAR(video.GetFrameRate(), 30.0, 0.01);
  EXPECT_NEAR(static_cast<double>(video.GetDuration()), 2.0 * kSecond, 0.1 * kSecond);
  EXPECT_EQ(video.GetFrameCount(), 60);
  long state = -1;
  ASSERT_TRUE(video.GetState(&state));
  EXPECT_EQ(state, CAurVideo::kStateStopped) << "an open file waits for Play";

  // The same name again changes nothing.
  Open(TestMedia().av);
  EXPECT_EQ(record.changed, 1);

  const uint64_t before = video.GetFramesSeen();
  video.Play();
  EXPECT_TRUE(video.IsPlaying());
  // Half a second holds about 15 frames; asking for more than 5 leaves room for dropped ones.
  ASSERT_TRUE(PumpUntil([&] { return video.GetPosition() > kSecond / 2; }, 5000));
  EXPECT_GT(video.GetFramesSeen(), before + 5) << "frames arrive while playing";
  video.Pause();
  EXPECT_TRUE(video.IsPaused());

  video.SetPosition(kSecond);
  PumpUntilIdle(200);
  EXPECT_NEAR(static_cast<double>(video.GetPosition()), static_cast<double>(kSecond), 0.05 * kSecond);
  EXPECT_EQ(video.GetCurrentFrame(), 30);
  // Frame 45 starts at 45 / 30 = 1.5 s, the position behind the GetTime check below.
  video.SetCurrentFrame(45);
  PumpUntilIdle(200);
  EXPECT_EQ(video.GetCurrentFrame(), 45);
  video.SetTimeBase(1000.0, 0);
  // The time base is added to the position in microseconds: 15,000,000 / 10 + 1000 = 1,501,000.
  // The margin of 20,000 is less than one frame, about 33,333.
  EXPECT_NEAR(video.GetTime(), 1000.0 + 1.5e6, 2e4);
  video.SetTimeBase(0.0, 0);

  video.SetRate(2.0);
  EXPECT_TRUE(video.IsPaused()) << "a paused player stays paused after a rate change";
  EXPECT_DOUBLE_EQ(video.GetRate(), 2.0);
  video.SetRate(2.0005);
  EXPECT_DOUBLE_EQ(video.GetRate(), 2.0) << "a change of 0.001 or less is ignored";
  video.SetVolume(-20);
  EXPECT_EQ(video.GetVolume(), -20);
  video.SetBalance(-6);
  EXPECT_EQ(video.GetBalance(), -6);

  video.Stop();
  ASSERT_TRUE(video.GetState(&state));
  EXPECT_EQ(state, CAurVideo::kStateStopped);
  EXPECT_LT(video.GetPosition(), kSecond / 10) << "stopped at the start";
}

TEST_F(Video, LoopsAtTheEndOrStopsWithoutLoop)
{
  Open(TestMedia().av);
  ASSERT_TRUE(video.CanPlay());
  // At four times the speed the two-second clip ends after about half a second, which keeps the
  // waits short.
  video.SetRate(4.0);
  video.Play();
  ASSERT_TRUE(PumpUntil([&] { return record.completed >= 1; }, 5000)) << "the end is reported";
  // Playing in the first half after the end was reported shows that the seek back to the start
  // took place.
  EXPECT_TRUE(PumpUntil([&] { return video.IsPlaying() && video.GetPosition() < kSecond; }, 3000))
      << "looping goes on from the start";

  // The flag is read when the end arrives, so the pass now running finishes first and then stops.
  video.SetLoop(false);
  ASSERT_TRUE(PumpUntil([&] { return record.completed >= 2; }, 5000));
  long state = -1;
  EXPECT_TRUE(PumpUntil([&] { return video.GetState(&state) && state == CAurVideo::kStateStopped; }, 3000));
  EXPECT_FALSE(video.HasQueuedPlayerMessages()) << "the player's messages do not pile up unread";
}

TEST_F(Video, BadFilesGiveAMessageAndNoPlayback)
{
  Open(TestMedia().folder / "missing.webm");
  EXPECT_FALSE(video.CanPlay());
  const std::wstring missing = video.GetMessageText();
  EXPECT_NE(missing, L"");
  // One line, so the message sits centred in its box.
  EXPECT_EQ(missing.find_first_of(L"\r\n"), std::wstring::npos);
  // SetFileName strips the line end from the system's text, so the message is compared with a
  // prefix of its own length.
  EXPECT_EQ(missing, aur::FormatWin32Error(ERROR_FILE_NOT_FOUND).substr(0, missing.size()));
  // getenv gives null when the variable is unset, and a path cannot be built from null, so the
  // working directory stands in.
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const fs::path folder = fs::path(binary ? binary : ".") / "ui-artifacts";
  fs::create_directories(folder);
  // UpdateWindow paints the pending area at once, so the capture shows the new message and not the
  // earlier content.
  UpdateWindow(video.GetHwnd());
  EXPECT_TRUE(CaptureWindowToPng(top, (folder / "video_missing.png").string()));
  // No player exists after a failed open, so GetState is false and Play has nothing to start.
  video.Play();
  EXPECT_FALSE(video.IsPlaying());

  Open(TestMedia().truncated);
  EXPECT_FALSE(video.CanPlay());
  EXPECT_NE(std::wstring(video.GetMessageText()), L"") << "the framework's reason is shown";
  // Failed opens raise FileChanged as well: once for the missing file and once for the cut one.
  EXPECT_EQ(record.changed, 2);
  UpdateWindow(video.GetHwnd());
  EXPECT_TRUE(CaptureWindowToPng(top, (folder / "video_message.png").string()));

  // Audio alone plays; no picture is shown.
  Open(TestMedia().audio);
  ASSERT_TRUE(video.CanPlay());
  EXPECT_FALSE(video.HasVideo());
  EXPECT_EQ(std::wstring(video.GetMessageText()), L"");
  video.Play();
  EXPECT_TRUE(PumpUntil([&] { return video.GetPosition() > kSecond / 4; }, 5000));
  video.Stop();
}

TEST_F(Video, PictureOfAFrameWithTheOverlay)
{
  Open(TestMedia().av);
  ASSERT_TRUE(video.CanPlay());
  video.SetPosition(kSecond / 2);
  PumpUntilIdle(300);
  HDC screen = GetDC(top);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP label = CreateCompatibleBitmap(screen, 120, 40);
  HGDIOBJ old = SelectObject(memory, label);
  RECT all{0, 0, 120, 40};
  // The background is filled with the colour key, so with keying on just the white bar covers the
  // picture.
  HBRUSH key = CreateSolidBrush(video.GetColorKey());
  FillRect(memory, &all, key);
  DeleteObject(key);
  RECT mark{10, 10, 110, 30};
  FillRect(memory, &mark, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The video copies the pixels, so the bitmap and the DC may be freed right after.
  video.ShowOverlayBitmap(memory, 120, 40, 1.0f, true);
  SelectObject(memory, old);
  DeleteObject(label);
  DeleteDC(memory);
  ReleaseDC(top, screen);
  UpdateWindow(video.GetHwnd());
  PumpUntilIdle(300);
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const fs::path folder = fs::path(binary ? binary : ".") / "ui-artifacts";
  fs::create_directories(folder);
  EXPECT_TRUE(CaptureWindowToPng(top, (folder / "video_frame.png").string()));
  // The picture fills the width (4:3 in 4:3); the overlay's white bar sits at its top left.
  HDC dc = GetDC(video.GetHwnd());
  // (40, 20) lies within the bar, which spans 10 to 110 across and 10 to 30 down. The overlay is
  // shrunk to 96 x 32 picture pixels and stretched back with the picture, so window coordinates
  // still fit.
  EXPECT_EQ(GetPixel(dc, 40, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(GetPixel(dc, 200, 150) & 0xFFFFFF, 0u) << "the frame is painted";
  ReleaseDC(video.GetHwnd(), dc);
}

// A clock running at a tenth of real time holds playback back; without one the player picks
// its own again. The video keeps its own reference to the clock.
TEST_F(Video, PlaybackFollowsTheClockGiven)
{
  GstClock *slow = GST_CLOCK(g_object_new(GST_TYPE_SYSTEM_CLOCK, "name", "slow", nullptr));
  // The calibration maps the present internal time to 0 and lets the clock advance a tenth as
  // fast, so one real second moves it by 0.1 s.
  gst_clock_set_calibration(slow, gst_clock_get_internal_time(slow), 0, 1, 10);
  // No file is open yet, so the video stores the clock and SetFileName hands it to the player it
  // makes.
  video.SetSyncSource(slow);
  gst_object_unref(slow);
  EXPECT_EQ(video.GetSyncSource(), slow);
  Open(TestMedia().av);
  ASSERT_TRUE(video.CanPlay());
  video.Play();
  ASSERT_TRUE(video.IsPlaying());
  // A condition that is never true turns PumpUntil into a one-second wait that keeps messages
  // moving; its false result is expected and ignored.
  PumpUntil([] { return false; }, 1000);
  EXPECT_LT(video.GetPosition(), kSecond / 4) << "a second of real time is a tenth on the clock";

  video.SetSyncSource(nullptr);
  EXPECT_EQ(video.GetSyncSource(), nullptr);
  long state = -1;
  ASSERT_TRUE(video.GetState(&state));
  EXPECT_EQ(state, CAurVideo::kStateStopped) << "a new clock stops the playback";
  video.Play();
  EXPECT_TRUE(PumpUntil([&] { return video.GetPosition() > kSecond / 2; }, 5000));
  video.Stop();
}

// The size asked for is the picture's own (wider for pixels wider than high), the bar's height
// added when one is shown; never below the preferred size, which stands without a picture.
TEST_F(Video, MeasureAsksForThePicturesOwnSize)
{
  const fs::path wide = TestMedia().folder / "wide.webm";
  // The stored picture is 160 x 120, and pixels twice as wide as high make its natural size 320 x
  // 120.
  const std::string command = "gst-launch-1.0 -q videotestsrc num-buffers=10 ! "
                              "video/x-raw,width=160,height=120,pixel-aspect-ratio=2/1,framerate=10/1 ! "
                              "vp8enc deadline=1 ! webmmux ! filesink location=" +
                              wide.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Both values lie below the pictures' sizes, so they decide just for the audio-only file, which
  // has no natural size.
  video.SetPreferredWidth(100);
  video.SetPreferredHeight(100);
  struct Case
  {
    fs::path file;
    SIZE size;
  };
  const Case cases[] = {
      {TestMedia().av, {320, 240}},
      {wide, {320, 120}},
      {TestMedia().audio, {100, 100}},
  };
  for (const Case &c : cases) {
    Open(c.file);
    ASSERT_TRUE(video.CanPlay()) << c.file;
    video.Measure();
    EXPECT_EQ(video.GetDesiredSize().cx, c.size.cx) << c.file;
    EXPECT_EQ(video.GetDesiredSize().cy, c.size.cy) << c.file;
  }
  Open(TestMedia().av);
  // The larger value wins on each side: max(320, 400) = 400 across and max(240, 100) = 240 down.
  video.SetPreferredWidth(400);
  video.Measure();
  EXPECT_EQ(video.GetDesiredSize().cx, 400) << "the preferred width is the least";
  EXPECT_EQ(video.GetDesiredSize().cy, 240);
}

// The transport bar inside the preview: the button and slider follow the video, the button
// plays and pauses, a drag seeks with playback paused and resumes it at the end.
TEST(VideoPreview, BarFollowsAndDrivesThePlayback)
{
  ASSERT_TRUE(RegisterHost());
  // The height is 300 for the video plus 22 for the bar.
  HWND host = CreateWindowExW(0, L"AurVideoTestHost", L"preview", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                              0, 400, 322, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  auto *preview = new CAurVideoPreview;
  preview->SetVisible(true);
  ASSERT_NE(preview->Create(host), nullptr);
  MoveWindow(preview->GetHwnd(), 0, 0, 400, 322, TRUE);
  RECT all{0, 0, 400, 322};
  preview->Arrange(all, 0);
  PumpUntilIdle(300);
  CAurVideo &video = *preview->GetVideo();
  CAurVideoControl &bar = *preview->GetVideoControl();
  HWND slider = bar.GetSlider();
  HWND tools = bar.GetToolBar();
  ASSERT_TRUE(IsWindow(slider));
  ASSERT_TRUE(IsWindow(tools));
  EXPECT_FALSE(IsWindowEnabled(slider)) << "nothing to play yet";
  RECT barRect{};
  GetWindowRect(bar.GetHwnd(), &barRect);
  EXPECT_EQ(barRect.bottom - barRect.top, 22);

  // Without TBIF_BYINDEX the tool bar looks the button up by command id, so the result does not
  // depend on the button's place in the bar.
  auto image = [&] {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_IMAGE;
    SendMessageW(tools, TB_GETBUTTONINFOW, CAurVideoControl::kPlayPauseCommand,
                 reinterpret_cast<LPARAM>(&info));
    return info.iImage;
  };
  // The button's tip is the bar's string 80, as the tool bar's tooltip asks it.
  HWND tip = reinterpret_cast<HWND>(SendMessageW(tools, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tip, nullptr);
  // The size matches the 80 passed with TTM_GETTEXTW, which bounds the copy.
  wchar_t tipText[80] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = tools;
  tool.uId = CAurVideoControl::kPlayPauseCommand;
  tool.lpszText = tipText;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(tipText, L"Play/Pause");

  video.SetFileName(TestMedia().av.wstring().c_str());
  EXPECT_TRUE(IsWindowEnabled(slider));
  // The slider runs to 1000 whatever the duration, so 250 stands for a quarter of the clip.
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 1000);
  EXPECT_EQ(image(), 0) << "the play image";

  SendMessageW(bar.GetHwnd(), WM_COMMAND, CAurVideoControl::kPlayPauseCommand, 0);
  EXPECT_TRUE(video.IsPlaying());
  EXPECT_EQ(image(), 1) << "the pause image while playing";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // 100 of 1000 is 0.2 s of the two-second clip. The loop must pump, because a timer message moves
  // the slider.
  while (SendMessageW(slider, TBM_GETPOS, 0, 0) < 100 && std::chrono::steady_clock::now() < end)
    PumpUntilIdle(50);
  EXPECT_GE(SendMessageW(slider, TBM_GETPOS, 0, 0), 100) << "the timer moves the slider";

  // A drag: the first message pauses, every one seeks, the end resumes.
  SendMessageW(slider, TBM_SETPOS, TRUE, 250);
  // TBM_SETPOS does not notify the parent, so the scroll message of a real drag is sent by hand.
  SendMessageW(bar.GetHwnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 250), reinterpret_cast<LPARAM>(slider));
  EXPECT_TRUE(bar.IsDragging());
  EXPECT_TRUE(video.IsPaused());
  EXPECT_EQ(image(), 0);
  // A quarter of the duration is about 0.5 s, and 2 percent of it allows about 0.04 s either way.
  EXPECT_NEAR(static_cast<double>(video.GetPosition()), 0.25 * static_cast<double>(video.GetDuration()),
              0.02 * static_cast<double>(video.GetDuration()));
  SendMessageW(bar.GetHwnd(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_TRUE(video.IsPlaying()) << "it ran when the drag began";

  SendMessageW(bar.GetHwnd(), WM_COMMAND, CAurVideoControl::kPlayPauseCommand, 0);
  EXPECT_TRUE(video.IsPaused());
  // A drag of a paused video leaves it paused.
  SendMessageW(slider, TBM_SETPOS, TRUE, 500);
  SendMessageW(bar.GetHwnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 500), reinterpret_cast<LPARAM>(slider));
  SendMessageW(bar.GetHwnd(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
  EXPECT_TRUE(video.IsPaused());
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 500);

  // Without controls the bar is hidden, and its row keeps its 22 pixels.
  video.SetShowControls(false);
  EXPECT_FALSE(IsWindowVisible(bar.GetHwnd()));
  preview->Arrange(all, 0);
  PumpUntilIdle(100);
  RECT videoRect{};
  GetWindowRect(video.GetHwnd(), &videoRect);
  // 322 less the 22 still kept for the hidden bar.
  EXPECT_EQ(videoRect.bottom - videoRect.top, 300);
  video.SetShowControls(true);
  EXPECT_TRUE(IsWindowVisible(bar.GetHwnd()));

  PumpUntilIdle(300);
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const fs::path folder = fs::path(binary ? binary : ".") / "ui-artifacts";
  fs::create_directories(folder);
  EXPECT_TRUE(CaptureWindowToPng(host, (folder / "video_preview.png").string()));
  preview->Destroy();
  DestroyWindow(host);
  PumpUntilIdle(300);
}

} // namespace
