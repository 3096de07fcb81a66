// The progress bar and the track bar: their sizes and places in a layout cell, the native
// defaults, positions, the track bar's scroll events and its text colour.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/tests/host.h"
#include "ui/controls/track_bar.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using ui_controls_test::Host;

// Measures the bar without a window first, then puts it in a host and talks to the native control
// by messages, so the defaults checked are those of the real window.
TEST(ProgressBar, SizeDefaultsAndPosition)
{
  auto *bar = new CAurProgressBar;
  bar->Measure();
  EXPECT_EQ(bar->GetDesiredSize().cx, 80);
  EXPECT_EQ(bar->GetDesiredSize().cy, ::GetSystemMetrics(SM_CYHSCROLL));
  EXPECT_EQ(bar->GetStyle() & ~WS_VISIBLE, static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS));
  EXPECT_FALSE(bar->IsTabStop());
  EXPECT_EQ(bar->SetPos(40), 0) << "no window, no effect";
  Host host;
  host.Add(bar, 10, 10, 200, 16);
  EXPECT_EQ(::SendMessageW(bar->GetHwnd(), PBM_GETPOS, 0, 0), 0);
  // FALSE asks for the high limit of the range, so 100 is its upper end.
  EXPECT_EQ(::SendMessageW(bar->GetHwnd(), PBM_GETRANGE, FALSE, 0), 100) << "the native default range";
  ::SendMessageW(bar->GetHwnd(), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ::SendMessageW(bar->GetHwnd(), PBM_SETPOS, 60, 0);
  EXPECT_EQ(::SendMessageW(bar->GetHwnd(), PBM_GETPOS, 0, 0), 60);
  ::SendMessageW(bar->GetHwnd(), PBM_SETPOS, 160, 0);
  EXPECT_EQ(::SendMessageW(bar->GetHwnd(), PBM_GETPOS, 0, 0), 100) << "clamped to the range";
}

// Keeps what the Scroll event carried, in order of arrival: the scroll code from the low word of
// value1, and value2, which the test compares with the track bar's handle.
struct ScrollRecorder
{
  std::vector<int> codes;
  std::vector<uint32_t> windows;
  void On(const CWin32Args &args)
  {
    codes.push_back(static_cast<int>(LOWORD(args.value1)));
    windows.push_back(args.value2);
  }
};

TEST(TrackBar, SitsAtTheLeftCentredAndRaisesScroll)
{
  auto *track = new CAurTrackBar;
  EXPECT_EQ(track->GetStyle() & ~WS_VISIBLE, 0x44010001u);
  int value = 0;
  ASSERT_TRUE(track->GetIntProperty(3, &value));
  EXPECT_EQ(value, 2);
  track->Measure();
  EXPECT_EQ(track->GetDesiredSize().cx, 120);
  EXPECT_EQ(track->GetDesiredSize().cy, 16);

  // The track bar shares a row with a neighbour 100 pixels high, so its cell is much higher than
  // its own 16 pixels and the vertical placement shows.
  Host host(300, 100);
  host.panel->AddChild(track);
  auto *tall = new CAurProgressBar; // makes the row 100 pixels high
  tall->SetPreferredHeight(100);
  tall->SetColumn(1);
  host.panel->AddChild(tall);
  host.panel->PerformLayout();
  // The window rectangle comes in screen coordinates and is mapped to the panel's, so that left 0
  // and top 42 can be compared with the cell.
  RECT rect{};
  ::GetWindowRect(track->GetHwnd(), &rect);
  ::MapWindowPoints(nullptr, host.panel->GetHwnd(), reinterpret_cast<POINT *>(&rect), 2);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right - rect.left, 120);
  EXPECT_EQ(rect.bottom - rect.top, 16);
  EXPECT_EQ(rect.top, (100 - 16) / 2) << "centred vertically in its cell";
  track->Arrange(RECT{10, 10, 210, 40}, 0);

  ::SendMessageW(track->GetHwnd(), TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  // The range is now 0 to 10, so one arrow key moves from 0 to 1 and End goes to 10.
  ScrollRecorder recorder;
  track->Scroll.Add(aur::MakeEventHandler(&recorder, &ScrollRecorder::On));
  ::SetFocus(track->GetHwnd());
  aur::testing::PressKey(VK_RIGHT);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(::SendMessageW(track->GetHwnd(), TBM_GETPOS, 0, 0), 1);
  // One key press yields two notifications: the step when the key goes down and TB_ENDTRACK when
  // it comes up.
  EXPECT_EQ(recorder.codes, (std::vector<int>{TB_LINEDOWN, TB_ENDTRACK}));
  // The event argument holds 32 bits, so the handle is narrowed the same way before the
  // comparison.
  const auto window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(track->GetHwnd()));
  EXPECT_EQ(recorder.windows, (std::vector<uint32_t>{window, window})) << "the notification's lParam";
  // Clearing the codes leaves those of the End key alone for the next check.
  recorder.codes.clear();
  aur::testing::PressKey(VK_END);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(::SendMessageW(track->GetHwnd(), TBM_GETPOS, 0, 0), 10);
  EXPECT_EQ(recorder.codes, (std::vector<int>{TB_BOTTOM, TB_ENDTRACK}));
}

// Sends the reflected colour message directly with a device context of the test's own, so the text
// colour can be read back without painting. The first colour put into it is a marker that the
// control should leave without turning it into the later red.
TEST(TrackBar, TextColourOnlyWhenSet)
{
  Host host;
  auto *track = host.Add(new CAurTrackBar, 10, 10, 200, 30);
  HDC dc = ::GetDC(track->GetHwnd());
  ::SetTextColor(dc, RGB(1, 2, 3));
  ::SendMessageW(track->GetHwnd(), OCM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(track->GetHwnd()));
  EXPECT_NE(::GetTextColor(dc), RGB(200, 0, 0)) << "no colour of its own";
  track->SetTextColor(RGB(200, 0, 0));
  EXPECT_EQ(track->GetTextColor(), RGB(200, 0, 0));
  ::SendMessageW(track->GetHwnd(), OCM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(track->GetHwnd()));
  EXPECT_EQ(::GetTextColor(dc), RGB(200, 0, 0));
  ::ReleaseDC(track->GetHwnd(), dc);
  ::ValidateRect(track->GetHwnd(), nullptr);
  // The update region was just emptied by ValidateRect, so an update rectangle here could come
  // from the setter alone.
  track->SetTextColor(RGB(200, 0, 0));
  RECT update{};
  EXPECT_FALSE(::GetUpdateRect(track->GetHwnd(), &update, FALSE)) << "the same colour invalidates nothing";
  track->SetTextColor(RGB(0, 0, 200));
  EXPECT_TRUE(::GetUpdateRect(track->GetHwnd(), &update, FALSE)) << "a new colour repaints";
}

} // namespace
