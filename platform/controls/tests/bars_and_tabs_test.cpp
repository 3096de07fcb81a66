// The progress bar, the track bar and the tab control: the progress bar's fill at empty, half
// and full; the track bar's notification codes for keys, a thumb drag and a click on the
// channel; the tab control chosen by click and keys, a parent refusing the change, and
// TCM_ADJUSTRECT both ways.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <atlctrls.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;

// Puts progress bars, track bars and a tab control through messages and real input, and compares
// their state with what the parent window heard. ParentProc appends scroll messages and
// notifications to g_heard and answers TCN_SELCHANGING from g_refuseTabChange; SetUp resets both
// for a new test. The log is cleared before the input under test, and messages are pumped until
// idle before it is read. TabsTest builds on the BarsTest parent and adds a control with three
// tabs.
struct Heard
{
  UINT message;
  UINT code;
  int pos;
};
std::vector<Heard> g_heard;
bool g_refuseTabChange = false;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_HSCROLL:
  case WM_VSCROLL:
    // The low word of wParam is the notification code and the high word the position; the cast to
    // short keeps a negative position negative.
    g_heard.push_back({message, LOWORD(wParam), static_cast<short>(HIWORD(wParam))});
    return 0;
  case WM_NOTIFY: {
    const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
    g_heard.push_back({message, hdr->code, 0});
    // TRUE forbids the change, so the selection stays and no TCN_SELCHANGE follows.
    if (hdr->code == TCN_SELCHANGING)
      return g_refuseTabChange ? TRUE : FALSE;
    return 0;
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class BarsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_heard.clear();
    g_refuseTabChange = false;
    parent = aur::test::MakeParentWindow(L"BarsTestParent", ParentProc, L"Bars", WS_OVERLAPPEDWINDOW,
                                         {40, 40, 460, 360});
    ASSERT_NE(parent, nullptr);
    // Real key presses go to the foreground window, so the parent must be there before a test
    // sends them.
    SetForegroundWindow(parent);
    PumpUntilIdle();
  }
  void TearDown() override
  {
    DestroyWindow(parent);
    // Pumping here handles what the destroyed window left in the queue before the next test
    // starts.
    PumpUntilIdle();
  }

  HWND Add(const wchar_t *cls, DWORD style, RECT r, int id = 1)
  {
    return aur::test::AddChildControl(parent, cls, L"", WS_TABSTOP | style, r, id);
  }

  // Keeps the order of arrival, so a test can compare the whole sequence of codes for one message.
  std::vector<UINT> Codes(UINT message) const
  {
    std::vector<UINT> out;
    for (const Heard &h : g_heard)
      if (h.message == message)
        out.push_back(h.code);
    return out;
  }

  HWND parent = nullptr;
};

TEST_F(BarsTest, ProgressFillsAtEmptyHalfAndFull)
{
  WTL::CProgressBarCtrl bar(Add(PROGRESS_CLASSW, PBS_SMOOTH, {10, 10, 210, 28}));
  EXPECT_EQ(bar.SetRange(0, 200), MAKELONG(0, 100)) << "the default range is 0 to 100";
  struct Case
  {
    int pos;
    bool quarterFilled;
    bool threeQuartersFilled;
  };
  // The bar is 200 pixels wide and its range is 0 to 200, so a position equals a pixel: 100 fills
  // past x = 50 but not as far as x = 150.
  for (const Case c : {Case{0, false, false}, Case{100, true, false}, Case{200, true, true}}) {
    bar.SetPos(c.pos);
    // Paints at once what SetPos invalidated, so GetPixel below sees the new fill.
    UpdateWindow(bar);
    PumpUntilIdle();
    HDC hdc = GetDC(bar);
    const COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_EQ(GetPixel(hdc, 50, 9) == fill, c.quarterFilled) << c.pos;
    EXPECT_EQ(GetPixel(hdc, 150, 9) == fill, c.threeQuartersFilled) << c.pos;
    ReleaseDC(bar, hdc);
  }
  // SetPos returns the position it replaces, here the 200 of the last case; the clamped value
  // shows in GetPos.
  EXPECT_EQ(bar.SetPos(500), 200);
  EXPECT_EQ(bar.GetPos(), 200) << "clamped to the range";
  // Stepping past the end starts again from the beginning.
  bar.SetStep(30);
  bar.SetPos(190);
  EXPECT_EQ(bar.StepIt(), 190);
  // 190 + 30 = 220 passes the end of the range, and the 20 left over is counted from the start.
  EXPECT_EQ(bar.GetPos(), 20);
  bar.SetBarColor(RGB(0, 160, 0));
  bar.SetPos(200);
  UpdateWindow(bar);
  HDC hdc = GetDC(bar);
  EXPECT_EQ(GetPixel(hdc, 100, 9), RGB(0, 160, 0));
  ReleaseDC(bar, hdc);

  WTL::CProgressBarCtrl blocks(Add(PROGRESS_CLASSW, 0, {10, 40, 210, 58}, 2));
  blocks.SetPos(60);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(CaptureWindowToPng(parent, ArtifactPath("progress_bar")));
}

TEST_F(BarsTest, TrackBarKeysDragAndChannelClicks)
{
  WTL::CTrackBarCtrl bar(Add(TRACKBAR_CLASSW, TBS_AUTOTICKS, {10, 10, 230, 40}));
  bar.SetRange(0, 10);
  bar.SetPageSize(3);
  bar.SetPos(5);
  bar.SetFocus();
  PumpUntilIdle();
  g_heard.clear();
  struct Key
  {
    UINT vk;
    UINT code;
    int pos;
  };
  // The order matters, as a key starts where the one before it stopped: 5, 6, 5, 8, 5, 10, 0, with
  // a page of 3. The last leaves the thumb at 0 for the drag.
  const Key keys[] = {{VK_RIGHT, TB_LINEDOWN, 6}, {VK_LEFT, TB_LINEUP, 5}, {VK_NEXT, TB_PAGEDOWN, 8},
                      {VK_PRIOR, TB_PAGEUP, 5},   {VK_END, TB_BOTTOM, 10}, {VK_HOME, TB_TOP, 0}};
  for (const Key &k : keys) {
    g_heard.clear();
    PressKey(k.vk);
    PumpUntilIdle();
    EXPECT_EQ(Codes(WM_HSCROLL), (std::vector<UINT>{k.code, TB_ENDTRACK})) << k.vk;
    EXPECT_EQ(bar.GetPos(), k.pos) << k.vk;
  }
  EXPECT_EQ(bar.GetNumTics(), 11) << "auto ticks at every position, the ends included";

  // Dragging the thumb from 0 to the far end.
  g_heard.clear();
  RECT thumb{}, channel{};
  bar.GetThumbRect(&thumb);
  bar.GetChannelRect(&channel);
  const POINT from = ScreenPointOf(bar, {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
  // The target lies 20 pixels past the channel's end, so the drag also shows that the position
  // stops at 10.
  const POINT to = ScreenPointOf(bar, {channel.right + 20, (thumb.top + thumb.bottom) / 2});
  PressMouse(MouseButton::Left, from);
  PumpUntilIdle();
  MoveMouseTo({(from.x + to.x) / 2, from.y});
  PumpUntilIdle();
  MoveMouseTo(to);
  PumpUntilIdle();
  ReleaseMouse(MouseButton::Left, to);
  PumpUntilIdle();
  EXPECT_EQ(bar.GetPos(), 10);
  std::vector<UINT> codes = Codes(WM_HSCROLL);
  // The number of TB_THUMBTRACK codes depends on the mouse moves, so only the first code and the
  // last two are fixed. Three entries are needed for those checks and for indexing from the end.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], static_cast<UINT>(TB_THUMBTRACK));
  EXPECT_EQ(codes[codes.size() - 2], static_cast<UINT>(TB_THUMBPOSITION));
  EXPECT_EQ(codes.back(), static_cast<UINT>(TB_ENDTRACK));
  EXPECT_EQ(g_heard[g_heard.size() - 2].pos, 10) << "the position travels with TB_THUMBPOSITION";

  // A click on the channel left of the thumb pages towards it.
  g_heard.clear();
  Click(bar, {channel.left + 2, (thumb.top + thumb.bottom) / 2});
  PumpUntilIdle();
  // One page back from the far end: 10 - 3 = 7.
  EXPECT_EQ(bar.GetPos(), 7);
  EXPECT_EQ(Codes(WM_HSCROLL), (std::vector<UINT>{TB_PAGEUP, TB_ENDTRACK}));

  // A vertical bar reports with WM_VSCROLL.
  WTL::CTrackBarCtrl vertical(Add(TRACKBAR_CLASSW, TBS_VERT | TBS_BOTH, {260, 10, 300, 200}, 2));
  // The first bar still has the focus, and the key would go there otherwise.
  vertical.SetFocus();
  PumpUntilIdle();
  g_heard.clear();
  PressKey(VK_DOWN);
  PumpUntilIdle();
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
  EXPECT_EQ(vertical.GetPos(), 1);
  EXPECT_FALSE(vertical.SetTic(100)) << "a tick outside the range";
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(CaptureWindowToPng(parent, ArtifactPath("track_bar")));
}

class TabsTest : public BarsTest
{
protected:
  void SetUp() override
  {
    // The base SetUp comes first, because Add needs the parent window it makes.
    BarsTest::SetUp();
    tabs = Add(WC_TABCONTROLW, TCS_HOTTRACK | TCS_TOOLTIPS | WS_CLIPSIBLINGS, {10, 10, 390, 260});
    for (const wchar_t *name : {L"General", L"Network", L"Advanced"})
      tabs.AddItem(name);
    tabs.SetCurSel(0);
    PumpUntilIdle();
    // Drops what adding and selecting the tabs may have logged, so tests start from an empty log.
    g_heard.clear();
  }

  void ClickTab(int index)
  {
    RECT rect{};
    ASSERT_TRUE(tabs.GetItemRect(index, &rect));
    Click(tabs, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    PumpUntilIdle();
  }

  // The wrapper only holds the handle; the window itself goes when TearDown destroys the parent.
  WTL::CTabCtrl tabs;
};

TEST_F(TabsTest, SelectedByClickAndKeysWithNotificationsForUserChangesOnly)
{
  ClickTab(2);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  const std::vector<UINT> click = Codes(WM_NOTIFY);
  // A click may bring further notifications, so only the first two are checked; the key press
  // below must give exactly two.
  ASSERT_GE(click.size(), 2u);
  EXPECT_EQ(click[0], TCN_SELCHANGING);
  EXPECT_EQ(click[1], TCN_SELCHANGE);

  g_heard.clear();
  PressKey(VK_LEFT);
  PumpUntilIdle();
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

  g_heard.clear();
  // SetCurSel returns the index selected before, which the left arrow had moved from 2 to 1. An
  // index out of range gives -1 and changes nothing.
  EXPECT_EQ(tabs.SetCurSel(0), 1);
  EXPECT_TRUE(Codes(WM_NOTIFY).empty()) << "a change by message is not notified";
  EXPECT_EQ(tabs.SetCurSel(7), -1);
  EXPECT_EQ(tabs.GetCurSel(), 0);

  TCHITTESTINFO hit{};
  RECT second{};
  tabs.GetItemRect(1, &second);
  hit.pt = {second.left + 8, second.top + 6};
  EXPECT_EQ(tabs.HitTest(&hit), 1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
  hit.pt = {300, 200};
  EXPECT_EQ(tabs.HitTest(&hit), -1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_NOWHERE));
  EXPECT_NE(tabs.GetTooltips(), nullptr);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(CaptureWindowToPng(parent, ArtifactPath("tab_control")));
}

TEST_F(TabsTest, ARefusingParentKeepsTheSelection)
{
  g_refuseTabChange = true;
  ClickTab(1);
  PressKey(VK_RIGHT);
  PumpUntilIdle();
  EXPECT_EQ(tabs.GetCurSel(), 0);
  const std::vector<UINT> codes = Codes(WM_NOTIFY);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), TCN_SELCHANGE), 0);
  // One refused request comes from the click and one from the arrow key, so both ways of changing
  // tabs ask the parent first.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), TCN_SELCHANGING), 2);
}

TEST_F(TabsTest, AdjustRectBothWaysAndItems)
{
  RECT client{};
  tabs.GetClientRect(&client);
  RECT display = client;
  // FALSE turns the control's rectangle into the area left for a page; TRUE below goes the other
  // way.
  tabs.AdjustRect(FALSE, &display);
  RECT first{};
  tabs.GetItemRect(0, &first);
  EXPECT_GT(display.top, first.bottom) << "the pages go below the tabs";
  EXPECT_GT(display.left, client.left);
  EXPECT_LT(display.right, client.right);
  RECT back = display;
  tabs.AdjustRect(TRUE, &back);
  EXPECT_TRUE(EqualRect(&back, &client)) << "larger undoes smaller";

  wchar_t text[8] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  // The count includes the terminator, so "Network" leaves room for three letters.
  item.cchTextMax = 4;
  ASSERT_TRUE(tabs.GetItem(1, &item));
  EXPECT_STREQ(text, L"Net") << "the text is cut to the caller's buffer";
  EXPECT_FALSE(tabs.GetItem(3, &item));
  EXPECT_EQ(tabs.InsertItem(99, L"Last"), 3) << "an insert past the end appends";
  tabs.SetCurSel(3);
  EXPECT_TRUE(tabs.DeleteItem(1));
  // The selected tab was at index 3, and deleting the one at index 1 moves it down to 2.
  EXPECT_EQ(tabs.GetCurSel(), 2) << "the selection moves with its tab";
  EXPECT_FALSE(tabs.DeleteItem(5));
  EXPECT_EQ(tabs.GetItemCount(), 3);
}

} // namespace
