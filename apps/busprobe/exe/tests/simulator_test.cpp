// The main frame capturing from the gateway simulator, a process of its own on loopback: the
// panes while the bus is quiet after the frames, and the simulator killed in the middle of a
// capture (the user interface keeps answering, Stop and close come back, the log keeps what
// arrived).
#include "apps/busprobe/core/can_text.h"
#include "apps/busprobe/core/msg_stream_sessions.h"
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "asc_readers.h"
#include "frame_under_test.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/message_pump.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/sim_process.h"

#include <atomic>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using BP::exe::CMainFrame;
using BP::exe::CMainView;
using BP::exe::CSession;
using Clock = std::chrono::steady_clock;

class Simulated : public testing::Test
{
protected:
  void SetUp() override
  {
    std::string problem;
    ASSERT_TRUE(m_sim.Start(aur::test::GatewaySimPath(), {"--canif", "2", "::1"}, problem)) << problem;
    aur::test::GatewayTarget target;
    target.address[15] = 1;
    target.port = m_sim.Port();
    auto locator = [target](const cstring &gateway) {
      return aur::test::MakeFixedLocation(target, gateway,
                                          {"txtvers=1", "hw=0x0B000001", "canif=2", "cankbaud=250",
                                           "gw_set=256", "gw_examine=256", "gw_overlap=1"});
    };
    bptest::CFrameUnderTest made(std::make_unique<aur::CAN::CMsgStreamSessions>(std::move(locator)));
    m_session = made.session;
    m_view = made.view;
    m_frame = std::move(made.frame);
    ASSERT_TRUE(m_frame->Create(nullptr));
    aur::testing::PumpUntilIdle(2000);
  }

  void TearDown() override
  {
    if (m_frame && ::IsWindow(m_frame->GetHwnd())) {
      if (m_session) {
        m_session->Stop();
        m_session->Clear();
      }
      ::SendMessageW(m_frame->GetHwnd(), WM_CLOSE, 0, 0);
    }
    m_frame.reset();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  std::wstring Pane(const char *name) { return m_frame->GetStatus()->AddPane(name)->GetText(); }

  // As the view does once the capture-start dialog ended with OK on bus 2 at 250 Kbps.
  void StartCapture()
  {
    m_session->Clear();
    m_session->Start("0B:1234:Workshop", 1, 2);
    m_view->UpdateButtons();
  }

  // Saves the stopped capture, answering the result box; the frames python-can reads back.
  aur::test::ReaderResult SaveAndRead()
  {
    const auto target = m_temp.Path() / "saved.asc";
    std::thread answerer([] {
      if (HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Save"), 20000))
        aur::testing::AnswerMessageBox(box, IDOK);
    });
    const bool saved = m_session->SaveTo(target.wstring());
    answerer.join();
    EXPECT_TRUE(saved);
    return aur::test::ReadWithPythonCan(target.string());
  }

  // Every frame of the log is the simulator's next numbered frame, from 0 on.
  static void ExpectNumberedFromZero(const aur::test::ReaderResult &read)
  {
    for (uint32_t n = 0; n < read.frames.size(); ++n) {
      const aur::test::SimFrame want = aur::test::CSimCanBus::Numbered(n);
      ASSERT_EQ(read.frames[n].data, std::vector<uint8_t>(want.data, want.data + want.length))
          << "frame " << n;
    }
  }

  bptest::CScratchTempDir m_temp{"busprobe_sim"};
  aur::test::CSimulatorProcess m_sim;
  CSession *m_session = nullptr;
  CMainView *m_view = nullptr;
  std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(Simulated, AQuietBusAfterTheFramesLeavesTheCountInTheStatusPane)
{
  StartCapture();
  EXPECT_EQ(L"Capturing Hesk #1234 Workshop CAN Bus 2 @ 250 Kbps", Pane("gw")) << "the display name";
  ASSERT_EQ("ok", m_sim.Command("produce 300 9000"));
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return m_view->GetShownCount() == 300; }, 20000))
      << m_view->GetShownCount();
  EXPECT_EQ(L"300 messages", Pane("status"));

  // Longer than the stream's answer deadline several times over.
  aur::testing::PumpFor(2500);
  EXPECT_EQ(L"300 messages", Pane("status")) << "a quiet bus is no failure";
  EXPECT_TRUE(m_session->IsCapturing());

  m_view->OnStopClicked(CWin32Args(nullptr));
  EXPECT_EQ(L"Captured 300 messages", Pane("gw"));
  const auto read = SaveAndRead();
  ASSERT_TRUE(read.ran) << read.problem;
  EXPECT_EQ(300u, read.frames.size());
  ExpectNumberedFromZero(read);
}

TEST_F(Simulated, TheSimulatorKilledMidCaptureEndsWithTheSessionsTextsAndNothingHangs)
{
  StartCapture();
  ASSERT_EQ("ok", m_sim.Command("produce 1000000 9000"));
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return m_view->GetShownCount() >= 500; }, 20000));

  // Another thread keeps asking the window for an answer while the gateway is gone. The bound
  // tells a window that stopped answering from a slow one (sanitizer builds paint slowly); how
  // fast it answers is the benchmark's to measure.
  std::atomic<bool> asking{true}, finished{false};
  std::atomic<int> unanswered{0}, answered{0};
  const HWND hwnd = m_frame->GetHwnd();
  std::thread asker([&] {
    while (asking) {
      DWORD_PTR result = 0;
      if (::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 15000, &result))
        ++answered;
      else
        ++unanswered;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    finished = true;
  });

  // Some answers before the gateway goes, so that "throughout" covers a stretch of the capture.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return answered.load() >= 5; }, 20000));
  m_sim.Kill();
  std::wstring failure;
  const bool told = aur::testing::PumpUntil(
      [&] {
        failure = Pane("status");
        return failure.rfind(L"Communications failed: ", 0) == 0;
      },
      20000);
  EXPECT_TRUE(told) << "the status pane shows the session's text, not only the count: "
                    << aur::WideToUtf8String(failure);
  const uint32_t shown = m_view->GetShownCount();

  const auto before = Clock::now();
  m_view->OnStopClicked(CWin32Args(nullptr));
  const auto stopping = Clock::now() - before;
  asking = false;
  // The last question may have come while Stop was finishing: this thread answers it before
  // it waits for the asker, which would otherwise wait for this thread in turn.
  EXPECT_TRUE(aur::testing::PumpUntil([&] { return finished.load(); }, 20000));
  asker.join();
  EXPECT_LT(stopping, aur::CAN::CCapture::kStopWait + std::chrono::seconds(2)) << "Stop came back";
  EXPECT_EQ(0, unanswered.load()) << "the window answered another thread throughout";
  EXPECT_GE(answered.load(), 5);
  EXPECT_FALSE(m_session->IsCapturing());
  const auto read = SaveAndRead();
  ASSERT_TRUE(read.ran) << read.problem;
  const auto logged = static_cast<uint32_t>(read.frames.size());
  EXPECT_GE(logged, shown);
  ExpectNumberedFromZero(read);
  // The batches posted before the stop reach the list afterwards: it ends with what the log holds.
  EXPECT_TRUE(aur::testing::PumpUntil([&] { return m_view->GetShownCount() == logged; }, 10000))
      << m_view->GetShownCount() << " listed, " << logged << " logged";
  const std::wstring captured = Pane("gw");
  EXPECT_EQ(0u, captured.rfind(L"Captured ", 0)) << aur::WideToUtf8String(captured);
  EXPECT_LE(std::wcstoul(captured.c_str() + 9, nullptr, 10), logged) << "counted at the stop";

  // Saved: the close asks nothing and ends the loop.
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(hwnd));
  m_session = nullptr;
}

// A burst faster than any message queue holds: the count in the status pane runs while the
// frames still arrive, the window keeps answering, and the list ends with every frame the log
// holds, one for one.
TEST_F(Simulated, ABurstReachesTheListWholeAndTheCountRunsMeanwhile)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // A sanitized session thread cannot drain the socket at the full rate: the gateway's datagrams
  // would be lost before busprobe sees them.
  constexpr uint32_t kFrames = 30000, kRate = 20000;
#else
  constexpr uint32_t kFrames = 150000, kRate = 200000;
#endif
  StartCapture();
  ASSERT_EQ("ok", m_sim.Command("produce " + std::to_string(kFrames) + " " + std::to_string(kRate)));
  uint32_t running = 0;
  ASSERT_TRUE(aur::testing::PumpUntil(
      [&] {
        running = static_cast<uint32_t>(std::wcstoul(Pane("status").c_str(), nullptr, 10));
        return running >= 1000;
      },
      20000))
      << aur::WideToUtf8String(Pane("status"));
  EXPECT_LT(running, kFrames) << "the count was shown while frames arrived";
  EXPECT_EQ(running, m_view->GetShownCount());
  DWORD_PTR result = 0;
  EXPECT_TRUE(::SendMessageTimeoutW(m_frame->GetHwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 15000, &result))
      << "the window answers during the burst";
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return m_view->GetShownCount() == kFrames; }, 60000))
      << m_view->GetShownCount();
  EXPECT_EQ(std::to_wstring(kFrames) + L" messages", Pane("status"));
  EXPECT_EQ(static_cast<LRESULT>(kFrames),
            ::SendMessageW(m_view->GetList()->GetHwnd(), LVM_GETITEMCOUNT, 0, 0));
  m_view->OnStopClicked(CWin32Args(nullptr));
  EXPECT_EQ(L"Captured " + std::to_wstring(kFrames) + L" messages", Pane("gw"));
  const auto read = SaveAndRead();
  ASSERT_TRUE(read.ran) << read.problem;
  EXPECT_EQ(kFrames, read.frames.size());
  ExpectNumberedFromZero(read);
  aur::tstring text;
  ASSERT_TRUE(m_view->GetList()->GetItemText(kFrames - 1, 3, text));
  const aur::test::SimFrame last = aur::test::CSimCanBus::Numbered(kFrames - 1);
  EXPECT_EQ(aur::CAN::FormatData(last.length, last.data, L' '), text) << "the last row is the last frame";
}

} // namespace
