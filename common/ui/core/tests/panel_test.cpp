// Panels in live (headless) windows: a nested tree laid out on WM_SIZE, backgrounds painted
// and printed, switch panels paging, and the notifications a panel passes on.
#include "platform/gdi/png_codec.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "tests/support/gdi_canvas.h"
#include "ui/core/panel.h"
#include "ui/core/shading.h"
#include "ui/core/switch_panel.h"
#include "ui/core/tests/test_windows.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ui_core_test;

// Turns a colour into text so that a failed check can be read. A COLORREF keeps red in its lowest
// byte, so the digits come out as blue, green, red: RGB(10, 200, 30) reads 1EC80A.
std::string Hex(COLORREF c)
{
  char text[16];
  snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
  return text;
}

// Falls back to the current directory when the variable is not set, so these tests also run
// outside the build.
std::filesystem::path ArtefactFolder()
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return folder;
}

// root: a label and a stretched inner panel over a switch panel that spans both columns.
struct Tree
{
  // Only the host window exists after this. The panels are linked as objects, and their windows
  // come with root.Create, so a test can still set colours and shading before that.
  Tree()
  {
    host = MakeHost(500, 400);
    label = new TestControl(nullptr, 60, 20);
    inner = new CAurPanel;
    inner->SetColumn(1);
    inner->SetHorizontalStretch(1);
    inner->SetHorizontalAlignment(3);
    inner->SetVerticalAlignment(3);
    a = new TestControl(nullptr, 50, 20);
    b = new TestControl(nullptr, 50, 20);
    b->SetRow(1);
    inner->AddChild(a);
    inner->AddChild(b);
    pages = new CAurSwitchPanel;
    pages->SetRow(1);
    pages->SetColumnSpan(2);
    pages->SetVerticalStretch(1);
    pages->SetHorizontalAlignment(3);
    pages->SetVerticalAlignment(3);
    // Insets each page by 2 pixels on all sides, which is where the 2 and 298 in the expected page
    // rectangles come from.
    pages->SetMargin(2);
    page1 = new CAurPanel;
    page2 = new CAurPanel;
    c = new TestControl(nullptr, 40, 15);
    d = new TestControl(nullptr, 70, 30);
    page1->AddChild(c);
    page2->AddChild(d);
    pages->AddChild(page1);
    pages->AddChild(page2);
    root.AddChild(label);
    root.AddChild(inner);
    root.AddChild(pages);
  }
  // The panel takes its own window down first, while the host is still there, and the host
  // follows.
  ~Tree()
  {
    root.DestroyWindow();
    DestroyWindow(host);
  }

  // SetWindowPos sends WM_SIZE before it returns, so a panel that does not defer its layout has
  // placed its children by the next line.
  void Resize(int width, int height)
  {
    SetWindowPos(root.GetHwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND host = nullptr;
  CAurPanel root;
  TestControl *label, *a, *b, *c, *d;
  CAurPanel *inner, *page1, *page2;
  CAurSwitchPanel *pages;
};

TEST(Panel, NestedTreeIsArrangedToExactRectanglesOnEverySize)
{
  Tree tree;
  ASSERT_NE(tree.root.Create(tree.host), nullptr);
  EXPECT_EQ(::GetParent(tree.a->GetHwnd()), tree.inner->GetHwnd());
  EXPECT_EQ(::GetParent(tree.d->GetHwnd()), tree.page2->GetHwnd());
  EXPECT_TRUE(IsWindowVisible(tree.page1->GetHwnd()));
  // The second page has a window but stays hidden, as only the first page is active.
  EXPECT_FALSE(IsWindowVisible(tree.page2->GetHwnd()));

  struct Expected
  {
    const char *name;
    HWND window;
    RECT at300, at400;
  };
  tree.Resize(300, 200);
  // The handles are read once and serve both sizes, since a resize moves windows and does not
  // create them again. With 4 pixels of padding on each side of a gap, the inner panel starts at
  // 60 + 4 + 4 = 68, b at 20 + 4 + 4 = 28, and the switch panel at 48 + 4 + 4 = 56.
  const Expected table[] = {
      {"label", tree.label->GetHwnd(), {0, 0, 60, 20}, {0, 0, 60, 20}},
      {"inner", tree.inner->GetHwnd(), {68, 0, 300, 48}, {68, 0, 400, 48}},
      {"a", tree.a->GetHwnd(), {0, 0, 50, 20}, {0, 0, 50, 20}},
      {"b", tree.b->GetHwnd(), {0, 28, 50, 48}, {0, 28, 50, 48}},
      {"pages", tree.pages->GetHwnd(), {0, 56, 300, 200}, {0, 56, 400, 250}},
      {"page 1", tree.page1->GetHwnd(), {2, 2, 298, 142}, {2, 2, 398, 192}},
      {"c", tree.c->GetHwnd(), {0, 0, 40, 15}, {0, 0, 40, 15}},
  };
  for (const Expected &e : table)
    EXPECT_EQ(Text(PlacedRect(e.window)), Text(e.at300)) << e.name << " at 300 x 200";
  // The width is the label, the gap and the inner panel: 60 + 8 + 50 = 118. The height is 48 + 8 +
  // 34, where 34 is the taller page's 30 plus the margin of 2 twice, so the hidden second page
  // counts as well.
  EXPECT_EQ(tree.root.GetDesiredSize().cx, 118);
  EXPECT_EQ(tree.root.GetDesiredSize().cy, 90);

  tree.Resize(400, 250);
  for (const Expected &e : table)
    EXPECT_EQ(Text(PlacedRect(e.window)), Text(e.at400)) << e.name << " at 400 x 250";

  // The second page is measured and placed when it is shown.
  tree.pages->SetActiveIndex(1);
  EXPECT_FALSE(IsWindowVisible(tree.page1->GetHwnd()));
  EXPECT_TRUE(IsWindowVisible(tree.page2->GetHwnd()));
  // The page gets the same area as the first one did at this size, with no further resize of the
  // root.
  EXPECT_EQ(Text(PlacedRect(tree.page2->GetHwnd())), Text(RECT{2, 2, 398, 192}));
  EXPECT_EQ(Text(PlacedRect(tree.d->GetHwnd())), Text(RECT{0, 0, 70, 30}));
  EXPECT_TRUE(aur::testing::PumpUntilIdle());
}

// In these cases each edge that is not zero takes one pixel from every side, so an inner and an
// outer edge together take two. The value 7 yields no edge style to draw but still takes its
// pixel.
TEST(Panel, EdgesShrinkTheClientAreaOfTheLayout)
{
  struct Case
  {
    int inner, outer;
    UINT edgeStyle;
    int shrink;
  };
  const Case cases[] = {{0, 0, 0, 0},
                        {2, 0, BDR_SUNKENINNER, 1},
                        {1, 1, BDR_RAISEDINNER | BDR_RAISEDOUTER, 2},
                        {0, 2, BDR_SUNKENOUTER, 1},
                        {7, 0, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE("inner " + std::to_string(c.inner) + ", outer " + std::to_string(c.outer));
    HWND host = MakeHost(200, 200);
    CAurPanel panel;
    panel.SetInnerEdge(c.inner);
    panel.SetOuterEdge(c.outer);
    EXPECT_EQ(panel.GetEdgeStyle(), c.edgeStyle);
    auto *child = new TestControl(nullptr, 30, 10);
    panel.AddChild(child);
    ASSERT_NE(panel.Create(host), nullptr);
    SetWindowPos(panel.GetHwnd(), nullptr, 0, 0, 100, 80, SWP_NOZORDER);
    RECT client;
    ASSERT_TRUE(panel.GetClientArea(&client));
    EXPECT_EQ(Text(client), Text(RECT{c.shrink, c.shrink, 100 - c.shrink, 80 - c.shrink}));
    // The child is placed from the corner of the reduced client area and keeps its own 30 by 10.
    EXPECT_EQ(Text(PlacedRect(child->GetHwnd())),
              Text(RECT{c.shrink, c.shrink, c.shrink + 30, c.shrink + 10}));
    panel.DestroyWindow();
    DestroyWindow(host);
  }
}

TEST(Panel, WindowClassAndStyles)
{
  HWND host = MakeHost(100, 100);
  CAurPanel panel;
  EXPECT_EQ(panel.GetStyle(), static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  ASSERT_NE(panel.Create(host), nullptr);
  wchar_t name[32] = {};
  GetClassNameW(panel.GetHwnd(), name, 32);
  EXPECT_EQ(std::wstring(name), L"AurPanel");
  WNDCLASSEXW info{};
  // GetClassInfoExW needs the size of the structure filled in before the call.
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"AurPanel", &info));
  EXPECT_EQ(info.style, static_cast<UINT>(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
  // A class brush may be a system colour index plus one in place of a real brush handle, hence the
  // + 1.
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  // This style lets the dialog manager's keyboard navigation step into the panel's children.
  EXPECT_NE(GetWindowLongW(panel.GetHwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(panel.GetHwnd(), GWL_STYLE)) & WS_CLIPCHILDREN,
            static_cast<DWORD>(WS_CLIPCHILDREN));
  panel.DestroyWindow();
  DestroyWindow(host);
}

TEST(Panel, DeferredLayoutRunsFromThePostedMessage)
{
  HWND host = MakeHost(300, 300);
  CAurPanel root;
  auto *child = new TestControl(nullptr, 30, 10);
  child->SetHorizontalAlignment(3);
  child->SetHorizontalStretch(1);
  root.AddChild(child);
  // Every period levels a panel defers its layout; period 1 makes the first one defer.
  root.PropagateNesting(1, 0);
  EXPECT_TRUE(root.GetDeferLayout());
  ASSERT_NE(root.Create(host), nullptr);
  // WM_SIZE arrives during this call, but the deferring panel only posts itself a message, so the
  // child is not yet stretched on the next line.
  SetWindowPos(root.GetHwnd(), nullptr, 0, 0, 120, 50, SWP_NOZORDER);
  EXPECT_NE(PlacedRect(child->GetHwnd()).right, 120) << "not laid out before the message is handled";
  ASSERT_TRUE(aur::testing::PumpUntilIdle());
  // The stretch and alignment 3 give the child the full 120 across. Vertically it keeps its own
  // height of 10.
  EXPECT_EQ(Text(PlacedRect(child->GetHwnd())), Text(RECT{0, 0, 120, 10}));

  // With a period of 4 the panel at level 0 does not defer, so the deferring above comes from the
  // period of 1.
  CAurPanel shallow;
  shallow.PropagateNesting(4, 0);
  EXPECT_FALSE(shallow.GetDeferLayout());
  root.DestroyWindow();
  DestroyWindow(host);
}

// An erase handler that notes the state of the flag it is given, paints the top left 20 by 20 and
// then sets the flag as the test asks.
struct EraseRecorder
{
  void OnErase(const CEraseBackgroundArgs &args)
  {
    ++calls;
    handledWhenRaised = args.handled;
    RECT all{0, 0, 20, 20};
    SetBkColor(args.dc, RGB(1, 2, 3));
    // With ETO_OPAQUE and a length of 0 this just fills the rectangle with the background colour,
    // so no brush has to be made and released.
    ExtTextOutW(args.dc, 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
    args.handled = takeOver;
  }
  int calls = 0;
  // Starts as true, so the later check for false also proves that the event delivered a cleared
  // flag.
  bool handledWhenRaised = true;
  bool takeOver = true;
};

TEST(Panel, BackgroundIsPaintedUnlessAnEraseHandlerTakesOver)
{
  HWND host = MakeHost(100, 100);
  CAurPanel panel;
  panel.SetBackgroundColor(RGB(10, 200, 30));
  ASSERT_NE(panel.Create(host), nullptr);
  SetWindowPos(panel.GetHwnd(), nullptr, 0, 0, 40, 30, SWP_NOZORDER);
  aur::test::Canvas picture(40, 30);

  // The message takes its target DC in wParam, so the panel can be made to paint into the canvas
  // without involving the screen.
  EXPECT_EQ(SendMessageW(panel.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(picture.dc()), 0), 1);
  EXPECT_EQ(Hex(picture.At(5, 5)), Hex(RGB(10, 200, 30)));

  EraseRecorder recorder;
  panel.EraseEvent.Add(aur::MakeEventHandler(&recorder, &EraseRecorder::OnErase));
  EXPECT_EQ(SendMessageW(panel.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(picture.dc()), 0), 1);
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_FALSE(recorder.handledWhenRaised);
  EXPECT_EQ(Hex(picture.At(5, 5)), Hex(RGB(1, 2, 3))) << "the handler's painting stays";
  // This point lies outside the handler's 20 by 20, so it would show any fill the panel did
  // itself. It keeps the colour of the first erase.
  EXPECT_EQ(Hex(picture.At(30, 25)), Hex(RGB(10, 200, 30))) << "left from before: nothing painted over it";

  // The handler still paints its square, but the flag now says not handled, so the panel's fill
  // goes over it.
  recorder.takeOver = false;
  SendMessageW(panel.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(picture.dc()), 0);
  EXPECT_EQ(Hex(picture.At(5, 5)), Hex(RGB(10, 200, 30)));

  // A sunken edge is drawn first and the fill stays inside it.
  panel.EraseEvent.Clear();
  panel.SetInnerEdge(2);
  panel.SetOuterEdge(2);
  SendMessageW(panel.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(picture.dc()), 0);
  EXPECT_NE(Hex(picture.At(0, 15)), Hex(RGB(10, 200, 30)));
  EXPECT_NE(Hex(picture.At(1, 15)), Hex(RGB(10, 200, 30)));
  // Two edges of one pixel each occupy columns 0 and 1, and the fill begins at column 2.
  EXPECT_EQ(Hex(picture.At(2, 15)), Hex(RGB(10, 200, 30)));
  panel.DestroyWindow();
  DestroyWindow(host);
}

TEST(Panel, ShadedTreePrintsWithItsChildrenAndIsKeptAsAPicture)
{
  Tree tree;
  const COLORREF innerColour = RGB(120, 160, 230), pageColour = RGB(255, 230, 200);
  // The shading is set before the windows exist, so the first paint already shows it.
  tree.root.SetShadeStyle(1);
  tree.root.SetShadeLevel(1);
  tree.inner->SetBackgroundColor(innerColour);
  tree.inner->SetShadeStyle(3);
  tree.inner->SetShadeDirection(1);
  tree.page1->SetBackgroundColor(pageColour);
  tree.page1->SetShadeStyle(30);
  tree.page1->SetShadeDirection(1);
  ASSERT_NE(tree.root.Create(tree.host), nullptr);
  tree.Resize(300, 200);
  ASSERT_TRUE(aur::testing::PumpUntilIdle());

  aur::test::Canvas picture(300, 200);
  // WM_PRINT draws the background and, with PRF_CHILDREN, the child windows into the canvas, which
  // has the root's size of 300 by 200, so canvas and root coordinates agree.
  SendMessageW(tree.root.GetHwnd(), WM_PRINT, reinterpret_cast<WPARAM>(picture.dc()),
               PRF_ERASEBKGND | PRF_CHILDREN | PRF_CLIENT);
  ASSERT_TRUE(
      aur::platform::gdi::SaveDcAsPng(picture.dc(), (ArtefactFolder() / "panel_tree_printed.png").string()));
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(tree.host, (ArtefactFolder() / "panel_tree.png").string()));

  COLORREF rootLight, rootDark, innerLight, innerDark, pageLight, pageDark;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The expected light and dark ends come from the shading function itself, given each panel's
  // base colour, level and style. The test therefore checks where the colours land and not how
  // they are mixed.
  aur::gdi::ShadeColours(face, 1, 1, &rootLight, &rootDark);
  aur::gdi::ShadeColours(innerColour, 0, 3, &innerLight, &innerDark);
  aur::gdi::ShadeColours(pageColour, 0, 30, &pageLight, &pageDark);
  struct Probe
  {
    const char *what;
    int x, y;
    COLORREF colour;
  };
  // The inner panel splits at 68 + 232 / 2 = 184; page 1 (x 2 to 298) is darkest at 2 + 88 = 90.
  const Probe probes[] = {
      {"root, top line", 62, 0, rootLight},
      {"inner, dark half", 150, 24, innerDark},
      {"inner, last dark column", 183, 24, innerDark},
      {"inner, light half", 184, 24, innerLight},
      {"inner, right edge", 299, 47, innerLight},
      {"page 1, left edge", 2, 120, pageLight},
      {"page 1, darkest column", 90, 120, pageDark},
      {"switch panel margin", 1, 120, face},
  };
  for (const Probe &p : probes)
    EXPECT_EQ(Hex(picture.At(p.x, p.y)), Hex(p.colour)) << p.what << " at " << p.x << "," << p.y;
  // Between the top and the bottom the root's gradient darkens steadily.
  EXPECT_LT(GetGValue(picture.At(62, 50)), GetGValue(rootLight));
  EXPECT_GT(GetGValue(picture.At(62, 50)), GetGValue(rootDark));
}

TEST(Panel, TooltipTextRequestsGoToTheWindowTheTooltipNames)
{
  // These are static because the window procedure below is a lambda turned into a plain function
  // pointer, which cannot capture locals.
  static UINT seenMessage = 0;
  static WPARAM seenW = 0;
  static LPARAM seenL = 0;
  WNDCLASSW wc{};
  wc.lpszClassName = L"AurPanelTestTextSource";
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_APP + 10) {
      seenMessage = msg;
      seenW = w;
      seenL = l;
      // An arbitrary answer that the panel has to hand back as the result of WM_NOTIFY.
      return 77;
    }
    return DefWindowProcW(hwnd, msg, w, l);
  };
  RegisterClassW(&wc);
  HWND source =
      CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND tooltip = MakeWindow(WS_POPUP, 0, nullptr);
  // The panel finds the window to ask through the tooltip's user data, so this has to be set
  // before the notification is sent.
  SetWindowLongPtrW(tooltip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(source));

  HWND host = MakeHost(100, 100);
  CAurPanel panel;
  ASSERT_NE(panel.Create(host), nullptr);
  NMHDR header{tooltip, 5, static_cast<UINT>(-530)};
  // The panel turns the notification into WM_APP + 10 for the source window, with the same id and
  // the same header pointer, and returns its reply.
  EXPECT_EQ(SendMessageW(panel.GetHwnd(), WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&header)), 77);
  EXPECT_EQ(seenMessage, static_cast<UINT>(WM_APP + 10));
  EXPECT_EQ(seenW, 5u);
  EXPECT_EQ(seenL, reinterpret_cast<LPARAM>(&header));

  // Cleared so that a message left from the first notification cannot pass for a second one.
  seenMessage = 0;
  NMHDR other{tooltip, 5, static_cast<UINT>(-2)};
  SendMessageW(panel.GetHwnd(), WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(seenMessage, 0u) << "other notifications are not forwarded";
  panel.DestroyWindow();
  DestroyWindow(host);
  DestroyWindow(tooltip);
  DestroyWindow(source);
}

class SwitchPanelTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    host = MakeHost(300, 300);
    // Taken by reference so that the new controls are stored in the array. Each test decides which
    // pages it adds, and TearDown deletes none of them.
    for (TestControl *&page : pages) {
      page = new TestControl(nullptr, 10, 10);
    }
  }
  void TearDown() override
  {
    panel.DestroyWindow();
    DestroyWindow(host);
  }
  // Asks the real window and not the page's own flag, so it has meaning only after the panel has
  // been created.
  bool Shown(int i) { return IsWindowVisible(pages[i]->GetHwnd()) != FALSE; }

  HWND host = nullptr;
  CAurSwitchPanel panel;
  TestControl *pages[3] = {};
};

TEST_F(SwitchPanelTest, FirstPageActivatesAndLaterOnesStayHidden)
{
  panel.AddChild(pages[0]);
  EXPECT_EQ(panel.GetActiveIndex(), 0);
  EXPECT_EQ(panel.GetFocusChild(), pages[0]);
  panel.AddChild(pages[1]);
  panel.AddChild(pages[2]);
  EXPECT_EQ(panel.GetActiveIndex(), 0);
  // The flag is already off before any window exists, so the page is hidden from the moment it is
  // created.
  EXPECT_FALSE(pages[1]->IsVisible());
  ASSERT_NE(panel.Create(host), nullptr);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(Shown(2));

  panel.SetActivePage(pages[2]);
  EXPECT_EQ(panel.GetActiveIndex(), 2);
  EXPECT_EQ(panel.GetActivePage(), pages[2]);
  EXPECT_TRUE(Shown(2));
  EXPECT_FALSE(Shown(0));

  // An index that names no page leaves none active, and the page shown stays visible.
  panel.SetActiveIndex(5);
  EXPECT_EQ(panel.GetActiveIndex(), -1);
  EXPECT_EQ(panel.GetActivePage(), nullptr);
  EXPECT_TRUE(Shown(2));
}

TEST_F(SwitchPanelTest, RemovingTheActivePageShowsANeighbour)
{
  for (TestControl *page : pages)
    panel.AddChild(page);
  ASSERT_NE(panel.Create(host), nullptr);
  panel.RemoveChild(pages[0]);
  // The index stays 0, but the next page has moved into that place and becomes active, shown and
  // the focus child.
  EXPECT_EQ(panel.GetActiveIndex(), 0);
  EXPECT_EQ(panel.GetActivePage(), pages[1]);
  EXPECT_EQ(panel.GetFocusChild(), pages[1]);
  EXPECT_TRUE(Shown(1));
  // Removing a page also destroys its window, while the object remains for the test to delete.
  EXPECT_EQ(pages[0]->GetHwnd(), nullptr);

  // The panel now holds the second and third pages, so index 1 is pages[2].
  panel.SetActiveIndex(1);
  panel.RemoveChild(pages[2]); // the active last page: the one before takes over
  EXPECT_EQ(panel.GetActiveIndex(), 0);
  EXPECT_TRUE(Shown(1));

  panel.RemoveChild(pages[1]); // the only page
  EXPECT_EQ(panel.GetActiveIndex(), -1);
  EXPECT_EQ(panel.GetFocusChild(), nullptr);
  EXPECT_EQ(panel.GetChildCount(), 0);
  // All three have been removed by now, so the panel no longer refers to them.
  for (TestControl *page : pages)
    delete page;
}

TEST_F(SwitchPanelTest, RemovingAPageBeforeTheActiveOneKeepsTheActivePage)
{
  for (TestControl *page : pages)
    panel.AddChild(page);
  ASSERT_NE(panel.Create(host), nullptr);
  panel.SetActiveIndex(2);
  panel.RemoveChild(pages[0]);
  // The pages after the removed one move down by one, so the index goes from 2 to 1 to stay with
  // the same page.
  EXPECT_EQ(panel.GetActiveIndex(), 1);
  EXPECT_EQ(panel.GetActivePage(), pages[2]);
  TestControl stranger(nullptr, 10, 10);
  panel.RemoveChild(&stranger);
  EXPECT_EQ(panel.GetActivePage(), pages[2]) << "a page it does not hold changes nothing";
  // Only the page that was taken out is deleted here; the panel still holds the other two.
  delete pages[0];
}

TEST_F(SwitchPanelTest, InsertKeepsTheActivePageAndRemoveAllLeavesNone)
{
  panel.AddChild(pages[0]);
  panel.InsertChild(0, pages[1]);
  // Inserting in front of the active page pushes it from index 0 to 1, and the index follows the
  // page.
  EXPECT_EQ(panel.GetActiveIndex(), 1);
  EXPECT_EQ(panel.GetActivePage(), pages[0]);
  // An index beyond the two pages held is accepted and leaves the active page alone.
  panel.InsertChild(5, pages[2]);
  EXPECT_EQ(panel.GetActivePage(), pages[0]);
  ASSERT_NE(panel.Create(host), nullptr);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  panel.RemoveAllChildren();
  EXPECT_EQ(panel.GetActiveIndex(), -1);
  EXPECT_EQ(panel.GetChildCount(), 0);
  // RemoveAllChildren lets go of the pages without deleting them, so they are deleted here.
  for (TestControl *page : pages)
    delete page;
}

TEST_F(SwitchPanelTest, MeasuresToTheLargestPageAndPlacesEveryPageInsideTheMargin)
{
  pages[0]->SetPreferredWidth(100);
  pages[0]->SetPreferredHeight(50);
  pages[1]->SetPreferredWidth(60);
  pages[1]->SetPreferredHeight(80);
  panel.AddChild(pages[0]);
  panel.AddChild(pages[1]);
  panel.SetMargin(4);
  panel.Measure();
  // Width and height come from different pages: 100 from the first and 80 from the second, plus
  // the margin of 4 on both sides, 108 by 88.
  EXPECT_EQ(panel.GetDesiredSize().cx, 108);
  EXPECT_EQ(panel.GetDesiredSize().cy, 88);
  ASSERT_NE(panel.Create(host), nullptr);
  SetWindowPos(panel.GetHwnd(), nullptr, 0, 0, 150, 120, SWP_NOZORDER);
  panel.ArrangeChildren(0);
  EXPECT_EQ(Text(PlacedRect(pages[0]->GetHwnd())), Text(RECT{4, 4, 146, 116}));
  // The hidden page gets the same rectangle as the active one, 150 - 4 = 146 by 120 - 4 = 116 at
  // the far corner, so it is already in place when shown.
  EXPECT_EQ(Text(PlacedRect(pages[1]->GetHwnd())), Text(RECT{4, 4, 146, 116}));

  panel.SetEnabled(false);
  EXPECT_FALSE(pages[0]->IsEnabled());
  EXPECT_FALSE(pages[1]->IsEnabled());
  // This page was never added to the panel, so the test disposes of it itself.
  pages[2]->Destroy();
}

} // namespace
