// Auto-hide panes, the docked caption's buttons and the ghost-outline drag of the docking frame,
// in live windows driven by injected pointer input.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/frames/dock_frame.h"
#include "ui/frames/dock_window.h"
#include "ui/frames/tests/dock_state_store.h"
#include "ui/frames/tests/frames_host.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using aur::frames::kDockBottom;
using aur::frames::kDockLeft;
using aur::frames::kHitPinButton;
using frames_test::MapStore;
using frames_test::TestPane;
namespace input = aur::testing;

// Tallies the pane's events for the fixture. Docking in a test can already raise DockChangedEvent,
// so tests read the count just before a step and expect it to grow by one.
struct Counts
{
  int shown = 0, hidden = 0, changed = 0;
  void OnShown(const CEventArgs &) { ++shown; }
  void OnHidden(const CEventArgs &) { ++hidden; }
  void OnChanged(const CEventArgs &) { ++changed; }
};

// Each test gets a live frame with a 100 by 80 view and one pane, "Log", which SetUp() creates but
// does not dock; tests dock it through DockLeft(). The fixture owns both content objects, holds a
// reference on the pane and ends the frame with Destroy().
struct AutoHideFixture : ::testing::Test
{
  void SetUp() override
  {
    frame = new CAurAppDockFrame;
    frame->SetText(L"Frame");
    view = new TestPane(100, 80, RGB(240, 240, 255));
    frame->SetContent(view);
    // A failed ASSERT ends SetUp() early and skips the test body, but TearDown() still runs. That
    // is why the pointers start as null and TearDown() checks dock and frame before using them.
    ASSERT_TRUE(frame->Create(nullptr));
    ::SetWindowPos(frame->GetHwnd(), nullptr, 10, 10, 640, 480, SWP_NOZORDER);
    frame->Show(SW_SHOW);
    ASSERT_TRUE(frame->CreateDockWindow(L"Log", &dock));
    content = new TestPane(80, 60, RGB(255, 250, 230));
    content->SetText(L"Log");
    dock->SetContent(content);
    // The events and GetPane() are reached through the concrete class. The cast is unchecked and
    // relies on CreateDockWindow() making a CAurDockWindow. Both pointers name one object, and
    // only dock is released.
    window = static_cast<CAurDockWindow *>(dock);
    // The handlers are given the address of counts. As a fixture member it is destroyed only after
    // TearDown() has released the pane, so events raised during the teardown still find it.
    window->ShownEvent.Add(aur::MakeEventHandler(&counts, &Counts::OnShown));
    window->HiddenEvent.Add(aur::MakeEventHandler(&counts, &Counts::OnHidden));
    window->DockChangedEvent.Add(aur::MakeEventHandler(&counts, &Counts::OnChanged));
    input::PumpUntilIdle(2000);
  }
  void TearDown() override
  {
    // Order matters: the pane and the frame go first, and only then the content objects they were
    // given. SetContent() leaves ownership with the test, so both are deleted here.
    if (dock)
      dock->Release();
    if (frame)
      frame->Destroy();
    delete content;
    delete view;
    MSG msg;
    // Takes out any WM_QUIT still waiting in the thread's queue. The next test runs on the same
    // thread, and its message pump would otherwise meet the old quit message.
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The settings are one instance shared by the whole process, and the drag test changes them.
    // Setting them here restores them even when that test stops at a failed ASSERT.
    aur::frames::CDockingSettings::Instance().SetStyleFlags(7);
  }
  CAurAutoHideManager &Bars() { return frame->GetDockFrameImpl()->GetAutoHideManager(); }
  void DockLeft(int width = 150)
  {
    dock->SetWidth(width);
    dock->Dock(kDockLeft, 0.5f);
    ASSERT_TRUE(dock->IsDocked());
  }
  bool SlidOutFully()
  {
    // Both conditions count: a pane must be out and its slide must have ended, so that rectangles
    // measured afterwards are final. It does not say which pane is out; tests compare
    // GetSlidOutPane() for that.
    return input::PumpUntil([&] { return Bars().GetSlidOutPane() && !Bars().IsSliding(); }, 3000);
  }
  // Turns a screen rectangle into the frame's client coordinates, the ones the bars, tabs and dock
  // area use. A null source window means the screen, and the 2 maps both corners of the rectangle
  // as points.
  RECT InFrame(RECT r)
  {
    ::MapWindowPoints(nullptr, frame->GetHwnd(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  RECT WindowInFrame(HWND hwnd)
  {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return InFrame(r);
  }
  static bool Empty(RECT r) { return ::IsRectEmpty(&r) != FALSE; }
  static POINT Centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // A caption button's centre on the screen.
  POINT ButtonPoint(bool pin)
  {
    // The layout is measured from the pane's window corner, not its client area, so adding the
    // window's screen position is enough. The result goes stale once the pane moves, for example
    // when it slides out.
    const aur::frames::PaneCaptionLayout layout = aur::frames::GetPaneCaptionLayout(dock->GetHwnd(), true);
    RECT window{};
    ::GetWindowRect(dock->GetHwnd(), &window);
    POINT at = Centre(pin ? layout.pin : layout.close);
    return POINT{window.left + at.x, window.top + at.y};
  }
  // Pumps after each step, so the move has been handled before the press arrives and the release
  // has taken effect before the caller checks the outcome.
  void ClickAt(POINT screen)
  {
    input::MoveMouseTo(screen);
    input::PumpUntilIdle(1000);
    input::PressMouse(input::MouseButton::Left, screen);
    input::PumpUntilIdle(1000);
    input::ReleaseMouse(input::MouseButton::Left, screen);
    input::PumpUntilIdle(1000);
  }

  CAurAppDockFrame *frame = nullptr;
  TestPane *view = nullptr;
  TestPane *content = nullptr;
  IAurDockWindow *dock = nullptr;
  CAurDockWindow *window = nullptr;
  Counts counts;
};

TEST_F(AutoHideFixture, APinnedPaneIsATabOnItsSideAndTheClientMovesOver)
{
  DockLeft(150);
  // DockLeft() may have raised the event already, so only the growth from here on is checked.
  const int changes = counts.changed;
  ASSERT_TRUE(dock->AutoHide());
  EXPECT_TRUE(dock->IsAutoHidden());
  EXPECT_TRUE(dock->IsDocked()) << "a pinned pane counts as docked";
  EXPECT_FALSE(dock->IsFloating());
  EXPECT_TRUE(dock->IsVisible()) << "its tab shows";
  EXPECT_FALSE(::IsWindowVisible(dock->GetHwnd())) << "the pane itself stays behind its tab";
  EXPECT_EQ(changes + 1, counts.changed);

  const RECT bar = Bars().GetBarRect(kDockLeft);
  const RECT tab = Bars().GetTabRect(dock->GetHwnd());
  RECT client{};
  ::GetClientRect(frame->GetHwnd(), &client);
  EXPECT_EQ(0, bar.left);
  EXPECT_EQ(aur::frames::CAutoHideBars::GetBarThickness(), bar.right - bar.left);
  EXPECT_TRUE(Empty(Bars().GetBarRect(kDockBottom))) << "no tabs, no bar";
  EXPECT_TRUE(tab.left >= bar.left && tab.right <= bar.right && tab.top >= bar.top &&
              tab.bottom <= bar.bottom);
  EXPECT_GT(tab.bottom - tab.top, 20) << "room for the icon and the caption";
  // Both sides are in the frame's client coordinates: the bar already is, and WindowInFrame()
  // converts the view's screen rectangle.
  EXPECT_EQ(bar.right, WindowInFrame(frame->GetClient()->GetHwnd()).left)
      << "the site is gone; the client starts at the bar";
  EXPECT_EQ(dock->GetHwnd(), Bars().TabAt(Centre(tab)));
  EXPECT_EQ(nullptr, Bars().TabAt(POINT{bar.right + 10, Centre(tab).y}));

  // The frame cannot be made narrower than the bar and the content.
  view->Measure();
  MINMAXINFO info{};
  ::SendMessageW(frame->GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The smallest client area is the bar plus the view's own 100 by 80; a bar 25 wide would make it
  // 125. ptMinTrackSize is about the whole window, so AdjustWindowRectEx() adds the borders and
  // caption before comparing.
  RECT framed{0, 0, (bar.right - bar.left) + 100, 80};
  ::AdjustWindowRectEx(&framed, static_cast<DWORD>(::GetWindowLongW(frame->GetHwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(frame->GetHwnd(), GWL_EXSTYLE)));
  EXPECT_GE(info.ptMinTrackSize.x, framed.right - framed.left);
}

TEST_F(AutoHideFixture, SlidingOutAndHidingTheSlidOutPane)
{
  DockLeft(150);
  ASSERT_TRUE(dock->AutoHide());
  // The result is true when nothing is out or when a visible slide-out was hidden. It is false, as
  // checked further down, when a pane was out but its window was not visible yet.
  EXPECT_TRUE(frame->HideAutoHidePane()) << "none is out";
  EXPECT_FALSE(Bars().CloseSlidOutPane()) << "none is out: nothing to close";
  EXPECT_EQ(1, Bars().GetPaneCount(kDockLeft));

  ASSERT_TRUE(Bars().SlideOut(dock->GetHwnd(), true));
  ASSERT_TRUE(SlidOutFully());
  // The manager's own window is the one that slides. While the pane is out it is a child of this
  // window.
  HWND slide = Bars().m_hWnd;
  RECT rect{};
  ::GetWindowRect(slide, &rect);
  const RECT area = frame->GetDockFrameImpl()->GetDockArea();
  EXPECT_EQ(area.left, InFrame(rect).left) << "out from the bar's edge";
  // The raised edge comes on top of the pane's width: the pane keeps its docked 150 and the
  // sliding window is kEdge wider.
  EXPECT_EQ(150 + CAurAutoHideManager::kEdge, rect.right - rect.left);
  EXPECT_EQ(area.bottom - area.top, rect.bottom - rect.top);
  EXPECT_TRUE(::IsWindowVisible(dock->GetHwnd()));
  EXPECT_EQ(slide, ::GetParent(dock->GetHwnd()));
  EXPECT_EQ(content->GetHwnd(), ::GetFocus()) << "a click's slide-out hands the focus to the content";
  EXPECT_TRUE(dock->IsAutoHidden()) << "still pinned while out";

  // Its raised edge, dragged, sets how far it slides out.
  const RECT edge = Bars().GetEdgeRect();
  ASSERT_EQ(CAurAutoHideManager::kEdge, edge.right - edge.left);
  // The edge rectangle is in the slide-out window's client coordinates, while the injected pointer
  // needs screen coordinates.
  const POINT grip = input::ScreenPointOf(slide, Centre(edge));
  input::MoveMouseTo(grip);
  input::PressMouse(input::MouseButton::Left, grip);
  input::PumpUntilIdle(1000);
  input::MoveMouseTo(POINT{grip.x + 15, grip.y});
  input::MoveMouseTo(POINT{grip.x + 30, grip.y});
  input::ReleaseMouse(input::MouseButton::Left, POINT{grip.x + 30, grip.y});
  input::PumpUntilIdle(1000);
  // The width changes by the distance the pointer travelled, wherever on the edge it was gripped:
  // 150 + 30 = 180.
  EXPECT_EQ(180, Bars().GetWidth(dock->GetHwnd()));
  ::GetWindowRect(dock->GetHwnd(), &rect);
  EXPECT_EQ(180, rect.right - rect.left);
  EXPECT_EQ(dock->GetHwnd(), Bars().GetSlidOutPane()) << "sizing keeps it out";

  EXPECT_TRUE(frame->HideAutoHidePane()) << "the slide-out window was visible";
  EXPECT_EQ(nullptr, Bars().GetSlidOutPane());
  EXPECT_FALSE(::IsWindowVisible(slide));
  EXPECT_FALSE(::IsWindowVisible(dock->GetHwnd()));
  // KillTimer() fails when the window has no such timer, so a FALSE result shows that hiding the
  // pane had already stopped it.
  EXPECT_FALSE(::KillTimer(slide, CAurDockFrame::kAutoHideTimer)) << "the slide timer was stopped";
  EXPECT_NE(content->GetHwnd(), ::GetFocus());
  EXPECT_TRUE(dock->IsAutoHidden()) << "the tab stays";

  // Taken back before it showed at all: the window was not visible yet.
  ASSERT_TRUE(Bars().SlideOut(dock->GetHwnd(), false));
  ::ShowWindow(slide, SW_HIDE);
  EXPECT_FALSE(frame->HideAutoHidePane());

  // Closing the slid-out pane takes its tab away and tells the pane.
  ASSERT_TRUE(Bars().SlideOut(dock->GetHwnd(), false));
  ASSERT_TRUE(SlidOutFully());
  const int changes = counts.changed;
  EXPECT_TRUE(Bars().CloseSlidOutPane());
  EXPECT_EQ(0, Bars().GetPaneCount(kDockLeft));
  EXPECT_FALSE(dock->IsAutoHidden());
  EXPECT_EQ(changes + 1, counts.changed);
  EXPECT_TRUE(Empty(Bars().GetBarRect(kDockLeft)));
}

TEST_F(AutoHideFixture, ASlidOutPaneGoesBackWhenTheFocusAndThePointerHaveLeft)
{
  DockLeft(150);
  ASSERT_TRUE(dock->AutoHide());
  // Far from the tab and the slide-out window.
  input::MoveMouseTo(frame->GetHwnd(), POINT{500, 300});
  ASSERT_TRUE(Bars().SlideOut(dock->GetHwnd(), true));
  ASSERT_TRUE(SlidOutFully());
  // Gives the pane time to go back if it were going to. The pointer rests far from both tab and
  // pane, so the focus is the only thing holding it.
  input::PumpFor(400);
  EXPECT_EQ(dock->GetHwnd(), Bars().GetSlidOutPane()) << "the focus keeps it out";
  ::SetFocus(view->GetHwnd());
  // With the focus moved to the view, neither reason to stay out is left. Going back takes a
  // while, so the test polls for it.
  EXPECT_TRUE(input::PumpUntil([&] { return Bars().GetSlidOutPane() == nullptr; }, 3000));
  EXPECT_FALSE(::IsWindowVisible(dock->GetHwnd()));
  EXPECT_TRUE(dock->IsAutoHidden());

  // Resting on the tab slides it out without the focus; leaving lets it go back.
  const POINT tab = Centre(Bars().GetTabRect(dock->GetHwnd()));
  input::MoveMouseTo(frame->GetHwnd(), tab);
  // A second move one pixel on, so the pointer also moves while it is already over the tab.
  input::MoveMouseTo(frame->GetHwnd(), POINT{tab.x, tab.y + 1});
  ASSERT_TRUE(SlidOutFully());
  EXPECT_NE(content->GetHwnd(), ::GetFocus());
  input::PumpFor(300);
  EXPECT_EQ(dock->GetHwnd(), Bars().GetSlidOutPane()) << "the pointer on the tab keeps it out";
  input::MoveMouseTo(frame->GetHwnd(), POINT{500, 300});
  EXPECT_TRUE(input::PumpUntil([&] { return Bars().GetSlidOutPane() == nullptr; }, 3000));

  // A click on the tab slides it out with the focus.
  input::Click(frame->GetHwnd(), tab);
  ASSERT_TRUE(SlidOutFully());
  EXPECT_EQ(content->GetHwnd(), ::GetFocus());
}

TEST_F(AutoHideFixture, ThePinButtonPinsUpAndDocksAgainAndFollowsThePermission)
{
  DockLeft(160);
  // These screen points are reused at the end of the test. That works because the pane is docked
  // back on the same side at the same width; while it is slid out the point has to be fetched
  // again.
  const POINT pin = ButtonPoint(true);
  EXPECT_EQ(kHitPinButton, ::SendMessageW(dock->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(pin.x, pin.y)));
  const POINT close = ButtonPoint(false);
  EXPECT_EQ(HTCLOSE, ::SendMessageW(dock->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)));

  // Resting on a button shows its tip; leaving the caption takes it away.
  const aur::frames::CCaptionTip &tip = window->GetPane()->GetCaptionTip();
  struct TipCase
  {
    POINT at;
    const wchar_t *text;
  };
  // Each round ends with the pointer away and the tip hidden. Otherwise the next wait could be
  // satisfied by the previous button's tip.
  for (const TipCase &c :
       {TipCase{pin, L"Click to auto hide window"}, TipCase{close, L"Click to close window"}}) {
    input::MoveMouseTo(c.at);
    ASSERT_TRUE(input::PumpUntil([&] { return tip.IsShown(); }, 3000)) << "at " << c.text;
    EXPECT_STREQ(c.text, tip.GetText());
    EXPECT_TRUE(::IsWindowVisible(tip.GetWindow()));
    input::MoveMouseTo(frame->GetHwnd(), POINT{500, 300});
    EXPECT_TRUE(input::PumpUntil([&] { return !tip.IsShown(); }, 3000));
  }
  EXPECT_FALSE(::IsWindowVisible(tip.GetWindow()));

  // Pressed on the button but let go elsewhere does nothing.
  input::MoveMouseTo(pin);
  input::PressMouse(input::MouseButton::Left, pin);
  input::PumpUntilIdle(1000);
  // Lies 60 pixels below the pin, so the release falls outside the button that was pressed.
  const POINT away{pin.x, pin.y + 60};
  input::MoveMouseTo(away);
  input::ReleaseMouse(input::MouseButton::Left, away);
  input::PumpUntilIdle(1000);
  EXPECT_FALSE(dock->IsAutoHidden());

  ClickAt(pin);
  ASSERT_TRUE(dock->IsAutoHidden()) << "a click on the pin pins the pane up";
  EXPECT_EQ(160, Bars().GetWidth(dock->GetHwnd())) << "as wide as it was docked";

  // Out again, the pin (now lying flat) docks it back into its site.
  input::MoveMouseTo(frame->GetHwnd(), POINT{500, 300});
  ASSERT_TRUE(Bars().SlideOut(dock->GetHwnd(), true));
  ASSERT_TRUE(SlidOutFully());
  // The pane now sits in the slide-out window, so the pin's place is worked out afresh.
  input::MoveMouseTo(ButtonPoint(true));
  ASSERT_TRUE(input::PumpUntil([&] { return tip.IsShown(); }, 3000));
  EXPECT_STREQ(L"Click to dock window", tip.GetText()) << "the flat pin docks";
  const int changes = counts.changed;
  ClickAt(ButtonPoint(true));
  EXPECT_FALSE(tip.IsShown()) << "a press takes the tip away";
  EXPECT_FALSE(dock->IsAutoHidden());
  EXPECT_TRUE(dock->IsDocked());
  EXPECT_EQ(changes + 1, counts.changed);
  EXPECT_EQ(nullptr, Bars().GetSlidOutPane());
  // Starts at -1 so that a side Find() did not write cannot pass for the left one. The null
  // argument leaves out a result the test does not need.
  int side = -1;
  ASSERT_TRUE(frame->GetDockFrameImpl()->GetDockLayout().Find(dock->GetHwnd(), &side, nullptr));
  EXPECT_EQ(kDockLeft, side);
  RECT rect{};
  ::GetWindowRect(dock->GetHwnd(), &rect);
  EXPECT_EQ(160, rect.right - rect.left);

  // Without the permission there is no pin: that spot is plain caption, and pinning is refused.
  dock->EnableAutoHide(false);
  EXPECT_FALSE(dock->IsAutoHideEnabled());
  EXPECT_EQ(HTCAPTION, ::SendMessageW(dock->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(pin.x, pin.y)));
  EXPECT_FALSE(dock->AutoHide());
  EXPECT_FALSE(dock->IsAutoHidden());
  dock->EnableAutoHide(true);
  EXPECT_EQ(kHitPinButton, ::SendMessageW(dock->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(pin.x, pin.y)));

  // The caption's close button hides the pane.
  ClickAt(close);
  EXPECT_FALSE(dock->IsVisible());
  // One for the whole test: pinning the pane up also hid its window, yet that did not count as
  // hiding the pane.
  EXPECT_EQ(1, counts.hidden);
}

TEST_F(AutoHideFixture, ClosingASlidOutPaneTakesItsTabAway)
{
  DockLeft(150);
  ASSERT_TRUE(dock->AutoHide());
  input::MoveMouseTo(frame->GetHwnd(), POINT{500, 300});
  ASSERT_TRUE(Bars().SlideOut(dock->GetHwnd(), true));
  ASSERT_TRUE(SlidOutFully());
  ::SendMessageW(dock->GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(dock->IsVisible());
  EXPECT_FALSE(dock->IsAutoHidden());
  EXPECT_EQ(0, Bars().GetPaneCount(kDockLeft));
  EXPECT_EQ(nullptr, Bars().GetSlidOutPane());
  EXPECT_FALSE(::IsWindowVisible(Bars().m_hWnd));
  EXPECT_EQ(1, counts.hidden);
  // WM_CLOSE only hid the pane and removed its tab; the window still exists, so the same object
  // can be shown again.
  dock->SetVisible(true);
  EXPECT_TRUE(dock->IsVisible()) << "it can be shown again";
}

TEST_F(AutoHideFixture, APinnedStateIsSavedAndRestoredAsATabUnlessAutoHideIsOff)
{
  // Set up as a program would: the stored state, then applied (which unlocks it).
  dock->SetWidth(170);
  dock->SetDockedState(kDockLeft, true, true);
  dock->ApplyState();
  ASSERT_TRUE(dock->IsAutoHidden());
  MapStore saved;
  // Capturing comes before saving, so the store receives the state the pane has now.
  dock->CaptureState();
  dock->SaveDockState(&saved);
  // A pinned pane is stored as docked as well, with its side and width. That is what lets a pane
  // without the auto-hide permission fall back to an ordinary site below.
  EXPECT_EQ(1, saved.ints["IsDocked"]);
  EXPECT_EQ(1, saved.ints["IsPinned"]);
  EXPECT_EQ(1, saved.ints["Visible"]);
  EXPECT_EQ(kDockLeft, saved.ints["DockSide"]);
  EXPECT_EQ(170, saved.ints["Width"]);

  struct Case
  {
    bool autoHide;
    bool pinned;
  };
  // Both rounds load the same saved, pinned state. With auto-hide allowed the pane returns as a
  // tab of width 170; without it, it docks on the left. Each round releases its pane, so the
  // second starts without the first one's tab.
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    IAurDockWindow *other = nullptr;
    ASSERT_TRUE(frame->CreateDockWindow(L"Other", &other));
    TestPane otherContent(80, 60);
    otherContent.SetText(L"Other");
    other->SetContent(&otherContent);
    other->EnableAutoHide(c.autoHide);
    other->LockState();
    ASSERT_TRUE(other->LoadDockState(&saved));
    other->ApplyState();
    EXPECT_EQ(c.pinned, other->IsAutoHidden()) << "auto-hide " << c.autoHide;
    EXPECT_TRUE(other->IsDocked());
    EXPECT_TRUE(other->IsVisible());
    if (c.pinned) {
      EXPECT_EQ(170, Bars().GetWidth(other->GetHwnd()));
    } else {
      int side = -1;
      EXPECT_TRUE(frame->GetDockFrameImpl()->GetDockLayout().Find(other->GetHwnd(), &side, nullptr));
      EXPECT_EQ(kDockLeft, side) << "docked in the site instead";
    }
    // otherContent lives on the stack, so it is detached before the loop body ends and destroys
    // it.
    other->SetContent(nullptr);
    other->Release();
  }
}

TEST_F(AutoHideFixture, DraggingShowsAGhostOutlineAndMovesThePaneOnlyWhenLetGo)
{
  DockLeft(150);
  RECT docked{};
  ::GetWindowRect(dock->GetHwnd(), &docked);
  const aur::frames::PaneCaptionLayout layout = aur::frames::GetPaneCaptionLayout(dock->GetHwnd(), true);
  const POINT grab{docked.left + 30, docked.top + (layout.caption.top + layout.caption.bottom) / 2};
  const POINT middle = input::ScreenPointOf(frame->GetHwnd(), POINT{350, 250});
  input::MoveMouseTo(grab);
  input::PressMouse(input::MouseButton::Left, grab);
  input::PumpUntilIdle(1000);
  // Moves in four equal steps. Multiplying before dividing makes the last one land exactly on the
  // middle: a distance of 202 gives 50, 101, 151 and 202.
  for (int i = 1; i <= 4; ++i)
    input::MoveMouseTo(POINT{grab.x + (middle.x - grab.x) * i / 4, grab.y + (middle.y - grab.y) * i / 4});
  input::PumpUntilIdle(1000);
  const aur::frames::CDragOutline &outline = window->GetPane()->GetDragOutline();
  ASSERT_TRUE(outline.IsShown());
  EXPECT_TRUE(dock->IsDocked()) << "the pane stays until it is let go";
  RECT stillDocked{};
  ::GetWindowRect(dock->GetHwnd(), &stillDocked);
  EXPECT_EQ(docked, stillDocked);
  const RECT ghost = outline.GetRect();
  const RECT last = window->GetPane()->GetLastFloatingRect();
  EXPECT_EQ(last.right - last.left, ghost.right - ghost.left) << "the outline has the floating size";
  EXPECT_TRUE(::PtInRect(&ghost, middle));
  wchar_t name[32]{};
  ::GetClassNameW(outline.GetEdge(0), name, 32);
  EXPECT_STREQ(L"CAurGhostWin", name);
  EXPECT_TRUE(::IsWindowVisible(outline.GetEdge(0)));
  // Kept now because the outline is taken down on release; IsWindow() on this old handle then
  // shows that the window was really destroyed, not just hidden.
  const HWND edgeWindow = outline.GetEdge(0);

  // Over the frame's bottom edge the outline shows the site that would take the pane.
  RECT client{};
  ::GetClientRect(frame->GetHwnd(), &client);
  const POINT bottom = input::ScreenPointOf(frame->GetHwnd(), POINT{350, client.bottom - 8});
  input::MoveMouseTo(bottom);
  input::PumpUntilIdle(1000);
  // Dragged out of the left site, the pane would leave it: the bottom site spans the whole area.
  RECT area = frame->GetDockFrameImpl()->GetDockArea();
  ::MapWindowPoints(frame->GetHwnd(), nullptr, reinterpret_cast<POINT *>(&area), 2);
  // The outline is in screen coordinates, hence the mapped area. The expected rectangle takes the
  // area's full width and its lowest 160 pixels: an area ending at 700 gives a top of 540.
  EXPECT_EQ((RECT{area.left, area.bottom - 160, area.right, area.bottom}), outline.GetRect())
      << "as high as the pane was docked";
  // Back to the middle before letting go, since a release at the bottom edge would dock the pane
  // there and not float it.
  input::MoveMouseTo(middle);
  input::PumpUntilIdle(1000);
  // Read before the release, which ends the outline; the floating window must then match it
  // exactly.
  const RECT dropped = outline.GetRect();
  input::ReleaseMouse(input::MouseButton::Left, middle);
  input::PumpUntilIdle(1000);
  EXPECT_FALSE(outline.IsShown());
  EXPECT_FALSE(::IsWindow(edgeWindow)) << "the outline's windows are gone";
  EXPECT_TRUE(dock->IsFloating());
  RECT floating{};
  ::GetWindowRect(dock->GetHwnd(), &floating);
  EXPECT_EQ(dropped, floating) << "the pane goes where the outline was";

  // With the full-window style the pane itself follows the pointer and no outline shows.
  aur::frames::CDockingSettings::Instance().SetStyleFlags(aur::frames::kDockKeepDragStyle |
                                                          aur::frames::kDockFullWindowDrag);
  // A floating pane is gripped by its small caption, below the sizing frame. With a frame of 4 and
  // a caption of 18, the point is 4 + 9 = 13 below the window's top.
  const POINT caption{floating.left + 30,
                      floating.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYSMCAPTION) / 2};
  input::MoveMouseTo(caption);
  input::PressMouse(input::MouseButton::Left, caption);
  input::PumpUntilIdle(1000);
  input::MoveMouseTo(POINT{caption.x + 20, caption.y + 20});
  input::MoveMouseTo(POINT{caption.x + 40, caption.y + 30});
  input::PumpUntilIdle(1000);
  EXPECT_FALSE(outline.IsShown());
  RECT moving{};
  ::GetWindowRect(dock->GetHwnd(), &moving);
  // Checked while the button is still down: the window has already followed the two moves, 40
  // pixels in all.
  EXPECT_EQ(floating.left + 40, moving.left);
  input::ReleaseMouse(input::MouseButton::Left, POINT{caption.x + 40, caption.y + 30});
  input::PumpUntilIdle(1000);
}

} // namespace
