/*
 * Gives a test an X server of its own, shows the process's windows on it through a presenter,
 * works them with real pointer and key events from xdotool, and looks at the outcome over a second
 * connection. SetUp brings up the server, the presenter and the viewer in that order, and TearDown
 * takes them down with the server last. The input helpers sync the presenter around each action.
 * Of the waiting loops, RunUntil dispatches this thread's messages itself, while WaitUntil only
 * syncs and sleeps.
 */
#include "platform/testing/x11/x11_desktop_test.h"

#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"
#include "platform/kernel/utf.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "tests/support/child_process.h"

#include <X11/Xutil.h>
#include <sstream>
#include <thread>

namespace aur::testing {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

void CX11DesktopTest::SetUp()
{
  using aur::test::CXvfbServer;
  std::string error;
  // The skip and the failure both return from SetUp, so neither case runs on into the next.
  switch (m_server.Start(m_screen, error)) {
  case CXvfbServer::Outcome::Missing:
    GTEST_SKIP() << "no X server for this test: " << error;
  case CXvfbServer::Outcome::Failed:
    FAIL() << error;
  case CXvfbServer::Outcome::Started:
    break;
  }
  // Saved before the presenter is installed, because TearDown puts it back once the presenter is
  // gone.
  m_savedLayout = aur::platform::user::GetScreenLayout();
  m_presenter = aur::platform::display::CXPresenter::Open(m_server.DisplayName(), &error);
  ASSERT_TRUE(m_presenter) << error;
  m_previous = aur::platform::user::SetPresenter(m_presenter);
  // The clipboard is the process's own: a connection of the clipboard's would outlive this
  // server. Tests of the shared clipboard install one of their own.
  m_previousClipboard = aur::platform::user::GetClipboardShare();
  aur::platform::user::SetClipboardShare(nullptr);
  // Separate from the presenter's connection, so that tests see what the server really holds.
  m_viewer = XOpenDisplay(m_server.DisplayName().c_str());
  ASSERT_NE(nullptr, m_viewer);
}

void CX11DesktopTest::TearDown()
{
  // Waiting messages are handled while the presenter and the server still exist.
  PumpUntilIdle();
  // GoogleTest runs TearDown even when SetUp stopped early, so each part is checked before it is
  // undone.
  if (m_presenter) {
    m_presenter->Sync();
    aur::platform::user::SetPresenter(m_previous);
    m_presenter.reset();
    aur::platform::user::SetScreenLayout(m_savedLayout);
  }
  if (m_previousClipboard)
    aur::platform::user::SetClipboardShare(m_previousClipboard);
  if (m_viewer)
    XCloseDisplay(m_viewer);
  m_viewer = nullptr;
  // Last, after the connections above are closed: Xlib by default ends the whole process when a
  // connection loses its server.
  m_server.Stop();
}

unsigned long CX11DesktopTest::ScreenPixel(POINT at)
{
  XImage *image = XGetImage(m_viewer, DefaultRootWindow(m_viewer), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!image)
    return 0;
  // Keeps the 24 colour bits, as 0xRRGGBB. The result 0 stands for black and also for an image
  // that could not be read.
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

RECT CX11DesktopTest::RootGeometry(::Window xid)
{
  XWindowAttributes attributes{};
  XGetWindowAttributes(m_viewer, xid, &attributes);
  int x = 0, y = 0;
  ::Window child = 0;
  // A window manager may put the window inside a frame, and then its own x and y are relative to
  // that frame. Translating its origin gives the place on the root in either case.
  XTranslateCoordinates(m_viewer, xid, DefaultRootWindow(m_viewer), 0, 0, &x, &y, &child);
  return RECT{x, y, x + attributes.width, y + attributes.height};
}

// Empties the message queue, syncs, and only then tests the condition, so the test sees the effect
// of all messages handled so far. The condition is tested at least once, even with a limit of
// zero.
bool CX11DesktopTest::RunUntil(const std::function<bool()> &condition, std::chrono::seconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Not this loop's to end: hand it back to the test's own.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // Leaves only the inner loop; the condition and the deadline are still looked at.
        break;
      }
      if (!PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    // Sleeps for 10 ms at most, so a condition that no message announces is still noticed.
    // MWMO_INPUTAVAILABLE makes it return for input already in the queue.
    MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    m_presenter->Sync();
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
  }
}

bool CX11DesktopTest::Xdotool(const std::vector<std::string> &arguments)
{
  const std::string xdotool = aur::test::FindProgram("xdotool");
  // A missing tool fails the test instead of skipping it, as does a non-zero exit code below.
  if (xdotool.empty()) {
    ADD_FAILURE() << "xdotool is not installed";
    return false;
  }
  std::vector<std::string> argv{xdotool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const aur::test::ChildResult result = aur::test::RunChild(argv);
  EXPECT_EQ(0, result.exitCode) << result.err;
  return result.exitCode == 0;
}

::Window CX11DesktopTest::Shown(HWND hwnd)
{
  // Pumped before the sync, so that the window has handled its messages before its state goes to
  // the server and its X window is asked for.
  PumpUntilIdle();
  EXPECT_TRUE(m_presenter->Sync());
  return m_presenter->XWindowOf(hwnd);
}

} // namespace aur::testing

namespace aur::testing {

// Takes no messages off the queue in its own loop, unlike RunUntil. The condition comes before the
// deadline, so it is tested at least once and a last-moment success still counts.
bool CX11DesktopTest::WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
  const auto deadline = Clock::now() + limit;
  for (;;) {
    m_presenter->Sync(1000);
    if (condition())
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

HWND CX11DesktopTest::WaitForTopLevel(const std::wstring &caption, std::chrono::milliseconds limit,
                                      HWND except, const std::function<bool(HWND)> &accept)
{
  // EnumWindows passes its callback a single LPARAM and the callback can't capture, so all it
  // needs travels in this structure.
  struct Search
  {
    const std::wstring &caption;
    HWND except;
    const std::function<bool(HWND)> &accept;
    HWND found;
  };
  HWND found = nullptr;
  WaitUntil(
      [&] {
        // Made anew in each round, so that a window found earlier and since closed is not carried
        // over.
        Search search{caption, except, accept, nullptr};
        ::EnumWindows(
            [](HWND hwnd, LPARAM data) {
              auto *s = reinterpret_cast<Search *>(data);
              wchar_t text[256] = {};
              ::GetWindowTextW(hwnd, text, 256);
              if (hwnd != s->except && ::IsWindowVisible(hwnd) &&
                  (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) == 0 && s->caption == text &&
                  (!s->accept || s->accept(hwnd))) {
                s->found = hwnd;
                // Stops at the first match, which is the topmost in z-order.
                return FALSE;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        found = search.found;
        // A window counts only when it has an X window as well; before that a real click could not
        // reach it.
        return found && m_presenter->XWindowOf(found) != 0;
      },
      limit);
  // The wait may have run out with a window found but not yet on the server, which is reported as
  // null too.
  if (!found || m_presenter->XWindowOf(found) == 0)
    return nullptr;
  // Laid out and painted before anyone reads or clicks it.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return found;
}

bool CX11DesktopTest::WaitGone(HWND hwnd, std::chrono::milliseconds limit)
{
  // A hidden window counts as gone, because a box may be hidden without being destroyed.
  return WaitUntil([&] { return !::IsWindow(hwnd) || !::IsWindowVisible(hwnd); }, limit);
}

std::wstring CX11DesktopTest::WindowTexts(HWND window)
{
  // The toolkit's boxes lay their texts out in windows of their own: every child's text but
  // the buttons', in order.
  std::wstring texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM data) {
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        wchar_t text[1024] = {};
        ::GetWindowTextW(child, text, 1024);
        // The comparison respects case, so the two tests cover names ending in "Button" and the
        // all-capitals form. Children without text are left out and add no empty line.
        if (*text && !std::wstring(name).ends_with(L"Button") && std::wstring(name) != L"BUTTON") {
          auto *all = reinterpret_cast<std::wstring *>(data);
          *all += (all->empty() ? L"" : L"\n") + std::wstring(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

std::wstring CX11DesktopTest::AnswerBox(HWND box, int button)
{
  // Read before the click, since the box and its children are gone afterwards.
  const std::wstring text = WindowTexts(box);
  if (!::GetDlgItem(box, button)) {
    ADD_FAILURE() << "the box has no button " << button;
    return text;
  }
  // A real click and not a posted command, so the button has to be visible and reachable on the
  // screen.
  ClickButton(box, button);
  EXPECT_TRUE(WaitGone(box)) << "the box stayed after its button " << button;
  return text;
}

std::wstring CX11DesktopTest::AnswerBox(const std::wstring &caption, int button,
                                        std::chrono::milliseconds limit, HWND except)
{
  HWND box = WaitForTopLevel(caption, limit, except);
  if (!box) {
    // No box is a failure of the test, and the empty text lets the caller go on.
    ADD_FAILURE() << "no box \"" << aur::platform::Utf16ToUtf8(caption) << "\" came";
    return L"";
  }
  return AnswerBox(box, button);
}

// For two clicks of button "1" at (40,50) the arguments are mousemove 40 50 click --repeat 2
// --delay 80 1. The 80 ms between them keep the pair close enough for a double click.
bool CX11DesktopTest::ClickAt(POINT at, int clicks, const char *button)
{
  // The server must have the windows where the process believes they are, or the click lands on
  // something else.
  m_presenter->Sync(1000);
  std::vector<std::string> arguments{"mousemove", std::to_string(at.x), std::to_string(at.y), "click"};
  if (clicks > 1)
    arguments.insert(arguments.end(), {"--repeat", std::to_string(clicks), "--delay", "80"});
  arguments.push_back(button);
  const bool done = Xdotool(arguments);
  m_presenter->Sync(1000);
  return done;
}

bool CX11DesktopTest::Click(HWND hwnd, std::optional<POINT> client)
{
  m_presenter->Sync(1000);
  RECT rect{};
  if (!hwnd || !::GetWindowRect(hwnd, &rect)) {
    ADD_FAILURE() << "no window to click";
    return false;
  }
  // Without a point the middle of the whole window is used: edges at 100 and 300 give 200.
  POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  if (client) {
    at = *client;
    ::ClientToScreen(hwnd, &at);
  }
  return ClickAt(at);
}

bool CX11DesktopTest::ClickButton(HWND dialog, int id)
{
  HWND button = ::GetDlgItem(dialog, id);
  EXPECT_NE(button, nullptr) << "no button " << id;
  // Checked again because EXPECT_NE records the failure but does not leave the function.
  return button && Click(button);
}

// All keys go into one xdotool call, which presses them in the order given, 30 ms apart.
bool CX11DesktopTest::Keys(const std::vector<std::string> &keys)
{
  std::vector<std::string> arguments{"key", "--delay", "30"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  const bool done = Xdotool(arguments);
  m_presenter->Sync(1000);
  return done;
}

bool CX11DesktopTest::Type(const std::string &text)
{
  // The text is one argument, spaces included.
  const bool done = Xdotool({"type", "--delay", "30", text});
  m_presenter->Sync(1000);
  return done;
}

bool CX11DesktopTest::CapturePng(HWND hwnd, const std::string &name)
{
  return CaptureWindowToPng(hwnd, ArtifactPath(name));
}

// Reads what the server shows in the area, overlapping windows included. The area must lie within
// the root window, or XGetImage fails with an X error.
bool CX11DesktopTest::SaveScreenPng(const RECT &area, const std::string &name)
{
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0)
    return false;
  XImage *image = XGetImage(m_viewer, DefaultRootWindow(m_viewer), area.left, area.top,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image)
    return false;
  auto surface = aur::platform::gdi::Surface::Create(width, height, 32);
  // The surface is tested in the loop and not by an early return, so that the image is freed below
  // even when no surface could be made.
  for (int y = 0; surface && y < height; ++y)
    for (int x = 0; x < width; ++x)
      surface->Put(x, y, (XGetPixel(image, x, y) & 0xFFFFFF) | 0xFF000000u);
  XDestroyImage(image);
  // The pixels were given full alpha above, since those of the screen carry none of use.
  return surface && aur::platform::gdi::WritePng(*surface, ArtifactPath(name), false);
}

bool CX11DesktopTest::HasXFocus(HWND hwnd, Display *display)
{
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display ? display : m_viewer, &focus, &revert);
  // Zero means that nothing has the focus. Without the first test, a window that has no X window
  // would seem to match it.
  return focus != 0 && focus == m_presenter->XWindowOf(hwnd);
}

bool CX11DesktopTest::WaitForXFocus(HWND hwnd, std::chrono::milliseconds limit)
{
  // The wait polls over a connection of its own and closes it before returning, so m_viewer is not
  // used meanwhile.
  Display *own = XOpenDisplay(m_server.DisplayName().c_str());
  if (!own)
    return false;
  const bool focused = WaitUntil([&] { return HasXFocus(hwnd, own); }, limit);
  XCloseDisplay(own);
  return focused;
}

std::vector<std::string> CX11DesktopTest::XWindowsNamed(const std::string &pattern, bool shownOnly)
{
  std::vector<std::string> argv{aur::test::FindProgram("xdotool"), "search"};
  if (shownOnly)
    argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", pattern});
  // Run directly and not through Xdotool, which would fail the test: a search that finds nothing
  // is an ordinary answer here.
  const aur::test::ChildResult found = aur::test::RunChild(argv);
  std::vector<std::string> ids;
  std::istringstream lines(found.out);
  // The output has one window id a line. The ids stay text, since they are only handed back to
  // xdotool.
  for (std::string id; std::getline(lines, id);)
    if (!id.empty())
      ids.push_back(id);
  return ids;
}

// Searches by X window name, so it also finds windows of other processes. The deadline is looked
// at first: with a limit of zero no search is made and the result is empty.
std::string CX11DesktopTest::WaitForXWindow(const std::string &pattern, std::chrono::milliseconds limit)
{
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const std::vector<std::string> ids = XWindowsNamed(pattern);
    if (!ids.empty()) {
      // Gives a window that has just appeared time to settle before it is sent keys.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return ids.front();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

bool CX11DesktopTest::PressIn(const std::string &xwindow, const std::string &key)
{
  // The --sync option waits until the focus has moved, and the key is not sent if that failed, so
  // it can't go to another window.
  return Xdotool({"windowfocus", "--sync", xwindow}) && Xdotool({"key", key});
}

} // namespace aur::testing
