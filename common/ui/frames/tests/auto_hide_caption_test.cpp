// The captions of auto-hide tabs as painted into a DIB section: level on the top and bottom
// bars, running downwards with the glyphs' tops to the right on the left and right bars.
#include "tests/support/gdi_canvas.h"
#include "ui/frames/kit/auto_hide.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using aur::frames::CAutoHideBars;
using aur::frames::CDockingSettings;
using aur::test::Canvas;

LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

struct AutoHideCaptionTest : ::testing::Test
{
  void SetUp() override
  {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaneProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AutoHideCaptionPane";
    ::RegisterClassW(&wc);
  }
  void TearDown() override
  {
    for (HWND pane : panes)
      ::DestroyWindow(pane);
  }
  HWND Pane(const wchar_t *caption)
  {
    HWND pane = ::CreateWindowExW(0, L"AutoHideCaptionPane", caption, WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
    panes.push_back(pane);
    return pane;
  }
  std::vector<HWND> panes;
};

// The caption as a level run draws it in the tab's colours; turned, it is that run turned a
// quarter clockwise by copying pixels: what a tab on a side bar must show.
struct Block
{
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

Block Caption(const std::wstring &text, bool turned)
{
  CDockingSettings &settings = CDockingSettings::Instance();
  Canvas probe(4, 4);
  HGDIOBJ old = ::SelectObject(probe.dc(), settings.GetHorizontalFont());
  SIZE extent{};
  ::GetTextExtentPoint32W(probe.dc(), text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(probe.dc(), old);
  Canvas level(extent.cx, extent.cy, settings.GetBaseColor());
  old = ::SelectObject(level.dc(), settings.GetHorizontalFont());
  ::SetBkMode(level.dc(), TRANSPARENT);
  ::SetTextColor(level.dc(), settings.GetCaptionTextColor());
  ::TextOutW(level.dc(), 0, 0, text.c_str(), static_cast<int>(text.size()));
  ::SelectObject(level.dc(), old);
  if (!turned) {
    Block b{extent.cx, extent.cy, std::vector<uint32_t>(static_cast<size_t>(extent.cx * extent.cy))};
    for (int row = 0; row < extent.cy; ++row)
      for (int column = 0; column < extent.cx; ++column)
        b.pixels[static_cast<size_t>(row * b.width + column)] = level.Raw(column, row) & 0xFFFFFF;
    return b;
  }
  Block b{extent.cy, extent.cx, std::vector<uint32_t>(static_cast<size_t>(extent.cx * extent.cy))};
  for (int row = 0; row < extent.cy; ++row)
    for (int column = 0; column < extent.cx; ++column)
      b.pixels[static_cast<size_t>(column * b.width + (b.width - 1 - row))] =
          level.Raw(column, row) & 0xFFFFFF;
  return b;
}

// Where in the rectangle the block appears exactly; none, or the first of several.
std::vector<POINT> FindBlock(const Canvas &c, const RECT &within, const Block &b)
{
  std::vector<POINT> found;
  for (int y = within.top; y + b.height <= within.bottom; ++y)
    for (int x = within.left; x + b.width <= within.right; ++x) {
      bool same = true;
      for (int by = 0; by < b.height && same; ++by)
        for (int bx = 0; bx < b.width && same; ++bx)
          same = (c.Raw(x + bx, y + by) & 0xFFFFFF) == b.pixels[static_cast<size_t>(by * b.width + bx)];
      if (same)
        found.push_back(POINT{x, y});
    }
  return found;
}

TEST_F(AutoHideCaptionTest, SideTabsShowTheirCaptionTurnedDownwards)
{
  CAutoHideBars bars;
  HWND left = Pane(L"Messages"), right = Pane(L"Properties"), bottom = Pane(L"Filters");
  bars.Add(left, aur::frames::kDockLeft, 120);
  bars.Add(right, aur::frames::kDockRight, 120);
  bars.Add(bottom, aur::frames::kDockBottom, 120);
  bars.Arrange(RECT{0, 0, 300, 240});
  Canvas c(300, 240);
  bars.Paint(c.dc(), nullptr);
  for (HWND pane : {left, right}) {
    wchar_t caption[32];
    ::GetWindowTextW(pane, caption, 32);
    SCOPED_TRACE(::testing::Message() << caption);
    const RECT tab = bars.GetTabRect(pane);
    ASSERT_GT(tab.bottom - tab.top, tab.right - tab.left);
    const Block turned = Caption(caption, true);
    const std::vector<POINT> at = FindBlock(c, tab, turned);
    ASSERT_EQ(at.size(), 1u);
    // Centred across the tab.
    EXPECT_LE(std::abs((at[0].x - tab.left) - (tab.right - at[0].x - turned.width)), 2);
  }
  // The bottom bar's caption stays level.
  const RECT tab = bars.GetTabRect(bottom);
  EXPECT_GT(tab.right - tab.left, tab.bottom - tab.top);
  EXPECT_EQ(FindBlock(c, tab, Caption(L"Filters", false)).size(), 1u);
}

} // namespace
