// The rebar: bands laid out in rows with their children sized to them, and the picture of a
// frame with a menu bar, a rebar holding a tool bar, and a status bar.
#include "control_test_parent.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

using aur::test::CControlTestParent;
using namespace aur::testing;

// Gives each test a new parent window and an empty rebar. The parent is a member, so it exists
// before SetUp creates the rebar inside it.
class RebarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Created with no size: the rebar has to work out its own width and height from the parent and
    // its bands.
    m_rebar = CreateWindowExW(0, REBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | RBS_BANDBORDERS | CCS_NODIVIDER, 0, 0,
                              0, 0, m_parent.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_NE(m_rebar, nullptr);
    REBARINFO info{sizeof(REBARINFO), 0, nullptr};
    EXPECT_TRUE(SendMessageW(m_rebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // Appends a band (index -1 means at the end), so the order of calls sets the indexes: the first
  // call makes band 0. The child starts as 10 by 10, and the rebar gives it its real size.
  HWND AddBand(int minWidth, int height, int cx, UINT style, UINT id)
  {
    HWND child = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_rebar, nullptr,
                                 nullptr, nullptr);
    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
    band.fStyle = style;
    band.hwndChild = child;
    band.cxMinChild = static_cast<UINT>(minWidth);
    band.cyMinChild = static_cast<UINT>(height);
    band.cx = static_cast<UINT>(cx);
    band.wID = id;
    // EXPECT, not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(
        SendMessageW(m_rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));
    return child;
  }
  // The child's rectangle in the rebar's client coordinates, so that children can be compared with
  // each other wherever the window stands on the screen.
  RECT ChildRect(HWND child)
  {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, m_rebar, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }

  CControlTestParent m_parent;
  HWND m_rebar{nullptr};
};

TEST_F(RebarTest, BandsInRowsWithTheirChildrenSizedToThem)
{
  // The first two bands ask for 150 and 100 and share a row; RBBS_BREAK puts the third on a new
  // one, hence three bands in two rows.
  HWND first = AddBand(50, 22, 150, RBBS_NOGRIPPER, 1);
  HWND second = AddBand(40, 22, 100, 0, 2);
  HWND third = AddBand(40, 30, 100, RBBS_BREAK, 3);
  EXPECT_EQ(SendMessageW(m_rebar, RB_GETBANDCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(m_rebar, RB_GETROWCOUNT, 0, 0), 2);

  RECT client{};
  GetClientRect(m_parent.hwnd(), &client);
  RECT a = ChildRect(first), b = ChildRect(second), c = ChildRect(third);
  EXPECT_EQ(a.bottom - a.top, 22);
  EXPECT_LT(a.right, b.left);           // side by side
  // Of the 150 asked for, up to 10 may go to the border.
  EXPECT_GE(a.right - a.left, 140);     // the first band's width, less its border
  // This band asked for only 100, yet must reach to within 5 pixels of the parent's right edge.
  EXPECT_GT(b.right, client.right - 5); // the row's last band takes what is left
  EXPECT_GE(c.top, a.bottom);           // the break starts a row of its own
  EXPECT_EQ(c.bottom - c.top, 30);

  const LRESULT height = SendMessageW(m_rebar, RB_GETBARHEIGHT, 0, 0);
  RECT bar{};
  GetWindowRect(m_rebar, &bar);
  EXPECT_EQ(bar.bottom - bar.top, height); // the bar fits its rows
  // Ids start at 1 and indexes at 0, so id 3 is band 2.
  EXPECT_EQ(SendMessageW(m_rebar, RB_IDTOINDEX, 3, 0), 2);

  // Hiding the second row gives the height back.
  ASSERT_TRUE(SendMessageW(m_rebar, RB_SHOWBAND, 2, FALSE));
  EXPECT_LT(SendMessageW(m_rebar, RB_GETBARHEIGHT, 0, 0), height);
  EXPECT_FALSE(IsWindowVisible(third));

  // Bad input.
  REBARBANDINFOW wrong{};
  // The size does not match the structure, so the insert must be refused, as must the null pointer
  // after it.
  wrong.cbSize = 12;
  EXPECT_FALSE(SendMessageW(m_rebar, RB_INSERTBANDW, 0, reinterpret_cast<LPARAM>(&wrong)));
  EXPECT_FALSE(SendMessageW(m_rebar, RB_INSERTBANDW, 0, 0));
  // The size is now right, so what fails here is the index: 9 is beyond the three bands. An
  // unknown id gives -1, as 0 is a valid index.
  wrong.cbSize = sizeof(wrong);
  EXPECT_FALSE(SendMessageW(m_rebar, RB_SETBANDINFOW, 9, reinterpret_cast<LPARAM>(&wrong)));
  EXPECT_FALSE(SendMessageW(m_rebar, RB_DELETEBAND, 9, 0));
  EXPECT_EQ(SendMessageW(m_rebar, RB_IDTOINDEX, 77, 0), -1);
}

TEST(FramePicture, MenuBarRebarWithToolBarAndStatusBar)
{
  CControlTestParent frame;
  HMENU bar = CreateMenu();
  // Each popup belongs to the bar once appended, so destroying the bar later frees them too.
  for (const wchar_t *name : {L"&File", L"&Edit", L"&View", L"&Help"})
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), name);
  SetMenu(frame.hwnd(), bar);

  HWND rebar = CreateWindowExW(0, REBARCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | RBS_BANDBORDERS | CCS_NODIVIDER, 0,
                               0, 0, 0, frame.hwnd(), nullptr, nullptr, nullptr);
  // CCS_NORESIZE and CCS_NOPARENTALIGN stop the tool bar from placing itself against its parent,
  // leaving its size and position to the rebar's band.
  HWND tools =
      CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                      WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                      0, 0, 0, 0, rebar, nullptr, nullptr, nullptr);
  // Holds three images, added in the order 0, 1, 2 that the buttons below refer to.
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 3, 0);
  for (LPCWSTR icon : {IDI_INFORMATION, IDI_WARNING, IDI_ERROR})
    ImageList_AddIcon(images, LoadIconW(nullptr, icon));
  SendMessageW(tools, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  // Each entry begins with image index, command id, state and style. For the separator the first
  // number is its width, 6 pixels, not an image. The count passed to TB_ADDBUTTONSW must match
  // this array.
  TBBUTTON buttons[] = {{0, 1, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
                        {1, 2, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
                        {6, 0, 0, BTNS_SEP, {}, 0, 0},
                        {2, 3, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 0, 0}};
  SendMessageW(tools, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));
  SIZE size{};
  // Asked after the buttons are in, since the size depends on them. It becomes the band's minimum,
  // with 20 more for the width asked for.
  SendMessageW(tools, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
  REBARBANDINFOW band{};
  band.cbSize = sizeof(band);
  band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
  band.hwndChild = tools;
  band.cxMinChild = static_cast<UINT>(size.cx);
  band.cyMinChild = static_cast<UINT>(size.cy);
  band.cx = static_cast<UINT>(size.cx + 20);
  SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
  RECT toolRect{};
  GetWindowRect(tools, &toolRect);
  EXPECT_EQ(toolRect.bottom - toolRect.top, size.cy); // the tool bar has its band's height

  HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0,
                                0, 0, frame.hwnd(), nullptr, nullptr, nullptr);
  SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  // The status bar was created with no size; on WM_SIZE it places itself along the bottom of its
  // parent, whatever the numbers passed.
  SendMessageW(status, WM_SIZE, 0, 0);
  // Lets pending paint messages run before the picture is taken.
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(frame.hwnd(), ArtifactPath("frame_bars")));
  // A window destroys the menu it still has when it goes, so the bar is detached first and then
  // destroyed just once.
  SetMenu(frame.hwnd(), nullptr);
  DestroyMenu(bar);
  // The tool bar uses the image list but does not own it. It goes with the rebar, so the list is
  // freed only when nothing draws from it.
  DestroyWindow(rebar);
  ImageList_Destroy(images);
}

} // namespace
