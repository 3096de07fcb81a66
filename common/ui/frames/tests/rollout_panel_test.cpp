// The rollout panel in live windows: rollout geometry, the title button by mouse and space bar,
// disabling, the column's layout and scrolling (wheel, drag, strip clicks, scroll into view),
// and ownership of the children.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/control_factory.h"
#include "ui/frames/collapse_panel.h"
#include "ui/frames/rollout_panel.h"
#include "ui/frames/tests/frames_host.h"

#include <gtest/gtest.h>

namespace {

using frames_test::TestPane;

// Drives a rollout panel inside a real top-level window and compares the windows' rectangles and
// states with values worked out from system metrics. A test adds its panes, calls Create to make
// and size the panel, and then acts on it by synthetic mouse and keyboard input or by messages
// sent straight to its window. Input that goes through the queue is followed by a pump until idle,
// since its effect is only there once the messages have been handled. The host destroys the panel
// before the top-level window, unless the test has destroyed the panel itself and set the pointer
// to null.
struct RolloutHost
{
  explicit RolloutHost(int height = 300)
  {
    top = frames_test::MakeTopLevel(260, height, L"rollouts");
    panel = new CAurRolloutPanel;
    panel->SetVisible(true);
    this->height = height;
  }
  ~RolloutHost()
  {
    if (panel)
      panel->Destroy();
    ::DestroyWindow(top);
  }
  TestPane *Add(const wchar_t *title, int height, int *alive = nullptr)
  {
    auto *pane = new TestPane(120, height, RGB(255, 255, 255), alive);
    pane->SetText(title);
    panel->AddChild(pane);
    return pane;
  }
  // Panes are added before this call in these tests, so their windows and first layout come about
  // here. The size set is the full client area of the top-level window.
  void Create()
  {
    panel->Create(top);
    ::SetWindowPos(panel->GetHwnd(), nullptr, 0, 0, 260, height, SWP_NOZORDER);
    aur::testing::PumpUntilIdle(2000);
  }
  HWND Rollout(int index) { return panel->GetItem(index)->m_hWnd; }
  // Returns the rollout in the panel's client coordinates, so its position changes as the column
  // scrolls.
  RECT RolloutRect(int index)
  {
    RECT rect{};
    ::GetWindowRect(Rollout(index), &rect);
    ::MapWindowPoints(nullptr, panel->GetHwnd(), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  }
  // Goes through the title button with real mouse input, and pumps so that the new layout is in
  // place when it returns.
  void ClickTitle(int index)
  {
    aur::testing::Click(panel->GetItem(index)->GetButton());
    aur::testing::PumpUntilIdle(2000);
  }
  CAurRolloutContainer &Column() { return panel->GetContainer(); }

  HWND top = nullptr;
  CAurRolloutPanel *panel;
  int height;
};

// Works out the title height independently of the panel: the height of the rollout's own caption
// in its font, plus an edge above and below. A text 13 high with an edge of 2 gives 17.
int TitleHeight(HWND rollout)
{
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(rollout, WM_GETFONT, 0, 0));
  HDC dc = ::GetDC(rollout);
  // WM_GETFONT answers null when no font was set, and the stock GUI font stands in for it. The
  // previous object is selected back before the device context is released.
  HGDIOBJ old = ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  wchar_t text[260] = {};
  const int length = ::GetWindowTextW(rollout, text, 260);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text, length, &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(rollout, dc);
  return extent.cy + 2 * ::GetSystemMetrics(SM_CYEDGE);
}

// The panels whose kit object paints them leave background and cursor to it.
TEST(KitPaintedPanels, TheirClassHasNeitherBackgroundNorCursor)
{
  HWND top = frames_test::MakeTopLevel(260, 300, L"panels");
  CAurWindow *panels[] = {new CAurRolloutPanel, new CAurCollapsePanel};
  for (CAurWindow *panel : panels) {
    panel->SetVisible(true);
    panel->Create(top);
    HWND window = panel->GetHwnd();
    EXPECT_TRUE(::IsWindow(window));
    // Both values belong to the window class, so they are read through a live window of it.
    EXPECT_EQ(0, ::GetClassLongPtrW(window, GCLP_HBRBACKGROUND)) << "no brush paints over the kit's drawing";
    EXPECT_EQ(0, ::GetClassLongPtrW(window, GCLP_HCURSOR)) << "the kit sets the cursor for each part";
    panel->Destroy();
  }
  ::DestroyWindow(top);
}

TEST(RolloutPanel, EmptyPanelMeasuresItsPreferredSizeAndNeverScrolls)
{
  {
    CAurWindow *made = GetCtrlFactory()->CreateControl("CAurRolloutPanel");
    EXPECT_NE(nullptr, dynamic_cast<CAurRolloutPanel *>(made));
    if (made)
      made->Destroy();
  }
  RolloutHost host;
  host.panel->Measure();
  // With an edge width of 2 this comes to 320 + 20 = 340.
  EXPECT_EQ(320 + 10 * ::GetSystemMetrics(SM_CXEDGE), host.panel->GetDesiredSize().cx);
  EXPECT_EQ(200, host.panel->GetDesiredSize().cy);
  host.Create();
  CAurRolloutContainer &column = host.Column();
  // With no rollouts the total height is just the gap above and the gap below.
  EXPECT_EQ(2 * column.GetGap(), column.GetTotalHeight());
  const RECT strip = column.GetStrip();
  const RECT thumb = column.GetThumb();
  EXPECT_EQ(strip.top + ::GetSystemMetrics(SM_CYEDGE), thumb.top) << "the thumb fills the strip";
  ::SendMessageW(host.panel->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  // The wheel notch down sent above must leave the position at 0, because there is nothing to
  // scroll to.
  EXPECT_EQ(0, column.GetScrollPosition());
}

TEST(RolloutPanel, RolloutsStackInTheColumnWithTheirTitleAboveTheChild)
{
  RolloutHost host;
  TestPane *first = host.Add(L"Gateway", 50);
  host.Add(L"Filters", 40);
  host.Create();
  CAurRolloutItem &item = *host.panel->GetItem(0);
  const int ex = ::GetSystemMetrics(SM_CXEDGE);
  const int ey = ::GetSystemMetrics(SM_CYEDGE);
  const int t = TitleHeight(item);
  const RECT expanded = item.GetExpandedRect();
  EXPECT_EQ(-ex, expanded.left);
  // The expanded height is the child's 50, an edge above and below it, and the title. The
  // collapsed height checked next is the title alone.
  EXPECT_EQ(50 + 2 * ey + t, expanded.bottom - expanded.top);
  EXPECT_EQ(t, item.GetCollapsedRect().bottom - item.GetCollapsedRect().top);

  CAurRolloutContainer &column = host.Column();
  const int gap = column.GetGap();
  const RECT a = host.RolloutRect(0);
  const RECT b = host.RolloutRect(1);
  EXPECT_EQ(gap, a.left);
  EXPECT_EQ(gap, a.top);
  // The pane asked for a width of 120, but the rollout takes the width left beside the strip
  // instead.
  EXPECT_EQ(column.GetThumb().left - 8, a.right - a.left) << "stretched to the column";
  EXPECT_EQ(a.bottom + gap, b.top);
  // Mapped into the rollout's client area, so that the offsets below are the child's place inside
  // its own rollout.
  RECT child{};
  ::GetWindowRect(first->GetHwnd(), &child);
  ::MapWindowPoints(nullptr, item, reinterpret_cast<POINT *>(&child), 2);
  EXPECT_EQ(ex, child.left);
  EXPECT_EQ(ey + item.GetTitleRect().bottom, child.top);
  EXPECT_EQ(50, child.bottom - child.top) << "keeps its measured height";
}

TEST(RolloutPanel, ClickingTheTitleRollsUpAndOutAndTheColumnFollows)
{
  RolloutHost host;
  TestPane *first = host.Add(L"Gateway", 50);
  host.Add(L"Filters", 40);
  host.Create();
  // The second rollout's place is the yardstick: it must move up when the first closes and return
  // to exactly this top when it opens again.
  const RECT secondBefore = host.RolloutRect(1);
  host.ClickTitle(0);
  EXPECT_FALSE(host.panel->GetItem(0)->IsExpanded());
  EXPECT_FALSE(::IsWindowVisible(first->GetHwnd()));
  bool expanded = true;
  // Preset to true, so the check after it shows that the call really wrote the value.
  ASSERT_TRUE(host.panel->IsChildExpanded(first, &expanded));
  EXPECT_FALSE(expanded);
  EXPECT_EQ(0, ::SendMessageW(host.Rollout(0), WM_AUR_ROLLOUT_IS_EXPANDED, 0, 0));
  // Closing takes away the child's 50 and its two edges, while the title stays. With an edge of 2
  // the second rollout moves up by 54.
  EXPECT_EQ(secondBefore.top - 50 - 2 * ::GetSystemMetrics(SM_CYEDGE), host.RolloutRect(1).top)
      << "the gap closes at once";
  host.ClickTitle(0);
  EXPECT_TRUE(host.panel->GetItem(0)->IsExpanded());
  EXPECT_EQ(secondBefore.top, host.RolloutRect(1).top);

  // Pressed on the title, released outside: nothing.
  HWND button = host.panel->GetItem(0)->GetButton();
  // Press, move and release are pumped one by one, so the button sees the pointer leave before the
  // release arrives.
  aur::testing::PressMouse(aur::testing::MouseButton::Left,
                           aur::testing::ScreenPointOf(button, POINT{10, 5}));
  aur::testing::PumpUntilIdle(2000);
  aur::testing::MoveMouseTo(host.top, POINT{250, 290});
  aur::testing::PumpUntilIdle(2000);
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left,
                             aur::testing::ScreenPointOf(host.top, POINT{250, 290}));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(host.panel->GetItem(0)->IsExpanded());

  // The space bar on the focused title toggles when it comes up.
  ::SetFocus(button);
  // Key down and key up are checked separately: the state must be unchanged after the first and
  // toggled after the second.
  aur::testing::KeyDown(VK_SPACE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(host.panel->GetItem(0)->IsExpanded());
  aur::testing::KeyUp(VK_SPACE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(host.panel->GetItem(0)->IsExpanded());
}

// While a menu of this thread is open: the first look at it records where it opened and
// answers it with Down and Return, choosing its first item.
struct MenuAnswer
{
  HHOOK hook = nullptr;
  RECT popup{0, 0, 0, 0};
  // Counts the menu events seen. It also serves as the test's proof that a menu opened at all.
  int looks = 0;
};
MenuAnswer g_menu;

// The hook is called for each message of the menu's own loop, so the keys are sent only on the
// first call; later ones would otherwise queue more keys. The code is tested first, and events
// from dialogs or other sources therefore don't use up that first look.
LRESULT CALLBACK AnswerMenu(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == MSGF_MENU && g_menu.looks++ == 0) {
    // "#32768" is the system's window class for popup menus.
    if (HWND popup = ::FindWindowW(L"#32768", nullptr))
      ::GetWindowRect(popup, &g_menu.popup);
    // A menu opened without a selection moves to its first item on Down, and Return chooses the
    // selected item.
    aur::testing::PressKey(VK_DOWN);
    aur::testing::PressKey(VK_RETURN);
  }
  // Passing the event on leaves the menu to handle the message as usual.
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shift+F10 on a focused title opens the column's menu at that rollout, whose "Close Rollout"
// then acts on it; the others keep their state.
TEST(RolloutPanel, TheKeyboardContextMenuOpensAtTheFocusedRollout)
{
  RolloutHost host(400);
  host.Add(L"Gateway", 50);
  host.Add(L"Bit rate", 40);
  host.Add(L"Filters", 40);
  host.Create();
  // The hook procedure has no context argument and reaches its state through this global, so it is
  // reset before the hook is set.
  g_menu = MenuAnswer{};
  // WH_MSGFILTER sees messages taken by a modal menu loop, which the test's own pump does not get
  // to handle. It is limited to this thread.
  g_menu.hook = ::SetWindowsHookExW(WH_MSGFILTER, &AnswerMenu, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(nullptr, g_menu.hook);
  // A menu still open after a while is ended, so that a wrong answer cannot hang the test.
  const UINT_PTR guard = ::SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); });
  ::SetFocus(host.panel->GetItem(1)->GetButton());
  aur::testing::PressKey(VK_F10, {VK_SHIFT});
  aur::testing::PumpUntilIdle(2000);
  ::KillTimer(nullptr, guard);
  ::UnhookWindowsHookEx(g_menu.hook);
  // Checked only after the timer and the hook are gone, because a failed ASSERT leaves the test at
  // once.
  ASSERT_GT(g_menu.looks, 0) << "a menu opened";
  RECT rollout{};
  ::GetWindowRect(host.Rollout(1), &rollout);
  // Both rectangles are in screen coordinates, so they can be compared without mapping.
  EXPECT_EQ(rollout.left, g_menu.popup.left);
  EXPECT_EQ(rollout.top, g_menu.popup.top);
  EXPECT_TRUE(host.panel->GetItem(0)->IsExpanded());
  EXPECT_FALSE(host.panel->GetItem(1)->IsExpanded()) << "Close Rollout acted on the focused one";
  EXPECT_TRUE(host.panel->GetItem(2)->IsExpanded());
}

TEST(RolloutPanel, DisablingARolloutRollsItUpAndEnablingRollsItOut)
{
  RolloutHost host;
  TestPane *first = host.Add(L"Gateway", 50);
  host.Create();
  ::EnableWindow(host.Rollout(0), FALSE);
  // The rollout window itself is disabled, not its button; the checks below show that the change
  // reaches the button and the child.
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(host.panel->GetItem(0)->IsExpanded());
  EXPECT_FALSE(::IsWindowEnabled(host.panel->GetItem(0)->GetButton()));
  EXPECT_FALSE(::IsWindowVisible(first->GetHwnd()));
  ::EnableWindow(host.Rollout(0), TRUE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(host.panel->GetItem(0)->IsExpanded());
  EXPECT_TRUE(::IsWindowVisible(first->GetHwnd()));
}

TEST(RolloutPanel, TheColumnScrollsByWheelDragAndStripAndBringsAnOpenedRolloutIntoView)
{
  // A panel 150 high holds three children of 120 each, so the content is sure to be taller than
  // the client area.
  RolloutHost host(150);
  host.Add(L"One", 120);
  host.Add(L"Two", 120);
  host.Add(L"Three", 120);
  host.Create();
  CAurRolloutContainer &column = host.Column();
  const HWND hwnd = host.panel->GetHwnd();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int total = column.GetTotalHeight();
  const int clientHeight = client.bottom;
  // The scroll arithmetic below needs content that overflows. If it fitted, the position would
  // stay at 0 and the expected values would be wrong.
  ASSERT_GT(total, clientHeight);

  ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  // Multiplying before dividing matters in integers, and the expected value keeps that order. For
  // a total of 450 and a client height of 150 a notch gives 30 * 450 / 150 = 90.
  EXPECT_EQ(30 * total / clientHeight, column.GetScrollPosition())
      << "a notch down moves 30 x total / client";
  ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(0, column.GetScrollPosition());

  // Dragging in the content moves the content with the mouse: up by 10 scrolls down.
  const POINT grab{2, 100};
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
  ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x, grab.y - 10));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(grab.x, grab.y - 10));
  // The 10 pixels of mouse travel are scaled by the same ratio as the wheel: with 450 and 150 they
  // scroll by 30.
  EXPECT_EQ(10 * total / clientHeight, column.GetScrollPosition());

  // A click on the strip below the thumb puts the thumb's bottom there.
  const RECT thumb = column.GetThumb();
  // The middle of the thumb's width is sure to lie on the strip, and 10 pixels above the client's
  // bottom is below the thumb after so small a scroll.
  const int x = (thumb.left + thumb.right) / 2;
  const int y = client.bottom - 10;
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  // The thumb's height is subtracted from y to get its new top, which is scaled to content units
  // and held within the scroll range. With total 450, client 150, y 140 and a thumb 50 high this
  // is 90 * 450 / 150 = 270, below the limit of 300.
  const int expected =
      std::clamp((y + thumb.top - thumb.bottom) * total / clientHeight, 0, total - clientHeight);
  EXPECT_EQ(expected, column.GetScrollPosition());

  // Collapse all from the top, scroll to the top, then open the last: it is scrolled into view.
  for (int i = 0; i < 3; ++i)
    ::SendMessageW(host.Rollout(i), WM_AUR_ROLLOUT_COLLAPSE, 0, 0);
  // Three titles alone are shorter than the client area, so laying out again must bring the
  // position back to 0.
  column.Relayout();
  EXPECT_EQ(0, column.GetScrollPosition()) << "the content fits again";
  host.ClickTitle(2);
  const RECT last = host.RolloutRect(2);
  // Both edges are tested, since scrolling too far would push the title out at the top.
  EXPECT_LE(last.bottom, clientHeight) << "the opened rollout is fully in view";
  EXPECT_GE(last.top, 0);
  // Shows that the rollout came into view by scrolling and did not merely fit.
  EXPECT_GT(column.GetScrollPosition(), 0);
}

TEST(RolloutPanel, RemovedChildrenAreHandedBackAndTheRestDeletedWithThePanel)
{
  int alive = 0;
  RolloutHost host;
  TestPane *kept = host.Add(L"Kept", 30, &alive);
  host.Add(L"Owned", 30, &alive);
  host.Create();
  // Removal destroys the pane's native window and clears its parent, but leaves the object alive
  // and in the caller's hands.
  host.panel->RemoveChild(kept);
  EXPECT_EQ(1, host.Column().GetRolloutCount());
  EXPECT_EQ(nullptr, kept->GetParent());
  EXPECT_FALSE(::IsWindow(kept->GetHwnd()));
  host.panel->Destroy();
  // Keeps the host's destructor from destroying the panel a second time.
  host.panel = nullptr;
  // The panel deleted the pane it still held; the one left is the removed pane, which the test
  // must destroy itself.
  EXPECT_EQ(1, alive);
  kept->Destroy();
  EXPECT_EQ(0, alive);
}

TEST(RolloutPanel, PictureWithTwoRolloutsOpen)
{
  RolloutHost host;
  host.Add(L"Gateway", 60);
  host.Add(L"Bit rate", 40);
  host.Add(L"Filters", 50);
  host.Create();
  // Three rollouts start open, so rolling up the middle one leaves two.
  host.ClickTitle(1);
  ::EnableWindow(host.Rollout(2), TRUE);
  aur::testing::PumpUntilIdle(2000);
  // Only the writing of the picture is checked here, not what it shows.
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top, aur::testing::ArtifactPath("rollout_panel")));
}

} // namespace
