// Window scroll bars: SetScrollInfo's rules for range, page, position and visibility, and the
// bars driven by real mouse input: arrow and page clicks, held parts repeating, thumb drags.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/mouse_gestures.h"
#include "platform/testing/scroll_follower.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

using namespace aur::testing;

struct Event
{
  int bar;
  int code;
  int pos;      // the position in wParam
  int trackPos; // GetScrollInfo's track position while the message is handled
};

std::vector<Event> g_events;

LRESULT CALLBACK ScrollingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if ((message == WM_VSCROLL || message == WM_HSCROLL) && lParam == 0) {
    const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
    SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    g_events.push_back(Event{bar, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), si.nTrackPos});
    FollowScrollCode(hwnd, bar, LOWORD(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<int> Codes(int bar)
{
  std::vector<int> out;
  for (const Event &e : g_events)
    if (e.bar == bar)
      out.push_back(e.code);
  return out;
}

int Count(int code)
{
  return static_cast<int>(
      std::count_if(g_events.begin(), g_events.end(), [&](const Event &e) { return e.code == code; }));
}

class ScrollBarsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_events.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ScrollingProc;
    wc.lpszClassName = L"ScrollBarsTest";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassExW(&wc);
    m_hwnd = CreateWindowExW(0, L"ScrollBarsTest", L"Scrolling",
                             WS_OVERLAPPED | WS_CAPTION | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 50, 50, 400,
                             300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
    SetScrollInfo(m_hwnd, SB_HORZ, &si, TRUE);
    ASSERT_TRUE(PumpUntilIdle());
  }
  void TearDown() override { DestroyWindow(m_hwnd); }

  RECT ScreenClient() const
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT *>(&c), 2);
    return c;
  }
  RECT VerticalBar() const
  {
    const RECT c = ScreenClient();
    return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  }
  RECT HorizontalBar() const
  {
    const RECT c = ScreenClient();
    return RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  }
  // The vertical thumb for a range of 0..99 with a page of 10, worked out as the classic bar
  // lays it out: arrows of the bar's width, a thumb as long as the page's share of the track.
  struct Thumb
  {
    int top, length, span;
  };
  Thumb VerticalThumb(int pos) const
  {
    const RECT bar = VerticalBar();
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const int track = bar.bottom - bar.top - 2 * arrow;
    const int length = std::max(track * 10 / 100, 8);
    const int span = track - length;
    return Thumb{bar.top + arrow + (pos * span * 2 / 90 + 1) / 2, length, span};
  }
  int Pos(int bar) const { return GetScrollPos(m_hwnd, bar); }

  void ClickAt(POINT pt)
  {
    MoveMouseTo(pt);
    PressMouse(MouseButton::Left, pt);
    ReleaseMouse(MouseButton::Left, pt);
    ASSERT_TRUE(PumpUntilIdle());
  }

  HWND m_hwnd{nullptr};
};

TEST_F(ScrollBarsTest, InfoFollowsTheRangePageAndPositionRules)
{
  struct Case
  {
    int min, max;
    UINT page;
    int pos;
    int expectedPos;
    UINT expectedPage;
  } cases[] = {
      {0, 99, 10, 50, 50, 10},   // inside
      {0, 99, 10, 95, 90, 10},   // the last page ends at the maximum
      {0, 99, 10, -5, 0, 10},    // below the minimum
      {0, 99, 0, 99, 99, 0},     // no page: the maximum itself
      {10, 20, 50, 15, 10, 11},  // the page is cut to the range
      {-50, 50, 1, -60, -50, 1}, // negative ranges
      {5, 1, 0, 3, 5, 0},        // a maximum below the minimum becomes the minimum
  };
  for (const Case &c : cases) {
    SCROLLINFO si{sizeof(si), SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(m_hwnd, SB_VERT, &si, FALSE), c.expectedPos) << c.min << ".." << c.max;
    SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(m_hwnd, SB_VERT, &out));
    EXPECT_EQ(out.nPos, c.expectedPos);
    EXPECT_EQ(out.nPage, c.expectedPage);
    EXPECT_EQ(out.nTrackPos, c.expectedPos) << "no drag: the track position is the position";
  }

  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 40, 0};
  SetScrollInfo(m_hwnd, SB_VERT, &si, FALSE);
  EXPECT_EQ(SetScrollPos(m_hwnd, SB_VERT, 70, FALSE), 40);
  EXPECT_EQ(GetScrollPos(m_hwnd, SB_VERT), 70);
  int low = -1, high = -1;
  EXPECT_TRUE(GetScrollRange(m_hwnd, SB_VERT, &low, &high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 99);

  si.cbSize = 3;
  EXPECT_EQ(SetScrollInfo(m_hwnd, SB_VERT, &si, FALSE), 0);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(SetScrollPos(m_hwnd, 7, 1, FALSE), 0);
}

TEST_F(ScrollBarsTest, BarsShowHideAndDisableWithTheirRange)
{
  RECT before;
  GetClientRect(m_hwnd, &before);
  // Nothing to scroll: the bar goes, and the client area takes its place.
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
  SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VSCROLL);
  RECT after;
  GetClientRect(m_hwnd, &after);
  EXPECT_EQ(after.right - before.right, GetSystemMetrics(SM_CXVSCROLL));
  // Something to scroll again: it is back.
  si.nMax = 99;
  SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(m_hwnd, &after);
  EXPECT_EQ(after.right, before.right);

  // SIF_DISABLENOSCROLL keeps it, with both arrows disabled: a click does nothing.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  si.nMax = 5;
  SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(EnableScrollBar(m_hwnd, SB_VERT, ESB_DISABLE_BOTH)) << "already disabled";
  const RECT bar = VerticalBar();
  ClickAt(POINT{bar.left + 5, bar.bottom - 5});
  EXPECT_TRUE(Codes(SB_VERT).empty());

  // EnableScrollBar disables one arrow only.
  si.nMax = 99;
  SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  EXPECT_TRUE(EnableScrollBar(m_hwnd, SB_VERT, ESB_DISABLE_DOWN));
  ClickAt(POINT{bar.left + 5, bar.bottom - 5});
  EXPECT_TRUE(Codes(SB_VERT).empty());
  EXPECT_TRUE(EnableScrollBar(m_hwnd, SB_VERT, ESB_ENABLE_BOTH));
  ClickAt(POINT{bar.left + 5, bar.bottom - 5});
  EXPECT_EQ(Codes(SB_VERT), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));

  // ShowScrollBar by style; a window that never had bars has no scroll information.
  EXPECT_TRUE(ShowScrollBar(m_hwnd, SB_BOTH, FALSE));
  EXPECT_FALSE(GetWindowLongW(m_hwnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
  HWND plain = CreateWindowExW(0, L"ScrollBarsTest", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
  SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
  SetLastError(0);
  EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &out));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_SCROLLBARS});
  // Set up with something to scroll, it gains the bar.
  SCROLLINFO set{sizeof(set), SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
  SetScrollInfo(plain, SB_VERT, &set, FALSE);
  EXPECT_TRUE(GetWindowLongW(plain, GWL_STYLE) & WS_VSCROLL);
  DestroyWindow(plain);
}

TEST_F(ScrollBarsTest, ArrowAndPageClicksScrollByLineAndPage)
{
  const RECT v = VerticalBar();
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  ClickAt(POINT{v.left + 5, v.bottom - arrow / 2});
  EXPECT_EQ(Pos(SB_VERT), 1);
  EXPECT_EQ(Codes(SB_VERT), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
  ClickAt(POINT{v.left + 5, v.top + arrow / 2});
  EXPECT_EQ(Pos(SB_VERT), 0);
  // A click on the track below the thumb pages down, above it pages up.
  g_events.clear();
  ClickAt(POINT{v.left + 5, v.bottom - arrow - 3});
  EXPECT_EQ(Pos(SB_VERT), 10);
  EXPECT_EQ(Codes(SB_VERT), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
  ClickAt(POINT{v.left + 5, v.top + arrow + 1});
  EXPECT_EQ(Pos(SB_VERT), 0);

  // The horizontal bar sends WM_HSCROLL.
  const RECT h = HorizontalBar();
  ClickAt(POINT{h.right - arrow / 2, h.top + 5});
  EXPECT_EQ(Pos(SB_HORZ), 1);
  EXPECT_EQ(Codes(SB_HORZ), (std::vector<int>{SB_LINERIGHT, SB_ENDSCROLL}));
}

TEST_F(ScrollBarsTest, HeldPartsRepeatUntilReleasedOrReached)
{
  const RECT v = VerticalBar();
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  // The arrow repeats while held.
  ASSERT_TRUE(HoldMouse(POINT{v.left + 5, v.bottom - arrow / 2}, 700));
  EXPECT_EQ(Count(SB_ENDSCROLL), 1);
  EXPECT_GE(Count(SB_LINEDOWN), 4);
  EXPECT_EQ(Pos(SB_VERT), Count(SB_LINEDOWN));

  // A held page part pages until the thumb reaches the pointer, then stops.
  SetScrollPos(m_hwnd, SB_VERT, 0, TRUE);
  g_events.clear();
  const int pointerY = (v.top + v.bottom) / 2 + 20;
  ASSERT_TRUE(HoldMouse(POINT{v.left + 5, pointerY}, 1200));
  EXPECT_EQ(Count(SB_ENDSCROLL), 1);
  const Thumb thumb = VerticalThumb(Pos(SB_VERT));
  EXPECT_GE(Count(SB_PAGEDOWN), 2);
  EXPECT_LE(thumb.top, pointerY);
  EXPECT_GT(thumb.top + thumb.length, pointerY) << "the thumb came to rest under the pointer";
  EXPECT_LT(Pos(SB_VERT), 90);
}

TEST_F(ScrollBarsTest, ThumbDragTracksAndEndsWithThePosition)
{
  const RECT v = VerticalBar();
  const Thumb thumb = VerticalThumb(0);
  const POINT grab{v.left + 5, thumb.top + thumb.length / 2};
  const int dy = 60;
  // Queued at once, the moves would reach the drag as one: they come a timer tick apart.
  std::vector<POINT> path;
  for (int step = 1; step <= 3; ++step)
    path.push_back(POINT{grab.x, grab.y + dy * step / 3});
  ASSERT_TRUE(DragAlong(grab, path));
  const int expected = (dy * 90 * 2 / thumb.span + 1) / 2;
  ASSERT_GE(g_events.size(), 3u);
  std::vector<int> tracked;
  for (const Event &e : g_events)
    if (e.code == SB_THUMBTRACK) {
      tracked.push_back(e.pos);
      EXPECT_EQ(e.trackPos, e.pos) << "GetScrollInfo gives the drag's position";
    }
  ASSERT_EQ(tracked.size(), 3u);
  EXPECT_TRUE(std::is_sorted(tracked.begin(), tracked.end()));
  EXPECT_EQ(tracked.back(), expected);
  ASSERT_GE(g_events.size(), 2u);
  EXPECT_EQ(g_events[g_events.size() - 2].code, SB_THUMBPOSITION);
  EXPECT_EQ(g_events[g_events.size() - 2].pos, expected);
  EXPECT_EQ(g_events.back().code, SB_ENDSCROLL);
  EXPECT_EQ(Pos(SB_VERT), expected);

  // Dragged past the end, the thumb stops at the last position.
  g_events.clear();
  const Thumb now = VerticalThumb(expected);
  const POINT again{v.left + 5, now.top + now.length / 2};
  ASSERT_TRUE(DragAlong(again, {POINT{again.x, v.bottom + 200}}));
  EXPECT_EQ(Pos(SB_VERT), 90);
}

} // namespace
