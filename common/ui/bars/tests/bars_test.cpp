// The status bar, the rebar, the tool bar and the command bar in live windows: parts laid out
// from panes, bands sized to their children, buttons following their actions, popups dropped
// from the command bar by real clicks and keys, and pictures of a frame-like window.
#include "framework/app_context.h"
#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "resources/bars_test_ids.h"
#include "ui/bars/command_bar.h"
#include "ui/bars/rebar.h"
#include "ui/bars/status_bar.h"
#include "ui/bars/tool_bar.h"
#include "ui/core/colour_convert.h"
#include "ui/core/control_factory.h"
#include "ui/core/panel.h"
#include "ui/core/std_image_icon.h"

#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace aur::testing;

// Inputs for a menu that is about to open. The menu runs its own message loop and does not return
// to the test until it closes, so the inputs are queued beforehand and played from inside that
// loop.
std::deque<std::function<void()>> g_steps;

// Gives the next input each time an open menu's loop goes idle; ends a menu with no input left.
bool Step(UINT message)
{
  // The menu's loop sends WM_ENTERIDLE to the owner window once its queue is empty, so a step
  // starts only after the input of the step before it has been worked off.
  if (message != WM_ENTERIDLE)
    return false;
  if (!g_steps.empty()) {
    // The step is taken off the queue before it runs, because a step may itself put new ones at
    // the front, as CaptureWhileOpen does.
    auto step = std::move(g_steps.front());
    g_steps.pop_front();
    step();
  } else {
    // Without this a test whose inputs did not close the menu would hang in the menu's loop.
    EndMenu();
  }
  return true;
}

// The command bar's own window procedure, saved while SteppedBarProc stands in for it.
// CommandBarTest sets it in SetUp and puts it back in TearDown.
WNDPROC g_barProc = nullptr;
LRESULT CALLBACK SteppedBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The idle message ends here; the bar's own procedure sees the rest unchanged.
  return Step(message) ? 0 : CallWindowProcW(g_barProc, hwnd, message, wParam, lParam);
}

// A shown top-level window with a panel filling it; the panel reflects its children's
// notifications as every container does.
struct Host
{
  explicit Host(int width = 640, int height = 240, DWORD style = WS_POPUP | WS_VISIBLE)
  {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"BarsTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // Each host registers the class again. Once it exists the call fails without effect and the
    // window is made from the class already there.
    RegisterClassW(&wc);
    top = CreateWindowExW(0, L"BarsTestHost", L"Bars", style | WS_CLIPCHILDREN, 40, 40, width, height,
                          nullptr, nullptr, nullptr, nullptr);
    panel = new CAurPanel;
    panel->SetVisible(true);
    panel->Create(top);
    RECT client{};
    GetClientRect(top, &client);
    // The panel is sized by hand, since DefWindowProcW as the top window's procedure passes no
    // size on to children.
    MoveWindow(panel->GetHwnd(), 0, 0, client.right, client.bottom, TRUE);
  }
  ~Host()
  {
    panel->Destroy();
    DestroyWindow(top);
    // Works off the messages that the closing windows leave behind, so that they do not run into
    // the next test.
    PumpUntilIdle();
  }
  template <class T> T *Add(T *control, RECT rect)
  {
    control->SetVisible(true);
    panel->AddChild(control);
    // Adding a control to the panel may already have created its window; a second Create would
    // make another one.
    if (!control->GetHwnd())
      control->Create(panel->GetHwnd());
    control->Arrange(rect, 0);
    return control;
  }

  HWND top = nullptr;
  CAurPanel *panel = nullptr;
};

std::vector<int> Parts(HWND bar)
{
  // SB_GETPARTS fills in the right edge of each part, with -1 for one that runs to the bar's edge,
  // and returns the number of parts. The bar makes at most 16, so 32 entries suffice.
  int rights[32] = {};
  const int count = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 32, reinterpret_cast<LPARAM>(rights)));
  return std::vector<int>(rights, rights + count);
}

std::wstring PartText(HWND bar, int index)
{
  // SB_GETTEXTW is given no buffer size, so the buffer has to be larger than any text a test puts
  // into a part.
  wchar_t text[256] = {};
  SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// Reads a tool's text from a tooltip. The tool is identified by its owner window together with its
// id. A tool whose text is supplied on demand makes the tooltip ask for it here, which is how the
// tool bar and rebar tests follow the path of a text request.
std::wstring ToolText(HWND tooltip, HWND owner, UINT_PTR id, size_t capacity = 256)
{
  std::wstring text(capacity, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = owner;
  tool.uId = id;
  tool.lpszText = text.data();
  SendMessageW(tooltip, TTM_GETTEXTW, capacity, reinterpret_cast<LPARAM>(&tool));
  // The string was made at full capacity, so it is cut at the terminator; otherwise the padding
  // would make comparisons fail.
  text.resize(wcslen(text.c_str()));
  return text;
}

// ---- status bar ----

class StatusBarTest : public ::testing::Test
{
protected:
  void Make(int width)
  {
    // The host is a popup without a border, so its client width, and with it the bar's, is exactly
    // the width passed in.
    host = std::make_unique<Host>(width, 200);
    bar = new CAurStatusBar;
    host->Add(bar, RECT{0, 170, width, 192});
  }
  void TearDown() override { host.reset(); }

  std::unique_ptr<Host> host;
  CAurStatusBar *bar = nullptr;
};

TEST_F(StatusBarTest, PartsComeFromWidthsAndWeights)
{
  Make(1000);
  // The constructor's styles as a number: child, visible, clipped against siblings, with tooltips
  // and the size grip.
  EXPECT_EQ(bar->GetStyle() & 0xFFFFFFFF, 0x54000900u);
  IAurStatusBarPane *gw = bar->AddPane("gw");
  gw->SetWidth(325);
  IAurStatusBarPane *status = bar->AddPane("status");
  status->SetWidth(425);
  status->SetStretch(5);
  RECT client{};
  GetClientRect(bar->GetHwnd(), &client);
  ASSERT_EQ(client.right, 1000);
  // The widths take 750 of 1000. The weights are the default 1 for "gw" and 5 for "status", so
  // "gw" gets 250 / 6 = 41 more and ends at 366.
  EXPECT_EQ(Parts(bar->GetHwnd()), (std::vector<int>{325 + 250 / 6, -1}));
  EXPECT_EQ(gw->GetIndex(), 0);
  EXPECT_EQ(status->GetIndex(), 1);
  // Weights summing to 0 give every part exactly its width; the last still runs to the edge.
  gw->SetStretch(0);
  status->SetStretch(0);
  EXPECT_EQ(Parts(bar->GetHwnd()), (std::vector<int>{325, -1}));

  // Setting a value it already has lays nothing out.
  const int manual[] = {10, -1};
  // These edges are set behind the bar's back. As long as they survive, no layout has run.
  SendMessageW(bar->GetHwnd(), SB_SETPARTS, 2, reinterpret_cast<LPARAM>(manual));
  gw->SetWidth(325);
  status->SetStretch(0);
  EXPECT_EQ(Parts(bar->GetHwnd()), (std::vector<int>{10, -1}));
  // A width that does change lays the parts out again and replaces the edges set by hand.
  gw->SetWidth(300);
  EXPECT_EQ(Parts(bar->GetHwnd()), (std::vector<int>{300, -1}));
}

TEST_F(StatusBarTest, NarrowBarGivesExactWidths)
{
  Make(600);
  bar->AddPane("gw")->SetWidth(325);
  bar->AddPane("status")->SetWidth(425);
  // The widths ask for 750 of 600, so the surplus is -150 and nothing is stretched or shrunk. The
  // second part gets what is left, since the last one runs to the edge.
  EXPECT_EQ(Parts(bar->GetHwnd()), (std::vector<int>{325, -1}));
}

TEST_F(StatusBarTest, PanesAreFoundByExactNameAndAPaneAddedLaterShowsItsText)
{
  CAurStatusBar windowless;
  // Without a window a pane cannot be laid out, so none is made.
  EXPECT_EQ(windowless.AddPane("status"), nullptr);

  Make(800);
  IAurStatusBarPane *gw = bar->AddPane("gw");
  gw->SetWidth(325);
  EXPECT_EQ(bar->AddPane("gw"), gw);
  // Names are compared exactly; a different case makes a second pane.
  IAurStatusBarPane *upper = bar->AddPane("GW");
  EXPECT_NE(upper, gw);
  EXPECT_EQ(upper->GetName(), "GW");
  // Added after the last layout, with the default width and weight: its text shows at once.
  IAurStatusBarPane *status = bar->AddPane("status");
  status->SetText(L"Ready");
  // "gw" and "GW" hold the parts 0 and 1.
  EXPECT_EQ(status->GetIndex(), 2);
  EXPECT_EQ(PartText(bar->GetHwnd(), 2), L"Ready");
  EXPECT_EQ(std::wstring(status->GetText()), L"Ready");
  EXPECT_EQ(bar->GetPaneCount(), 3);

  // Panes after the sixteenth are kept but get no part and no tip window.
  for (int i = 3; i < 17; ++i)
    bar->AddPane("p" + std::to_string(i));
  // Three panes exist before the loop, which adds "p3" to "p16" and brings them to 17. This is the
  // eighteenth, two past the limit.
  auto *last = static_cast<CAurStatusBarPane *>(bar->AddPane("p17"));
  EXPECT_EQ(bar->GetPaneCount(), 18);
  EXPECT_EQ(last->GetIndex(), -1);
  EXPECT_EQ(last->GetTip(), nullptr);
  EXPECT_EQ(Parts(bar->GetHwnd()).size(), 16u);
  // The last real part is read before and after. Calls on a pane with index -1 must not reach it
  // or any other part.
  const std::wstring before = PartText(bar->GetHwnd(), 15);
  last->SetText(L"nowhere");
  last->SetIcon(nullptr);
  last->SetOwnerDraw(true);
  EXPECT_EQ(PartText(bar->GetHwnd(), 15), before);
  // The pane still remembers the text, although no part shows it.
  EXPECT_EQ(std::wstring(last->GetText()), L"nowhere");
}

// Records what the bar's events deliver. Clicked and Drawn mark the event as handled,
// DoubleClicked leaves it unhandled, so both answers of the bar's notify handler are taken.
struct PaneEvents
{
  void Clicked(const CAurStatusBar::CPaneEventArgs &args)
  {
    clicks.push_back(args.pane->GetName());
    points.push_back(args.point);
    args.handled = true;
  }
  void DoubleClicked(const CAurStatusBar::CPaneEventArgs &args) { doubles.push_back(args.pane->GetName()); }
  void Drawn(const CAurStatusBar::CDrawPaneEventArgs &args)
  {
    drawn.push_back(args.draw->itemID);
    args.handled = true;
  }
  std::vector<aur::cstring> clicks, doubles;
  std::vector<POINT> points;
  std::vector<UINT> drawn;
};

TEST_F(StatusBarTest, ClicksAndOwnerDrawingReachThePane)
{
  Make(800);
  PaneEvents events;
  bar->PaneClick.Add(aur::MakeEventHandler(&events, &PaneEvents::Clicked));
  bar->PaneDoubleClick.Add(aur::MakeEventHandler(&events, &PaneEvents::DoubleClicked));
  bar->DrawPane.Add(aur::MakeEventHandler(&events, &PaneEvents::Drawn));
  bar->AddPane("gw")->SetWidth(300);
  IAurStatusBarPane *status = bar->AddPane("status");
  Click(bar->GetHwnd(), POINT{700, 10}); // "gw" ends at 300 + 499 / 2
  PumpUntilIdle();
  // With widths 300 and 1 and equal weights, "gw" ends at 549, so x = 700 lies in "status".
  EXPECT_EQ(events.clicks, (std::vector<aur::cstring>{"status"}));
  ASSERT_EQ(events.points.size(), 1u);
  EXPECT_EQ(events.points[0].x, 700);
  DoubleClick(bar->GetHwnd(), POINT{100, 10});
  PumpUntilIdle();
  EXPECT_EQ(events.doubles, (std::vector<aur::cstring>{"gw"}));
  // Counted only now, because the first press of the double click may have raised a click event of
  // its own.
  const size_t clicks = events.clicks.size();

  // A click that names no pane raises nothing and answers 0.
  NMMOUSE outside{};
  // Sent straight to the bar in the form in which its parent reflects a notification.
  outside.hdr.hwndFrom = bar->GetHwnd();
  outside.hdr.code = NM_CLICK;
  // Within the range the bar accepts as a part index, yet there are only two panes, so the lookup
  // finds none.
  outside.dwItemSpec = 7;
  EXPECT_EQ(SendMessageW(bar->GetHwnd(), OCM_NOTIFY, 0, reinterpret_cast<LPARAM>(&outside)), 0);
  EXPECT_EQ(events.clicks.size(), clicks);

  status->SetOwnerDraw(true);
  EXPECT_TRUE(status->IsOwnerDraw());
  // Passing true paints before the call returns, so the draw request need not wait for a later
  // paint message.
  status->Invalidate(true);
  PumpUntilIdle();
  ASSERT_FALSE(events.drawn.empty());
  // The item id of a draw request is the part index, and "status" is the second part.
  EXPECT_EQ(events.drawn.back(), 1u);
}

TEST_F(StatusBarTest, TipsShowAsPartTipsOrAsBalloonsThatTurnIntoHoverTips)
{
  Make(800);
  auto *gw = static_cast<CAurStatusBarPane *>(bar->AddPane("gw"));
  gw->SetWidth(300);
  auto *status = static_cast<CAurStatusBarPane *>(bar->AddPane("status"));
  // The tooltip window is made by the layout that AddPane triggers.
  ASSERT_NE(status->GetTip(), nullptr);
  // Flags 0 leave the tip to the status bar control, which is therefore asked for it.
  status->SetTipText(L"Part tip", 0);
  wchar_t text[64] = {};
  // The low word is the part index, the high word the buffer's size.
  SendMessageW(bar->GetHwnd(), SB_GETTIPTEXTW, MAKEWPARAM(1, 64), reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"Part tip");

  // A tip far longer than any fixed buffer survives the auto-hide whole.
  const std::wstring longTip(2000, L'x');
  // ShowTip reads this delay for its timer, so the balloon turns into a hover tip after about 60
  // ms and the test need not wait for the default time.
  SendMessageW(status->GetTip(), TTM_SETDELAYTIME, TTDT_AUTOPOP, 60);
  status->SetTipTitle(TTI_INFO, L"Title");
  // The flags 3 contain the bit 2 that shows the balloon at once.
  status->SetTipText(longTip.c_str(), 3);
  SendMessageW(bar->GetHwnd(), SB_GETTIPTEXTW, MAKEWPARAM(1, 64), reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L""); // the control's own tip was cleared
  // Part 1 has the tool id 2.
  EXPECT_EQ(status->GetTrackedTool(), 2);
  EXPECT_TRUE(IsWindowVisible(status->GetTip()));
  // The bar's timer fires while messages are pumped; OnTipTimer then shows the text again as a
  // hover tip and forgets the tracked tool.
  ASSERT_TRUE(PumpUntil([&] { return status->GetTrackedTool() == -1; }, 5000));
  EXPECT_FALSE(IsWindowVisible(status->GetTip()));
  // The hover tool must hold all 2000 characters, hence the larger capacity.
  EXPECT_EQ(ToolText(status->GetTip(), bar->GetHwnd(), 2, 4096), longTip);

  // With the bar hidden the balloon becomes a hover tip at once.
  ShowWindow(bar->GetHwnd(), SW_HIDE);
  gw->SetTipText(L"hidden", 3);
  // No balloon was tracked, so no timer is needed; the text already sits in the hover tool, id 1
  // for part 0.
  EXPECT_EQ(gw->GetTrackedTool(), -1);
  EXPECT_EQ(ToolText(gw->GetTip(), bar->GetHwnd(), 1), L"hidden");
}

TEST_F(StatusBarTest, SizeGripIsProperty84)
{
  Make(400);
  int value = -1;
  ASSERT_TRUE(bar->GetIntProperty(kAurPropSizeGrip, &value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(bar->SetIntProperty(kAurPropSizeGrip, 0));
  // The property has to change the live window's style as well as the stored one that HasSizeGrip
  // reads.
  EXPECT_FALSE(GetWindowLongW(bar->GetHwnd(), GWL_STYLE) & SBARS_SIZEGRIP);
  EXPECT_FALSE(bar->HasSizeGrip());
  // Any value other than 0 turns the grip on.
  ASSERT_TRUE(bar->SetIntProperty(kAurPropSizeGrip, 5));
  EXPECT_TRUE(GetWindowLongW(bar->GetHwnd(), GWL_STYLE) & SBARS_SIZEGRIP);
}

TEST(StatusLine, OnePaneAcrossTheRowWithoutAGrip)
{
  auto host = std::make_unique<Host>(500, 200);
  auto *line = new CAurStatusLine(3);
  // AddPane returns null without a window, so there is no pane to keep the text.
  line->SetLine(L"dropped: no window yet");
  EXPECT_EQ(line->GetLine(), L"");
  EXPECT_EQ(line->GetRow(), 3);
  EXPECT_EQ(line->GetHorizontalAlignment(), 3);
  // Creating the window adds the one pane.
  host->Add(line, RECT{0, 170, 500, 192});
  EXPECT_FALSE(GetWindowLongW(line->GetHwnd(), GWL_STYLE) & SBARS_SIZEGRIP);
  ASSERT_EQ(line->GetPaneCount(), 1);
  EXPECT_EQ(Parts(line->GetHwnd()), (std::vector<int>{-1})) << "the one pane runs to the edge";
  line->SetLine(L"Comms Error");
  EXPECT_EQ(line->GetLine(), L"Comms Error");
  EXPECT_EQ(PartText(line->GetHwnd(), 0), L"Comms Error");
  // Null clears the line.
  line->SetLine(nullptr);
  EXPECT_EQ(PartText(line->GetHwnd(), 0), L"");
  EXPECT_EQ(line->GetPaneCount(), 1) << "the same pane every time";
}

// ---- rebar ----

// A child that measures to a fixed size.
class CFixedChild : public CAurWindowImpl<CFixedChild, CAurWindow>
{
public:
  // The size is given as the preferred one and Measure is not overridden, so a band works from
  // exactly these numbers.
  CFixedChild(int width, int height)
  {
    m_preferredWidth = width;
    m_preferredHeight = height;
    // The band tests do not call SetVisible on these children, so the window is created visible.
    m_style |= WS_VISIBLE;
  }
  HWND CreateNativeWindow(HWND parent) override
  {
    return CAurWindowImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, 0,
                                  0U);
  }
  DECLARE_WND_CLASS(L"BarsFixedChild")
};

RECT ChildRect(IAurWindow *child)
{
  RECT rect{};
  GetWindowRect(child->GetHwnd(), &rect);
  // Turns screen coordinates into those of the parent, here the rebar, so that positions can be
  // compared with the host's 600 pixels. A RECT is converted as two points.
  MapWindowPoints(nullptr, GetParent(child->GetHwnd()), reinterpret_cast<POINT *>(&rect), 2);
  return rect;
}

bool BandHidden(HWND rebar, int index)
{
  REBARBANDINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = RBBIM_STYLE;
  SendMessageW(rebar, RB_GETBANDINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
  // The band's style is read from the control itself, since the band object does not report
  // whether it is shown.
  return (info.fStyle & RBBS_HIDDEN) != 0;
}

class ReBarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    host = std::make_unique<Host>(600, 200);
    rebar = new CAurReBar;
    host->Add(rebar, RECT{0, 0, 600, 40});
  }
  void TearDown() override
  {
    // The rebar goes first, while the children its bands still point to exist. The bands do not
    // own their children, so the fixture deletes them afterwards.
    host.reset();
    for (CFixedChild *child : children)
      delete child;
  }
  CFixedChild *Child(int width, int height)
  {
    children.push_back(new CFixedChild(width, height));
    return children.back();
  }

  std::unique_ptr<Host> host;
  CAurReBar *rebar = nullptr;
  std::vector<CFixedChild *> children;
};

TEST_F(ReBarTest, BandsByNameShownOnlyWithAChild)
{
  EXPECT_EQ(rebar->GetStyle(), 0x56002C40u);
  EXPECT_EQ(GetDlgCtrlID(rebar->GetHwnd()), static_cast<int>(kAurReBarId));
  IAurReBarBand *menu = rebar->AddBand("mainmenu");
  // Unlike the panes of the status bar, bands are found without regard to case.
  EXPECT_EQ(rebar->AddBand("MainMenu"), menu);
  EXPECT_EQ(rebar->GetBandCount(), 1);
  EXPECT_TRUE(BandHidden(rebar->GetHwnd(), 0));
  CFixedChild *child = Child(100, 0);
  // Setting the child also creates its window inside the rebar, as the parent checks below show.
  menu->SetChild(child);
  EXPECT_FALSE(BandHidden(rebar->GetHwnd(), 0));
  EXPECT_EQ(GetParent(child->GetHwnd()), rebar->GetHwnd());
  EXPECT_EQ(child->GetParent(), rebar);
  // A child that measures 0 high still gets the menu height.
  REBARBANDINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = RBBIM_CHILDSIZE;
  SendMessageW(rebar->GetHwnd(), RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(static_cast<int>(info.cyMinChild), GetSystemMetrics(SM_CYMENU));
  // The width is taken as measured; only the height has a minimum.
  EXPECT_EQ(info.cxMinChild, 100u);

  // Replacing the child destroys the old one's window and leaves the object alone.
  HWND old = child->GetHwnd();
  menu->SetChild(nullptr);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_TRUE(BandHidden(rebar->GetHwnd(), 0));
  // Compared as a std::string, since comparing two char pointers would test addresses and not the
  // text.
  EXPECT_EQ(rebar->GetBandName(menu), std::string("mainmenu"));
  EXPECT_EQ(rebar->GetBandName(nullptr), nullptr);
}

TEST_F(ReBarTest, TheFillingBandTakesTheRowsFreeWidth)
{
  IAurReBarBand *menu = rebar->AddBand("mainmenu");
  IAurReBarBand *logo = rebar->AddBand("mainlogo");
  CFixedChild *menuChild = Child(120, 20);
  CFixedChild *logoChild = Child(60, 20);
  menu->SetChild(menuChild);
  // Mode 0 does not fill the row, so only the menu's band, which keeps the default mode, takes the
  // free width.
  logo->SetSizeMode(0);
  logo->SetChild(logoChild);
  const RECT menuRect = ChildRect(menuChild);
  const RECT logoRect = ChildRect(logoChild);
  // The logo sits at its minimum width at the right end; the menu fills the rest.
  EXPECT_GE(logoRect.right - logoRect.left, 56);
  // The child measures 60. The margin of 4 either way leaves room for the control's own band
  // borders.
  EXPECT_LE(logoRect.right - logoRect.left, 64);
  EXPECT_GE(logoRect.left, 600 - 80);
  EXPECT_GT(menuRect.right - menuRect.left, 400);

  // Both filling: only the later one is maximised, the earlier keeps its size.
  logo->SetSizeMode(kAurBandFill);
  const RECT menuAfter = ChildRect(menuChild);
  // Back near its measured 120, where it had more than 400 before.
  EXPECT_LT(menuAfter.right - menuAfter.left, 200);
  EXPECT_GT(ChildRect(logoChild).right - ChildRect(logoChild).left, 300);

  // A break puts the band on a row of its own.
  logo->SetBreak(true);
  EXPECT_GT(ChildRect(logoChild).top, ChildRect(menuChild).top);
  EXPECT_EQ(SendMessageW(rebar->GetHwnd(), RB_GETROWCOUNT, 0, 0), 2);
  rebar->Measure();
  // Each of the two rows counts with at least a menu's height.
  EXPECT_GE(rebar->GetDesiredSize().cy, 2 * GetSystemMetrics(SM_CYMENU));
}

class CRecordingMenu : public IMenuHandler
{
public:
  bool OnCommand(UINT command, int *, const POINT *) override
  {
    commands.push_back(command);
    // Reports the command as handled, so that it goes no further.
    return true;
  }
  bool OnInitMenuPopup(HMENU) override { return false; }
  std::vector<UINT> commands;
};

TEST_F(ReBarTest, ChildrenGetTheirCommandsBackAndTheirTipsAnswered)
{
  CAurAction action(77, kAurNoTextId, -1, false);
  // The part before the line break is the caption, the part after it the tip, as the tooltip check
  // below shows.
  action.SetText(L"Run\nRuns it");
  int runs = 0;
  action.ExecuteHandler = [&](CAurAction *) { ++runs; };
  auto *tools = new CAurToolBar;
  tools->AddButton(new CAurToolBarButton(&action, false, false));
  rebar->AddBand("tools")->SetChild(tools);
  HWND hwnd = tools->GetHwnd();
  RECT button{};
  SendMessageW(hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
  // A real click in the middle of the button, so the command takes its natural way: the tool bar
  // tells its parent, the rebar, which sends it back.
  Click(hwnd, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  PumpUntilIdle();
  EXPECT_EQ(runs, 1); // the rebar reflected the click's WM_COMMAND to the tool bar

  HWND tooltip = reinterpret_cast<HWND>(SendMessageW(hwnd, TB_GETTOOLTIPS, 0, 0));
  // The tooltip asks for the text by the command id. The request reaches the rebar, which passes
  // it on to the tool bar and its button.
  EXPECT_EQ(ToolText(tooltip, hwnd, 77), L"Runs it");

  // A menu or accelerator command (no control) is not the rebar's to reflect.
  CRecordingMenu menu;
  rebar->SetMenuHandler(&menu);
  // An lParam of 0 means that no control sent the command.
  SendMessageW(rebar->GetHwnd(), WM_COMMAND, MAKEWPARAM(4242, 0), 0);
  EXPECT_EQ(menu.commands, (std::vector<UINT>{4242}));
  // The handler is a local variable, so the rebar must let go of it before the test ends.
  rebar->SetMenuHandler(nullptr);
  // Empties the band, so that it does not keep a pointer to the tool bar deleted next.
  rebar->AddBand("tools")->SetChild(nullptr);
  delete tools;
}

// ---- tool bar ----

struct ActionSet
{
  explicit ActionSet(int first)
  {
    for (int i = 0; i < 3; ++i) {
      actions.push_back(std::make_unique<CAurAction>(first + i, kAurNoTextId, -1, false));
      actions.back()->SetText(L"Action " + std::to_wstring(i));
      // The handler holds this set's address, so an ActionSet has to stay where it was built while
      // its actions can run.
      actions.back()->ExecuteHandler = [this](CAurAction *a) { runs.push_back(a->GetId()); };
    }
  }
  CAurAction *operator[](size_t i) { return actions[i].get(); }
  std::vector<std::unique_ptr<CAurAction>> actions;
  std::vector<int> runs;
};

// The control's items: command ids, 0 for separators.
std::vector<int> Items(HWND bar)
{
  // The items are read from the control and not from the button objects, so the tests see what is
  // shown. A separator has no useful command and is listed as 0.
  std::vector<int> items;
  const int count = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
    items.push_back((button.fsStyle & BTNS_SEP) ? 0 : button.idCommand);
  }
  return items;
}

class ToolBarTest : public ::testing::Test
{
protected:
  void SetUp() override { host = std::make_unique<Host>(500, 120); }
  void TearDown() override { host.reset(); }
  CAurToolBar *Place(CAurToolBar *bar) { return host->Add(bar, RECT{0, 0, 480, 30}); }

  std::unique_ptr<Host> host;
};

TEST_F(ToolBarTest, OrderAndSeparatorsFollowTheButtons)
{
  ActionSet a(500);
  auto *bar = new CAurToolBar;
  // Before the window: the buttons enter the control in OnCreated.
  auto *first = new CAurToolBarButton(a[0], true, false);
  auto *second = new CAurToolBarButton(a[1], false, false);
  // A low order moves this button, added second, ahead of the two with the default order.
  second->SetOrder(50);
  auto *third = new CAurToolBarButton(a[2], true, true);
  bar->AddButton(first);
  bar->AddButton(second);
  bar->AddButton(third);
  Place(bar);
  HWND hwnd = bar->GetHwnd();
  // 50 first; the last button's separator-after shows nothing.
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 0, 502}));
  // Now the third button's separator-after has somewhere to show, although no button follows it.
  bar->SetTrailingSeparator(true);
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 0, 502, 0}));
  bar->SetTrailingSeparator(false);
  // The first button's separator-before shows only with a leading separator allowed.
  second->SetSeparatorBefore(true);
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 0, 502}));
  bar->SetLeadingSeparator(true);
  EXPECT_EQ(Items(hwnd), (std::vector<int>{0, 501, 0, 500, 0, 502}));
  bar->SetLeadingSeparator(false);
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 0, 502}));
  // Flags that meet between two buttons give one separator.
  first->SetSeparatorAfter(true);
  // The first button's separator-after and the third's separator-before fall into the same gap.
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 0, 502}));
  third->SetSeparatorBefore(false);
  // One of the two flags is enough to keep the separator.
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 0, 502}));
  first->SetSeparatorAfter(false);
  // Neither flag is left, so the gap closes. The separator after 501 is the first button's
  // separator-before.
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 0, 500, 502}));

  // Removing gives the button back; hiding keeps it in the control.
  bar->RemoveButton(first);
  EXPECT_EQ(first->GetToolBar(), nullptr);
  EXPECT_EQ(first->GetIndex(), -1);
  // The separator went with the button that asked for it.
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 502}));
  // Once removed, the button is no longer the bar's to clean up.
  first->Destroy();
  second->SetVisible(false);
  EXPECT_EQ(Items(hwnd), (std::vector<int>{501, 502}));
  // The hidden button keeps its place and its command id; only its state changes.
  EXPECT_TRUE(SendMessageW(hwnd, TB_GETSTATE, 501, 0) & TBSTATE_HIDDEN);
  EXPECT_EQ(bar->FindButton(502), third);
  EXPECT_EQ(bar->FindButton(999), nullptr);
}

TEST_F(ToolBarTest, ButtonsFollowTheirActionsAndRunThem)
{
  ActionSet a(600);
  a[0]->SetText(L"Open\nOpens a file");
  a[0]->SetShortcutModifiers(FVIRTKEY | FCONTROL);
  a[0]->SetShortcutKey('O');
  a[1]->SetCheckable(true);
  a[1]->SetChecked(true);
  auto *bar = new CAurToolBar;
  bar->SetListStyle(true);
  auto *open = new CAurToolBarButton(a[0], false, false);
  auto *check = new CAurToolBarButton(a[1], false, false);
  bar->AddButton(open);
  bar->AddButton(check);
  Place(bar);
  HWND hwnd = bar->GetHwnd();
  EXPECT_EQ(open->GetText(), L"Open");
  // The tip is the text after the line break, followed by the shortcut in brackets.
  EXPECT_EQ(open->GetTooltip(), L"Opens a file (" + a[0]->GetShortcutText() + L")");
  // Without a line break the caption serves as the tip, and without a shortcut no brackets are
  // added.
  EXPECT_EQ(check->GetTooltip(), L"Action 1");
  wchar_t text[64] = {};
  SendMessageW(hwnd, TB_GETBUTTONTEXTW, 600, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"Open");
  EXPECT_TRUE(SendMessageW(hwnd, TB_ISBUTTONCHECKED, 601, 0));

  // Disabling clears the checked state in the control; enabling brings it back from the action.
  a[1]->SetEnabled(false);
  EXPECT_FALSE(SendMessageW(hwnd, TB_ISBUTTONENABLED, 601, 0));
  EXPECT_FALSE(SendMessageW(hwnd, TB_ISBUTTONCHECKED, 601, 0));
  a[1]->SetEnabled(true);
  EXPECT_TRUE(SendMessageW(hwnd, TB_ISBUTTONCHECKED, 601, 0));
  // The button listens to its action, so the caption in the control changes without any call on
  // the bar.
  a[0]->SetText(L"Load\nLoads a file");
  SendMessageW(hwnd, TB_GETBUTTONTEXTW, 600, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"Load");

  // A click executes the action through the reflected command.
  RECT rect{};
  SendMessageW(hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
  Click(hwnd, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  PumpUntilIdle();
  // Only the clicked action has run so far; the direct ExecuteCommand comes after this check.
  EXPECT_EQ(a.runs, (std::vector<int>{600}));
  EXPECT_EQ(bar->FindAction(601), a[1]);
  EXPECT_TRUE(bar->ExecuteCommand(601));
  // An unknown id reports false and runs nothing.
  EXPECT_FALSE(bar->ExecuteCommand(999));

  // The tip text comes from the button through the panel and the tooltip's user data.
  HWND tooltip = reinterpret_cast<HWND>(SendMessageW(hwnd, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tooltip, nullptr);
  // The tooltip carries the tool bar's window, by which the answer to a text request finds its way
  // to the right bar.
  EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(tooltip, GWLP_USERDATA)), hwnd);
  EXPECT_EQ(ToolText(tooltip, hwnd, 600), L"Loads a file (" + a[0]->GetShortcutText() + L")");

  // A destroyed action leaves a disabled button.
  a.actions[1].reset();
  EXPECT_EQ(check->GetAction(), nullptr);
  EXPECT_FALSE(SendMessageW(hwnd, TB_ISBUTTONENABLED, 601, 0)) << "greyed when the action goes";
  EXPECT_FALSE(SendMessageW(hwnd, TB_ISBUTTONCHECKED, 601, 0));
  // Refreshing the state once more must not enable a button that has no action.
  bar->UpdateButton(check, kAurToolBarUpdateState);
  EXPECT_FALSE(SendMessageW(hwnd, TB_ISBUTTONENABLED, 601, 0));
}

TEST_F(ToolBarTest, ImagesComeFromTheStoreAndOneMissingImageBlanksNothing)
{
  // The store lives in the test body and is gone before the fixture destroys the host. The bar
  // that uses it is therefore removed and destroyed at the end of this test.
  CToolBarImageLists store;
  // A negative id adds nothing and gives -2, which also stands for "no image" in the searches
  // below.
  EXPECT_EQ(store.AddBitmap(-3), -2);
  EXPECT_EQ(store.AddBitmap(IDB_OPEN), 0);
  EXPECT_EQ(store.AddBitmap(IDB_SAVE), 1);
  // Adding the same id twice returns the first index and does not grow the lists.
  EXPECT_EQ(store.AddBitmap(IDB_OPEN), 0);
  EXPECT_EQ(store.AddBitmap(9999), -1); // no such bitmap: nothing changes
  // A bitmap of another size still gets an index here, while the command bar refuses the same one.
  EXPECT_EQ(store.AddBitmap(IDB_WRONG_SIZE), 2);
  EXPECT_EQ(store.GetCount(), 3);
  EXPECT_EQ(ImageList_GetImageCount(store.m_normal), 3);
  // Both lists must stay in step, since one index is used for the normal and for the disabled
  // image.
  EXPECT_EQ(ImageList_GetImageCount(store.m_disabled), 3);
  EXPECT_EQ(store.FindImage(IDB_SAVE), 1);
  EXPECT_EQ(store.FindImage(IDB_STOP), -2);
  // The disabled copy is grey where the image is not transparent.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Index 1 is the image added for IDB_SAVE, drawn on white so that its transparent pixels stay
  // white.
  ImageList_Draw(store.m_disabled, 1, dc, 0, 0, ILD_TRANSPARENT);
  const COLORREF body = GetPixel(dc, 2, 12);
  // Equal red, green and blue make a grey. The check against white below proves that something was
  // drawn at this point at all.
  EXPECT_EQ(GetRValue(body), GetGValue(body));
  EXPECT_EQ(GetGValue(body), GetBValue(body));
  EXPECT_NE(body, RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)); // the key stays transparent
  // A bitmap cannot be deleted properly while it is selected into a device context, so the old one
  // goes back first.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);

  ActionSet a(700);
  a[0]->SetImage(IDB_OPEN);
  // An id without a bitmap: this button has to do without an image and must not disturb its
  // neighbour.
  a[1]->SetImage(9999);
  auto *bar = new CAurToolBar;
  bar->SetImageStore(&store);
  bar->AddButton(new CAurToolBarButton(a[0], false, false));
  bar->AddButton(new CAurToolBarButton(a[1], false, false));
  Place(bar);
  HWND hwnd = bar->GetHwnd();
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(hwnd, TB_GETIMAGELIST, 0, 0)), store.m_normal);
  EXPECT_EQ(bar->FindButton(700)->GetImageIndex(), 0);
  EXPECT_EQ(bar->FindButton(701)->GetImageIndex(), -2);
  // The image of the first button is still drawn: the bar kept its bitmap size.
  const DWORD size = static_cast<DWORD>(SendMessageW(hwnd, TB_GETBUTTONSIZE, 0, 0));
  // The high word is the button's height, which leaves room for an image of 16 pixels and 6 more
  // around it.
  EXPECT_GE(HIWORD(size), 16 + 6);
  // A new window resolves the images again.
  bar->DestroyWindow();
  // The indexes belong to the window's image list and are dropped with the window.
  EXPECT_EQ(bar->FindButton(700)->GetImageIndex(), -2);
  // The panel still lists the bar, and Place adds it as a new child, so it is taken out first.
  host->panel->RemoveChild(bar);
  Place(bar);
  EXPECT_EQ(bar->FindButton(700)->GetImageIndex(), 0);
  EXPECT_EQ(Items(bar->GetHwnd()), (std::vector<int>{700, 701}));
  bar->SetImageStore(&store);
  host->panel->RemoveChild(bar);
  bar->Destroy();
}

TEST_F(ToolBarTest, DropDownsMeasureAndTheFactory)
{
  ActionSet a(800);
  aur::cstring typeName;
  // The factory knows the control by its type name and returns it through the general window
  // interface.
  IAurWindow *made = GetCtrlFactory()->CreateControl("CAurToolBar");
  ASSERT_NE(made, nullptr);
  made->GetTypeName(typeName);
  EXPECT_EQ(typeName, "CAurToolBar");
  auto *bar = static_cast<CAurToolBar *>(made);
  auto *drop = new CAurToolBarButton(a[0], false, false);
  drop->SetDropDownMode(1);
  std::vector<RECT> drops;
  // A local class cannot reach the test's variables, so it gets a pointer to the list.
  struct Sink
  {
    std::vector<RECT> *drops;
    void On(const CAurDropDownArgs &args) { drops->push_back(args.rect); }
  } sink{&drops};
  drop->DropDown.Add(aur::MakeEventHandler(&sink, &Sink::On));
  bar->AddButton(drop);
  bar->AddButton(new CAurToolBarButton(a[1], false, false));
  bar->SetExtraHeight(4);
  Place(bar);
  HWND hwnd = bar->GetHwnd();
  RECT rect{};
  SendMessageW(hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
  // Four pixels inside the right edge, where a drop-down button has its arrow.
  Click(hwnd, POINT{rect.right - 4, (rect.top + rect.bottom) / 2});
  PumpUntilIdle();
  ASSERT_EQ(drops.size(), 1u);
  POINT corner{rect.left, rect.top};
  ClientToScreen(hwnd, &corner);
  // The event carries the button's rectangle in screen coordinates, so that a popup can be placed
  // by it.
  EXPECT_EQ(drops[0].left, corner.x);
  EXPECT_EQ(drops[0].right - drops[0].left, rect.right - rect.left);
  // Opening the drop-down does not run the button's action.
  EXPECT_TRUE(a.runs.empty());

  bar->Measure();
  RECT second{};
  SendMessageW(hwnd, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  // The desired width is the sum of the buttons, the height that of one button plus the extra 4
  // set above.
  EXPECT_EQ(bar->GetDesiredSize().cx, (rect.right - rect.left) + (second.right - second.left));
  EXPECT_EQ(bar->GetDesiredSize().cy, (rect.bottom - rect.top) + 4);
}

TEST_F(ToolBarTest, StandardImageIconsComeFromTheToolBarClass)
{
  // The host stands in as the main window for this test only. It is cleared again at the end, so
  // that the context does not keep the handle of a destroyed window.
  GetAppContext()->SetMainWindow(host->top);
  HICON save = GetStdImageIcon(MAKELONG(STD_FILESAVE, IDB_STD_SMALL_COLOR));
  ASSERT_NE(save, nullptr);
  ICONINFO info{};
  // GetIconInfo hands out copies of both bitmaps, which the caller has to delete apart from the
  // icon.
  ASSERT_TRUE(GetIconInfo(save, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 16);
  EXPECT_EQ(bitmap.bmHeight, 16);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(save);
  // An index beyond the standard images gives no icon.
  EXPECT_EQ(GetStdImageIcon(MAKELONG(40, IDB_STD_SMALL_COLOR)), nullptr);
  GetAppContext()->SetMainWindow(nullptr);
}

// ---- command bar ----

class CommandBarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Steps left over from a test that stopped early would otherwise be played into this test's
    // first menu.
    g_steps.clear();
    // A framed window, unlike the plain popup of the other tests, since these tests also need
    // activation, a menu and keys.
    host = std::make_unique<Host>(640, 260, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    rebar = new CAurReBar;
    host->Add(rebar, RECT{0, 0, 620, 30});
    bar = new CAurCommandBar;
    file = new CAurPopupMenu(IDS_FILE);
    auto *open = new CAurMenuItem(actions[0], 0);
    file->Add(open, true);
    auto *save = new CAurMenuItem(actions[1], 0);
    file->Add(save, true);
    auto *recent = new CAurPopupMenu();
    recent->SetText(L"&Recent");
    recent->SetSeparatorBefore(true);
    file->Add(recent, true);
    recent->Add(new CAurMenuItem(actions[2], 0), true);
    // An entry without an action brings its own text and runs nothing when chosen.
    auto *exit = new CAurMenuItem(nullptr, 0);
    exit->SetText(L"E&xit");
    // A high order puts the entry last, whatever is added later with the default order. Help uses
    // the same for its place in the bar.
    exit->SetOrder(1000);
    exit->SetSeparatorBefore(true);
    file->Add(exit, true);
    auto *help = new CAurPopupMenu(IDS_HELP);
    help->SetOrder(1000);
    auto *menuBar = new CAurMenuBar;
    menuBar->Add(file, true);
    menuBar->Add(help, true);
    help->Add(new CAurMenuItem(actions[3], 0), true);
    bar->SetMenuBar(menuBar);
    IAurReBarBand *band = rebar->AddBand("mainmenu");
    band->SetChild(bar);
    GetAppContext()->SetMenuBar(bar);
    // Only possible after SetChild, which creates the bar's window. The bar owns the popups it
    // drops, so the idle messages of their loops arrive at this window.
    g_barProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bar->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SteppedBarProc)));
    PumpUntilIdle();
  }
  void TearDown() override
  {
    // The bar gets its own procedure back before it is destroyed, so that its last messages do not
    // pass through the test's.
    SetWindowLongPtrW(bar->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barProc));
    delete bar;
    // Deleting the bar has to withdraw it from the application context, where SetUp registered it.
    EXPECT_EQ(GetAppContext()->GetMenuBar(), nullptr);
    host.reset();
  }

  struct Actions : ActionSet
  {
    Actions() : ActionSet(900)
    {
      // The base makes the actions 900 to 902; this fourth one, 903, is the only entry of Help.
      actions.push_back(std::make_unique<CAurAction>(903, kAurNoTextId, IDB_STOP, false));
      actions.back()->SetText(L"&About");
      actions.back()->ExecuteHandler = [this](CAurAction *a) { runs.push_back(a->GetId()); };
      actions[0]->SetText(L"&Open\nOpen a file");
      actions[0]->SetImage(IDB_OPEN);
      actions[0]->SetShortcutModifiers(FVIRTKEY | FCONTROL);
      actions[0]->SetShortcutKey('O');
      actions[1]->SetText(L"&Save");
      actions[1]->SetImage(IDB_SAVE);
      actions[1]->SetCheckable(true);
      actions[1]->SetChecked(true);
      actions[2]->SetText(L"first.asc");
    }
  } actions;
  std::unique_ptr<Host> host;
  CAurReBar *rebar = nullptr;
  CAurCommandBar *bar = nullptr;
  CAurPopupMenu *file = nullptr;
};

TEST_F(CommandBarTest, OneButtonPerPopupAndAClickDropsItDown)
{
  HWND hwnd = bar->GetHwnd();
  ASSERT_EQ(SendMessageW(hwnd, TB_BUTTONCOUNT, 0, 0), 2);
  wchar_t text[32] = {};
  // The text is asked for by command id, not by position: the first button has the id 1.
  SendMessageW(hwnd, TB_GETBUTTONTEXTW, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"&File");
  EXPECT_EQ(GetDlgCtrlID(hwnd), static_cast<int>(kAurCommandBarId));
  EXPECT_EQ(bar->FindCommandImage(900), 0);
  EXPECT_EQ(bar->FindCommandImage(901), 1);
  // This action was given no image.
  EXPECT_EQ(bar->FindCommandImage(902), -1);

  // Down twice past Open to Save, Enter: the command reaches the item's action.
  g_steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  RECT button{};
  SendMessageW(hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
  // The popup's loop runs while this click is worked off, so the steps have to be queued before
  // it.
  Click(hwnd, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  PumpUntilIdle();
  EXPECT_EQ(actions.runs, (std::vector<int>{901}));
  EXPECT_FALSE(bar->IsMenuActive());

  // Measured from its buttons, at least a menu height square.
  bar->Measure();
  EXPECT_GE(bar->GetDesiredSize().cy, GetSystemMetrics(SM_CYMENU));
  EXPECT_GT(bar->GetDesiredSize().cx, 2 * (button.right - button.left));
}

TEST_F(CommandBarTest, KeysMoveAcrossThePopupsAndAltOpensThem)
{
  HWND hwnd = bar->GetHwnd();
  // Right on an entry without a submenu goes on to Help; Left comes back to File.
  g_steps = {[] { PressKey(VK_RIGHT); }, [] { PressKey(VK_LEFT); }, [] { PressKey(VK_RIGHT); },
             [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  RECT button{};
  SendMessageW(hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
  Click(hwnd, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  PumpUntilIdle();
  // Trace: the click opens File, Right goes to Help, Left back to File, Right to Help again; Down
  // then selects About and Enter runs it. Nothing from File may have run on the way.
  EXPECT_EQ(actions.runs, (std::vector<int>{903}));

  // Alt with the mnemonic drops its popup with the first entry selected: Enter chooses it.
  SetActiveWindow(host->top);
  SetFocus(host->panel->GetHwnd());
  g_steps = {[] { PressKey(VK_RETURN); }};
  PressKey('F', {VK_MENU});
  // The key goes through the message queue, so the test pumps until the action has run and gives
  // up after five seconds.
  ASSERT_TRUE(PumpUntil([&] { return actions.runs.size() == 2; }, 5000));
  EXPECT_EQ(actions.runs.back(), 900);
  // The mnemonic is found without regard to case, and the result is the button's position.
  EXPECT_EQ(bar->FindMnemonic(L'h'), 1);
  EXPECT_EQ(bar->FindMnemonic(L'q'), -1);

  // F10 alone gives the bar the keyboard with its first button hot; Right and Down open Help.
  SetFocus(host->panel->GetHwnd());
  PressKey(VK_F10);
  ASSERT_TRUE(PumpUntil([&] { return bar->IsKeyboardMode(); }, 5000));
  EXPECT_EQ(GetFocus(), hwnd);
  // The hot item is a position: 0 is File.
  EXPECT_EQ(SendMessageW(hwnd, TB_GETHOTITEM, 0, 0), 0);
  PressKey(VK_RIGHT);
  PumpUntilIdle();
  EXPECT_EQ(SendMessageW(hwnd, TB_GETHOTITEM, 0, 0), 1);
  // Down opens Help with About already selected, so a single Enter is enough.
  g_steps = {[] { PressKey(VK_RETURN); }};
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return actions.runs.size() == 3; }, 5000));
  EXPECT_EQ(actions.runs.back(), 903);
  EXPECT_FALSE(bar->IsKeyboardMode());
  EXPECT_EQ(GetFocus(), host->panel->GetHwnd()); // the focus went back
  // F10 and Down open File on Open; Right goes on into Help, its first entry selected there too.
  PressKey(VK_F10);
  ASSERT_TRUE(PumpUntil([&] { return bar->IsKeyboardMode(); }, 5000));
  // Here the popup changes while it is open: Right leaves Open for Help, and Enter without a Down
  // shows that About was selected on arrival.
  g_steps = {[] { PressKey(VK_RIGHT); }, [] { PressKey(VK_RETURN); }};
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return actions.runs.size() == 4; }, 5000));
  EXPECT_EQ(actions.runs.back(), 903);
  PressKey(VK_F10);
  ASSERT_TRUE(PumpUntil([&] { return bar->IsKeyboardMode(); }, 5000));
  g_steps = {[] { PressKey(VK_RETURN); }};
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return actions.runs.size() == 5; }, 5000));
  EXPECT_EQ(actions.runs.back(), 900);
  // Escape leaves the keyboard mode without opening anything.
  PressKey(VK_F10);
  ASSERT_TRUE(PumpUntil([&] { return bar->IsKeyboardMode(); }, 5000));
  PressKey(VK_ESCAPE);
  PumpUntilIdle();
  EXPECT_FALSE(bar->IsKeyboardMode());
  // Still the five runs counted before.
  EXPECT_EQ(actions.runs.size(), 5u);
}

// The window's pixels as it shows them, read back from a capture.
std::shared_ptr<aur::platform::gdi::Surface> Pixels(HWND hwnd, const std::string &name)
{
  // The picture goes through a file, so that it also remains as an artifact to look at. A failed
  // capture gives null, which the callers check.
  const std::string path = ArtifactPath(name);
  if (!CaptureWindowToPng(hwnd, path))
    return nullptr;
  std::ifstream file(path, std::ios::binary);
  // The extra brackets around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return aur::platform::gdi::ReadPng(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

TEST_F(CommandBarTest, HotAndOpenButtonsAreDrawnByTheBar)
{
  HWND hwnd = bar->GetHwnd();
  RECT button{};
  SendMessageW(hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
  const int midY = (button.top + button.bottom) / 2;
  // The same shade the bar derives from the system's highlight colour, computed here so that the
  // test holds for any colour scheme.
  const COLORREF light = AdjustColorHLS(GetSysColor(COLOR_HIGHLIGHT), 72, 0);

  SendMessageW(hwnd, TB_SETHOTITEM, 0, 0);
  auto hot = Pixels(hwnd, "bars_command_hot");
  ASSERT_NE(hot, nullptr);
  // A point near the lower left corner, inside the frame and clear of the caption, so it shows the
  // plain background.
  EXPECT_EQ(hot->ToColour(hot->Get(button.left + 2, button.bottom - 3)), light);
  EXPECT_EQ(hot->ToColour(hot->Get(button.left, midY)), GetSysColor(COLOR_HIGHLIGHT));

  // The open popup's button: the menu colour inside a frame left open at the bottom.
  SendMessageW(hwnd, TB_PRESSBUTTON, 1, TRUE);
  auto open = Pixels(hwnd, "bars_command_open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->ToColour(open->Get(button.left + 2, button.bottom - 3)), GetSysColor(COLOR_MENU));
  EXPECT_EQ(open->ToColour(open->Get(button.left, midY)), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(open->ToColour(open->Get(button.right - 1, midY)), GetSysColor(COLOR_BTNSHADOW));
  SendMessageW(hwnd, TB_PRESSBUTTON, 1, FALSE);

  // With the system look the tool bar draws the buttons itself.
  bar->SetDrawStyle(kAurCommandBarSystemHighlight);
  auto plain = Pixels(hwnd, "bars_command_system");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->ToColour(plain->Get(button.left + 2, button.bottom - 3)), light);
  SendMessageW(hwnd, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
  bar->SetDrawStyle(0);

  // Captions are drawn in the button-text colour while the window is active, grey otherwise.
  RECT help{};
  SendMessageW(hwnd, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&help));
  // Counts the pixels of exactly one colour in the Help button, which is neither hot nor open, so
  // the colour can only come from its caption.
  auto count = [&](const std::shared_ptr<aur::platform::gdi::Surface> &picture, COLORREF colour) {
    int found = 0;
    for (int x = help.left; x < help.right; ++x)
      for (int y = help.top; y < help.bottom; ++y)
        found += picture->ToColour(picture->Get(x, y)) == colour ? 1 : 0;
    return found;
  };
  SetActiveWindow(host->top);
  auto active = Pixels(hwnd, "bars_command_active");
  ASSERT_NE(active, nullptr);
  EXPECT_GT(count(active, GetSysColor(COLOR_BTNTEXT)), 0);
  // Activating a second window makes the host inactive; its class was registered by the host.
  HWND other = CreateWindowExW(0, L"BarsTestHost", L"other", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr,
                               nullptr, nullptr, nullptr);
  SetActiveWindow(other);
  PumpUntilIdle();
  auto inactive = Pixels(hwnd, "bars_command_inactive");
  ASSERT_NE(inactive, nullptr);
  EXPECT_EQ(count(inactive, GetSysColor(COLOR_BTNTEXT)), 0);
  EXPECT_GT(count(inactive, GetSysColor(COLOR_BTNSHADOW)), 0);
  DestroyWindow(other);
}

TEST_F(CommandBarTest, MergingAddsAPopupAndUnmergingTakesItOut)
{
  CAurPopupMenu guest;
  auto *edit = new CAurPopupMenu(IDS_EDIT);
  guest.Add(edit, true);
  CAurAction undo(950, kAurNoTextId, -1, false);
  undo.SetText(L"&Undo");
  edit->Add(new CAurMenuItem(&undo, 0), true);
  // The guest's one popup joins File and Help as a third button.
  bar->MergeMenu(&guest);
  EXPECT_EQ(SendMessageW(bar->GetHwnd(), TB_BUTTONCOUNT, 0, 0), 3);
  // Between BeginUpdate and EndUpdate the menu may change, but the buttons stay as they were until
  // the end.
  bar->BeginUpdate();
  bar->UnmergeMenu(&guest);
  EXPECT_EQ(SendMessageW(bar->GetHwnd(), TB_BUTTONCOUNT, 0, 0), 3); // refreshing suspended
  bar->EndUpdate();
  EXPECT_EQ(SendMessageW(bar->GetHwnd(), TB_BUTTONCOUNT, 0, 0), 2);
  // The popup is gone from the menu bar's own list too, not just from the buttons.
  EXPECT_EQ(bar->GetMenuBar()->GetChildCount(), 2);

  // Commands find the items of the menu bar; without one the result is -1.
  int result = 0;
  EXPECT_TRUE(bar->OnCommand(903, &result, nullptr));
  EXPECT_EQ(actions.runs, (std::vector<int>{903}));
  // A bar without a menu and without a window must answer these calls as well.
  CAurCommandBar empty;
  EXPECT_FALSE(empty.OnCommand(903, &result, nullptr));
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(empty.OnInitMenuPopup(nullptr));
  empty.SetMenuBar(nullptr);
  EXPECT_EQ(empty.GetMenuBar(), nullptr);
  empty.Measure();
  // With no buttons to measure, the smallest size remains: a square of a menu's height.
  EXPECT_EQ(empty.GetDesiredSize().cx, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(empty.GetDesiredSize().cy, GetSystemMetrics(SM_CYMENU));
}

TEST_F(CommandBarTest, CommandImagesFollowTheActions)
{
  CAurAction wrong(960, kAurNoTextId, IDB_WRONG_SIZE, false);
  bar->UpdateCommandImage(&wrong);
  EXPECT_EQ(bar->FindCommandImage(960), -1); // not the image size
  // Command ids travel as 16 bits in WM_COMMAND, and this one needs 17; cut short it would be 1
  // and stand for another command.
  CAurAction big(0x10001, kAurNoTextId, IDB_OPEN, false);
  bar->UpdateCommandImage(&big);
  EXPECT_EQ(bar->FindCommandImage(0x10001), -1);
  // Taken before the change, so that the check below shows the picture was really removed from the
  // list and not just forgotten.
  const int images = ImageList_GetImageCount(bar->GetImageList());
  actions[0]->SetImage(-1);
  bar->UpdateCommandImage(actions[0]);
  EXPECT_EQ(bar->FindCommandImage(900), -1);
  EXPECT_EQ(ImageList_GetImageCount(bar->GetImageList()), images - 1);
  actions[0]->SetImage(IDB_OPEN);
  bar->UpdateCommandImage(actions[0]);
  // The image is back, but it need not have its old index.
  EXPECT_GE(bar->FindCommandImage(900), 0);
  bar->SetDrawStyle(kAurCommandBarGradient);
  EXPECT_EQ(bar->GetDrawStyle(), static_cast<uint32_t>(kAurCommandBarGradient));
}

// The picture is taken on another thread: capturing waits for the menu's thread to be idle.
void CaptureWhileOpen(std::vector<std::pair<HWND, std::string>> shots)
{
  // Shared, because the thread is detached and may still use the flag after this function has
  // returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  const DWORD menuThread = GetCurrentThreadId();
  std::thread([shots, done, menuThread] {
    for (const auto &[hwnd, name] : shots)
      EXPECT_TRUE(CaptureWindowToPng(hwnd, ArtifactPath(name)));
    *done = true;
    // An idle menu loop sends no further idle message until something arrives, so an empty message
    // wakes it.
    PostThreadMessageW(menuThread, WM_NULL, 0, 0);
  }).detach();
  auto wait = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> self = wait;
  *wait = [done, self] {
    if (!*done) {
      if (auto again = self.lock())
        g_steps.push_front(*again);
    } else if (!g_steps.empty()) {
      // The wake-up may bring just one more idle message, so the step after the pictures runs in
      // the same call.
      auto next = std::move(g_steps.front());
      g_steps.pop_front();
      next();
    }
  };
  // Goes to the front, ahead of the steps that close the popup.
  g_steps.push_front([wait] { (*wait)(); });
}

std::vector<HWND> OpenPopups()
{
  std::vector<HWND> popups;
  // "#32768" is the system's window class for menus. Windows that are not visible are passed over.
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
       w = FindWindowExW(nullptr, w, L"#32768", nullptr))
    if (IsWindowVisible(w))
      popups.push_back(w);
  // Ordered by the left edge: the submenu opens to the right of its popup, so the popup comes
  // first.
  std::sort(popups.begin(), popups.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return popups;
}

TEST_F(CommandBarTest, PicturesOfAFrameAndAnOpenPopupWithItsSubmenu)
{
  // The frame: a menu bar of the window, the rebar with the command bar and a tool bar, and
  // the status bar.
  HMENU native = CreateMenu();
  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING, 1, L"&Toolbar");
  AppendMenuW(native, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  // A menu takes its row from the client area, so the panel and the rebar are sized again from the
  // new client rectangle.
  SetMenu(host->top, native);
  RECT client{};
  GetClientRect(host->top, &client);
  MoveWindow(host->panel->GetHwnd(), 0, 0, client.right, client.bottom, TRUE);
  rebar->Arrange(RECT{0, 0, client.right, 60}, 0);
  auto *tools = new CAurToolBar;
  tools->AddButton(new CAurToolBarButton(actions[0], false, true));
  tools->AddButton(new CAurToolBarButton(actions[1], false, false));
  tools->AddButton(new CAurToolBarButton(actions[3], false, false));
  IAurReBarBand *toolBand = rebar->AddBand("tools");
  // Set before the child arrives, so the tool bar starts on a row of its own under the command
  // bar.
  toolBand->SetBreak(true);
  toolBand->SetChild(tools);
  auto *status = new CAurStatusBar;
  host->Add(status, RECT{0, client.bottom - 22, client.right, client.bottom});
  status->AddPane("gw")->SetText(L"Gateway 192.0.2.1");
  // Asking for a name again returns the same pane, so the calls can be written without a variable.
  status->AddPane("gw")->SetWidth(200);
  status->AddPane("status")->SetText(L"Ready");
  status->AddPane("status")->SetStretch(5);
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(host->top, ArtifactPath("bars_frame")));

  // The File popup open with its Recent submenu, drawn by the command bar.
  RECT popupRect{}, openRect{}, saveRect{}, recentRect{};
  HWND owner = bar->GetHwnd();
  HMENU fileMenu = file->GetHandle();
  // Up from an open popup with no selection goes to the last entry, Exit, and once more to Recent,
  // passing the separator. Right opens the submenu, and after the pictures two Escapes close the
  // submenu and then the popup.
  g_steps = {[] { PressKey(VK_UP); },
             [] { PressKey(VK_UP); },
             [] { PressKey(VK_RIGHT); },
             [&] {
               const std::vector<HWND> popups = OpenPopups();
               // A failed assertion only leaves this step; the rectangles then stay empty and the
               // later checks fail.
               ASSERT_EQ(popups.size(), 2u);
               GetWindowRect(popups[0], &popupRect);
               // Items are counted with their separators: Open 0, Save 1, a separator 2, Recent 3.
               GetMenuItemRect(owner, fileMenu, 0, &openRect);
               GetMenuItemRect(owner, fileMenu, 1, &saveRect);
               GetMenuItemRect(owner, fileMenu, 3, &recentRect);
               CaptureWhileOpen({{popups[0], "bars_popup"}, {popups[1], "bars_popup_submenu"}});
             },
             [] { PressKey(VK_ESCAPE); },
             [] { PressKey(VK_ESCAPE); }};
  RECT button{};
  SendMessageW(bar->GetHwnd(), TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
  POINT at{button.left, button.bottom};
  ClientToScreen(bar->GetHwnd(), &at);
  // The call returns only when the popup is closed, and 0 means that nothing was chosen.
  EXPECT_EQ(bar->TrackPopupMenu(file->GetHandle(), TPM_RETURNCMD, at.x, at.y, nullptr), 0u);
  EXPECT_TRUE(actions.runs.empty());

  // The items as the bar drew them: the checked item's image on its check rectangle, the
  // selected one framed on the light highlight, the others on the menu colour.
  std::ifstream png(ArtifactPath("bars_popup"), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  auto pixels = aur::platform::gdi::ReadPng(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  ASSERT_NE(pixels, nullptr);
  // Item rectangles are in screen coordinates, while the picture starts at the popup's corner, so
  // that corner is subtracted.
  auto pixel = [&](const RECT &item, int dx, int dy) {
    return pixels->ToColour(pixels->Get(item.left - popupRect.left + dx, item.top - popupRect.top + dy));
  };
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // One pixel inside the item is the frame of the check rectangle, two pixels inside its filling.
  EXPECT_EQ(pixel(saveRect, 1, 1), highlight);
  EXPECT_EQ(pixel(saveRect, 2, 2), AdjustColorHLS(highlight, 70, -57));
  EXPECT_EQ(pixel(recentRect, 0, (recentRect.bottom - recentRect.top) / 2), highlight);
  // Near the top, 20 pixels from the right edge, so that neither the text nor the submenu arrow
  // covers the background.
  EXPECT_EQ(pixel(recentRect, recentRect.right - recentRect.left - 20, 2), AdjustColorHLS(highlight, 72, 0));
  // Open is neither checked nor selected and shows the plain menu colour.
  EXPECT_EQ(pixel(openRect, openRect.right - openRect.left - 4, 2), GetSysColor(COLOR_MENU));
  toolBand->SetChild(nullptr);
  delete tools;
  // The menu is detached first, because a window destroys the menu it still has, and it is
  // destroyed by hand here.
  SetMenu(host->top, nullptr);
  DestroyMenu(native);
}

// With the system look a greyed item's text is the plain shadow colour, as classic menus draw
// it; the bar's own look uses a lighter shade of it.
TEST_F(CommandBarTest, GreyedItemsOfTheSystemLookUseTheShadowColour)
{
  actions[0]->SetEnabled(false);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF lighter = AdjustColorHLS(shadow, 28, 0);
  // If both shades were the same, the counts below could not tell the two looks apart.
  ASSERT_NE(shadow, lighter);
  HWND owner = bar->GetHwnd();
  HMENU fileMenu = file->GetHandle();
  RECT button{};
  SendMessageW(owner, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
  POINT at{button.left, button.bottom};
  ClientToScreen(owner, &at);
  // The same popup is drawn once in each look, and each time the other look's colour must be
  // absent.
  for (const bool system : {true, false}) {
    bar->SetDrawStyle(system ? uint32_t{kAurCommandBarSystemHighlight} : 0u);
    const std::string name = system ? "bars_popup_greyed_system" : "bars_popup_greyed";
    RECT popupRect{}, openRect{};
    // No key is pressed before the picture, so Open is greyed but not selected and its background
    // is plain.
    g_steps = {[&] {
                 const std::vector<HWND> popups = OpenPopups();
                 ASSERT_EQ(popups.size(), 1u);
                 GetWindowRect(popups[0], &popupRect);
                 GetMenuItemRect(owner, fileMenu, 0, &openRect);
                 CaptureWhileOpen({{popups[0], name}});
               },
               [] { PressKey(VK_ESCAPE); }};
    EXPECT_EQ(bar->TrackPopupMenu(fileMenu, TPM_RETURNCMD, at.x, at.y, nullptr), 0u);
    std::ifstream png(ArtifactPath(name), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    auto pixels = aur::platform::gdi::ReadPng(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ASSERT_NE(pixels, nullptr);
    int shadowPixels = 0, lighterPixels = 0;
    // The label of the greyed "Open" entry, left of its shortcut.
    for (int x = openRect.left + 30; x < openRect.left + 70; ++x)
      for (int y = openRect.top; y < openRect.bottom; ++y) {
        // Only exact matches count; pixels blended at the edges of letters belong to neither
        // shade.
        const COLORREF colour = pixels->ToColour(pixels->Get(x - popupRect.left, y - popupRect.top));
        shadowPixels += colour == shadow ? 1 : 0;
        lighterPixels += colour == lighter ? 1 : 0;
      }
    EXPECT_GT(system ? shadowPixels : lighterPixels, 0) << name;
    // The shade of the other look must not occur at all, which shows that the drawing style
    // decides the colour.
    EXPECT_EQ(0, system ? lighterPixels : shadowPixels) << name;
  }
  bar->SetDrawStyle(0);
}

} // namespace
