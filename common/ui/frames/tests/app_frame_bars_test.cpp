// The application frame with the toolkit's own rebar and status bar: the rebar on top, the
// status bar at the bottom and the client between them, on creation and on every size.
#include "cdf/messages_impl.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/bars/rebar.h"
#include "ui/bars/status_bar.h"
#include "ui/frames/dock_frame.h"
#include "ui/frames/tests/frames_host.h"

#include <gtest/gtest.h>

namespace {

using frames_test::TestPane;

RECT RectIn(HWND parent, HWND child)
{
  // A RECT is two POINTs in a row, so mapping two points from the screen (the null window)
  // converts both corners in one call.
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
  return rect;
}

TEST(AppFrameWithBars, RebarOnTopStatusBarBelowAndTheClientBetween)
{
  auto *frame = new CAurAppDockFrame;
  frame->SetText(L"Bars");
  auto *rebar = new CAurReBar;
  auto *status = new CAurStatusBar;
  frame->SetReBar(rebar);
  frame->SetStatusBar(status);
  auto *content = new TestPane(100, 100);
  frame->SetContent(content);
  ASSERT_TRUE(frame->Create(nullptr));
  ::SetWindowPos(frame->GetHwnd(), nullptr, 0, 0, 600, 400, SWP_NOZORDER);
  frame->Show(SW_SHOW);
  // The band and the pane are added once the frame is already sized, so the layout has to run
  // again before the rectangles are compared.
  auto *menu = new TestPane(200, 22, RGB(230, 230, 250));
  rebar->AddBand("mainmenu")->SetChild(menu);
  status->AddPane("status")->SetText(L"Ready");
  frame->UpdateLayout();
  aur::testing::PumpUntilIdle(2000);

  const HWND hwnd = frame->GetHwnd();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const RECT top = RectIn(hwnd, rebar->GetHwnd());
  const RECT bottom = RectIn(hwnd, status->GetHwnd());
  const RECT middle = RectIn(hwnd, frame->GetClient()->GetHwnd());
  // Shared edges are compared exactly: the rebar's bottom is the client's top and the client's
  // bottom is the status bar's top, leaving neither gap nor overlap.
  EXPECT_EQ(0, top.top);
  EXPECT_GT(top.bottom, 0) << "the rebar sized itself to its band";
  EXPECT_EQ(client.right, top.right);
  EXPECT_EQ(client.bottom, bottom.bottom);
  EXPECT_GT(bottom.bottom, bottom.top);
  EXPECT_EQ(top.bottom, middle.top);
  EXPECT_EQ(bottom.top, middle.bottom);

  ::SetWindowPos(hwnd, nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOMOVE);
  aur::testing::PumpUntilIdle(2000);
  ::GetClientRect(hwnd, &client);
  // After shrinking to 500 by 300 only the edges that must follow the frame are compared: the
  // status bar's bottom and the rebar's right.
  EXPECT_EQ(client.bottom, RectIn(hwnd, status->GetHwnd()).bottom);
  EXPECT_EQ(client.right, RectIn(hwnd, rebar->GetHwnd()).right);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(hwnd, aur::testing::ArtifactPath("app_frame_bars")));

  // The menu pane is detached before the frame goes, because the test deletes it itself.
  rebar->AddBand("mainmenu")->SetChild(nullptr);
  frame->Destroy();
  delete menu;
  delete content;
  MSG msg;
  // A WM_QUIT left in this thread's queue would end the message loop of a later test, so it is
  // taken out here.
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST(AppFrameWithBars, TheChevronMenuListsTheBandsHiddenButtons)
{
  auto *frame = new CAurAppDockFrame;
  ASSERT_TRUE(frame->Create(nullptr));
  ::SetWindowPos(frame->GetHwnd(), nullptr, 0, 0, 400, 200, SWP_NOZORDER);
  // Plain system controls are enough here, since the menu is built from the toolbar's buttons and
  // the rebar's band.
  HWND rebar = ::CreateWindowExW(0, REBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 400, 30,
                                 frame->GetHwnd(), nullptr, nullptr, nullptr);
  HWND toolbar =
      ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_LIST | TBSTYLE_FLAT, 0,
                        0, 400, 24, rebar, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, rebar);
  ASSERT_NE(nullptr, toolbar);
  ::SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // The empty text at index 2 belongs to the separator.
  const wchar_t *texts[] = {L"Start", L"Stop", L"", L"Save", L"Email"};
  TBBUTTON buttons[5]{};
  for (int i = 0; i < 5; ++i) {
    buttons[i].iBitmap = I_IMAGENONE;
    // Commands follow the index, so "Save" is 103 and "Email" is 104, the ids looked up in the
    // menu below.
    buttons[i].idCommand = 100 + i;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = i == 2 ? BTNS_SEP : BTNS_SHOWTEXT;
    buttons[i].iString = reinterpret_cast<INT_PTR>(texts[i]);
  }
  buttons[4].fsState = 0; // disabled
  ::SendMessageW(toolbar, TB_ADDBUTTONSW, 5, reinterpret_cast<LPARAM>(buttons));
  REBARBANDINFOW band{};
  band.cbSize = sizeof(band);
  band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE;
  band.hwndChild = toolbar;
  band.cxMinChild = 40;
  band.cyMinChild = 24;
  // Index -1 appends the band; as the rebar's first it gets index 0, which the notification names
  // in uBand.
  ASSERT_TRUE(
      ::SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));

  // A chevron just after the second button: the rest is hidden.
  RECT second{};
  ::SendMessageW(toolbar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  ::MapWindowPoints(toolbar, rebar, reinterpret_cast<POINT *>(&second), 2);
  // The notification is filled in by hand, so no real chevron has to appear or be clicked.
  NMREBARCHEVRON chevron{};
  chevron.hdr.hwndFrom = rebar;
  chevron.hdr.code = static_cast<UINT>(RBN_CHEVRONPUSHED);
  chevron.uBand = 0;
  chevron.rc = RECT{second.right, 0, second.right + 12, 24};
  CAurDockFrameImpl::_ChevronMenuInfo info;
  info.lpnm = &chevron;
  ASSERT_TRUE(frame->GetDockFrameImpl()->PrepareChevronMenu(info));
  // Three buttons lie past the chevron's left edge: the separator, "Save" and "Email". Dropping
  // the leading separator leaves two items.
  ASSERT_EQ(2, ::GetMenuItemCount(info.hMenu)) << "the separator right after the shown buttons is dropped";
  wchar_t text[32] = {};
  ::GetMenuStringW(info.hMenu, 0, text, 32, MF_BYPOSITION);
  EXPECT_STREQ(L"Save", text);
  EXPECT_EQ(103u, ::GetMenuItemID(info.hMenu, 0));
  EXPECT_EQ(104u, ::GetMenuItemID(info.hMenu, 1));
  // The toolbar's disabled state has to carry over to the menu item.
  EXPECT_TRUE(::GetMenuState(info.hMenu, 104, MF_BYCOMMAND) & MF_GRAYED);
  frame->GetDockFrameImpl()->CleanupChevronMenu(info);
  EXPECT_EQ(nullptr, info.hMenu);

  // Nothing hidden: no menu, and the notification goes on down the frame's chain.
  chevron.rc = RECT{390, 0, 400, 24};
  // A fresh structure keeps the first call's results out of this one; with the chevron at x = 390,
  // all the short buttons end before it.
  CAurDockFrameImpl::_ChevronMenuInfo none;
  none.lpnm = &chevron;
  EXPECT_FALSE(frame->GetDockFrameImpl()->PrepareChevronMenu(none));
  frame->Destroy();
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// A program's main frame as the device sessions expect it: their requests handled in front of
// the application frame's own map.
class SessionFrame : public aur::cdf::CMessagesImpl<SessionFrame, CAurAppDockFrame>
{
  // The alias is needed by CHAIN_MSG_MAP: the comma between the template arguments would otherwise
  // split the macro's argument in two.
  typedef aur::cdf::CMessagesImpl<SessionFrame, CAurAppDockFrame> Base;

public:
  // Entries are tried from the top, so the frame's own message is handled before the session layer
  // and the frame's map get a turn.
  BEGIN_MSG_MAP(SessionFrame)
  MESSAGE_HANDLER(WM_APP + 60, OnOwn)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  void OnStatusText(const wchar_t *text) { status = text ? text : L""; }
  // The return value is a marker that shows the test this handler ran.
  LRESULT OnOwn(UINT, WPARAM, LPARAM, BOOL &) { return 60; }

  // Holds its own copy of the text, so it can be compared once the message has returned.
  std::wstring status;
};

TEST(AppFrameWithBars, ASessionFrameRoutesItsOwnTheSessionsAndTheFramesMessages)
{
  auto *frame = new SessionFrame;
  auto *content = new TestPane(50, 50);
  frame->SetContent(content);
  ASSERT_TRUE(frame->Create(nullptr));
  const HWND hwnd = frame->GetHwnd();
  // Each of the three messages is answered at a different level: this class, the session layer,
  // then the application frame.
  EXPECT_EQ(60, ::SendMessageW(hwnd, WM_APP + 60, 0, 0));
  ::SendMessageW(hwnd, aur::cdf::WM_CDF_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(L"Connected"));
  EXPECT_EQ(L"Connected", frame->status);
  ::SendMessageW(hwnd, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(content->GetHwnd(), ::GetFocus()) << "the frame's own map still runs";
  frame->Destroy();
  // Destroying the frame leaves the content alive, so the test ends it separately.
  content->Destroy();
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

} // namespace
