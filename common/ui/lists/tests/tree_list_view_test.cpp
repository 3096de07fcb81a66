// The tree-list view's rows, keys, clicks, drop targets and item lifetime in live windows.
#include "list_fixture.h"
#include "ui/lists/tree_list_view.h"

#include <random>

namespace {

using namespace lists_test;
using Item = CAurTreeListViewEx::CItem;

// Bundles a live host window with a two-column tree view. Tests may fill the tree before Create,
// while the view has no window, or add to it afterwards; row geometry needs the window, so RowRect
// belongs after Create.
struct TreeHost
{
  explicit TreeHost(int width = 420, int height = 260) : host(width, height)
  {
    view = new CAurTreeListViewEx;
    view->SetShowHeader(true);
    view->SetSingleSelection(false);
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Name", 200, 1, 0));
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Value", 100, 0, 0));
  }
  // Call this once the starting tree and options are set. It places the view in the host and
  // settles before rows are read.
  void Create(int height = 250)
  {
    host.Add(view, 0, 0, 410, height);
    Settle();
  }
  // Gives the item two cells: the text itself in cell 0 and the text with a leading v in cell 1,
  // so both columns have content.
  Item *Add(Item *parent, const std::wstring &text)
  {
    Item *item = parent->AddChildItem(text);
    item->AddCell(L"v" + text);
    return item;
  }
  RECT RowRect(int row) const
  {
    RECT r{};
    view->GetItemRect(row, &r, LVIR_BOUNDS);
    return r;
  }

  Host host;
  CAurTreeListViewEx *view = nullptr;
};

// Computes the expected rows from the model alone. The parent itself is not listed, so passing the
// root puts top-level items at depth 0. An expanded a with children b and c yields (a,0), (b,1),
// (c,1). An invisible item drops its whole subtree, a collapsed one just its descendants.
void VisiblePreOrder(Item *parent, int depth, std::vector<std::pair<Item *, int>> &out)
{
  for (Item *child : parent->GetChildren()) {
    if (!child->IsVisible())
      continue;
    out.push_back({child, depth});
    if (child->IsExpanded())
      VisiblePreOrder(child, depth + 1, out);
  }
}

// Walks the whole tree, including collapsed and hidden branches. The shown flag stays true while
// each ancestor is visible and expanded; an item that fails this, or is hidden itself, must report
// row -1.
void RowFieldsOfHidden(Item *parent, bool shown, std::vector<Item *> &wrong)
{
  for (Item *child : parent->GetChildren()) {
    const bool childShown = shown && child->IsVisible();
    if (!childShown && child->GetRow() != -1)
      wrong.push_back(child);
    RowFieldsOfHidden(child, childShown && child->IsExpanded(), wrong);
  }
}

// rows == the visible pre-order, every row's item knows its row and depth, hidden items none.
::testing::AssertionResult RowsMatchTree(CAurTreeListViewEx &view)
{
  std::vector<std::pair<Item *, int>> expected;
  VisiblePreOrder(view.GetRoot(), 0, expected);
  // Comparing the counts first keeps the indexing of expected in the loop below within range.
  if (view.GetItemCount() != static_cast<int>(expected.size()))
    return ::testing::AssertionFailure()
           << view.GetItemCount() << " rows for " << expected.size() << " items";
  for (int row = 0; row < view.GetItemCount(); ++row) {
    LVITEMW info{};
    info.mask = LVIF_PARAM | LVIF_INDENT;
    info.iItem = row;
    // The qualified call goes straight to the base list view, so the check reads the row record
    // there: lParam carries the item pointer and iIndent its depth.
    view.CAurListView::GetItem(&info);
    if (reinterpret_cast<Item *>(info.lParam) != expected[static_cast<size_t>(row)].first)
      return ::testing::AssertionFailure() << "row " << row << " shows another item";
    if (expected[static_cast<size_t>(row)].first->GetRow() != row)
      return ::testing::AssertionFailure()
             << "item of row " << row << " says " << expected[static_cast<size_t>(row)].first->GetRow();
    if (info.iIndent != expected[static_cast<size_t>(row)].second)
      return ::testing::AssertionFailure() << "row " << row << " indent " << info.iIndent;
  }
  // The loop above looks at items that have a row. This second pass finds the opposite error, a
  // stale row number left on an item that is no longer shown.
  std::vector<Item *> wrong;
  RowFieldsOfHidden(view.GetRoot(), true, wrong);
  if (!wrong.empty())
    return ::testing::AssertionFailure() << wrong.size() << " items without a row keep a row number";
  return ::testing::AssertionSuccess();
}

// Builds four levels at most: 6 top-level items, then 0 to 3 children for each item, which caps
// the tree at 6 + 18 + 54 + 162 = 240. Labels are running numbers, so they are unique.
void Generate(TreeHost &h, Item *parent, int depth, std::mt19937 &random, std::vector<Item *> &all)
{
  const int children = depth == 0 ? 6 : static_cast<int>(random() % 4);
  for (int i = 0; i < children; ++i) {
    Item *item = h.Add(parent, std::to_wstring(all.size()));
    all.push_back(item);
    // About one item in three is collapsed before its children are added, so later additions also
    // land under collapsed parents.
    if (random() % 3 == 0)
      item->Collapse(false);
    if (depth < 3)
      Generate(h, item, depth + 1, random, all);
  }
}

TEST(TreeListView, RandomExpandCollapseAndHideKeepRowsInStep)
{
  TreeHost h;
  // The fixed seed and the plain modulo draws give the same sequence on each run, so a failing
  // step number can be reproduced.
  std::mt19937 random(2026);
  std::vector<Item *> all;
  Generate(h, h.view->GetRoot(), 0, random, all);
  h.Create();
  ASSERT_TRUE(RowsMatchTree(*h.view)) << "items made before the window get their rows at creation";
  EXPECT_TRUE(all.front()->IsTopLevel());
  for (int step = 0; step < 300; ++step) {
    Item *item = all[random() % all.size()];
    // Half of the steps toggle an item, a quarter flip its visibility and a quarter ask for it to
    // be brought into view. The rows are checked after each step, so the first operation that
    // breaks them is the one reported.
    switch (random() % 4) {
    case 0:
    case 1:
      // An item with a row is toggled through the view. One inside a collapsed or hidden branch
      // has no row and is toggled on the model, which must leave the rows as they are.
      if (item->GetRow() >= 0)
        h.view->ToggleItem(item, random() % 5 == 0);
      else
        item->Toggle(false);
      break;
    case 2:
      item->SetVisible(!item->IsVisible());
      // SetVisible changes the flag; the rows are rebuilt explicitly before they are compared.
      h.view->RebuildRows();
      break;
    default:
      // The item may lie in a collapsed branch or be hidden. The comparison uses the tree's state
      // after the call, so ancestors may be expanded by it as long as the rows follow.
      h.view->EnsureItemVisible(item, false, random() % 2 == 0);
      break;
    }
    ASSERT_TRUE(RowsMatchTree(*h.view)) << "step " << step;
  }
}

// Runs without any window: parent links, cells, flags and events must work on the bare model.
TEST(TreeListView, ModelOperations)
{
  CAurTreeListViewEx view;
  Item *root = view.GetRoot();
  EXPECT_EQ(root->GetOwner(), &view);
  Item *a = root->AddChildItem(L"a");
  EXPECT_TRUE(a->IsTopLevel());
  EXPECT_EQ(a->GetOwner(), &view);
  Item *b = a->AddChildItem(L"b");
  EXPECT_FALSE(b->IsTopLevel());
  Item *spacer = a->AddChildItem(L"s");
  // A spacer does not count as a lined child, so b keeps line state 1 although the spacer follows
  // it. Adding c, an ordinary child, later turns b's state to 0.
  spacer->SetFlag(CAurTreeListViewEx::kSpacer, true);
  EXPECT_EQ(a->GetLineState(b), 1) << "the last lined child";
  EXPECT_EQ(a->GetLineState(spacer), 2);
  Item *c = a->AddChildItem(L"c");
  EXPECT_EQ(a->GetLineState(b), 0);
  // RemoveChild detaches without deleting: c loses parent and owner but stays usable, and is put
  // under b next.
  a->RemoveChild(c);
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(c->GetOwner(), nullptr);
  b->AddChild(c);
  EXPECT_FALSE(c->IsTopLevel());
  EXPECT_TRUE(c->IsDescendantOf(a));
  EXPECT_EQ(a->FindChildByText(L"b", 0), b);
  EXPECT_EQ(a->FindChildByText(L"b", 3), nullptr) << "a child without that cell does not match";
  c->SetData(42);
  EXPECT_EQ(b->FindChildByData(42), c);
  EXPECT_TRUE(c->IsLeafNode());
  EXPECT_FALSE(root->IsLeafNode());
  EXPECT_FALSE(c->SetText(L"x", 5)) << "no such cell";
  c->AddCell(L"second");
  // c has two cells here, its text and the added one. Asking for five to be removed must stop at
  // empty.
  c->RemoveLastCells(5);
  EXPECT_TRUE(c->Cells().empty());

  std::vector<Item *> changed;
  Recorder<CTreeListItemArgs> expanded;
  expanded.onRaise = [&](const CTreeListItemArgs &args) {
    changed.push_back(static_cast<Item *>(args.item));
  };
  expanded.Attach(view.ItemExpandedChanged);
  // a starts expanded, and the recursive toggle collapses its subtree too. Since c now hangs under
  // b, its event comes before the spacer's, and even items without children raise one.
  a->Toggle(true);
  EXPECT_FALSE(a->IsExpanded());
  EXPECT_FALSE(b->IsExpanded());
  EXPECT_EQ(changed, (std::vector<Item *>{a, b, c, spacer})) << "depth first, children in order";
  delete b; // takes c along and leaves a's children
  // The spacer is the child that remains.
  EXPECT_EQ(a->GetChildren().size(), 1u);
}

TEST(TreeListView, DeletedItemsLeaveNoRows)
{
  TreeHost h;
  Item *root = h.view->GetRoot();
  Item *first = h.Add(root, L"first");
  Item *middle = h.Add(root, L"middle");
  for (int i = 0; i < 5; ++i)
    h.Add(h.Add(middle, L"child" + std::to_wstring(i)), L"grandchild");
  middle->Expand(true);
  Item *last = h.Add(root, L"last");
  h.Create();
  // first, middle, five children with a grandchild each, and last: 1 + 1 + 10 + 1 = 13 rows.
  ASSERT_EQ(h.view->GetItemCount(), 13);
  // The late child gains a row and loses it again, so the count is back at 13 before the next
  // deletion.
  h.view->DeleteItem(h.Add(middle, L"late"));
  EXPECT_TRUE(RowsMatchTree(*h.view));
  // Removes a child together with its grandchild, taking the rows from 13 to 11.
  delete middle->GetChildren()[2];
  EXPECT_TRUE(RowsMatchTree(*h.view)) << "a plain delete drops its rows";
  EXPECT_EQ(h.view->GetItemCount(), 11);
  Item *detached = nullptr;
  // The popped child is handed to the test with its subtree, so the test deletes it below. Its row
  // field must already be -1 while it is detached.
  middle->PopLastChild(detached);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->GetRow(), -1);
  EXPECT_TRUE(RowsMatchTree(*h.view));
  delete detached;
  h.view->DeleteItem(middle);
  EXPECT_TRUE(RowsMatchTree(*h.view));
  EXPECT_EQ(h.view->GetItemCount(), 2);
  EXPECT_EQ(last->GetRow(), 1);
  std::vector<Item *> gone;
  // Empties the root and passes ownership of the former children to the vector. The rows must be
  // gone before the items are deleted.
  root->ReleaseChildren(gone);
  EXPECT_EQ(h.view->GetItemCount(), 0);
  for (Item *item : gone)
    delete item;
  // With no rows left, row 0 is out of range and must give null.
  EXPECT_EQ(h.view->GetItemData(0), nullptr);
  (void)first;
}

// One key press: the item selected beforehand, the key, the expected selection, and the expansion
// state expected of the named items afterwards.
struct KeyCase
{
  const char *name;
  const wchar_t *start;
  UINT key;
  bool ctrl;
  const wchar_t *selected; // nullptr: the selection is unchanged
  std::vector<std::pair<const wchar_t *, bool>> expanded;
};

TEST(TreeListView, LeftAndRightKeys)
{
  const std::vector<KeyCase> cases{
      {"leaf to parent", L"a1x", VK_LEFT, false, L"a1", {{L"a1", true}}},
      {"ctrl+left on a leaf collapses the parent's subtree", L"a1x", VK_LEFT, true, L"a1", {{L"a1", false}}},
      {"left collapses an expanded item", L"a", VK_LEFT, false, L"a", {{L"a", false}}},
      {"left on a collapsed top-level item selects nothing", L"b", VK_LEFT, false, L"b", {{L"b", false}}},
      {"left on a collapsed inner item goes up", L"a2", VK_LEFT, false, L"a", {{L"a2", false}}},
      {"right expands a collapsed item", L"b", VK_RIGHT, false, L"b", {{L"b", true}}},
      {"right on an expanded item selects its first child", L"a", VK_RIGHT, false, L"a1", {{L"a", true}}},
      {"ctrl+right expands the whole subtree", L"a", VK_RIGHT, true, L"a", {{L"a2", true}, {L"a2y", true}}},
      {"right on a leaf does nothing", L"a1x", VK_RIGHT, false, L"a1x", {}},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh tree, because a key press changes selection and expansion.
    TreeHost h;
    Item *root = h.view->GetRoot();
    Item *a = h.Add(root, L"a");
    Item *a1 = h.Add(a, L"a1");
    h.Add(a1, L"a1x");
    Item *a2 = h.Add(a, L"a2");
    Item *a2y = h.Add(a2, L"a2y");
    h.Add(a2y, L"a2yz");
    // With a2, a2y and b collapsed and the rest left expanded, the starting rows are a, a1, a1x,
    // a2 and b.
    a2->Collapse(false);
    a2y->Collapse(false);
    Item *b = h.Add(root, L"b");
    h.Add(b, L"b1");
    b->Collapse(false);
    h.Create();
    // Searches the model rather than the rows, so items under collapsed parents are found as well.
    // Labels are unique, so the order of the walk does not matter.
    auto find = [&](const wchar_t *text) -> Item * {
      for (Item *top : {a, b}) {
        std::vector<Item *> stack{top};
        while (!stack.empty()) {
          Item *item = stack.back();
          stack.pop_back();
          if (item->Cells()[0].text == text)
            return item;
          for (Item *child : item->GetChildren())
            stack.push_back(child);
        }
      }
      return nullptr;
    };
    ::SetFocus(h.view->GetHwnd());
    h.view->SelectItems({find(c.start)});
    ASSERT_EQ(h.view->GetSelectedItem(), find(c.start));
    if (c.ctrl)
      aur::testing::PressKey(c.key, {VK_CONTROL});
    else
      aur::testing::PressKey(c.key);
    Settle();
    EXPECT_EQ(h.view->GetSelectedItem(), find(c.selected));
    // The message narrows the label character by character, which works because the labels are
    // plain ASCII.
    for (const auto &[text, on] : c.expanded)
      EXPECT_EQ(find(text)->IsExpanded(), on) << std::string(text, text + wcslen(text));
    EXPECT_TRUE(RowsMatchTree(*h.view));
  }
}

TEST(TreeListView, AcceleratorStageTakesLeftAndRight)
{
  TreeHost h;
  Item *a = h.Add(h.view->GetRoot(), L"a");
  h.Add(a, L"a1");
  h.Create();
  h.view->SelectItems({a});
  // The key message is built by hand and passed by pointer, never dispatched. The collapse of a
  // therefore comes from the accelerator stage itself, which answers 2 for a key it has handled.
  MSG msg{h.view->GetHwnd(), WM_KEYDOWN, VK_LEFT, 0, 0, {}};
  EXPECT_EQ(
      ::SendMessageW(h.view->GetHwnd(), WM_AUR_TRANSLATE_ACCELERATOR, 1, reinterpret_cast<LPARAM>(&msg)), 2);
  EXPECT_FALSE(a->IsExpanded());
  msg.wParam = VK_DOWN;
  EXPECT_EQ(
      ::SendMessageW(h.view->GetHwnd(), WM_AUR_TRANSLATE_ACCELERATOR, 1, reinterpret_cast<LPARAM>(&msg)), 1)
      << "other keys are left to the control";
}

TEST(TreeListView, GlyphClicksToggleWithoutSelecting)
{
  TreeHost h;
  Item *a = h.Add(h.view->GetRoot(), L"a");
  Item *a1 = h.Add(a, L"a1");
  h.Add(a1, L"a1x");
  Item *b = h.Add(h.view->GetRoot(), L"b");
  h.Create();
  HWND w = h.view->GetHwnd();
  const RECT row0 = h.RowRect(0);
  // Aims at the middle of the 16-pixel glyph area; a top-level row has no indent before it.
  const POINT glyph0{row0.left + 8, (row0.top + row0.bottom) / 2};
  LVHITTESTINFO hit{};
  hit.pt = glyph0;
  ::SendMessageW(w, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Confirms that the point is on the glyph before clicking, so a layout change fails here and not
  // as a puzzling toggle result.
  ASSERT_EQ(hit.flags, static_cast<UINT>(LVHT_ONITEMSTATEICON));
  aur::testing::Click(w, glyph0);
  Settle();
  EXPECT_FALSE(a->IsExpanded());
  EXPECT_EQ(h.view->GetSelectedCount(), 0u) << "a glyph click does not select";
  EXPECT_TRUE(RowsMatchTree(*h.view));
  // The same point is still good, since collapsing a does not move row 0.
  aur::testing::Click(w, glyph0);
  Settle();
  EXPECT_TRUE(a->IsExpanded());
  // The glyph of a second-level item sits one level (16 pixels) further in.
  const RECT row1 = h.RowRect(a1->GetRow());
  aur::testing::Click(w, POINT{row1.left + 16 + 8, (row1.top + row1.bottom) / 2});
  Settle();
  EXPECT_FALSE(a1->IsExpanded());
  EXPECT_TRUE(RowsMatchTree(*h.view));

  // The same click must now leave a expanded and select it.
  h.view->SetUserExpand(false);
  aur::testing::Click(w, glyph0);
  Settle();
  EXPECT_TRUE(a->IsExpanded());
  EXPECT_EQ(h.view->GetSelectedItem(), a) << "with user expand off the list view takes the click";
  (void)b;
}

TEST(TreeListView, HitTestsAtSeveralIndents)
{
  TreeHost h;
  Item *a = h.Add(h.view->GetRoot(), L"a");
  Item *b = h.Add(a, L"b");
  h.Add(b, L"c");
  h.Create();
  struct Case
  {
    int row;
    int dx;
    int item;
    int subItem;
    UINT flags;
  };
  // dx from the row's left: indent x 16, then the 16-pixel glyph (state icon) area, then the label.
  const std::vector<Case> cases{
      {0, 2, 0, 0, LVHT_ONITEMSTATEICON},  {0, 15, 0, 0, LVHT_ONITEMSTATEICON},
      {0, 17, 0, 0, LVHT_ONITEMLABEL},     {1, 8, 1, 0, LVHT_ONITEM},
      {1, 18, 1, 0, LVHT_ONITEMSTATEICON}, {1, 31, 1, 0, LVHT_ONITEMSTATEICON},
      {1, 33, 1, 0, LVHT_ONITEMLABEL},     {2, 34, 2, 0, LVHT_ONITEMSTATEICON},
      {2, 47, 2, 0, LVHT_ONITEMSTATEICON},
  };
  // For row 1 the glyph covers offsets 16 to 31: 8 falls in the indent, 18 and 31 on the glyph, 33
  // on the label. Row 2 shifts this by another 16, to 32 to 47.
  for (const Case &c : cases) {
    const RECT r = h.RowRect(c.row);
    LVHITTESTINFO hit{};
    hit.pt = POINT{r.left + c.dx, (r.top + r.bottom) / 2};
    ::SendMessageW(h.view->GetHwnd(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    SCOPED_TRACE("row " + std::to_string(c.row) + " dx " + std::to_string(c.dx));
    EXPECT_EQ(hit.iItem, c.item);
    EXPECT_EQ(hit.iSubItem, c.subItem);
    // LVHT_ONITEM combines the icon, label and state icon bits, so for a point in the indent any
    // one of them is enough. Other cases need the exact flag.
    if (c.flags == LVHT_ONITEM)
      EXPECT_TRUE(hit.flags & LVHT_ONITEM) << hit.flags;
    else
      EXPECT_EQ(hit.flags, c.flags);
  }
  const RECT second = h.RowRect(2);
  LVHITTESTINFO cell{};
  // Ten pixels past the first column lies in the second one, where the tree indent plays no part.
  cell.pt = POINT{second.left + h.view->GetColumnWidth(0) + 10, (second.top + second.bottom) / 2};
  ::SendMessageW(h.view->GetHwnd(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(cell.iItem, 2);
  EXPECT_EQ(cell.iSubItem, 1);
  EXPECT_EQ(cell.flags, static_cast<UINT>(LVHT_ONITEMLABEL));
  const RECT last = h.RowRect(2);
  LVHITTESTINFO below{};
  below.pt = POINT{last.left + 40, last.bottom + 30};
  ::SendMessageW(h.view->GetHwnd(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&below));
  EXPECT_EQ(below.iItem, -1);
  EXPECT_EQ(below.flags, static_cast<UINT>(LVHT_NOWHERE));
}

// The rows are a at depth 0, a1 at depth 1 and b at depth 0. Position is -1 above the target, 0 on
// it and 1 below it; neighbour is the row across the gap.
TEST(TreeListView, DropBetweenRowsPrefersTheDeeperItem)
{
  TreeHost h;
  Item *a = h.Add(h.view->GetRoot(), L"a");
  Item *a1 = h.Add(a, L"a1");
  Item *b = h.Add(h.view->GetRoot(), L"b");
  h.Create();
  CListViewDropArgs args(h.view);
  const RECT r0 = h.RowRect(0);
  h.view->PrepareDropArgs(POINT{r0.left + 40, r0.bottom - 1}, LVHT_ONITEMLABEL, 0, nullptr, args);
  EXPECT_EQ(args.position, 0) << "drop between rows is off";
  h.view->SetDropBetweenRows(true);
  h.view->PrepareDropArgs(POINT{r0.left + 40, r0.bottom - 1}, LVHT_ONITEMLABEL, 0, nullptr, args);
  EXPECT_EQ(args.item, a1->GetRow()) << "the gap against the first child targets the child";
  EXPECT_EQ(args.position, -1);
  EXPECT_EQ(args.neighbour, 0);
  const RECT r1 = h.RowRect(1);
  // The middle of a row means the item itself. The args object is reused, so the call must reset
  // the -1 left by the previous one.
  h.view->PrepareDropArgs(POINT{r1.left + 40, (r1.top + r1.bottom) / 2}, LVHT_ONITEMLABEL, 1, nullptr, args);
  EXPECT_EQ(args.position, 0);
  const RECT r2 = h.RowRect(2);
  // The top edge of b and the bottom edge of a1 are the same gap. The deeper a1 wins, giving item
  // 1, position 1 and neighbour 2.
  h.view->PrepareDropArgs(POINT{r2.left + 40, r2.top}, LVHT_ONITEMLABEL, 2, nullptr, args);
  EXPECT_EQ(args.item, 1) << "the gap below a deeper row moves to it";
  EXPECT_EQ(args.position, 1);
  EXPECT_EQ(args.neighbour, 2);
  h.view->PrepareDropArgs(POINT{r2.left + 40, r2.bottom - 1}, LVHT_ONITEMLABEL, 2, nullptr, args);
  EXPECT_EQ(args.position, 1);
  EXPECT_EQ(args.neighbour, -1) << "no row below the last";
  (void)b;
}

TEST(TreeListView, GlyphStylesAndTypeAhead)
{
  TreeHost h;
  h.Add(h.view->GetRoot(), L"alpha");
  h.Add(h.view->GetRoot(), L"beta");
  h.Create();
  ASSERT_NE(h.view->GetImageListOf(LVSIL_STATE), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(h.view->GetImageListOf(LVSIL_STATE)), 3);
  // This style drops the state image list altogether; going back to style 0 must bring all three
  // images back.
  h.view->SetGlyphStyle(4);
  EXPECT_EQ(h.view->GetImageListOf(LVSIL_STATE), nullptr);
  h.view->SetGlyphStyle(0);
  EXPECT_EQ(ImageList_GetImageCount(h.view->GetImageListOf(LVSIL_STATE)), 3);
  ::SetFocus(h.view->GetHwnd());
  aur::testing::TypeText(L"b");
  Settle();
  EXPECT_EQ(h.view->GetSelectedRow(), 1) << "type-ahead finds the first-cell text";
  h.view->SetTypeAhead(false);
  // With type-ahead on, this letter would move the selection to alpha in row 0, so staying on row
  // 1 shows it had no effect.
  aur::testing::TypeText(L"a");
  Settle();
  EXPECT_EQ(h.view->GetSelectedRow(), 1) << "WM_CHAR is swallowed";
}

TEST(TreeListView, AppendRowsAddsOnlyTheNewTail)
{
  TreeHost h;
  Item *root = h.view->GetRoot();
  for (int i = 0; i < 3; ++i)
    h.Add(h.Add(root, L"top" + std::to_wstring(i)), L"child");
  h.Create();
  // Three expanded top-level items with one child each.
  ASSERT_EQ(h.view->GetItemCount(), 6);
  for (int i = 3; i < 5; ++i)
    h.Add(h.Add(root, L"top" + std::to_wstring(i)), L"child");
  // The new items are already in the model when the update begins. After it ends, the view must be
  // out of update mode and show all five pairs, 10 rows in tree order.
  h.view->BeginUpdate();
  h.view->EndUpdate(2);
  EXPECT_FALSE(h.view->IsUpdating());
  EXPECT_TRUE(RowsMatchTree(*h.view));
}

} // namespace
