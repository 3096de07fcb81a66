// The two-pane splitter in live windows: adoption of panes by cell, bar positions by resize
// mode, dragging with the mouse, collapsing, and the animated collapse on its worker thread.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/control_factory.h"
#include "ui/frames/splitter.h"
#include "ui/frames/tests/frames_host.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using frames_test::TestPane;

// A splitter that remembers every bar position it laid its panes out with.
class RecordingSplitter : public CAurSplitter
{
public:
  // Each layout adds one entry, so the list also holds the layouts from before an animation until
  // a test clears it.
  void OnPanesArranged() override { positions.push_back(GetBarPosition()); }
  std::vector<int> positions;
};

// Owns the splitter it is given and the top-level window around it. A test that destroys the
// splitter itself must set the pointer to null first.
struct SplitterHost
{
  explicit SplitterHost(CAurSplitter *made, int width = 300, int height = 300) : splitter(made)
  {
    top = frames_test::MakeTopLevel(width, height);
    splitter->SetVisible(true);
  }
  // The splitter goes before its parent window, while its own window still exists.
  ~SplitterHost()
  {
    if (splitter)
      splitter->Destroy();
    ::DestroyWindow(top);
  }
  void Create(int width, int height)
  {
    splitter->Create(top);
    Resize(width, height);
  }
  // Pumps after the size change, so bar and panes have settled when this returns.
  void Resize(int width, int height)
  {
    ::SetWindowPos(splitter->GetHwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    aur::testing::PumpUntilIdle(2000);
  }
  // The cell has to be set before AddChild, which sorts the pane by it: by column when side by
  // side, by row otherwise. A pane whose cell is not accepted is deleted inside AddChild, so the
  // returned pointer is only good for cells 0 and 1.
  TestPane *AddPane(int cell, int size, int *alive = nullptr)
  {
    auto *pane = new TestPane(size, size, RGB(255, 255, 255), alive);
    if (splitter->GetOrientation() == CAurSplitter::kSideBySide)
      pane->SetColumn(cell);
    else
      pane->SetRow(cell);
    splitter->AddChild(pane);
    return pane;
  }

  HWND top = nullptr;
  CAurSplitter *splitter;
};

TEST(Splitter, FactoryMakesTheThreeClassesWithTheirOrientation)
{
  struct Case
  {
    const char *name;
    int orientation;
  };
  for (const Case &c :
       {Case{"CAurSplitter", 0}, Case{"CAurHSplitterPanel", 0}, Case{"CAurVSplitterPanel", 1}}) {
    CAurWindow *made = GetCtrlFactory()->CreateControl(c.name);
    auto *splitter = dynamic_cast<CAurSplitter *>(made);
    ASSERT_NE(nullptr, splitter) << c.name;
    EXPECT_EQ(c.orientation, splitter->GetOrientation()) << c.name;
    // Orientation 0 stacks the panes in two rows; orientation 1 puts them side by side in a single
    // one.
    EXPECT_EQ(c.orientation ? 1 : 2, splitter->GetRowCount());
    EXPECT_EQ(CAurSplitter::kKeepFirstSize, splitter->GetResizeMode());
    // A position of -1 means that none has been set or laid out yet.
    EXPECT_EQ(-1, splitter->GetBarPosition());
    EXPECT_FALSE(splitter->IsAnimating());
    made->Destroy();
  }
}

TEST(Splitter, PanesAreTakenByCellAndRejectedOrReplacedOnesDeleted)
{
  int alive = 0;
  SplitterHost host(new CAurSplitter);
  CAurSplitter &s = *host.splitter;
  EXPECT_EQ(0, s.GetChildCount());
  TestPane *second = host.AddPane(1, 20, &alive);
  EXPECT_EQ(1, s.GetChildCount());
  EXPECT_EQ(second, s.GetChildAt(0)) << "with no first pane index 0 is the second pane";
  EXPECT_EQ(second, s.GetChildAt(1));
  // The result is ignored on purpose: the pane is already deleted when the call returns.
  host.AddPane(2, 20, &alive);
  EXPECT_EQ(1, s.GetChildCount()) << "row 2 names no cell";
  EXPECT_EQ(1, alive) << "the child that was not taken is deleted";

  host.Create(200, 200);
  TestPane *first = host.AddPane(0, 20, &alive);
  ASSERT_TRUE(::IsWindow(first->GetHwnd())) << "a pane added to a live splitter gets its window";
  // The handle is saved now because the next AddPane deletes the object it would be read from.
  HWND firstWindow = first->GetHwnd();
  TestPane *replacement = host.AddPane(0, 20, &alive);
  EXPECT_EQ(replacement, s.GetFirstPane());
  EXPECT_FALSE(::IsWindow(firstWindow)) << "the replaced pane's window is destroyed";
  // The two alive are the second pane and the replacement.
  EXPECT_EQ(2, alive) << "and the replaced pane deleted";
  // Starts at -1, so that the 0 checked below must have been written by FindChild.
  int index = -1;
  EXPECT_TRUE(s.FindChild(replacement, &index));
  EXPECT_EQ(0, index);

  // Any window with row 1 clears the second cell; the pane goes back to the caller.
  TestPane stranger;
  // This pane was never added to the splitter. Removal goes by the cell the argument names and not
  // by which object it is, so the real second pane comes out.
  stranger.SetRow(1);
  s.RemoveChild(&stranger);
  EXPECT_EQ(nullptr, s.GetSecondPane());
  EXPECT_EQ(nullptr, second->GetParent());
  EXPECT_FALSE(::IsWindow(second->GetHwnd()));
  // After removal the caller owns the pane, and the count drops to the replacement alone.
  second->Destroy();
  EXPECT_EQ(1, alive);
}

TEST(Splitter, BarPositionAfterResizeFollowsTheResizeMode)
{
  struct Case
  {
    int mode;
    int expected;
  };
  // Bar at 150 of 300, then the splitter shrinks to 200; minimums are the panes' 10 pixels.
  for (const Case &c : {Case{CAurSplitter::kKeepProportion, 100}, Case{CAurSplitter::kKeepFirstSize, 150},
                        Case{CAurSplitter::kKeepSecondSize, 50}}) {
    SplitterHost host(new CAurSplitter);
    TestPane *first = host.AddPane(0, 10);
    TestPane *second = host.AddPane(1, 10);
    host.Create(120, 300);
    // This is the first pane's measured height of 10, as no position was set before the window was
    // created.
    EXPECT_EQ(10, host.splitter->GetBarPosition()) << "mode 1 starts at the first pane's measured size";
    host.splitter->SetBarPosition(150);
    // The proportion is kept in ten-thousandths: 150 * 10000 / 300 = 5000.
    EXPECT_EQ(5000, host.splitter->GetProportion());
    // Set after the bar was placed, so each mode starts from the same 150 of 300.
    host.splitter->SetResizeMode(c.mode);
    host.Resize(120, 200);
    // Keeping the proportion gives 5000 / 10000 of 200 = 100. Keeping the first size leaves 150.
    // Keeping the second size leaves it 300 - 150 - 3 = 147, so the bar goes to 200 - 147 - 3 =
    // 50.
    EXPECT_EQ(c.expected, host.splitter->GetBarPosition()) << "mode " << c.mode;
    const RECT a = first->ClientRectInParent();
    const RECT b = second->ClientRectInParent();
    // The extra parentheses are needed: the commas inside the braces would otherwise split the
    // macro's arguments.
    EXPECT_EQ((RECT{0, 0, 120, c.expected}), a) << "mode " << c.mode;
    // The second pane starts 3 pixels after the bar's position, which is the bar's thickness.
    EXPECT_EQ((RECT{0, c.expected + 3, 120, 200}), b) << "mode " << c.mode;
  }
}

TEST(Splitter, ShrinkingInFirstSizeModeHidesASecondPaneLeftWithNoRoom)
{
  SplitterHost host(new CAurSplitter);
  host.AddPane(0, 10);
  TestPane *second = host.AddPane(1, 10);
  host.Create(100, 300);
  host.splitter->SetBarPosition(250);
  ASSERT_EQ(250, host.splitter->GetBarPosition());
  // The new height is below the bar's position, so the second pane would get 240 - 250 - 3 = -13
  // pixels.
  host.Resize(100, 240);
  // The bar is not pulled back into the smaller window; this mode holds on to the first pane's
  // size.
  EXPECT_EQ(250, host.splitter->GetBarPosition());
  EXPECT_FALSE(::IsWindowVisible(second->GetHwnd())) << "hidden, never given a negative size";
}

TEST(Splitter, SideBySideOrientationKeepsTheProportionOnTheNewAxis)
{
  SplitterHost host(new CAurSplitter);
  host.AddPane(0, 10);
  host.AddPane(1, 10);
  host.Create(400, 200);
  host.splitter->SetBarPosition(50); // a quarter of 200
  host.splitter->SetOrientation(CAurSplitter::kSideBySide);
  // 50 of 200 is 2500 ten-thousandths, and that share of the new axis, 400 wide, is 100.
  EXPECT_EQ(100, host.splitter->GetBarPosition()) << "a quarter of 400";
  RECT bar{};
  ASSERT_TRUE(host.splitter->GetBarRect(&bar, 0));
  // The bar is 3 wide and spans the full height, now that the split runs along the width.
  EXPECT_EQ((RECT{100, 0, 103, 200}), bar);
}

TEST(Splitter, DraggingMovesTheBarWithinTheMinimums)
{
  auto *splitter = new CAurSplitter;
  SplitterHost host(splitter);
  host.AddPane(0, 10);
  host.AddPane(1, 10);
  host.Create(100, 300);
  // The panes are stacked, so only the heights count while dragging: 40 for the first and 60 for
  // the second. The widths of 20 play no part.
  splitter->SetMinPaneSizes(SIZE{20, 40}, SIZE{20, 60});
  splitter->SetBarPosition(100);
  // Counts the two events separately, so a drag that ends without moves, or moves without an end,
  // shows up.
  struct Moves
  {
    int drags = 0;
    int ends = 0;
    void OnDrag(const CWin32PosArgs &) { ++drags; }
    void OnEnd(const CWin32PosArgs &) { ++ends; }
  } moves;
  splitter->DragEvent.Add(aur::MakeEventHandler(&moves, &Moves::OnDrag));
  splitter->DragEndEvent.Add(aur::MakeEventHandler(&moves, &Moves::OnEnd));

  const HWND hwnd = splitter->GetHwnd();
  // Goes to the bar first, presses, moves half-way and then to the target, and lets go there.
  // Pumping after each step keeps the two moves from being merged into one, which the count of
  // drag events relies on.
  auto drag = [&](int fromY, int toY) {
    aur::testing::MoveMouseTo(hwnd, POINT{50, fromY});
    aur::testing::PumpUntilIdle(2000);
    aur::testing::PressMouse(aur::testing::MouseButton::Left,
                             aur::testing::ScreenPointOf(hwnd, POINT{50, fromY}));
    aur::testing::PumpUntilIdle(2000);
    aur::testing::MoveMouseTo(hwnd, POINT{50, (fromY + toY) / 2});
    aur::testing::PumpUntilIdle(2000);
    aur::testing::MoveMouseTo(hwnd, POINT{50, toY});
    aur::testing::PumpUntilIdle(2000);
    aur::testing::ReleaseMouse(aur::testing::MouseButton::Left,
                               aur::testing::ScreenPointOf(hwnd, POINT{50, toY}));
    aur::testing::PumpUntilIdle(2000);
  };
  drag(101, 181);
  // The bar was caught at 101, one pixel past its start at 100, and keeps that offset: 181 - 1 =
  // 180.
  EXPECT_EQ(180, splitter->GetBarPosition());
  // One event for the half-way point and one for the target; the release raises only the end
  // event.
  EXPECT_EQ(2, moves.drags);
  EXPECT_EQ(1, moves.ends);
  EXPECT_FALSE(splitter->IsDragging());
  EXPECT_EQ(CAurSplitter::kKeepFirstSize, splitter->GetResizeMode());

  drag(182, 290);
  // Caught 2 pixels in, the bar would go to 290 - 2 = 288, but the limit is 300 - 60 = 240.
  EXPECT_EQ(240, splitter->GetBarPosition()) << "stops at the extent less the second minimum";
  drag(241, 2);
  // Here the target is 2 - 1 = 1, which is raised to the minimum of 40.
  EXPECT_EQ(40, splitter->GetBarPosition()) << "stops at the first minimum";

  // Crossing bounds: the upper one wins.
  splitter->SetMinPaneSizes(SIZE{20, 200}, SIZE{20, 200});
  // With minimums of 200 each the lower bound is 200 and the upper one 300 - 200 = 100. The
  // pointer asks for 59, and the result is 100, not 200.
  drag(41, 60);
  EXPECT_EQ(100, splitter->GetBarPosition());

  // A release with no drag in progress still raises the end event.
  const int ends = moves.ends;
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 20));
  EXPECT_EQ(100, splitter->GetBarPosition());
  EXPECT_EQ(ends + 1, moves.ends);
}

TEST(Splitter, CollapsedPaneIsHiddenAndTheBarNeitherDrawnNorDraggable)
{
  auto *splitter = new CAurSplitter;
  SplitterHost host(splitter);
  TestPane *first = host.AddPane(0, 10);
  TestPane *second = host.AddPane(1, 10);
  host.Create(100, 300);
  splitter->SetInsets(RECT{4, 5, 6, 7});
  splitter->SetBarPosition(100);
  splitter->SetCollapseState(CAurSplitter::kFirstOnly);
  aur::testing::PumpUntilIdle(2000);
  // No duration has been set, so the collapse takes effect at once without an animation.
  EXPECT_FALSE(splitter->IsAnimating());
  // The insets are left 4, top 5, right 6 and bottom 7: 100 - 6 = 94 and 300 - 7 = 293. The bar
  // takes no room while a pane is collapsed.
  EXPECT_EQ((RECT{4, 5, 94, 293}), first->ClientRectInParent()) << "the first pane fills the inset area";
  EXPECT_FALSE(::IsWindowVisible(second->GetHwnd()));

  const HWND hwnd = splitter->GetHwnd();
  aur::testing::MoveMouseTo(hwnd, POINT{50, 101});
  aur::testing::PumpUntilIdle(2000);
  // A result of zero means that the splitter did not set a cursor of its own, although the pointer
  // is where the bar was.
  EXPECT_FALSE(::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), HTCLIENT));
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 101));
  EXPECT_FALSE(splitter->IsDragging());
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 101));

  // Focus goes to the pane that is showing, and its window handle is returned.
  EXPECT_EQ(first->GetHwnd(), splitter->SetFocus());
  splitter->SetCollapseState(CAurSplitter::kSecondOnly);
  EXPECT_EQ(second->GetHwnd(), splitter->SetFocus());
  EXPECT_FALSE(::IsWindowVisible(first->GetHwnd()));
  splitter->SetCollapseState(CAurSplitter::kBothShown);
  EXPECT_TRUE(::IsWindowVisible(first->GetHwnd()));
  // The pointer has not moved since the check above; only the state differs.
  EXPECT_TRUE(::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), HTCLIENT))
      << "the sizing cursor over the bar once both panes show";
}

TEST(Splitter, MeasureCombinesTheMinimumsByCollapseState)
{
  SplitterHost host(new CAurVSplitterPanel);
  CAurSplitter &s = *host.splitter;
  s.Measure();
  EXPECT_EQ(10, s.GetDesiredSize().cx) << "no panes: the plain window's preferred size";
  // The two panes differ in both directions, so a mix-up of sum and maximum, or of the axes, would
  // show in the results.
  auto *a = new TestPane(30, 40);
  a->SetColumn(0);
  auto *b = new TestPane(50, 20);
  b->SetColumn(1);
  s.AddChild(a);
  s.AddChild(b);
  s.Measure();
  // Along the split the widths add up with the bar: 83. Across it the larger height counts, here
  // 40.
  EXPECT_EQ(30 + 50 + 3, s.GetDesiredSize().cx);
  EXPECT_EQ(40, s.GetDesiredSize().cy);
  s.SetCollapseState(CAurSplitter::kSecondOnly);
  s.Measure();
  // With the first pane collapsed neither its width nor the bar is counted.
  EXPECT_EQ(50, s.GetDesiredSize().cx);

  // One minimum of zero is enough to make both automatic; the 5 by 5 given for the first pane is
  // then overwritten by the next measure.
  s.SetMinPaneSizes(SIZE{5, 5}, SIZE{0, 0});
  EXPECT_TRUE(s.HasAutomaticMinimums());
  s.Measure();
  EXPECT_EQ(30, s.GetFirstMinSize().cx) << "measured sizes replace both minimums";
  s.SetMinPaneSizes(SIZE{5, 5}, SIZE{6, 6});
  EXPECT_FALSE(s.HasAutomaticMinimums());
}

// --- The animation

TEST(CollapseAnimation, MovementByOldAndNewState)
{
  using aur::frames::AnimationCurve;
  struct Case
  {
    int oldState, newState, from, to;
    AnimationCurve curve;
  };
  const int position = 120;
  const int extent = 400;
  // The bar's resting places are the stored position for state 0, the full extent for state 1 and
  // 0 for state 2. A movement runs from the old state's place to the new one's. It is linear
  // between the two collapsed states and eased when state 0 is at either end.
  const Case cases[] = {
      {0, 1, position, extent, AnimationCurve::Eased}, {0, 2, position, 0, AnimationCurve::Eased},
      {1, 0, extent, position, AnimationCurve::Eased}, {1, 2, extent, 0, AnimationCurve::Linear},
      {2, 0, 0, position, AnimationCurve::Eased},      {2, 1, 0, extent, AnimationCurve::Linear},
  };
  for (const Case &c : cases) {
    // The value -5 is no valid result in the table, so an output that was not written cannot pass.
    int from = -5, to = -5;
    AnimationCurve curve = AnimationCurve::Linear;
    ASSERT_TRUE(
        aur::frames::GetCollapseMovement(c.oldState, c.newState, position, extent, &from, &to, &curve));
    EXPECT_EQ(c.from, from) << c.oldState << "->" << c.newState;
    EXPECT_EQ(c.to, to) << c.oldState << "->" << c.newState;
    EXPECT_EQ(c.curve, curve) << c.oldState << "->" << c.newState;
  }
  int from = 0, to = 0;
  AnimationCurve curve{};
  // There is no movement to a state already reached, nor to a state outside 0 to 2.
  EXPECT_FALSE(aur::frames::GetCollapseMovement(1, 1, position, extent, &from, &to, &curve));
  EXPECT_FALSE(aur::frames::GetCollapseMovement(0, 3, position, extent, &from, &to, &curve));
}

TEST(CollapseAnimation, EasedAndLinearCurvesOnAFrameClock)
{
  // The clock reads this variable by reference, so the test moves time forward by adding to it and
  // needs no waiting.
  double now = 1000;
  auto clock = [&now] { return now; };
  CFrameTimer timer(30, clock);
  // 1000 / 30 is cut to 33 whole milliseconds.
  EXPECT_EQ(33, timer.GetInterval());
  EXPECT_TRUE(timer.Tick()) << "a new timer's first tick is a frame";
  now += 20;
  EXPECT_FALSE(timer.Tick());
  // A tick that is not yet due leaves the elapsed time running, so 13 more milliseconds complete
  // the 33.
  EXPECT_EQ(20, timer.GetElapsed());
  now += 13;
  EXPECT_TRUE(timer.Tick());

  CValueAnimation eased(30, clock);
  eased.SetDuration(300);
  eased.SetRange(100, 400);
  eased.Start();
  EXPECT_EQ(100, eased.GetValue());
  now += 10;
  // The return value tells whether the animation is still running, not whether the value changed.
  EXPECT_TRUE(eased.StepEased());
  EXPECT_EQ(100, eased.GetValue()) << "no frame due yet";
  now += 140; // 150 ms: progress 0.5, B(0.5) = 3/8*0.42 + 3/8 + 1/8 = 0.6575
  EXPECT_TRUE(eased.StepEased());
  // 300 * 0.6575 = 197.25, and the fraction is dropped.
  EXPECT_EQ(100 + 197, eased.GetValue());
  // This makes 301 ms since the start. Past the end the value is the exact target, whatever the
  // curve would give.
  now += 151;
  EXPECT_FALSE(eased.StepEased()) << "past the duration";
  EXPECT_EQ(400, eased.GetValue());

  CValueAnimation linear(30, clock);
  linear.SetDuration(300);
  linear.SetRange(400, 0);
  linear.Start();
  now += 100;
  EXPECT_TRUE(linear.StepLinear());
  // The change is truncated, not the resulting value: -400 * 100 / 300 = -133.33 becomes -133,
  // giving 267. Truncating 266.67 would give 266.
  EXPECT_EQ(400 - 133, linear.GetValue()) << "truncated toward zero";
  EXPECT_NEAR(0.6575, CValueAnimation::Bezier(0.5, 0, 0.42, 1, 1), 1e-12);
}

struct Completions
{
  int count = 0;
  void OnCompleted(const CWin32Args &args)
  {
    EXPECT_NE(nullptr, args.sender);
    ++count;
  }
};

TEST(CollapseAnimation, CollapseSlidesTheBarToTheEndThenLaysOutTheState)
{
  auto *splitter = new RecordingSplitter;
  SplitterHost host(splitter);
  host.AddPane(0, 10);
  TestPane *second = host.AddPane(1, 10);
  host.Create(100, 300);
  splitter->SetBarPosition(100);
  splitter->SetAnimationDuration(300);
  Completions done;
  splitter->AnimationCompletedEvent.Add(aur::MakeEventHandler(&done, &Completions::OnCompleted));
  // Drops the positions from creation and setup, so the list holds only what the collapse causes.
  splitter->positions.clear();

  splitter->SetCollapseState(CAurSplitter::kFirstOnly);
  EXPECT_TRUE(splitter->IsAnimating());
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return done.count > 0; }, 5000));
  // Keeps pumping a little longer, so that a second completion would still be counted by the check
  // below.
  aur::testing::PumpFor(100);
  EXPECT_EQ(1, done.count);
  EXPECT_FALSE(splitter->IsAnimating());
  ASSERT_GE(splitter->positions.size(), 4u) << "several frames on the way";
  // The last entry is left out, because the closing layout is made with the restored position of
  // 100 and would look like a step back.
  for (size_t i = 1; i + 1 < splitter->positions.size(); ++i)
    EXPECT_GE(splitter->positions[i], splitter->positions[i - 1]) << "moving toward the extent";
  // The last entry but one is therefore the final frame, with the bar at the full height of 300.
  EXPECT_EQ(300, splitter->positions[splitter->positions.size() - 2]) << "the last frame reaches the extent";
  EXPECT_EQ(100, splitter->GetBarPosition()) << "the real position is restored";
  EXPECT_FALSE(::IsWindowVisible(second->GetHwnd()));
}

TEST(CollapseAnimation, ASecondChangeStopsTheFirstWithoutBlockingAndBothRestore)
{
  auto *splitter = new RecordingSplitter;
  SplitterHost host(splitter);
  TestPane *first = host.AddPane(0, 10);
  TestPane *second = host.AddPane(1, 10);
  host.Create(100, 300);
  splitter->SetBarPosition(100);
  // Long enough that the animation is surely under way after the 200 ms below.
  splitter->SetAnimationDuration(3000);
  Completions done;
  splitter->AnimationCompletedEvent.Add(aur::MakeEventHandler(&done, &Completions::OnCompleted));
  splitter->SetCollapseState(CAurSplitter::kFirstOnly);
  aur::testing::PumpFor(200);
  ASSERT_TRUE(splitter->IsAnimating());
  // While an animation runs, the bar position reads as the moving one and not as the position to
  // be restored.
  const int halfWay = splitter->GetBarPosition();
  EXPECT_GT(halfWay, 100);
  EXPECT_LT(halfWay, 300) << "stopped half-way";

  const auto started = std::chrono::steady_clock::now();
  // Called while the first animation is running, so this call has to stop it before starting its
  // own. Waiting for it to finish would take nearly 3 seconds.
  splitter->SetCollapseState(CAurSplitter::kSecondOnly);
  const auto blocked = std::chrono::steady_clock::now() - started;
  EXPECT_LT(blocked, std::chrono::milliseconds(1000)) << "the stop is seen within a frame, not after 2 x 3 s";
  EXPECT_TRUE(splitter->IsAnimating()) << "the new animation runs";
  // Shortened before the third change, which stops the second animation and then runs to its end
  // within the wait below.
  splitter->SetAnimationDuration(200);
  splitter->SetCollapseState(CAurSplitter::kBothShown);
  // Both conditions are needed: the count covers the two stopped animations and the full one, and
  // the flag shows that nothing is left running.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return done.count >= 3 && !splitter->IsAnimating(); }, 5000));
  aur::testing::PumpFor(100);
  EXPECT_EQ(3, done.count) << "every animation, stopped or not, completes once";
  // The bar returns to the position from before the first change, not to a half-way point at which
  // an animation was stopped.
  EXPECT_EQ(100, splitter->GetBarPosition());
  EXPECT_TRUE(::IsWindowVisible(first->GetHwnd()));
  EXPECT_TRUE(::IsWindowVisible(second->GetHwnd()));
}

TEST(CollapseAnimation, NoWorkerWithoutDurationOrWhileHidden)
{
  auto *splitter = new CAurSplitter;
  SplitterHost host(splitter);
  host.AddPane(0, 10);
  TestPane *second = host.AddPane(1, 10);
  host.Create(100, 300);
  splitter->SetCollapseState(CAurSplitter::kFirstOnly);
  // The first of two separate cases: the window is visible, but no duration has been set.
  EXPECT_FALSE(splitter->IsAnimating());
  EXPECT_FALSE(::IsWindowVisible(second->GetHwnd()));
  splitter->SetAnimationDuration(300);
  ::ShowWindow(splitter->GetHwnd(), SW_HIDE);
  // The second case has a duration, but the splitter is hidden, and the state again changes
  // without an animation.
  splitter->SetCollapseState(CAurSplitter::kBothShown);
  EXPECT_FALSE(splitter->IsAnimating());
}

TEST(CollapseAnimation, DeletingTheSplitterMidAnimationNeitherHangsNorRunsTheCompletion)
{
  auto *splitter = new CAurSplitter;
  SplitterHost host(splitter);
  host.AddPane(0, 10);
  host.AddPane(1, 10);
  host.Create(100, 300);
  splitter->SetAnimationDuration(5000);
  Completions done;
  splitter->AnimationCompletedEvent.Add(aur::MakeEventHandler(&done, &Completions::OnCompleted));
  splitter->SetCollapseState(CAurSplitter::kSecondOnly);
  aur::testing::PumpFor(100);
  ASSERT_TRUE(splitter->IsAnimating());
  const auto started = std::chrono::steady_clock::now();
  // Cleared before Destroy, so that the host's destructor does not touch the deleted splitter.
  host.splitter = nullptr;
  splitter->Destroy();
  // Well below the 5 seconds of the animation, so destruction must have cut it short and not
  // waited for its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  // Gives a completion that might still be queued the chance to arrive before the count is
  // checked.
  aur::testing::PumpFor(200);
  EXPECT_EQ(0, done.count);
}

} // namespace
