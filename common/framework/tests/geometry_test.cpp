#include "framework/geometry.h"

#include <gtest/gtest.h>

namespace {

// A plain top-level window of the given screen rectangle.
HWND MakeWindow(const RECT &r)
{
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"GeometryTestWindow";
    return RegisterClassExW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, L"GeometryTestWindow", L"", WS_POPUP, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

bool operator==(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != 0; }

} // namespace

TEST(Geometry, FitRectToVirtualScreen)
{
  const LONG right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const LONG bottom = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  struct Case {
    RECT in;
    int margin;
    bool moved;
    RECT out;
  } cases[] = {
      {{100, 100, 300, 200}, 0, false, {100, 100, 300, 200}},
      {{right - 150, 100, right + 50, 200}, 0, true, {right - 200, 100, right, 200}},
      {{right - 150, 100, right + 50, 200}, 10, true, {right - 210, 100, right - 10, 200}},
      {{-40, bottom - 20, 60, bottom + 30}, 0, true, {0, bottom - 50, 100, bottom}},
      // Larger than the screen: aligned with its left and top edges.
      {{-10, -10, right + 100, bottom + 100}, 0, true, {0, 0, right + 110, bottom + 110}},
  };
  for (const auto &c : cases) {
    RECT r = c.in;
    EXPECT_EQ(aur::FitRectToVirtualScreen(r, c.margin), c.moved) << c.in.left << "," << c.in.top;
    EXPECT_TRUE(r == c.out) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(Geometry, CentreLimitAndFitWindows)
{
  HWND window = MakeWindow({0, 0, 200, 100});
  ASSERT_NE(window, nullptr);
  RECT r{0, 0, 101, 51};
  ASSERT_TRUE(aur::CentreRectOnWindow(window, r));
  EXPECT_TRUE(r == RECT({50, 25, 151, 76}));

  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info));
  const LONG workWidth = info.rcWork.right - info.rcWork.left;
  RECT wide{10, 20, 10 + workWidth + 1, 120};
  ASSERT_TRUE(aur::LimitRectToMonitor(wide, window));
  EXPECT_TRUE(wide == RECT({10, 20, 10 + workWidth * 90 / 100, 120}));

  const LONG right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  HWND hanging = MakeWindow({right - 50, 10, right + 50, 60});
  ASSERT_TRUE(aur::FitWindowToVirtualScreen(hanging));
  RECT moved;
  GetWindowRect(hanging, &moved);
  EXPECT_EQ(moved.right, right);
  EXPECT_FALSE(aur::FitWindowToVirtualScreen(hanging));

  DestroyWindow(hanging);
  DestroyWindow(window);
  EXPECT_FALSE(aur::CentreRectOnWindow(window, r));
  EXPECT_FALSE(aur::LimitRectToMonitor(r, window));
}

TEST(Geometry, MessageFontComesFromTheSystemMetrics)
{
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  LOGFONTW font{};
  aur::GetMessageFont(font);
  EXPECT_NE(font.lfFaceName[0], 0);
  EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight);
  EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));
}
