// The tool bar through real clicks: commands, check buttons and groups, the drop-down
// notification, the custom-draw stages and what they ask for, and bad input.
#include "control_test_parent.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using aur::test::CControlTestParent;
using namespace aur::testing;

// Globals, since a window procedure is a plain function with no fixture to reach; they outlive a
// test, so SetUp resets them.
std::vector<DWORD> g_stages;
std::vector<int> g_dropDowns;
// What Watch answers at CDDS_PREPAINT. The default asks for no further stages in that paint.
LRESULT g_prepaintAnswer = CDRF_DODEFAULT;
WNDPROC g_parentProc = nullptr;

// In front of the test parent: answers NM_CUSTOMDRAW and records the stages and drop-downs.
LRESULT CALLBACK Watch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // These two notifications are answered here and do not reach the test parent's own records;
  // everything else is passed on, WM_COMMAND included.
  if (message == WM_NOTIFY) {
    const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
    if (hdr->code == NM_CUSTOMDRAW) {
      const auto *draw = reinterpret_cast<const NMCUSTOMDRAW *>(lParam);
      g_stages.push_back(draw->dwDrawStage);
      if (draw->dwDrawStage == CDDS_PREPAINT)
        return g_prepaintAnswer;
      return CDRF_DODEFAULT;
    }
    if (hdr->code == TBN_DROPDOWN) {
      g_dropDowns.push_back(reinterpret_cast<const NMTOOLBARW *>(lParam)->iItem);
      return TBDDRET_DEFAULT;
    }
  }
  return CallWindowProcW(g_parentProc, hwnd, message, wParam, lParam);
}

// Command ids, kept apart from the button indices 0 to 6: kLeft is id 12 at index 3, so mixing up
// the two shows in a test.
enum : int
{
  kNew = 10,
  kBold = 11,
  kLeft = 12,
  kRight = 13,
  kMore = 14,
  kOff = 15,
};

class ToolBarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_stages.clear();
    g_dropDowns.clear();
    g_prepaintAnswer = CDRF_DODEFAULT;
    // The hook goes in before the bar exists, so that what the bar sends while it is created also
    // passes through Watch.
    g_parentProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_parent.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Watch)));
    m_bar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER, 0,
        0, 0, 0, m_parent.hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(3)), nullptr, nullptr);
    ASSERT_NE(m_bar, nullptr);
    SendMessageW(m_bar, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // Has to come before any button is added: the bar learns the TBBUTTON layout from this size.
    SendMessageW(m_bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(m_bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    m_images = ImageList_Create(16, 16, ILC_COLOR32, 4, 0);
    for (int i = 0; i < 4; ++i)
      ImageList_AddIcon(m_images, LoadIconW(nullptr, IDI_INFORMATION));
    SendMessageW(m_bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images));
    // A separator's first field is its width, here 8 pixels. kLeft and kRight stand side by side
    // and so form one check group; kOff has no TBSTATE_ENABLED and is disabled.
    TBBUTTON buttons[] = {
        {0, kNew, TBSTATE_ENABLED, BTNS_BUTTON | BTNS_AUTOSIZE, {}, 0, reinterpret_cast<INT_PTR>(L"New")},
        {8, 0, 0, BTNS_SEP, {}, 0, 0},
        {1, kBold, TBSTATE_ENABLED, BTNS_CHECK, {}, 0, 0},
        {2, kLeft, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECKGROUP, {}, 0, 0},
        {3, kRight, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, 0},
        {I_IMAGENONE,
         kMore,
         TBSTATE_ENABLED,
         BTNS_DROPDOWN | BTNS_AUTOSIZE,
         {},
         0,
         reinterpret_cast<INT_PTR>(L"More")},
        {0, kOff, 0, BTNS_BUTTON, {}, 0, 0},
    };
    ASSERT_TRUE(SendMessageW(m_bar, TB_ADDBUTTONSW, 7, reinterpret_cast<LPARAM>(buttons)));
    SendMessageW(m_bar, TB_AUTOSIZE, 0, 0);
    PumpUntilIdle();
    // Drops what creation and the first paint recorded, so that the tests count from zero.
    m_parent.Clear();
    g_stages.clear();
  }
  void TearDown() override
  {
    // The bar uses the image list without owning it, so the bar goes first and the list is freed
    // by hand.
    DestroyWindow(m_bar);
    ImageList_Destroy(m_images);
  }
  // Clicks 5 pixels inside the left edge for the face, or 4 inside the right edge for the arrow. A
  // failed ASSERT here leaves this helper, not the calling test.
  void ClickButton(int id, bool onArrow = false)
  {
    RECT r{};
    ASSERT_TRUE(SendMessageW(m_bar, TB_GETRECT, id, reinterpret_cast<LPARAM>(&r)));
    Click(m_bar, POINT{onArrow ? r.right - 4 : r.left + 5, (r.top + r.bottom) / 2});
    PumpUntilIdle();
  }
  bool Checked(int id) { return SendMessageW(m_bar, TB_ISBUTTONCHECKED, id, 0) != 0; }

  CControlTestParent m_parent;
  HWND m_bar{nullptr};
  HIMAGELIST m_images{nullptr};
};

TEST_F(ToolBarTest, ClicksCommandAndCheckGroupsStayOneChecked)
{
  ClickButton(kNew);
  ClickButton(kOff); // disabled: nothing
  EXPECT_EQ(m_parent.Commands(kNew).size(), 1u);
  EXPECT_TRUE(m_parent.Commands(kOff).empty());

  ClickButton(kBold);
  EXPECT_TRUE(Checked(kBold));
  ClickButton(kBold);
  EXPECT_FALSE(Checked(kBold));

  ClickButton(kRight);
  EXPECT_TRUE(Checked(kRight));
  EXPECT_FALSE(Checked(kLeft));
  ClickButton(kRight); // the group's checked button stays checked
  EXPECT_TRUE(Checked(kRight));
  // A click on the button that is already checked still sends its command, so two clicks give two.
  EXPECT_EQ(m_parent.Commands(kRight).size(), 2u);
}

TEST_F(ToolBarTest, TheDropDownArrowNotifiesAndTheFaceCommands)
{
  ClickButton(kMore, true);
  EXPECT_EQ(g_dropDowns, std::vector<int>{kMore});
  EXPECT_TRUE(m_parent.Commands(kMore).empty());
  ClickButton(kMore, false);
  EXPECT_EQ(m_parent.Commands(kMore).size(), 1u);
}

TEST_F(ToolBarTest, CustomDrawStagesFollowTheAnswers)
{
  InvalidateRect(m_bar, nullptr, TRUE);
  PumpUntilIdle();
  EXPECT_EQ(g_stages, std::vector<DWORD>{CDDS_PREPAINT}); // no item stages unless asked

  g_stages.clear();
  // Set before the invalidation, as the bar gets this answer during the paint.
  g_prepaintAnswer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
  InvalidateRect(m_bar, nullptr, TRUE);
  PumpUntilIdle();
  const size_t items = static_cast<size_t>(std::count(g_stages.begin(), g_stages.end(), CDDS_ITEMPREPAINT));
  // The disabled kOff has its item stage too: 7 buttons less 1 separator.
  EXPECT_EQ(items, 6u); // every button but the separator
  EXPECT_EQ(g_stages.front(), static_cast<DWORD>(CDDS_PREPAINT));
  EXPECT_EQ(g_stages.back(), static_cast<DWORD>(CDDS_POSTPAINT));
  EXPECT_TRUE(CaptureWindowToPng(m_parent.hwnd(), ArtifactPath("tool_bar")));
}

TEST_F(ToolBarTest, ButtonsReadBackAndBadInputFails)
{
  EXPECT_EQ(SendMessageW(m_bar, TB_BUTTONCOUNT, 0, 0), 7);
  // The separator takes up an index: New 0, separator 1, Bold 2, Left 3.
  EXPECT_EQ(SendMessageW(m_bar, TB_COMMANDTOINDEX, kLeft, 0), 3);
  EXPECT_EQ(SendMessageW(m_bar, TB_COMMANDTOINDEX, 999, 0), -1);
  TBBUTTON sep{};
  ASSERT_TRUE(SendMessageW(m_bar, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&sep)));
  EXPECT_EQ(sep.fsStyle & BTNS_SEP, BTNS_SEP);
  EXPECT_EQ(SendMessageW(m_bar, TB_GETBUTTONTEXTW, kMore, 0), 4);

  wchar_t text[3];
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_TEXT | TBIF_STATE;
  info.pszText = text;
  info.cchText = 3;
  // Success returns the button's index, 5 for kMore. Three characters hold "Mo" and the
  // terminator.
  EXPECT_EQ(SendMessageW(m_bar, TB_GETBUTTONINFOW, kMore, reinterpret_cast<LPARAM>(&info)), 5);
  EXPECT_EQ(std::wstring(text), L"Mo"); // cut to the buffer
  // A structure size that fits no known TBBUTTONINFOW makes the call fail with -1, as 0 would be a
  // valid index.
  info.cbSize = 8;
  EXPECT_EQ(SendMessageW(m_bar, TB_GETBUTTONINFOW, kMore, reinterpret_cast<LPARAM>(&info)), -1);

  EXPECT_FALSE(SendMessageW(m_bar, TB_GETBUTTON, 7, reinterpret_cast<LPARAM>(&sep)));
  EXPECT_FALSE(SendMessageW(m_bar, TB_DELETEBUTTON, 99, 0));
  EXPECT_FALSE(SendMessageW(m_bar, TB_ENABLEBUTTON, 999, TRUE));
  RECT r{};
  EXPECT_FALSE(SendMessageW(m_bar, TB_GETITEMRECT, 40, reinterpret_cast<LPARAM>(&r)));
  EXPECT_FALSE(SendMessageW(m_bar, TB_ADDBUTTONSW, 1, 0));

  // Hiding a button moves the ones after it.
  RECT before{}, after{};
  // kBold sits at index 2 and kMore at 5, so hiding the first shifts the second to the left.
  SendMessageW(m_bar, TB_GETRECT, kMore, reinterpret_cast<LPARAM>(&before));
  SendMessageW(m_bar, TB_HIDEBUTTON, kBold, TRUE);
  SendMessageW(m_bar, TB_GETRECT, kMore, reinterpret_cast<LPARAM>(&after));
  EXPECT_LT(after.left, before.left);
}

} // namespace
