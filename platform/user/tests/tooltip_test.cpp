// The tooltip control: texts stored, loaded or asked for with TTN_GETDISPINFOW, shown after
// the initial delay over a tool and hidden when the cursor leaves, with GWLP_USERDATA left to
// the application.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <atlctrls.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Asked
{
  HWND from;
  UINT_PTR id;
};
std::vector<Asked> g_asked;
bool g_keepText = false;

LRESULT CALLBACK OwnerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
  if (uMsg == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->code == TTN_GETDISPINFOW) {
    auto *info = reinterpret_cast<NMTTDISPINFOW *>(lParam);
    g_asked.push_back({info->hdr.hwndFrom, info->hdr.idFrom});
    const std::wstring text = L"Tip " + std::to_wstring(info->hdr.idFrom);
    text.copy(info->szText, text.size());
    info->szText[text.size()] = 0;
    info->lpszText = info->szText;
    if (g_keepText)
      info->uFlags |= TTF_DI_SETITEM;
    return 0;
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class TooltipTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_asked.clear();
    g_keepText = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"TooltipTestOwner";
    RegisterClassExW(&wc);
    owner = CreateWindowExW(0, L"TooltipTestOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(tip.Create(owner), nullptr);
  }
  void TearDown() override
  {
    tip.DestroyWindow();
    DestroyWindow(owner);
  }

  BOOL AddRectTool(UINT_PTR id, RECT rect, LPWSTR text = LPSTR_TEXTCALLBACKW)
  {
    WTL::CToolInfo info(0, owner, id, &rect, text);
    return tip.AddTool(&info);
  }
  std::wstring TextOf(UINT_PTR id)
  {
    wchar_t buffer[80] = {};
    WTL::CToolInfo info(0, owner, id, nullptr, buffer);
    tip.GetText(&info, 80);
    return buffer;
  }

  HWND owner = nullptr;
  WTL::CToolTipCtrl tip;
};

TEST_F(TooltipTest, CallbackTextsAreAskedOfTheToolWindow)
{
  ASSERT_TRUE(AddRectTool(7, RECT{0, 0, 50, 50}));
  ASSERT_TRUE(AddRectTool(8, RECT{50, 0, 100, 50}, const_cast<LPWSTR>(L"Fixed")));
  EXPECT_EQ(tip.GetToolCount(), 2);
  EXPECT_EQ(TextOf(7), L"Tip 7");
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].from, tip.m_hWnd);
  EXPECT_EQ(g_asked[0].id, 7u);
  EXPECT_EQ(TextOf(8), L"Fixed");
  EXPECT_EQ(g_asked.size(), 1u);
  // Asked again each time unless the answer keeps the text.
  TextOf(7);
  EXPECT_EQ(g_asked.size(), 2u);
  g_keepText = true;
  TextOf(7);
  TextOf(7);
  EXPECT_EQ(g_asked.size(), 3u);

  // GWLP_USERDATA is the application's: the control works on with a window kept there.
  EXPECT_EQ(GetWindowLongPtrW(tip, GWLP_USERDATA), 0);
  SetWindowLongPtrW(tip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  WTL::CToolInfo update(0, owner, 8, nullptr, const_cast<LPWSTR>(L"Changed"));
  tip.UpdateTipText(&update);
  EXPECT_EQ(TextOf(8), L"Changed");
  WTL::CToolInfo remove(0, owner, 8);
  tip.DelTool(&remove);
  EXPECT_EQ(tip.GetToolCount(), 1);
  EXPECT_EQ(TextOf(8), L"");
}

TEST_F(TooltipTest, RelayedMovesShowAndHideTheTip)
{
  ASSERT_TRUE(AddRectTool(3, RECT{0, 0, 50, 50}));
  tip.SetDelayTime(TTDT_INITIAL, 10);
  MSG inside{owner, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {}};
  tip.RelayEvent(&inside);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
  ASSERT_FALSE(g_asked.empty());
  RECT rc{};
  GetWindowRect(tip, &rc);
  EXPECT_GT(rc.right - rc.left, 2 * 3 + 2);
  EXPECT_GT(rc.bottom - rc.top, 2 * 3 + 2);
  // Moving within the tool keeps it; leaving hides it.
  MSG stillInside{owner, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), 0, {}};
  tip.RelayEvent(&stillInside);
  EXPECT_TRUE(IsWindowVisible(tip));
  MSG outside{owner, WM_MOUSEMOVE, 0, MAKELPARAM(150, 80), 0, {}};
  tip.RelayEvent(&outside);
  EXPECT_FALSE(IsWindowVisible(tip));
  // A deactivated control shows nothing.
  tip.Activate(FALSE);
  tip.RelayEvent(&inside);
  aur::testing::PumpFor(100);
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(TooltipTest, SubclassedWindowToolFollowsTheRealMouse)
{
  HWND child = CreateWindowExW(0, L"TooltipTestOwner", L"", WS_CHILD | WS_VISIBLE, 100, 0, 80, 40, owner,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(tip.AddTool(child));
  tip.SetDelayTime(TTDT_INITIAL, 10);
  aur::testing::MoveMouseTo(child, POINT{10, 10});
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
  ASSERT_FALSE(g_asked.empty());
  // The tool is the window itself: its handle is the id, its parent is asked.
  EXPECT_EQ(g_asked.back().id, reinterpret_cast<UINT_PTR>(child));
  aur::testing::MoveMouseTo(owner, POINT{10, 90});
  aur::testing::PumpUntilIdle();
  DestroyWindow(child);
  aur::testing::MoveMouseTo(owner, POINT{150, 10});
  aur::testing::PumpUntilIdle();
}

} // namespace

namespace {

// A tracking tip is shown at once where the application puts it and stays until it is
// deactivated; a title makes it larger and is read back; a balloon pads its text more.
TEST_F(TooltipTest, TrackingTipsStayWhereTheyArePut)
{
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = owner;
  tool.uId = 7;
  tool.lpszText = const_cast<LPWSTR>(L"Tracked");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
  tip.SetDelayTime(TTDT_AUTOPOP, 50);
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(120, 140));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT plain{};
  GetWindowRect(tip, &plain);
  EXPECT_EQ(plain.left, 120);
  EXPECT_EQ(plain.top, 140);
  // Neither the auto-pop time nor the mouse takes it away.
  aur::testing::PumpFor(150);
  MSG away{owner, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {}};
  tip.RelayEvent(&away);
  EXPECT_TRUE(IsWindowVisible(tip));
  // It moves with the position.
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(200, 150));
  RECT moved{};
  GetWindowRect(tip, &moved);
  EXPECT_EQ(moved.left, 200);

  ASSERT_TRUE(SendMessageW(tip, TTM_SETTITLEW, TTI_WARNING, reinterpret_cast<LPARAM>(L"Heads up")));
  RECT titled{};
  GetWindowRect(tip, &titled);
  EXPECT_GT(titled.bottom - titled.top, plain.bottom - plain.top);
  wchar_t title[32] = {};
  TTGETTITLE get{sizeof(get), 0, 32, title};
  SendMessageW(tip, TTM_GETTITLE, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::wstring(title), L"Heads up");
  EXPECT_EQ(get.uTitleBitmap, static_cast<UINT>(TTI_WARNING));
  // Titles are limited to 99 characters; a longer one is refused and the old one kept.
  const std::wstring tooLong(100, L'x');
  EXPECT_FALSE(SendMessageW(tip, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(tooLong.c_str())));
  SendMessageW(tip, TTM_GETTITLE, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::wstring(title), L"Heads up");

  SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  EXPECT_FALSE(IsWindowVisible(tip));
  // A tool without TTF_TRACK cannot be tracked.
  TTTOOLINFOW plainTool = tool;
  plainTool.uFlags = 0;
  plainTool.uId = 8;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&plainTool));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&plainTool));
  EXPECT_FALSE(IsWindowVisible(tip));

  // The balloon look pads the same text more.
  SendMessageW(tip, TTM_SETTITLEW, TTI_NONE, reinterpret_cast<LPARAM>(L""));
  SetWindowLongW(tip, GWL_STYLE, GetWindowLongW(tip, GWL_STYLE) | TTS_BALLOON);
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  RECT balloon{};
  GetWindowRect(tip, &balloon);
  EXPECT_GT(balloon.right - balloon.left, plain.right - plain.left);
}

} // namespace
