// The tab control and its tab bar in live windows: pages and tabs in step, selection by mouse
// and by code, the veto, the close and scroll buttons, tab placement and equal widths.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/control_factory.h"
#include "ui/core/panel.h"
#include "ui/frames/tab_control.h"
#include "ui/frames/tests/frames_host.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using frames_test::TestPane;

// A tab control filling one panel inside a top-level window. Pages are added while no window
// exists yet, then Create makes the panel's window, stretches it over the given size and lets the
// layout settle. TabPoint and ClickTab need that step first, because they use the bar's window and
// the rectangles the layout gave the tabs. The destructor destroys the panel before the top-level
// window that holds it.
struct TabHost
{
  explicit TabHost(int width = 400, int height = 240)
  {
    top = frames_test::MakeTopLevel(width, height, L"tabs");
    panel = new CAurPanel;
    panel->SetVisible(true);
    tabs = new CAurTabControl;
    tabs->SetVisible(true);
    tabs->SetHorizontalAlignment(3);
    tabs->SetVerticalAlignment(3);
    tabs->SetHorizontalStretch(1);
    tabs->SetVerticalStretch(1);
    panel->AddChild(tabs);
    this->width = width;
    this->height = height;
  }
  ~TabHost()
  {
    panel->Destroy();
    ::DestroyWindow(top);
  }
  // The page becomes a child of the tab control, so a test destroys it itself only after taking it
  // out again. The returned pointer serves for comparing pages and looking at their windows.
  TestPane *AddPage(const wchar_t *text, COLORREF colour = RGB(255, 255, 255))
  {
    auto *page = new TestPane(40, 40, colour);
    page->SetText(text);
    page->SetHorizontalAlignment(3);
    page->SetVerticalAlignment(3);
    tabs->AddChild(page);
    return page;
  }
  void Create()
  {
    panel->Create(top);
    ::MoveWindow(panel->GetHwnd(), 0, 0, width, height, TRUE);
    aur::testing::PumpUntilIdle(2000);
  }
  // The client point of the middle of a tab of the strip.
  POINT TabPoint(int index)
  {
    // The rectangle is read afresh at each call because scrolling, inserting and moving the bar
    // change it. A tab scrolled out of view has an empty rectangle, so the index must be that of a
    // visible tab.
    const RECT r = tabs->GetTabBar()->GetStrip().GetItem(index)->rect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickTab(int index)
  {
    aur::testing::Click(tabs->GetTabBar()->GetHwnd(), TabPoint(index));
    aur::testing::PumpUntilIdle(2000);
  }

  HWND top = nullptr;
  CAurPanel *panel;
  CAurTabControl *tabs;
  int width;
  int height;
};

// Counts the events and keeps the last index reported. Tests attach it after Create, so the
// selection made while the window is built is not counted.
struct Recorder
{
  int changed = 0;
  int changing = 0;
  int closed = 0;
  int menus = 0;
  // Handed back as the result of each changing event: 0 lets the selection go on, 1 refuses it.
  LRESULT veto = 0;
  // Starts at an index no test reports, so a handler that never ran cannot pass for one that
  // reported tab 0.
  uint32_t lastIndex = 99;
  void OnChanged(const CWin32Args &args)
  {
    ++changed;
    lastIndex = args.value1;
  }
  void OnChanging(const CWin32Args &args)
  {
    ++changing;
    // The answer travels back in the arguments, which the sender looks at once the handler has
    // returned.
    args.result = veto;
  }
  void OnClose(const CWin32Args &args)
  {
    ++closed;
    lastIndex = args.value1;
  }
  void OnMenu(const CWin32PosArgs &) { ++menus; }
};

TEST(TabControl, DefaultsPutTheTabsBelowAndKeyNineteenMovesThem)
{
  TabHost host;
  CAurTabControl &tabs = *host.tabs;
  CAurTabBar &bar = *tabs.GetTabBar();
  // A value none of the properties is expected to have, so a getter that succeeds without writing
  // is caught.
  int value = -1;
  // Property 19 is the tab position: 2 puts the bar below the pages and 0 above them, as the
  // window rectangles show further down.
  ASSERT_TRUE(tabs.GetIntProperty(19, &value));
  EXPECT_EQ(2, value);
  ASSERT_TRUE(tabs.GetIntProperty(6, &value));
  EXPECT_EQ(1, value);
  ASSERT_TRUE(tabs.GetIntProperty(4, &value));
  EXPECT_EQ(0, value);
  EXPECT_TRUE(bar.GetStyle() & aur::frames::kTabStripBoldSelected);
  EXPECT_FALSE(bar.GetStyle() & aur::frames::kTabStripTooltips);
  // The side that faces the tabs has no edge, so the selected tab can join its page: BF_BOTTOM is
  // missing with the tabs below, BF_TOP with the tabs above.
  EXPECT_EQ(BF_FLAT | BF_LEFT | BF_TOP | BF_RIGHT, tabs.GetSwitchPanel()->GetEdgeFlags());
  EXPECT_EQ(kAurEdgeSunken, tabs.GetSwitchPanel()->GetOuterEdge());
  // The position is a matter of grid rows: pages in row 0 and the bar in row 1 put the tabs below.
  EXPECT_EQ(0, tabs.GetSwitchPanel()->GetRow());
  EXPECT_EQ(1, bar.GetRow());
  EXPECT_EQ(48, bar.GetPreferredWidth());
  EXPECT_EQ(24, bar.GetPreferredHeight());

  host.AddPage(L"One");
  host.Create();
  RECT barRect{}, pagesRect{};
  ::GetWindowRect(bar.GetHwnd(), &barRect);
  ::GetWindowRect(tabs.GetSwitchPanel()->GetHwnd(), &pagesRect);
  // Both rectangles are in screen coordinates, so they can be compared although they belong to
  // different windows.
  EXPECT_GE(barRect.top, pagesRect.bottom) << "tabs below the pages";

  ASSERT_TRUE(tabs.SetIntProperty(19, 0));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(BF_FLAT | BF_LEFT | BF_RIGHT | BF_BOTTOM, tabs.GetSwitchPanel()->GetEdgeFlags());
  // The style is read from the window itself, which proves that a bar already on screen is
  // restyled and not just its stored setting.
  EXPECT_FALSE(::GetWindowLongW(bar.GetHwnd(), GWL_STYLE) & aur::frames::kTabStripBottom);
  ::GetWindowRect(bar.GetHwnd(), &barRect);
  ::GetWindowRect(tabs.GetSwitchPanel()->GetHwnd(), &pagesRect);
  EXPECT_LE(barRect.bottom, pagesRect.top) << "tabs above the pages";
  EXPECT_EQ(1, tabs.GetChildCount()) << "the pages are the children, not the bar";

  // Going back to 2 must restore the first set of edges, so the change works in both directions.
  ASSERT_TRUE(tabs.SetIntProperty(19, 2));
  EXPECT_EQ(BF_FLAT | BF_LEFT | BF_TOP | BF_RIGHT, tabs.GetSwitchPanel()->GetEdgeFlags());
}

TEST(TabControl, PagesAddedBeforeTheWindowBecomeTabsInOrderWithTheFirstSelected)
{
  {
    // The control must also be obtainable by its class name. The object gets no window and is
    // destroyed before the real host is built.
    CAurWindow *made = GetCtrlFactory()->CreateControl("CAurTabControl");
    EXPECT_NE(nullptr, dynamic_cast<CAurTabControl *>(made));
    if (made)
      made->Destroy();
  }
  TabHost host;
  TestPane *one = host.AddPage(L"One");
  host.AddPage(L"Two");
  host.AddPage(L"Three");
  host.Create();
  CAurTabBar &bar = *host.tabs->GetTabBar();
  ASSERT_EQ(3, bar.GetStrip().GetItemCount());
  EXPECT_EQ(L"One", bar.GetStrip().GetItem(0)->label);
  EXPECT_EQ(L"Three", bar.GetStrip().GetItem(2)->label);
  EXPECT_EQ(0, bar.GetCurSel());
  EXPECT_EQ(one, host.tabs->GetActivePage());
  // The tab's data holds the pointer to its page. This is the link by which a tab finds its page
  // even when the indexes shift.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(one), bar.GetTabData(0));
  EXPECT_EQ(2, bar.FindTabByText(L"Three"));
}

TEST(TabControl, ClickingATabShowsItsPageAndFocusesItButCodeDoesNotMoveFocus)
{
  TabHost host;
  TestPane *one = host.AddPage(L"One");
  TestPane *two = host.AddPage(L"Two");
  TestPane *three = host.AddPage(L"Three");
  host.Create();
  Recorder recorder;
  // Both events are watched, since one click must raise each of them exactly once.
  host.tabs->SelectionChangedEvent.Add(aur::MakeEventHandler(&recorder, &Recorder::OnChanged));
  host.tabs->SelectionChangingEvent.Add(aur::MakeEventHandler(&recorder, &Recorder::OnChanging));

  host.ClickTab(1);
  EXPECT_EQ(1, host.tabs->GetActiveIndex());
  EXPECT_TRUE(::IsWindowVisible(two->GetHwnd()));
  EXPECT_FALSE(::IsWindowVisible(one->GetHwnd()));
  EXPECT_EQ(two->GetHwnd(), ::GetFocus()) << "the focus moves into the new page";
  EXPECT_EQ(1, recorder.changing);
  EXPECT_EQ(1, recorder.changed);
  EXPECT_EQ(1u, recorder.lastIndex);

  ::SetFocus(host.top);
  // The focus was put on the top-level window just before, so a selection by code that moved it
  // would show up in the check below.
  host.tabs->SetActiveIndex(2);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(2, host.tabs->GetTabBar()->GetCurSel());
  EXPECT_TRUE(::IsWindowVisible(three->GetHwnd()));
  EXPECT_EQ(host.top, ::GetFocus()) << "a selection by code leaves the focus";

  // A veto keeps both the tab and the page.
  recorder.veto = 1;
  // The click asks for tab 0 while tab 2 is selected. Bar and control are both checked, because a
  // veto honoured by one of them alone would leave tab and page out of step.
  host.ClickTab(0);
  EXPECT_EQ(2, host.tabs->GetTabBar()->GetCurSel());
  EXPECT_EQ(2, host.tabs->GetActiveIndex());
  EXPECT_FALSE(::IsWindowVisible(one->GetHwnd()));
}

TEST(TabControl, CloseButtonRaisesTabCloseOnlyWhenShownAndKeepsThePage)
{
  TabHost host;
  host.AddPage(L"One");
  host.AddPage(L"Two");
  host.Create();
  Recorder recorder;
  host.tabs->TabCloseEvent.Add(aur::MakeEventHandler(&recorder, &Recorder::OnClose));
  CDotNetTabBar &strip = host.tabs->GetTabBar()->GetStrip();
  const HWND barWindow = host.tabs->GetTabBar()->GetHwnd();
  // A local copy, because IsRectEmpty needs an address.
  const RECT none = strip.GetCloseRect();
  EXPECT_TRUE(::IsRectEmpty(&none)) << "no close button by default";

  host.tabs->SetCloseButton(true);
  aur::testing::PumpUntilIdle(2000);
  const RECT close = strip.GetCloseRect();
  ASSERT_FALSE(::IsRectEmpty(&close));
  // Selecting the second tab first makes the reported index 1, which cannot be confused with the
  // initial selection of 0.
  host.ClickTab(1);
  aur::testing::Click(barWindow, POINT{(close.left + close.right) / 2, (close.top + close.bottom) / 2});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(1, recorder.closed);
  EXPECT_EQ(1u, recorder.lastIndex) << "the selected tab";
  EXPECT_EQ(2, host.tabs->GetChildCount()) << "the handler decides; nothing is removed";

  // With the bit off again, a close notification raises nothing.
  host.tabs->SetCloseButton(false);
  // The button is gone and cannot be clicked, so the strip's notification is built by hand and
  // sent to the bar in its reflected form, OCM_NOTIFY. The count must stay at the 1 from the real
  // click.
  aur::frames::CTabStripNotify record{};
  record.header.hwndFrom = barWindow;
  record.header.code = aur::frames::kTabStripClose;
  ::SendMessageW(barWindow, OCM_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(1, recorder.closed);
}

TEST(TabControl, ScrollButtonsBringHiddenTabsIntoView)
{
  TabHost host(220, 160);
  // Five long names in a narrow window, so that some tabs are certain to be left out.
  for (const wchar_t *name : {L"Alpha page", L"Beta page", L"Gamma page", L"Delta page", L"Epsilon page"})
    host.AddPage(name);
  host.Create();
  CDotNetTabBar &strip = host.tabs->GetTabBar()->GetStrip();
  const HWND barWindow = host.tabs->GetTabBar()->GetHwnd();
  ASSERT_TRUE(strip.CanScrollRight()) << "five tabs do not fit 220 pixels";
  EXPECT_FALSE(strip.CanScrollLeft());
  // A tab that is not shown has an empty rectangle; the later checks use this to tell hidden tabs
  // from visible ones.
  EXPECT_TRUE(::IsRectEmpty(&strip.GetItem(4)->rect));
  const RECT right = strip.GetScrollRightRect();
  // The count limits the loop: at most four steps lead from the first of five tabs to the last. If
  // scrolling stopped working, the checks below would fail instead of the test hanging. The
  // button's rectangle is read once, so it must stay in place while the tabs move.
  for (int i = 0; i < 4 && strip.CanScrollRight(); ++i) {
    aur::testing::Click(barWindow, POINT{(right.left + right.right) / 2, (right.top + right.bottom) / 2});
    aur::testing::PumpUntilIdle(2000);
  }
  EXPECT_FALSE(strip.CanScrollRight());
  EXPECT_FALSE(::IsRectEmpty(&strip.GetItem(4)->rect)) << "the last tab is shown";
  EXPECT_TRUE(strip.CanScrollLeft());
  EXPECT_EQ(0, host.tabs->GetActiveIndex()) << "scrolling selects nothing";
  const RECT left = strip.GetScrollLeftRect();
  for (int i = 0; i < 5 && strip.CanScrollLeft(); ++i) {
    aur::testing::Click(barWindow, POINT{(left.left + left.right) / 2, (left.top + left.bottom) / 2});
    aur::testing::PumpUntilIdle(2000);
  }
  EXPECT_EQ(0, strip.GetFirstVisible());
  host.tabs->SetActiveIndex(4);
  // Checked without pumping messages, so the scroll must be complete when SetActiveIndex returns.
  EXPECT_GT(strip.GetFirstVisible(), 0) << "selecting a tab out of view scrolls to it";
  EXPECT_FALSE(::IsRectEmpty(&strip.GetItem(4)->rect));
}

TEST(TabBar, InsertKeepsTheSelectedTabAndRemovingTheSelectedPageShowsANeighbour)
{
  TabHost host;
  host.AddPage(L"One");
  TestPane *two = host.AddPage(L"Two");
  TestPane *three = host.AddPage(L"Three");
  host.Create();
  CAurTabBar &bar = *host.tabs->GetTabBar();
  host.tabs->SetActiveIndex(1);
  // The index -1 inserts at the front. With One, Two, Three and Two selected, the bar becomes
  // Front, One, Two, Three and the selection moves from 1 to 2.
  EXPECT_EQ(0, bar.InsertTab(-1, L"Front", -1, 7, CAurTabBar::kDefaultTabColour));
  EXPECT_EQ(2, bar.GetCurSel()) << "the same tab stays selected";
  // Now Front, Before, One, Two, Three: an insertion ahead of the selected tab pushes its index up
  // again, from 2 to 3.
  EXPECT_EQ(1, bar.InsertTab(1, L"Before", -1, 8, CAurTabBar::kDefaultTabColour));
  EXPECT_EQ(3, bar.GetCurSel());
  // An index past the end appends, here at 5, behind the selection, which stays at 3.
  EXPECT_EQ(5, bar.InsertTab(99, L"End", -1, 9, CAurTabBar::kDefaultTabColour));
  // The added tabs have no pages and must go before RemovePageAt, so that tab and page indexes
  // agree again. Removing from the highest index down keeps the lower ones valid, and the
  // selection falls from 3 to 2 to 1.
  bar.RemoveTab(5);
  bar.RemoveTab(1);
  bar.RemoveTab(0);
  EXPECT_EQ(1, bar.GetCurSel());

  host.tabs->RemovePageAt(1); // the selected "Two"
  EXPECT_EQ(2, host.tabs->GetChildCount());
  EXPECT_EQ(nullptr, two->GetParent()) << "handed back, not deleted";
  EXPECT_EQ(host.tabs->GetActiveIndex(), bar.GetCurSel());
  // Three moves up into the freed index 1 and is shown in place of Two.
  EXPECT_EQ(three, host.tabs->GetActivePage());
  EXPECT_TRUE(::IsWindowVisible(three->GetHwnd()));
  // The removed page has no parent any more, so nobody else would destroy it.
  two->Destroy();

  // Out-of-range indexes change nothing.
  bar.RemoveTab(7);
  // Two tabs are left, so 7 is out of range: the write is dropped and the read gives 0.
  bar.SetTabData(7, 1);
  EXPECT_EQ(0, bar.GetTabData(7));
  COLORREF colour = 0;
  EXPECT_FALSE(bar.GetTabColor(7, &colour));
  EXPECT_EQ(2, bar.GetTabCount());

  // A bar with no selection selects a tab inserted at the front.
  bar.RemoveAllTabs();
  EXPECT_EQ(-1, bar.GetCurSel());
  bar.InsertTab(-1, L"Only", -1, 0, CAurTabBar::kDefaultTabColour);
  EXPECT_EQ(0, bar.GetCurSel());
}

TEST(TabBar, SwappingTabsMovesTheSelectionWithTheTab)
{
  TabHost host;
  host.AddPage(L"A");
  host.AddPage(L"B");
  host.AddPage(L"C");
  host.Create();
  CAurTabBar &bar = *host.tabs->GetTabBar();
  bar.SetTabColor(0, RGB(200, 0, 0));
  // Tab A is selected at index 0 and coloured. After the swap its label, its colour and the
  // selection must all be at index 2.
  bar.SwapTabs(0, 2);
  EXPECT_STREQ(L"C", bar.GetTabText(0));
  EXPECT_EQ(L"A", bar.GetStrip().GetItem(2)->label);
  EXPECT_EQ(RGB(200, 0, 0), bar.GetStrip().GetItem(2)->colour);
  EXPECT_EQ(2, bar.GetCurSel());
}

TEST(TabBar, EqualWidthsShareTheUsableWidthWithAMinimumOfEighty)
{
  struct Case
  {
    int tabs;
    int width;
  };
  // Three tabs get 600 / 3 = 200 pixels each. Ten would get 600 / 10 = 60, which is raised to the
  // minimum of 80.
  for (const Case &c : {Case{3, 200}, Case{10, 80}}) {
    TabHost host(400, 120);
    for (int i = 0; i < c.tabs; ++i)
      host.AddPage((L"Page " + std::to_wstring(i)).c_str());
    host.Create();
    CDotNetTabBar &strip = host.tabs->GetTabBar()->GetStrip();
    // Switched off before measuring, so that the usable width is the window's width less the two
    // margins.
    host.tabs->GetTabBar()->SetScrollButtons(false);
    // Give the strip a usable width of exactly 600 pixels.
    ::SetWindowPos(host.tabs->GetTabBar()->GetHwnd(), nullptr, 0, 0, 600 + 2 * CDotNetTabBar::kMargin, 24,
                   SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_EQ(600, strip.GetUsableWidth());
    // Set after the resize and read back at once, so the call itself must lay the tabs out again.
    strip.SetEqualTabWidths(true);
    const RECT first = strip.GetItem(0)->rect;
    EXPECT_EQ(c.width, first.right - first.left) << c.tabs << " tabs";
  }
}

TEST(TabControl, PictureOfTabsBelowAndAbove)
{
  TabHost host(360, 200);
  host.AddPage(L"Messages", RGB(255, 255, 255));
  host.AddPage(L"Statistics", RGB(230, 240, 255));
  host.AddPage(L"Log", RGB(255, 250, 230));
  // Set before the window exists, so the picture also shows that the button survives creation.
  host.tabs->SetCloseButton(true);
  host.Create();
  host.tabs->GetTabBar()->SetTabColor(1, RGB(190, 210, 240));
  host.tabs->SetActiveIndex(1);
  aur::testing::PumpUntilIdle(2000);
  // The tests check that the picture could be written, not what it shows; that is left to the eye.
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top, aur::testing::ArtifactPath("tab_control_below")));
  host.tabs->SetTabPosition(0);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top, aur::testing::ArtifactPath("tab_control_above")));
}

} // namespace
