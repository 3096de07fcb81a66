// The application frame with the toolkit's own rebar and status bar: the rebar on top, the
// status bar at the bottom and the client between them, on creation and on every size.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/bars/rebar.h"
#include "ui/bars/status_bar.h"
#include "ui/frames/dock_frame.h"
#include "ui/frames/tests/frames_host.h"

#include <gtest/gtest.h>

namespace {

using frames_test::TestPane;

RECT RectIn(HWND parent, HWND child)
{
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
  return rect;
}

TEST(AppFrameWithBars, RebarOnTopStatusBarBelowAndTheClientBetween)
{
  auto *frame = new CAurAppDockFrame;
  frame->SetText(L"Bars");
  auto *rebar = new CAurReBar;
  auto *status = new CAurStatusBar;
  frame->SetReBar(rebar);
  frame->SetStatusBar(status);
  auto *content = new TestPane(100, 100);
  frame->SetContent(content);
  ASSERT_TRUE(frame->Create(nullptr));
  ::SetWindowPos(frame->GetHwnd(), nullptr, 0, 0, 600, 400, SWP_NOZORDER);
  frame->Show(SW_SHOW);
  auto *menu = new TestPane(200, 22, RGB(230, 230, 250));
  rebar->AddBand("mainmenu")->SetChild(menu);
  status->AddPane("status")->SetText(L"Ready");
  frame->UpdateLayout();
  aur::testing::PumpUntilIdle(2000);

  const HWND hwnd = frame->GetHwnd();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const RECT top = RectIn(hwnd, rebar->GetHwnd());
  const RECT bottom = RectIn(hwnd, status->GetHwnd());
  const RECT middle = RectIn(hwnd, frame->GetClient()->GetHwnd());
  EXPECT_EQ(0, top.top);
  EXPECT_GT(top.bottom, 0) << "the rebar sized itself to its band";
  EXPECT_EQ(client.right, top.right);
  EXPECT_EQ(client.bottom, bottom.bottom);
  EXPECT_GT(bottom.bottom, bottom.top);
  EXPECT_EQ(top.bottom, middle.top);
  EXPECT_EQ(bottom.top, middle.bottom);

  ::SetWindowPos(hwnd, nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOMOVE);
  aur::testing::PumpUntilIdle(2000);
  ::GetClientRect(hwnd, &client);
  EXPECT_EQ(client.bottom, RectIn(hwnd, status->GetHwnd()).bottom);
  EXPECT_EQ(client.right, RectIn(hwnd, rebar->GetHwnd()).right);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(hwnd, aur::testing::ArtifactPath("app_frame_bars")));

  rebar->AddBand("mainmenu")->SetChild(nullptr);
  frame->Destroy();
  delete menu;
  delete content;
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

} // namespace
