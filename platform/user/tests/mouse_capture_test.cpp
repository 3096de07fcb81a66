// The mouse capture taken on a press: every mouse message up to ReleaseCapture goes to the
// capturing window in its client form, wherever the pointer is, even when the release was
// queued together with the press, before the press's handler took the capture.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

using namespace aur::testing;

struct Seen
{
  HWND hwnd;
  UINT message;
  POINT pt; // as the message carries it
};

std::vector<Seen> g_seen;
bool g_releaseOnUp = true;

bool IsMouse(UINT message)
{
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

LRESULT CALLBACK CaptureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (IsMouse(message) && message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL)
    g_seen.push_back(Seen{hwnd, message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}});
  switch (message) {
  case WM_LBUTTONDOWN:
    SetCapture(hwnd);
    return 0;
  case WM_NCLBUTTONDOWN:
    // A caption press that tracks the pointer itself, as a docking pane's does.
    if (wParam == HTCAPTION) {
      SetCapture(hwnd);
      return 0;
    }
    break;
  case WM_LBUTTONUP:
    if (g_releaseOnUp && GetCapture() == hwnd)
      ReleaseCapture();
    return 0;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MouseCapture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_seen.clear();
    g_releaseOnUp = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = CaptureProc;
    wc.lpszClassName = L"MouseCaptureTest";
    RegisterClassExW(&wc);
    m_presser = CreateWindowExW(0, L"MouseCaptureTest", L"Presser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
    m_other = CreateWindowExW(0, L"MouseCaptureTest", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 450, 50,
                              300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_presser, nullptr);
    ASSERT_NE(m_other, nullptr);
    SetForegroundWindow(m_presser);
    ASSERT_TRUE(PumpUntilIdle());
    g_seen.clear();
  }
  void TearDown() override
  {
    ReleaseCapture();
    DestroyWindow(m_presser);
    DestroyWindow(m_other);
    PumpUntilIdle();
  }

  POINT InCaption(HWND hwnd) const
  {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{r.left + 60, r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  }
  std::vector<Seen> SeenBy(HWND hwnd, UINT message) const
  {
    std::vector<Seen> out;
    for (const Seen &s : g_seen)
      if (s.hwnd == hwnd && s.message == message)
        out.push_back(s);
    return out;
  }
  // The client-coordinate form of a screen point for the window.
  static POINT ClientOf(HWND hwnd, POINT screen)
  {
    ScreenToClient(hwnd, &screen);
    return screen;
  }

  HWND m_presser{nullptr};
  HWND m_other{nullptr};
};

TEST_F(MouseCapture, AFastClickEndsAtTheCapturingWindowWhereverThePointerIs)
{
  struct Case
  {
    const char *name;
    bool onCaption;     // the press lands on the caption (WM_NCLBUTTONDOWN)
    int releaseAt;      // 0 in place, 1 over the other window, 2 over no window (a move there first)
    bool peekKeysFirst; // a look at the queue for keys before the press is taken
  };
  const Case cases[] = {
      {"client press, release in place", false, 0, false},
      {"client press, release over another window", false, 1, false},
      {"client press, release over no window", false, 2, false},
      {"caption press, release in place", true, 0, false},
      {"caption press, release over another window", true, 1, false},
      {"caption press, release over no window", true, 2, false},
      {"caption press, the queue looked at for keys first", true, 0, true},
      {"client press, release away, the queue looked at first", false, 1, true},
  };
  const POINT nowhere{GetSystemMetrics(SM_CXSCREEN) - 20, GetSystemMetrics(SM_CYSCREEN) - 20};
  const HWND under = WindowFromPoint(nowhere);
  ASSERT_TRUE(under == nullptr || under == GetDesktopWindow());
  int shift = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each press lands apart from the last, so that none is taken as a double click.
    shift += 12;
    g_seen.clear();
    POINT press = c.onCaption ? InCaption(m_presser) : ScreenPointOf(m_presser, POINT{40, 30});
    press.x += shift;
    const POINT release = c.releaseAt == 1   ? ScreenPointOf(m_other, POINT{100, 100})
                          : c.releaseAt == 2 ? nowhere
                                             : press;
    MoveMouseTo(press);
    ASSERT_TRUE(PumpUntilIdle());
    g_seen.clear();
    // One batch: nothing is dispatched until all of it is queued.
    PressMouse(MouseButton::Left, press);
    if (c.releaseAt != 0)
      MoveMouseTo(release);
    ReleaseMouse(MouseButton::Left, release);
    if (c.peekKeysFirst) {
      MSG msg;
      PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
    }
    ASSERT_TRUE(PumpUntilIdle());

    EXPECT_EQ(SeenBy(m_presser, c.onCaption ? WM_NCLBUTTONDOWN : WM_LBUTTONDOWN).size(), 1u);
    const std::vector<Seen> ups = SeenBy(m_presser, WM_LBUTTONUP);
    EXPECT_EQ(ups.size(), 1u) << "the release reaches the window that took the capture";
    const POINT expected = ClientOf(m_presser, release);
    if (!ups.empty()) {
      EXPECT_EQ(ups[0].pt.x, expected.x);
      EXPECT_EQ(ups[0].pt.y, expected.y) << "in the capturing window's client coordinates";
    }
    EXPECT_TRUE(SeenBy(m_presser, WM_NCLBUTTONUP).empty());
    EXPECT_TRUE(SeenBy(m_other, WM_LBUTTONUP).empty());
    EXPECT_TRUE(SeenBy(m_other, WM_NCLBUTTONUP).empty());
    if (c.releaseAt != 0) {
      const std::vector<Seen> moves = SeenBy(m_presser, WM_MOUSEMOVE);
      EXPECT_FALSE(moves.empty()) << "the move while captured is the capturing window's";
      if (!moves.empty()) {
        EXPECT_EQ(moves.back().pt.x, expected.x);
      }
      EXPECT_TRUE(SeenBy(m_other, WM_MOUSEMOVE).empty());
    }
    EXPECT_EQ(GetCapture(), nullptr);
    ReleaseCapture();
  }
}

TEST_F(MouseCapture, TheCaptureHoldsUntilReleasedThenThePointerDecidesAgain)
{
  g_releaseOnUp = false;
  const POINT press = ScreenPointOf(m_presser, POINT{40, 30});
  const POINT away = ScreenPointOf(m_other, POINT{100, 100});
  PressMouse(MouseButton::Left, press);
  ReleaseMouse(MouseButton::Left, away);
  MoveMouseTo(POINT{away.x + 5, away.y});
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(GetCapture(), m_presser) << "a release alone does not end the capture";
  EXPECT_EQ(SeenBy(m_presser, WM_LBUTTONUP).size(), 1u);
  EXPECT_FALSE(SeenBy(m_presser, WM_MOUSEMOVE).empty());
  EXPECT_TRUE(SeenBy(m_other, WM_MOUSEMOVE).empty());

  ReleaseCapture();
  g_seen.clear();
  MoveMouseTo(POINT{away.x + 10, away.y});
  ASSERT_TRUE(PumpUntilIdle());
  const std::vector<Seen> moves = SeenBy(m_other, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u) << "after ReleaseCapture the window under the pointer has it";
  EXPECT_EQ(moves[0].pt.x, 110);
  EXPECT_TRUE(SeenBy(m_presser, WM_MOUSEMOVE).empty());
}

} // namespace
