// The collapse panel in live windows: section geometry, header clicks that roll a section up
// or down with the eased animation and its notifications, disabled sections, the glyph-only
// mode, drag events, and ownership of the children.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/control_factory.h"
#include "ui/frames/collapse_panel.h"
#include "ui/frames/tests/frames_host.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using frames_test::TestPane;

// Global because the window procedure is a plain function without an object; each new host empties
// it.
std::vector<int> g_commandCodes;

LRESULT CALLBACK RecordingParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The high word of wParam is the notification code. One completed change of a section is
  // expected to leave 1 and then 2 here.
  if (message == WM_COMMAND)
    g_commandCodes.push_back(HIWORD(wParam));
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// A parent window with a collapse panel for one test. Sections are added first, then Create makes
// the panel's window and sizes it to 300 by 400, and only then can headers be clicked.
struct CollapseHost
{
  CollapseHost()
  {
    // The static runs the registration once per process; registering the same class name again
    // would fail.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = RecordingParentProc;
      wc.lpszClassName = L"AurCollapseTestParent";
      return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    g_commandCodes.clear();
    top = CreateWindowExW(0, L"AurCollapseTestParent", L"sections", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                          0, 0, 300, 400, nullptr, nullptr, nullptr, nullptr);
    panel = new CAurCollapsePanel;
    panel->SetVisible(true);
  }
  ~CollapseHost()
  {
    // A test that destroyed the panel itself sets the pointer to null, which keeps this from
    // destroying it twice.
    if (panel)
      panel->Destroy();
    ::DestroyWindow(top);
  }
  TestPane *Add(const wchar_t *title, int height, int *alive = nullptr)
  {
    auto *pane = new TestPane(100, height, RGB(255, 255, 255), alive);
    pane->SetText(title);
    panel->AddChild(pane);
    return pane;
  }
  void Create()
  {
    panel->Create(top);
    ::SetWindowPos(panel->GetHwnd(), nullptr, 0, 0, 300, 400, SWP_NOZORDER);
    aur::testing::PumpUntilIdle(2000);
  }
  void ClickHeader(int index, int xFromRight = -1)
  {
    // The hit rectangle depends on the panel's mode: with glyph-only toggling it is the strip at
    // the right end, so the same helper works in both modes. A negative xFromRight means the
    // middle.
    const RECT band = panel->GetContainer().GetHeaderHitRect(index);
    const int x = xFromRight < 0 ? (band.left + band.right) / 2 : band.right - xFromRight;
    aur::testing::Click(panel->GetHwnd(), POINT{x, (band.top + band.bottom) / 2});
    aur::testing::PumpUntilIdle(2000);
  }

  HWND top = nullptr;
  CAurCollapsePanel *panel;
};

TEST(CollapsePanel, MeasuresItsChildrenWithHeadersAndMargins)
{
  // Made by name and measured with neither children nor a window, so only the margins and the
  // preferred size count.
  auto *made = GetCtrlFactory()->CreateControl("CAurCollapsePanel");
  ASSERT_NE(nullptr, dynamic_cast<CAurCollapsePanel *>(made));
  made->Measure();
  EXPECT_EQ(64, made->GetDesiredSize().cx) << "2 x 10 raised to the preferred 64";
  EXPECT_EQ(64, made->GetDesiredSize().cy);
  made->Destroy();

  CollapseHost host;
  host.Add(L"First", 60);
  host.Add(L"Second", 40);
  host.Create();
  host.panel->Measure();
  const int header = host.panel->GetContainer().GetHeaderHeightWithImage();
  EXPECT_GE(header, 22);
  // The width is the widest child, 100, plus a margin of 10 on each side.
  EXPECT_EQ(100 + 20, host.panel->GetDesiredSize().cx);
  // Each section adds its height, its header and 2 more, and 24 is added once. With a header of 22
  // that is 84 + 64 + 24 = 172.
  EXPECT_EQ(60 + header + 2 + 40 + header + 2 + 24, host.panel->GetDesiredSize().cy);
}

TEST(CollapsePanel, SectionsStackUnderTheirHeaders)
{
  CollapseHost host;
  TestPane *first = host.Add(L"First", 60);
  TestPane *second = host.Add(L"Second", 40);
  host.Create();
  const aur::frames::CCollapseSections &sections = host.panel->GetContainer();
  const int h = sections.GetHeaderHeight();
  EXPECT_EQ((RECT{10, 12 + h, 290, 12 + h + 60}), first->ClientRectInParent());
  // With h = 22 the first child spans 34 to 94; 8 pixels of space and the next header put the
  // second child's top at 124.
  const int secondTop = 12 + h + 60 + 8 + h;
  EXPECT_EQ((RECT{10, secondTop, 290, secondTop + 40}), second->ClientRectInParent());
  EXPECT_EQ(L"Second", sections.GetSection(1)->title);
  // An index past the last section gives an empty rectangle and counts as not expanded.
  EXPECT_EQ((RECT{0, 0, 0, 0}), sections.GetSectionRect(5, true));
  EXPECT_FALSE(sections.IsSectionExpanded(5));
}

TEST(CollapsePanel, HeaderClickCollapsesWithTheEasedAnimationAndNotifies)
{
  CollapseHost host;
  TestPane *first = host.Add(L"First", 60);
  TestPane *second = host.Add(L"Second", 40);
  host.Create();
  ::SetFocus(second->GetHwnd());
  const RECT secondBefore = second->ClientRectInParent();

  const RECT band = host.panel->GetContainer().GetHeaderHitRect(0);
  // ClickHeader is avoided because it pumps until idle, and this test has to look at the section
  // halfway through its movement.
  aur::testing::Click(host.panel->GetHwnd(),
                      POINT{(band.left + band.right) / 2, (band.top + band.bottom) / 2});
  aur::testing::PumpFor(100);
  const aur::frames::CCollapseSections &sections = host.panel->GetContainer();
  const int midway = sections.GetSection(0)->currentHeight;
  EXPECT_GT(midway, 0) << "still shrinking";
  EXPECT_LT(midway, 60);
  EXPECT_TRUE(::IsWindowVisible(first->GetHwnd())) << "visible while it shrinks";
  // The second pane was given the focus beforehand, so a null here comes from the click.
  EXPECT_EQ(nullptr, ::GetFocus()) << "a header click takes the focus away";

  // animationEnd is zero when no animation runs, which makes it the sign that the section has come
  // to rest.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return sections.GetSection(0)->animationEnd == 0; }, 3000));
  EXPECT_EQ(0, sections.GetSection(0)->currentHeight);
  EXPECT_FALSE(::IsWindowVisible(first->GetHwnd()));
  EXPECT_FALSE(sections.IsSectionExpanded(0));
  EXPECT_EQ((std::vector<int>{1, 2}), g_commandCodes);
  EXPECT_EQ(secondBefore.top - 60, second->ClientRectInParent().top) << "the next section moved up";
  // The mouse still rests on the first header, so that section stays hot after collapsing.
  EXPECT_EQ(0, sections.GetHotSection());

  // Without animation the change completes during the call.
  g_commandCodes.clear();
  // The arguments are the index, whether to expand, and whether to animate.
  ASSERT_TRUE(host.panel->GetContainer().ExpandSection(0, true, false));
  EXPECT_EQ(60, sections.GetSection(0)->currentHeight);
  EXPECT_EQ((std::vector<int>{1, 2}), g_commandCodes);
  EXPECT_TRUE(host.panel->GetContainer().ExpandSection(0, true, true)) << "already expanded: nothing to do";
  // The repeated request succeeded but sent nothing, so the two codes from before are all there
  // is.
  EXPECT_EQ(2u, g_commandCodes.size());
  EXPECT_FALSE(host.panel->GetContainer().ExpandSection(9, false, false));
}

TEST(CollapsePanel, EasingRunsAlongAHalfCosine)
{
  using aur::frames::CCollapseSections;
  struct Case
  {
    // Time left, not time passed: 250 is the start of the movement and 0 its end.
    DWORD remaining;
    bool expanding;
    int height;
  };
  // Heights are truncated: half-way, cos(pi / 2) leaves e a hair below one half.
  const Case cases[] = {{250, false, 100}, {125, false, 49}, {0, false, 0},
                        {250, true, 0},    {125, true, 51},  {0, true, 100}};
  for (const Case &c : cases)
    EXPECT_EQ(c.height, CCollapseSections::EasedHeight(100, c.remaining, 250, c.expanding))
        << c.remaining << (c.expanding ? " expanding" : " collapsing");
  // 100 x 0.9045 is cut to 90 before it is taken from 100, which gives 10. Cutting 9.55 instead
  // would give 9.
  EXPECT_EQ(10, CCollapseSections::EasedHeight(100, 200, 250, true)) << "(1 - cos 0.8 pi) / 2 = 0.9045";
}

TEST(CollapsePanel, DisabledSectionsAndTheGlyphOnlyModeIgnoreOtherClicks)
{
  CollapseHost host;
  host.Add(L"First", 60);
  host.Add(L"Second", 40);
  host.Create();
  aur::frames::CCollapseSections &sections = host.panel->GetContainer();
  sections.EnableSection(1, false);
  host.ClickHeader(1);
  EXPECT_TRUE(sections.IsSectionExpanded(1));
  EXPECT_TRUE(g_commandCodes.empty());

  // The new flags are added to those already set, so the panel's other settings stay.
  sections.SetFlags(sections.GetFlags() | aur::frames::kCollapseGlyphToggles |
                    aur::frames::kCollapseNoAnimation);
  // The middle of the header band is outside the glyph strip.
  RECT whole = sections.GetSectionRect(0, true);
  // Twelve pixels below the section's top is still inside its header, so the click misses only
  // because of its horizontal position.
  aur::testing::Click(host.panel->GetHwnd(), POINT{(whole.left + whole.right) / 2, whole.top + 12});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(sections.IsSectionExpanded(0));
  host.ClickHeader(0);
  EXPECT_FALSE(sections.IsSectionExpanded(0)) << "the 30-pixel strip at the right end toggles";
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return sections.GetSection(0)->animationEnd == 0; }, 3000));
}

struct DragCounter
{
  int over = 0;
  int drops = 0;
  CAurDragDrop *last = nullptr;
  void OnOver(const CAurPanelDragArgs &args)
  {
    ++over;
    last = args.data;
    // No earlier handler has run, so the arguments must arrive unhandled.
    EXPECT_FALSE(args.handled);
  }
  void OnDrop(const CAurPanelDragArgs &args)
  {
    ++drops;
    last = args.data;
  }
};

TEST(CollapsePanel, DragMessagesOfThisProcessRaiseDragOverAndDrop)
{
  CollapseHost host;
  host.Create();
  DragCounter counter;
  host.panel->DragOverEvent.Add(aur::MakeEventHandler(&counter, &DragCounter::OnOver));
  host.panel->DropEvent.Add(aur::MakeEventHandler(&counter, &DragCounter::OnDrop));
  // The messages carry this object's address, which means something only inside this process; the
  // process id in wParam tells the panel whether it may use it.
  CAurDragDrop drag(nullptr);
  const HWND hwnd = host.panel->GetHwnd();
  const WPARAM self = ::GetCurrentProcessId();
  const LPARAM data = reinterpret_cast<LPARAM>(&drag);
  ::SendMessageW(hwnd, WM_AUR_DRAG_ENTER, self, data);
  ::SendMessageW(hwnd, WM_AUR_DRAG_OVER, self, data);
  ::SendMessageW(hwnd, WM_AUR_DRAG_LEAVE, self, data);
  // Enter and over each raise the event once, while leave adds nothing.
  EXPECT_EQ(2, counter.over) << "entering counts as a drag over";
  EXPECT_EQ(&drag, counter.last);
  ::SendMessageW(hwnd, WM_AUR_DRAG_OVER, self + 1, data);
  ::SendMessageW(hwnd, WM_AUR_DROP, self + 1, data);
  EXPECT_EQ(2, counter.over) << "another process's drag is ignored";
  EXPECT_EQ(0, counter.drops);
  ::SendMessageW(hwnd, WM_AUR_DROP, self, data);
  // The same drop message counts once it carries this process's id.
  EXPECT_EQ(1, counter.drops);
}

TEST(CollapsePanel, RemovedChildrenAreHandedBackAndTheRestDeletedWithThePanel)
{
  int alive = 0;
  CollapseHost host;
  TestPane *kept = host.Add(L"Kept", 30, &alive);
  host.Add(L"Owned", 30, &alive);
  host.Add(L"Owned too", 30, &alive);
  host.Create();
  EXPECT_EQ(3, host.panel->GetChildCount());
  // Removing a child destroys its window and clears its parent but leaves the object to the
  // caller, so the count of living panes stays at three.
  host.panel->RemoveChild(kept);
  EXPECT_EQ(2, host.panel->GetContainer().GetSectionCount());
  EXPECT_FALSE(::IsWindow(kept->GetHwnd()));
  EXPECT_EQ(nullptr, kept->GetParent());
  EXPECT_EQ(3, alive);
  // Read now, because the panel can't be asked once it has been destroyed.
  const HWND window = host.panel->GetHwnd();
  // Deleted while its window exists: the window goes first, then the children.
  host.panel->Destroy();
  host.panel = nullptr;
  EXPECT_FALSE(::IsWindow(window));
  // The two panes still in the panel went with it; only the removed one is left.
  EXPECT_EQ(1, alive);
  kept->Destroy();
  EXPECT_EQ(0, alive);
}

TEST(CollapsePanel, Picture)
{
  CollapseHost host;
  host.Add(L"Gateway", 60);
  host.Add(L"Bit rate", 40);
  host.Add(L"Filters", 50);
  host.Create();
  // One section is rolled up without animation, so the picture shows both states and no movement.
  host.panel->GetContainer().ExpandSection(1, false, false);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top, aur::testing::ArtifactPath("collapse_panel")));
}

} // namespace
