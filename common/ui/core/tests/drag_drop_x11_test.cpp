// Drag and drop as a user does it at an X desktop of the test's own: the left button pressed in
// one window, the pointer moved over another and over the bare desktop, the button let go
// (xdotool). The drag messages arrive in order, the drop runs after the button-up handling, the
// drag image follows the pointer, and neither the drag nor the capture is left behind.
#include "drag_test_window.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class DragDropX11Test : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped())
      return;
    g_log.clear();
    a.SetOrigin(kA);
    b.SetOrigin(kB);
    ASSERT_NE(a.Create(nullptr), nullptr);
    ASSERT_NE(b.Create(nullptr), nullptr);
    ASSERT_NE(Shown(a.GetHwnd()), 0u);
    ASSERT_NE(Shown(b.GetHwnd()), 0u);
  }
  void TearDown() override
  {
    a.DestroyWindow();
    b.DestroyWindow();
    CX11DesktopTest::TearDown();
  }

  // Each pointer step, then the windows' messages until the presenter has caught up.
  bool Step(const std::vector<std::string> &arguments)
  {
    if (!Xdotool(arguments))
      return false;
    for (int i = 0; i < 5; ++i) {
      aur::testing::PumpFor(20);
      m_presenter->Sync();
    }
    return true;
  }
  bool MoveTo(POINT p) { return Step({"mousemove", std::to_string(p.x), std::to_string(p.y)}); }
  bool Logged(const std::string &entry) const
  {
    return std::find(g_log.begin(), g_log.end(), entry) != g_log.end();
  }

  static constexpr POINT kA{100, 100};
  static constexpr POINT kB{400, 100};
  static POINT In(POINT origin, int x = 50, int y = 50) { return POINT{origin.x + x, origin.y + y}; }
  // A colour as the 24-bit X screen holds it.
  static unsigned long Rgb(COLORREF colour)
  {
    return (static_cast<unsigned long>(GetRValue(colour)) << 16) | (GetGValue(colour) << 8) |
           GetBValue(colour);
  }

  CDragTestWindow a{"A"};
  CDragTestWindow b{"B"};
};

TEST_F(DragDropX11Test, DragToAnotherWindowDropsThereAfterTheButtonUp)
{
  a.withImage = true;
  ASSERT_TRUE(MoveTo(In(kA)));
  ASSERT_TRUE(Step({"mousedown", "1"}));
  ASSERT_TRUE(RunUntil([&] { return a.GetHeldDrag() && a.GetHeldDrag()->IsDragging(); }));
  ASSERT_TRUE(MoveTo(In(kA, 60, 50)));
  ASSERT_TRUE(RunUntil([&] { return Logged("A:over"); }));
  EXPECT_EQ(g_log.front(), "A:enter");

  // Over the bare desktop nothing of this toolkit answers: the drop flag goes.
  g_log.clear();
  ASSERT_TRUE(MoveTo(POINT{300, 400}));
  ASSERT_TRUE(RunUntil([&] { return Logged("A:leave"); }));
  ASSERT_NE(a.GetHeldDrag(), nullptr);
  EXPECT_FALSE(a.GetHeldDrag()->CanDrop());

  // Into B in a few steps, as a hand moves.
  g_log.clear();
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(MoveTo(POINT{300 + (In(kB).x - 300) * i / 4, 400 + (In(kB).y - 400) * i / 4}));
  ASSERT_TRUE(RunUntil([&] { return Logged("B:over"); }));
  EXPECT_EQ(g_log.front(), "B:enter");
  EXPECT_TRUE(a.GetHeldDrag()->CanDrop());
  EXPECT_EQ(a.GetHeldDrag()->GetTarget(), b.GetHwnd());
  EXPECT_EQ(a.GetHeldDrag()->GetPosition().x, In(kB).x);
  EXPECT_EQ(a.GetHeldDrag()->GetPosition().y, In(kB).y);

  // The drag image follows the pointer, on the screen, over the target: its hotspot (the
  // lock is the desktop) at the pointer.
  POINT imageAt{};
  POINT hotspot{};
  ASSERT_NE(ImageList_GetDragImage(&imageAt, &hotspot), nullptr);
  EXPECT_EQ(imageAt.x, In(kB).x);
  EXPECT_EQ(imageAt.y, In(kB).y);
  const POINT imageMiddle{imageAt.x - hotspot.x + 8, imageAt.y - hotspot.y + 8};
  ASSERT_TRUE(RunUntil([&] { return ScreenPixel(imageMiddle) == Rgb(kDragImageColour); }))
      << std::hex << ScreenPixel(imageMiddle);
  EXPECT_EQ(ScreenPixel(POINT{imageMiddle.x + 20, imageMiddle.y}),
            ScreenPixel(POINT{In(kB).x + 30, In(kB).y + 30}))
      << "beside the image the target shows";
  EXPECT_TRUE(SaveScreenPng(RECT{kA.x, kA.y - 20, kB.x + 120, kB.y + 120}, "drag_drop_over_target"));

  g_log.clear();
  ASSERT_TRUE(Step({"mouseup", "1"}));
  ASSERT_TRUE(RunUntil([&] { return Logged("B:drop") || Logged("B:drop-inside-button-up"); }));
  EXPECT_EQ(g_log, std::vector<std::string>{"B:drop"}) << "the drop runs after the button-up handling";
  EXPECT_EQ(b.dropPosition.x, In(kB).x);
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(imageMiddle) != Rgb(kDragImageColour); }))
      << "the image leaves the screen with the drag";
}

} // namespace
