// The tool bar's standard image sets (TB_LOADIMAGES) and the tips of tool-bar buttons and
// status-bar parts, shown by real mouse moves; several tooltips sharing one window.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"
#include "tests/support/gdi_canvas.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;

// Shows tool-bar, status-bar and plain tooltips by moving the real mouse, and checks which tip
// appears and what it says. The parent's window procedure answers TTN_GETDISPINFOW and logs the
// request in g_asked, which the fixture clears before it makes a new parent, so a test sees its
// own requests alone. The tip tests shorten the tooltip's initial delay, move the mouse and pump
// messages until the tip is visible, and only then read its text or the log. The image test needs
// no mouse and relies on return values, list counts and pixels.
struct Asked
{
  HWND from;
  UINT_PTR id;
};
std::vector<Asked> g_asked;

// Answers the tip texts of a tool bar placed in it, as a parent window does.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->code == TTN_GETDISPINFOW) {
    auto *info = reinterpret_cast<NMTTDISPINFOW *>(lParam);
    g_asked.push_back({info->hdr.hwndFrom, info->hdr.idFrom});
    const std::wstring text = L"Tip " + std::to_wstring(info->hdr.idFrom);
    // wstring::copy writes no terminator, so the next line adds one. The text is at most 4
    // characters plus 20 digits for a 64-bit id, which fits the 80 characters of szText.
    text.copy(info->szText, text.size());
    info->szText[text.size()] = 0;
    // The tip must point at the structure's own buffer, because the local string is gone once this
    // procedure returns.
    info->lpszText = info->szText;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The text the tooltip shows for the tool now.
std::wstring TipText(HWND tooltip, HWND owner, UINT_PTR id)
{
  // The buffer starts zeroed, so a message that writes nothing gives an empty string. Its size
  // must match the 80 passed to TTM_GETTEXTW.
  wchar_t text[80] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = owner;
  tool.uId = id;
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
  return text;
}

class BarTipsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_asked.clear();
    parent = aur::test::MakeParentWindow(L"BarTipsParent", ParentProc, L"", WS_POPUP, {0, 0, 400, 200});
    // A fatal failure in SetUp makes GoogleTest skip the test body, while TearDown still runs.
    ASSERT_NE(parent, nullptr);
  }
  // Destroying the parent also destroys its child windows, including those left by a test that
  // stopped early at an ASSERT.
  void TearDown() override { DestroyWindow(parent); }

  HWND MakeToolBar(DWORD style)
  {
    // CCS_NORESIZE keeps the bar at 300 by 40; without it the bar would fit itself to the parent's
    // width.
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_NORESIZE | style, 0, 0,
                               300, 40, parent, nullptr, nullptr, nullptr);
    // The bar has to know the size of TBBUTTON before buttons are added, so this is sent right
    // after creation.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    return bar;
  }

  static bool TipShown(HWND tooltip) { return IsWindow(tooltip) && IsWindowVisible(tooltip); }

  HWND parent = nullptr;
};

TEST_F(BarTipsTest, StandardImageSetsAreLoadedIntoTheBarsList)
{
  HWND bar = MakeToolBar(0);
  // The result is the running total of the list, not the size of the set just added: 15, then 15 +
  // 12 = 27, then 27 + 5 = 32.
  EXPECT_EQ(SendMessageW(bar, TB_LOADIMAGES, IDB_STD_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL)),
            15);
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0));
  ASSERT_NE(images, nullptr);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  // A second set joins the same list after the first.
  EXPECT_EQ(SendMessageW(bar, TB_LOADIMAGES, IDB_VIEW_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL)),
            27);
  EXPECT_EQ(SendMessageW(bar, TB_LOADIMAGES, IDB_HIST_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL)),
            32);
  // Unknown sets and other modules add nothing.
  EXPECT_EQ(SendMessageW(bar, TB_LOADIMAGES, 7, reinterpret_cast<LPARAM>(HINST_COMMCTRL)), 0);
  EXPECT_EQ(SendMessageW(bar, TB_LOADIMAGES, IDB_STD_SMALL_COLOR, 0), 0);
  EXPECT_EQ(ImageList_GetImageCount(images), 32);

  // Each image is drawn on a transparent key: the corners show what is behind, the middle
  // shows the glyph, and two glyphs differ.
  aur::test::Canvas canvas(64, 16, RGB(255, 255, 255));
  // The two images sit side by side, at x 0 to 15 and 16 to 31, so (16, 0) is the corner of the
  // second and (8, 8) and (24, 8) are the two middles.
  ImageList_Draw(images, STD_FILESAVE, canvas.dc(), 0, 0, ILD_TRANSPARENT);
  ImageList_Draw(images, STD_DELETE, canvas.dc(), 16, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.At(16, 0), RGB(255, 255, 255));
  EXPECT_NE(canvas.At(8, 8), RGB(255, 255, 255));
  EXPECT_NE(canvas.At(24, 8), RGB(255, 255, 255));
  EXPECT_NE(canvas.At(8, 8), canvas.At(24, 8));
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 16; ++y)
      EXPECT_NE(canvas.At(x, y), RGB(255, 0, 255)) << "the key colour shows at " << x << "," << y;

  HWND large = MakeToolBar(0);
  EXPECT_EQ(SendMessageW(large, TB_LOADIMAGES, IDB_STD_LARGE_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL)),
            15);
  ASSERT_TRUE(ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(large, TB_GETIMAGELIST, 0, 0)),
                                    &cx, &cy));
  EXPECT_EQ(cx, 24);
  DestroyWindow(large);
  DestroyWindow(bar);
}

TEST_F(BarTipsTest, ButtonTipsAreAskedOfTheParentUnderTheCommandId)
{
  HWND bar = MakeToolBar(TBSTYLE_TOOLTIPS | TBSTYLE_FLAT);
  HWND tooltip = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tooltip, nullptr);
  // Ten milliseconds replace the default hover delay, so the tip comes well within the five
  // seconds allowed below.
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
  TBBUTTON buttons[3] = {};
  buttons[0] = TBBUTTON{0, 41, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"One")};
  buttons[1] = TBBUTTON{0, 0, 0, BTNS_SEP, {}, 0, 0};
  buttons[2] = TBBUTTON{0, 42, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Two")};
  ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons)));
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 2); // no tip for the separator

  RECT second{};
  // This message takes a button index, not a command id: the separator is index 1, so index 2 is
  // the button with command 42.
  ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&second)));
  MoveMouseTo(bar, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return TipShown(tooltip); }, 5000));
  // The tooltip may ask more than once, so the test needs at least one request and looks at the
  // last.
  ASSERT_FALSE(g_asked.empty());
  EXPECT_EQ(g_asked.back().from, tooltip);
  EXPECT_EQ(g_asked.back().id, 42u);
  EXPECT_EQ(TipText(tooltip, bar, 42), L"Tip 42");

  // Deleting a button takes its tip away; the tooltip goes with the bar.
  SendMessageW(bar, TB_DELETEBUTTON, 2, 0);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  DestroyWindow(bar);
  EXPECT_FALSE(IsWindow(tooltip));
}

TEST_F(BarTipsTest, StatusBarPartsShowTheirTipTexts)
{
  HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0,
                                parent, nullptr, nullptr, nullptr);
  ASSERT_NE(status, nullptr);
  // These are right edges: the first part ends at 150, and -1 stretches the second to the end of
  // the bar.
  const int rights[] = {150, -1};
  ASSERT_TRUE(SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights)));
  SendMessageW(status, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(L"The second part"));
  HWND tooltip = nullptr;
  // The status bar's tooltip is found by walking the top-level tooltip windows and asking for a
  // tool that belongs to this status bar.
  for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w;
       w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr)) {
    TTTOOLINFOW probe{};
    probe.cbSize = sizeof(probe);
    probe.hwnd = status;
    probe.uId = 0;
    // The query succeeds only for a tooltip holding the tool named by hwnd and uId, so tooltips of
    // other windows are passed over.
    if (SendMessageW(w, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&probe)))
      tooltip = w;
  }
  ASSERT_NE(tooltip, nullptr);
  // Both parts have a tool, although only the second was given a text.
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 2);
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
  RECT part{};
  ASSERT_TRUE(SendMessageW(status, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)));
  MoveMouseTo(status, POINT{(part.left + part.right) / 2, (part.top + part.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return TipShown(tooltip); }, 5000));
  EXPECT_EQ(TipText(tooltip, status, 1), L"The second part");
  // Simple mode shows one text and no part tips.
  SendMessageW(status, SB_SIMPLE, TRUE, 0);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 0);
  DestroyWindow(status);
  EXPECT_FALSE(IsWindow(tooltip));
}

TEST_F(BarTipsTest, TooltipsShareTheWindowTheySubclass)
{
  // Taken before a tooltip is attached, as the value to compare with once both are gone.
  const auto original = GetWindowLongPtrW(parent, GWLP_WNDPROC);
  HWND first = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               parent, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                parent, nullptr, nullptr, nullptr);
  // TTF_SUBCLASS makes the tooltip hook the parent's window procedure to see its mouse messages,
  // so the test relays none. Both tooltips hook the same window here.
  auto add = [&](HWND tip, UINT_PTR id, RECT rect) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = parent;
    tool.uId = id;
    tool.rect = rect;
    tool.lpszText = const_cast<LPWSTR>(L"fixed");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
  };
  // The rectangles are in the parent's client coordinates and leave a gap between 100 and 200, so
  // a mouse position falls in one tool at most.
  add(first, 1, RECT{0, 0, 100, 100});
  add(second, 2, RECT{200, 0, 300, 100});
  MoveMouseTo(parent, POINT{250, 50});
  EXPECT_TRUE(PumpUntil([&] { return TipShown(second); }, 5000));
  EXPECT_FALSE(TipShown(first));
  MoveMouseTo(parent, POINT{50, 50});
  EXPECT_TRUE(PumpUntil([&] { return TipShown(first); }, 5000));
  EXPECT_FALSE(TipShown(second));
  // The window gets its own procedure back only when the last subclassing tool is gone.
  DestroyWindow(first);
  EXPECT_NE(GetWindowLongPtrW(parent, GWLP_WNDPROC), original);
  // The mouse last rested in the first tool's rectangle, so this move enters the second anew and
  // shows that its hook outlived the first tooltip.
  MoveMouseTo(parent, POINT{260, 60});
  EXPECT_TRUE(PumpUntil([&] { return TipShown(second); }, 5000));
  DestroyWindow(second);
  EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_WNDPROC), original);
}

} // namespace
