// The "ScrollBar" control and its size box, driven by real mouse and key input: notifications
// to the parent carry the control, the position follows SBM_ and SB_CTL calls, the size box
// sizes its top-level window.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/mouse_gestures.h"
#include "platform/testing/scroll_follower.h"
#include "test_windows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

using namespace aur::testing;

// One scroll message as the parent got it. The sender matters: a scroll bar control passes its own
// handle, while a window's built-in bar passes none.
struct Notification
{
  UINT message;
  int code;
  int pos;
  HWND from;
};
std::vector<Notification> g_notes;

// Records the message and then moves the bar. A scroll bar control only reports what the user
// asked for, so without this step the position would stay put and the position checks would fail.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_VSCROLL || message == WM_HSCROLL) {
    HWND bar = reinterpret_cast<HWND>(lParam);
    // The position is the high word read as a signed 16-bit number, so this record cannot hold
    // positions above 32767.
    g_notes.push_back(Notification{message, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), bar});
    FollowScrollCode(bar, SB_CTL, LOWORD(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Just the codes, in order of arrival, for comparing a whole sequence at once.
std::vector<int> Codes()
{
  std::vector<int> out;
  for (const Notification &n : g_notes)
    out.push_back(n.code);
  return out;
}

class ScrollBarControlTest : public ::testing::Test
{
protected:
  // Leaves an empty message list and a bar whose creation messages have been handled, so a test
  // sees only what it causes.
  void SetUp() override
  {
    g_notes.clear();
    m_parent = aur::test::MakeParentWindow(L"ScrollBarControlParent", ParentProc, L"Parent",
                                           WS_OVERLAPPEDWINDOW, {40, 40, 440, 340});
    ASSERT_NE(m_parent, nullptr);
    // SBS_RIGHTALIGN: the system width at the right edge of the rectangle given.
    m_bar =
        CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT | SBS_RIGHTALIGN,
                        10, 10, 60, 200, m_parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_NE(m_bar, nullptr);
    ASSERT_TRUE(PumpUntilIdle());
  }
  void TearDown() override { DestroyWindow(m_parent); }

  RECT BarOnScreen() const
  {
    RECT r;
    GetWindowRect(m_bar, &r);
    return r;
  }
  // Takes screen coordinates. It pumps before returning, so the parent has already recorded the
  // notifications and moved the bar when the caller checks them.
  void Click(POINT screen)
  {
    MoveMouseTo(screen);
    PressMouse(MouseButton::Left, screen);
    ReleaseMouse(MouseButton::Left, screen);
    ASSERT_TRUE(PumpUntilIdle());
  }

  HWND m_parent{nullptr};
  HWND m_bar{nullptr};
};

TEST_F(ScrollBarControlTest, AlignsAndStartsEmpty)
{
  RECT r;
  GetWindowRect(m_bar, &r);
  // A count of 2 converts both corners from screen to parent coordinates.
  MapWindowPoints(nullptr, m_parent, reinterpret_cast<POINT *>(&r), 2);
  // The given rectangle starts at 10 and is 60 wide, so its right edge is 70; the bar is narrower
  // and keeps to that edge.
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(r.bottom - r.top, 200);
  int low = -1, high = -1;
  EXPECT_TRUE(GetScrollRange(m_bar, SB_CTL, &low, &high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  // Nothing to scroll: a click sends nothing.
  Click(POINT{r.left + 40 + 5, BarOnScreen().bottom - 5});
  EXPECT_TRUE(g_notes.empty());

  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 49, 5, 60, 0};
  // The last position is the maximum less the page plus one, 49 - 5 + 1 = 45, so the 60 asked for
  // is cut to 45.
  EXPECT_EQ(SetScrollInfo(m_bar, SB_CTL, &si, TRUE), 45);
  // Returns the position before the call, not the new one.
  EXPECT_EQ(SetScrollPos(m_bar, SB_CTL, 3, TRUE), 45);
  EXPECT_EQ(GetScrollPos(m_bar, SB_CTL), 3);
  EXPECT_EQ(SendMessageW(m_bar, SBM_GETPOS, 0, 0), 3);
  EXPECT_TRUE(EnableScrollBar(m_bar, SB_CTL, ESB_DISABLE_UP));
  // The second call changes nothing and says so by returning false.
  EXPECT_FALSE(EnableScrollBar(m_bar, SB_CTL, ESB_DISABLE_UP));
  EXPECT_TRUE(SetScrollRange(m_bar, SB_CTL, 10, 20, TRUE));
  EXPECT_TRUE(GetScrollRange(m_bar, SB_CTL, &low, &high));
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 20);
}

TEST_F(ScrollBarControlTest, MouseAndKeysScrollAndReportTheControl)
{
  // With a page of 10 the last position is 99 - 10 + 1 = 90.
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(m_bar, SB_CTL, &si, TRUE);
  const RECT b = BarOnScreen();
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  // The middle of the lower arrow: one line down, from 0 to 1.
  Click(POINT{b.left + 5, b.bottom - arrow / 2});
  EXPECT_EQ(GetScrollPos(m_bar, SB_CTL), 1);
  ASSERT_EQ(Codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(g_notes[0].from, m_bar);
  EXPECT_EQ(g_notes[0].message, UINT{WM_VSCROLL});
  // Two pixels above the lower arrow is track below the thumb, so this is a page: 1 + 10 = 11.
  Click(POINT{b.left + 5, b.bottom - arrow - 2});
  EXPECT_EQ(GetScrollPos(m_bar, SB_CTL), 11);

  // The thumb follows the pointer: a drag to the far end gives the last position.
  g_notes.clear();
  // Works out where the control draws its thumb: the track is what the arrows leave, and the thumb
  // takes the page's share of it, 10 in 100, but at least 8 pixels.
  const int track = b.bottom - b.top - 2 * arrow, thumb = std::max(track * 10 / 100, 8);
  // Position 11 of 90 scaled to the free part of the track and rounded to the nearest pixel by
  // doubling first. With a track of 166 and a thumb of 16, 11 * 150 * 2 / 90 is 36, and (36 + 1) /
  // 2 is 18 pixels below the arrow.
  const int thumbTop = b.top + arrow + (11 * (track - thumb) * 2 / 90 + 1) / 2;
  const POINT grab{b.left + 5, thumbTop + thumb / 2};
  // The drag ends 100 pixels below the bar, so the position must stop at the last one, 90.
  ASSERT_TRUE(DragAlong(grab, {POINT{grab.x, grab.y + 20}, POINT{grab.x, b.bottom + 100}}));
  EXPECT_EQ(GetScrollPos(m_bar, SB_CTL), 90);
  // At least one tracking message, the final position and the end; this also guards the indexing
  // from the back.
  ASSERT_GE(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[0].code, SB_THUMBTRACK);
  EXPECT_EQ(g_notes[g_notes.size() - 2].code, SB_THUMBPOSITION);
  EXPECT_EQ(g_notes[g_notes.size() - 2].pos, 90);
  EXPECT_EQ(g_notes.back().code, SB_ENDSCROLL);
  EXPECT_EQ(GetFocus(), m_bar) << "a tab stop takes the focus when pressed";

  // Keys: Home to the top, Page Down by a page, each key's release ends the scroll.
  g_notes.clear();
  // The keys reach the bar because the drag left it with the focus.
  PressKey(VK_HOME);
  PressKey(VK_NEXT);
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Codes(),
            (std::vector<int>{SB_TOP, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(m_bar, SB_CTL), 11);
  EXPECT_EQ(SendMessageW(m_bar, WM_GETDLGCODE, 0, 0), LRESULT{DLGC_WANTARROWS});
}

TEST_F(ScrollBarControlTest, SizeBoxSizesItsTopLevelWindow)
{
  RECT client;
  GetClientRect(m_parent, &client);
  // The size box gets the whole client area as its rectangle and must shrink to the system size in
  // its bottom right corner.
  HWND grip = CreateWindowExW(
      0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, 0, 0,
      client.right, client.bottom, m_parent, reinterpret_cast<HMENU>(2055), nullptr, nullptr);
  ASSERT_NE(grip, nullptr);
  RECT g;
  GetWindowRect(grip, &g);
  MapWindowPoints(nullptr, m_parent, reinterpret_cast<POINT *>(&g), 2);
  EXPECT_EQ(g.right, client.right);
  EXPECT_EQ(g.bottom, client.bottom);
  EXPECT_EQ(g.right - g.left, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(g.bottom - g.top, GetSystemMetrics(SM_CYHSCROLL));

  RECT before;
  GetWindowRect(m_parent, &before);
  RECT onScreen;
  GetWindowRect(grip, &onScreen);
  const POINT from{onScreen.left + 8, onScreen.top + 8};
  // The second point is 40 to the right and 30 down from the start, and the window must grow by
  // just that while its top left corner stays.
  ASSERT_TRUE(DragAlong(from, {POINT{from.x + 20, from.y + 10}, POINT{from.x + 40, from.y + 30}}));
  RECT after;
  GetWindowRect(m_parent, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 30);
  // Unlike the scrolling bar, the size box asks for no arrow keys.
  EXPECT_EQ(SendMessageW(grip, WM_GETDLGCODE, 0, 0), 0);
}

// Returns true for WM_INITDIALOG, which accepts the default focus, and false for the rest, which
// leaves them to the dialog manager.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
  return message == WM_INITDIALOG;
}

// The resizable dialog template programs carry (Windows' bytes): its item is this class's size
// box, at the bottom-right of its dialog-unit rectangle.
TEST(ScrollBarInDialogs, ResizableTemplateMakesTheSizeBox)
{
  std::vector<unsigned char> t;
  // Appends a number in little-endian order, low byte first: 252 in two bytes becomes FC 00.
  auto le = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      t.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  // Widens an ASCII string to two bytes a character and ends it with a two-byte null, as template
  // strings are stored.
  auto text = [&](const char *s) {
    for (; *s; ++s)
      le(static_cast<unsigned char>(*s), 2);
    le(0, 2);
  };
  // The header of an extended template: version, signature, help number, extended style, style and
  // item count. The visible bit is taken out so that the test shows no window.
  le(1, 2), le(0xFFFF, 2), le(0, 4), le(0, 4), le(0x86CC08C8 & ~WS_VISIBLE, 4), le(1, 2);
  le(0, 2), le(0, 2), le(252, 2), le(218, 2), le(0, 2), le(0, 2);
  text("Dialog");
  le(8, 2), le(400, 2), le(0, 1), le(1, 1);
  text("MS Shell Dlg 2");
  // The item must start at a multiple of four. The bytes before it come to 18 + 12 + 14 + 6 + 30 =
  // 80, so no padding is needed; a title or font name of another length could call for some.
  le(0, 4), le(0, 4), le(0x5400000C, 4), le(0, 2), le(0, 2), le(17, 2), le(17, 2), le(2055, 4);
  // 0xFFFF says that the class is given by number, here the scroll bar's; an empty title and no
  // creation data follow.
  le(0xFFFF, 2), le(0x84, 2), le(0, 2), le(0, 2);
  // 80 bytes of header and 32 of item. The dialog reader gets no length, so a slip in the layout
  // should stop here.
  ASSERT_EQ(t.size(), 112u);
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                           PlainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND grip = GetDlgItem(dialog, 2055);
  ASSERT_NE(grip, nullptr);
  wchar_t name[32];
  GetClassNameW(grip, name, 32);
  EXPECT_EQ(std::wstring(name), L"ScrollBar");
  RECT units{0, 0, 17, 17};
  // Converts the item's 17 by 17 dialog units to pixels, which depend on the dialog's font.
  MapDialogRect(dialog, &units);
  RECT r;
  GetWindowRect(grip, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  EXPECT_EQ(r.right, units.right);
  EXPECT_EQ(r.bottom, units.bottom);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVSCROLL));
  DestroyWindow(dialog);
}

} // namespace
