// A test fixture with an X desktop of its own: an Xvfb server, the window system's presenter
// showing top-level windows on it, and a second connection for reading back what X shows.
// Everything is undone when the test ends, however it ends; without Xvfb the test is skipped.
// Beside it the helpers of a person at that desktop: finding windows as X shows them, reading
// what a box says, pressing buttons and keys through real input (xdotool), and pictures of
// windows and of the screen. Unless they say otherwise they may be called from any thread, so
// that a driver thread can work windows whose own thread sits in a modal loop.
#pragma once

#include "platform/display/x_presenter.h"
#include "platform/testing/x11/xvfb_server.h"
#include "platform/user/clipboard_share.h"
#include "platform/user/presenter.h"
#include "platform/user/screen.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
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
  // Where X has a window, in root coordinates, as another client reads it.
  RECT RootGeometry(::Window xid);
  // True when the message was handled and must not be dispatched.
  virtual bool PreTranslate(MSG &) { return false; }

  // --- from any thread
  // Polls the condition, syncing the presenter each round, without running any messages; false
  // when time ran out.
  bool WaitUntil(const std::function<bool()> &condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
  // A shown top-level window with exactly that caption, other than except and one that accept
  // (when given) takes, once X shows it and it had a moment to paint; null when none came.
  HWND WaitForTopLevel(const std::wstring &caption,
                       std::chrono::milliseconds limit = std::chrono::seconds(20), HWND except = nullptr,
                       const std::function<bool(HWND)> &accept = {});
  // Until the window is gone or hidden.
  bool WaitGone(HWND hwnd, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The texts a window shows in its children, one a line, buttons left out: what one of the
  // toolkit's boxes says (message and detail).
  static std::wstring WindowTexts(HWND window);
  // The box's texts; then its button clicked with the pointer, and the box gone. The box with
  // that caption waited for first in the second form; a failure when none came.
  std::wstring AnswerBox(HWND box, int button);
  std::wstring AnswerBox(const std::wstring &caption, int button,
                         std::chrono::milliseconds limit = std::chrono::seconds(20), HWND except = nullptr);
  // The left button (or another) pressed at a screen point, clicks times, as X delivers it.
  bool ClickAt(POINT at, int clicks = 1, const char *button = "1");
  // A click at the window's centre, or at a point of its client area.
  bool Click(HWND hwnd, std::optional<POINT> client = std::nullopt);
  // The button with that id in a dialog, clicked.
  bool ClickButton(HWND dialog, int id);
  // Key presses ("Return", "ctrl+a", "shift+Tab") one after another; typed text.
  bool Keys(const std::vector<std::string> &keys);
  bool Type(const std::string &text);
  // A picture of the window as the window system draws it, in the build's ui-artifacts folder
  // as <name>.png. Call it on the window's thread when that thread may be busy.
  static bool CapturePng(HWND hwnd, const std::string &name);

  // --- on the test's thread (they use the viewer connection)
  // A rectangle of the screen as the X server shows it, as <name>.png beside the others.
  bool SaveScreenPng(const RECT &area, const std::string &name);
  // True when X gives the keyboard to the top-level window's X window; display is a connection
  // of the caller's thread (the viewer when null).
  bool HasXFocus(HWND hwnd, Display *display = nullptr);
  // From a thread of the caller's own: waits on a connection of its own until X gives the
  // window the keyboard.
  bool WaitForXFocus(HWND hwnd, std::chrono::milliseconds limit = std::chrono::seconds(20));

  // --- windows of other processes, found and worked through xdotool
  // The X windows whose name matches the pattern (a regular expression); mapped ones only, or
  // every one, which also sees a window made and never shown.
  std::vector<std::string> XWindowsNamed(const std::string &pattern, bool shownOnly = true);
  // The first one once it shows (and had a moment to paint); "" when none came.
  std::string WaitForXWindow(const std::string &pattern,
                             std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Gives the X window the keyboard, as a user who clicked it first, and presses the key.
  bool PressIn(const std::string &xwindow, const std::string &key);

  aur::test::CXvfbServer m_server;
  std::shared_ptr<aur::platform::display::CXPresenter> m_presenter;
  // A connection of the test's own, as another client would see the screen.
  Display *m_viewer{nullptr};

private:
  std::string m_screen;
  aur::platform::user::ScreenLayout m_savedLayout;
  std::shared_ptr<aur::platform::user::IPresenter> m_previous;
  std::shared_ptr<aur::platform::user::IClipboardShare> m_previousClipboard;
};

} // namespace aur::testing
