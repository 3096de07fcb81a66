#include "platform/testing/x11/x11_desktop_test.h"

#include "platform/testing/message_pump.h"
#include "tests/support/child_process.h"

#include <X11/Xutil.h>

namespace aur::testing {

void CX11DesktopTest::SetUp()
{
  using aur::test::CXvfbServer;
  std::string error;
  switch (m_server.Start(m_screen, error)) {
  case CXvfbServer::Outcome::Missing:
    GTEST_SKIP() << "no X server for this test: " << error;
  case CXvfbServer::Outcome::Failed:
    FAIL() << error;
  case CXvfbServer::Outcome::Started:
    break;
  }
  m_savedLayout = aur::platform::user::GetScreenLayout();
  m_presenter = aur::platform::display::CXPresenter::Open(m_server.DisplayName(), &error);
  ASSERT_TRUE(m_presenter) << error;
  m_previous = aur::platform::user::SetPresenter(m_presenter);
  // The process's own clipboard connection would outlive this server.
  m_clipboard = aur::platform::display::CXClipboard::Open(m_server.DisplayName(), &error);
  ASSERT_TRUE(m_clipboard) << error;
  m_previousClipboard = aur::platform::user::GetClipboardShare();
  aur::platform::user::SetClipboardShare(m_clipboard);
  m_viewer = XOpenDisplay(m_server.DisplayName().c_str());
  ASSERT_NE(nullptr, m_viewer);
}

void CX11DesktopTest::TearDown()
{
  PumpUntilIdle();
  if (m_presenter) {
    m_presenter->Sync();
    aur::platform::user::SetPresenter(m_previous);
    m_presenter.reset();
    aur::platform::user::SetScreenLayout(m_savedLayout);
  }
  if (m_clipboard) {
    aur::platform::user::SetClipboardShare(m_previousClipboard);
    m_clipboard.reset();
  }
  if (m_viewer)
    XCloseDisplay(m_viewer);
  m_viewer = nullptr;
  m_server.Stop();
}

unsigned long CX11DesktopTest::ScreenPixel(POINT at)
{
  XImage *image = XGetImage(m_viewer, DefaultRootWindow(m_viewer), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!image)
    return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

bool CX11DesktopTest::RunUntil(const std::function<bool()> &condition, std::chrono::seconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Not this loop's to end: hand it back to the test's own.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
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
  PumpUntilIdle();
  EXPECT_TRUE(m_presenter->Sync());
  return m_presenter->XWindowOf(hwnd);
}

} // namespace aur::testing
