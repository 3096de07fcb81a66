// The application frame driven as a user does, through the window system's own input: Alt
// with a button's letter clicks the button of the frame's content (the frame is no dialog),
// and a press on the status bar's size grip sizes the frame by its bottom-right corner.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/bars/status_bar.h"
#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/core/event.h"
#include "ui/core/panel.h"
#include "ui/frames/dock_frame.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace aur::testing;

class AppFrameInput : public ::testing::Test
{
protected:
  void SetUp() override
  {
    frame = new CAurAppDockFrame;
    frame->SetText(L"Input");
    status = new CAurStatusBar;
    frame->SetStatusBar(status);
    content = new CAurPanel;
    edit = new CAurEdit;
    edit->SetPreferredWidth(120);
    content->AddChild(edit);
    connect = new CAurButton;
    connect->GetTextResource().SetText(L"&Connect");
    connect->SetColumn(1);
    connect->ClickEvent.Add(aur::MakeEventHandler(this, &AppFrameInput::OnConnect));
    content->AddChild(connect);
    frame->SetContent(content);
    ASSERT_TRUE(frame->Create(nullptr));
    ::SetWindowPos(frame->GetHwnd(), nullptr, 100, 100, 420, 260, SWP_NOZORDER);
    frame->Show(SW_SHOW);
    status->AddPane("status")->SetText(L"Ready");
    frame->UpdateLayout();
    Pump([] { return false; }, 300);
  }
  void TearDown() override
  {
    frame->Destroy();
    // The content is the caller's: the frame does not delete it.
    delete content;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  void OnConnect(const CWin32Args &) { ++clicks; }

  // The program's loop: the frame's filter sees each message first.
  bool Pump(const std::function<bool()> &done, int limitMs = 5000)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!frame->PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageW(&msg);
        }
      }
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  CAurAppDockFrame *frame = nullptr;
  CAurStatusBar *status = nullptr;
  CAurPanel *content = nullptr;
  CAurEdit *edit = nullptr;
  CAurButton *connect = nullptr;
  int clicks = 0;
};

TEST_F(AppFrameInput, AltWithAButtonsLetterClicksItFromAnEdit)
{
  ::SetFocus(edit->GetHwnd());
  PressKey('C', {VK_MENU});
  EXPECT_TRUE(Pump([&] { return clicks == 1; }));
  // A letter no control has changes nothing there.
  PressKey('Q', {VK_MENU});
  Pump([] { return false; }, 200);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(CaptureWindowToPng(frame->GetHwnd(), ArtifactPath("app_frame_mnemonic")));
}

TEST_F(AppFrameInput, DraggingTheStatusBarGripSizesTheFrame)
{
  HWND bar = status->GetHwnd();
  ASSERT_TRUE(::GetWindowLongW(bar, GWL_STYLE) & SBARS_SIZEGRIP);
  RECT grip{};
  ::GetWindowRect(bar, &grip);
  const POINT from{grip.right - 4, grip.bottom - 4};
  ASSERT_EQ(::SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y)), HTBOTTOMRIGHT);
  RECT before{};
  ::GetWindowRect(frame->GetHwnd(), &before);
  MoveMouseTo(from);
  PressMouse(MouseButton::Left, from);
  const POINT to{from.x + 60, from.y + 40};
  MoveMouseTo(POINT{from.x + 30, from.y + 20});
  MoveMouseTo(to);
  ReleaseMouse(MouseButton::Left, to);
  RECT after{};
  EXPECT_TRUE(Pump([&] {
    ::GetWindowRect(frame->GetHwnd(), &after);
    return after.right - after.left == before.right - before.left + 60;
  }));
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 40);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_TRUE(CaptureWindowToPng(frame->GetHwnd(), ArtifactPath("app_frame_grip_sized")));
}

} // namespace
