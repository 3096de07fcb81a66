// What the X side does to a top-level window comes back to the program: another client moving
// or resizing it (no window manager), and a real reparenting window manager (openbox) moving,
// maximising, minimising and closing it. A frame whose child fills its client area shows that
// the program relays out and repaints; the program's own moves must not come back as others.
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "platform/testing/x11/xvfb_server.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

const wchar_t kFrameClass[] = L"AurXWmTestFrame";
const wchar_t kFillClass[] = L"AurXWmTestFill";
constexpr COLORREF kFillColour = RGB(0x30, 0xA0, 0x50);
constexpr unsigned long kFillPixel = 0x30A050;

struct Sized
{
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Sized> g_messages;
HWND g_fill = nullptr;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_SIZE:
  case WM_MOVE:
  case WM_WINDOWPOSCHANGED:
  case WM_CLOSE:
    g_messages.push_back(Sized{message, wParam, lParam});
    break;
  default:
    break;
  }
  if (message == WM_SIZE && g_fill)
    MoveWindow(g_fill, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FillProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(kFillColour);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterClasses()
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kFrameClass;
  RegisterClassExW(&wc);
  wc.lpfnWndProc = FillProc;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kFillClass;
  RegisterClassExW(&wc);
}

bool SameRect(const RECT &a, const RECT &b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT &r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

RECT WindowRect(HWND hwnd)
{
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

size_t Count(UINT message, size_t from = 0)
{
  size_t n = 0;
  for (size_t i = from; i < g_messages.size(); ++i)
    n += g_messages[i].message == message;
  return n;
}

// The last WM_SIZE's type, or -1 when none came.
long LastSizeType()
{
  for (auto it = g_messages.rbegin(); it != g_messages.rend(); ++it)
    if (it->message == WM_SIZE)
      return static_cast<long>(it->wParam);
  return -1;
}

class XWindowPlacementTest : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    RegisterClasses();
    g_messages.clear();
  }

  void TearDown() override
  {
    if (IsWindow(m_frame))
      DestroyWindow(m_frame);
    g_fill = nullptr;
    StopWindowManager();
    CX11DesktopTest::TearDown();
  }

  // A framed top-level window whose child fills the client area, shown and on X.
  Window MakeFrame(RECT rect)
  {
    m_frame = CreateWindowExW(0, kFrameClass, L"Placement", WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    RECT client{};
    GetClientRect(m_frame, &client);
    g_fill = CreateWindowExW(0, kFillClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                             m_frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(m_frame, SW_SHOWNORMAL);
    UpdateWindow(m_frame);
    const Window xid = Shown(m_frame);
    EXPECT_NE(0u, xid);
    EXPECT_TRUE(RunUntil([&] { return IsShownOnX(xid); }));
    return xid;
  }

  bool IsShownOnX(Window xid)
  {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(m_viewer, xid, &attributes) && attributes.map_state == IsViewable;
  }

  Window Parent(Window xid)
  {
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_viewer, xid, &root, &parent, &children, &count))
      return 0;
    if (children)
      XFree(children);
    return parent;
  }

  // The child fills the client area, and X shows its colour next to the client's far corner.
  void ExpectRelaidOut()
  {
    RECT client{}, fill{};
    GetClientRect(m_frame, &client);
    GetClientRect(g_fill, &fill);
    EXPECT_EQ(Text(client), Text(fill));
    POINT corner{client.right - 3, client.bottom - 3};
    ClientToScreen(m_frame, &corner);
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(corner) == kFillPixel; }, std::chrono::seconds(10)))
        << "at " << corner.x << "," << corner.y << ": " << std::hex << ScreenPixel(corner);
  }

  // Runs the program for a while so that late echoes of earlier requests would arrive.
  void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(600))
  {
    const auto until = Clock::now() + time;
    RunUntil([&] { return Clock::now() > until; });
  }

  bool StartWindowManager()
  {
    const std::string program = aur::test::FindProgram("openbox");
    if (program.empty()) {
      ADD_FAILURE() << "openbox is not installed (scripts/setup installs it)";
      return false;
    }
    m_wm = aur::test::SpawnSilenced({program, "--sm-disable"});
    if (m_wm < 0) {
      ADD_FAILURE() << "cannot start openbox";
      return false;
    }
    // Managing starts some time after the window manager announces itself: it is ready once
    // it has taken a window of ours into a frame.
    const Window probe = XCreateSimpleWindow(m_viewer, DefaultRootWindow(m_viewer), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(m_viewer, probe);
    XFlush(m_viewer);
    bool managed = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!managed && Clock::now() < deadline) {
      managed = Parent(probe) != DefaultRootWindow(m_viewer);
      if (!managed) {
        // A request made before it took over is its own no more: ask again.
        XMapWindow(m_viewer, probe);
        XFlush(m_viewer);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    XDestroyWindow(m_viewer, probe);
    XSync(m_viewer, False);
    if (managed)
      return true;
    ADD_FAILURE() << "openbox did not start managing the display";
    return false;
  }

  void StopWindowManager()
  {
    if (m_wm <= 0)
      return;
    kill(m_wm, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(m_wm, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(m_wm, SIGKILL);
        waitpid(m_wm, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_wm = -1;
  }

  // A request to the window manager as a pager or task bar sends it (EWMH).
  void AskWindowManager(Window xid, const char *message, long a, long b = 0, long c = 0)
  {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(m_viewer, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = 2;
    XSendEvent(m_viewer, DefaultRootWindow(m_viewer), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(m_viewer);
  }

  void Maximise(Window xid, bool on)
  {
    AskWindowManager(xid, "_NET_WM_STATE", on ? 1 : 0,
                     XInternAtom(m_viewer, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                     XInternAtom(m_viewer, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  }

  // The ICCCM state the window manager keeps on the window, -1 when there is none.
  long WmState(Window xid)
  {
    const Atom wmState = XInternAtom(m_viewer, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long state = -1;
    if (XGetWindowProperty(m_viewer, xid, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 1)
      state = static_cast<long>(reinterpret_cast<unsigned long *>(data)[0]);
    if (data)
      XFree(data);
    return state;
  }

  bool FollowsX(Window xid) { return SameRect(WindowRect(m_frame), RootGeometry(xid)); }

  // openbox running and the frame at kNormal taken into a frame of openbox's, settled; 0 (with
  // the failure reported) when that did not happen.
  Window ManagedFrame()
  {
    if (!StartWindowManager())
      return 0;
    const Window xid = MakeFrame(kNormal);
    if (!RunUntil(
            [&] { return Parent(xid) != DefaultRootWindow(m_viewer) && WmState(xid) == NormalState; })) {
      ADD_FAILURE() << "openbox did not take the window into a frame";
      return 0;
    }
    Settle();
    g_messages.clear();
    return xid;
  }

  static constexpr RECT kNormal{120, 90, 480, 350};

  HWND m_frame{nullptr};
  pid_t m_wm{-1};
};

TEST_F(XWindowPlacementTest, AnotherClientsMoveAndResizeReachTheProgramWhichRelaysOut)
{
  const Window xid = MakeFrame(RECT{100, 80, 420, 320});
  ExpectRelaidOut();
  g_messages.clear();

  ASSERT_TRUE(Xdotool({"windowmove", std::to_string(xid), "300", "200"}));
  ASSERT_TRUE(RunUntil([&] {
    return SameRect(WindowRect(m_frame), RECT{300, 200, 620, 440});
  })) << Text(WindowRect(m_frame));
  EXPECT_GE(Count(WM_MOVE), 1u);
  EXPECT_EQ(0u, Count(WM_SIZE)) << "a move alone keeps the size";

  g_messages.clear();
  ASSERT_TRUE(Xdotool({"windowsize", std::to_string(xid), "560", "420"}));
  ASSERT_TRUE(RunUntil([&] {
    return SameRect(WindowRect(m_frame), RECT{300, 200, 860, 620});
  })) << Text(WindowRect(m_frame));
  ASSERT_GE(Count(WM_SIZE), 1u);
  EXPECT_EQ(SIZE_RESTORED, LastSizeType());
  RECT client{};
  GetClientRect(m_frame, &client);
  EXPECT_EQ(MAKELPARAM(client.right, client.bottom), [] {
    for (auto it = g_messages.rbegin(); it != g_messages.rend(); ++it)
      if (it->message == WM_SIZE)
        return it->lParam;
    return LPARAM(0);
  }());
  // The new part of the window, outside its old rectangle, shows the child painted anew.
  ExpectRelaidOut();
  Settle();
  EXPECT_TRUE(FollowsX(xid)) << Text(WindowRect(m_frame)) << " on X " << Text(RootGeometry(xid));
}

TEST_F(XWindowPlacementTest, TheProgramsOwnMovesDoNotComeBack)
{
  const Window xid = MakeFrame(RECT{100, 80, 420, 320});
  // Two moves before the display catches up: the echo of the first must not undo the second.
  SetWindowPos(m_frame, nullptr, 150, 120, 350, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  m_presenter->Sync();
  SetWindowPos(m_frame, nullptr, 400, 300, 380, 280, SWP_NOZORDER | SWP_NOACTIVATE);
  const size_t after = g_messages.size();
  ASSERT_TRUE(RunUntil([&] {
    return SameRect(RootGeometry(xid), RECT{400, 300, 780, 580});
  })) << Text(RootGeometry(xid));
  Settle();
  EXPECT_EQ(0u, Count(WM_WINDOWPOSCHANGED, after));
  EXPECT_EQ(Text(RECT{400, 300, 780, 580}), Text(WindowRect(m_frame)));
  EXPECT_EQ(Text(RECT{400, 300, 780, 580}), Text(RootGeometry(xid)));
}

TEST_F(XWindowPlacementTest, AReparentingWindowManagersMovesReachTheProgram)
{
  const Window xid = ManagedFrame();
  ASSERT_NE(0u, xid);
  // The window stays where the program put it: the frame goes round it.
  EXPECT_EQ(Text(kNormal), Text(WindowRect(m_frame)));
  EXPECT_TRUE(FollowsX(xid)) << Text(WindowRect(m_frame)) << " on X " << Text(RootGeometry(xid));

  g_messages.clear();
  ASSERT_TRUE(Xdotool({"windowmove", std::to_string(xid), "260", "180"}));
  ASSERT_TRUE(RunUntil([&] { return WindowRect(m_frame).left != 120 && FollowsX(xid); }))
      << Text(WindowRect(m_frame)) << " on X " << Text(RootGeometry(xid));
  EXPECT_GE(Count(WM_MOVE), 1u);
  EXPECT_EQ(360, WindowRect(m_frame).right - WindowRect(m_frame).left);

  // The program's own move goes through the window manager and comes back as no news.
  SetWindowPos(m_frame, nullptr, 50, 60, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  const size_t after = g_messages.size();
  ASSERT_TRUE(RunUntil([&] {
    return SameRect(RootGeometry(xid), RECT{50, 60, 450, 360});
  })) << Text(RootGeometry(xid));
  Settle();
  EXPECT_EQ(0u, Count(WM_WINDOWPOSCHANGED, after));
  EXPECT_EQ(Text(RECT{50, 60, 450, 360}), Text(WindowRect(m_frame)));
  ExpectRelaidOut();
}

TEST_F(XWindowPlacementTest, MaximisedAndRestoredByTheWindowManager)
{
  const RECT normal = kNormal;
  const Window xid = ManagedFrame();
  ASSERT_NE(0u, xid);

  Maximise(xid, true);
  ASSERT_TRUE(RunUntil([&] { return IsZoomed(m_frame) && FollowsX(xid) && RootGeometry(xid).right > 900; }))
      << Text(WindowRect(m_frame)) << " on X " << Text(RootGeometry(xid));
  EXPECT_EQ(SIZE_MAXIMIZED, LastSizeType());
  EXPECT_GT(WindowRect(m_frame).bottom - WindowRect(m_frame).top, 600);
  ExpectRelaidOut();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(m_frame, &placement));
  EXPECT_EQ(SW_SHOWMAXIMIZED, static_cast<int>(placement.showCmd));
  EXPECT_EQ(Text(normal), Text(placement.rcNormalPosition));

  g_messages.clear();
  Maximise(xid, false);
  ASSERT_TRUE(RunUntil([&] { return !IsZoomed(m_frame) && FollowsX(xid) && RootGeometry(xid).right < 900; }))
      << Text(WindowRect(m_frame)) << " on X " << Text(RootGeometry(xid));
  EXPECT_EQ(SIZE_RESTORED, LastSizeType());
  EXPECT_EQ(Text(normal), Text(WindowRect(m_frame)));
  ExpectRelaidOut();
}

TEST_F(XWindowPlacementTest, MinimisedByTheWindowManagerAndRestoredByTheProgram)
{
  const RECT normal = kNormal;
  const Window xid = ManagedFrame();
  ASSERT_NE(0u, xid);

  ASSERT_TRUE(XIconifyWindow(m_viewer, xid, DefaultScreen(m_viewer)));
  XFlush(m_viewer);
  ASSERT_TRUE(RunUntil([&] { return IsIconic(m_frame) != FALSE; }));
  EXPECT_EQ(SIZE_MINIMIZED, LastSizeType());
  Settle();
  // Still minimised on X, not withdrawn: the window manager can give it back.
  EXPECT_EQ(IconicState, WmState(xid));
  EXPECT_FALSE(IsShownOnX(xid));

  ShowWindow(m_frame, SW_RESTORE);
  ASSERT_TRUE(RunUntil([&] { return IsShownOnX(xid) && WmState(xid) == NormalState; }));
  Settle();
  EXPECT_FALSE(IsIconic(m_frame));
  EXPECT_EQ(Text(normal), Text(WindowRect(m_frame)));
  EXPECT_TRUE(FollowsX(xid)) << Text(RootGeometry(xid));
  ExpectRelaidOut();
}

TEST_F(XWindowPlacementTest, MinimisedByTheProgramTheWindowManagerKeepsItToGiveBack)
{
  const RECT normal = kNormal;
  const Window xid = ManagedFrame();
  ASSERT_NE(0u, xid);

  ShowWindow(m_frame, SW_MINIMIZE);
  ASSERT_TRUE(RunUntil([&] { return WmState(xid) == IconicState && !IsShownOnX(xid); }))
      << "WM_STATE " << WmState(xid);
  EXPECT_TRUE(IsIconic(m_frame));
  Settle();
  EXPECT_EQ(IconicState, WmState(xid)) << "the window is not withdrawn";

  // The user brings it back through the window manager (as a task bar asks it to).
  g_messages.clear();
  AskWindowManager(xid, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  ASSERT_TRUE(RunUntil([&] { return !IsIconic(m_frame) && IsShownOnX(xid); }));
  EXPECT_EQ(SIZE_RESTORED, LastSizeType());
  Settle();
  EXPECT_EQ(Text(normal), Text(WindowRect(m_frame)));
  EXPECT_TRUE(FollowsX(xid)) << Text(RootGeometry(xid));
  ExpectRelaidOut();
}

TEST_F(XWindowPlacementTest, TheWindowManagersCloseIsWmClose)
{
  const Window xid = ManagedFrame();
  ASSERT_NE(0u, xid);
  AskWindowManager(xid, "_NET_CLOSE_WINDOW", CurrentTime);
  ASSERT_TRUE(RunUntil([&] { return !IsWindow(m_frame); }));
  EXPECT_EQ(1u, Count(WM_CLOSE));
}

} // namespace
