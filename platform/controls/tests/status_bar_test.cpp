// The status bar: placed along its parent's bottom at WM_SIZE, parts laid out from their right
// edges, texts, icons and tips per part, simple mode, owner-drawn parts and clicks.
#include "control_test_parent.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"

#include <atlctrls.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using aur::test::CControlTestParent;
using namespace aur::testing;

class StatusBarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_bar =
        CreateWindowExW(0, STATUSCLASSNAMEW, L"Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                        m_parent.hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(7)), nullptr, nullptr);
    ASSERT_NE(m_bar, nullptr);
    SendMessageW(m_bar, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    PumpUntilIdle();
  }
  RECT PartRect(int part)
  {
    RECT r{};
    EXPECT_TRUE(SendMessageW(m_bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  std::wstring Text(int part)
  {
    const LRESULT length = SendMessageW(m_bar, SB_GETTEXTLENGTHW, part, 0);
    std::wstring text(LOWORD(length), L'\0');
    SendMessageW(m_bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    return text;
  }

  CControlTestParent m_parent;
  HWND m_bar{nullptr};
};

TEST_F(StatusBarTest, FollowsItsParentAndLaysOutItsParts)
{
  RECT parent{}, bar{};
  GetClientRect(m_parent.hwnd(), &parent);
  GetWindowRect(m_bar, &bar);
  MapWindowPoints(nullptr, m_parent.hwnd(), reinterpret_cast<POINT *>(&bar), 2);
  EXPECT_EQ(bar.bottom, parent.bottom);
  EXPECT_EQ(bar.right - bar.left, parent.right);
  EXPECT_GT(bar.bottom - bar.top, 15);
  EXPECT_EQ(Text(0), L"Ready"); // the window text is part 0's

  const int rights[3] = {100, 200, -1};
  ASSERT_TRUE(SendMessageW(m_bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
  EXPECT_EQ(SendMessageW(m_bar, SB_GETPARTS, 0, 0), 3);
  EXPECT_EQ(PartRect(0).right, 100);
  EXPECT_EQ(PartRect(1).left, 102);
  // The last part stretches to the size grip; after the parent grows and forwards WM_SIZE,
  // the bar follows and so does the part.
  const int before = PartRect(2).right;
  SetWindowPos(m_parent.hwnd(), nullptr, 0, 0, 500, 320, SWP_NOMOVE | SWP_NOZORDER);
  SendMessageW(m_bar, WM_SIZE, 0, 0);
  EXPECT_EQ(PartRect(2).right, before + 100);
  GetClientRect(m_parent.hwnd(), &parent);
  GetWindowRect(m_bar, &bar);
  MapWindowPoints(nullptr, m_parent.hwnd(), reinterpret_cast<POINT *>(&bar), 2);
  EXPECT_EQ(bar.bottom, parent.bottom);

  // Bad input: no parts, too many, no array, a part that does not exist.
  EXPECT_FALSE(SendMessageW(m_bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(rights)));
  EXPECT_FALSE(SendMessageW(m_bar, SB_SETPARTS, 257, reinterpret_cast<LPARAM>(rights)));
  EXPECT_FALSE(SendMessageW(m_bar, SB_SETPARTS, 2, 0));
  RECT r{};
  EXPECT_FALSE(SendMessageW(m_bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&r)));
  EXPECT_FALSE(SendMessageW(m_bar, SB_SETTEXTW, 5, reinterpret_cast<LPARAM>(L"x")));
  EXPECT_EQ(SendMessageW(m_bar, SB_GETTEXTLENGTHW, 5, 0), 0);
}

TEST_F(StatusBarTest, TextsIconsTipsAndSimpleMode)
{
  const int rights[2] = {150, -1};
  SendMessageW(m_bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights));
  ASSERT_TRUE(SendMessageW(m_bar, SB_SETTEXTW, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>(L"Connected")));
  EXPECT_EQ(Text(1), L"Connected");
  WTL::CStatusBarCtrl wrapper(m_bar);
  int type = 0;
  EXPECT_EQ(wrapper.GetTextLength(1, &type), 9);
  EXPECT_EQ(type, SBT_POPOUT);

  HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
  ASSERT_TRUE(SendMessageW(m_bar, SB_SETICON, 0, reinterpret_cast<LPARAM>(icon)));
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(m_bar, SB_GETICON, 0, 0)), icon);

  // The tip is cut to the buffer the caller names, never written past it.
  const std::wstring longTip(600, L't');
  SendMessageW(m_bar, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(longTip.c_str()));
  wchar_t tip[16];
  tip[15] = L'#';
  EXPECT_EQ(SendMessageW(m_bar, SB_GETTIPTEXTW, MAKEWPARAM(1, 15), reinterpret_cast<LPARAM>(tip)), 14);
  EXPECT_EQ(std::wstring(tip), std::wstring(14, L't'));
  EXPECT_EQ(tip[15], L'#');

  // Simple mode shows its own part; the parts come back unchanged.
  SendMessageW(m_bar, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(m_bar, SB_ISSIMPLE, 0, 0));
  SendMessageW(m_bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(L"Opening a menu"));
  EXPECT_EQ(Text(SB_SIMPLEID), L"Opening a menu");
  SendMessageW(m_bar, SB_SIMPLE, FALSE, 0);
  EXPECT_EQ(Text(1), L"Connected");
  SendMessageW(m_bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Ready\tmiddle\tright"));
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(m_parent.hwnd(), ArtifactPath("status_bar")));
}

TEST_F(StatusBarTest, OwnerDrawnPartsAndClicks)
{
  const int rights[2] = {150, -1};
  SendMessageW(m_bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights));
  SendMessageW(m_bar, SB_SETTEXTW, 1 | SBT_OWNERDRAW, 0x5150);
  EXPECT_EQ(SendMessageW(m_bar, SB_GETTEXTW, 1, 0), 0x5150); // the owner's value comes back
  m_parent.Clear();
  InvalidateRect(m_bar, nullptr, TRUE);
  PumpUntilIdle();
  ASSERT_EQ(m_parent.Records(WM_DRAWITEM).size(), 1u);
  EXPECT_EQ(m_parent.Records(WM_DRAWITEM)[0].id, 7);

  const RECT second = PartRect(1);
  Click(m_bar, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2});
  PumpUntilIdle();
  const auto notes = m_parent.Records(WM_NOTIFY);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().code, static_cast<UINT>(NM_CLICK));
}

} // namespace
