// The X desktop fixture of the docking tests: real pointer input through xdotool, each step
// followed by the frame's messages and the presenter's sync. Pictures of screen areas (drag
// outlines are windows of their own over the frame) come from the base's SaveScreenPng.
#pragma once

#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"

#include <functional>
#include <string>
#include <vector>

namespace frames_test {

class DockX11Fixture : public aur::testing::CX11DesktopTest
{
protected:
  void Settle()
  {
    for (int i = 0; i < 5; ++i) {
      aur::testing::PumpFor(20);
      m_presenter->Sync();
    }
  }
  // xdotool's step, then the frame's messages and the presenter's sync after it.
  void XdotoolAndSettle(const std::vector<std::string> &arguments)
  {
    ASSERT_TRUE(Xdotool(arguments));
    Settle();
  }
  void MoveTo(POINT screen)
  {
    XdotoolAndSettle({"mousemove", std::to_string(screen.x), std::to_string(screen.y)});
  }
  void ClickAndSettle(POINT screen)
  {
    MoveTo(screen);
    XdotoolAndSettle({"click", "1"});
  }
  // Presses the left button at one screen point and moves in steps towards another; the
  // button stays down.
  void PressAndMove(POINT from, POINT to, int steps = 6)
  {
    MoveTo(from);
    XdotoolAndSettle({"mousedown", "1"});
    for (int i = 1; i <= steps; ++i)
      MoveTo(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  // Presses the left button at one screen point, moves in steps to another and lets go.
  void Drag(POINT from, POINT to)
  {
    PressAndMove(from, to);
    XdotoolAndSettle({"mouseup", "1"});
  }
};

} // namespace frames_test
