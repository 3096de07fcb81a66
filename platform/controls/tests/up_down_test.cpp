// The up-down control with a buddy of the test's own that keeps its text (an edit behaves the
// same towards it): steps by real clicks and keys, the buddy's number, UDN_DELTAPOS refusing or
// changing a step, ranges both ways round, wrapping, accelerations and 32-bit positions.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/mouse_gestures.h"

#include <atlctrls.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using namespace aur::testing;

// The window procedures are plain functions with no access to the fixture, so they share these
// globals with the tests. SetUp resets them all, since one test's leftovers would break the next
// one's counts.
int g_refuse = 0;     // UDN_DELTAPOS answers this
int g_deltaScale = 1; // and multiplies the step by this
std::vector<NMUPDOWN> g_deltas;
std::vector<std::pair<int, int>> g_scrolls; // WM_VSCROLL code, position
std::vector<std::wstring> g_buddyTexts;

// The notification is copied before its step is scaled, so g_deltas holds the step the control
// proposed, not the one it went on to take. A nonzero answer refuses the step.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NOTIFY) {
    // Every WM_NOTIFY structure starts with an NMHDR, so hdr.code can be read through this type
    // first; the other fields mean something only once the code has matched.
    auto *nm = reinterpret_cast<NMUPDOWN *>(lParam);
    if (nm->hdr.code == UDN_DELTAPOS) {
      g_deltas.push_back(*nm);
      nm->iDelta *= g_deltaScale;
      return g_refuse;
    }
  }
  if (message == WM_VSCROLL || message == WM_HSCROLL) {
    // The message carries just 16 bits of position, sign-extended here, so g_scrolls can be
    // compared only for positions that fit a SHORT, such as 1000 or 5000.
    g_scrolls.emplace_back(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK BuddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Recording doesn't end the handling: the message goes on to DefWindowProcW, which stores the
  // text that TextOf and the control read back.
  if (message == WM_SETTEXT)
    g_buddyTexts.emplace_back(reinterpret_cast<const wchar_t *>(lParam));
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region. Without it WM_PAINT would keep coming and the queue
    // would not settle.
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    // BF_ADJUST shrinks the rectangle to the inside of the edge, so the text below is laid out
    // clear of the border.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    wchar_t text[64];
    GetWindowTextW(hwnd, text, 64);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    r.left += 3;
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::wstring TextOf(HWND hwnd)
{
  wchar_t text[64] = {};
  GetWindowTextW(hwnd, text, 64);
  return text;
}

std::wstring Thousands(const std::wstring &head, const std::wstring &tail)
{
  // The comma stands if the locale query fails. With a comma as separator, "1" and "000" give
  // "1,000"; the expected text follows the user's locale, as the control's does.
  wchar_t separator[8] = L",";
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8);
  return head + separator + tail;
}

class UpDownTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_refuse = 0;
    g_deltaScale = 1;
    g_deltas.clear();
    g_scrolls.clear();
    g_buddyTexts.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"UpDownParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The classes are never unregistered, so when several tests share a process the later calls
    // fail harmlessly on the existing names and their results are ignored.
    RegisterClassExW(&wc);
    wc.lpfnWndProc = BuddyProc;
    wc.lpszClassName = L"UpDownBuddy";
    RegisterClassExW(&wc);
    m_parent = CreateWindowExW(0, L"UpDownParent", L"Up-down", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320,
                               200, nullptr, nullptr, nullptr, nullptr);
    // The alignment checks depend on this size, 100 wide and 22 high.
    m_buddy = CreateWindowExW(0, L"UpDownBuddy", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20, 100, 22,
                              m_parent, reinterpret_cast<HMENU>(10), nullptr, nullptr);
    // This covers the parent too, because a WS_CHILD window can't be created without one.
    ASSERT_NE(m_buddy, nullptr);
  }
  // Destroying the parent destroys its children, so the buddy and the up-down need no cleanup of
  // their own.
  void TearDown() override { DestroyWindow(m_parent); }

  // The buddy is attached after creation, which is also when an aligned control moves beside it.
  // m_updown is overwritten, so a test that calls this twice destroys the first control itself.
  HWND Make(DWORD styles)
  {
    m_updown = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | styles, 0, 0, 16, 22, m_parent,
                               reinterpret_cast<HMENU>(11), nullptr, nullptr);
    EXPECT_NE(m_updown, nullptr);
    SendMessageW(m_updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_buddy), 0);
    return m_updown;
  }
  // Clicks the up (+1) or down (-1) arrow.
  void ClickArrow(int direction)
  {
    RECT r;
    // The rectangle is read afresh for each click, in screen coordinates, because attaching a
    // buddy can move and resize the control. Three pixels in from the top or bottom lands in the
    // matching arrow.
    GetWindowRect(m_updown, &r);
    const POINT pt{(r.left + r.right) / 2, direction > 0 ? r.top + 3 : r.bottom - 3};
    MoveMouseTo(pt);
    PressMouse(MouseButton::Left, pt);
    ReleaseMouse(MouseButton::Left, pt);
    ASSERT_TRUE(PumpUntilIdle());
  }
  int Pos() { return static_cast<int>(SendMessageW(m_updown, UDM_GETPOS32, 0, 0)); }

  HWND m_parent{nullptr}, m_buddy{nullptr}, m_updown{nullptr};
};

TEST_F(UpDownTest, StepsRewriteTheBuddyAsADecimal)
{
  Make(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS);
  SendMessageW(m_updown, UDM_SETRANGE32, 0, 5000);
  // Starting at 999 makes a single step cross into four digits, where the separator appears.
  SendMessageW(m_updown, UDM_SETPOS32, 0, 999);
  EXPECT_EQ(TextOf(m_buddy), L"999");
  ClickArrow(+1);
  EXPECT_EQ(Pos(), 1000);
  EXPECT_EQ(TextOf(m_buddy), Thousands(L"1", L"000"));
  ASSERT_EQ(g_deltas.size(), 1u);
  // iPos is the position before the step, so it is still 999 although the control ends at 1000.
  EXPECT_EQ(g_deltas[0].iPos, 999);
  EXPECT_EQ(g_deltas[0].iDelta, 1);
  EXPECT_EQ(g_deltas[0].hdr.hwndFrom, m_updown);
  EXPECT_EQ(g_scrolls, (std::vector<std::pair<int, int>>{{SB_THUMBPOSITION, 1000}, {SB_ENDSCROLL, 1000}}));
  EXPECT_EQ(GetFocus(), m_buddy) << "a press gives the buddy the focus";

  // What the user put in the buddy is where the next step starts; the arrow keys in the
  // buddy step too.
  SetWindowTextW(m_buddy, Thousands(L"2", L"500").c_str());
  // The key reaches the buddy because the earlier click left the focus there. The control rereads
  // the text, 2500, and steps to 2499.
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Pos(), 2499);
  EXPECT_EQ(TextOf(m_buddy), Thousands(L"2", L"499"));
  SetWindowTextW(m_buddy, L"forty");
  BOOL failed = FALSE;
  SendMessageW(m_updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed));
  EXPECT_TRUE(failed);
  EXPECT_NE(HIWORD(SendMessageW(m_updown, UDM_GETPOS, 0, 0)), 0) << "UDM_GETPOS says so in its high word";

  // UDS_ALIGNRIGHT: the control sits at the buddy's right edge, which gave up its width.
  RECT buddy, own;
  GetWindowRect(m_buddy, &buddy);
  GetWindowRect(m_updown, &own);
  EXPECT_EQ(buddy.right - buddy.left, 100 - 16);
  EXPECT_EQ(own.left, buddy.right);
  EXPECT_EQ(own.bottom - own.top, 22);
}

TEST_F(UpDownTest, DeltaPosCanRefuseOrChangeAStep)
{
  Make(UDS_SETBUDDYINT | UDS_NOTHOUSANDS);
  SendMessageW(m_updown, UDM_SETRANGE32, 0, 100000);
  SendMessageW(m_updown, UDM_SETPOS32, 0, 5000);
  // Setting the position wrote to the buddy, so that entry is dropped before checking that a
  // refused step writes nothing.
  g_buddyTexts.clear();
  g_refuse = 1;
  ClickArrow(+1);
  EXPECT_EQ(Pos(), 5000);
  EXPECT_EQ(g_deltas.size(), 1u);
  EXPECT_TRUE(g_buddyTexts.empty()) << "a refused step leaves the buddy alone";
  // Releasing the button still ends the scroll, but no SB_THUMBPOSITION comes before it because
  // the position didn't change.
  EXPECT_EQ(g_scrolls, (std::vector<std::pair<int, int>>{{SB_ENDSCROLL, 5000}}));

  g_refuse = 0;
  // The down arrow proposes -1, which the parent turns into -7: 5000 - 7 = 4993.
  g_deltaScale = 7;
  ClickArrow(-1);
  EXPECT_EQ(Pos(), 4993);
  EXPECT_EQ(TextOf(m_buddy), L"4993") << "UDS_NOTHOUSANDS";
}

TEST_F(UpDownTest, RangesRunBothWaysWrapAndAre32Bit)
{
  Make(UDS_SETBUDDYINT | UDS_NOTHOUSANDS);
  // The default range runs from 100 down to 0: the up arrow lowers the position.
  int low = 0, high = 0;
  SendMessageW(m_updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 100);
  EXPECT_EQ(high, 0);
  SendMessageW(m_updown, UDM_SETPOS32, 0, 50);
  ClickArrow(+1);
  EXPECT_EQ(Pos(), 49);
  EXPECT_EQ(g_deltas.back().iDelta, -1);

  // The range is -1500000000 to 2000000000. The LL suffix keeps the product in 64 bits until the
  // division brings it back within 32.
  SendMessageW(m_updown, UDM_SETRANGE32, -3000000000LL / 2, 2000000000);
  // UDM_SETPOS32 returns the previous position, here the 49 left by the click above.
  EXPECT_EQ(SendMessageW(m_updown, UDM_SETPOS32, 0, 1999999999), 49);
  // The first click reaches the upper limit and the second has nowhere to go.
  ClickArrow(+1);
  ClickArrow(+1);
  EXPECT_EQ(Pos(), 2000000000) << "held at the top without UDS_WRAP";
  EXPECT_EQ(TextOf(m_buddy), L"2000000000");
  EXPECT_EQ(SendMessageW(m_updown, UDM_SETPOS32, 0, -2100000000), 2000000000);
  EXPECT_EQ(Pos(), -1500000000) << "clamped to the range";

  DestroyWindow(m_updown);
  Make(UDS_SETBUDDYINT | UDS_WRAP);
  SendMessageW(m_updown, UDM_SETRANGE32, 1, 3);
  SendMessageW(m_updown, UDM_SETPOS32, 0, 3);
  // One step above 3 wraps to 1, and the step down from 1 wraps back to 3.
  ClickArrow(+1);
  EXPECT_EQ(Pos(), 1);
  ClickArrow(-1);
  EXPECT_EQ(Pos(), 3);
}

TEST_F(UpDownTest, HeldArrowRepeatsAndAccelerates)
{
  Make(UDS_SETBUDDYINT | UDS_NOTHOUSANDS);
  SendMessageW(m_updown, UDM_SETRANGE32, 0, 100000);
  SendMessageW(m_updown, UDM_SETPOS32, 0, 0);
  // The entries are deliberately out of order: steps of 1 apply from the start and steps of 10
  // after one second.
  UDACCEL accel[] = {{1, 10}, {0, 1}};
  EXPECT_TRUE(SendMessageW(m_updown, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)));
  UDACCEL back[3] = {};
  EXPECT_EQ(SendMessageW(m_updown, UDM_GETACCEL, 3, reinterpret_cast<LPARAM>(back)), 2);
  EXPECT_EQ(back[0].nSec, 0u) << "kept in order of their times";
  RECT r;
  GetWindowRect(m_updown, &r);
  const POINT pt{(r.left + r.right) / 2, r.top + 3};
  // The hold has to outlast the one-second entry, or no step of ten would be seen.
  ASSERT_TRUE(HoldMouse(pt, 1500));
  bool ones = false, tens = false;
  for (const NMUPDOWN &d : g_deltas) {
    ones = ones || d.iDelta == 1;
    tens = tens || d.iDelta == 10;
  }
  EXPECT_TRUE(ones) << "single steps first";
  EXPECT_TRUE(tens) << "steps of ten after a second";
  EXPECT_GE(g_deltas.size(), 5u);
  EXPECT_EQ(g_scrolls.back().first, SB_ENDSCROLL);
  EXPECT_EQ(TextOf(m_buddy), std::to_wstring(Pos()));
}

TEST_F(UpDownTest, WrappersSendTheControlsMessages)
{
  WTL::CUpDownCtrl updown(Make(UDS_SETBUDDYINT | UDS_NOTHOUSANDS));
  EXPECT_EQ(updown.GetBuddy(), m_buddy);
  updown.SetRange32(-5, 70000);
  int low = 0, high = 0;
  updown.GetRange32(low, high);
  EXPECT_EQ(low, -5);
  EXPECT_EQ(high, 70000);
  // 65000 is beyond a signed 16-bit position, so this shows the wrapper uses the 32-bit message.
  updown.SetPos32(65000);
  EXPECT_EQ(updown.GetPos32(), 65000);
  EXPECT_EQ(TextOf(m_buddy), L"65000");
  // SetBase returns the old base and rewrites the buddy at once: 65000 is 0xFDE8.
  EXPECT_EQ(updown.SetBase(16), 10);
  EXPECT_EQ(TextOf(m_buddy), L"0xFDE8");
  EXPECT_EQ(updown.SetBase(7), 0) << "only 10 and 16";
  // A single entry from second 0 makes the very first click step by 3. The base is still 16, so
  // the control also has to read its number back from hexadecimal text.
  UDACCEL one{0, 3};
  EXPECT_TRUE(updown.SetAccel(1, &one));
  ClickArrow(+1);
  EXPECT_EQ(updown.GetPos32(), 65003);

  WTL::CScrollBar bar(CreateWindowExW(0, WTL::CScrollBar::GetWndClassName(), L"", WS_CHILD | SBS_HORZ, 0, 50,
                                      100, 16, m_parent, nullptr, nullptr, nullptr));
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 20, 5, 0, 0};
  bar.SetScrollInfo(&si);
  // The last reachable position is the maximum less the page plus one: 20 - 5 + 1 = 16. Setting 40
  // below is therefore held at 16, and the call returns the old position, 0.
  EXPECT_EQ(bar.GetScrollLimit(), 16);
  EXPECT_EQ(bar.SetScrollPos(40), 0);
  EXPECT_EQ(bar.GetScrollPos(), 16);
}

// The scroll classes as the classic look has them: a window with both scroll bars and the box
// between them, a horizontal scroll bar control, a size grip and an up-down with its buddy.
TEST_F(UpDownTest, PictureOfTheScrollControls)
{
  SetWindowLongW(m_parent, GWL_STYLE, GetWindowLongW(m_parent, GWL_STYLE) | WS_HSCROLL | WS_VSCROLL);
  // SWP_FRAMECHANGED makes the window recalculate its frame, without which the new scroll bar
  // styles would not take effect properly.
  SetWindowPos(m_parent, nullptr, 0, 0, 360, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 25, 30, 0};
  SetScrollInfo(m_parent, SB_VERT, &si, TRUE);
  si.nPos = 0;
  si.nPage = 60;
  SetScrollInfo(m_parent, SB_HORZ, &si, TRUE);
  Make(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS);
  SendMessageW(m_updown, UDM_SETRANGE32, 0, 5000);
  SendMessageW(m_updown, UDM_SETPOS32, 0, 1234);
  HWND bar = CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 20, 60, 200, 17,
                             m_parent, nullptr, nullptr, nullptr);
  SCROLLINFO barInfo{sizeof(barInfo), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 9, 2, 6, 0};
  SetScrollInfo(bar, SB_CTL, &barInfo, TRUE);
  HWND disabled = CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | WS_DISABLED | SBS_HORZ, 20,
                                  90, 200, 17, m_parent, nullptr, nullptr, nullptr);
  SetScrollInfo(disabled, SB_CTL, &barInfo, TRUE);
  RECT client;
  // Measured after the scroll bars have taken their share. The grip is given the whole client area
  // and aligns itself to its bottom right corner.
  GetClientRect(m_parent, &client);
  CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, 0,
                  0, client.right, client.bottom, m_parent, nullptr, nullptr, nullptr);
  // Pending paints must be handled before the capture and the pixel check below.
  ASSERT_TRUE(PumpUntilIdle());
  const std::string path = ArtifactPath("scroll_controls");
  EXPECT_TRUE(CaptureWindowToPng(m_parent, path)) << path;

  // The up arrow's face is the button face, its glyph the button text colour.
  RECT arrow;
  GetWindowRect(m_updown, &arrow);
  // The parent lacks WS_CLIPCHILDREN, so its device context also covers the up-down's pixels; the
  // point must then be in the parent's client coordinates.
  HDC screen = GetDC(m_parent);
  POINT corner{arrow.left + 3, arrow.top + 3};
  ScreenToClient(m_parent, &corner);
  EXPECT_EQ(GetPixel(screen, corner.x, corner.y), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(m_parent, screen);
}

} // namespace
