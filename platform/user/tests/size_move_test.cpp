// The move and size loop: dragging the caption or a frame edge with real mouse input, and the
// keyboard form of SC_MOVE and SC_SIZE; the tracking sizes of WM_GETMINMAXINFO hold throughout.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/mouse_gestures.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

using namespace aur::testing;

std::vector<UINT> g_loop;    // WM_ENTERSIZEMOVE, WM_MOVING, WM_SIZING, WM_EXITSIZEMOVE in order
std::vector<WPARAM> g_edges; // WM_SIZING's edge
bool g_snapWidth = false;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_GETMINMAXINFO: {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    info->ptMinTrackSize = POINT{200, 150};
    info->ptMaxTrackSize = POINT{400, 300};
    return 0;
  }
  case WM_SIZING:
    g_edges.push_back(wParam);
    if (g_snapWidth) {
      // A program may change the proposed rectangle: widths in steps of 10.
      auto *r = reinterpret_cast<RECT *>(lParam);
      r->right = r->left + (r->right - r->left) / 10 * 10;
    }
    [[fallthrough]];
  case WM_ENTERSIZEMOVE:
  case WM_EXITSIZEMOVE:
  case WM_MOVING:
    if (g_loop.empty() || g_loop.back() != message)
      g_loop.push_back(message);
    return TRUE;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class SizeMoveTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_loop.clear();
    g_edges.clear();
    g_snapWidth = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = L"SizeMoveTest";
    RegisterClassExW(&wc);
    m_hwnd = CreateWindowExW(0, L"SizeMoveTest", L"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    SetFocus(m_hwnd);
    ASSERT_TRUE(PumpUntilIdle());
  }
  void TearDown() override { DestroyWindow(m_hwnd); }

  RECT Rect() const
  {
    RECT r;
    GetWindowRect(m_hwnd, &r);
    return r;
  }
  void Drag(POINT from, POINT to)
  {
    ASSERT_TRUE(DragAlong(from, {POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, to}));
  }

  HWND m_hwnd{nullptr};
};

void ExpectRect(const RECT &r, int left, int top, int width, int height)
{
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
}

TEST_F(SizeMoveTest, CaptionDragMovesTheWindow)
{
  const RECT r = Rect();
  const POINT grab{r.left + 100, r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  ASSERT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y)), HTCAPTION);
  Drag(grab, POINT{grab.x + 50, grab.y + 30});
  ExpectRect(Rect(), r.left + 50, r.top + 30, 300, 200);
  EXPECT_EQ(g_loop, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE}));
}

TEST_F(SizeMoveTest, FrameDragSizesWithinTheTrackingSizes)
{
  RECT r = Rect();
  // The bottom-right corner far out: the maximum tracking size, the top-left corner kept.
  Drag(POINT{r.right - 2, r.bottom - 2}, POINT{r.right + 500, r.bottom + 500});
  ExpectRect(Rect(), r.left, r.top, 400, 300);
  ASSERT_FALSE(g_edges.empty());
  EXPECT_EQ(g_edges.back(), WPARAM{WMSZ_BOTTOMRIGHT});
  // And far in: the minimum.
  r = Rect();
  Drag(POINT{r.right - 2, r.bottom - 2}, POINT{r.right - 500, r.bottom - 500});
  ExpectRect(Rect(), r.left, r.top, 200, 150);

  // The left edge moves alone; WM_SIZING's changes are taken.
  g_snapWidth = true;
  r = Rect();
  const POINT left{r.left + 1, (r.top + r.bottom) / 2};
  ASSERT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(left.x, left.y)), HTLEFT);
  Drag(left, POINT{left.x - 37, left.y});
  const RECT now = Rect();
  EXPECT_EQ(now.left, r.left - 37);
  EXPECT_EQ(now.right, r.left - 37 + 230) << "237 wide, snapped to 230 by WM_SIZING";
  EXPECT_EQ(now.top, r.top);
  EXPECT_EQ(now.bottom, r.bottom);
  EXPECT_EQ(g_edges.back(), WPARAM{WMSZ_LEFT});
}

TEST_F(SizeMoveTest, KeyboardMovesAndSizesUntilEnterAndEscapeGoesBack)
{
  const RECT r = Rect();
  PostMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
  PressKey(VK_RIGHT);
  PressKey(VK_RIGHT);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntilIdle());
  ExpectRect(Rect(), r.left + 16, r.top + 8, 300, 200);
  EXPECT_EQ(g_loop.front(), UINT{WM_ENTERSIZEMOVE});
  EXPECT_EQ(g_loop.back(), UINT{WM_EXITSIZEMOVE});

  // Escape puts the window back where the loop found it.
  PostMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
  PressKey(VK_LEFT);
  PressKey(VK_UP);
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(PumpUntilIdle());
  ExpectRect(Rect(), r.left + 16, r.top + 8, 300, 200);

  // Sizing: the first arrow picks the edge, the next ones move it.
  PostMessageW(m_hwnd, WM_SYSCOMMAND, SC_SIZE, 0);
  PressKey(VK_RIGHT);
  PressKey(VK_RIGHT);
  PressKey(VK_RIGHT);
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntilIdle());
  ExpectRect(Rect(), r.left + 16, r.top + 8, 316, 200);
  EXPECT_EQ(g_edges.back(), WPARAM{WMSZ_RIGHT});
}

TEST_F(SizeMoveTest, FixedAndMaximisedWindowsAreNotSized)
{
  SetWindowLongW(m_hwnd, GWL_STYLE, GetWindowLongW(m_hwnd, GWL_STYLE) & ~WS_THICKFRAME);
  SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  const RECT r = Rect();
  SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_SIZE | WMSZ_RIGHT, MAKELPARAM(r.right - 1, r.top + 50));
  EXPECT_TRUE(g_loop.empty());
  ShowWindow(m_hwnd, SW_MAXIMIZE);
  SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_TRUE(g_loop.empty());
}

} // namespace
