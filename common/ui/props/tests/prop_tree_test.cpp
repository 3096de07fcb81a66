/*
 * Drives the property tree through window messages and checks its rows, scroll bar, notices and
 * in-place editors. Two tests use a tree without a window; the others share a fixture that creates
 * a parent window, builds the tree under it and records the notices the tree sends. Mouse and key
 * input goes straight to the list pane and is followed by a paint, so the next click is aimed at
 * current row positions. Derived fixtures add the description pane or a category with four
 * editable rows. A test can make the recorder refuse a notice, and it pumps the message loop
 * before checking an edit whose end is queued.
 */
#include "ui/lists/tests/trees_test_support.h"
#include "ui/props/prop_tree.h"
#include "ui/props/prop_tree_editors.h"
#include "ui/props/tests/props_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace props_test;

// A row that counts its hooks and answers a chosen IsModified.
struct CountingItem : CPropTreeItem
{
  using CPropTreeItem::CPropTreeItem;
  void OnCommit() override { ++commits; }
  void OnRefresh() override { ++refreshes; }
  bool IsModified() override { return modified; }
  int commits = 0;
  int refreshes = 0;
  bool modified = true;
};

// Owns the parent window, the tree and the recorder for one test. SetUp publishes the recorder
// before anything is created, so notices from the first insertion on are counted.
struct PropTreeFixture : ::testing::Test
{
  void SetUp() override
  {
    CurrentRecorder() = &recorder;
    parent = MakeParent(320, 300);
    // The tree stands alone here: the null argument takes the place of the grid that normally
    // passes itself in.
    tree = std::make_unique<CPropTree>(nullptr);
    // Has to come before Create, which builds the window with or without the description pane.
    tree->ShowInfoText(withInfo);
    ASSERT_TRUE(tree->Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, RECT{0, 0, 300, 300}, parent, 7));
    ::SendMessageW(tree->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), 0);
  }
  void TearDown() override
  {
    // The tree goes while its parent window still exists, and the recorder stays current until
    // both are gone. Clearing the pointer afterwards keeps it from dangling once the fixture is
    // destroyed.
    tree.reset();
    ::DestroyWindow(parent);
    CurrentRecorder() = nullptr;
  }

  // Inserts a new row, at root level when no parent is given. The cast down to T relies on
  // InsertItem handing back the very row it was passed.
  template <class T = CPropTreeItem> T *Add(const wchar_t *label, CPropTreeItem *under = nullptr)
  {
    return static_cast<T *>(tree->InsertItem(new T(label), under));
  }
  LRESULT ToList(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    // SendMessage runs the handler before it returns and goes to the list directly, so input does
    // not depend on which window has the keyboard focus or on the message queue.
    return ::SendMessageW(tree->GetListCtrl(), msg, wParam, lParam);
  }
  void Key(UINT vk)
  {
    ToList(WM_KEYDOWN, vk);
    Paint(*tree);
  }
  // Sends a full press and release at one point in list client coordinates, then paints so that
  // folding or scrolling caused by the click is settled before the next position is read.
  void ClickAt(POINT point)
  {
    ToList(WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    ToList(WM_LBUTTONUP, 0, At(point));
    Paint(*tree);
  }

  // SetUp reads this flag, so a derived fixture must set it in its constructor; changing it in a
  // test body is too late.
  bool withInfo = false;
  // Declared before the tree and therefore destroyed after it, as members go in reverse order.
  Recorder recorder;
  HWND parent = nullptr;
  std::unique_ptr<CPropTree> tree;
};

TEST(PropTreeWithoutWindow, IdsCountFromOneAgainAndNothingIsSent)
{
  Recorder recorder;
  CurrentRecorder() = &recorder;
  CPropTree tree(nullptr);
  CPropTreeItem *a = tree.InsertItem(new CPropTreeItem(L"a"));
  CPropTreeItem *b = tree.InsertItem(new CPropTreeItem(L"b"), a);
  CPropTreeItem *c = tree.InsertItem(new CPropTreeItem(L"c"));
  EXPECT_EQ(a->GetId(), 1u);
  // Ids follow the order of insertion, not the depth: the child b gets 2 between its parent and
  // the next root-level row.
  EXPECT_EQ(b->GetId(), 2u);
  EXPECT_EQ(c->GetId(), 3u);
  EXPECT_EQ(b->GetParent(), a);
  EXPECT_TRUE(a->IsRootLevel());
  EXPECT_FALSE(b->IsRootLevel());
  EXPECT_EQ(tree.FindItemById(2), b);
  EXPECT_EQ(tree.FindItemById(9), nullptr);
  // Inserting null is answered with null and uses up no row.
  EXPECT_EQ(tree.InsertItem(nullptr), nullptr);
  // Without a window any divider is taken as it is.
  tree.SetColumn(5);
  EXPECT_EQ(tree.GetColumn(), 5);
  tree.DeleteAllItems();
  EXPECT_EQ(tree.GetRootItem()->GetChild(), nullptr);
  // Emptying the tree also resets the id counter, so an id is unique only among rows inserted
  // since the last DeleteAllItems.
  EXPECT_EQ(tree.InsertItem(new CPropTreeItem(L"again"))->GetId(), 1u);
  EXPECT_TRUE(recorder.notices.empty());
  CurrentRecorder() = nullptr;
}

TEST(PropTreeItem, HeightsAndCommitsFollowTheActivation)
{
  CountingItem lone(L"lone");
  HDC dc = ::GetDC(nullptr);
  // A row that belongs to no tree still reports the standard height of 22, on which the position
  // checks further down are built.
  EXPECT_EQ(lone.GetHeight(dc), 22);
  ::ReleaseDC(nullptr, dc);

  CPropTree tree(nullptr);
  auto *item = static_cast<CountingItem *>(tree.InsertItem(new CountingItem(L"x")));
  item->Activate();
  EXPECT_TRUE(item->IsActivated());
  // The first commit ends the activation and calls OnCommit; the second finds no activation and
  // leaves the count at 1.
  item->Commit(false);
  item->Commit(false);
  EXPECT_EQ(item->commits, 1); // a second commit without a new activation is ignored
  EXPECT_FALSE(item->IsActivated());

  item->modified = false;
  item->Activate();
  item->Commit(false);
  EXPECT_EQ(item->commits, 1); // unmodified: only the activation ends
  EXPECT_FALSE(item->IsActivated());
  // The unmodified commit has already ended the activation, yet one of these two forced commits
  // still reaches OnCommit, taking the count from 1 to 2.
  item->Commit(true);
  item->Commit(true);
  EXPECT_EQ(item->commits, 2); // forced: once per activation
}

TEST_F(PropTreeFixture, DividerIsKeptInsideTheWindow)
{
  tree->SetColumn(5);
  // With a window the divider keeps 16 pixels from either edge. The tree is 300 wide, so 5 becomes
  // 16, 295 becomes 300 - 16 = 284, and 140 is in range and stays.
  EXPECT_EQ(tree->GetColumn(), 16);
  tree->SetColumn(295);
  EXPECT_EQ(tree->GetColumn(), 284);
  tree->SetColumn(140);
  EXPECT_EQ(tree->GetColumn(), 140);
}

TEST_F(PropTreeFixture, NotificationsReachTheParentOnlyWithTheNotifyStyle)
{
  CPropTreeItem *a = Add(L"a");
  ASSERT_EQ(recorder.Count(PTN_INSERTITEM), 1);
  EXPECT_EQ(recorder.notices.back().item, a);
  ::SetWindowLongW(tree->m_hWnd, GWL_STYLE, ::GetWindowLongW(tree->m_hWnd, GWL_STYLE) & ~PTS_NOTIFY);
  // The style is cleared on the live window, so this holds only while the tree looks at the style
  // when it sends and not just once at creation.
  Add(L"b");
  EXPECT_EQ(recorder.Count(PTN_INSERTITEM), 1);
}

TEST_F(PropTreeFixture, VetoedDeletionKeepsTheRowWithItsParent)
{
  CPropTreeItem *category = Add(L"category");
  CPropTreeItem *kept = Add(L"kept", category);
  CPropTreeItem *gone = Add(L"gone", category);
  CPropTreeItem *other = Add(L"other");
  (void)gone;
  // Code and row together narrow the refusal to the deletion of this one row; its sibling and its
  // parent are not refused by themselves.
  recorder.vetoCode = PTN_DELETEITEM;
  recorder.vetoItem = kept;

  tree->DeleteItem(category);
  // The refusing row keeps its parent chain; the row that agreed went.
  EXPECT_EQ(tree->GetRootItem()->GetChild(), category);
  EXPECT_EQ(category->GetChild(), kept);
  EXPECT_EQ(kept->GetSibling(), nullptr);
  EXPECT_EQ(kept->GetParent(), category);
  EXPECT_EQ(category->GetSibling(), other);

  // The refusal is still armed, so clearing the tree must also leave the refusing row and the
  // category above it.
  tree->DeleteAllItems();
  EXPECT_EQ(tree->GetRootItem()->GetChild(), category);
  EXPECT_EQ(category->GetChild(), kept);
  EXPECT_EQ(Add(L"new")->GetId(), 1u); // ids start again even after a veto

  // Without the veto everything goes.
  recorder.vetoCode = 0;
  tree->DeleteAllItems();
  EXPECT_EQ(tree->GetRootItem()->GetChild(), nullptr);
}

TEST_F(PropTreeFixture, CategoriesFoldByButtonAndKeysAndTheFocusLeavesFoldedRows)
{
  CPropTreeItem *first = Add(L"First");
  CPropTreeItem *a = Add(L"a", first);
  CPropTreeItem *b = Add(L"b", first);
  CPropTreeItem *second = Add(L"Second");
  CPropTreeItem *c = Add(L"c", second);
  first->Expand(true);
  second->Expand(true);
  Paint(*tree);
  EXPECT_EQ(tree->GetVisibleList(), first);
  EXPECT_EQ(tree->GetLastVisibleItem(), c);
  // The first child starts exactly one row height of 22 below its category.
  EXPECT_EQ(a->GetLocation().y, first->GetLocation().y + 22);

  Key(VK_HOME);
  // Home lands on the category, so two steps down pass a and reach b; moving on also takes the
  // selection from the row left behind.
  EXPECT_EQ(tree->GetFocusedItem(), first);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(tree->GetFocusedItem(), b);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  Key(VK_END);
  EXPECT_EQ(tree->GetFocusedItem(), c);
  // The count is taken first because the earlier keys have already sent selection notices.
  const int changes = recorder.Count(PTN_SELCHANGE);
  EXPECT_EQ(tree->FocusNext(), nullptr); // at the end: nothing changes, nothing is sent
  EXPECT_EQ(tree->GetFocusedItem(), c);
  EXPECT_EQ(recorder.Count(PTN_SELCHANGE), changes);

  // Folding the category of the focused row by its button leaves no row focused.
  const POINT button{3, second->GetLocation().y - tree->GetOrigin().y + 11};
  // The point is 3 pixels from the left and 11 down, half of a 22 pixel row. Row locations are in
  // content coordinates, so the scroll origin was subtracted to get a client position.
  ASSERT_EQ(tree->HitTest(button), HTPROPEXPAND);
  recorder.notices.clear();
  ClickAt(button);
  EXPECT_FALSE(second->IsExpanded());
  EXPECT_EQ(tree->GetFocusedItem(), nullptr);
  // The focused row c vanishes with the fold, and the lost focus is announced once, not once for
  // each hidden row.
  ASSERT_EQ(recorder.Count(PTN_SELCHANGE), 1);
  EXPECT_EQ(recorder.Count(PTN_ITEMEXPANDING), 1);
  EXPECT_FALSE(tree->IsItemVisible(c));

  // Right unfolds the focused category, Left folds it, a refused expanding changes nothing.
  tree->SetFocusedItem(second);
  Key(VK_RIGHT);
  EXPECT_TRUE(second->IsExpanded());
  Key(VK_LEFT);
  EXPECT_FALSE(second->IsExpanded());
  // The refusal covers the expanding notice for whichever row asks, so Right leaves the category
  // folded although the same key opened it before.
  recorder.vetoCode = PTN_ITEMEXPANDING;
  Key(VK_RIGHT);
  EXPECT_FALSE(second->IsExpanded());
  recorder.vetoCode = 0;

  // EnsureVisible opens every folded ancestor.
  tree->EnsureVisible(c);
  EXPECT_TRUE(second->IsExpanded());
}

TEST_F(PropTreeFixture, ClicksFocusActivateAndClearTheSelection)
{
  CPropTreeItem *category = Add(L"Category");
  auto *row = Add<CountingItem>(L"row", category);
  auto *locked = Add<CountingItem>(L"locked", category);
  locked->SetReadOnly(true);
  category->Expand(true);
  Paint(*tree);

  ClickAt(ValuePoint(*tree, category));
  EXPECT_EQ(tree->GetFocusedItem(), category);
  EXPECT_TRUE(category->IsSelected());
  ClickAt(ValuePoint(*tree, locked));
  // A read-only row takes the click without being activated.
  EXPECT_FALSE(locked->IsActivated());
  // Refusing the click notice must stop the activation even on a row that can be edited.
  recorder.vetoCode = PTN_PROPCLICK;
  ClickAt(ValuePoint(*tree, row));
  EXPECT_FALSE(row->IsActivated());
  recorder.vetoCode = 0;
  ClickAt(LabelPoint(*tree, category)); // focus away, then back by a value click
  ClickAt(ValuePoint(*tree, row));
  EXPECT_TRUE(row->IsActivated());
  EXPECT_EQ(tree->GetFocusedItem(), row);

  recorder.notices.clear();
  ClickAt(POINT{50, 280}); // below the last row
  EXPECT_EQ(tree->GetFocusedItem(), nullptr);
  EXPECT_FALSE(row->IsSelected());
  ClickAt(POINT{50, 280});
  // Two clicks on empty space give two notices, the second with no focus left to clear; each
  // carries a null row.
  ASSERT_EQ(recorder.Count(PTN_SELCHANGE), 2); // also when nothing was focused
  EXPECT_EQ(recorder.notices.back().item, nullptr);
}

TEST_F(PropTreeFixture, DividerDraggedPastTheEdgeStopsShortOfIt)
{
  CPropTreeItem *category = Add(L"Category");
  CPropTreeItem *row = Add(L"row", category);
  category->Expand(true);
  Paint(*tree);
  const int y = row->GetLocation().y + 5;
  // The divider can be grabbed slightly off its line: a point 2 pixels to the right still counts
  // as a hit.
  ASSERT_EQ(tree->HitTest(POINT{tree->GetColumn() + 2, y}), HTPROPCOLUMN);
  ToList(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tree->GetColumn() + 2, y));
  EXPECT_TRUE(tree->GetList().IsDragging());
  ToList(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, y));
  // The pointer goes far beyond the 300 pixel tree, as captured mouse input can, so the clamp and
  // not the pointer decides where the divider ends.
  ToList(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, y));
  ToList(WM_LBUTTONUP, 0, MAKELPARAM(900, y));
  EXPECT_FALSE(tree->GetList().IsDragging());
  RECT client{};
  tree->GetClientRect(&client);
  EXPECT_EQ(tree->GetColumn(), client.right - 16);

  // A refused drag never starts.
  recorder.vetoCode = PTN_COLUMNCLICK;
  Paint(*tree);
  // The press is on the divider itself, so only the refused column click can keep the drag from
  // starting.
  ToList(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tree->GetColumn(), y));
  EXPECT_FALSE(tree->GetList().IsDragging());
}

TEST_F(PropTreeFixture, ScrollBarTracksTheRowsAndTheWheelStepsOneLine)
{
  CPropTreeItem *category = Add(L"Category");
  Paint(*tree);
  ToList(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(tree->GetOrigin().y, 0); // everything fits: the wheel does nothing

  for (int i = 0; i < 60; ++i)
    Add((L"row " + std::to_wstring(i)).c_str(), category);
  category->Expand(true);
  // The rows were added while the category was folded; the refresh brings the scroll range in line
  // before it is read.
  tree->Refresh();
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(tree->GetListCtrl(), SB_VERT, &info));
  HDC dc = ::GetDC(tree->GetListCtrl());
  EXPECT_EQ(info.nMax, tree->GetRootItem()->GetTotalHeight(dc));
  ::ReleaseDC(tree->GetListCtrl(), dc);
  // The 60 rows and their category make 61 heights; the total taken at the root item is one more,
  // 62 * 22 = 1364.
  EXPECT_EQ(info.nMax, 62 * 22);
  RECT client{};
  ::GetClientRect(tree->GetListCtrl(), &client);
  // The page is the client height plus one, and the paging and end positions below are worked out
  // from the same value.
  EXPECT_EQ(static_cast<int>(info.nPage), client.bottom + 1);

  // Three notches in one message still move by a single line step of 21, not 63.
  ToList(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-3 * WHEEL_DELTA)), 0);
  EXPECT_EQ(tree->GetOrigin().y, 21);
  ToList(WM_VSCROLL, SB_PAGEDOWN);
  // A page down adds one full page to the 21 already scrolled.
  EXPECT_EQ(tree->GetOrigin().y, 21 + client.bottom + 1);
  ToList(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 60000));
  // A thumb position far past the end stops at the range less one page, so the view does not run
  // beyond the last row.
  EXPECT_EQ(tree->GetOrigin().y, info.nMax - (client.bottom + 1));
  info.fMask = SIF_POS;
  ::GetScrollInfo(tree->GetListCtrl(), SB_VERT, &info);
  EXPECT_EQ(info.nPos, tree->GetOrigin().y);

  // Keys bring a focused row into view.
  Paint(*tree);
  Key(VK_HOME);
  EXPECT_EQ(tree->GetOrigin().y, 0);
  Key(VK_END);
  Paint(*tree);
  CPropTreeItem *last = tree->GetFocusedItem();
  ASSERT_NE(last, nullptr);
  // The row's lower edge, its top plus 22 less the scroll origin, must lie within the page.
  EXPECT_LE(last->GetLocation().y + 22 - tree->GetOrigin().y, client.bottom + 1);
}

TEST_F(PropTreeFixture, DialogCodesLetTabLeaveAtTheEnds)
{
  CPropTreeItem *a = Add(L"a");
  Add(L"b");
  Paint(*tree);
  tree->SetFocusedItem(a);
  // While another row follows, the list claims all keys for Tab and so keeps it for moving to that
  // row.
  EXPECT_EQ(ToList(WM_GETDLGCODE, VK_TAB), DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  EXPECT_EQ(ToList(WM_GETDLGCODE, VK_RETURN), DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  // An ordinary letter asks for characters and arrows only; claiming all keys is kept for
  // particular keys.
  EXPECT_EQ(ToList(WM_GETDLGCODE, 'A'), DLGC_WANTCHARS | DLGC_WANTARROWS);
  tree->FocusLast();
  // On the last row Tab is no longer claimed, so the dialog can move the focus out of the tree.
  EXPECT_EQ(ToList(WM_GETDLGCODE, VK_TAB), DLGC_WANTCHARS | DLGC_WANTARROWS);
}

TEST_F(PropTreeFixture, PrintedListEqualsThePaintedOne)
{
  CPropTreeItem *category = Add(L"Category");
  Add(L"row", category);
  category->Expand(true);
  tree->SetFocusedItem(category);
  // Takes the painted window and a printed copy of it, two separate message paths that must give
  // the same pixels.
  auto shown = trees_test::Shown(tree->GetListCtrl());
  auto printed = trees_test::Printed(tree->GetListCtrl());
  ASSERT_EQ(shown->width(), printed->width());
  int differing = 0;
  for (int y = 0; y < shown->height(); ++y)
    for (int x = 0; x < shown->width(); ++x)
      differing += shown->At(x, y) != printed->At(x, y);
  // Mismatches are added up and checked once, so a failure reports one number and not one line for
  // each pixel.
  EXPECT_EQ(differing, 0);
  // The category band has the category colour, the row below the item colour.
  EXPECT_EQ(printed->At(200, 4), ::GetSysColor(COLOR_3DLIGHT));
  // With rows 22 high, y = 4 lies in the category band and y = 26 in the row below it.
  EXPECT_EQ(printed->At(200, 22 + 4), ::GetSysColor(COLOR_WINDOW));
  // The search gives -1 when the colour is absent, so a result of 10 or more means label pixels
  // were found inside the searched columns.
  EXPECT_GE(trees_test::FirstColumnOf(*printed, ::GetSysColor(COLOR_3DDKSHADOW), 10, 100, 2, 20), 10);
}

struct InfoFixture : PropTreeFixture
{
  // Set in the constructor because the inherited SetUp reads it while creating the tree.
  InfoFixture() { withInfo = true; }
};

TEST_F(InfoFixture, DescriptionPaneShowsTheFocusedRow)
{
  HWND pane = tree->GetInfo().m_hWnd;
  ASSERT_TRUE(::IsWindow(pane));
  RECT place{};
  ::GetWindowRect(pane, &place);
  EXPECT_EQ(place.bottom - place.top, CPropTree::kInfoHeight);
  auto blank = trees_test::Printed(pane);
  const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
  // With nothing focused no text pixel may appear; the 4 pixel inset keeps the pane's border out
  // of the search.
  EXPECT_EQ(trees_test::FirstColumnOf(*blank, text, 4, blank->width() - 4, 4, blank->height() - 4), -1);

  CPropTreeItem *row = Add(L"Speed");
  row->SetInfo(L"How fast the bus runs");
  tree->SetFocusedItem(row);
  auto shown = trees_test::Printed(pane);
  EXPECT_GE(trees_test::FirstColumnOf(*shown, text, 4, shown->width() - 4, 4, 18), 4);  // the title
  EXPECT_GE(trees_test::FirstColumnOf(*shown, text, 4, shown->width() - 4, 20, 45), 4); // the description

  ::EnableWindow(tree->m_hWnd, FALSE);
  auto grey = trees_test::Printed(pane);
  // A disabled tree must not draw in the normal text colour, so the colour found above is now
  // absent.
  EXPECT_EQ(trees_test::FirstColumnOf(*grey, text, 4, grey->width() - 4, 4, grey->height() - 4), -1);
}

struct EditorFixture : PropTreeFixture
{
  // Runs the base SetUp first, since the rows need the tree. The category is opened and painted
  // last, so that the value cells have positions to click.
  void SetUp() override
  {
    PropTreeFixture::SetUp();
    category = Add(L"Settings");
    name = Add<CPropTreeItemText>(L"Name", category);
    name->SetText(L"gateway");
    count = Add<CPropTreeItemInt>(L"Count", category);
    count->SetRange(0, 100);
    count->SetValue(7);
    enabled = Add<CPropTreeItemCheck>(L"Enabled", category);
    rate = Add<CPropTreeItemChoice>(L"Rate", category);
    rate->AddChoice(L"125 kbit/s", 125);
    rate->AddChoice(L"250 kbit/s", 250);
    rate->AddChoice(L"500 kbit/s", 500);
    category->Expand(true);
    Paint(*tree);
  }
  // Clicks the value, types the text over the selection and ends with the key.
  template <class Row> void EditWith(Row *row, const std::wstring &text, UINT key)
  {
    ClickAt(ValuePoint(*tree, row));
    ASSERT_TRUE(row->IsEditing());
    // Replaces the whole text at once instead of sending characters, so no key but the closing one
    // reaches the edit.
    row->GetEditor()->SetEditText(text);
    ::SendMessageW(row->GetEditor()->GetHwnd(), WM_KEYDOWN, key, 0);
    // The key only queues the end of the edit; until the loop has run, the row may still be
    // editing.
    aur::testing::PumpUntilIdle(2000);
  }

  CPropTreeItem *category = nullptr;
  CPropTreeItemText *name = nullptr;
  CPropTreeItemInt *count = nullptr;
  CPropTreeItemCheck *enabled = nullptr;
  CPropTreeItemChoice *rate = nullptr;
};

TEST_F(EditorFixture, ChoicesAreTakenOverFromTheComboBox)
{
  // No value was set, so the first choice added is the current one.
  EXPECT_EQ(rate->GetValueText(), L"125 kbit/s");
  rate->SetValue(300); // not a choice
  EXPECT_EQ(rate->GetValue(), 125);
  rate->SetValue(250);
  EXPECT_EQ(rate->GetValueText(), L"250 kbit/s");

  ClickAt(ValuePoint(*tree, rate));
  ASSERT_TRUE(rate->IsEditing());
  CAurComboBox *combo = rate->GetEditor();
  DWORD shown = 0;
  // The box must open on the row's value of 250, not on its first entry.
  ASSERT_TRUE(combo->GetSelectedData(shown));
  EXPECT_EQ(shown, 250u);
  combo->SelectByData(500);
  ::SendMessageW(combo->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(rate->IsEditing());
  // Escape drops the 500 picked in the box; the same pick ended with Enter is taken over below.
  EXPECT_EQ(rate->GetValue(), 250);

  ClickAt(ValuePoint(*tree, rate));
  ASSERT_TRUE(rate->IsEditing());
  rate->GetEditor()->SelectByData(500);
  ::SendMessageW(rate->GetEditor()->GetHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(rate->IsEditing());
  EXPECT_EQ(rate->GetValue(), 500);
  // One notice in the whole test: values set by code and the dropped edit send none.
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);
}

TEST_F(EditorFixture, EnterTakesTheTextOverOnceAndEscapeDropsIt)
{
  EditWith(name, L"bridge", VK_RETURN);
  EXPECT_FALSE(name->IsEditing());
  EXPECT_EQ(name->GetText(), L"bridge");
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);
  EXPECT_EQ(recorder.notices.back().item, name);
  // Closing the edit gives the keyboard back to the list, so arrow keys work on rows again.
  EXPECT_EQ(::GetFocus(), tree->GetListCtrl());

  EditWith(name, L"other", VK_ESCAPE);
  EXPECT_FALSE(name->IsEditing());
  EXPECT_EQ(name->GetText(), L"bridge");
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);

  // The same text again is no change.
  EditWith(name, L"bridge", VK_RETURN);
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);

  // Leaving the edit takes the text over.
  ClickAt(ValuePoint(*tree, name));
  ASSERT_TRUE(name->IsEditing());
  name->GetEditor()->SetEditText(L"left");
  ::SetFocus(tree->GetListCtrl());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(name->IsEditing());
  EXPECT_EQ(name->GetText(), L"left");
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 2);
}

// Pairs each refused input with its message. A number outside 0 to 100 is a range error, even
// 99999999999, which does not fit 32 bits, while 1-2 is no number at all.
TEST_F(EditorFixture, RefusedNumbersKeepTheOldValue)
{
  struct Case
  {
    const wchar_t *typed;
    const wchar_t *message;
  } cases[] = {
      {L"500", L"Out of range value. Value must be within the range 0 and 100"},
      {L"-1", L"Out of range value. Value must be within the range 0 and 100"},
      {L"1-2", L"Invalid format"},
      {L"99999999999", L"Out of range value. Value must be within the range 0 and 100"},
  };
  for (const Case &c : cases) {
    // Narrowing character by character is enough here, as the typed texts are plain ASCII.
    SCOPED_TRACE(::testing::Message() << std::string(c.typed, c.typed + wcslen(c.typed)));
    EditWith(count, c.typed, VK_RETURN);
    EXPECT_TRUE(count->IsEditing()); // Enter with a refused value leaves the edit open
    EXPECT_EQ(count->GetLastMessage(), c.message);
    EXPECT_EQ(count->GetValue(), 7);
    ::SendMessageW(count->GetEditor()->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    aur::testing::PumpUntilIdle(2000);
    // Escape has to close the edit before the next case, which starts by opening it again with a
    // click.
    EXPECT_FALSE(count->IsEditing());
  }
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 0);

  // Leaving the edit with a refused value closes it unchanged.
  ClickAt(ValuePoint(*tree, count));
  count->GetEditor()->SetEditText(L"1000");
  ::SetFocus(tree->GetListCtrl());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(count->IsEditing());
  EXPECT_EQ(count->GetValue(), 7);

  EditWith(count, L"42", VK_RETURN);
  EXPECT_EQ(count->GetValue(), 42);
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);
}

TEST_F(EditorFixture, CheckRowsFlipOnActivationAndReadOnlyRowsNever)
{
  ClickAt(ValuePoint(*tree, enabled));
  EXPECT_TRUE(enabled->IsChecked());
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);
  // The row has no edit to open: activating it is the change, so a click and then Enter flip it on
  // and off again, with one notice each.
  Key(VK_RETURN);
  EXPECT_FALSE(enabled->IsChecked());
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 2);
  enabled->SetReadOnly(true);
  Key(VK_RETURN);
  ClickAt(ValuePoint(*tree, enabled));
  EXPECT_FALSE(enabled->IsChecked());
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 2);
}

TEST_F(EditorFixture, OpenEditFollowsTheDividerAndTheScroll)
{
  // With the fillers there are 35 rows of 22, or 770 pixels, more than the 300 pixel tree can
  // show, so there is something to scroll.
  for (int i = 0; i < 30; ++i)
    Add((L"filler " + std::to_wstring(i)).c_str(), category);
  tree->Refresh();
  Paint(*tree);
  ClickAt(ValuePoint(*tree, count));
  ASSERT_TRUE(count->IsEditing());
  HWND edit = count->GetEditor()->GetHwnd();
  auto place = [&] {
    RECT rect{};
    ::GetWindowRect(edit, &rect);
    ::MapWindowPoints(nullptr, tree->GetListCtrl(), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  };
  const RECT before = place();
  // Nothing is scrolled yet, so content and client positions agree.
  EXPECT_EQ(before.top, count->GetLocation().y);
  ::SendMessageW(tree->GetListCtrl(), WM_VSCROLL, SB_LINEDOWN, 0);
  // One line down moves the content, and the open edit with it, up by 21.
  EXPECT_EQ(place().top, before.top - 21);
  tree->SetColumn(100);
  tree->UpdateMoveAllItems();
  // The edit starts 2 pixels right of the divider, 100 + 2 = 102.
  EXPECT_EQ(place().left, 102);
}

TEST_F(EditorFixture, RemovingARowWhileItsEditIsOpenIsSafe)
{
  ClickAt(ValuePoint(*tree, name));
  ASSERT_TRUE(name->IsEditing());
  HWND edit = name->GetEditor()->GetHwnd();
  // A finish already queued for the row finds it gone and does nothing.
  ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  tree->DeleteItem(name);
  // The edit window is gone as soon as the deletion returns, before the queue is pumped.
  EXPECT_FALSE(::IsWindow(edit));
  aur::testing::PumpUntilIdle(2000);
  // Pumping delivers the queued finish; the typed value must not be announced for a deleted row.
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 0);
  EXPECT_EQ(category->GetChild(), count);

  // So is removing everything with an edit open on a number.
  ClickAt(ValuePoint(*tree, count));
  ASSERT_TRUE(count->IsEditing());
  tree->DeleteAllItems();
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(tree->GetRootItem()->GetChild(), nullptr);
}

} // namespace
