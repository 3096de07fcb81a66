// The X11 display under an Xvfb server of the test's own: windows appear, follow and go as
// X windows, X input (sent with xdotool) arrives as window messages, and X shows what the
// windows painted.
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "tests/support/child_process.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace aur::platform;
using Clock = std::chrono::steady_clock;

// One message as the window procedure got it. The parameters are kept as raw values: an lParam
// that points somewhere may point to nothing by the time a test looks, so only numbers packed into
// it can be read back.
struct Received
{
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// In order of arrival, sent messages as well as posted ones, for all windows of the test class
// together. SetUp empties it, and tests empty it again before a step whose messages must not be
// mixed with earlier ones.
std::vector<Received> g_received;
// What WM_PAINT fills the client area with. A COLORREF holds red in its low byte, so this value is
// 0x00C08020, while PixelAt reads the same colour from X as 0x2080C0. SetUp does not reset it: a
// test that changes it puts it back.
COLORREF g_fill = RGB(0x20, 0x80, 0xC0);

// Records the message before handling it, so a message that DefWindowProcW sends in turn, such as
// WM_DESTROY out of WM_CLOSE, stands after the one that caused it.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  g_received.push_back(Received{hwnd, message, wParam, lParam});
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region. Without it, WM_PAINT would be generated again and
    // again and a pump that waits for idle would not get there.
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(g_fill);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t kClassName[] = L"AurXDisplayTestWindow";

// Runs in each test's SetUp. Once the class exists a further registration fails and changes
// nothing, so the result is not looked at. The class has no background brush: the colour in a
// client area comes from RecordingProc alone.
void RegisterTestClass()
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // Without CS_DBLCLKS the second press of a double click would arrive as another WM_LBUTTONDOWN,
  // and ClicksArriveAtTheClientPoint waits for WM_LBUTTONDBLCLK.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

// The edges, not the size: RECT{100, 120, 500, 420} gives "100,120 500,420". Comparing strings
// makes a failed check print the whole rectangle.
std::string Text(const RECT &rect)
{
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

// Returns copies in order of arrival, so a result stays valid when pumping more messages makes
// g_received grow or a test clears it.
std::vector<Received> MessagesOf(HWND hwnd, UINT message)
{
  std::vector<Received> out;
  for (const Received &r : g_received)
    if (r.hwnd == hwnd && r.message == message)
      out.push_back(r);
  return out;
}

// Drives windows through the Windows calls and checks them through m_viewer, a separate connection
// to the same server, so the checks see what X holds and not what the presenter believes. Windows
// made with MakeWindow are destroyed in TearDown.
class XPresenterTest : public aur::testing::CX11DesktopTest
{
protected:
  // ScreenIsTheDisplays expects this size, and PixelAt relies on the 24-bit depth to read a pixel
  // as 0xRRGGBB.
  XPresenterTest() : CX11DesktopTest("1280x1024x24") {}

  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure())
      return;
    RegisterTestClass();
    g_received.clear();
  }

  void TearDown() override
  {
    // Our windows go before the base class takes its part down. Some tests have destroyed theirs
    // already, hence the IsWindow check.
    for (HWND hwnd : m_windows)
      if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    CX11DesktopTest::TearDown();
  }

  // The rectangle is the outer one in screen coordinates, frame included; CreateWindowExW wants a
  // width and a height, so the right and bottom edges are turned into sizes.
  HWND MakeWindow(DWORD style, RECT rect, const wchar_t *title, DWORD exStyle = 0)
  {
    HWND hwnd =
        CreateWindowExW(exStyle, kClassName, title, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_windows.push_back(hwnd);
    return hwnd;
  }

  // A top-level X window of any client with that title, 0 when there is none.
  Window FindTitled(const std::string &title)
  {
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Only direct children of the root are searched, and the title must match exactly. The search
    // stops at the first match, counted from the bottom of the stacking order.
    if (XQueryTree(m_viewer, DefaultRootWindow(m_viewer), &root, &parent, &children, &count))
      for (unsigned i = 0; i < count && !found; ++i)
        if (TextProperty(children[i], "_NET_WM_NAME") == title)
          found = children[i];
    // Xlib allocated the list, so it must be freed with XFree; it is null when the root has no
    // children.
    if (children)
      XFree(children);
    return found;
  }

  // True as long as the X window exists as a child of the root, even while it is unmapped. It
  // tells a destroyed window from a living one; MapState tells a hidden one from a shown one.
  bool IsOnScreen(Window xid)
  {
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_viewer, DefaultRootWindow(m_viewer), &root, &parent, &children, &count))
      return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i)
      found = found || children[i] == xid;
    if (children)
      XFree(children);
    return found;
  }

  // The attributes start zeroed, so a request that fails yields IsUnmapped, which is 0. A test
  // that must tell hidden from destroyed needs IsOnScreen too.
  int MapState(Window xid)
  {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_viewer, xid, &attributes);
    return attributes.map_state;
  }

  // Gives the bytes of a text property, or an empty string when the property is missing or does
  // not hold 8-bit items.
  std::string TextProperty(Window xid, const char *name)
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    // The length is counted in 32-bit units, so 4096 allows 16384 bytes. AnyPropertyType accepts a
    // title stored as UTF8_STRING as well as one stored as STRING.
    if (XGetWindowProperty(m_viewer, xid, XInternAtom(m_viewer, name, False), 0, 4096, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
      text.assign(reinterpret_cast<char *>(data), count);
    if (data)
      XFree(data);
    return text;
  }

  // Where the window is in the stacking order, 0 at the bottom; -1 when not there.
  int StackingIndex(Window xid)
  {
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    int index = -1;
    // XQueryTree lists children from the bottom of the stack to the top, so the position in the
    // list is the stacking position and a larger index lies above a smaller one.
    if (XQueryTree(m_viewer, DefaultRootWindow(m_viewer), &root, &parent, &children, &count))
      for (unsigned i = 0; i < count; ++i)
        if (children[i] == xid)
          index = static_cast<int>(i);
    if (children)
      XFree(children);
    return index;
  }

  // The value of a 32-bit property, or -1 when the window has none.
  long CardinalProperty(Window xid, const char *name)
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long value = -1;
    // Xlib returns 32-bit items as longs, which are wider on 64-bit systems. The mask removes a
    // possible sign extension, so 0x80808080 compares as that positive number and cannot be
    // confused with the -1 for a missing property.
    if (XGetWindowProperty(m_viewer, xid, XInternAtom(m_viewer, name, False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
      value = static_cast<long>(*reinterpret_cast<unsigned long *>(data) & 0xFFFFFFFFUL);
    if (data)
      XFree(data);
    return value;
  }

  // The point is relative to the X window's own corner. A failed read gives 0xFFFFFFFF, which no
  // real pixel can equal because those are masked to 24 bits.
  uint32_t PixelAt(Window xid, int x, int y)
  {
    XImage *image = XGetImage(m_viewer, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
      return 0xFFFFFFFF;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  // Makes the window the active one and waits until X gives its window the keyboard.
  Window Focused(HWND hwnd)
  {
    const Window xid = Shown(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // The focus change takes effect on the server some time after the calls return, so messages
    // are pumped until the viewer sees it. A timeout is recorded as a failure, but the X window is
    // still returned, so callers go on.
    EXPECT_TRUE(RunUntil([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(m_viewer, &focus, &revert);
      return focus == xid;
    }));
    return xid;
  }

  // Asks the window to close, as a window manager's close button does.
  void AskToClose(Window xid)
  {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(m_viewer, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The close protocol puts the WM_DELETE_WINDOW atom in the first data item and a time stamp in
    // the second. With format 32 the items are passed as longs.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_viewer, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(m_viewer, xid, False, NoEventMask, &event);
    // XSendEvent only queues the request. No reply is awaited here that would push it out, so it
    // is flushed.
    XFlush(m_viewer);
  }

  std::vector<HWND> m_windows;
};

TEST_F(XPresenterTest, ScreenIsTheDisplays)
{
  const RECT screen = user::GetScreenLayout().screen;
  EXPECT_EQ(1280, screen.right - screen.left);
  EXPECT_EQ(1024, screen.bottom - screen.top);
}

// The window's icon goes to the window manager as _NET_WM_ICON, small size first, with its
// transparent part transparent; a window with no icon has none.
TEST_F(XPresenterTest, TheWindowsIconIsGivenToTheWindowManager)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 120, 500, 420}, L"Icon");
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  // Reads the whole property as 32-bit values, empty while the window has none. The limit of 1 <<
  // 16 values is far above what two icons need: sizes 16 and 32 take 1284.
  auto icon = [&] {
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(m_viewer, xid, XInternAtom(m_viewer, "_NET_WM_ICON", False), 0, 1 << 16, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < count; ++i)
        values.push_back(reinterpret_cast<unsigned long *>(data)[i] & 0xFFFFFFFFUL);
    if (data)
      XFree(data);
    return values;
  };
  EXPECT_TRUE(icon().empty());

  // 32 by 32: the upper half transparent, the lower half magenta.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  // A negative height makes the bitmap top-down, so the first row in memory is the top one and the
  // loop below can fill the upper half first.
  info.bmiHeader.biHeight = -32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(colour);
  // The first 16 * 32 = 512 pixels are the upper 16 rows. Values are 0xAARRGGBB: 0 is fully
  // transparent, 0xFFFF00FF is opaque magenta.
  for (int i = 0; i < 32 * 32; ++i)
    static_cast<uint32_t *>(bits)[i] = i < 16 * 32 ? 0u : 0xFFFF00FFu;
  // At one bit a pixel a row of 32 takes 4 bytes. Set bits in the mask mean transparent, so the
  // first 4 * 16 = 64 bytes, the upper half, are set to agree with the alpha values.
  std::vector<uint8_t> maskBits(4 * 32, 0);
  std::fill(maskBits.begin(), maskBits.begin() + 4 * 16, 0xFF);
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, maskBits.data());
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  HICON handle = CreateIconIndirect(&ii);
  // CreateIconIndirect makes its own copies, so both bitmaps can go before the icon is used.
  DeleteObject(mask);
  DeleteObject(colour);
  ASSERT_TRUE(handle);
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handle));
  std::vector<unsigned long> values;
  // The property may not be there yet when Shown first returns, so the pair is repeated, up to 100
  // times, until the icon can be read.
  for (int i = 0; i < 100 && values.empty(); ++i) {
    Shown(hwnd);
    values = icon();
  }
  const int small = GetSystemMetrics(SM_CXSMICON), big = GetSystemMetrics(SM_CXICON);
  // Each image is its width, its height and then its pixels row by row. With sizes 16 and 32 that
  // is 2 + 256 + 2 + 1024 = 1284 values.
  ASSERT_EQ(values.size(), static_cast<size_t>(2 + small * small + 2 + big * big));
  EXPECT_EQ(values[0], static_cast<unsigned long>(small));
  EXPECT_EQ(values[1], static_cast<unsigned long>(small));
  // Row 2, column 3 of the small image, after its two size values: with size 16, index 2 + 2 * 16
  // + 3 = 37. Row small - 2 below lies in the magenta half. Both rows keep away from the middle,
  // where scaling could blend the halves.
  EXPECT_EQ(values[2 + 2 * small + 3] >> 24, 0u) << "the transparent part";
  EXPECT_EQ(values[2 + (small - 2) * small + 3], 0xFFFF00FFUL);
  const size_t second = static_cast<size_t>(2 + small * small);
  EXPECT_EQ(values[second], static_cast<unsigned long>(big));
  // The same check in the large image: of 32 rows, row 5 is in the transparent half and row 20 in
  // the magenta one.
  EXPECT_EQ(values[second + 2 + 5 * big + 7] >> 24, 0u);
  EXPECT_EQ(values[second + 2 + 20 * big + 7], 0xFFFF00FFUL);
  // The window goes first, as it refers to the icon until then.
  DestroyWindow(hwnd);
  DestroyIcon(handle);
}

TEST_F(XPresenterTest, TopLevelWindowFollowsItsPlaceSizeTitleAndVisibility)
{
  HWND hwnd =
      MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 120, 500, 420}, L"Bus probe \u2014 K\u00fchler");
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  EXPECT_TRUE(IsOnScreen(xid));
  EXPECT_EQ(IsViewable, MapState(xid));
  // The X window covers the whole outer rectangle, frame and caption included, because the program
  // draws its own frame. The same xid is used down to the end: moving, renaming and hiding must
  // not replace the X window.
  EXPECT_EQ("100,120 500,420", Text(RootGeometry(xid)));
  EXPECT_EQ("Bus probe \u2014 K\u00fchler", TextProperty(xid, "_NET_WM_NAME"));

  SetWindowPos(hwnd, nullptr, 30, 40, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
  Shown(hwnd);
  EXPECT_EQ("30,40 670,520", Text(RootGeometry(xid)));

  SetWindowTextW(hwnd, L"Renamed");
  Shown(hwnd);
  EXPECT_EQ("Renamed", TextProperty(xid, "_NET_WM_NAME"));
  EXPECT_EQ("Renamed", TextProperty(xid, "WM_NAME"));

  ShowWindow(hwnd, SW_HIDE);
  Shown(hwnd);
  EXPECT_EQ(IsUnmapped, MapState(xid));
  ShowWindow(hwnd, SW_SHOW);
  Shown(hwnd);
  EXPECT_EQ(IsViewable, MapState(xid));

  DestroyWindow(hwnd);
  Shown(hwnd);
  // Both sides are checked: the presenter has dropped its link from the handle to the X window,
  // and the server no longer has the window.
  EXPECT_EQ(0u, m_presenter->XWindowOf(hwnd));
  EXPECT_FALSE(IsOnScreen(xid));
}

TEST_F(XPresenterTest, FramedWindowsAskForNoDecorationsAndOnlyPopupsBypassTheWindowManager)
{
  struct Case
  {
    DWORD style;
    bool overrideRedirect;
  };
  // The third row is the subtle one. WS_CAPTION is WS_BORDER and WS_DLGFRAME together
  // (0x00C00000), so a border alone (0x00800000) shares a bit with it without being a caption.
  // Such a popup must still bypass the window manager.
  const Case cases[] = {
      {WS_OVERLAPPEDWINDOW, false},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, false},
      {WS_POPUP | WS_BORDER, true},
      {WS_POPUP, true},
  };
  for (const Case &c : cases) {
    HWND hwnd = MakeWindow(c.style | WS_VISIBLE, RECT{200, 200, 360, 300}, L"Styled");
    const Window xid = Shown(hwnd);
    ASSERT_NE(0u, xid) << std::hex << c.style;
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_viewer, xid, &attributes);
    EXPECT_EQ(c.overrideRedirect, attributes.override_redirect != False) << std::hex << c.style;

    Atom hints = XInternAtom(m_viewer, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The hints are five longs: flags, functions, decorations, input mode and status. Bit 2 of the
    // flags says that the decorations field counts, so a 0 there asks for no decorations; without
    // the bit it would mean nothing.
    ASSERT_EQ(Success, XGetWindowProperty(m_viewer, xid, hints, 0, 5, False, hints, &type, &format, &count,
                                          &after, &data));
    ASSERT_EQ(5u, count);
    const long *fields = reinterpret_cast<const long *>(data);
    EXPECT_TRUE(fields[0] & 2) << "decorations are given";
    EXPECT_EQ(0, fields[2]) << "no decorations";
    XFree(data);
    DestroyWindow(hwnd);
  }
}

TEST_F(XPresenterTest, MinimisedWindowsAreNotShownAndRestoredOnesAre)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Minimised");
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  ShowWindow(hwnd, SW_MINIMIZE);
  Shown(hwnd);
  // Minimising unmaps the X window but keeps it, so restoring must bring back the same xid at its
  // old place.
  EXPECT_EQ(IsUnmapped, MapState(xid));
  ShowWindow(hwnd, SW_RESTORE);
  Shown(hwnd);
  EXPECT_EQ(IsViewable, MapState(xid));
  EXPECT_EQ("100,100 400,300", Text(RootGeometry(xid)));
}

TEST_F(XPresenterTest, StackingFollowsTheZOrder)
{
  HWND lower = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"First");
  HWND upper = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{150, 150, 450, 350}, L"Second");
  const Window xLower = Shown(lower);
  const Window xUpper = Shown(upper);
  ASSERT_NE(0u, xLower);
  ASSERT_NE(0u, xUpper);
  // Only the order of the two is compared, not their absolute positions, so other X windows on the
  // screen do not disturb the check.
  EXPECT_GT(StackingIndex(xUpper), StackingIndex(xLower));
  // The display gave the keyboard to the window made active last, and took no activation back.
  EXPECT_EQ(upper, GetForegroundWindow());
  EXPECT_EQ(upper, GetTopWindow(nullptr));
  SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Shown(lower);
  EXPECT_GT(StackingIndex(xLower), StackingIndex(xUpper));
}

TEST_F(XPresenterTest, LayeredWindowOpacityIsTheWindowsOpacityOnX)
{
  HWND hwnd =
      MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Layered", WS_EX_LAYERED);
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  EXPECT_EQ(-1, CardinalProperty(xid, "_NET_WM_WINDOW_OPACITY"));
  // The alpha byte is spread over the 32-bit range of the X property: 0x80 * 0x01010101 =
  // 0x80808080.
  ASSERT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 0x80, LWA_ALPHA));
  Shown(hwnd);
  EXPECT_EQ(0x80808080L, CardinalProperty(xid, "_NET_WM_WINDOW_OPACITY"));
  // Full opacity is expressed by having no property at all, the same as before any alpha was set,
  // not by 0xFFFFFFFF.
  ASSERT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA));
  Shown(hwnd);
  EXPECT_EQ(-1, CardinalProperty(xid, "_NET_WM_WINDOW_OPACITY"));
}

TEST_F(XPresenterTest, InputFocusOnXActivatesAndDeactivates)
{
  HWND first = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"First");
  HWND second = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{500, 100, 800, 300}, L"Second");
  ASSERT_NE(0u, Focused(first));
  const Window xSecond = m_presenter->XWindowOf(second);
  ASSERT_NE(0u, xSecond);

  // The viewer moves the focus, as another program would, so the activation has to come from the X
  // event and not from a Windows call.
  XSetInputFocus(m_viewer, xSecond, RevertToParent, CurrentTime);
  XFlush(m_viewer);
  EXPECT_TRUE(RunUntil([&] { return GetForegroundWindow() == second; }));

  // The focus going to a window that is not ours leaves none of ours active.
  Window foreign = XCreateSimpleWindow(m_viewer, DefaultRootWindow(m_viewer), 900, 700, 50, 50, 0, 0, 0);
  XMapWindow(m_viewer, foreign);
  XSync(m_viewer, False);
  // X refuses to give the focus to a window that is not viewable, so the mapping has to be
  // complete first.
  ASSERT_TRUE(RunUntil([&] { return MapState(foreign) == IsViewable; }));
  // Emptied here so that a WM_ACTIVATE from the earlier switch between the two windows cannot pass
  // for the deactivation.
  g_received.clear();
  XSetInputFocus(m_viewer, foreign, RevertToParent, CurrentTime);
  XFlush(m_viewer);
  EXPECT_TRUE(RunUntil([&] { return GetForegroundWindow() == nullptr; }));
  bool deactivated = false;
  for (const Received &r : MessagesOf(second, WM_ACTIVATE))
    deactivated = deactivated || LOWORD(r.wParam) == WA_INACTIVE;
  EXPECT_TRUE(deactivated);
  XDestroyWindow(m_viewer, foreign);
  XSync(m_viewer, False);
}

TEST_F(XPresenterTest, PaintedPixelsAreWhatXShows)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{300, 200, 620, 440}, L"Painted");
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  POINT inside{40, 30};
  ClientToScreen(hwnd, &inside);
  // PixelAt counts from the X window's corner, which is the outer corner at (300, 200), so that is
  // taken off the screen point. The frame's thickness is included by ClientToScreen.
  const int x = inside.x - 300;
  const int y = inside.y - 200;
  EXPECT_TRUE(RunUntil([&] { return PixelAt(xid, x, y) == 0x2080C0; })) << std::hex << PixelAt(xid, x, y);

  // A repaint in another colour reaches X too.
  g_fill = RGB(0xE0, 0x30, 0x10);
  InvalidateRect(hwnd, nullptr, TRUE);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(xid, x, y) == 0xE03010; })) << std::hex << PixelAt(xid, x, y);

  // Grown, the window shows what it painted in its new part.
  SetWindowPos(hwnd, nullptr, 0, 0, 600, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Outside the former 320 by 240 window but inside the new 600 by 500 one, so the pixel can only
  // be right if the grown part was painted and sent.
  POINT far{520, 380};
  ClientToScreen(hwnd, &far);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(xid, far.x - 300, far.y - 200) == 0xE03010; }))
      << std::hex << PixelAt(xid, far.x - 300, far.y - 200);
  // The colour outlives the test, so it is put back for later ones.
  g_fill = RGB(0x20, 0x80, 0xC0);
}

// What the pointer shows, as the server draws it.
struct CursorImage
{
  int width{0}, height{0}, xhot{0}, yhot{0};
  std::vector<unsigned long> pixels;
  // Compares size, hotspot and all pixels, so two shapes count as equal only when the server draws
  // them identically.
  bool operator==(const CursorImage &) const = default;
};

// Reads the image the pointer has now, wherever it is. The result has width 0 when the server
// gives none, which callers use to see that there is nothing to compare.
CursorImage PointerImage(Display *display)
{
  CursorImage image;
  if (XFixesCursorImage *shown = XFixesGetCursorImage(display)) {
    image =
        CursorImage{shown->width, shown->height, shown->xhot, shown->yhot,
                    std::vector<unsigned long>(shown->pixels, shown->pixels + shown->width * shown->height)};
    // The pixels lie in the same block as the structure, so this one call frees both; they were
    // copied into the vector before.
    XFree(shown);
  }
  return image;
}

// SetCursor's shape is what X shows over the program's windows: the X font's shape for a
// standard cursor, the cursor's own image and hotspot for one made by the program, nothing for
// none.
TEST_F(XPresenterTest, SetCursorShapesReachX)
{
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(m_viewer, &eventBase, &errorBase))
    GTEST_SKIP() << "the X server lacks XFIXES, which shows the cursor image";
  // A popup without frame or caption is all client area, so the pointer in its middle gets the
  // class cursor and no sizing shape.
  HWND hwnd = MakeWindow(WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Cursors");
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  // A window of the viewer's own with a font shape defined on it gives the expected images.
  const Window reference =
      XCreateSimpleWindow(m_viewer, DefaultRootWindow(m_viewer), 600, 600, 50, 50, 0, 0, 0);
  XMapWindow(m_viewer, reference);
  // Shows a font shape on the reference window and returns what the server draws for it. XSync
  // makes the server handle the definition and the pointer's move before the image is read; then
  // it is polled for up to 5 s until there is one.
  auto expected = [&](unsigned shape) {
    const Cursor cursor = XCreateFontCursor(m_viewer, shape);
    XDefineCursor(m_viewer, reference, cursor);
    XWarpPointer(m_viewer, 0, reference, 0, 0, 0, 0, 25, 25);
    XSync(m_viewer, False);
    CursorImage image;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while ((image = PointerImage(m_viewer)).width == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XFreeCursor(m_viewer, cursor);
    return image;
  };
  // Moves the pointer to the middle of our 300 by 200 window, sets the cursor and returns what X
  // then shows.
  auto shownFor = [&](HCURSOR cursor) {
    XWarpPointer(m_viewer, 0, xid, 0, 0, 0, 0, 150, 100);
    XSync(m_viewer, False);
    // The pointer's arrival sets the class cursor; the shape under test comes after it.
    RunUntil([&] { return !MessagesOf(hwnd, WM_SETCURSOR).empty(); }, std::chrono::seconds(5));
    // Any WM_SETCURSOR still waiting would set the class cursor again over the one under test, so
    // the queue is emptied first.
    aur::testing::PumpUntilIdle();
    SetCursor(cursor);
    // Sync hands the new shape on to X before the viewer asks for the image; otherwise the old one
    // could be read.
    EXPECT_TRUE(m_presenter->Sync());
    XSync(m_viewer, False);
    return PointerImage(m_viewer);
  };

  const struct
  {
    LPCWSTR id;
    unsigned shape;
  } standard[] = {{IDC_IBEAM, XC_xterm},
                  {IDC_WAIT, XC_watch},
                  {IDC_SIZEWE, XC_sb_h_double_arrow},
                  {IDC_SIZENS, XC_sb_v_double_arrow},
                  {IDC_HAND, XC_hand2},
                  {IDC_ARROW, XC_left_ptr}};
  for (const auto &c : standard) {
    const CursorImage want = expected(c.shape);
    // Two empty images would compare equal, so a missing expected image has to stop the test here.
    ASSERT_GT(want.width, 0);
    EXPECT_EQ(shownFor(LoadCursorW(nullptr, c.id)), want) << "cursor " << reinterpret_cast<uintptr_t>(c.id);
  }

  // A cursor of the program's own: a 16 x 16 black square with a white border, hotspot (3, 5).
  // The monochrome mask: the AND plane above (all 0: opaque), the XOR plane below (1: white).
  std::vector<uint8_t> planes(32 * 2, 0);
  // A row of 16 pixels takes 2 bytes, and the XOR plane starts at row 16. The leftmost pixel is
  // the highest bit: x = 0 sets 0x80 in the first byte, x = 15 sets 0x80 >> 7 = 0x01 in the
  // second.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (x == 0 || y == 0 || x == 15 || y == 15)
        planes[(16 + y) * 2 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  // The bitmap is 32 high for a cursor of 16, because a cursor without a colour bitmap has both
  // planes stacked in its mask.
  HBITMAP mask = CreateBitmap(16, 32, 1, 1, planes.data());
  // FALSE makes it a cursor, so the hotspot is taken from here; for an icon these two numbers
  // would be ignored.
  ICONINFO info{FALSE, 3, 5, mask, nullptr};
  HCURSOR own = CreateIconIndirect(&info);
  DeleteObject(mask);
  ASSERT_NE(own, nullptr);
  const CursorImage image = shownFor(own);
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.height, 16);
  EXPECT_EQ(image.xhot, 3);
  EXPECT_EQ(image.yhot, 5);
  if (image.width == 16 && image.height == 16) {
    EXPECT_EQ(image.pixels[0] & 0xFFFFFFu, 0xFFFFFFu) << "the border is white";
    EXPECT_EQ(image.pixels[8 * 16 + 8] & 0xFFFFFFu, 0u) << "the inside is black";
    EXPECT_EQ(image.pixels[8 * 16 + 8] >> 24 & 0xFF, 0xFFu) << "and opaque";
  }

  // No cursor: nothing is drawn.
  const CursorImage none = shownFor(nullptr);
  // An empty image and a fully transparent one both pass: what matters is that no pixel has any
  // alpha.
  bool anyVisible = false;
  for (unsigned long pixel : none.pixels)
    anyVisible = anyVisible || (pixel >> 24 & 0xFF) != 0;
  EXPECT_FALSE(anyVisible);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  DestroyCursor(own);
  XDestroyWindow(m_viewer, reference);
}

TEST_F(XPresenterTest, ClicksArriveAtTheClientPoint)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{150, 100, 550, 400}, L"Clicks");
  ASSERT_NE(0u, Shown(hwnd));
  // Chosen in client coordinates and turned into screen ones for xdotool. The message must bring
  // back exactly (57, 43), which checks the position of the window and the offset of its client
  // area together.
  POINT target{57, 43};
  ClientToScreen(hwnd, &target);

  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(target.x), std::to_string(target.y), "click", "1"}));
  // The release is the last message of a click, so once it is there the press has been recorded as
  // well.
  ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_LBUTTONUP).empty(); }));
  const std::vector<Received> downs = MessagesOf(hwnd, WM_LBUTTONDOWN);
  ASSERT_EQ(1u, downs.size());
  EXPECT_EQ(57, GET_X_LPARAM(downs[0].lParam));
  EXPECT_EQ(43, GET_Y_LPARAM(downs[0].lParam));
  const Received up = MessagesOf(hwnd, WM_LBUTTONUP).back();
  EXPECT_EQ(57, GET_X_LPARAM(up.lParam));
  EXPECT_EQ(43, GET_Y_LPARAM(up.lParam));

  // A second press soon after, at the same point, is a double click (the class asks for them).
  // The window system times the presses as they arrive: a machine too busy to hand them on
  // within the double-click time gets another go.
  for (int attempt = 0; attempt < 3 && MessagesOf(hwnd, WM_LBUTTONDBLCLK).empty(); ++attempt) {
    ASSERT_TRUE(Xdotool({"click", "--repeat", "2", "--delay", "100", "1"}));
    // One release came from the first click and each attempt adds two, so attempts 0, 1 and 2 wait
    // for 3, 5 and 7 releases. This keeps the clicks of one attempt from running into the next.
    RunUntil([&] { return MessagesOf(hwnd, WM_LBUTTONUP).size() >= 3u + 2u * attempt; });
  }
  ASSERT_FALSE(MessagesOf(hwnd, WM_LBUTTONDBLCLK).empty());
  EXPECT_EQ(57, GET_X_LPARAM(MessagesOf(hwnd, WM_LBUTTONDBLCLK)[0].lParam));

  ASSERT_TRUE(Xdotool({"click", "3"}));
  ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_RBUTTONUP).empty(); }));
  EXPECT_EQ(1u, MessagesOf(hwnd, WM_RBUTTONDOWN).size());

  // The click made the window active, so the wheel goes to it.
  ASSERT_TRUE(Xdotool({"click", "5"}));
  ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_MOUSEWHEEL).empty(); }));
  // X has no wheel messages: a wheel step is a click of a button, 4 for up and 5 for down. Down is
  // negative on Windows.
  EXPECT_EQ(-WHEEL_DELTA, GET_WHEEL_DELTA_WPARAM(MessagesOf(hwnd, WM_MOUSEWHEEL)[0].wParam));

  // Moving within the window arrives as moves at the new point.
  ASSERT_TRUE(Xdotool({"mousemove_relative", "--", "10", "-5"}));
  // From (57, 43), moving by (10, -5) gives (67, 38). All moves are searched, since others may
  // have been recorded on the way.
  ASSERT_TRUE(RunUntil([&] {
    for (const Received &r : MessagesOf(hwnd, WM_MOUSEMOVE))
      if (GET_X_LPARAM(r.lParam) == 67 && GET_Y_LPARAM(r.lParam) == 38)
        return true;
    return false;
  }));
}

TEST_F(XPresenterTest, TypedKeysArriveWithTheirVirtualKeyAndCharacter)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Keys");
  ASSERT_NE(0u, Focused(hwnd));

  struct Case
  {
    const char *keys;
    UINT vk; // 0: no key message expected
    // 0 means that no WM_CHAR may arrive.
    wchar_t character;
  };
  // The virtual key names the key and not the character: "a" and "shift+a" share 'A' and differ
  // only in WM_CHAR. Ctrl with a letter gives a control character, 0x01 for A, and the right Ctrl
  // key arrives as the general VK_CONTROL.
  const Case cases[] = {
      {"a", 'A', L'a'},
      {"shift+a", 'A', L'A'},
      {"shift+1", '1', L'!'},
      {"Return", VK_RETURN, L'\r'},
      {"slash", VK_OEM_2, L'/'},
      {"F5", VK_F5, 0},
      {"Left", VK_LEFT, 0},
      {"Delete", VK_DELETE, 0},
      {"KP_Add", VK_ADD, L'+'},
      {"ctrl+a", 'A', 0x01},
      {"Control_R", VK_CONTROL, 0},
      {"Escape", VK_ESCAPE, 0x1B},
      {"BackSpace", VK_BACK, L'\b'},
      {"Tab", VK_TAB, L'\t'},
      {"eacute", 0, L'\u00e9'},
  };
  for (const Case &c : cases) {
    g_received.clear();
    ASSERT_TRUE(Xdotool({"key", c.keys}));
    if (c.vk) {
      // A combination releases its modifier too, so the wait is for the release of the key itself
      // and not for just any WM_KEYUP.
      ASSERT_TRUE(RunUntil([&] {
        for (const Received &r : MessagesOf(hwnd, WM_KEYUP))
          if (r.wParam == c.vk)
            return true;
        return false;
      })) << c.keys;
      bool down = false;
      for (const Received &r : MessagesOf(hwnd, WM_KEYDOWN))
        down = down || r.wParam == c.vk;
      EXPECT_TRUE(down) << c.keys;
    }
    if (c.character) {
      ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_CHAR).empty(); })) << c.keys;
      const std::vector<Received> chars = MessagesOf(hwnd, WM_CHAR);
      ASSERT_EQ(1u, chars.size()) << c.keys;
      EXPECT_EQ(static_cast<WPARAM>(c.character), chars[0].wParam) << c.keys;
    } else {
      // That nothing came can only be judged once all pending messages have been handled.
      aur::testing::PumpUntilIdle();
      EXPECT_TRUE(MessagesOf(hwnd, WM_CHAR).empty()) << c.keys;
    }
  }
}

TEST_F(XPresenterTest, CloseRequestBecomesWmClose)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Close me");
  const Window xid = Shown(hwnd);
  ASSERT_NE(0u, xid);
  AskToClose(xid);
  ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_CLOSE).empty(); }));
  // DefWindowProcW destroys the window, and its X window goes with it.
  EXPECT_TRUE(RunUntil([&] { return !IsWindow(hwnd) && !IsOnScreen(xid); }));
}

TEST_F(XPresenterTest, LosingTheServerLeavesTheProgramRunningWithoutDisplay)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Survivor");
  ASSERT_NE(0u, Shown(hwnd));
  // The viewer's connection is closed before the server dies, because Xlib by default ends the
  // whole process when a connection breaks. From here on m_viewer is null and the helpers that use
  // it cannot be called.
  XCloseDisplay(m_viewer);
  m_viewer = nullptr;
  ::testing::internal::CaptureStderr();
  m_server.Kill();

  // Kept in a variable and asserted only after the captured output has been fetched: a fatal
  // failure here would leave the test with stderr still captured.
  const bool noticed = RunUntil([&] { return !m_presenter->IsConnected(); });
  // Told once, however much is still reported afterwards.
  SetWindowTextW(hwnd, L"Told");
  EXPECT_TRUE(m_presenter->Sync());
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(noticed);
  const std::string message = "connection to the X display was lost";
  // The second search starts one character after the first match, so it finds only a repeated
  // message.
  const size_t first = told.find(message);
  EXPECT_NE(std::string::npos, first) << told;
  EXPECT_EQ(std::string::npos, told.find(message, first + 1)) << told;
  EXPECT_EQ(0u, m_presenter->XWindowOf(hwnd));
  // The window system goes on as without a display.
  SetWindowPos(hwnd, nullptr, 10, 10, 200, 150, SWP_NOZORDER);
  SetWindowTextW(hwnd, L"Still here");
  HWND other = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 50, 250, 250}, L"Another");
  EXPECT_TRUE(IsWindow(other));
  EXPECT_TRUE(aur::testing::PumpUntilIdle());
  EXPECT_TRUE(m_presenter->Sync());
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ("10,10 210,160", Text(rect));
  EXPECT_TRUE(DestroyWindow(other));
}

} // namespace

namespace {

// Runs a probe program as a child with different environments and watches the server for its
// window by title. A shown probe is checked for its place and closed from X; a headless one must
// end by itself without a window having been seen.
TEST_F(XPresenterTest, ProgramsLinkingTheDisplayShowTheirWindowsUnlessHeadless)
{
  struct Case
  {
    // "-uNAME" removes a variable from what the child inherits, "NAME=1" sets it.
    std::vector<std::string> environment; // for env(1)
    bool shown;
    // A dialog centred by the system before any window exists, with no screen size given:
    // the work area it is centred in is the display's.
    bool centred;
    // The height of a panel along the bottom that the window manager keeps free of windows.
    int panel;
  };
  const Case cases[] = {{{"-uAUR_HEADLESS"}, true, false, 0},
                        {{"AUR_HEADLESS=1"}, false, false, 0},
                        {{"-uAUR_HEADLESS", "-uAUR_SCREEN_SIZE"}, true, true, 0},
                        {{"-uAUR_HEADLESS", "-uAUR_SCREEN_SIZE"}, true, true, 100}};
  const int screen = DefaultScreen(m_viewer);
  const int width = DisplayWidth(m_viewer, screen), height = DisplayHeight(m_viewer, screen);
  const Atom workArea = XInternAtom(m_viewer, "_NET_WORKAREA", False);
  for (const Case &c : cases) {
    // Each case has its own title, and FindTitled compares whole titles, so a window of one case
    // cannot be taken for another's.
    std::string title = c.centred ? "Probe centred" : c.shown ? "Probe shown" : "Probe headless";
    if (c.panel) {
      title += " over a panel";
      // Left, top, width and height, as longs because that is how Xlib takes 32-bit items. With
      // the panel of 100 the area is 1280 by 924.
      const long area[4] = {0, 0, width, height - c.panel};
      XChangeProperty(m_viewer, DefaultRootWindow(m_viewer), workArea, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(area), 4);
    } else {
      XDeleteProperty(m_viewer, DefaultRootWindow(m_viewer), workArea);
    }
    XSync(m_viewer, False);
    std::vector<std::string> command{"/usr/bin/env"};
    command.insert(command.end(), c.environment.begin(), c.environment.end());
    command.insert(command.end(), {AUR_DISPLAY_PROBE, title, c.shown ? "60000" : "1500"});
    if (c.centred)
      command.push_back("centred");
    aur::test::ChildResult result;
    std::atomic<bool> ended{false};
    // RunChild returns only when the child has ended, so it runs on a thread of its own while this
    // one watches the server. The result is read only after join; until then the atomic flag alone
    // tells of the end.
    std::thread child([&] {
      result = aur::test::RunChild(command, {}, std::chrono::seconds(90));
      ended = true;
    });
    if (c.shown) {
      Window xid = 0;
      const auto deadline = Clock::now() + std::chrono::seconds(30);
      // Also stops when the child has ended, so a probe that fails at once does not cost the full
      // 30 s. No messages are pumped, as the window belongs to another process.
      while (!xid && !ended && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        xid = FindTitled(title);
      }
      EXPECT_NE(0u, xid) << title;
      if (xid) {
        const RECT shown = RootGeometry(xid);
        if (c.centred) {
          // The centre is expected at 640 across, and at 512 down without a panel or (1024 - 100)
          // / 2 = 462 with one. Halving odd sizes may shift it by one pixel, which is allowed.
          EXPECT_NEAR((shown.left + shown.right) / 2, width / 2, 1) << title << ": " << Text(shown);
          EXPECT_NEAR((shown.top + shown.bottom) / 2, (height - c.panel) / 2, 1)
              << title << ": " << Text(shown);
        } else {
          EXPECT_EQ("200,150 500,350", Text(shown));
        }
        // Closed from X, the probe ends as its window goes.
        AskToClose(xid);
      }
      child.join();
      EXPECT_EQ(0, result.exitCode) << title << ": " << result.err;
    } else {
      bool appeared = false;
      // Looks every 50 ms for as long as the probe lives, so a window that showed up only for a
      // while can be noticed too.
      while (!ended) {
        appeared = appeared || FindTitled(title) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      child.join();
      EXPECT_FALSE(appeared);
      EXPECT_EQ(3, result.exitCode) << result.err;
    }
  }
  XDeleteProperty(m_viewer, DefaultRootWindow(m_viewer), workArea);
  XSync(m_viewer, False);
}

} // namespace

// Xdotool sends a key to the box's own X window as a press, a check of the window and a
// release: the box closing on the press ends the run with the key held on the X server, which
// repeats it into the next box. Held keys repeat only for the window they were pressed in.
TEST_F(XPresenterTest, AKeyHeldPastTheBoxItClosedDoesNotAnswerLaterBoxes)
{
  // Written by the driver and read here only after join, so it needs no lock.
  std::string failure;
  // MessageBoxW holds this thread until the box is answered, so the boxes have to be found and
  // answered from another one.
  std::thread driver([&] {
    HWND first = WaitForTopLevel(L"First");
    if (!first) {
      failure = "the first box never came";
      return;
    }
    // Its run fails once the window is gone: it is run directly, its failure expected.
    aur::test::RunChild(
        {aur::test::FindProgram("xdotool"), "key", "--window", std::to_string(Shown(first)), "Return"});
    HWND second = WaitForTopLevel(L"Second", std::chrono::seconds(20), first);
    if (!second) {
      failure = "the second box never came";
      return;
    }
    // Long enough for the server's repeat to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The box has had a second with the key held down; if it is gone, the repeated Return pressed
    // its default button.
    if (!IsWindow(second))
      failure = "the second box answered itself";
    else
      AnswerBox(second, IDNO);
  });
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, L"Closed by a key", L"First", MB_OK));
  // Yes is the default button, so a Return that leaked in would give IDYES. The driver answers No,
  // which makes the two outcomes different.
  const int second = MessageBoxW(nullptr, L"Answered by a click", L"Second", MB_YESNO);
  driver.join();
  EXPECT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(IDNO, second);
}

// A key released, or pressed, while another program had the keyboard: the key state is X's
// again once one of our windows has the focus, with no message for what happened elsewhere.
TEST_F(XPresenterTest, KeysChangedInAnotherProgramAreResynchronisedOnFocus)
{
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300}, L"Keys");
  const Window ours = Focused(hwnd);
  ASSERT_NE(0u, ours);
  Window foreign = XCreateSimpleWindow(m_viewer, DefaultRootWindow(m_viewer), 900, 700, 50, 50, 0, 0, 0);
  XMapWindow(m_viewer, foreign);
  XSync(m_viewer, False);
  ASSERT_TRUE(RunUntil([&] { return MapState(foreign) == IsViewable; }));

  g_received.clear();
  ASSERT_TRUE(Xdotool({"keydown", "Return"}));
  // The press has to arrive before the focus is moved away, so that our key state really holds
  // Return as down.
  ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_KEYDOWN).empty(); }));
  EXPECT_NE(0, GetAsyncKeyState(VK_RETURN) & 0x8000);

  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(foreign)}));
  ASSERT_TRUE(RunUntil([&] { return GetForegroundWindow() == nullptr; }));
  // Both changes happen while the other window has the keyboard, so no key event for them reaches
  // ours: Return goes up and Shift goes down unseen.
  ASSERT_TRUE(Xdotool({"keyup", "Return"}));
  ASSERT_TRUE(Xdotool({"keydown", "shift"}));
  // Emptied before the focus comes back, so the check at the end covers every message that the
  // resynchronising might have produced.
  g_received.clear();
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(ours)}));
  ASSERT_TRUE(RunUntil([&] { return GetForegroundWindow() == hwnd; }));
  // The window can become active before the key state has been brought up to date, so this waits
  // up to 5 s.
  EXPECT_TRUE(RunUntil([&] { return (GetAsyncKeyState(VK_RETURN) & 0x8000) == 0; }, std::chrono::seconds(5)));
  // GetKeyState's result is negative while a key is down, so 0 or more means up, and the check for
  // Shift below is the reverse. It follows the messages a thread has handled, unlike
  // GetAsyncKeyState, so both have to be put right.
  EXPECT_LE(0, GetKeyState(VK_RETURN));
  EXPECT_NE(0, GetAsyncKeyState(VK_SHIFT) & 0x8000);
  EXPECT_GT(0, GetKeyState(VK_SHIFT));

  // Shift held from before types capitals here; its release comes here.
  ASSERT_TRUE(Xdotool({"key", "a"}));
  ASSERT_TRUE(RunUntil([&] { return !MessagesOf(hwnd, WM_CHAR).empty(); }));
  EXPECT_EQ(static_cast<WPARAM>(L'A'), MessagesOf(hwnd, WM_CHAR)[0].wParam);
  ASSERT_TRUE(Xdotool({"keyup", "shift"}));
  ASSERT_TRUE(RunUntil([&] {
    for (const Received &r : MessagesOf(hwnd, WM_KEYUP))
      if (r.wParam == VK_SHIFT)
        return true;
    return false;
  }));
  EXPECT_EQ(0, GetAsyncKeyState(VK_SHIFT) & 0x8000);
  // The release of Shift was sent last and has arrived, so a release made up for Return on focus
  // would be recorded by now.
  for (const Received &r : MessagesOf(hwnd, WM_KEYUP))
    EXPECT_NE(static_cast<WPARAM>(VK_RETURN), r.wParam);
  XDestroyWindow(m_viewer, foreign);
  XSync(m_viewer, False);
}
