// Dragging rows between two lists and within one, by the mouse and by the drop-target calls.
#include "list_fixture.h"
#include "platform/testing/mouse_gestures.h"
#include "ui/lists/tree_list_view.h"

namespace {

using namespace lists_test;

// The defaults of -2 cannot be mistaken for -1, which the events use when there is no item.
struct DropRecord
{
  int item = -2;
  int position = -2;
  int neighbour = -2;
};

// Two lists side by side with a 20 pixel gap, sharing one host. The recorder is declared after the
// host and so is destroyed before it.
struct TwoLists
{
  TwoLists() : host(440, 240)
  {
    // The loop variable is a reference to the pointer, so each new list is stored in the array.
    // Multiple selection is switched on because a drag may carry several rows.
    for (CAurListView *&view : views) {
      view = new CAurListView;
      view->SetSingleSelection(false);
      view->GetColumns().Add(new CAurListViewColumn(L"Name", 150, 1));
    }
  }
  // Has to run before RowPoint, which needs the list windows and their rows.
  void Create()
  {
    host.Add(views[0], 0, 0, 200, 220);
    host.Add(views[1], 220, 0, 200, 220);
    AddRows(*views[0], 5, 1, L"Left");
    AddRows(*views[1], 5, 1, L"Right");
    Settle();
  }
  // Gives a screen position 10 pixels into the row's label and halfway down it; dy moves it up or
  // down from there.
  POINT RowPoint(int list, int row, int dy = 0)
  {
    RECT r{};
    views[list]->GetItemRect(row, &r, LVIR_LABEL);
    return aur::testing::ScreenPointOf(views[list]->GetHwnd(),
                                       POINT{r.left + 10, (r.top + r.bottom) / 2 + dy});
  }
  // A handler that lets every drag happen and records what it was given.
  void AllowDrags(int list)
  {
    // The lambda keeps this, so the object must stay in place while drags can start. There is one
    // recorder for both lists, so a second call would replace the handler set by the first.
    begin.onRaise = [this, list](const CListViewBeginDragArgs &args) {
      dragged = args.items;
      // Supplying a drag object is what lets the drag go ahead.
      args.dragObject = new CAurDragDrop(views[list]->GetHwnd());
    };
    begin.Attach(views[list]->BeginDrag);
  }

  Host host;
  CAurListView *views[2] = {};
  Recorder<CListViewBeginDragArgs> begin;
  std::vector<int> dragged;
};

TEST(ListDragDrop, BetweenTwoListsWithTheDraggedItemFirst)
{
  TwoLists t;
  t.Create();
  t.AllowDrags(0);
  // All five rows are selected but the drag starts on row 2, so the order 2, 0, 1, 3, 4 shows that
  // the grabbed row is moved to the front and not repeated.
  for (int row : {0, 1, 2, 3, 4})
    t.views[0]->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<DropRecord> overs, drops;
  Recorder<CListViewDropArgs> over, drop;
  over.onRaise = [&](const CListViewDropArgs &args) {
    overs.push_back({args.item, args.position, args.neighbour});
    // Empty space is reported as item -1 and is refused; only real rows accept.
    args.accept = args.item >= 0;
  };
  drop.onRaise = [&](const CListViewDropArgs &args) {
    drops.push_back({args.item, args.position, args.neighbour});
    EXPECT_NE(args.dragObject, nullptr);
  };
  over.Attach(t.views[1]->DragOver);
  drop.Attach(t.views[1]->Drop);
  const POINT from = t.RowPoint(0, 2);
  const POINT to = t.RowPoint(1, 3);
  // The path starts with a short sideways move to begin the drag, crosses to the other list and
  // comes down onto the target row from 20 pixels above.
  ASSERT_TRUE(aur::testing::DragAlong(
      from, {POINT{from.x + 10, from.y}, POINT{from.x + 60, from.y}, POINT{to.x, to.y - 20}, to, to}));
  Settle();
  EXPECT_EQ(t.dragged, (std::vector<int>{2, 0, 1, 3, 4})) << "the drag's item first, then the selection";
  ASSERT_FALSE(overs.empty());
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].item, 3);
  // Position 0 means onto the row itself; the last test gets 1 for a drop below a row.
  EXPECT_EQ(drops[0].position, 0);
  EXPECT_EQ(t.views[1]->GetDropTargetItem(), -1) << "the highlight goes with the drop";
  EXPECT_EQ(t.views[1]->GetItemState(3, LVIS_DROPHILITED), 0u);
  EXPECT_EQ(t.views[0]->GetHeldDrag(), nullptr);
}

// The running count tells the story: entering and two refused moves make 3, the accepted move
// makes 4, two more moves over the same row add nothing, and leaving it for empty space makes 5.
TEST(ListDragDrop, DragOverIsRaisedAgainOnlyWhileNotAccepted)
{
  TwoLists t;
  t.Create();
  CAurListView &target = *t.views[1];
  int raised = 0;
  bool acceptThree = false;
  Recorder<CListViewDropArgs> over;
  over.onRaise = [&](const CListViewDropArgs &args) {
    ++raised;
    args.accept = acceptThree && args.item == 3;
  };
  over.Attach(target.DragOver);
  CAurDragDrop drag(target.GetHwnd());
  // Starting the drag object again places it at the new point, so the target's calls can be driven
  // one by one without the mouse.
  auto moveTo = [&](POINT screen) {
    drag.Start(screen);
    target.OnDragOver(&drag);
  };
  const POINT three = t.RowPoint(1, 3);
  drag.Start(three);
  target.OnDragEnter(&drag);
  moveTo(POINT{three.x + 5, three.y});
  moveTo(POINT{three.x + 9, three.y});
  EXPECT_EQ(raised, 3) << "no handler accepted: asked on every move";
  EXPECT_EQ(target.GetDropTargetItem(), -1);
  // The handler captured this flag by reference, so its answer changes from the next move on.
  acceptThree = true;
  moveTo(POINT{three.x + 12, three.y});
  EXPECT_EQ(target.GetDropTargetItem(), 3);
  EXPECT_EQ(target.GetItemState(3, LVIS_DROPHILITED), static_cast<UINT>(LVIS_DROPHILITED));
  moveTo(POINT{three.x + 14, three.y});
  moveTo(POINT{three.x + 16, three.y});
  EXPECT_EQ(raised, 4) << "an accepted item is not asked again";
  RECT last{};
  target.GetItemRect(4, &last, LVIR_BOUNDS);
  // 40 pixels below the last row there is no item, so the accepted row must also lose its
  // highlight.
  moveTo(aur::testing::ScreenPointOf(target.GetHwnd(), POINT{last.left + 10, last.bottom + 40}));
  EXPECT_EQ(raised, 5) << "empty space below the last row offers item -1";
  EXPECT_EQ(target.GetDropTargetItem(), -1);
  EXPECT_EQ(target.GetItemState(3, LVIS_DROPHILITED), 0u);
  target.OnDragLeave(&drag);
  EXPECT_FALSE(target.IsAutoScrollArmed()) << "a list that fits starts no auto-scroll";
}

// The drag messages carry the sender's process id in WPARAM and a pointer in LPARAM. A pointer has
// meaning only in its own process, so the id has to be compared before the pointer is used.
TEST(ListDragDrop, DragMessagesOfAnotherProcessAreIgnored)
{
  TwoLists t;
  t.Create();
  int raised = 0;
  Recorder<CListViewDropArgs> over;
  over.onRaise = [&](const CListViewDropArgs &) { ++raised; };
  over.Attach(t.views[1]->DragOver);
  // One recorder listens to both events, so a single counter covers entering, moving and dropping.
  over.Attach(t.views[1]->Drop);
  CAurDragDrop drag(t.views[1]->GetHwnd());
  drag.Start(t.RowPoint(1, 2));
  HWND w = t.views[1]->GetHwnd();
  // Any id other than our own will do; no such process needs to exist.
  const WPARAM other = ::GetCurrentProcessId() + 1;
  for (UINT message : {WM_AUR_DRAG_ENTER, WM_AUR_DRAG_OVER, WM_AUR_DROP})
    ::SendMessageW(w, message, other, reinterpret_cast<LPARAM>(&drag));
  EXPECT_EQ(raised, 0);
  ::SendMessageW(w, WM_AUR_DRAG_ENTER, ::GetCurrentProcessId(), reinterpret_cast<LPARAM>(&drag));
  EXPECT_EQ(raised, 1) << "the same message from this process is taken";
}

TEST(ListDragDrop, DragImageHasAtMostTwentyRows)
{
  TwoLists t;
  t.Create();
  // Together with the five rows from Create this makes 25, five more than the image may show.
  AddRows(*t.views[0], 20, 1, L"More");
  std::vector<int> items(25);
  for (int i = 0; i < 25; ++i)
    items[static_cast<size_t>(i)] = i;
  HIMAGELIST image = t.views[0]->CreateDragImage(items);
  ASSERT_NE(image, nullptr);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(image, &cx, &cy);
  RECT r{};
  t.views[0]->GetItemRect(0, &r, LVIR_BOUNDS);
  // Each row takes its height plus 2 pixels, and the count stops at 20; rows 18 pixels high would
  // give 20 * 20 = 400, not 500.
  EXPECT_EQ(cy, 20 * (r.bottom - r.top + 2));
  EXPECT_EQ(cx, r.right - r.left);
  // The caller owns the returned image list and has to destroy it. With no items there is no image
  // at all.
  ImageList_Destroy(image);
  EXPECT_EQ(t.views[0]->CreateDragImage({}), nullptr);
}

TEST(ListDragDrop, EscapeCancelsWithoutADrop)
{
  TwoLists t;
  t.Create();
  t.AllowDrags(0);
  int dropped = 0;
  Recorder<CListViewDropArgs> drop;
  drop.onRaise = [&](const CListViewDropArgs &) { ++dropped; };
  drop.Attach(t.views[1]->Drop);
  Recorder<CListViewDropArgs> over;
  // The target accepts everything, so only the cancel can be the reason that no drop arrives.
  over.onRaise = [](const CListViewDropArgs &args) { args.accept = true; };
  over.Attach(t.views[1]->DragOver);
  const POINT from = t.RowPoint(0, 1);
  const POINT to = t.RowPoint(1, 2);
  aur::testing::MoveMouseTo(from);
  // The button is pressed and moved by hand here, because it must still be down when Escape
  // arrives.
  aur::testing::PressMouse(aur::testing::MouseButton::Left, from);
  Settle();
  for (POINT p : {POINT{from.x + 10, from.y}, POINT{from.x + 40, from.y}, to}) {
    aur::testing::MoveMouseTo(p);
    Settle();
  }
  ASSERT_NE(t.views[0]->GetHeldDrag(), nullptr) << "the drag is running";
  // The key is offered as an accelerator message that points to this local MSG. That works because
  // SendMessage returns only after the list has handled it.
  MSG escape{t.views[0]->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_EQ(::SendMessageW(t.views[0]->GetHwnd(), WM_AUR_TRANSLATE_ACCELERATOR, 1,
                           reinterpret_cast<LPARAM>(&escape)),
            2);
  EXPECT_EQ(t.views[0]->GetHeldDrag(), nullptr);
  // The button is released over an accepting row after the cancel, which must no longer count as a
  // drop.
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, to);
  Settle();
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(t.views[1]->GetDropTargetItem(), -1);
}

TEST(ListDragDrop, WithinOneTreeListBetweenRows)
{
  Host host(300, 240);
  auto *view = new CAurTreeListViewEx;
  // Lets a drop land between two rows, which the position and neighbour checked below depend on.
  view->SetDropBetweenRows(true);
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Name", 200, 1, 0));
  // The children of the root become rows 0 to 3 in this order.
  for (const wchar_t *text : {L"zero", L"one", L"two", L"three"})
    view->GetRoot()->AddChildItem(text);
  host.Add(view, 0, 0, 280, 220);
  Settle();
  Recorder<CListViewBeginDragArgs> begin;
  begin.onRaise = [view](const CListViewBeginDragArgs &args) {
    args.dragObject = new CAurDragDrop(view->GetHwnd());
  };
  begin.Attach(view->BeginDrag);
  std::vector<DropRecord> drops;
  Recorder<CListViewDropArgs> over, drop;
  over.onRaise = [](const CListViewDropArgs &args) { args.accept = true; };
  drop.onRaise = [&](const CListViewDropArgs &args) {
    drops.push_back({args.item, args.position, args.neighbour});
  };
  over.Attach(view->DragOver);
  drop.Attach(view->Drop);
  RECT r0{}, r2{};
  view->GetItemRect(0, &r0, LVIR_BOUNDS);
  view->GetItemRect(2, &r2, LVIR_BOUNDS);
  const POINT from =
      aur::testing::ScreenPointOf(view->GetHwnd(), POINT{r0.left + 40, (r0.top + r0.bottom) / 2});
  // One pixel above the bottom edge of row 2 is in its lower part, so the drop is reported as
  // below row 2, with row 3 as the neighbour on the other side of the gap.
  const POINT gap = aur::testing::ScreenPointOf(view->GetHwnd(), POINT{r2.left + 40, r2.bottom - 1});
  ASSERT_TRUE(
      aur::testing::DragAlong(from, {POINT{from.x, from.y + 6}, POINT{from.x, from.y + 20}, gap, gap}));
  Settle();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].item, 2);
  EXPECT_EQ(drops[0].position, 1) << "below row two";
  EXPECT_EQ(drops[0].neighbour, 3);
}

} // namespace
