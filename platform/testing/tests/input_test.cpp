// Input delivered through the test driver as the display delivers it.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/user/tests/window_test_support.h"

#include <gtest/gtest.h>

using namespace aur::test;
using namespace aur::testing;

namespace {

// These tests share the thread's capture, focus and activation as well as the one message log, so
// whatever a test leaves behind could reach the next.
class InputTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    CleanWindows();
    // Two of the tests take the capture and end still holding it; without this the mouse of a
    // later test could be sent to the wrong place.
    ReleaseCapture();
  }
};

// Registers the class on the first call only, through the static's initialiser, since registering
// the same name twice fails. Later calls just return the name.
const wchar_t *PlainClass()
{
  // The same recorder, without double clicks.
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    // RegisterClassExW refuses a structure whose cbSize is not set. The style stays zero, so
    // CS_DBLCLKS is absent, and that is the one thing this class is for.
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = L"AurTestPlainRecorder";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  return L"AurTestPlainRecorder";
}

// Copies the matching log entries in the order they were recorded. The result is empty when none
// came, so a caller checks the size before it indexes.
std::vector<Recorded> Of(HWND hwnd, UINT message)
{
  std::vector<Recorded> out;
  for (const Recorded &r : CMessageLog::Instance().Entries())
    if (r.hwnd == hwnd && r.message == message)
      out.push_back(r);
  return out;
}

TEST_F(InputTest, AClickActivatesTheWindowAndArrivesInClientCoordinates)
{
  HWND back = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 400, 400});
  HWND front = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{500, 100, 800, 400});
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, back, RECT{10, 10, 110, 60}, 7);
  // The window created last is the active one, which leaves the click on the other window
  // something to change.
  ASSERT_EQ(GetActiveWindow(), front);
  // Creating and activating the windows has already logged messages; from here on the log holds
  // only what the click causes.
  CMessageLog::Instance().Clear();
  Click(child, POINT{5, 6});
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(GetActiveWindow(), back);
  // The log is filtered to these four messages and compared in order: the question about
  // activation must come before the button message, and the cursor is set again for the press and
  // for the release.
  EXPECT_EQ(
      CMessageLog::Instance().Messages(child, {WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP}),
      (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_SETCURSOR,
                         WM_LBUTTONUP}));
  auto down = Of(child, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 6);
  // The wParam tells which buttons are down after the event, so the press carries MK_LBUTTON and
  // the release carries nothing.
  EXPECT_EQ(down[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(Of(child, WM_LBUTTONUP)[0].wParam, 0u);
  const DWORD pos = GetMessagePos();
  // The message position is in screen coordinates: the popup's left edge 100, the child's offset
  // 10 and the clicked 5 make 115.
  EXPECT_EQ(GET_X_LPARAM(pos), 100 + 10 + 5);
}

TEST_F(InputTest, ASecondClickIsADoubleClickOnlyForClassesThatAskForIt)
{
  HWND wants = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  HWND plain = CreateWindowExW(0, PlainClass(), L"", WS_POPUP | WS_VISIBLE, 400, 100, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
  DoubleClick(wants, POINT{10, 10});
  DoubleClick(plain, POINT{10, 10});
  ASSERT_TRUE(PumpUntilIdle());
  // The second press replaces the plain button message instead of following it, so two presses
  // give two messages and not three.
  EXPECT_EQ(CMessageLog::Instance().Messages(wants, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
  // The same two presses reach a class without CS_DBLCLKS as two ordinary ones.
  EXPECT_EQ(CMessageLog::Instance().Messages(plain, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(InputTest, TheCaptureGetsTheMouseWhereverItIs)
{
  HWND a = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  HWND b = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{400, 100, 600, 300});
  SetCapture(a);
  CMessageLog::Instance().Clear();
  // The point is in b's client area, which is (410,120) on the screen.
  Click(b, POINT{10, 20});
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(Of(b, WM_LBUTTONDOWN).empty());
  auto down = Of(a, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // The coordinates are relative to the window with the capture, though the mouse is outside it:
  // 410 - 100 is 310, past a's width of 200, and 120 - 100 is 20.
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 300 + 10);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 20);
}

// Over no window of ours the mouse is over the desktop: the cursor goes there, a capture
// still gets the mouse though no window of ours is active, and a press without one takes the
// activation away.
TEST_F(InputTest, OverTheDesktopTheCaptureGetsTheMouseAndAPressDeactivates)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  ASSERT_EQ(GetForegroundWindow(), hwnd);
  // Outside the window, which spans 100 to 300 both ways.
  const POINT desktop{700, 600};
  MoveMouseTo(desktop);
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, desktop.x);
  EXPECT_EQ(cursor.y, desktop.y);

  // Drops the activation logged when the window was created, so that the single WM_ACTIVATE
  // counted below is the one caused by the press.
  CMessageLog::Instance().Clear();
  PressMouse(MouseButton::Left, desktop);
  ReleaseMouse(MouseButton::Left, desktop);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  const auto activations = Of(hwnd, WM_ACTIVATE);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
  EXPECT_TRUE(Of(hwnd, WM_LBUTTONDOWN).empty());

  // Inactive, the window holding the capture gets a drag that goes past its edges.
  SetCapture(hwnd);
  CMessageLog::Instance().Clear();
  // A point other than the one the cursor already stands on, so that there is a real move to
  // report.
  MoveMouseTo(POINT{650, 550});
  PressMouse(MouseButton::Left, desktop);
  ReleaseMouse(MouseButton::Left, desktop);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  const auto up = Of(hwnd, WM_LBUTTONUP);
  ASSERT_EQ(up.size(), 1u);
  // Client coordinates of the capturing window again: (700,600) less its corner (100,100) gives
  // (600,500).
  EXPECT_EQ(GET_X_LPARAM(up[0].lParam), desktop.x - 100);
  EXPECT_EQ(GET_Y_LPARAM(up[0].lParam), desktop.y - 100);
  // Letting the button go does not end the capture, and neither did being inactive; the teardown
  // gives it back.
  EXPECT_EQ(GetCapture(), hwnd);
}

TEST_F(InputTest, HitTestingPassesThroughTransparentSiblingsAndOffersTheFrame)
{
  HWND top = CreateRecorder(WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr, RECT{100, 100, 400, 400});
  HWND below = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 110, 110}, 1);
  // Its 200 by 200 area contains the whole of the sibling below, so each point of that sibling is
  // under the cover.
  HWND cover = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 200, 200}, 2);
  // The cover, like a group box, is above but lets clicks through.
  SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // True makes result the answer to the message. False lets the other messages take their usual
  // way.
  RecorderHook() = [cover](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (hwnd == cover && message == WM_NCHITTEST) {
      result = HTTRANSPARENT;
      return true;
    }
    return false;
  };
  Click(below, POINT{5, 5});
  // On the caption the window gets the non-client message with the hit code.
  Click(top, POINT{50, -5});
  ASSERT_TRUE(PumpUntilIdle());
  // The point (5,5) is (15,15) in the parent and so under the cover; HTTRANSPARENT sends the
  // search on to the next window beneath.
  EXPECT_EQ(Of(below, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_TRUE(Of(cover, WM_LBUTTONDOWN).empty());
  // The click at y = -5 lies above the client area, in the caption, so it arrives as a non-client
  // press with the hit code in wParam.
  auto nc = Of(top, WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].wParam, static_cast<WPARAM>(HTCAPTION));
}

TEST_F(InputTest, ADisabledWindowGetsNoMouseInput)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  // Disabled only after it was created and shown, so the disabling alone accounts for the missing
  // press.
  EnableWindow(hwnd, FALSE);
  CMessageLog::Instance().Clear();
  Click(hwnd);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(Of(hwnd, WM_LBUTTONDOWN).empty());
}

TEST_F(InputTest, KeysGoToTheFocusAndBecomeCharacters)
{
  HWND top = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  HWND edit = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 50, 20});
  // The focus is on the child while its parent is the active window, which shows that keys follow
  // the focus and not the activation.
  SetFocus(edit);
  // Static, so that the hook needs no capture and never refers to a dead local. It is cleared
  // first because a repeated run would find the entries of the run before.
  static std::vector<bool> shiftDown;
  shiftDown.clear();
  // GetKeyState tells the state as of the message being handled, so Shift has to be sampled here;
  // after the pump it is up again.
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
    if (message == WM_CHAR)
      shiftDown.push_back(GetKeyState(VK_SHIFT) < 0);
    return false;
  };
  CMessageLog::Instance().Clear();
  ASSERT_TRUE(TypeText(L"Hi!"));
  ASSERT_TRUE(PumpUntilIdle());
  std::wstring typed;
  for (const Recorded &r : Of(edit, WM_CHAR))
    typed += static_cast<wchar_t>(r.wParam);
  EXPECT_EQ(typed, L"Hi!");
  // H and the exclamation mark need Shift, the i between them does not, so Shift must be released
  // and pressed again within the text.
  EXPECT_EQ(shiftDown, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
  auto downs = Of(edit, WM_KEYDOWN);
  ASSERT_FALSE(downs.empty());
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_SHIFT));
  // Shift went down first, so the second key down is the letter. Bits 16 to 23 of lParam hold the
  // scan code.
  EXPECT_EQ((static_cast<DWORD>(downs[1].lParam) >> 16) & 0xFF, 0x23u); // the scan code of H
  // An accented letter has no key on this keyboard, and the driver says so by returning false.
  EXPECT_FALSE(TypeText(L"\u00e9"));

  // Alt makes system keys.
  CMessageLog::Instance().Clear();
  PressKey('X', {VK_MENU});
  ASSERT_TRUE(PumpUntilIdle());
  // Alt and X each go down and up as system keys, and only X yields a character. WM_KEYDOWN and
  // WM_CHAR are in the filter to prove that no plain message slips in.
  EXPECT_EQ(
      CMessageLog::Instance().Messages(edit, {WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_KEYDOWN, WM_CHAR}),
      (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_SYSKEYUP}));
  // Ctrl with a letter gives its control character.
  CMessageLog::Instance().Clear();
  PressKey('C', {VK_CONTROL});
  ASSERT_TRUE(PumpUntilIdle());
  auto chars = Of(edit, WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  // C is the third letter, so its control character is 3.
  EXPECT_EQ(chars[0].wParam, 3u);
}

TEST_F(InputTest, TheAsynchronousKeyStateFollowsTheKeyboardAtOnce)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_VISIBLE);
  (void)hwnd;
  KeyDown(VK_RCONTROL);
  // The right key reports both under its own code and under the general VK_CONTROL, before any
  // message is read.
  EXPECT_LT(GetAsyncKeyState(VK_RCONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  // The thread's own key state changes only as it reads the messages.
  EXPECT_FALSE(GetKeyState(VK_CONTROL) < 0);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetKeyState(VK_RCONTROL), 0);
  KeyUp(VK_RCONTROL);
  // Compared with zero, not just tested for the sign: the low bit must be clear too.
  EXPECT_EQ(GetAsyncKeyState(VK_RCONTROL), 0);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_FALSE(GetKeyState(VK_CONTROL) < 0);
}

TEST_F(InputTest, LeavingATrackedWindowPostsMouseLeave)
{
  HWND hwnd = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  MoveMouseTo(hwnd, POINT{10, 10});
  ASSERT_TRUE(PumpUntilIdle());
  // A tracking request is good for one WM_MOUSELEAVE and has to be made again for another.
  TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  ASSERT_TRUE(PumpUntilIdle());
  // The mouse is still inside at (110,110), so the request alone must not produce a message.
  EXPECT_TRUE(Of(hwnd, WM_MOUSELEAVE).empty());
  MoveMouseTo(POINT{1000, 900});
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Of(hwnd, WM_MOUSELEAVE).size(), 1u);
  // A request while the mouse is elsewhere is answered at once.
  ASSERT_TRUE(TrackMouseEvent(&track));
  ASSERT_TRUE(PumpUntilIdle());
  // The count includes the first leave, so two means exactly one more.
  EXPECT_EQ(Of(hwnd, WM_MOUSELEAVE).size(), 2u);
}

TEST_F(InputTest, TheWheelGoesToTheFocusAndUpToItsParent)
{
  HWND top = CreateRecorder(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 50, 50});
  // Disabled, so that showing it does not make it a rival for the input; it only gives the wheel a
  // place away from the focus.
  HWND elsewhere = CreateRecorder(WS_POPUP | WS_VISIBLE | WS_DISABLED, nullptr, RECT{500, 500, 600, 600});
  SetActiveWindow(top);
  SetFocus(child);
  TurnWheel(elsewhere, POINT{5, 5}, -2);
  ASSERT_TRUE(PumpUntilIdle());
  auto wheel = Of(child, WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  // One notch is 120, so two notches towards the user are -240.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -240);
  // A wheel message the child does not use is passed by the default procedure to its parent, which
  // records it once.
  EXPECT_EQ(Of(top, WM_MOUSEWHEEL).size(), 1u);
}

TEST_F(InputTest, KeyNamesAreThoseOfAnEnglishKeyboard)
{
  // Builds the lParam of a key message: the scan code from bit 16, bit 24 for an extended key, and
  // bit 25 to ask for a name that does not tell left from right. A key without a name gives "-".
  auto name = [](UINT vk, bool extended) {
    const LONG lParam = static_cast<LONG>((MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16) |
                                          (extended ? 0x01000000 : 0) | 0x02000000);
    wchar_t buffer[64] = {};
    return GetKeyNameTextW(lParam, buffer, 64) > 0 ? std::wstring(buffer) : std::wstring(L"-");
  };
  // Extended makes this the right-hand key, yet bit 25 keeps the side out of the name.
  EXPECT_EQ(name(VK_CONTROL, true), L"Ctrl");
  EXPECT_EQ(name(VK_MENU, true), L"Alt");
  EXPECT_EQ(name(VK_SHIFT, false), L"Shift");
  EXPECT_EQ(name(VK_HOME, true), L"Home");
  EXPECT_EQ(name(VK_DELETE, true), L"Delete");
  // The extended Enter is the one on the numeric keypad.
  EXPECT_EQ(name(VK_RETURN, true), L"Num Enter");
  EXPECT_EQ(name(VK_F5, false), L"F5");
  EXPECT_EQ(name('A', false), L"A");
  // There is no extended A key, so the lookup returns length zero.
  EXPECT_EQ(name('A', true), L"-");
  EXPECT_EQ(name(VK_OEM_3, false), L"`");
  EXPECT_EQ(name(VK_ESCAPE, false), L"Esc");
  EXPECT_EQ(MapVirtualKeyW('A', MAPVK_VK_TO_CHAR), static_cast<UINT>('A'));
  EXPECT_EQ(MapVirtualKeyW(VK_OEM_2, MAPVK_VK_TO_CHAR), static_cast<UINT>('/'));
  // The same scan code gives the general Shift here and the right one with the EX mapping below.
  EXPECT_EQ(MapVirtualKeyW(0x36, MAPVK_VSC_TO_VK), static_cast<UINT>(VK_SHIFT));
  EXPECT_EQ(MapVirtualKeyW(0x36, MAPVK_VSC_TO_VK_EX), static_cast<UINT>(VK_RSHIFT));
  // The prefix E0 in the high byte marks an extended key; without it 0x1D is the left Ctrl. The
  // reverse mapping below returns the prefix in the same place.
  EXPECT_EQ(MapVirtualKeyW(0xE01D, MAPVK_VSC_TO_VK_EX), static_cast<UINT>(VK_RCONTROL));
  EXPECT_EQ(MapVirtualKeyW(VK_RIGHT, MAPVK_VK_TO_VSC_EX), 0xE04Du);
}

} // namespace
