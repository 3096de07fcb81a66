// The X desktop fixture of the docking tests: real pointer input through xdotool, each step
// followed by the frame's messages and the presenter's sync, and pictures of screen areas as
// another X client sees them (drag outlines are windows of their own over the frame).
#pragma once

#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"

#include <functional>
#include <string>
#include <vector>

// After the window headers, as the fixture's own X header is.
#include <X11/Xutil.h>

namespace frames_test {

class DockX11Fixture : public aur::testing::CX11DesktopTest
{
protected:
  bool WaitUntil(const std::function<bool()> &condition) { return RunUntil(condition); }
  void Settle()
  {
    for (int i = 0; i < 5; ++i) {
      aur::testing::PumpFor(20);
      m_presenter->Sync();
    }
  }
  void Xdotool(const std::vector<std::string> &arguments)
  {
    ASSERT_TRUE(CX11DesktopTest::Xdotool(arguments));
    Settle();
  }
  void MoveTo(POINT screen) { Xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y)}); }
  void ClickAt(POINT screen)
  {
    MoveTo(screen);
    Xdotool({"click", "1"});
  }
  // Presses the left button at one screen point and moves in steps towards another; the
  // button stays down.
  void PressAndMove(POINT from, POINT to, int steps = 6)
  {
    MoveTo(from);
    Xdotool({"mousedown", "1"});
    for (int i = 1; i <= steps; ++i)
      MoveTo(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  // Presses the left button at one screen point, moves in steps to another and lets go.
  void Drag(POINT from, POINT to)
  {
    PressAndMove(from, to);
    Xdotool({"mouseup", "1"});
  }
  // The screen's pixels in the rectangle, as the X server shows them, written as a PNG.
  bool CaptureScreenToPng(const RECT &area, const std::string &path)
  {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
      return false;
    XImage *image =
        XGetImage(m_viewer, DefaultRootWindow(m_viewer), area.left, area.top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
      return false;
    std::shared_ptr<aur::platform::gdi::Surface> picture =
        aur::platform::gdi::Surface::Create(width, height, 32);
    if (picture)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          picture->Row32(y)[x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return picture && aur::platform::gdi::WritePng(*picture, path, false);
  }
};

} // namespace frames_test
