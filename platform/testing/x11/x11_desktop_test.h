// A test fixture with an X desktop of its own: an Xvfb server, the window system's presenter
// showing top-level windows on it, and a second connection for reading back what X shows.
// Everything is undone when the test ends, however it ends; without Xvfb the test is skipped.
#pragma once

#include "platform/display/x_clipboard.h"
#include "platform/display/x_presenter.h"
#include "platform/testing/x11/xvfb_server.h"
#include "platform/user/presenter.h"
#include "platform/user/screen.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the window headers: after them.
#include <X11/Xlib.h>

namespace aur::testing {

class CX11DesktopTest : public ::testing::Test
{
protected:
  // screen: Xvfb's screen geometry, "<width>x<height>x<depth>".
  explicit CX11DesktopTest(std::string screen = "1024x768x24") : m_screen(std::move(screen)) {}

  void SetUp() override;
  void TearDown() override;

  // Runs the test thread's messages, syncing the presenter each round so that conditions on
  // the X side see what was reported, until the condition holds; false when time ran out.
  // Each message goes to PreTranslate first (a modeless dialog's IsDialogMessageW).
  bool RunUntil(const std::function<bool()> &condition,
                std::chrono::seconds limit = std::chrono::seconds(20));
  // Runs xdotool with the arguments on the test's display; a failure is a test failure.
  bool Xdotool(const std::vector<std::string> &arguments);
  // The presenter's X window for a top-level window, once it and what it caused are shown.
  ::Window Shown(HWND hwnd);
  // The colour (0xRRGGBB) the X server shows at a screen point, as another client reads it.
  unsigned long ScreenPixel(POINT at);
  // True when the message was handled and must not be dispatched.
  virtual bool PreTranslate(MSG &) { return false; }

  aur::test::CXvfbServer m_server;
  std::shared_ptr<aur::platform::display::CXPresenter> m_presenter;
  // The clipboard shared with the display's other clients, for the test's time alone.
  std::shared_ptr<aur::platform::display::CXClipboard> m_clipboard;
  // A connection of the test's own, as another client would see the screen.
  Display *m_viewer{nullptr};

private:
  std::string m_screen;
  aur::platform::user::ScreenLayout m_savedLayout;
  std::shared_ptr<aur::platform::user::IPresenter> m_previous;
  std::shared_ptr<aur::platform::user::IClipboardShare> m_previousClipboard;
};

} // namespace aur::testing
