// The docking and application frames, the dock windows and their state, the docking settings
// and the frame layer's message loop, in live windows.
#include "framework/app_context.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/action.h"
#include "ui/frames/dock_frame.h"
#include "ui/frames/dock_window.h"
#include "ui/frames/tests/dock_state_store.h"
#include "ui/frames/tests/frames_host.h"

#include <algorithm>
#include <atlframe.h>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using frames_test::MapStore;
using frames_test::TestPane;

// A bar stand-in: like a rebar or status bar it sizes itself to its parent's width and its
// own height when sent WM_SIZE (0, 0).
class BarPane : public TestPane
{
public:
  // The 10 is only a nominal width, since the WM_SIZE handler below replaces it with the parent's.
  // The counter behind alive is how a test learns whether the bars have been deleted.
  BarPane(int height, int *alive) : TestPane(10, height, RGB(200, 200, 255), alive) {}
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    // Only the request form of WM_SIZE has a zero lParam. The SetWindowPos below causes another
    // WM_SIZE, but that one carries the real width and height, so it goes on to TestPane and does
    // not come back in here.
    if (uMsg == WM_SIZE && lParam == 0) {
      RECT parent{};
      ::GetClientRect(::GetParent(hWnd), &parent);
      ::SetWindowPos(hWnd, nullptr, 0, 0, parent.right, GetPreferredHeight(), SWP_NOZORDER | SWP_NOMOVE);
      // The request ends here: passing it on would show TestPane a size of 0 x 0, which the bar
      // never has.
      lResult = 0;
      return TRUE;
    }
    return TestPane::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }
};

// The bar is handed over through SetReBar or SetStatusBar and then belongs to the frame, so a test
// must not destroy it itself.
TestPane *MakeBar(int height, int *alive)
{
  return new BarPane(height, alive);
}

struct FrameFixture : ::testing::Test
{
  void SetUp() override
  {
    // The frame is made without a window here, so a test can set bars and content either before or
    // after Create.
    frame = new CAurAppDockFrame;
    frame->SetText(L"Frame");
  }
  void TearDown() override
  {
    // A test that destroys the frame itself must set the pointer to null, or the frame would be
    // destroyed twice.
    if (frame)
      frame->Destroy();
    // The frame's WM_DESTROY posted a quit message: drop it.
    MSG msg;
    // Left in the queue, the quit message would end the message loop of a later test on this
    // thread. The filter range takes WM_QUIT alone and leaves other messages where they are.
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  void Create(int width = 640, int height = 480)
  {
    ASSERT_TRUE(frame->Create(nullptr));
    ::SetWindowPos(frame->GetHwnd(), nullptr, 10, 10, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    frame->Show(SW_SHOW);
    // Showing and sizing queue further messages. They are handled here so that the tests measure a
    // finished layout.
    aur::testing::PumpUntilIdle(2000);
  }
  // A pane floating at (x, y), 200 x 150, holding the content, shown; null (and a failure) when
  // the frame makes none.
  IAurDockWindow *FloatingPane(const wchar_t *caption, TestPane *content, int x, int y)
  {
    // The caller gets a reference and gives it back through DestroyFrameAndPane. The content stays
    // the caller's object too.
    IAurDockWindow *dock = nullptr;
    if (!frame->CreateDockWindow(caption, &dock)) {
      ADD_FAILURE() << "no dock window";
      return nullptr;
    }
    // The content comes first because the pane has no window until it has one. Place and
    // visibility are then stored, and ApplyState puts them onto that window as the last step.
    dock->SetContent(content);
    dock->SetFloatingState(x, y, 200, 150);
    dock->SetVisible(true);
    dock->ApplyState();
    return dock;
  }
  // The frame goes first, with the pane's window, then the pane and its content.
  void DestroyFrameAndPane(IAurDockWindow *dock, TestPane *content)
  {
    // This gives up only the test's own reference. The content is destroyed last because the
    // pane's window shows it until the frame is gone, and the frame pointer is cleared so that
    // TearDown does not destroy the frame again.
    dock->Release();
    frame->Destroy();
    frame = nullptr;
    content->Destroy();
  }
  RECT ClientRectOf(HWND child)
  {
    // GetWindowRect answers in screen coordinates. Mapping both corners into the frame's client
    // area makes the result comparable with GetClientRect of the frame.
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, frame->GetHwnd(), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  }

  CAurAppDockFrame *frame = nullptr;
};

TEST(DockingSettings, DerivedColoursOfTheDefaultBase)
{
  struct Case
  {
    int hue, luminance, saturation;
    COLORREF expected;
  };
  // 0xE4E4E4 is a grey of luminance 215: the saturation stays 0, so each derived colour is the
  // grey of the new luminance, L x 255 / 240 truncated.
  const Case cases[] = {
      {-1, -16, -36, 0xD3D3D3}, {-2, 3, -28, 0xE7E7E7}, {0, -27, -61, 0xC7C7C7}, {-1, -83, -95, 0x8C8C8C}};
  // The settings are one shared instance, so the base colour set here is still in place for
  // whatever runs later in the process.
  aur::frames::CDockingSettings &settings = aur::frames::CDockingSettings::Instance();
  settings.SetBaseColor(0xE4E4E4);
  for (int i = 0; i < 4; ++i) {
    const Case &c = cases[i];
    // First row: 215 - 16 = 199, and 199 x 255 / 240 = 211.4, which gives 211 or 0xD3. Second row:
    // 218 gives 231.6, so 231 or 0xE7. The negative saturation deltas change nothing because
    // saturation does not go below 0.
    EXPECT_EQ(c.expected,
              aur::frames::CDockingSettings::DeriveColour(0xE4E4E4, c.hue, c.luminance, c.saturation))
        << "colour " << i + 1;
    // The stored colours must come in the order of the table, as the index is all that ties a
    // derived colour to its deltas.
    EXPECT_EQ(c.expected, settings.GetDerivedColor(i));
  }
  // A coloured base keeps its hue moved by the delta.
  const COLORREF blue = aur::frames::CDockingSettings::DeriveColour(RGB(0, 0, 255), 0, -40, 0);
  // Pure blue has luminance 120 on the scale of 240. The delta takes it to 80, which is darker,
  // but with no change of hue blue must still outweigh red.
  EXPECT_GT(GetBValue(blue), GetRValue(blue));
  EXPECT_EQ(0xE4E4E4u, settings.GetBaseColor()) << "the layer has no visual style: the fixed base";
}

TEST_F(FrameFixture, BarsTakeTheTopAndBottomAndTheClientTheRestOnEverySize)
{
  // Both bars count in this one variable, so it can return to 0 only when both are gone.
  int alive = 0;
  TestPane *rebar = MakeBar(30, &alive);
  TestPane *status = MakeBar(20, &alive);
  // Bars and content are set before the frame has a window. Their own windows must therefore come
  // into being during Create.
  frame->SetReBar(rebar);
  frame->SetStatusBar(status);
  auto *content = new TestPane(200, 150);
  frame->SetContent(content);
  Create();
  RECT client{};
  ::GetClientRect(frame->GetHwnd(), &client);
  EXPECT_EQ((RECT{0, 0, client.right, 30}), ClientRectOf(rebar->GetHwnd()));
  EXPECT_EQ((RECT{0, client.bottom - 20, client.right, client.bottom}), ClientRectOf(status->GetHwnd()));
  // The three rectangles must meet without gap or overlap: with a client height of 400 the rebar
  // has 0 to 30, the client 30 to 380 and the status bar 380 to 400.
  EXPECT_EQ((RECT{0, 30, client.right, client.bottom - 20}), ClientRectOf(frame->GetClient()->GetHwnd()));
  EXPECT_EQ(content->GetHwnd(), ::GetFocus()) << "the content was focused when it got its window";

  ::SetWindowPos(frame->GetHwnd(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  aur::testing::PumpUntilIdle(2000);
  ::GetClientRect(frame->GetHwnd(), &client);
  EXPECT_EQ((RECT{0, client.bottom - 20, client.right, client.bottom}), ClientRectOf(status->GetHwnd()));
  RECT contentRect{};
  ::GetClientRect(content->GetHwnd(), &contentRect);
  // The rectangle is in the content's own coordinates, so its bottom is its height: the frame's
  // client height less 30 for the rebar and 20 for the status bar.
  EXPECT_EQ(client.bottom - 50, contentRect.bottom) << "the content fills the client";

  // A hidden bar gives its place up.
  ::ShowWindow(status->GetHwnd(), SW_HIDE);
  // The bar is hidden behind the frame's back with ShowWindow, so the test asks for the new layout
  // itself.
  frame->UpdateLayout();
  EXPECT_EQ(client.bottom, ClientRectOf(frame->GetClient()->GetHwnd()).bottom);

  // The frame's minimum tracking size includes the content's measured size.
  content->Measure();
  // The structure starts zeroed, so the minimum sizes read below can only come from the handling
  // of the message.
  MINMAXINFO info{};
  ::SendMessageW(frame->GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_GE(info.ptMinTrackSize.x, 200);
  EXPECT_GE(info.ptMinTrackSize.y, 150);
  // The content and the window's frame round it, once; the system's smallest window is a floor
  // under that, not a part of the sum.
  const SIZE desired = content->GetLayoutItem()->GetDesiredSize();
  // The desired size is a client size. AdjustWindowRectEx moves the edges outwards by caption and
  // borders, so left and top turn negative and the full size has to be taken as a difference.
  RECT framed{0, 0, desired.cx, desired.cy};
  ::AdjustWindowRectEx(&framed, static_cast<DWORD>(::GetWindowLongW(frame->GetHwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(frame->GetHwnd(), GWL_EXSTYLE)));
  EXPECT_EQ(std::max<LONG>(framed.right - framed.left, ::GetSystemMetrics(SM_CXMINTRACK)),
            info.ptMinTrackSize.x);
  EXPECT_EQ(std::max<LONG>(framed.bottom - framed.top, ::GetSystemMetrics(SM_CYMINTRACK)),
            info.ptMinTrackSize.y);

  frame->Destroy();
  frame = nullptr;
  // The test never destroys the bars, so a count of 0 shows that the frame did it.
  EXPECT_EQ(0, alive) << "the bars are deleted with the frame";
  // The content object outlives its window, so it can still be asked for its handle here and needs
  // its own Destroy below.
  EXPECT_FALSE(::IsWindow(content->GetHwnd()));
  content->Destroy(); // the content is not the frame's
}

TEST_F(FrameFixture, ShowCloseAndTheQuitMessageOfTheTopLevelFrame)
{
  Create();
  // Show returns the visibility before the call, as ShowWindow does, not whether the call worked.
  EXPECT_TRUE(frame->Show(SW_HIDE)) << "it was visible";
  EXPECT_FALSE(frame->Show(SW_SHOW));
  struct CloseCounter : WTL::CMessageFilter
  {
    int closes = 0;
    BOOL PreTranslateMessage(MSG *msg) override
    {
      if (msg->message == WM_CLOSE)
        ++closes;
      // The counter only watches. Returning TRUE would swallow WM_CLOSE, the frame would stay open
      // and the loop would never get its quit message.
      return FALSE;
    }
  } counter;
  WTL::CMessageLoop loop;
  loop.AddMessageFilter(&counter);
  // Filters run newest first, so the frame sees each message before the counter. The counter
  // reaches 1 only if the frame lets WM_CLOSE pass.
  loop.AddMessageFilter(frame);
  // Closing before the loop runs works because the message waits in the queue. Filters see queued
  // messages only, so a count of 1 also shows that Close posts WM_CLOSE and does not send it.
  frame->Close();
  // WM_CLOSE reaches DefWindowProc, which destroys the frame; its WM_DESTROY posts WM_QUIT(1).
  const int code = loop.Run();
  EXPECT_EQ(1, counter.closes);
  // Run returns the wParam of WM_QUIT, which is how the frame's exit code gets out of the loop.
  EXPECT_EQ(1, code);
  EXPECT_FALSE(::IsWindow(frame->GetHwnd()));
}

TEST_F(FrameFixture, TheMessageFilterOffersKeysToTheActionsOfTheWindowChain)
{
  auto *content = new TestPane(100, 100);
  frame->SetContent(content);
  Create();
  int runs = 0;
  CAurAction *action = frame->GetActionMap().Add(4711, -1, false);
  ASSERT_NE(nullptr, action);
  action->SetShortcutKey('N');
  // FVIRTKEY makes the 'N' a virtual key code, so it is compared with WM_KEYDOWN and not with a
  // typed character. FCONTROL requires Ctrl with it.
  action->SetShortcutModifiers(FVIRTKEY | FCONTROL);
  // The handler holds a reference to the local counter, so the frame with its action map has to go
  // before this function returns.
  action->ExecuteHandler = [&runs](CAurAction *) { ++runs; };
  ::SetFocus(content->GetHwnd());
  // The message is built by hand and never posted. It goes straight to the filter, so nothing but
  // the filter can run the action.
  MSG key{content->GetHwnd(), WM_KEYDOWN, 'N', 0, 0, {0, 0}};
  // WM_KEYDOWN does not say whether Ctrl is down, so the key is really pressed and the input
  // pumped before the filter is asked.
  aur::testing::KeyDown(VK_CONTROL);
  aur::testing::PumpUntilIdle(1000);
  EXPECT_TRUE(frame->PreTranslateMessage(&key)) << "deep in the content, the frame's action takes it";
  // Ctrl is released at once, because a key left down would change the meaning of later keyboard
  // input.
  aur::testing::KeyUp(VK_CONTROL);
  aur::testing::PumpUntilIdle(1000);
  EXPECT_EQ(1, runs);
  MSG other{content->GetHwnd(), WM_CHAR, 'n', 0, 0, {0, 0}};
  // A character message matches no shortcut, so the filter must return FALSE and leave it to be
  // dispatched to the content.
  EXPECT_FALSE(frame->PreTranslateMessage(&other));
  frame->Destroy();
  frame = nullptr;
  content->Destroy();
}

TEST_F(FrameFixture, ReplacingTheContentDestroysTheOldWindowOnly)
{
  Create();
  auto *first = new TestPane(10, 10);
  auto *second = new TestPane(10, 10);
  // The frame already has its window here, so the content must get one within SetContent, not at a
  // later Create.
  frame->SetContent(first);
  ASSERT_TRUE(::IsWindow(first->GetHwnd()));
  frame->SetContent(second);
  EXPECT_FALSE(::IsWindow(first->GetHwnd()));
  EXPECT_TRUE(::IsWindow(second->GetHwnd()));
  EXPECT_EQ(second->GetHwnd(), ::GetFocus());
  // Setting the content that is already there must leave it in place, though replacing a content
  // destroys the old window.
  frame->SetContent(second);
  EXPECT_EQ(second, frame->GetContent());
  frame->SetContent(nullptr);
  EXPECT_FALSE(::IsWindow(second->GetHwnd()));
  // With neither a content nor a rebar left, a rebar's request for a new layout must still be
  // answered with 0.
  NMHDR autosize{frame->GetHwnd(), 0, static_cast<UINT>(RBN_AUTOSIZE)};
  EXPECT_EQ(0, ::SendMessageW(frame->GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&autosize)));
  frame->Destroy();
  frame = nullptr;
  // Replacing and removing took only the windows. Both objects are still the test's to destroy.
  first->Destroy();
  second->Destroy();
}

TEST_F(FrameFixture, DockingIsAcceptedByTheMaskOfTheDockAreas)
{
  Create();
  CAurDockFrameImpl *kit = frame->GetDockFrameImpl();
  // The dock area is in client coordinates, while FindDockSide takes screen points, so each point
  // below is converted first.
  const RECT area = kit->GetDockArea();
  const POINT nearLeft =
      aur::testing::ScreenPointOf(frame->GetHwnd(), POINT{area.left + 5, (area.top + area.bottom) / 2});
  const POINT nearTop =
      aur::testing::ScreenPointOf(frame->GetHwnd(), POINT{(area.left + area.right) / 2, area.top + 5});
  const POINT middle = aur::testing::ScreenPointOf(
      frame->GetHwnd(), POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2});
  struct Case
  {
    int mask;
    int left;
    int top;
  };
  // Mask 3 admits the left but not the top, and 12 the reverse. Mask 11 is 8 + 2 + 1: it shares 8
  // with 12 and 1 + 2 with 3, so it admits both. Mask 0 admits no side.
  const Case cases[] = {{0, -1, -1},
                        {3, aur::frames::kDockLeft, -1},
                        {12, -1, aur::frames::kDockTop},
                        {11, aur::frames::kDockLeft, aur::frames::kDockTop}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.left, kit->FindDockSide(c.mask, nearLeft)) << "mask " << c.mask;
    EXPECT_EQ(c.top, kit->FindDockSide(c.mask, nearTop)) << "mask " << c.mask;
    // The middle is too far from every edge, so the answer is -1 whatever the mask allows.
    EXPECT_EQ(-1, kit->FindDockSide(c.mask, middle)) << "mask " << c.mask;
  }
}

// Each handler counts one kind of event. The handlers are bound to an instance of this type, which
// must live as long as the dock window can raise events.
struct DockEvents
{
  int shown = 0, hidden = 0, changed = 0, moved = 0;
  void OnShown(const CEventArgs &) { ++shown; }
  void OnHidden(const CEventArgs &) { ++hidden; }
  void OnChanged(const CEventArgs &) { ++changed; }
  void OnMoved(const CEventArgs &) { ++moved; }
};

TEST_F(FrameFixture, DockWindowsDockFloatAndHide)
{
  Create();
  IAurDockWindow *dock = nullptr;
  ASSERT_TRUE(frame->CreateDockWindow(L"Messages", &dock));
  ASSERT_NE(nullptr, dock);
  auto *content = new TestPane(80, 60);
  content->SetText(L"Messages");
  DockEvents events;
  // The events and ExecuteCommand are reached through the class here, while the rest of the test
  // keeps to the interface.
  auto *window = static_cast<CAurDockWindow *>(dock);
  window->ShownEvent.Add(aur::MakeEventHandler(&events, &DockEvents::OnShown));
  window->HiddenEvent.Add(aur::MakeEventHandler(&events, &DockEvents::OnHidden));
  window->DockChangedEvent.Add(aur::MakeEventHandler(&events, &DockEvents::OnChanged));
  dock->SetContent(content);
  ASSERT_TRUE(::IsWindow(dock->GetHwnd())) << "the pane exists once the frame and a content do";
  // Getting a window does not show the pane. It stays hidden until Dock or SetVisible.
  EXPECT_FALSE(dock->IsVisible());
  EXPECT_STREQ(L"Messages", dock->GetCaption());
  EXPECT_EQ(window, content->GetDockWindow()) << "a control in the pane finds its dock window";

  // The width is stored before docking and becomes the thickness of the pane on the right side.
  dock->SetWidth(150);
  dock->Dock(aur::frames::kDockRight, 0.5f);
  EXPECT_TRUE(dock->IsDocked());
  EXPECT_TRUE(dock->IsVisible());
  RECT client{};
  ::GetClientRect(frame->GetHwnd(), &client);
  RECT pane = ClientRectOf(dock->GetHwnd());
  EXPECT_EQ(client.right, pane.right) << "docked on the right";
  EXPECT_EQ(150, pane.right - pane.left);
  // From the right edge inwards come 150 pixels of pane and 5 of splitter, and the client ends
  // there.
  EXPECT_EQ(client.right - 150 - 5, ClientRectOf(frame->GetClient()->GetHwnd()).right)
      << "a 5-pixel splitter";
  EXPECT_EQ(1, events.changed);

  // The site's splitter dragged 30 pixels to the left widens the pane.
  const RECT grip = frame->GetDockFrameImpl()->GetDockLayout().GetSplitterRect(aur::frames::kDockRight);
  // The middle of the splitter is the safest place to grab a bar only a few pixels wide.
  const POINT from{(grip.left + grip.right) / 2, (grip.top + grip.bottom) / 2};
  aur::testing::MoveMouseTo(frame->GetHwnd(), from);
  aur::testing::PressMouse(aur::testing::MouseButton::Left,
                           aur::testing::ScreenPointOf(frame->GetHwnd(), from));
  // Press, move and release are pumped one by one, so that the splitter has begun tracking before
  // the mouse moves and has seen the move before the button goes up.
  aur::testing::PumpUntilIdle(1000);
  aur::testing::MoveMouseTo(frame->GetHwnd(), POINT{from.x - 30, from.y});
  aur::testing::PumpUntilIdle(1000);
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left,
                             aur::testing::ScreenPointOf(frame->GetHwnd(), POINT{from.x - 30, from.y}));
  aur::testing::PumpUntilIdle(1000);
  pane = ClientRectOf(dock->GetHwnd());
  // The pane lies to the right of its splitter, so moving the bar 30 pixels left gives 150 + 30 =
  // 180.
  EXPECT_EQ(180, pane.right - pane.left);

  EXPECT_TRUE(dock->Float());
  EXPECT_FALSE(dock->IsDocked());
  EXPECT_TRUE(dock->IsFloating());
  EXPECT_FALSE(::GetWindowLongW(dock->GetHwnd(), GWL_STYLE) & WS_CHILD)
      << "a floating pane is a top-level window";
  // Floating turns the frame from parent into owner, which keeps the pane above the frame and
  // hides it when the frame is minimised.
  EXPECT_EQ(frame->GetHwnd(), ::GetWindow(dock->GetHwnd(), GW_OWNER));

  // Closing hides; Escape in a floating pane hides it as well.
  ::SendMessageW(dock->GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(dock->IsVisible());
  EXPECT_EQ(1, events.hidden);
  dock->SetVisible(true);
  EXPECT_TRUE(dock->IsVisible());
  // Dock had already shown the pane once, yet the count is 1: it is the reopening after the close
  // that raises the event.
  EXPECT_EQ(1, events.shown);
  // The pane is floating at this point, so the close command hides it. The same command is given
  // to the docked pane further down with another result.
  window->ExecuteCommand(CAurDockWindow::kCloseAction);
  EXPECT_FALSE(dock->IsVisible());

  // Escape in a docked pane only hands the focus to the frame.
  dock->Dock(aur::frames::kDockLeft, 0.5f);
  ::SetFocus(content->GetHwnd());
  window->ExecuteCommand(CAurDockWindow::kCloseAction);
  EXPECT_TRUE(dock->IsVisible());
  EXPECT_NE(content->GetHwnd(), ::GetFocus());

  DestroyFrameAndPane(dock, content);
}

TEST_F(FrameFixture, ColourKeyTransparencyLeavesWhileDockedAndReturnsWhenFloating)
{
  Create();
  auto *content = new TestPane(80, 60);
  IAurDockWindow *dock = FloatingPane(L"Scope", content, 100, 100);
  ASSERT_NE(nullptr, dock);
  ASSERT_TRUE(dock->IsFloating());
  // The handle is taken once and used to the end, so the pane must keep the same window while it
  // docks and floats.
  const HWND pane = dock->GetHwnd();
  auto style = [pane] { return static_cast<DWORD>(::GetWindowLongW(pane, GWL_STYLE)); };
  auto exStyle = [pane] { return static_cast<DWORD>(::GetWindowLongW(pane, GWL_EXSTYLE)); };
  // Mode 2 is the colour key, and the colour beside it is the one that is not drawn.
  dock->SetTransparency(AurTransparency{2, RGB(255, 0, 255)});
  EXPECT_FALSE(style() & WS_CAPTION) << "a colour key takes caption and frame away";
  EXPECT_TRUE(exStyle() & WS_EX_LAYERED);
  dock->Dock(aur::frames::kDockBottom, 0.5f);
  ASSERT_TRUE(dock->IsDocked());
  // Docking takes the effect off the window but not out of the pane's state. Float below restores
  // it without another SetTransparency.
  EXPECT_FALSE(exStyle() & WS_EX_LAYERED) << "no transparency while docked";
  EXPECT_TRUE(style() & WS_CAPTION);
  ASSERT_TRUE(dock->Float());
  EXPECT_TRUE(exStyle() & WS_EX_LAYERED) << "floating again, the stored transparency is back";
  EXPECT_FALSE(style() & WS_CAPTION);
  // A default value turns transparency off for good, and the caption that the colour key had
  // removed must return with it.
  dock->SetTransparency(AurTransparency{});
  EXPECT_TRUE(style() & WS_CAPTION);
  EXPECT_FALSE(exStyle() & WS_EX_LAYERED);
  DestroyFrameAndPane(dock, content);
}

TEST_F(FrameFixture, ComingBackFromAnotherProgramRestoresTheFocus)
{
  auto *content = new TestPane(100, 100);
  frame->SetContent(content);
  Create();
  ::SetActiveWindow(frame->GetHwnd());
  ::SetFocus(content->GetHwnd());
  // A window of another module stands for another program.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurFramesOtherProgram";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND other = ::CreateWindowExW(0, L"AurFramesOtherProgram", L"other", WS_POPUP | WS_VISIBLE, 700, 0, 50, 50,
                                 nullptr, nullptr, reinterpret_cast<HINSTANCE>(0x4000), nullptr);
  ASSERT_NE(nullptr, other);
  ::SetActiveWindow(other);
  aur::testing::PumpUntilIdle(1000);
  // Activation is noticed through messages, so the state is read only after pumping.
  EXPECT_FALSE(GetAppContext()->IsAppActive());
  ::SetActiveWindow(frame->GetHwnd());
  aur::testing::PumpUntilIdle(1000);
  EXPECT_TRUE(GetAppContext()->IsAppActive());
  // Only the frame was activated. The focus on the content must come from what was remembered when
  // the application lost activation.
  EXPECT_EQ(content->GetHwnd(), ::GetFocus()) << "the control that had the focus has it again";
  ::DestroyWindow(other);
  frame->Destroy();
  frame = nullptr;
  content->Destroy();
}

TEST_F(FrameFixture, CaptionDoubleClickTogglesAndAnOffScreenPaneComesBackIntoView)
{
  Create();
  auto *content = new TestPane(80, 60);
  // Saved on a monitor that is gone.
  IAurDockWindow *dock = FloatingPane(L"Log", content, 5000, 4000);
  ASSERT_NE(nullptr, dock);
  ASSERT_TRUE(dock->IsFloating());
  RECT rect{};
  ::GetWindowRect(dock->GetHwnd(), &rect);
  // The virtual screen spans all monitors, and its origin is negative when one stands left of or
  // above the primary. Right and bottom are therefore origin plus size.
  const RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  EXPECT_GE(rect.left, screen.left);
  EXPECT_LE(rect.right, screen.right);
  EXPECT_LE(rect.bottom, screen.bottom) << "shown inside the virtual screen";
  // The pane is moved into view, not cut down: it keeps its width of 200.
  EXPECT_EQ(200, rect.right - rect.left);

  // Double-clicking the caption docks it at its remembered place and floats it again.
  DockEvents events;
  // The handler is added after the pane is first shown, so only the toggles below are counted.
  static_cast<CAurDockWindow *>(dock)->DockChangedEvent.Add(
      aur::MakeEventHandler(&events, &DockEvents::OnChanged));
  ::SendMessageW(dock->GetHwnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  EXPECT_TRUE(dock->IsDocked());
  ::SendMessageW(dock->GetHwnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  EXPECT_FALSE(dock->IsDocked());
  // Docking and floating must each raise the event. A lower bound is used because one toggle may
  // raise it more than once.
  EXPECT_GE(events.changed, 2);
  ::GetWindowRect(dock->GetHwnd(), &rect);
  EXPECT_EQ(200, rect.right - rect.left) << "back at its floating size";
  ::SendMessageW(dock->GetHwnd(), WM_NCLBUTTONDBLCLK, HTCLIENT, 0);
  EXPECT_FALSE(dock->IsDocked()) << "only the caption toggles";
  EXPECT_EQ(0, ::SendMessageW(dock->GetHwnd(), WM_NCRBUTTONDOWN, HTCAPTION, 0)) << "no system menu";

  // A pane that may dock nowhere is refused by every side.
  dock->SetDockSides(0);
  const RECT area = frame->GetDockFrameImpl()->GetDockArea();
  const POINT nearLeft = aur::testing::ScreenPointOf(frame->GetHwnd(), POINT{area.left + 3, area.top + 40});
  // The point lies 3 pixels inside the left edge, where a pane with that side allowed would dock,
  // so the -1 comes from the empty mask.
  EXPECT_EQ(-1, frame->GetDockFrameImpl()->FindDockSide(dock->GetDockSides(), nearLeft));
  DestroyFrameAndPane(dock, content);
}

TEST_F(FrameFixture, TabMovesThroughThePaneUnlessTheControlWantsIt)
{
  Create();
  // A content panel as dialogs have them: Tab walks into its controls.
  auto *content = new TestPane(120, 80);
  // The panel is no tab stop itself, and WS_EX_CONTROLPARENT lets the search for the next control
  // descend into its children.
  content->SetTabStop(false);
  content->SetExStyle(WS_EX_CONTROLPARENT);
  IAurDockWindow *dock = FloatingPane(L"Fields", content, 100, 100);
  ASSERT_NE(nullptr, dock);
  // Tab order follows the order of creation: first, second, wantsTab.
  HWND first = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 20,
                                 content->GetHwnd(), nullptr, nullptr, nullptr);
  HWND second = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 30, 80, 20,
                                  content->GetHwnd(), nullptr, nullptr, nullptr);
  HWND wantsTab =
      ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 5,
                        55, 80, 20, content->GetHwnd(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(first && second && wantsTab);
  auto *window = static_cast<CAurDockWindow *>(dock);
  ::SetFocus(first);
  EXPECT_TRUE(window->ExecuteCommand(CAurDockWindow::kNextAction));
  EXPECT_EQ(second, ::GetFocus());
  // Shift is really held down while the command runs, as it would be for Shift+Tab, and is
  // released before the next step.
  aur::testing::KeyDown(VK_SHIFT);
  aur::testing::PumpUntilIdle(1000);
  EXPECT_TRUE(window->ExecuteCommand(CAurDockWindow::kPreviousAction));
  aur::testing::KeyUp(VK_SHIFT);
  aur::testing::PumpUntilIdle(1000);
  EXPECT_EQ(first, ::GetFocus()) << "Shift+Tab goes back";
  ::SetFocus(wantsTab);
  // This is the condition for the next check: the multi-line edit must really claim the key, or a
  // refused command would prove nothing.
  ASSERT_TRUE(::SendMessageW(wantsTab, WM_GETDLGCODE, VK_TAB, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS));
  EXPECT_FALSE(window->ExecuteCommand(CAurDockWindow::kNextAction)) << "the key is left to the control";
  EXPECT_EQ(wantsTab, ::GetFocus());
  DestroyFrameAndPane(dock, content);
}

TEST(DockWindow, PackedPositionKeepsTheIndex)
{
  ATL::CComObject<CAurDockWindow> *dock = nullptr;
  // CreateInstance returns an object with a reference count of 0. AddRef takes the first
  // reference, and the Release at the end deletes it.
  ASSERT_EQ(S_OK, ATL::CComObject<CAurDockWindow>::CreateInstance(&dock));
  dock->AddRef();
  struct Case
  {
    int side, index;
    float offset;
    uint32_t packed;
  };
  // The top two bits hold 3 minus the side, the next 14 the index and the low 16 the offset times
  // 65535, truncated. Side 2, index 0x3FFF and offset 0.25 give 1, 0x3FFF and 16383.75, which
  // becomes 0x3FFF. That index is the largest that fits.
  const Case cases[] = {{3, 0, 0.5f, (0u << 30) | 0x7FFF},
                        {0, 1, 0.0f, (3u << 30) | (1u << 16)},
                        {1, 5, 1.0f, (2u << 30) | (5u << 16) | 0xFFFF},
                        {2, 0x3FFF, 0.25f, (1u << 30) | (0x3FFFu << 16) | 0x3FFF}};
  for (const Case &c : cases) {
    dock->SetDockedPosition(c.side, false);
    // SetDockedPosition starts at index 0; the state reader sets any index.
    MapStore store;
    store.ints = {{"IsDocked", 1}, {"DockIndex", c.index}, {"DockSide", c.side}};
    dock->LoadDockState(&store);
    // The store has no offset key, so loading leaves the offset alone and it is set here for the
    // case.
    dock->SetDockOffset(c.offset);
    EXPECT_EQ(c.packed, dock->GetPackedPosition()) << "side " << c.side << " index " << c.index;
  }
  dock->Release();
}

TEST(DockWindow, DockStateIsSavedAndLoadedByKey)
{
  ATL::CComObject<CAurDockWindow> *made = nullptr;
  ASSERT_EQ(S_OK, ATL::CComObject<CAurDockWindow>::CreateInstance(&made));
  made->AddRef();
  IAurDockWindow *dock = made;

  // Constructor defaults, saved as they are while the state is locked.
  MapStore defaults;
  dock->CaptureState();
  dock->SaveDockState(&defaults);
  EXPECT_EQ(1, defaults.ints["IsDocked"]);
  EXPECT_EQ(3, defaults.ints["DockSide"]);
  EXPECT_EQ(220, defaults.ints["Width"]);
  EXPECT_EQ(160, defaults.ints["Height"]);
  // Absence is tested with count, because operator[] on a map would insert the missing key.
  EXPECT_EQ(0u, defaults.rects.count("Position")) << "a docked pane writes no floating rectangle";

  // A floating pane without transparency writes neither its mode nor a value.
  dock->SetFloatingState(100, 120, 300, 200);
  MapStore floating;
  dock->SaveDockState(&floating);
  EXPECT_EQ(0, floating.ints["IsDocked"]);
  // The state is set as position and size but saved as edges: 100 + 300 = 400 and 120 + 200 = 320.
  EXPECT_EQ((RECT{100, 120, 400, 320}), floating.rects["Position"]);
  EXPECT_EQ(0u, floating.ints.count("Transparency"));
  EXPECT_EQ(0u, floating.ints.count("IsPinned"));

  dock->SetTransparency(AurTransparency{2, RGB(255, 0, 255)});
  // Each save gets a fresh store, so keys from an earlier save cannot pass for newly written ones.
  MapStore keyed;
  dock->SaveDockState(&keyed);
  EXPECT_EQ(2, keyed.ints["Transparency"]);
  EXPECT_EQ(RGB(255, 0, 255), keyed.colours["TransparencyColorKey"]);

  // Loading a pinned state into a pane whose auto-hide is off: not pinned.
  ATL::CComObject<CAurDockWindow> *other = nullptr;
  ASSERT_EQ(S_OK, ATL::CComObject<CAurDockWindow>::CreateInstance(&other));
  other->AddRef();
  MapStore pinned;
  pinned.ints = {{"Visible", 1}, {"IsDocked", 1}, {"IsPinned", 1}, {"DockSide", 2}, {"Width", 90}};
  pinned.floats = {{"DockOffset", 0.75f}};
  // Auto-hide is switched off before loading because the flag is consulted while the pinned key is
  // read.
  other->EnableAutoHide(false);
  EXPECT_TRUE(other->LoadDockState(&pinned));
  EXPECT_FALSE(other->IsStoredPinned());
  EXPECT_EQ(2, other->GetDockSide());
  EXPECT_EQ(90, other->GetWidth());
  EXPECT_EQ(160, other->GetHeight()) << "a missing key leaves the field";
  EXPECT_FLOAT_EQ(0.75f, other->GetDockOffset());
  other->EnableAutoHide(true);
  // Switching auto-hide on does not bring the dropped pin back. The state has to be loaded again.
  other->LoadDockState(&pinned);
  EXPECT_TRUE(other->IsStoredPinned());
  other->Release();
  made->Release();
}

TEST(MessageLoop, FiltersRunNewestFirstAndIdleHandlersWhenTheQueueIsEmpty)
{
  struct Filter : WTL::CMessageFilter
  {
    std::vector<int> *order;
    int id;
    bool eat;
    Filter(std::vector<int> *o, int i, bool e) : order(o), id(i), eat(e) {}
    BOOL PreTranslateMessage(MSG *msg) override
    {
      // Only the test's own message is recorded, so other messages in the queue cannot disturb the
      // expected order.
      if (msg->message == WM_APP + 7)
        order->push_back(id);
      return eat && msg->message == WM_APP + 7;
    }
  };
  struct Idle : WTL::CIdleHandler
  {
    int calls = 0;
    BOOL OnIdle() override
    {
      // The first idle call posts a message to this thread's queue. Once that is handled the queue
      // is empty again, and the second call ends the loop with exit code 7.
      if (++calls == 1)
        ::PostMessageW(nullptr, WM_APP + 7, 0, 0);
      else if (calls == 2)
        ::PostQuitMessage(7);
      // FALSE asks for no more idle calls until another message has been handled, so calls stays
      // at exactly 2.
      return FALSE;
    }
  };
  std::vector<int> order;
  Filter first(&order, 1, false);
  Filter second(&order, 2, true);
  Idle idle;
  WTL::CMessageLoop loop;
  loop.AddMessageFilter(&first);
  // This filter is added last, so it is asked first. It eats the message, and the first filter
  // never records its 1.
  loop.AddMessageFilter(&second);
  loop.AddIdleHandler(&idle);
  WTL::CAppModule module;
  EXPECT_TRUE(module.AddMessageLoop(&loop));
  // The module files its loops by thread, so another one for this thread is refused until
  // RemoveMessageLoop.
  EXPECT_FALSE(module.AddMessageLoop(&loop)) << "one loop per thread";
  EXPECT_EQ(&loop, module.GetMessageLoop());
  EXPECT_EQ(7, loop.Run());
  EXPECT_EQ((std::vector<int>{2}), order) << "the newest filter ate it";
  EXPECT_EQ(2, idle.calls);
  EXPECT_TRUE(loop.RemoveMessageFilter(&second));
  // The filter is already gone, so removing it again reports failure and changes nothing.
  EXPECT_FALSE(loop.RemoveMessageFilter(&second));
  EXPECT_TRUE(module.RemoveMessageLoop());
}

} // namespace
