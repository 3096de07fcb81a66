// The application frame under an X server of the test's own, driven by real pointer input
// (xdotool): a docked pane dragged out to float and docked back on another side, a splitter bar
// dragged, and the dock layout saved, the frame made again and the same layout restored.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/frames/dock_frame.h"
#include "ui/frames/dock_window.h"
#include "ui/frames/splitter.h"
#include "ui/frames/tab_control.h"
#include "ui/frames/tests/dock_state_store.h"
#include "ui/frames/tests/dock_x11_fixture.h"
#include "ui/frames/tests/frames_host.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace aur::platform;
using frames_test::MapStore;
using frames_test::TestPane;
using Clock = std::chrono::steady_clock;

// The frame, its content (a splitter with a tab control beside a plain pane) and two panes.
struct Layout
{
  CAurAppDockFrame *frame = nullptr;
  CAurVSplitterPanel *content = nullptr;
  IAurDockWindow *messages = nullptr;
  IAurDockWindow *filters = nullptr;
  TestPane *messagesView = nullptr;
  TestPane *filtersView = nullptr;

  void Build()
  {
    frame = new CAurAppDockFrame;
    frame->SetText(L"Capture");
    content = new CAurVSplitterPanel;
    content->SetVisible(true);
    auto *tabs = new CAurTabControl;
    tabs->SetColumn(0);
    tabs->SetVisible(true);
    for (const wchar_t *name : {L"Trace", L"Statistics"}) {
      auto *page = new TestPane(120, 80, RGB(255, 255, 255));
      page->SetText(name);
      tabs->AddChild(page);
    }
    content->AddChild(tabs);
    auto *right = new TestPane(80, 80, RGB(235, 240, 250));
    right->SetColumn(1);
    content->AddChild(right);
    frame->SetContent(content);
    ASSERT_TRUE(frame->Create(nullptr));
    ::SetWindowPos(frame->GetHwnd(), nullptr, 40, 40, 800, 560, SWP_NOZORDER);
    frame->Show(SW_SHOW);
    ASSERT_TRUE(frame->CreateDockWindow(L"Messages", &messages));
    ASSERT_TRUE(frame->CreateDockWindow(L"Filters", &filters));
    messagesView = new TestPane(60, 60, RGB(255, 250, 230));
    messagesView->SetText(L"Messages");
    filtersView = new TestPane(60, 60, RGB(230, 255, 230));
    filtersView->SetText(L"Filters");
    messages->SetContent(messagesView);
    filters->SetContent(filtersView);
  }
  void Tear()
  {
    if (messages)
      messages->Release();
    if (filters)
      filters->Release();
    messages = filters = nullptr;
    if (frame)
      frame->Destroy();
    frame = nullptr;
    delete content;
    content = nullptr;
    delete messagesView;
    delete filtersView;
    messagesView = filtersView = nullptr;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
};

class DockFrameX11Test : public frames_test::DockX11Fixture
{
protected:
  void TearDown() override
  {
    m_layout.Tear();
    DockX11Fixture::TearDown();
  }

  static POINT CaptionPoint(HWND pane)
  {
    RECT rect{};
    ::GetWindowRect(pane, &rect);
    const int caption = ::GetSystemMetrics(SM_CYSMCAPTION);
    return POINT{(rect.left + rect.right) / 2 - 20,
                 rect.top + ::GetSystemMetrics(SM_CYFRAME) / 2 + caption / 2 + 1};
  }

  Layout m_layout;
};

TEST_F(DockFrameX11Test, PanesDragOutToFloatDockBackAndTheLayoutIsRestored)
{
  m_layout.Build();
  ASSERT_FALSE(HasFatalFailure());
  Layout &l = m_layout;
  // The first layout as a program would set it up: stored state, then applied.
  l.messages->SetWidth(180);
  l.messages->SetDockedState(aur::frames::kDockLeft, false, true);
  l.messages->ApplyState();
  // Beside the frame, so that it covers nothing the test drags.
  l.filters->SetFloatingState(850, 300, 160, 160);
  l.filters->SetVisible(true);
  l.filters->ApplyState();
  ASSERT_TRUE(WaitUntil([&] { return m_presenter->XWindowOf(l.frame->GetHwnd()) != 0; }));
  ASSERT_TRUE(l.messages->IsDocked());
  ASSERT_TRUE(l.filters->IsFloating());
  EXPECT_NE(0u, m_presenter->XWindowOf(l.filters->GetHwnd())) << "a floating pane is an X window of its own";
  EXPECT_TRUE(
      aur::testing::CaptureWindowToPng(l.frame->GetHwnd(), aur::testing::ArtifactPath("app_frame_docked")));
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(l.filters->GetHwnd(),
                                               aur::testing::ArtifactPath("app_frame_floating_pane")));

  // The docked pane's caption dragged into the middle of the screen: it floats there.
  Drag(CaptionPoint(l.messages->GetHwnd()), POINT{420, 380});
  ASSERT_TRUE(WaitUntil([&] { return !l.messages->IsDocked(); }));
  EXPECT_TRUE(l.messages->IsFloating());
  EXPECT_NE(0u, m_presenter->XWindowOf(l.messages->GetHwnd()));
  RECT rect{};
  ::GetWindowRect(l.messages->GetHwnd(), &rect);
  EXPECT_TRUE(rect.left < 420 && 420 < rect.right && rect.top < 380 && 380 < rect.bottom)
      << "the pane follows the mouse";

  // Dragged to the frame's right edge: it docks on the right.
  RECT frameClient{};
  ::GetClientRect(l.frame->GetHwnd(), &frameClient);
  POINT rightEdge{frameClient.right - 10, (frameClient.top + frameClient.bottom) / 2};
  ::ClientToScreen(l.frame->GetHwnd(), &rightEdge);
  Drag(CaptionPoint(l.messages->GetHwnd()), rightEdge);
  ASSERT_TRUE(WaitUntil([&] { return l.messages->IsDocked(); }));
  int side = -1;
  ASSERT_TRUE(l.frame->GetDockFrameImpl()->GetDockLayout().Find(l.messages->GetHwnd(), &side, nullptr));
  EXPECT_EQ(aur::frames::kDockRight, side);

  // The content's splitter bar dragged 60 pixels to the right.
  CAurSplitter &splitter = *l.content;
  const int before = splitter.GetBarPosition();
  POINT bar{before + 1, 100};
  ::ClientToScreen(splitter.GetHwnd(), &bar);
  Drag(bar, POINT{bar.x + 60, bar.y});
  EXPECT_EQ(before + 60, splitter.GetBarPosition());

  // The dock site's splitter dragged 40 pixels to the left widens the docked pane.
  const RECT siteSplitter =
      l.frame->GetDockFrameImpl()->GetDockLayout().GetSplitterRect(aur::frames::kDockRight);
  ASSERT_FALSE(::IsRectEmpty(&siteSplitter));
  ::GetWindowRect(l.messages->GetHwnd(), &rect);
  const int width = rect.right - rect.left;
  POINT grip{(siteSplitter.left + siteSplitter.right) / 2, (siteSplitter.top + siteSplitter.bottom) / 2};
  ::ClientToScreen(l.frame->GetHwnd(), &grip);
  Drag(grip, POINT{grip.x - 40, grip.y});
  ::GetWindowRect(l.messages->GetHwnd(), &rect);
  EXPECT_EQ(width + 40, rect.right - rect.left);
  EXPECT_TRUE(
      aur::testing::CaptureWindowToPng(l.frame->GetHwnd(), aur::testing::ArtifactPath("app_frame_redocked")));

  // Save both panes, make everything again, restore.
  MapStore messagesState, filtersState;
  l.messages->CaptureState();
  l.messages->SaveDockState(&messagesState);
  l.filters->CaptureState();
  l.filters->SaveDockState(&filtersState);
  ::GetWindowRect(l.messages->GetHwnd(), &rect);
  const int dockedWidth = rect.right - rect.left;
  RECT floatingBefore{};
  ::GetWindowRect(l.filters->GetHwnd(), &floatingBefore);
  EXPECT_EQ(aur::frames::kDockRight, messagesState.ints["DockSide"]);
  EXPECT_EQ(dockedWidth, messagesState.ints["Width"]);
  EXPECT_EQ(floatingBefore, filtersState.rects["Position"]);
  l.Tear();
  Settle();

  l.Build();
  ASSERT_FALSE(HasFatalFailure());
  for (auto [dock, state] : {std::pair{l.messages, &messagesState}, std::pair{l.filters, &filtersState}}) {
    dock->LockState();
    EXPECT_TRUE(dock->LoadDockState(state));
    dock->ApplyState();
  }
  ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(l.filters->GetHwnd()) != FALSE; }));
  EXPECT_TRUE(l.messages->IsDocked());
  ASSERT_TRUE(l.frame->GetDockFrameImpl()->GetDockLayout().Find(l.messages->GetHwnd(), &side, nullptr));
  EXPECT_EQ(aur::frames::kDockRight, side);
  ::GetWindowRect(l.messages->GetHwnd(), &rect);
  EXPECT_EQ(dockedWidth, rect.right - rect.left);
  EXPECT_TRUE(l.filters->IsFloating());
  RECT floatingAfter{};
  ::GetWindowRect(l.filters->GetHwnd(), &floatingAfter);
  EXPECT_EQ(floatingBefore, floatingAfter);
}

} // namespace
