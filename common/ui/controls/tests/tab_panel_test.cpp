// The tab panel: one tab per page in page order, pages switched by clicks and keys with their
// events, the removal rule, page bounds, and the page area inside the display rectangle.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/button.h"
#include "ui/controls/tab_panel.h"
#include "ui/controls/tests/host.h"
#include "ui/core/panel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui_controls_test::Host;

// Builds a page whose text becomes its tab's label. The button inside gives the page a child that
// can take the focus. The caller owns the page until AddChild takes it.
CAurPanel *Page(const wchar_t *text)
{
  auto *page = new CAurPanel;
  page->SetText(text);
  auto *button = new CAurButton;
  button->SetText(text);
  page->AddChild(button);
  return page;
}

// Notes the index an event carries together with the page shown at that moment, which tells
// whether the event came before or after the switch. The tabs pointer must be set before the first
// event, as both handlers read through it.
struct Recorder
{
  CAurTabPanel *tabs = nullptr;
  std::vector<std::string> events;
  void Changing(const CWin32Args &args)
  {
    events.push_back("changing " + std::to_string(args.value1) + " shown " +
                     std::to_string(tabs->GetActiveIndex()));
  }
  void Changed(const CWin32Args &args)
  {
    events.push_back("changed " + std::to_string(args.value1) + " shown " +
                     std::to_string(tabs->GetActiveIndex()));
  }
};

int CurSel(CAurTabPanel *tabs)
{
  return static_cast<int>(::SendMessageW(tabs->GetHwnd(), TCM_GETCURSEL, 0, 0));
}

std::wstring TabText(CAurTabPanel *tabs, int index)
{
  wchar_t buffer[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  item.pszText = buffer;
  item.cchTextMax = 64;
  if (!::SendMessageW(tabs->GetHwnd(), TCM_GETITEMW, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&item)))
    return L"<none>";
  EXPECT_EQ(reinterpret_cast<IAurWindow *>(item.lParam), tabs->GetPage(index))
      << "the tab's data is its page";
  return buffer;
}

TEST(TabPanel, DefaultsAndMeasure)
{
  CAurTabPanel tabs;
  EXPECT_EQ(tabs.GetStyle() & ~WS_VISIBLE, 0x46014040u);
  // WS_EX_CONTROLPARENT lets the dialog's Tab navigation go into the pages.
  EXPECT_EQ(tabs.GetExStyle() & WS_EX_CONTROLPARENT, static_cast<DWORD>(WS_EX_CONTROLPARENT));
  int value = 0;
  for (int key : {2, 3}) {
    ASSERT_TRUE(tabs.GetIntProperty(key, &value));
    EXPECT_EQ(value, 3) << "key " << key;
  }
  for (int key : {88, 89}) {
    ASSERT_TRUE(tabs.GetIntProperty(key, &value));
    EXPECT_EQ(value, 1) << "key " << key;
  }
  auto *page = new CAurPanel;
  page->SetPreferredWidth(200);
  page->SetPreferredHeight(100);
  auto *filler = new CAurButton;
  filler->SetPreferredWidth(200);
  filler->SetPreferredHeight(100);
  page->AddChild(filler);
  tabs.AddChild(page);
  CAurPanel *refused = Page(L"never");
  EXPECT_EQ(tabs.InsertChild(0, refused), 0);
  EXPECT_EQ(tabs.GetChildCount(), 1) << "InsertChild adds nothing";
  refused->Destroy(); // still the caller's
  // No window exists here, so the size comes from the page panel alone plus its margins: 3 left
  // and right make 6, 4 above and below make 8. The page area test deflates its rectangle by the
  // same 3 and 4.
  tabs.Measure();
  const SIZE inner = tabs.GetPagePanel()->GetDesiredSize();
  EXPECT_EQ(tabs.GetDesiredSize().cx, inner.cx + 6);
  EXPECT_EQ(tabs.GetDesiredSize().cy, inner.cy + 8);
}

TEST(TabPanel, PagesBeforeCreationGetTheirTabsInOrder)
{
  Host host(400, 300);
  auto *tabs = new CAurTabPanel;
  // The empty label sits in the middle so that a skipped page would shift "Advanced" to index 1.
  for (const wchar_t *text : {L"General", L"", L"Advanced"})
    tabs->AddChild(Page(text));
  host.Add(tabs, 0, 0, 400, 300);
  ASSERT_EQ(::SendMessageW(tabs->GetHwnd(), TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(TabText(tabs, 0), L"General");
  EXPECT_EQ(TabText(tabs, 1), L"") << "a page without text gets a tab without text";
  EXPECT_EQ(TabText(tabs, 2), L"Advanced");
  EXPECT_EQ(tabs->GetActiveIndex(), 0) << "the first page is shown at once";
  EXPECT_EQ(CurSel(tabs), 0);
  EXPECT_TRUE(::IsWindowVisible(tabs->GetPage(0)->GetHwnd()));
  // Only the active page's window is visible; the others exist but stay hidden.
  EXPECT_FALSE(::IsWindowVisible(tabs->GetPage(1)->GetHwnd()));
  // An index past the end or below zero gives null.
  EXPECT_EQ(tabs->GetPage(3), nullptr);
  EXPECT_EQ(tabs->GetPage(-1), nullptr);
  EXPECT_EQ(tabs->GetPage(1000000), nullptr);
  EXPECT_EQ(::GetParent(tabs->GetPagePanel()->GetHwnd()), tabs->GetHwnd()) << "pages live inside the tabs";
  // Added after creation: its tab at once.
  tabs->AddChild(Page(L"Log"));
  EXPECT_EQ(TabText(tabs, 3), L"Log");
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  ::SendMessageW(tabs->GetHwnd(), TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&item));
  // The field starts at 0 in the zeroed struct, so -1 must have come from the control.
  EXPECT_EQ(item.iImage, -1) << "no icon, no image";
}

TEST(TabPanel, ThePageAreaLiesInsideTheDisplayRectangle)
{
  Host host(400, 300);
  auto *tabs = new CAurTabPanel;
  tabs->AddChild(Page(L"One"));
  host.Add(tabs, 0, 0, 400, 300);
  // The expected area is the client rectangle, cut to the display area by TCM_ADJUSTRECT with
  // FALSE, then less the margins of 3 and 4.
  RECT display{};
  ::GetClientRect(tabs->GetHwnd(), &display);
  ::SendMessageW(tabs->GetHwnd(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  ::InflateRect(&display, -3, -4);
  RECT pages{};
  ::GetWindowRect(tabs->GetPagePanel()->GetHwnd(), &pages);
  ::MapWindowPoints(nullptr, tabs->GetHwnd(), reinterpret_cast<POINT *>(&pages), 2);
  // Window rectangles are in screen coordinates, so the page area was mapped to the tab window
  // before the edges are compared.
  EXPECT_EQ(pages.left, display.left);
  EXPECT_EQ(pages.top, display.top);
  EXPECT_EQ(pages.right, display.right);
  EXPECT_EQ(pages.bottom, display.bottom);
  RECT tab{};
  ::SendMessageW(tabs->GetHwnd(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
  EXPECT_GE(pages.top, tab.bottom) << "below the row of tabs";
  tabs->Arrange(RECT{0, 0, 300, 200}, 0);
  ::GetWindowRect(tabs->GetPagePanel()->GetHwnd(), &pages);
  // The panel shrinks from 400 to 300 wide, so the page area loses the same 100. A width needs no
  // mapping from the screen.
  EXPECT_EQ(pages.right - pages.left, display.right - display.left - 100) << "follows the size";
}

TEST(TabPanel, ClicksAndKeysSwitchPagesWithEvents)
{
  Host host(400, 300);
  auto *tabs = new CAurTabPanel;
  for (const wchar_t *text : {L"One", L"Two", L"Three"})
    tabs->AddChild(Page(text));
  host.Add(tabs, 0, 0, 400, 300);
  Recorder recorder;
  recorder.tabs = tabs;
  tabs->SelectionChanged.Add(aur::MakeEventHandler(&recorder, &Recorder::Changed));
  RECT tab{};
  ::SendMessageW(tabs->GetHwnd(), TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&tab));
  // Clicks the middle of the third tab, using the rectangle the control itself reports.
  aur::testing::Click(tabs->GetHwnd(), POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"changed 2 shown 2"})
      << "no changing event without handlers";
  EXPECT_TRUE(::IsWindowVisible(tabs->GetPage(2)->GetHwnd()));
  EXPECT_FALSE(::IsWindowVisible(tabs->GetPage(0)->GetHwnd()));

  tabs->SelectionChanging.Add(aur::MakeEventHandler(&recorder, &Recorder::Changing));
  recorder.events.clear();
  ::SetFocus(tabs->GetHwnd());
  aur::testing::PressKey(VK_LEFT);
  aur::testing::PumpUntilIdle(2000);
  // The changing event carries the index being left while that page is still shown; the changed
  // event carries the new index once its page is up. Going from 2 to 1 gives 2, then 1.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"changing 2 shown 2", "changed 1 shown 1"}));
  recorder.events.clear();
  aur::testing::PressKey(VK_RIGHT);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(tabs->GetActiveIndex(), 2);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"changing 1 shown 1", "changed 2 shown 2"}));

  recorder.events.clear();
  // An index out of range leaves the shown page as it is.
  tabs->SetActivePage(-1);
  EXPECT_EQ(tabs->GetActiveIndex(), 2);
  tabs->SetActivePage(0);
  EXPECT_EQ(tabs->GetActiveIndex(), 0);
  EXPECT_EQ(CurSel(tabs), 0);
  tabs->ActivatePageOf(tabs->GetPage(1));
  EXPECT_EQ(CurSel(tabs), 1);
  // Null is accepted and changes nothing.
  tabs->ActivatePageOf(nullptr);
  EXPECT_EQ(CurSel(tabs), 1);
  EXPECT_TRUE(recorder.events.empty()) << "programmatic changes raise nothing";
  EXPECT_EQ(tabs->GetSelectedPage(), tabs->GetPage(1));
}

TEST(TabPanel, RemovingPagesMovesTheShownPage)
{
  // One removal: how many pages, which one is shown, which one goes, and what must be shown then.
  struct Case
  {
    int pages;
    int shown;
    int removed;
    int shownAfter;         // index of the shown page after the removal
    const wchar_t *shownAs; // its text
  };
  // Removing the shown page moves to the one before it, or to the next when it was the first.
  // Removing an earlier page keeps the shown one, whose index drops from 1 to 0. Removing the only
  // page leaves none, index -1.
  for (const Case &c : {Case{3, 1, 1, 0, L"P0"}, Case{3, 1, 0, 0, L"P1"}, Case{2, 0, 0, 0, L"P1"},
                        Case{3, 2, 2, 1, L"P1"}, Case{1, 0, 0, -1, nullptr}}) {
    Host host(400, 300);
    auto *tabs = new CAurTabPanel;
    for (int i = 0; i < c.pages; ++i)
      tabs->AddChild(Page((L"P" + std::to_wstring(i)).c_str()));
    host.Add(tabs, 0, 0, 400, 300);
    tabs->SetActivePage(c.shown);
    // The pointer is taken first: after the removal the panel no longer finds the page by index,
    // and the test still has to destroy it.
    IAurWindow *page = tabs->GetPage(c.removed);
    tabs->RemoveChild(page);
    EXPECT_EQ(page->GetHwnd(), nullptr) << "its window goes, the object is handed back";
    page->Destroy();
    EXPECT_EQ(tabs->GetChildCount(), c.pages - 1);
    EXPECT_EQ(::SendMessageW(tabs->GetHwnd(), TCM_GETITEMCOUNT, 0, 0), c.pages - 1);
    EXPECT_EQ(tabs->GetActiveIndex(), c.shownAfter) << c.pages << " pages, removed " << c.removed;
    // TCM_GETCURSEL also answers -1 when no tab is selected, so the same expected value serves the
    // panel and the native control.
    EXPECT_EQ(CurSel(tabs), c.shownAfter);
    if (c.shownAs) {
      ASSERT_NE(tabs->GetSelectedPage(), nullptr);
      EXPECT_EQ(std::wstring(tabs->GetSelectedPage()->GetText()), c.shownAs);
      EXPECT_TRUE(::IsWindowVisible(tabs->GetSelectedPage()->GetHwnd()));
    } else {
      EXPECT_EQ(tabs->GetSelectedPage(), nullptr);
    }
    // Removing a page the panel doesn't hold must change nothing, and the page stays with the
    // caller.
    auto *stranger = Page(L"not held");
    tabs->RemoveChild(stranger);
    EXPECT_EQ(tabs->GetChildCount(), c.pages - 1);
    EXPECT_EQ(tabs->GetPageIndex(stranger), -1);
    stranger->Destroy();
  }
}

TEST(TabPanel, FocusGoesToTheShownPage)
{
  Host host(400, 300);
  auto *tabs = new CAurTabPanel;
  tabs->AddChild(Page(L"One"));
  tabs->AddChild(Page(L"Two"));
  host.Add(tabs, 0, 0, 400, 300);
  // The second page is chosen so that focus going to the first one would be noticed.
  tabs->SetActivePage(1);
  HWND focused = tabs->SetFocus();
  ASSERT_NE(focused, nullptr);
  // IsChild is false for the page itself, so the focus must be on something inside it: the button
  // added by Page.
  EXPECT_TRUE(::IsChild(tabs->GetPage(1)->GetHwnd(), ::GetFocus()));
}

} // namespace
