// Drag and drop between two windows of the toolkit, driven by real mouse input: the order of
// the drag messages, the drop after the button-up handling, cancellation, claims, the process
// guard and the drag image.
#include "drag_test_window.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "window_test_classes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Windows A and B are 100 x 100 pixels, so A covers x 0 to 99 and B covers 300 to 399, with a gap
// between them. Both are members, so each test gets fresh windows with their default switches.
class DragDropTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The log is a global that outlives the fixture, so entries of the previous test must go
    // before the windows are created.
    g_log.clear();
    a.SetOrigin(POINT{0, 0});
    b.SetOrigin(POINT{300, 0});
    ASSERT_NE(a.Create(nullptr), nullptr);
    ASSERT_NE(b.Create(nullptr), nullptr);
  }

  // Both helpers give screen coordinates. InB repeats the x origin of 300 given to B in SetUp; the
  // two must change together.
  static POINT InA(int x = 50, int y = 50) { return POINT{x, y}; }
  static POINT InB(int x = 50, int y = 50) { return POINT{300 + x, y}; }

  // A failed ASSERT here returns from Pump only; the calling test records the failure but carries
  // on.
  void Pump() { ASSERT_TRUE(aur::testing::PumpUntilIdle()); }

  CDragTestWindow a{"A"};
  CDragTestWindow b{"B"};
};

TEST_F(DragDropTest, DragFromOneWindowToAnotherDropsAfterTheButtonUp)
{
  a.withImage = true;
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  ASSERT_NE(a.GetHeldDrag(), nullptr);
  ASSERT_TRUE(a.GetHeldDrag()->IsDragging());
  EXPECT_NE(ImageList_GetDragImage(nullptr, nullptr), nullptr);

  aur::testing::MoveMouseTo(InA(60, 50));
  Pump();
  // The press alone logs nothing, as the log still starts with the enter here. The first move
  // brings the enter, the target change and the first over together; the next move inside A adds
  // just an over.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:enter", "changed:A", "A:over"}));
  g_log.clear();
  aur::testing::MoveMouseTo(InA(70, 50));
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"A:over"});
  g_log.clear();
  aur::testing::MoveMouseTo(InB());
  Pump();
  // The old target hears the leave before the new one hears the enter. The callback belongs to A
  // and knows no name but A's, so a change to B reads "changed:other".
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:leave", "B:enter", "changed:other", "B:over"}));
  // B's OnDragOver has set this flag from its acceptDrops, which is true by default.
  EXPECT_TRUE(a.GetHeldDrag()->CanDrop());
  EXPECT_EQ(a.GetHeldDrag()->GetTarget(), b.GetHwnd());
  POINT imagePosition{};
  EXPECT_NE(ImageList_GetDragImage(&imagePosition, nullptr), nullptr);
  EXPECT_EQ(imagePosition.x, InB().x);

  g_log.clear();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
  // The exact text also checks the timing: a drop that ran while a test window was still handling
  // WM_LBUTTONUP would read "B:drop-inside-button-up".
  EXPECT_EQ(g_log, std::vector<std::string>{"B:drop"});
  EXPECT_EQ(b.dropPosition.x, InB().x);
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  // The drag object took its image list with it.
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
}

TEST_F(DragDropTest, ReleasingAnArmedDragSendsNothing)
{
  // With this off, OnButtonDown skips SetDragImage, and the drag stays armed instead of becoming a
  // running one.
  a.startDragging = false;
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  ASSERT_NE(a.GetHeldDrag(), nullptr);
  EXPECT_TRUE(a.GetHeldDrag()->IsArmed());
  aur::testing::MoveMouseTo(InB());
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
}

TEST_F(DragDropTest, LosingTheCaptureCancelsTheDrag)
{
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  aur::testing::MoveMouseTo(InB());
  Pump();
  // This must be an ASSERT that stops the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(g_log.empty());
  ASSERT_EQ(g_log.back(), "B:over");
  g_log.clear();
  // A took the capture when the button went down. Giving it to B makes the system tell A that it
  // lost it, which ends the drag while the button is still held.
  SetCapture(b.GetHwnd());
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"B:leave"});
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
  ReleaseCapture();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
  // The log is not cleared before the release, so an unchanged log shows that no drop follows a
  // cancelled drag.
  EXPECT_EQ(g_log, std::vector<std::string>{"B:leave"});
}

TEST_F(DragDropTest, WindowThatIsNoTargetClearsTheDropFlag)
{
  RegisterRecordingControlClass();
  // The window covers x 600 to 699, clear of A and B, so the point 650,50 used below lies inside
  // it.
  HWND plain = CreateWindowExW(0, L"AurTestRecordingControl", L"", WS_POPUP | WS_VISIBLE, 600, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  aur::testing::MoveMouseTo(InB());
  Pump();
  ASSERT_TRUE(a.GetHeldDrag()->CanDrop());
  g_log.clear();
  aur::testing::MoveMouseTo(POINT{650, 50});
  Pump();
  // The plain window becomes the target, hence the change entry, but it writes no log of its own,
  // so no enter or over follows.
  EXPECT_EQ(g_log, (std::vector<std::string>{"B:leave", "changed:other"}));
  EXPECT_FALSE(a.GetHeldDrag()->CanDrop());
  EXPECT_EQ(a.GetHeldDrag()->GetTarget(), plain);
  g_log.clear();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, POINT{650, 50});
  Pump();
  // The drop went to the plain window, which ignores it.
  EXPECT_TRUE(g_log.empty());
  DestroyWindow(plain);
}

TEST_F(DragDropTest, SecondClaimWaitsUntilTheFirstLetsGo)
{
  // This drag lives on the stack and no window holds it; the test calls it directly, without mouse
  // input.
  CAurDragDrop drag(nullptr);
  drag.Start(InA());
  drag.SetDragImage(nullptr);
  EXPECT_TRUE(drag.SetOrigin(a.GetHwnd()));
  // Claiming again for the same window succeeds without asking it, so this call leaves no entry in
  // the log.
  EXPECT_TRUE(drag.SetOrigin(a.GetHwnd()));
  a.holdClaim = true;
  EXPECT_FALSE(drag.SetOrigin(b.GetHwnd()));
  EXPECT_EQ(drag.GetClaimant(), a.GetHwnd());
  a.holdClaim = false;
  EXPECT_TRUE(drag.SetOrigin(b.GetHwnd()));
  drag.EndDrag(false);
  // The two "A:claimed" entries come from the two attempts for B: A refuses the first through
  // holdClaim and allows the second. The end is then reported to B, the claimant at that time, and
  // not to A.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:claimed", "A:claimed", "B:ended"}));
}

TEST_F(DragDropTest, TargetsActOnlyOnTheirOwnProcessAndOwnDrops)
{
  CAurDragDrop drag(nullptr);
  // Any value other than the own process id will do, since the message has to be turned down on
  // the id alone; the drag pointer sent with it is a good one.
  const WPARAM other = GetCurrentProcessId() + 1;
  EXPECT_EQ(SendMessageW(b.GetHwnd(), WM_AUR_DRAG_ENTER, other, reinterpret_cast<LPARAM>(&drag)), 0);
  // Here the process id is right but there is no drag object, so the drop must be answered with 0
  // and must not reach OnDrop.
  EXPECT_EQ(SendMessageW(b.GetHwnd(), WM_AUR_DROP, GetCurrentProcessId(), 0), 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(
      SendMessageW(b.GetHwnd(), WM_AUR_DRAG_OVER, GetCurrentProcessId(), reinterpret_cast<LPARAM>(&drag)), 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"B:over"});
  // A completion that the origin did not post is not trusted.
  g_log.clear();
  PostMessageW(a.GetHwnd(), WM_AUR_DRAG_COMPLETE, 0, reinterpret_cast<LPARAM>(&drag));
  Pump();
  EXPECT_TRUE(g_log.empty());
}

TEST_F(DragDropTest, DestroyingTheOriginCancelsAHeldDrag)
{
  auto *origin = new CDragTestWindow("C");
  // The window covers y 200 to 299 below A, so the press at 50,250 hits its middle.
  origin->SetOrigin(POINT{0, 200});
  ASSERT_NE(origin->Create(nullptr), nullptr);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, POINT{50, 250});
  Pump();
  aur::testing::MoveMouseTo(InB());
  Pump();
  ASSERT_NE(origin->GetHeldDrag(), nullptr);
  g_log.clear();
  origin->Destroy();
  // Nothing is pumped between Destroy and this check, so B must hear the leave before Destroy
  // returns.
  EXPECT_EQ(g_log, std::vector<std::string>{"B:leave"});
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
}

} // namespace
