// The main frame on an X desktop of the test's own: where and how big the X window opens, on a
// wide screen and on one narrower than the frame, and the Tab order through real key presses.
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "fake_sessions.h"
#include "frame_under_test.h"
#include "framework/text.h"
#include "platform/testing/x11/x11_desktop_test.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using BP::exe::CMainFrame;
using BP::exe::CMainView;
using BP::exe::CSession;

class FrameOnX : public aur::testing::CX11DesktopTest
{
protected:
  explicit FrameOnX(std::string screen = "1024x768x24") : CX11DesktopTest(std::move(screen)) {}

  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    m_temp = std::make_unique<bptest::CScratchTempDir>("busprobe_x11");
    bptest::CFrameUnderTest made(std::make_unique<bptest::CFakeSessions>(m_state));
    m_session = made.session;
    m_view = made.view;
    m_frame = std::move(made.frame);
    ASSERT_TRUE(m_frame->Create(nullptr));
    ASSERT_TRUE(RunUntil([&] { return m_presenter->XWindowOf(m_frame->GetHwnd()) != 0; }));
  }

  void TearDown() override
  {
    if (m_frame && ::IsWindow(m_frame->GetHwnd()) && m_session && !m_session->IsModified())
      ::SendMessageW(m_frame->GetHwnd(), WM_CLOSE, 0, 0);
    m_frame.reset();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    CX11DesktopTest::TearDown();
    m_temp.reset();
  }

  // As the program's loop does: the frame's filter sees each message first (its accelerators).
  bool PreTranslate(MSG &msg) override { return m_frame && m_frame->PreTranslateMessage(&msg); }

  // The X window's rectangle on the root window, as another client sees it.
  RECT XGeometry()
  {
    const ::Window xid = m_presenter->XWindowOf(m_frame->GetHwnd());
    ::Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XSync(m_viewer, False);
    if (!XGetGeometry(m_viewer, xid, &root, &x, &y, &width, &height, &border, &depth))
      return RECT{};
    XTranslateCoordinates(m_viewer, xid, root, 0, 0, &rootX, &rootY, &child);
    return RECT{rootX, rootY, rootX + static_cast<LONG>(width), rootY + static_cast<LONG>(height)};
  }

  bool GeometryIs(const RECT &expected)
  {
    return RunUntil(
        [&] {
          const RECT r = XGeometry();
          return ::EqualRect(&r, &expected) != FALSE;
        },
        std::chrono::seconds(5));
  }

  std::unique_ptr<bptest::CScratchTempDir> m_temp;
  bptest::FakeSessionState m_state;
  CSession *m_session = nullptr;
  CMainView *m_view = nullptr;
  std::unique_ptr<CMainFrame> m_frame;
};

std::string Describe(const RECT &r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

TEST_F(FrameOnX, OpensAt620By400CentredInTheWorkArea)
{
  const RECT expected{202, 184, 822, 584};
  EXPECT_TRUE(GeometryIs(expected)) << Describe(XGeometry());
  RECT window{};
  ::GetWindowRect(m_frame->GetHwnd(), &window);
  EXPECT_TRUE(::EqualRect(&window, &expected)) << Describe(window);
  EXPECT_FALSE(::IsZoomed(m_frame->GetHwnd()));

  // The frame can still be made smaller than that, down to where the view fits.
  MINMAXINFO info{};
  ::SendMessageW(m_frame->GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_LE(info.ptMinTrackSize.x, 620);
  EXPECT_LE(info.ptMinTrackSize.y, 400);
  const SIZE desired = m_view->GetLayoutItem()->GetDesiredSize();
  EXPECT_GT(info.ptMinTrackSize.x, desired.cx) << "the view's own width is kept";
  EXPECT_GT(info.ptMinTrackSize.y, desired.cy);
  ::SetWindowPos(m_frame->GetHwnd(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  ::GetWindowRect(m_frame->GetHwnd(), &window);
  EXPECT_EQ(info.ptMinTrackSize.x, window.right - window.left) << "no narrower than the minimum";
  EXPECT_EQ(info.ptMinTrackSize.y, window.bottom - window.top);
}

class FrameOnNarrowX : public FrameOnX
{
protected:
  // Narrower and lower than the frame, and than the view's own minimum.
  FrameOnNarrowX() : FrameOnX("520x300x24") {}
};

TEST_F(FrameOnNarrowX, StartsAtTheLeftEdgeClippedToTheArea)
{
  // The area is smaller than the frame both ways: the window takes all of it, and no more.
  const RECT expected{0, 0, 520, 300};
  EXPECT_TRUE(GeometryIs(expected)) << Describe(XGeometry());
}

class FrameOnNarrowTallX : public FrameOnX
{
protected:
  FrameOnNarrowTallX() : FrameOnX("600x800x24") {}
};

TEST_F(FrameOnNarrowTallX, StartsAtTheLeftEdgeCentredUpAndDown)
{
  const RECT expected{0, 200, 600, 600};
  EXPECT_TRUE(GeometryIs(expected)) << Describe(XGeometry());
}

can_msg Record(uint32_t n)
{
  can_msg r{};
  r.id = aur::gw::StandardIdWord(0x100 + n);
  r.length = 1;
  r.data[0] = static_cast<uint8_t>(n);
  r.timestamp = 1000 * (n + 1);
  return r;
}

TEST_F(FrameOnX, TabAndShiftTabWalkTheEnabledButtons)
{
  ::SetForegroundWindow(m_frame->GetHwnd());
  ASSERT_TRUE(RunUntil([&] { return HasXFocus(m_frame->GetHwnd()); }))
      << "X never gave the frame the keyboard";

  // A stopped capture with messages: Start, Save and Email are enabled, Stop and Pause not.
  m_session->Clear();
  m_session->Start("0B:1234:Workshop", 1, 2);
  m_view->UpdateButtons();
  m_state.Feed({Record(0), Record(1)});
  ASSERT_TRUE(RunUntil([&] { return m_view->GetShownCount() == 2; }));
  m_view->OnStopClicked(CWin32Args(nullptr));
  ASSERT_TRUE(RunUntil([&] { return ::GetFocus() == m_view->GetSaveButton()->GetHwnd(); }))
      << "a stop with messages focuses Save";

  const struct
  {
    const char *key;
    CAurButton *then;
  } steps[] = {
      {"Tab", m_view->GetEmailButton()},       {"Tab", m_view->GetStartButton()},
      {"Tab", m_view->GetSaveButton()},        {"shift+Tab", m_view->GetStartButton()},
      {"shift+Tab", m_view->GetEmailButton()},
  };
  for (const auto &step : steps) {
    ASSERT_TRUE(Keys({step.key}));
    EXPECT_TRUE(RunUntil([&] { return ::GetFocus() == step.then->GetHwnd(); }, std::chrono::seconds(5)))
        << step.key << " should reach " << aur::WideToUtf8String(step.then->GetTextResource().GetText());
  }
  EXPECT_TRUE(CapturePng(m_frame->GetHwnd(), "busprobe_frame_stopped"));
}

} // namespace
