// Auto-hide panes and the ghost-outline drag of the docking frame under an X server of the
// test's own, driven by real pointer input (xdotool): panes pinned up by their pin buttons,
// slid out by resting on or clicking their tabs, sliding back once the focus has left, docked
// again by the pin, and a docked pane dragged by its outline.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "ui/core/aur_icon.h"
#include "ui/frames/dock_frame.h"
#include "ui/frames/dock_window.h"
#include "ui/frames/tests/dock_x11_fixture.h"
#include "ui/frames/tests/frames_host.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using aur::frames::kDockBottom;
using aur::frames::kDockLeft;
using frames_test::TestPane;

constexpr COLORREF kMessagesColour = RGB(255, 250, 230);

// A view that takes the focus when clicked, as an editing view does.
class FocusPane : public TestPane
{
public:
  using TestPane::TestPane;
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    if (uMsg == WM_LBUTTONDOWN)
      ::SetFocus(hWnd);
    return TestPane::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }
};

class DockAutoHideX11Test : public frames_test::DockX11Fixture
{
protected:
  void Build()
  {
    frame = new CAurAppDockFrame;
    frame->SetText(L"Capture");
    view = new FocusPane(200, 150, RGB(255, 255, 255));
    frame->SetContent(view);
    ASSERT_TRUE(frame->Create(nullptr));
    ::SetWindowPos(frame->GetHwnd(), nullptr, 40, 40, 800, 560, SWP_NOZORDER);
    frame->Show(SW_SHOW);
    ASSERT_TRUE(info.LoadSystemIcon(32516 /* IDI_INFORMATION */, 16, 16));
    ASSERT_TRUE(warning.LoadSystemIcon(32515 /* IDI_WARNING */, 16, 16));
    struct Pane
    {
      IAurDockWindow **dock;
      FocusPane **content;
      const wchar_t *name;
      COLORREF colour;
      CAurIcon *icon;
    };
    for (const Pane &p : {Pane{&messages, &messagesView, L"Messages", kMessagesColour, &info},
                          Pane{&filters, &filtersView, L"Filters", RGB(230, 255, 230), &warning}}) {
      ASSERT_TRUE(frame->CreateDockWindow(p.name, p.dock));
      *p.content = new FocusPane(60, 60, p.colour);
      (*p.content)->SetText(p.name);
      (*p.content)->GetIconResource().AttachHandle(p.icon->GetHandle());
      (*p.dock)->SetContent(*p.content);
    }
    messages->SetWidth(180);
    messages->SetDockedState(kDockLeft, false, true);
    messages->ApplyState();
    filters->SetHeight(120);
    filters->SetDockedState(kDockBottom, false, true);
    filters->ApplyState();
    ASSERT_NE(0u, Shown(frame->GetHwnd()));
  }
  void TearDown() override
  {
    for (IAurDockWindow *dock : {messages, filters})
      if (dock)
        dock->Release();
    if (frame)
      frame->Destroy();
    delete messagesView;
    delete filtersView;
    delete view;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    DockX11Fixture::TearDown();
  }

  CAurAutoHideManager &Bars() { return frame->GetDockFrameImpl()->GetAutoHideManager(); }
  static POINT Centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  POINT OnScreen(POINT client)
  {
    ::ClientToScreen(frame->GetHwnd(), &client);
    return client;
  }
  POINT TabPoint(IAurDockWindow *dock) { return OnScreen(Centre(Bars().GetTabRect(dock->GetHwnd()))); }
  static POINT PinPoint(IAurDockWindow *dock)
  {
    const aur::frames::PaneCaptionLayout layout = aur::frames::GetPaneCaptionLayout(dock->GetHwnd(), true);
    RECT window{};
    ::GetWindowRect(dock->GetHwnd(), &window);
    const POINT at = Centre(layout.pin);
    return POINT{window.left + at.x, window.top + at.y};
  }
  // A point on a docked pane's caption, clear of its buttons.
  static POINT CaptionPoint(IAurDockWindow *dock)
  {
    const aur::frames::PaneCaptionLayout layout = aur::frames::GetPaneCaptionLayout(dock->GetHwnd(), true);
    RECT window{};
    ::GetWindowRect(dock->GetHwnd(), &window);
    return POINT{window.left + 40, window.top + (layout.caption.top + layout.caption.bottom) / 2};
  }
  static const aur::frames::CDragOutline &Outline(IAurDockWindow *dock)
  {
    return static_cast<CAurDockWindow *>(dock)->GetPane()->GetDragOutline();
  }
  POINT ViewPoint() { return aur::testing::ScreenPointOf(view->GetHwnd(), POINT{300, 200}); }
  bool OutFully(IAurDockWindow *dock)
  {
    return RunUntil([&] { return Bars().GetSlidOutPane() == dock->GetHwnd() && !Bars().IsSliding(); });
  }
  bool HasFocus(TestPane *pane) { return ::GetFocus() == pane->GetHwnd(); }

  CAurAppDockFrame *frame = nullptr;
  FocusPane *view = nullptr;
  IAurDockWindow *messages = nullptr;
  IAurDockWindow *filters = nullptr;
  FocusPane *messagesView = nullptr;
  FocusPane *filtersView = nullptr;
  CAurIcon info;
  CAurIcon warning;
};

TEST_F(DockAutoHideX11Test, PinnedPanesSlideOutOnDemandAndBackWhenTheFocusLeaves)
{
  Build();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(
      aur::testing::CaptureWindowToPng(frame->GetHwnd(), aur::testing::ArtifactPath("dock_panes_docked")));

  // The pin's tip, shown by the X server under the resting pointer.
  MoveTo(PinPoint(messages));
  const aur::frames::CCaptionTip &tip = static_cast<CAurDockWindow *>(messages)->GetPane()->GetCaptionTip();
  ASSERT_TRUE(RunUntil([&] { return tip.IsShown() && m_presenter->XWindowOf(tip.GetWindow()) != 0; }));
  EXPECT_STREQ(L"Click to auto hide window", tip.GetText());
  Settle();
  RECT tipRect{};
  ::GetWindowRect(tip.GetWindow(), &tipRect);
  RECT around{};
  ::GetWindowRect(messages->GetHwnd(), &around);
  around.bottom = std::max(around.top + 90, tipRect.bottom + 10);
  around.right = std::max(around.right, tipRect.right + 10);
  EXPECT_TRUE(SaveScreenPng(around, "dock_caption_tip"));

  // Both pinned up by their pin buttons.
  ClickAndSettle(PinPoint(messages));
  ASSERT_TRUE(RunUntil([&] { return messages->IsAutoHidden(); }));
  ClickAndSettle(PinPoint(filters));
  ASSERT_TRUE(RunUntil([&] { return filters->IsAutoHidden(); }));
  MoveTo(ViewPoint());
  Settle();
  EXPECT_EQ(nullptr, Bars().GetSlidOutPane());
  EXPECT_FALSE(::IsWindowVisible(messages->GetHwnd()));
  // The view now reaches the left bar; the tab is drawn there on the X screen.
  RECT bar = Bars().GetBarRect(kDockLeft);
  RECT viewRect{};
  ::GetWindowRect(view->GetHwnd(), &viewRect);
  EXPECT_EQ(OnScreen(POINT{bar.right, 0}).x, viewRect.left);
  const RECT tab = Bars().GetTabRect(messages->GetHwnd());
  EXPECT_EQ(0xE4E4E4u, ScreenPixel(OnScreen(POINT{tab.left + 2, tab.bottom - 3}))) << "the tab's face";
  EXPECT_TRUE(
      aur::testing::CaptureWindowToPng(frame->GetHwnd(), aur::testing::ArtifactPath("dock_autohide_tabs")));

  // Resting on the tab slides the pane out over the view, without the focus.
  MoveTo(TabPoint(messages));
  MoveTo(POINT{TabPoint(messages).x, TabPoint(messages).y + 2});
  ASSERT_TRUE(OutFully(messages));
  EXPECT_FALSE(HasFocus(messagesView));
  RECT pane{};
  ::GetWindowRect(messagesView->GetHwnd(), &pane);
  const POINT inside{pane.left + 40, pane.top + 60};
  RECT slid{};
  ::GetWindowRect(messages->GetHwnd(), &slid);
  EXPECT_EQ(viewRect.left, slid.left) << "over the view, from the bar's edge";
  EXPECT_EQ(180, slid.right - slid.left) << "as wide as it was docked";
  EXPECT_EQ(0xFFFAE6u, ScreenPixel(inside)) << "the X screen shows the pane over the view";
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(frame->GetHwnd(),
                                               aur::testing::ArtifactPath("dock_autohide_slid_out")));
  // The pointer gone, the pane goes back and the view shows again.
  MoveTo(ViewPoint());
  ASSERT_TRUE(RunUntil([&] { return Bars().GetSlidOutPane() == nullptr; }));
  Settle();
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(inside));

  // A click on the bottom tab slides that pane out with the focus; the pointer leaving does
  // not take it back while it has the focus, a click in the view does.
  ClickAndSettle(TabPoint(filters));
  ASSERT_TRUE(OutFully(filters));
  EXPECT_TRUE(HasFocus(filtersView));
  MoveTo(ViewPoint());
  aur::testing::PumpFor(500);
  Settle();
  EXPECT_EQ(filters->GetHwnd(), Bars().GetSlidOutPane()) << "the focus keeps it out";
  ClickAndSettle(ViewPoint());
  ASSERT_TRUE(RunUntil([&] { return Bars().GetSlidOutPane() == nullptr; }));
  EXPECT_TRUE(HasFocus(view));

  // Out again, its pin (lying flat now) docks the pane back into its site.
  ClickAndSettle(TabPoint(messages));
  ASSERT_TRUE(OutFully(messages));
  ClickAndSettle(PinPoint(messages));
  ASSERT_TRUE(RunUntil([&] { return !messages->IsAutoHidden() && messages->IsDocked(); }));
  int side = -1;
  ASSERT_TRUE(frame->GetDockFrameImpl()->GetDockLayout().Find(messages->GetHwnd(), &side, nullptr));
  EXPECT_EQ(kDockLeft, side);
  ::GetWindowRect(messages->GetHwnd(), &pane);
  EXPECT_EQ(180, pane.right - pane.left);
  EXPECT_TRUE(filters->IsAutoHidden()) << "the other tab stays";
}

TEST_F(DockAutoHideX11Test, ADockedPaneIsDraggedByItsOutline)
{
  Build();
  ASSERT_FALSE(HasFatalFailure());
  RECT docked{};
  ::GetWindowRect(messages->GetHwnd(), &docked);
  const POINT grab = CaptionPoint(messages);
  const POINT middle = ViewPoint();
  PressAndMove(grab, middle);
  const aur::frames::CDragOutline &outline = Outline(messages);
  ASSERT_TRUE(RunUntil([&] { return outline.IsShown(); }));
  EXPECT_TRUE(messages->IsDocked()) << "only the outline moves";
  const RECT ghost = outline.GetRect();
  EXPECT_TRUE(::PtInRect(&ghost, middle));
  // The outline's halftone on the X screen: black and white pixels side by side.
  const POINT edge{(ghost.left + ghost.right) / 2, ghost.top + 1};
  const unsigned long a = ScreenPixel(edge), b = ScreenPixel(POINT{edge.x + 1, edge.y});
  EXPECT_TRUE((a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0)) << std::hex << a << " " << b;
  RECT picture{};
  ::GetWindowRect(frame->GetHwnd(), &picture);
  EXPECT_TRUE(SaveScreenPng(picture, "dock_drag_outline"));
  // Nothing under the outline changed: the pane's own pixels are still in its site.
  EXPECT_EQ(0xFFFAE6u, ScreenPixel(POINT{docked.left + 20, docked.bottom - 20}));

  XdotoolAndSettle({"mouseup", "1"});
  ASSERT_TRUE(RunUntil([&] { return messages->IsFloating(); }));
  EXPECT_FALSE(outline.IsShown());
  RECT floating{};
  ::GetWindowRect(messages->GetHwnd(), &floating);
  EXPECT_EQ(ghost, floating) << "the pane goes where the outline was";
  EXPECT_NE(0u, m_presenter->XWindowOf(messages->GetHwnd())) << "a floating pane is an X window of its own";
}

// Esc ends a drag where it began, as users know from the system's own drags: the outline
// goes, the pane stays in its site, the key does not reach the focused control (whose own Esc
// would move the focus out of the pane), and letting go afterwards drops nothing.
TEST_F(DockAutoHideX11Test, EscapeCancelsAnOutlineDrag)
{
  Build();
  ASSERT_FALSE(HasFatalFailure());
  RECT docked{};
  ::GetWindowRect(messages->GetHwnd(), &docked);
  ClickAndSettle(POINT{docked.left + 20, docked.bottom - 20});
  ASSERT_TRUE(HasFocus(messagesView));
  const POINT grab = CaptionPoint(messages);
  const POINT middle = ViewPoint();
  PressAndMove(grab, middle);
  const aur::frames::CDragOutline &outline = Outline(messages);
  ASSERT_TRUE(RunUntil([&] { return outline.IsShown(); }));
  const RECT ghost = outline.GetRect();

  XdotoolAndSettle({"key", "Escape"});
  ASSERT_TRUE(RunUntil([&] { return !outline.IsShown(); }));
  EXPECT_NE(messages->GetHwnd(), ::GetCapture());
  EXPECT_TRUE(HasFocus(messagesView)) << "the Esc was the drag's";
  // The X screen no longer shows the outline's halftone where it was.
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(POINT{(ghost.left + ghost.right) / 2, ghost.top + 1}));

  MoveTo(POINT{middle.x + 30, middle.y + 20});
  XdotoolAndSettle({"mouseup", "1"});
  aur::testing::PumpFor(100);
  EXPECT_FALSE(outline.IsShown());
  EXPECT_TRUE(messages->IsDocked());
  EXPECT_FALSE(messages->IsFloating());
  RECT after{};
  ::GetWindowRect(messages->GetHwnd(), &after);
  EXPECT_EQ(docked, after) << "the pane stays where it was";
  int side = -1;
  ASSERT_TRUE(frame->GetDockFrameImpl()->GetDockLayout().Find(messages->GetHwnd(), &side, nullptr));
  EXPECT_EQ(kDockLeft, side);

  // The next drag is an ordinary one again.
  Drag(grab, middle);
  ASSERT_TRUE(RunUntil([&] { return messages->IsFloating(); }));
}

// When the whole pane follows the pointer, Esc puts it back: a floating pane where it floated,
// a docked one into its site.
TEST_F(DockAutoHideX11Test, EscapePutsAFullWindowDragBack)
{
  Build();
  ASSERT_FALSE(HasFatalFailure());
  aur::frames::CDockingSettings::Instance().SetStyleFlags(aur::frames::kDockKeepDragStyle |
                                                          aur::frames::kDockFullWindowDrag);
  struct Restore
  {
    ~Restore() { aur::frames::CDockingSettings::Instance().SetStyleFlags(7); }
  } restore;
  RECT docked{};
  ::GetWindowRect(messages->GetHwnd(), &docked);
  const POINT middle = ViewPoint();

  // Docked: out of its site while dragged, back in after Esc, as wide as before.
  PressAndMove(CaptionPoint(messages), middle);
  ASSERT_TRUE(RunUntil([&] { return messages->IsFloating(); }));
  XdotoolAndSettle({"key", "Escape"});
  ASSERT_TRUE(RunUntil([&] { return messages->IsDocked(); }));
  XdotoolAndSettle({"mouseup", "1"});
  aur::testing::PumpFor(100);
  EXPECT_TRUE(messages->IsDocked());
  RECT after{};
  ::GetWindowRect(messages->GetHwnd(), &after);
  EXPECT_EQ(docked, after);

  // Floating: back where it was when the drag began.
  messages->SetFloatingState(420, 300, 200, 150);
  messages->ApplyState();
  ASSERT_TRUE(RunUntil([&] { return messages->IsFloating(); }));
  Settle();
  RECT floating{};
  ::GetWindowRect(messages->GetHwnd(), &floating);
  POINT grab{floating.left + 40, floating.top};
  while (grab.y < floating.bottom &&
         ::SendMessageW(messages->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y)) != HTCAPTION)
    ++grab.y;
  ASSERT_LT(grab.y, floating.bottom) << "the floating pane has a caption";
  grab.y += 2;
  PressAndMove(grab, POINT{grab.x - 150, grab.y + 60});
  RECT moved{};
  ASSERT_TRUE(RunUntil([&] {
    ::GetWindowRect(messages->GetHwnd(), &moved);
    return moved.left != floating.left;
  }));
  XdotoolAndSettle({"key", "Escape"});
  XdotoolAndSettle({"mouseup", "1"});
  aur::testing::PumpFor(100);
  ::GetWindowRect(messages->GetHwnd(), &after);
  EXPECT_EQ(floating, after);
  EXPECT_TRUE(messages->IsFloating());
}

} // namespace
