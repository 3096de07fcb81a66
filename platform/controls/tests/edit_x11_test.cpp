// An edit under an X server of the test's own: text typed and keys pressed with xdotool
// arrive as the X display's key and character messages and end up in the control, and X
// shows the typed text.
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <X11/Xutil.h>

namespace {

using namespace aur::platform;
using Clock = std::chrono::steady_clock;

class EditX11Test : public aur::testing::CX11DesktopTest
{
protected:
  EditX11Test() : CX11DesktopTest("800x600x24") {}

  void TearDown() override
  {
    if (m_window)
      DestroyWindow(m_window);
    CX11DesktopTest::TearDown();
  }

  static std::wstring Text(HWND hwnd)
  {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
  }

  // Pixels of the X window over a rectangle of window coordinates that are not white.
  int InkShown(Window xid, const RECT &area)
  {
    XImage *image =
        XGetImage(m_viewer, xid, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                  static_cast<unsigned>(area.bottom - area.top), AllPlanes, ZPixmap);
    if (!image)
      return -1;
    int ink = 0;
    for (int y = 0; y < area.bottom - area.top; ++y)
      for (int x = 0; x < area.right - area.left; ++x)
        ink += (XGetPixel(image, x, y) & 0xFFFFFF) != 0xFFFFFF;
    XDestroyImage(image);
    return ink;
  }

  HWND m_window{nullptr};
};

TEST_F(EditX11Test, TypedTextReachesTheEditAndShows)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"EditX11Parent";
  RegisterClassExW(&wc);
  m_window = CreateWindowExW(0, wc.lpszClassName, L"Typing", WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 100, 300,
                             100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m_window, nullptr);
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 30,
                              250, 24, m_window, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  aur::testing::PumpUntilIdle();
  ASSERT_TRUE(m_presenter->Sync());
  const Window xid = m_presenter->XWindowOf(m_window);
  ASSERT_NE(0u, xid);
  SetForegroundWindow(m_window);
  SetFocus(edit);
  ASSERT_TRUE(RunUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_viewer, &focus, &revert);
    return focus == xid;
  }));
  RECT field{};
  GetWindowRect(edit, &field);
  RECT windowRect{};
  GetWindowRect(m_window, &windowRect);
  OffsetRect(&field, -windowRect.left, -windowRect.top);
  InflateRect(&field, -3, -3);
  const int blank = InkShown(xid, field);

  Xdotool({"type", "--delay", "20", "Gateway 42"});
  ASSERT_TRUE(RunUntil([&] { return Text(edit) == L"Gateway 42"; }));
  EXPECT_TRUE(RunUntil([&] { return InkShown(xid, field) > blank + 40; }));

  // The caret blinks on X at the end of the text, over what the edit painted.
  const LRESULT packed = SendMessageW(edit, EM_POSFROMCHAR, 10, 0);
  POINT caret{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed)) + 4};
  ClientToScreen(edit, &caret);
  caret.x -= windowRect.left;
  caret.y -= windowRect.top;
  std::vector<bool> phases;
  const auto until = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < until && phases.size() < 3) {
    aur::testing::PumpFor(20);
    m_presenter->Sync();
    const bool dark = InkShown(xid, RECT{caret.x, caret.y, caret.x + 1, caret.y + 1}) == 1;
    if (phases.empty() || phases.back() != dark)
      phases.push_back(dark);
  }
  EXPECT_GE(phases.size(), 3u) << "the caret did not blink on X";

  // Keys with modifiers: select the word before the caret and type over it.
  Xdotool({"key", "--delay", "20", "ctrl+shift+Left"});
  Xdotool({"type", "--delay", "20", "7"});
  ASSERT_TRUE(RunUntil([&] { return Text(edit) == L"Gateway 7"; }));
  Xdotool({"key", "--delay", "20", "Home", "Delete", "BackSpace", "ctrl+a", "x"});
  EXPECT_TRUE(RunUntil([&] { return Text(edit) == L"x"; }));
}

} // namespace
