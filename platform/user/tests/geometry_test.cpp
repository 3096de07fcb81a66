// Frames, placement, showing, coordinates and the system's metrics.
#include "window_test_support.h"

#include <gtest/gtest.h>

using namespace aur::test;

namespace {

// Creates windows through CreateRecorder, acts on them with Win32 calls, and compares the
// resulting rectangles, states and messages with fixed pixel values, so the tests hold only for a
// 1920 by 1080 screen with the classic frame sizes. Message checks read the shared CMessageLog,
// which a test clears just before the step it wants to observe, so that creation traffic is not
// counted. Tests that must alter or capture a message install a RecorderHook first, and it then
// sees the later traffic of the test's windows. After each test TearDown calls CleanWindows.
class GeometryTest : public ::testing::Test
{
protected:
  void TearDown() override { CleanWindows(); }
};

RECT WindowRectOf(HWND hwnd)
{
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

// The left and top of a client rectangle are zero, so callers read right and bottom as its width
// and height.
RECT ClientRectOf(HWND hwnd)
{
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return rect;
}

struct FrameCase
{
  DWORD style;
  DWORD exStyle;
  BOOL menu;
  // Not a real rectangle: each field is how many pixels that side moves outward, and is positive
  // on all four sides.
  RECT insets; // left, top, right, bottom
};

TEST_F(GeometryTest, AdjustWindowRectExAddsTheClassicFrames)
{
  // The top inset is the frame plus the caption, and the menu row if there is one: 4 + 19 = 23 for
  // a sizable frame, 23 + 19 = 42 with a menu, 3 + 19 = 22 for a dialog frame. Edges add up too: a
  // border of 1 and a client edge of 2 give 3.
  const FrameCase cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, FALSE, {4, 23, 4, 4}},
      {WS_OVERLAPPEDWINDOW, 0, TRUE, {4, 42, 4, 4}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME, FALSE, {3, 22, 3, 3}},
      {WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, FALSE, {4, 23, 4, 4}},
      {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, FALSE, {1, 16, 1, 1}},
      {WS_POPUP, 0, FALSE, {0, 0, 0, 0}},
      {WS_POPUP | WS_BORDER, 0, FALSE, {1, 1, 1, 1}},
      {WS_CHILD, WS_EX_CLIENTEDGE, FALSE, {2, 2, 2, 2}},
      {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, FALSE, {3, 3, 3, 3}},
      {WS_CHILD, WS_EX_STATICEDGE, FALSE, {1, 1, 1, 1}},
      // Scroll bars are not part of it.
      {WS_CHILD | WS_VSCROLL | WS_HSCROLL, 0, FALSE, {0, 0, 0, 0}},
  };
  for (const FrameCase &c : cases) {
    // Starting at 100 rather than 0 keeps growth to the left and top apart from growth to the
    // right and bottom: a frame of 4 gives left 96 and right 204, and both differences come out as
    // 4.
    RECT rect{100, 100, 200, 200};
    ASSERT_TRUE(AdjustWindowRectEx(&rect, c.style, c.menu, c.exStyle));
    EXPECT_EQ(100 - rect.left, c.insets.left) << std::hex << c.style;
    EXPECT_EQ(100 - rect.top, c.insets.top) << std::hex << c.style;
    EXPECT_EQ(rect.right - 200, c.insets.right) << std::hex << c.style;
    EXPECT_EQ(rect.bottom - 200, c.insets.bottom) << std::hex << c.style;
  }
}

TEST_F(GeometryTest, TheClientAreaOfAWindowMatchesAdjustWindowRectEx)
{
  const DWORD style = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VSCROLL;
  // The window is 400 by 300. Each side loses 4 for the frame and 2 for the client edge, the top
  // 19 more for the caption, and the width 16 for the scroll bar, which leaves a client area of
  // 372 by 269.
  HWND hwnd = CreateRecorder(style, nullptr, RECT{50, 60, 450, 360}, 0, WS_EX_CLIENTEDGE);
  RECT adjusted{0, 0, ClientRectOf(hwnd).right, ClientRectOf(hwnd).bottom};
  // Growing 372 by 269 back gives 384 by 300. The scroll bar is not part of the adjustment, so the
  // width check has to add its 16 itself.
  AdjustWindowRectEx(&adjusted, style & ~WS_VSCROLL, FALSE, WS_EX_CLIENTEDGE);
  // With the vertical scroll bar taking 16 pixels of the client width.
  EXPECT_EQ(adjusted.right - adjusted.left + 16, 400);
  EXPECT_EQ(adjusted.bottom - adjusted.top, 300);
}

TEST_F(GeometryTest, SetWindowPosReportsWhatChanged)
{
  HWND top = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 400, 300});
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 60, 40});
  // Static, so that the hook can write to it without capturing anything.
  static WINDOWPOS changed{};
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT &) {
    // The cast is made for whatever message comes in, but lParam points to a WINDOWPOS only for
    // the two position messages, so pos may be read only after the message has been checked.
    auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
    // A window may adjust a change before it is made.
    if (message == WM_WINDOWPOSCHANGING && !(pos->flags & SWP_NOSIZE))
      pos->cx = std::min(pos->cx, 100);
    // The structure belongs to the sender and is only good during the message, so it is copied for
    // the checks that follow.
    if (message == WM_WINDOWPOSCHANGED)
      changed = *pos;
    // WM_MOVE and WM_SIZE come from the default handling of WM_WINDOWPOSCHANGED, so the hook must
    // let the message go on.
    return false;
  };
  CMessageLog::Instance().Clear();
  // With SWP_NOSIZE the zero width and height are ignored and the hook leaves cx alone, so a
  // WM_MOVE is expected and no WM_SIZE.
  ASSERT_TRUE(SetWindowPos(child, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(
      CMessageLog::Instance().Messages(child, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
      (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
  EXPECT_EQ(changed.x, 20);
  EXPECT_EQ(changed.y, 30);

  CMessageLog::Instance().Clear();
  // The position is the one already set, so only the size changes and no WM_MOVE is expected. The
  // hook cuts the width from 500 to 100; the height of 70 passes unchanged.
  ASSERT_TRUE(MoveWindow(child, 20, 30, 500, 70, TRUE));
  EXPECT_EQ(
      CMessageLog::Instance().Messages(child, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
      (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}));
  // WM_SIZE carries the client size. The child has no frame, so that equals its window size of 100
  // by 70.
  for (const Recorded &r : CMessageLog::Instance().Entries())
    if (r.hwnd == child && r.message == WM_SIZE) {
      EXPECT_EQ(LOWORD(r.lParam), 100);
      EXPECT_EQ(HIWORD(r.lParam), 70);
    }
  const RECT rect = WindowRectOf(child);
  // The top window sits at the screen's origin without a border, so the child's parent coordinates
  // are also its screen coordinates.
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.right - rect.left, 100);
}

TEST_F(GeometryTest, CoordinatesMapThroughNestedWindows)
{
  HWND top = CreateRecorder(WS_POPUP | WS_BORDER | WS_VISIBLE, nullptr, RECT{100, 200, 500, 600});
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{10, 20, 110, 120});
  HWND inner = CreateRecorder(WS_CHILD | WS_VISIBLE | WS_BORDER, child, RECT{5, 5, 55, 55});
  const RECT innerRect = WindowRectOf(inner);
  // The top window's one-pixel border puts its client area at (101, 201).
  EXPECT_EQ(innerRect.left, 101 + 10 + 5);
  EXPECT_EQ(innerRect.top, 201 + 20 + 5);
  POINT pt{0, 0};
  ASSERT_TRUE(ClientToScreen(inner, &pt));
  // The inner window has its own one-pixel border, so its client origin is (117, 227) while its
  // window starts at (116, 226).
  EXPECT_EQ(pt.x, innerRect.left + 1);
  EXPECT_EQ(pt.y, innerRect.top + 1);
  ASSERT_TRUE(ScreenToClient(top, &pt));
  EXPECT_EQ(pt.x, 10 + 5 + 1);
  POINT points[2] = {{0, 0}, {3, 4}};
  // The inner client origin lies 5 + 1 = 6 pixels into the child on both axes, so (3, 4) becomes
  // (9, 10). The result packs the x shift in the low word and y in the high word, signed, hence
  // the cast to SHORT below.
  const int delta = MapWindowPoints(inner, child, points, 2);
  EXPECT_EQ(points[1].x, 3 + 6);
  EXPECT_EQ(points[1].y, 4 + 6);
  EXPECT_EQ(static_cast<SHORT>(LOWORD(delta)), 6);
  EXPECT_EQ(WindowFromPoint(POINT{innerRect.left + 2, innerRect.top + 2}), inner);
  // These points are in the client coordinates of top. A point inside top but on no child gives
  // top itself, and one outside its client area gives null.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{12, 22}), child);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{300, 300}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{-5, 0}), nullptr);
  // Hidden and disabled children are passed over.
  ShowWindow(inner, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{innerRect.left + 2, innerRect.top + 2}), child);
  EnableWindow(child, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{innerRect.left + 2, innerRect.top + 2}), top);
  // ChildWindowFromPointEx passes over a disabled child only when asked to by flag, whereas
  // WindowFromPoint does so by itself.
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{12, 22}, CWP_SKIPDISABLED), top);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), GetDesktopWindow());
}

TEST_F(GeometryTest, ThePointerGoesThroughLayeredTransparentWindowsOnly)
{
  HWND below = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  const POINT inside{150, 150};
  struct Case
  {
    DWORD exStyle;
    bool passedOver;
  } cases[] = {
      {WS_EX_TOPMOST, false},
      {WS_EX_TOPMOST | WS_EX_LAYERED, false},
      {WS_EX_TOPMOST | WS_EX_TRANSPARENT, false},
      {WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_TRANSPARENT, true},
  };
  for (const Case &c : cases) {
    HWND above = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{140, 140, 180, 180}, 0, c.exStyle);
    // The upper window covers 140 to 180 and is topmost, so it would win at (150, 150) unless hit
    // testing skips it. That takes both the layered and the transparent style; either alone is not
    // enough.
    EXPECT_EQ(WindowFromPoint(inside), c.passedOver ? below : above) << std::hex << c.exStyle;
    // Where nothing else is, the bare desktop is found.
    SetWindowPos(above, nullptr, 500, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowFromPoint(POINT{510, 510}), c.passedOver ? GetDesktopWindow() : above);
    DestroyWindow(above);
  }
}

TEST_F(GeometryTest, MaximisingMinimisingAndRestoringKeepTheNormalPlace)
{
  HWND hwnd = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  CMessageLog::Instance().Clear();
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(hwnd));
  RECT rect = WindowRectOf(hwnd);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A maximised window hangs over the work area by its 4-pixel frame on each side.
  EXPECT_EQ(rect.left, work.left - 4);
  EXPECT_EQ(rect.right, work.right + 4);
  bool sawMaximised = false;
  for (const Recorded &r : CMessageLog::Instance().Entries())
    if (r.hwnd == hwnd && r.message == WM_SIZE && r.wParam == SIZE_MAXIMIZED)
      sawMaximised = true;
  EXPECT_TRUE(sawMaximised);

  WINDOWPLACEMENT placement{};
  // The length must be filled in before the call; the end of this test shows a length of zero
  // being refused.
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(hwnd, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // While the window is maximised, the normal position still holds the rectangle it had before,
  // which is what restoring goes back to.
  EXPECT_EQ(placement.rcNormalPosition.left, 100);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 400);

  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  // A window minimised from maximised comes back maximised, then normal.
  EXPECT_TRUE(IsZoomed(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(hwnd));
  rect = WindowRectOf(hwnd);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 400);

  // Reuses the structure filled in above, so its length is still valid and only the show command
  // and the normal rectangle change.
  placement.showCmd = SW_SHOWNORMAL;
  placement.rcNormalPosition = RECT{10, 20, 210, 170};
  ASSERT_TRUE(SetWindowPlacement(hwnd, &placement));
  rect = WindowRectOf(hwnd);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.bottom, 170);
  placement.length = 0;
  EXPECT_FALSE(SetWindowPlacement(hwnd, &placement));
}

TEST_F(GeometryTest, MinMaxInfoBoundsTheSizeOfSizableWindows)
{
  // Installed before the window is created, because the limits are already asked for during
  // creation.
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT &) {
    if (message == WM_GETMINMAXINFO) {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      info->ptMinTrackSize = POINT{250, 150};
      info->ptMaxTrackSize = POINT{600, 500};
    }
    return false;
  };
  // The requested 100 by 900 breaks both limits: the width is raised to the minimum of 250 and the
  // height cut to the maximum of 500.
  HWND hwnd = CreateRecorder(WS_POPUP | WS_THICKFRAME, nullptr, RECT{0, 0, 100, 900});
  RECT rect = WindowRectOf(hwnd);
  EXPECT_EQ(rect.right - rect.left, 250);
  EXPECT_EQ(rect.bottom - rect.top, 500);
  // The same limits hold for later changes: 700 by 100 becomes 600 by 150.
  SetWindowPos(hwnd, nullptr, 0, 0, 700, 100, SWP_NOMOVE | SWP_NOZORDER);
  rect = WindowRectOf(hwnd);
  EXPECT_EQ(rect.right - rect.left, 600);
  EXPECT_EQ(rect.bottom - rect.top, 150);
  // A plain popup has no such bounds.
  HWND popup = CreateRecorder(WS_POPUP, nullptr, RECT{0, 0, 10, 10});
  EXPECT_EQ(WindowRectOf(popup).right, 10);
}

TEST_F(GeometryTest, ShowWindowReportsThePreviousStateAndVisibilityFollowsParents)
{
  HWND top = CreateRecorder(WS_POPUP);
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10});
  // The child has WS_VISIBLE itself, but a window counts as visible only if its parents are too.
  EXPECT_FALSE(IsWindowVisible(child));
  CMessageLog::Instance().Clear();
  // The result is the earlier visibility, not success, so FALSE is the right answer for a window
  // that was hidden.
  EXPECT_FALSE(ShowWindow(top, SW_SHOWNOACTIVATE));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOWNOACTIVATE));
  // Counted before the window is hidden, as hiding would add another. The second show changed
  // nothing and so sent nothing.
  EXPECT_EQ(CMessageLog::Instance().Messages(top, {WM_SHOWWINDOW}).size(), 1u);
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));
  // Hiding the parent leaves the child's own style bit alone, so the child reappears when the
  // parent is shown again.
  EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(GeometryTest, InvalidAreasBecomeOneWmPaintUntilValidated)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 200, 100});
  MSG msg;
  // Clears the painting left over from creation, so that the update area starts out empty.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
  // The two areas do not touch. The update rectangle is the smallest one around both: left 10 and
  // bottom 30 come from one each, giving (10, 5) to (60, 30).
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 30};
  InvalidateRect(hwnd, &a, TRUE);
  InvalidateRect(hwnd, &b, FALSE);
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.top, 5);
  EXPECT_EQ(update.right, 60);
  EXPECT_EQ(update.bottom, 30);
  CMessageLog::Instance().Clear();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  // One WM_PAINT, and the default procedure validated it.
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_PAINT}).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
  InvalidateRect(hwnd, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT straight to the window without the queue. The log was not cleared
  // in between, so the count goes from 1 to 2.
  UpdateWindow(hwnd);
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_PAINT}).size(), 2u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(GeometryTest, ShowingAWindowPaintsItsChildrenToo)
{
  HWND top = CreateRecorder(WS_POPUP, nullptr, RECT{0, 0, 200, 100});
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 50, 50});
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  // The child is invisible under its hidden parent, so no paint may be logged yet; the sequence
  // below then holds only what the showing caused.
  EXPECT_TRUE(CMessageLog::Instance().Messages(child, {WM_PAINT}).empty());
  ShowWindow(top, SW_SHOWNOACTIVATE);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  // Parents are painted before their children.
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_PAINT}),
            (std::vector<std::pair<HWND, UINT>>{{top, WM_PAINT}, {child, WM_PAINT}}));
}

TEST_F(GeometryTest, TheScreenAndItsMetricsAreThoseOfTheClassicLook)
{
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  EXPECT_EQ(std::wstring(metrics.lfMessageFont.lfFaceName), L"Tahoma");
  EXPECT_EQ(metrics.lfCaptionFont.lfWeight, FW_BOLD);
  // The system metric counts one pixel more than the caption height in the structure: 18 + 1 = 19.
  EXPECT_EQ(metrics.iCaptionHeight + 1, GetSystemMetrics(SM_CYCAPTION));
  // The size of older systems, without the last field, is accepted; others are not.
  metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
  metrics.cbSize = 504;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);

  HWND hwnd = CreateRecorder(WS_POPUP, nullptr, RECT{-5000, -5000, -4000, -4000});
  // The window lies wholly off the screen, so it has no monitor of its own; only the
  // nearest-monitor flag finds one, the same that holds (10, 10).
  EXPECT_EQ(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL), nullptr);
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), monitor);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
}

} // namespace
