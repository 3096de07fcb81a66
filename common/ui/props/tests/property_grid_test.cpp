/*
 * Drives a property grid inside a host window and checks it against the property tree it wraps,
 * from creation to teardown. Show gives the grid its windows, so each test calls it before it
 * sends messages or reads the list. Rows then go in through the grid, and a forced paint of the
 * list brings their places and the visible chain up to date before a test relies on them. Messages
 * are sent rather than posted, so the handlers have run when the expectations are checked, and a
 * Counter subscribed to the grid's events holds what arrived.
 */
#include "platform/testing/capture/window_capture.h"
#include "ui/controls/tests/host.h"
#include "ui/core/control_factory.h"
#include "ui/lists/tests/trees_test_support.h"
#include "ui/props/prop_tree_editors.h"
#include "ui/props/property_grid.h"
#include "ui/props/tests/props_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using ui_controls_test::Host;

// Event sink for the grid. The handlers answer through the const arguments they are given: passOn
// and handled are written for the sender to read back.
struct Counter
{
  void OnSelection(const CEventArgs &) { ++selections; }
  void OnDragOver(const CPropDragArgs &args)
  {
    ++overs;
    drag = args.drag;
  }
  void OnDrop(const CPropDragArgs &args)
  {
    ++drops;
    drag = args.drag;
  }
  void OnKey(const CPropKeyArgs &args)
  {
    ++keys;
    lastKey = args.value1;
    // With consume unset, as it starts out, the key is counted and passOn stays as it came.
    if (consume)
      args.passOn = 0;
  }
  void OnMenu(const CPropItemArgs &args)
  {
    ++menus;
    row = args.item;
    args.handled = true;
  }
  int selections = 0;
  int overs = 0;
  int drops = 0;
  CAurDragDrop *drag = nullptr;
  int keys = 0;
  int menus = 0;
  uint32_t lastKey = 0;
  bool consume = false;
  CPropTreeItem *row = nullptr;
};

// The grid is made without a window. Show hands it to the host, and TearDown resets nothing but
// the host.
struct GridFixture : ::testing::Test
{
  void SetUp() override
  {
    host = std::make_unique<Host>(320, 320);
    grid = new CAurPropertyGrid;
  }
  void Show(bool withInfo = false)
  {
    // Set before the grid is added, because adding it creates the windows.
    grid->GetPropTree()->ShowInfoText(withInfo);
    host->Add(grid, 0, 0, 320, 320);
    ASSERT_TRUE(::IsWindow(grid->GetHwnd()));
    ::SendMessageW(grid->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
                   0);
  }
  void TearDown() override { host.reset(); }

  std::unique_ptr<Host> host;
  CAurPropertyGrid *grid = nullptr;
};

TEST_F(GridFixture, FactoryMakesAGridWithItsDefaults)
{
  // The fixture's own grid was never shown, so it is destroyed directly. The factory's grid then
  // takes over the same pointer, and Show works on that one.
  grid->Destroy();
  CAurCtrlFactoryImpl factory;
  CAurWindow *made = factory.CreateControl("CAurPropertyGrid");
  grid = dynamic_cast<CAurPropertyGrid *>(made);
  // Catches both an unknown class name and a control of another type, since the cast gives null
  // for either.
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetPreferredWidth(), 120);
  EXPECT_EQ(grid->GetPreferredHeight(), 200);
  EXPECT_TRUE(grid->IsTabStop());
  Show();
  // The grid's window is the tree's, with the list under it and no description pane.
  EXPECT_EQ(grid->GetHwnd(), grid->GetPropTree()->m_hWnd);
  EXPECT_TRUE(::IsWindow(grid->GetPropTree()->GetListCtrl()));
  EXPECT_FALSE(::IsWindow(grid->GetPropTree()->GetInfo().m_hWnd));
  EXPECT_TRUE(::GetWindowLongW(grid->GetHwnd(), GWL_STYLE) & WS_TABSTOP);
}

// False from TranslateAccelerator means the message was not taken, so the key still reaches the
// window as an ordinary press.
TEST_F(GridFixture, NavigationKeysAreNeverAccelerators)
{
  Show();
  for (UINT key :
       {VK_RETURN, VK_SPACE, VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
    MSG msg{grid->GetHwnd(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_FALSE(grid->TranslateAccelerator(&msg, true)) << key;
  }
  // Tab joins the keys left alone once its translation is switched off.
  grid->SetTranslateTab(false);
  MSG tab{grid->GetHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(grid->TranslateAccelerator(&tab, true));
  EXPECT_FALSE(grid->IsTranslateTab());
}

TEST_F(GridFixture, KeyEventsDecideWhetherTheTreeSeesTheKey)
{
  Show();
  // Without subscribers a release is consumed and a press goes on.
  EXPECT_EQ(::SendMessageW(grid->GetHwnd(), WM_KEYUP, VK_DOWN, 0), 0);
  Counter counter;
  grid->KeyDown.Add(aur::MakeEventHandler(&counter, &Counter::OnKey));
  ::SendMessageW(grid->GetHwnd(), WM_KEYDOWN, 'Q', 0);
  EXPECT_EQ(counter.keys, 1);
  EXPECT_EQ(counter.lastKey, static_cast<uint32_t>('Q'));

  // Keys in the list pane are offered first; a subscriber that handles them stops the move.
  CPropTreeItem *a = grid->InsertItem(new CPropTreeItem(L"a"));
  grid->InsertItem(new CPropTreeItem(L"b"));
  props_test::Paint(*grid->GetPropTree());
  // Gives the Down key a row to leave, so that a move shows as a change of focus.
  grid->GetPropTree()->SetFocusedItem(a);
  HWND list = grid->GetPropTree()->GetListCtrl();
  ::SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  // One more and not two: a key pressed in the list raises KeyDown once, although the list lies
  // inside the grid's window.
  EXPECT_EQ(counter.keys, 2);
  // The counter did not consume the key, so the tree moved the focus.
  EXPECT_NE(grid->GetFocusedItem(), a);
}

TEST_F(GridFixture, SelectionAndContextMenuEventsComeFromTheRows)
{
  Show();
  Counter counter;
  grid->SelectionChanged.Add(aur::MakeEventHandler(&counter, &Counter::OnSelection));
  grid->ItemContextMenu.Add(aur::MakeEventHandler(&counter, &Counter::OnMenu));
  CPropTreeItem *category = grid->InsertItem(new CPropTreeItem(L"Category"));
  CPropTreeItem *leaf = grid->InsertItem(new CPropTreeItem(L"leaf"), category);
  leaf->SetData(77);
  category->Expand(true);
  CPropTree &tree = *grid->GetPropTree();
  props_test::Paint(tree);
  EXPECT_EQ(grid->FindItemByData(77), leaf);
  EXPECT_EQ(grid->FindItemByData(78), nullptr);

  // The grid's tree has no notify style, and still raises the selection event.
  EXPECT_FALSE(::GetWindowLongW(grid->GetHwnd(), GWL_STYLE) & PTS_NOTIFY);
  // One event per move: the category first, then the leaf, which can be reached because its
  // category is open.
  tree.FocusFirst();
  tree.FocusNext();
  EXPECT_EQ(counter.selections, 2);

  HWND list = tree.GetListCtrl();
  // WM_CONTEXTMENU carries screen coordinates, so the row's client point is converted before it is
  // sent.
  POINT onLeaf = props_test::LabelPoint(tree, leaf);
  ::ClientToScreen(list, &onLeaf);
  ::SendMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(onLeaf.x, onLeaf.y));
  EXPECT_EQ(counter.menus, 1);
  EXPECT_EQ(counter.row, leaf);
  POINT onCategory = props_test::LabelPoint(tree, category);
  ::ClientToScreen(list, &onCategory);
  ::SendMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list),
                 MAKELPARAM(onCategory.x, onCategory.y));
  // A right click on the category raises no item menu, so the count stays at 1.
  EXPECT_EQ(counter.menus, 1);
}

TEST_F(GridFixture, DragsOverTheListReachTheGrid)
{
  Show();
  Counter counter;
  grid->DragOver.Add(aur::MakeEventHandler(&counter, &Counter::OnDragOver));
  grid->Drop.Add(aur::MakeEventHandler(&counter, &Counter::OnDrop));
  CAurDragDrop drag(nullptr);
  HWND list = grid->GetPropTree()->GetListCtrl();
  // The messages carry the sender's process id and a plain pointer to the drag object. The pointer
  // means something only inside that process, so the id decides whether a message is taken.
  const WPARAM process = ::GetCurrentProcessId();
  const LPARAM object = reinterpret_cast<LPARAM>(&drag);
  ::SendMessageW(list, WM_AUR_DRAG_ENTER, process, object);
  ::SendMessageW(list, WM_AUR_DRAG_OVER, process, object);
  ::SendMessageW(grid->GetHwnd(), WM_AUR_DRAG_OVER, process, object);
  // Enter counts as an over, and so do the overs sent to the list and to the grid's own window,
  // which makes three.
  EXPECT_EQ(counter.overs, 3);
  ::SendMessageW(list, WM_AUR_DRAG_LEAVE, process, object);
  // Leaving raises neither event.
  EXPECT_EQ(counter.overs, 3);
  EXPECT_EQ(counter.drops, 0);
  ::SendMessageW(list, WM_AUR_DROP, process, object);
  EXPECT_EQ(counter.drops, 1);
  EXPECT_EQ(counter.drag, &drag);
  // Another process's drag is not taken.
  ::SendMessageW(list, WM_AUR_DROP, process + 1, object);
  EXPECT_EQ(counter.drops, 1);
}

TEST_F(GridFixture, RowsComeAndGoWhileShown)
{
  Show();
  CPropTree &tree = *grid->GetPropTree();
  CPropTreeItem *category = grid->InsertItem(new CPropTreeItem(L"Category"));
  category->Expand(true);
  props_test::Paint(tree);
  // An open category without children is itself the last visible row.
  EXPECT_EQ(tree.GetLastVisibleItem(), category);
  CPropTreeItem *row = grid->InsertItem(new CPropTreeItem(L"row"), category);
  props_test::Paint(tree);
  EXPECT_EQ(tree.GetLastVisibleItem(), row);
  // The row is deleted while it has the focus, so the tree must drop its pointer to it.
  tree.SetFocusedItem(row);
  grid->DeleteItem(row);
  EXPECT_EQ(tree.GetFocusedItem(), nullptr);
  props_test::Paint(tree);
  EXPECT_EQ(tree.GetLastVisibleItem(), category);
  grid->DeleteAllItems();
  props_test::Paint(tree);
  // The visible chain is rebuilt by the paint, and with no rows left it is null.
  EXPECT_EQ(tree.GetVisibleList(), nullptr);
}

TEST_F(GridFixture, GridGoesWithItsWindowBeforeItsTree)
{
  Show();
  CPropTreeItem *category = grid->InsertItem(new CPropTreeItem(L"Category"));
  auto *name = static_cast<CPropTreeItemText *>(grid->InsertItem(new CPropTreeItemText(L"Name"), category));
  category->Expand(true);
  props_test::Paint(*grid->GetPropTree());
  name->Activate(); // an open edit goes with the window, and its row after it
  ASSERT_TRUE(name->IsEditing());
  // The handles are read now, because neither the row nor the grid can be asked once they are
  // gone.
  HWND edit = name->GetEditor()->GetHwnd();
  HWND window = grid->GetHwnd();
  HWND list = grid->GetPropTree()->GetListCtrl();
  // Taken out of its parent first, so that the host no longer holds the grid when TearDown resets
  // it.
  host->panel->RemoveChild(grid);
  grid->Destroy();
  grid = nullptr;
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_FALSE(::IsWindow(list));
  EXPECT_FALSE(::IsWindow(edit));
  // Messages to the gone windows reach nothing.
  ::SendMessageW(list, WM_PAINT, 0, 0);
  aur::testing::PumpUntilIdle(1000);
}

TEST_F(GridFixture, PictureOfAGridWithAnOpenEditAndTheDescription)
{
  Show(true);
  CPropTree &tree = *grid->GetPropTree();
  CPropTreeItem *bus = grid->InsertItem(new CPropTreeItem(L"Bus"));
  auto *name = static_cast<CPropTreeItemText *>(grid->InsertItem(new CPropTreeItemText(L"Name"), bus));
  name->SetText(L"Gateway 1");
  name->SetInfo(L"The name the gateway shows on the network.");
  auto *rate =
      static_cast<CPropTreeItemInt *>(grid->InsertItem(new CPropTreeItemInt(L"Bit rate (kbit/s)"), bus));
  rate->SetRange(10, 1000);
  rate->SetValue(500);
  rate->SetInfo(L"The bit rate of the CAN bus, 10 to 1000 kbit/s.");
  auto *listen =
      static_cast<CPropTreeItemCheck *>(grid->InsertItem(new CPropTreeItemCheck(L"Listen only"), bus));
  listen->SetValue(1);
  // This category is never opened, so the picture also shows a folded one.
  CPropTreeItem *folded = grid->InsertItem(new CPropTreeItem(L"Filters"));
  grid->InsertItem(new CPropTreeItem(L"Mask"), folded);
  bus->Expand(true);
  props_test::Paint(tree);
  tree.SetFocusedItem(rate);
  rate->Activate();
  ASSERT_TRUE(rate->IsEditing());
  // Lets the pending messages run, so that the open editor is drawn before the capture.
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(
      host->top, (trees_test::ArtefactFolder() / "property_grid.png").string()));
}

} // namespace
