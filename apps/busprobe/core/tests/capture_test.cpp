/*
 * Drives the capture engine with the fake sessions and, in the fixture, a host clock that moves
 * only when a test moves it. Feed queues a packet, the fake read's thread hands it to the engine,
 * and the results show up in OnBatch and in the log file. WaitDelivered counts packets handed over
 * across all captures of a test, not batches or frames, so tests wait for it before they stop the
 * capture and look at the results.
 */
#include "apps/busprobe/core/capture.h"
#include "asc_readers.h"
#include "fake_sessions.h"
#include "framework/text.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace aur::CAN;
using aur::gw::ExtendedIdWord;
using aur::gw::StandardIdWord;
using Clock = std::chrono::steady_clock;

// Fills all eight data bytes whatever the length, counting up from first and wrapping at 256:
// first = 254 gives 254, 255, 0, 1 and so on.
can_msg Record(uint32_t id, uint32_t deviceTime, uint8_t length = 1, uint8_t first = 0)
{
  can_msg r{};
  r.id = id;
  r.length = length;
  for (uint8_t i = 0; i < 8; ++i)
    r.data[i] = static_cast<uint8_t>(first + i);
  r.timestamp = deviceTime;
  return r;
}

// The frame lines of a capture file (everything after the seven header lines).
std::vector<std::string> FrameLines(const tstring &path)
{
  auto lines = aur::test::SplitCrLf(aur::test::ReadFileBytes(aur::WideToUtf8(path)));
  EXPECT_GE(lines.size(), 7u);
  // The min keeps the erase in range when the file has fewer than seven lines, which the check
  // above has by then reported.
  lines.erase(lines.begin(), lines.begin() + std::min<size_t>(7, lines.size()));
  return lines;
}

class Capture : public testing::Test
{
protected:
  void SetUp() override
  {
    folder = aur::test::FreshTestFolder("capture");
    capture = std::make_unique<CCapture>(std::make_unique<bptest::CFakeSessions>(state),
                                         [this] { return host.load(); });
    capture->OnBatch = [this](const CMsgBatch &batch) {
      std::lock_guard guard(batchesLock);
      batches.push_back(batch);
    };
  }

  tstring Stem() const { return aur::Utf8ToWide((folder / "busprobe").string()); }

  // Returns a copy, so that a test can look through it without holding the lock OnBatch needs.
  std::vector<CMsgBatch> Batches()
  {
    std::lock_guard guard(batchesLock);
    return batches;
  }

  fs::path folder;
  bptest::FakeSessionState state;
  // Starts away from zero, so that the reading itself cannot pass for the time since Start: after
  // 20000 more it reads 5020000, while the frame must say 20000.
  std::atomic<int64_t> host{5000000};
  std::mutex batchesLock;
  std::vector<CMsgBatch> batches;
  // Declared last and so destroyed first, while the state, clock, lock and batches that its
  // callbacks use still exist.
  std::unique_ptr<CCapture> capture;
};

TEST_F(Capture, StopWithoutACaptureReturnsAtOnce)
{
  const auto start = Clock::now();
  EXPECT_EQ(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(state.reads, 0u);
}

TEST_F(Capture, StartNamesTheTargetAndTheLog)
{
  const tstring path = capture->Start(Stem(), "0B:1234:Bench", 1, 2);
  EXPECT_EQ(fs::path(aur::WideToUtf8(path)).parent_path(), folder);
  EXPECT_TRUE(fs::exists(aur::WideToUtf8(path)));
  EXPECT_EQ(capture->GetLogError(), static_cast<DWORD>(ERROR_SUCCESS));
  capture->Stop();
  ASSERT_EQ(state.reads, 1u);
  EXPECT_EQ(state.lastTarget.gateway, "0B:1234:Bench");
  EXPECT_EQ(state.lastTarget.bus, 1);
  EXPECT_EQ(state.lastTarget.rate, 2);
  EXPECT_EQ(state.lastTarget.client, L"busprobe") << "the program's file description";
  EXPECT_TRUE(FrameLines(path).empty());
}

// Of the three packets the first is dropped whole, the second loses its leading zero id and the
// third is kept as it is. That leaves batches of one and two messages and three lines in the file.
TEST_F(Capture, LeadingZeroIdentifiersAreDroppedUntilTheFirstRealFrame)
{
  const tstring path = capture->Start(Stem(), "gw", 0, 0);
  state.Feed({Record(0, 100), Record(0, 200)});
  state.Feed({Record(0, 300), Record(StandardIdWord(0x10), 400)});
  state.Feed({Record(0, 500), Record(StandardIdWord(0x11), 600)});
  // Waits for three although only two batches come out, as the dropped packet is counted too.
  ASSERT_TRUE(state.WaitDelivered(3, std::chrono::seconds(10)));
  capture->Stop();

  const auto got = Batches();
  ASSERT_EQ(got.size(), 2u) << "a packet of zero ids alone delivers nothing";
  ASSERT_EQ(got[0].size(), 1u);
  EXPECT_EQ(got[0][0].id, StandardIdWord(0x10));
  ASSERT_EQ(got[1].size(), 2u);
  EXPECT_EQ(got[1][0].id, 0u) << "a zero id after the first real frame is a frame";
  const auto lines = FrameLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("         0    Rx d"), std::string::npos) << lines[1];
}

TEST_F(Capture, TimesStartAtTheHostTimeSinceStartAndKeepTheDeviceSpacing)
{
  capture->Start(Stem(), "gw", 0, 0);
  host += 20000;
  state.Feed({Record(StandardIdWord(1), 1000000), Record(StandardIdWord(2), 1000250)});
  ASSERT_TRUE(state.WaitDelivered(1, std::chrono::seconds(10)));
  capture->Stop();
  const auto got = Batches();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 2u);
  EXPECT_EQ(got[0][0].time, 20000);
  // The first frame takes the host time since Start, and later ones add the device's spacing:
  // 20000 + (1000250 - 1000000) = 20250.
  EXPECT_EQ(got[0][1].time, 20250);

  // The next capture starts its times again.
  capture->Start(Stem(), "gw", 0, 0);
  host += 7;
  state.Feed({Record(StandardIdWord(3), 9)});
  // The count goes on from the first capture, so this capture's only packet is the second.
  ASSERT_TRUE(state.WaitDelivered(2, std::chrono::seconds(10)));
  capture->Stop();
  // The device's own time of 9 plays no part in a first frame; only the host's 7 since this Start
  // counts.
  EXPECT_EQ(Batches().back()[0].time, 7);
}

// Sends 200 packets of 50 records, with lengths running through 0 to 8. Each id is its record's
// number, so a lost or misplaced line shows up as a wrong id.
TEST_F(Capture, EveryFrameQueuedBeforeStopIsInTheFileWhenStopReturns)
{
  const tstring path = capture->Start(Stem(), "gw", 0, 0);
  uint32_t n = 0;
  for (int packet = 0; packet < 200; ++packet) {
    std::vector<can_msg> records;
    for (int i = 0; i < 50; ++i, ++n)
      records.push_back(
          Record(ExtendedIdWord(n), n * 10, static_cast<uint8_t>(n % 9), static_cast<uint8_t>(n)));
    state.Feed(std::move(records));
  }
  ASSERT_TRUE(state.WaitDelivered(200, std::chrono::seconds(20)));
  EXPECT_EQ(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));
  const auto lines = FrameLines(path);
  ASSERT_EQ(lines.size(), 10000u);
  for (uint32_t i = 0; i < 10000; i += 999) {
    char id[16];
    std::snprintf(id, sizeof id, "%08Xx", i);
    EXPECT_NE(lines[i].find(id), std::string::npos) << i << ": " << lines[i];
  }
}

TEST_F(Capture, StopAnswersAtOnceWhenTheSessionDoesNotEndAndNothingArrivesAfterIt)
{
  // A session still busy (a gateway gone while it closes) must not hold up the user.
  state.ignoreStop = true;
  const tstring path = capture->Start(Stem(), "gw", 0, 0);
  const auto start = Clock::now();
  capture->Stop();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
  // The read still runs; what it brings now reaches neither the owner nor the closed log.
  state.Feed({Record(StandardIdWord(1), 1)});
  // Counts what the fake handed to the engine, even if the engine then discards it. Without this
  // wait the checks below could pass merely because the packet had not come yet.
  ASSERT_TRUE(state.WaitDelivered(1, std::chrono::seconds(10)));
  EXPECT_TRUE(Batches().empty());
  EXPECT_TRUE(FrameLines(path).empty());
  // The next Start waits for that read, at most the bound, before it begins.
  const auto restart = Clock::now();
  const tstring next = capture->Start(Stem() + L"2", "gw", 0, 0);
  const auto took = Clock::now() - restart;
  // The old read ignores its stop, so Start has to use up its whole wait; the 50 ms allow for
  // timer inaccuracy.
  EXPECT_GE(took, CCapture::kStopWait - std::chrono::milliseconds(50));
  EXPECT_LT(took, CCapture::kStopWait + std::chrono::seconds(2));
  // Must be cleared before the Feed. Both reads take from the same queue, and an old read still
  // running now breaks off on its stop before it takes a packet, which leaves this one to the new
  // read.
  state.ignoreStop = false;
  state.Feed({Record(StandardIdWord(2), 2)});
  ASSERT_TRUE(state.WaitDelivered(2, std::chrono::seconds(10)));
  capture->Stop();
  EXPECT_EQ(1u, FrameLines(next).size()) << "the new capture gets what comes after its Start";
  EXPECT_EQ(1u, Batches().size());
}

// Counts the fake's default end message in an int whose address the test keeps in the window's
// user data. Other messages get the default handling.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_APP + 99) {
    ++*reinterpret_cast<int *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Capture, TheNextStartServesTheThreadsMessagesSoThatASessionNeedingItCanEnd)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = L"CaptureTestWindow";
  RegisterClassW(&wc);
  // A message-only window of this thread. A SendMessageW from the read's thread returns only once
  // this thread serves it, so a Start that merely blocked would hold up the very read it waits
  // for.
  HWND window =
      CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  int received = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
  state.sendOnEnd = window;

  for (const bool quitFirst : {false, true}) {
    SCOPED_TRACE(quitFirst ? "with a quit message queued" : "without a quit message");
    received = 0;
    capture->Start(Stem(), "gw", 0, 0);
    capture->Stop();
    // The read ends in the background; the next Start waits for it, serving its send.
    if (quitFirst)
      PostQuitMessage(3);
    const auto start = Clock::now();
    capture->Start(Stem(), "gw", 0, 0);
    EXPECT_LT(Clock::now() - start, CCapture::kStopWait) << "the session's send was served";
    EXPECT_EQ(received, 1);
    MSG msg;
    // PM_REMOVE takes the quit off the queue, so that the loop further down does not meet it.
    const bool queued = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(queued, quitFirst);
    if (quitFirst && queued) {
      EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT)) << "the quit is kept for the thread's own loop";
      EXPECT_EQ(msg.wParam, 3u);
    }
    // This capture's read ends while the thread serves its messages, as the UI's loop does.
    capture->Stop();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (received < 2 && Clock::now() < deadline) {
      // PeekMessageW calls the window procedure for sent messages by itself, even when it returns
      // false, so the counter can rise without a dispatch.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(received, 2);
  }
  DestroyWindow(window);
}

TEST_F(Capture, ALogThatCannotBeOpenedIsReportedAtStartAndTheCaptureStillRuns)
{
  fs::create_directories(folder);
  // A plain file stands where the log's folder would have to be, so the log cannot be created
  // there.
  std::ofstream(folder / "file") << "x";
  capture->Start(aur::Utf8ToWide((folder / "file" / "busprobe").string()), "gw", 0, 0);
  EXPECT_NE(capture->GetLogError(), static_cast<DWORD>(ERROR_SUCCESS));
  state.Feed({Record(StandardIdWord(1), 1)});
  ASSERT_TRUE(state.WaitDelivered(1, std::chrono::seconds(10)));
  EXPECT_NE(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Batches().size(), 1u) << "the owner still gets the frames";
  // A good capture afterwards reports no failure.
  capture->Start(Stem(), "gw", 0, 0);
  EXPECT_EQ(capture->Stop(), static_cast<DWORD>(ERROR_SUCCESS));
}

// In a child process whose files may not grow past 64 KiB: the write that hits the limit is
// reported by Stop, and the file keeps whole lines only.
void CaptureIntoASmallFileLimit(const fs::path &folder)
{
  // With the signal ignored, a write past the limit fails with an error instead of ending the
  // process.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{65536, 65536};
  setrlimit(RLIMIT_FSIZE, &limit);
  bptest::FakeSessionState state;
  CCapture capture(std::make_unique<bptest::CFakeSessions>(state));
  const tstring path = capture.Start(aur::Utf8ToWide((folder / "busprobe").string()), "gw", 0, 0);
  // Makes 2000 lines of eight data bytes each. At 33 bytes a line that is already 66000 bytes,
  // more than the limit of 65536.
  for (uint32_t packet = 0; packet < 40; ++packet) {
    std::vector<can_msg> records;
    for (uint32_t i = 0; i < 50; ++i)
      records.push_back(Record(StandardIdWord(i), packet * 1000 + i, 8));
    state.Feed(std::move(records));
  }
  state.WaitDelivered(40, std::chrono::seconds(20));
  const DWORD error = capture.Stop();
  const std::string bytes = aur::test::ReadFileBytes(aur::WideToUtf8(path));
  const bool whole = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  std::fprintf(stderr, "error %u size %zu whole %d\n", static_cast<unsigned>(error), bytes.size(), whole);
  // Leaves without running destructors. The exit code is 0 only if Stop gave the expected error,
  // the file ends in CR LF and its size is within the limit.
  std::_Exit(error == ERROR_FILE_TOO_LARGE && whole && bytes.size() <= 65536 ? 0 : 1);
}

TEST_F(Capture, AWriteFailureIsReportedByStop)
{
  // In this style the child starts the test program afresh and runs this test up to EXPECT_EXIT,
  // instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::create_directories(folder);
  EXPECT_EXIT(CaptureIntoASmallFileLimit(folder), testing::ExitedWithCode(0),
              "error 223 size [0-9]+ whole 1");
}

} // namespace
