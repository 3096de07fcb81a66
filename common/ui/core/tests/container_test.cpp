// Containers over plain windows: ownership of children, the property keys, layout requests,
// linking, and the windowless panel that lays out children in its host's window.
#include "platform/testing/message_pump.h"
#include "ui/core/container.h"
#include "ui/core/tests/test_windows.h"
#include "ui/core/windowless_panel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ui_core_test;

// A container with a plain window behind it that records its layouts and, through shared Counters,
// its deletion. The Counters are used in the destructor, so they must outlive the container; tests
// that pass them declare them first.
class TestContainer : public CAurContainer
{
public:
  explicit TestContainer(bool withLayout = true, Counters *counters = nullptr) : m_counters(counters)
  {
    if (withLayout)
      SetLayout(new CAurLayout);
  }
  // The window may be gone already, through DestroyWindow or removal from a parent, so the handle
  // is tested before it is destroyed.
  ~TestContainer() override
  {
    if (m_counters)
      ++m_counters->deleted;
    if (::IsWindow(m_hWnd))
      ::DestroyWindow(m_hWnd);
  }
  HWND CreateNativeWindow(HWND parent) override { return m_hWnd = MakeWindow(m_style, m_exStyle, parent); }

  // Counts the call before passing it on, so tests can tell a layout done at once from one that
  // was posted or left to the parent.
  void PerformLayout() override
  {
    ++layouts;
    CAurContainer::PerformLayout();
  }
  int layouts = 0;

private:
  Counters *m_counters;
};

TEST(Container, OwnsItsChildrenAndHandsRemovedOnesBack)
{
  Counters counters;
  // Lives on the heap because Destroy, called further down, deletes the container itself.
  auto *container = new TestContainer(true, &counters);
  auto *a = new TestControl(&counters, 10, 10);
  auto *b = new TestControl(&counters, 10, 10);
  auto *c = new TestControl(&counters, 10, 10);
  EXPECT_EQ(container->AddChild(a), 0);
  EXPECT_EQ(container->AddChild(b), 1);
  EXPECT_EQ(container->AddChild(c), 2);
  EXPECT_EQ(a->GetParent(), container);

  // Adding a child it already holds moves it to the end; the answer is the count before.
  EXPECT_EQ(container->AddChild(a), 3);
  int index = -1;
  // The order is now b, c, a. The child was moved and not added twice, so the container and its
  // layout both still hold three.
  ASSERT_TRUE(container->FindChild(a, &index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(container->GetChildCount(), 3);
  EXPECT_EQ(container->GetLayout()->GetItems().size(), 3u);

  // Removal takes the child out of the list and the layout and clears its parent, but does not
  // delete it. From here on b belongs to the test.
  container->RemoveChild(b);
  EXPECT_EQ(container->GetChildCount(), 2);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_FALSE(container->FindChild(b, &index));
  EXPECT_EQ(index, 2) << "a failed search leaves the index alone";
  EXPECT_EQ(container->GetLayout()->GetItems().size(), 2u);
  EXPECT_EQ(counters.deleted, 0);

  // A child that belongs to another container leaves the first one.
  TestContainer other;
  // Adding c to a second container takes it out of the first, which keeps a alone. A child is thus
  // never in two lists that would both delete it.
  other.AddChild(c);
  EXPECT_EQ(c->GetParent(), &other);
  EXPECT_EQ(container->GetChildCount(), 1);
  other.RemoveChild(c);
  container->RemoveChild(c); // held by nobody now: nothing happens
  EXPECT_EQ(container->GetChildCount(), 1);

  container->Destroy();
  EXPECT_EQ(counters.deleted, 2) << "the container and its one remaining child";
  // Both were removed before Destroy, so the container did not delete them. These two bring the
  // count from 2 to 4.
  delete b;
  delete c;
  EXPECT_EQ(counters.deleted, 4);
}

TEST(Container, InsertChildPlacesBeforeAnIndexOrAppends)
{
  TestContainer container;
  auto *a = new TestControl(nullptr, 10, 10);
  auto *b = new TestControl(nullptr, 10, 10);
  auto *c = new TestControl(nullptr, 10, 10);
  auto *d = new TestControl(nullptr, 10, 10);
  container.AddChild(a);
  container.AddChild(b);
  // Index 1 puts c in front of b. Index 9 is past the end, so d is appended, and the answer is the
  // place it really got, 3.
  EXPECT_EQ(container.InsertChild(1, c), 1);
  EXPECT_EQ(container.InsertChild(9, d), 3);
  const std::vector<IAurWindow *> expected = {a, c, b, d};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(container.GetChildAt(i), expected[i]) << i;
  EXPECT_EQ(container.GetChildAt(4), nullptr);
  EXPECT_EQ(container.GetChildAt(-1), nullptr);
  EXPECT_EQ(container.GetLayout()->GetItems().size(), 4u);
}

TEST(Container, RemoveAllAndDeleteAllChildren)
{
  Counters counters;
  TestContainer container;
  auto *a = new TestControl(&counters, 10, 10);
  auto *b = new TestControl(&counters, 10, 10);
  container.AddChild(a);
  container.AddChild(b);
  // Both children stay alive and unparented, which is why the same pointers can be added again
  // below. DeleteAllChildren then ends them.
  container.RemoveAllChildren();
  EXPECT_EQ(container.GetChildCount(), 0);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(container.GetLayout()->GetItems().size(), 0u);
  EXPECT_EQ(counters.deleted, 0);
  container.AddChild(a);
  container.AddChild(b);
  container.DeleteAllChildren();
  EXPECT_EQ(container.GetChildCount(), 0);
  EXPECT_EQ(counters.deleted, 2);
}

TEST(Container, MoveChildExchangesTwoChildren)
{
  struct Case
  {
    const char *name;
    int a, b; // -1: null
    std::vector<int> order;
  };
  const Case cases[] = {
      {"null with the first", -1, 0, {0, 1, 2}},
      {"the last with null exchanges it with the first", 2, -1, {2, 1, 0}},
      {"a child with null exchanges it with the next", 0, -1, {1, 0, 2}},
      {"null with a later one exchanges it with the one before", -1, 2, {0, 2, 1}},
      {"two given children", 0, 2, {2, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestContainer container;
    IAurWindow *children[3];
    for (IAurWindow *&child : children) {
      child = new TestControl(nullptr, 10, 10);
      container.AddChild(child);
    }
    // A null first argument means the child before the second, and a null second one means the
    // child after the first. After the last child it wraps round: index 2 with null exchanges with
    // index 0 and gives 2, 1, 0. Before the first there is no wrap, so the order stays.
    container.MoveChild(c.a < 0 ? nullptr : children[c.a], c.b < 0 ? nullptr : children[c.b]);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(container.GetChildAt(i), children[c.order[i]]) << i;
  }
  TestContainer container;
  auto *held = new TestControl(nullptr, 10, 10);
  container.AddChild(held);
  container.AddChild(new TestControl(nullptr, 10, 10));
  // On the stack and held by no container, so nothing but this scope may destroy it.
  TestControl stranger(nullptr, 10, 10);
  container.MoveChild(&stranger, held);
  EXPECT_EQ(container.GetChildAt(0), held) << "a child it does not hold moves nothing";
}

TEST(Container, PropertyKeys)
{
  TestContainer container;
  struct Case
  {
    int key, initial, set, read;
  };
  // Key 60 is a flag: 5 goes in and 1 comes out. It is listed twice to cover both setting and
  // clearing it.
  const Case cases[] = {{13, 0, 6, 6}, {20, 0, 3, 3},    {21, 0, 16, 16}, {60, 1, 5, 1},
                        {60, 1, 0, 0}, {63, 48, 15, 15}, {64, 4, 2, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    // A new container for each case, so that the initial value is not one set by an earlier case.
    TestContainer fresh;
    int value = -1;
    ASSERT_TRUE(fresh.GetIntProperty(c.key, &value));
    EXPECT_EQ(value, c.initial);
    ASSERT_TRUE(fresh.SetIntProperty(c.key, c.set));
    ASSERT_TRUE(fresh.GetIntProperty(c.key, &value));
    EXPECT_EQ(value, c.read);
  }
  // The spacing sides leave the spacing size alone; keys of the window base still answer.
  container.SetIntProperty(21, 16);
  EXPECT_EQ(container.GetSpacingSize(), 0);
  EXPECT_EQ(container.GetSpacingSides(), 16);
  int width = -1;
  ASSERT_TRUE(container.GetIntProperty(30, &width));
  EXPECT_EQ(width, 0) << "a container's preferred size starts at 0";

  ASSERT_TRUE(container.SetStringProperty(65, "labels"));
  ASSERT_TRUE(container.SetStringProperty(66, "rows"));
  aur::cstring text;
  ASSERT_TRUE(container.GetStringProperty(65, text));
  EXPECT_EQ(text, "labels");
  ASSERT_TRUE(container.GetStringProperty(66, text));
  EXPECT_EQ(text, "rows");

  std::vector<std::pair<int, char>> schema;
  container.GetPropertySchema(schema);
  // The container adds its eight keys after those of the window base. Order counts, since the tail
  // is compared entry by entry; a new key changes both the total and this list.
  ASSERT_EQ(schema.size(), 31u);
  const std::vector<std::pair<int, char>> added = {{13, 'i'}, {60, 'b'}, {63, 'i'}, {64, 'i'},
                                                   {21, 'i'}, {20, 'i'}, {65, 's'}, {66, 's'}};
  const std::vector<std::pair<int, char>> tail(schema.end() - 8, schema.end());
  EXPECT_EQ(tail, added);
  std::pair<int, char> info;
  ASSERT_TRUE(container.FindPropertyInfo(60, &info));
  EXPECT_EQ(info.second, 'b');
}

TEST(Container, DesiredSizeFollowsTheAutoSizeMode)
{
  struct Case
  {
    int mode, preferredWidth, preferredHeight, width, height;
  };
  // The layout's extent is 50 x 30.
  const Case cases[] = {
      {3, 0, 0, 50, 30}, {0, 0, 0, 0, 0},    {0, 7, 9, 7, 9}, {1, 0, 0, 50, 0},
      {2, 0, 0, 0, 30},  {3, 80, 5, 80, 30}, {9, 4, 4, 4, 4},
  };
  // Mode 1 takes the width from the layout, 2 the height and 3 both, but a larger preferred size
  // wins: mode 3 with 80 x 5 gives max(50, 80) by max(30, 5), or 80 x 30. The other side is the
  // preferred size as set. The mode is not read as bits: 9 contains bit 1, yet it gives 4 x 4 just
  // as mode 0 would.
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    TestContainer container;
    container.AddChild(new TestControl(nullptr, 50, 30));
    container.SetAutoSize(c.mode);
    container.SetPreferredWidth(c.preferredWidth);
    container.SetPreferredHeight(c.preferredHeight);
    container.Measure();
    EXPECT_EQ(container.GetLayoutExtent().cx, 50);
    EXPECT_EQ(container.GetDesiredSize().cx, c.width);
    EXPECT_EQ(container.GetDesiredSize().cy, c.height);
  }
  // Without a layout, Measure falls back to the preferred size, and the container counts as
  // measured, so nothing waits for a layout that cannot come.
  TestContainer noLayout(false);
  noLayout.SetPreferredWidth(12);
  noLayout.Measure();
  EXPECT_EQ(noLayout.GetDesiredSize().cx, 12);
  EXPECT_EQ(noLayout.GetLayoutManager(), nullptr);
  EXPECT_EQ(noLayout.GetRowCount(), 0);
  EXPECT_TRUE(noLayout.IsLayoutMeasured());
  EXPECT_FALSE(noLayout.IsLayoutInvalid());
}

TEST(Container, SettingsReachTheLayoutAtTheNextMeasure)
{
  TestContainer container;
  auto *a = new TestControl(nullptr, 40, 20);
  auto *b = new TestControl(nullptr, 40, 20);
  b->SetColumn(1);
  container.AddChild(a);
  container.AddChild(b);
  container.Measure();
  // Two columns of 40 with the default gap of 8 between them make 88.
  EXPECT_EQ(container.GetLayoutExtent().cx, 88);
  container.SetMargin(10);
  container.Measure(); // measured already: the layout keeps what it had
  EXPECT_EQ(container.GetLayoutExtent().cx, 88);
  // Changing the margin does not mark the layout as out of date by itself. After this call the
  // next Measure adds 10 on each side: 88 + 20 = 108 wide and 20 + 20 = 40 high.
  container.InvalidateLayout();
  EXPECT_TRUE(container.IsLayoutInvalid());
  container.Measure();
  EXPECT_TRUE(container.IsLayoutMeasured());
  EXPECT_EQ(container.GetLayoutExtent().cx, 108);
  EXPECT_EQ(container.GetLayoutExtent().cy, 40);
}

TEST(Container, GridQueriesAnswerThroughTheLayout)
{
  TestContainer container;
  auto *a = new TestControl(nullptr, 40, 20);
  auto *b = new TestControl(nullptr, 60, 20);
  auto *wide = new TestControl(nullptr, 30, 10);
  b->SetColumn(1);
  wide->SetRow(1);
  wide->SetColumnSpan(2);
  for (IAurWindow *child :
       {static_cast<IAurWindow *>(a), static_cast<IAurWindow *>(b), static_cast<IAurWindow *>(wide)})
    container.AddChild(child);
  container.PerformLayout();
  // The children use two columns and two rows, yet both counts are 3, one more than is occupied. A
  // loop over the cells must expect empty ones, such as (2, 0).
  EXPECT_EQ(container.GetColumnCount(), 3);
  EXPECT_EQ(container.GetRowCount(), 3);
  EXPECT_EQ(container.GetChildAtCell(1, 0), b);
  // The child starts in column 0 but spans two, so it is also found at column 1.
  EXPECT_EQ(container.GetChildAtCell(1, 1), wide);
  EXPECT_EQ(container.GetChildAtCell(2, 0), nullptr);
  EXPECT_EQ(container.GetChildAtCell(7, 7), nullptr);
  RECT r;
  ASSERT_TRUE(container.GetCellRect(1, 0, &r));
  // Column 0 is 40 wide and the gap 8, so column 1 runs from 48 to 48 + 60 = 108. Row 1 starts at
  // 20 + 8 = 28. The spanning child's cell covers the full 108, though the child itself asks for
  // 30.
  EXPECT_EQ(Text(r), Text(RECT{48, 0, 108, 20}));
  ASSERT_TRUE(container.GetChildCellRect(wide, &r));
  EXPECT_EQ(Text(r), Text(RECT{0, 28, 108, 38}));
  EXPECT_FALSE(container.GetCellRect(5, 0, &r));
  TestControl stranger(nullptr, 10, 10);
  EXPECT_FALSE(container.GetChildCellRect(&stranger, &r));
}

TEST(Container, LayoutRequestsOfTopLevelNestedAndDeferredContainers)
{
  TestContainer outer;
  auto *inner = new TestContainer;
  outer.AddChild(inner);
  inner->RequestLayout();
  EXPECT_EQ(inner->layouts, 0) << "a nested container is laid out by its parent";
  // Neither nested nor deferred, the outer container lays out at once, even before it has a
  // window.
  outer.RequestLayout();
  EXPECT_EQ(outer.layouts, 1);

  // Deferred requests are posted as messages, so the container needs a window to receive them.
  ASSERT_NE(outer.Create(nullptr), nullptr);
  outer.SetDeferLayout(true);
  outer.RequestLayout();
  outer.RequestLayout();
  EXPECT_EQ(outer.layouts, 1);
  int posted = 0;
  MSG msg;
  // Taking the messages straight from the queue keeps them from being dispatched, so the layout
  // count stays at 1 while the requests are counted.
  while (PeekMessageW(&msg, outer.GetHwnd(), WM_APP + 13, WM_APP + 13, PM_REMOVE))
    ++posted;
  EXPECT_EQ(posted, 2) << "every request posts one message";
  outer.DestroyWindow();
  EXPECT_EQ(outer.GetHwnd(), nullptr);
}

TEST(Container, LiveChildrenAreArrangedInTheClientArea)
{
  TestContainer container;
  container.SetMargin(5);
  auto *a = new TestControl(nullptr, 40, 20);
  auto *b = new TestControl(nullptr, 60, 20);
  b->SetColumn(1);
  b->SetHorizontalStretch(1);
  b->SetHorizontalAlignment(3);
  container.AddChild(a);
  // Creating the container also creates the windows of children added before. A child added to a
  // live container gets its window inside AddChild, as b does next.
  ASSERT_NE(container.Create(nullptr), nullptr);
  EXPECT_EQ(::GetParent(a->GetHwnd()), container.GetHwnd());
  container.AddChild(b); // created at once in the live container
  ASSERT_NE(b->GetHwnd(), nullptr);
  container.PerformLayout();
  // The margin of 5 places the first child at 5 to 45, and the gap of 8 puts the second at 53.
  // Stretch and alignment widen the second from 60 to 142, so that it ends at 195, one margin
  // short of the client area's right edge.
  EXPECT_EQ(Text(PlacedRect(a->GetHwnd())), Text(RECT{5, 5, 45, 25}));
  EXPECT_EQ(Text(PlacedRect(b->GetHwnd())), Text(RECT{53, 5, 195, 25}));

  // A removed child loses its window but keeps its state; added elsewhere it gets a new one.
  container.RemoveChild(b);
  EXPECT_EQ(b->GetHwnd(), nullptr);
  TestContainer other;
  ASSERT_NE(other.Create(nullptr), nullptr);
  other.AddChild(b);
  ASSERT_NE(b->GetHwnd(), nullptr);
  EXPECT_EQ(::GetParent(b->GetHwnd()), other.GetHwnd());
  // The column was set before the first window existed. It lives in the child and not in the
  // window, so it survives the change of container.
  EXPECT_EQ(b->GetColumn(), 1);
}

TEST(Container, EnableFocusNestingAndMnemonicsReachTheChildren)
{
  TestContainer container;
  auto *a = new TestControl(nullptr, 10, 10);
  auto *b = new TestControl(nullptr, 10, 10);
  b->SetRow(1);
  b->mnemonic = L'x';
  container.AddChild(a);
  container.AddChild(b);
  container.SetEnabled(false);
  EXPECT_FALSE(a->IsEnabled());
  EXPECT_FALSE(b->IsEnabled());
  container.SetEnabled(true);
  EXPECT_TRUE(b->IsEnabled());

  // The period goes down unchanged, while each child gets the level plus one: 2 becomes 3.
  container.PropagateNesting(4, 2);
  EXPECT_EQ(a->nestingPeriod, 4);
  EXPECT_EQ(a->nestingLevel, 3);
  // The container has no mnemonic of its own here; it answers true because b takes the key, and
  // false when no child does.
  EXPECT_TRUE(container.HandleMnemonic(L'x'));
  EXPECT_FALSE(container.HandleMnemonic(L'y'));

  EXPECT_EQ(container.SetFocus(), nullptr) << "no window yet: nothing takes the focus";
  ASSERT_NE(container.Create(nullptr), nullptr);
  a->SetEnabled(false);
  EXPECT_EQ(container.SetFocus(), b->GetHwnd()) << "the first item that can take the focus";
  // A focus child chosen explicitly replaces the search: although b could take the focus, the
  // container does not fall back to it.
  container.SetFocusChild(a);
  EXPECT_EQ(container.SetFocus(), nullptr) << "a disabled focus child takes nothing";
  // Removal must also clear the focus child. The test deletes a right after, and a pointer kept
  // here would then dangle.
  container.RemoveChild(a);
  EXPECT_EQ(container.GetFocusChild(), nullptr);
  delete a;
}

TEST(Container, LinkedColumnsLineUpAcrossContainers)
{
  TestContainer outer;
  auto *first = new TestContainer;
  auto *second = new TestContainer;
  second->SetRow(1);
  auto *label1 = new TestControl(nullptr, 30, 10);
  auto *value1 = new TestControl(nullptr, 50, 10);
  auto *label2 = new TestControl(nullptr, 70, 10);
  auto *value2 = new TestControl(nullptr, 20, 10);
  value1->SetColumn(1);
  value2->SetColumn(1);
  first->AddChild(label1);
  first->AddChild(value1);
  second->AddChild(label2);
  second->AddChild(value2);
  outer.AddChild(first);
  outer.AddChild(second);
  // The first container becomes the master whose column widths the second one follows.
  first->LinkColumns(second);
  EXPECT_EQ(second->GetColumnMaster(), first);
  ASSERT_NE(outer.Create(nullptr), nullptr);
  outer.PerformLayout();
  // The linked label column takes the wider of 30 and 70, so both values start at 70 + 8 = 78.
  // Without the link the first value would start at 38.
  EXPECT_EQ(PlacedRect(value1->GetHwnd()).left, 78);
  EXPECT_EQ(PlacedRect(value2->GetHwnd()).left, 78);

  // A dependent that goes away is forgotten by its master.
  outer.RemoveChild(second);
  second->Destroy();
  // This layout runs after the dependent was deleted, so the master must have dropped its pointer
  // by now.
  outer.PerformLayout();
  EXPECT_TRUE(first->GetLayout()->GetColumnDependents().empty());
  // And a master that goes away leaves no dangling record in its dependents.
  auto *third = new TestContainer;
  third->SetRow(1);
  outer.AddChild(third);
  first->LinkColumns(third);
  outer.RemoveChild(first);
  first->Destroy();
  EXPECT_EQ(third->GetColumnMaster(), nullptr);
}

// Before a window exists: a panel hidden first hides what it adopts afterwards; a panel never
// shown or hidden leaves its children as they are.
TEST(WindowlessPanel, ChildrenAdoptedLaterTakeThePanelsState)
{
  TestContainer host;
  auto *hidden = new CAurWindowlessPanel;
  hidden->SetVisible(false);
  auto *a = new TestControl(nullptr, 40, 10);
  a->SetVisible(true);
  hidden->AddChild(a);
  auto *untouched = new CAurWindowlessPanel;
  auto *b = new TestControl(nullptr, 40, 10);
  b->SetVisible(true);
  untouched->AddChild(b);
  host.AddChild(hidden);
  host.AddChild(untouched);
  // IsWindowVisible needs the ancestors to be visible as well, so with a hidden host both checks
  // below would read false.
  host.SetVisible(true);
  ASSERT_NE(host.Create(nullptr), nullptr);
  EXPECT_FALSE(IsWindowVisible(a->GetHwnd()));
  EXPECT_TRUE(IsWindowVisible(b->GetHwnd()));
  EXPECT_TRUE(aur::testing::PumpUntilIdle());
}

TEST(WindowlessPanel, PlacesChildrenInTheHostWindow)
{
  TestContainer host;
  // Takes away the gap between the host's columns, so the panel starts right at 30. The panel's
  // own gap of 8 is a separate setting and stays.
  host.SetPaddingSize(0);
  auto *panel = new CAurWindowlessPanel;
  panel->SetColumn(1);
  auto *left = new TestControl(nullptr, 30, 20);
  auto *a = new TestControl(nullptr, 40, 10);
  auto *b = new TestControl(nullptr, 40, 10);
  b->SetRow(1);
  panel->SetMargin(2);
  panel->AddChild(a);
  panel->AddChild(b);
  host.AddChild(left);
  host.AddChild(panel);
  EXPECT_EQ(panel->GetHwnd(), nullptr);
  ASSERT_NE(host.Create(nullptr), nullptr);
  // The panel answers with its host's window, which is why its children become direct children of
  // the host and are placed in host coordinates.
  EXPECT_EQ(panel->GetHwnd(), host.GetHwnd());
  EXPECT_EQ(::GetParent(a->GetHwnd()), host.GetHwnd());
  host.PerformLayout();
  // The panel is 40 plus two margins of 2 wide, so it runs from 30 to 74. Its height is 2 + 10 + 8
  // + 10 + 2 = 32. The children start at x = 30 + 2 = 32, and the second at y = 2 + 10 + 8 = 20.
  EXPECT_EQ(Text(panel->GetBounds()), Text(RECT{30, 0, 74, 32}));
  EXPECT_EQ(Text(PlacedRect(a->GetHwnd())), Text(RECT{32, 2, 72, 12}));
  EXPECT_EQ(Text(PlacedRect(b->GetHwnd())), Text(RECT{32, 20, 72, 30}));

  // Hiding the panel hides every child; showing it shows them all again.
  b->SetVisible(false);
  panel->SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(a->GetHwnd()));
  EXPECT_TRUE(IsWindowVisible(host.GetHwnd()));
  panel->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(a->GetHwnd()));
  EXPECT_TRUE(IsWindowVisible(b->GetHwnd()));

  // Children adopted later take the panel's state, appended or inserted, before or after the
  // host's window exists.
  panel->SetVisible(false);
  auto *appended = new TestControl(nullptr, 40, 10);
  appended->SetVisible(true);
  panel->AddChild(appended);
  auto *inserted = new TestControl(nullptr, 40, 10);
  inserted->SetVisible(true);
  panel->InsertChild(0, inserted);
  // The child was set visible before it was adopted, so the panel changes both the child's own
  // flag and its window.
  EXPECT_FALSE(appended->IsVisible());
  EXPECT_FALSE(IsWindowVisible(appended->GetHwnd()));
  EXPECT_FALSE(IsWindowVisible(inserted->GetHwnd()));
  panel->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(appended->GetHwnd()));
  EXPECT_TRUE(IsWindowVisible(inserted->GetHwnd()));
  panel->RemoveChild(appended);
  panel->RemoveChild(inserted);
  // After RemoveChild these two belong to the test again; deleting them while still adopted would
  // leave the panel with dead pointers.
  delete appended;
  delete inserted;

  // Destroying and disabling the panel's "window" only reaches its children, never the host.
  panel->SetEnabled(false);
  // GetHwnd returns the host's handle, so passing it to the system here would disable the host,
  // and DestroyWindow below would destroy it.
  EXPECT_TRUE(IsWindowEnabled(host.GetHwnd()));
  EXPECT_FALSE(IsWindowEnabled(a->GetHwnd()));
  panel->DestroyWindow();
  EXPECT_TRUE(IsWindow(host.GetHwnd()));
  EXPECT_EQ(a->GetHwnd(), nullptr);
  // Creating again hands back the host's window and builds the children's windows anew; the panel
  // kept its children while they had none.
  EXPECT_EQ(panel->Create(host.GetHwnd()), host.GetHwnd());
  EXPECT_NE(a->GetHwnd(), nullptr);
  EXPECT_TRUE(aur::testing::PumpUntilIdle());
}

} // namespace
