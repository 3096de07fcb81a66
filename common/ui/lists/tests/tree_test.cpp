/*
 * Drives a CAurTree through its public methods and through window messages, then compares what its
 * events reported with the state and pixels the tree ends up with. Tests built on TreeFixture
 * share a tree placed in a host window: they add items, subscribe a recording object to an event,
 * provoke that event and look at both sides. The recording objects also answer, by writing a
 * result, flag, text or drag object back into the event arguments, so one handler can observe and
 * steer the control. The two tests of the style properties make their own tree because they need
 * to reach it before it is added to a host.
 */
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "tests/support/gdi_canvas.h"
#include "ui/controls/tests/host.h"
#include "ui/lists/tests/trees_test_support.h"
#include "ui/lists/tree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui_controls_test::Host;

// A tree with window in a shown host, and the record of what its events saw.
struct TreeFixture : ::testing::Test
{
  void SetUp() override
  {
    host = std::make_unique<Host>(300, 240);
    // Nothing here deletes the tree. It is handed to the host, and the raw pointer is meant for
    // use only while the host lives.
    tree = new CAurTree;
    host->Add(tree, 0, 0, 300, 240);
    // The window is checked after the tree joins the host, not after construction. A failed
    // assertion here keeps the test body from running with a tree that has no window.
    ASSERT_TRUE(::IsWindow(tree->GetHwnd()));
  }
  void TearDown() override { host.reset(); }

  // Siblings are appended, so they stand in the order of the calls. The tests on expand order and
  // search order depend on that.
  HTREEITEM Add(const wchar_t *text, HTREEITEM parent = TVI_ROOT, LPARAM data = 0)
  {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The field is not const because the same structure also serves for reading text back. An
    // insert only reads the string and keeps its own copy, so a temporary string will do.
    insert.item.pszText = const_cast<wchar_t *>(text);
    insert.item.lParam = data;
    return tree->InsertItem(&insert);
  }

  std::unique_ptr<Host> host;
  CAurTree *tree = nullptr;
};

// Handlers for several kinds of event, with answers set up before the event is raised. The
// handlers append to the same items vector, so a test that must tell two events apart uses one
// recorder for each.
struct Recorder
{
  std::vector<HTREEITEM> items;
  std::vector<LPARAM> params;
  bool handle = false;
  // The meaning of a nonzero answer depends on the event: 1 keeps the text when a label edit ends,
  // but refuses the edit when it begins.
  LRESULT result = 0;
  bool accept = false;
  int generic = 0;

  // The arguments arrive as const, yet the result can be assigned: it is the handler's way of
  // answering the control.
  void OnTree(const CTreeEventArgs &args)
  {
    items.push_back(args.item);
    params.push_back(args.param);
    args.result = result;
  }
  void OnNotify(const CTreeNotifyArgs &args)
  {
    items.push_back(args.notify->itemNew.hItem);
    args.handled = handle;
  }
  void OnDrop(const CTreeDropArgs &args)
  {
    items.push_back(args.item);
    args.accept = accept;
  }
  // The text is 43 characters long, and its ending differs from the rest so that a cut is easy to
  // see.
  void OnTip(const CTreeInfoTipArgs &args) { args.text = std::wstring(40, L'x') + L"END"; }
  void OnGeneric(const CWin32PosArgs &) { ++generic; }
};

TEST(TreeProperties, DefaultsKeysAndSchemaFollowTheStyleBits)
{
  CAurTree tree;
  int value = -1;
  struct Case
  {
    int key;
    int expected;
  };
  // Pairs of a property key and the value it must have on a new tree that was never added to a
  // host.
  for (const Case &c : {Case{33, 0}, Case{44, 1}, Case{45, 1}, Case{55, 0}, Case{61, 1}, Case{77, 1},
                        Case{80, 0}, Case{102, 1}}) {
    ASSERT_TRUE(tree.GetIntProperty(c.key, &value));
    EXPECT_EQ(value, c.expected) << c.key;
  }
  EXPECT_TRUE(tree.HasClientEdge());
  EXPECT_TRUE(tree.IsTabStop());
  EXPECT_TRUE(tree.IsDoubleBuffered());
  EXPECT_EQ(tree.GetPreferredWidth(), 150);
  EXPECT_EQ(tree.GetPreferredHeight(), 200);
  std::vector<std::pair<int, char>> schema;
  tree.GetPropertySchema(schema);
  // Without this check a shorter schema would make the unsigned size() - 8 below wrap around to a
  // huge index.
  ASSERT_GE(schema.size(), 8u);
  std::vector<int> tail;
  for (size_t i = schema.size() - 8; i < schema.size(); ++i) {
    tail.push_back(schema[i].first);
    EXPECT_EQ(schema[i].second, 'b');
  }
  // Only the last eight entries are pinned, in this order. Entries may be added in front of them,
  // but one appended at the end shifts the group and fails here.
  EXPECT_EQ(tail, (std::vector<int>{44, 45, 61, 77, 80, 102, 33, 55}));
}

TEST(TreeProperties, StyleKeysApplyBeforeAndAfterCreation)
{
  Host host;
  auto *tree = new CAurTree;
  // Values set while there is no window must be remembered and used when the host creates it. Both
  // calls go against the defaults, 61 being on and 80 off, and the 7 shows that a nonzero value
  // other than 1 also counts as on.
  ASSERT_TRUE(tree->SetIntProperty(61, 0));
  ASSERT_TRUE(tree->SetIntProperty(80, 7));
  host.Add(tree, 0, 0, 200, 150);
  LONG style = ::GetWindowLongW(tree->GetHwnd(), GWL_STYLE);
  EXPECT_FALSE(style & TVS_LINESATROOT);
  EXPECT_TRUE(style & TVS_SINGLEEXPAND);
  wchar_t name[64] = {};
  ::GetClassNameW(tree->GetHwnd(), name, 64);
  EXPECT_STREQ(name, L"AurTreeView");
  // Now the window exists, so a change has to reach its live style, which is why the style is read
  // again below.
  tree->SetIntProperty(61, 1);
  tree->SetIntProperty(102, 0);
  style = ::GetWindowLongW(tree->GetHwnd(), GWL_STYLE);
  EXPECT_TRUE(style & TVS_LINESATROOT);
  EXPECT_FALSE(style & TVS_TRACKSELECT);
  int value = 0;
  tree->GetIntProperty(61, &value);
  EXPECT_EQ(value, 1);
}

TEST_F(TreeFixture, ExpandingCanBeStoppedAndExpandAllOpensChildrenFirst)
{
  // The shape is root with children a and b, then a1 under a, a1x under a1 and b1 under b. The
  // leaves a1x and b1 have nothing to open.
  HTREEITEM root = Add(L"root");
  HTREEITEM a = Add(L"a", root);
  HTREEITEM a1 = Add(L"a1", a);
  Add(L"a1x", a1);
  HTREEITEM b = Add(L"b", root);
  Add(L"b1", b);
  Recorder expanding, expanded;
  tree->ItemExpandingEvent.Add(aur::MakeEventHandler(&expanding, &Recorder::OnNotify));
  tree->ItemExpandedEvent.Add(aur::MakeEventHandler(&expanded, &Recorder::OnNotify));

  // The refused attempt comes first because a native tree view stops sending these notifications
  // for an item once it has been expanded. A refusal leaves root closed and raises no expanded
  // event.
  expanding.handle = true;
  tree->Expand(root, TVE_EXPAND);
  EXPECT_FALSE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_TRUE(expanded.items.empty());

  expanding.handle = false;
  expanding.items.clear();
  tree->ExpandAll(root);
  // An item is reported after its descendants: a1 before a, then b, and root last.
  EXPECT_EQ(expanded.items, (std::vector<HTREEITEM>{a1, a, b, root}));
  for (HTREEITEM item : {root, a, a1, b})
    EXPECT_TRUE(tree->GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(TreeFixture, FindsItemsByDataDepthFirstAndReadsLongLabelsWhole)
{
  HTREEITEM first = Add(L"first", TVI_ROOT, 1);
  HTREEITEM child = Add(L"child", first, 7);
  HTREEITEM second = Add(L"second", TVI_ROOT, 7);
  // The value 7 is stored twice. Going into children, the search meets child under first before it
  // gets to second; without children it passes from first straight to second.
  EXPECT_EQ(tree->FindItemByData(7, nullptr, true), child);
  EXPECT_EQ(tree->FindItemByData(7, nullptr, false), second);
  // The search runs forward from the given item, so starting at second it does not come back to
  // first, which holds the 1.
  EXPECT_EQ(tree->FindItemByData(1, second, true), nullptr);
  EXPECT_EQ(tree->FindItemByData(99, nullptr, true), nullptr);
  EXPECT_EQ(tree->GetItemData(child), 7);

  // With the closing mark added below, the label has 301 characters, and the mark shows whether
  // the end was lost.
  const std::wstring label(300, L'q');
  HTREEITEM long_ = Add((label + L"!").c_str());
  // Reading twice shows that a long label comes back whole on a repeated read too.
  for (int round = 0; round < 2; ++round) {
    tstring text;
    ASSERT_TRUE(tree->GetItemText(long_, text));
    EXPECT_EQ(text, label + L"!");
  }
  // A short label read after the long one must not carry any of the longer text.
  tstring text;
  ASSERT_TRUE(tree->GetItemText(first, text));
  EXPECT_EQ(text, L"first");
}

TEST_F(TreeFixture, LabelEditsAreDroppedUnlessAHandlerKeepsThem)
{
  HTREEITEM item = Add(L"before");
  // Runs one whole label edit: open the editor, replace its text, end the edit. The FALSE sent
  // with the end message means the edit is not cancelled, so whether the text stays is up to the
  // handlers. It returns false if no editor opened.
  auto edit = [&](const wchar_t *text) {
    HWND editor = reinterpret_cast<HWND>(
        ::SendMessageW(tree->GetHwnd(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
    if (!editor)
      return false;
    // The checks in here are EXPECT because ASSERT returns without a value, which does not compile
    // in a lambda that returns bool.
    EXPECT_TRUE(tree->IsEditingLabel());
    // The editor must ask for all keys, or a dialog's keyboard handling could take Enter and
    // Escape before they reach it.
    EXPECT_EQ(::SendMessageW(editor, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
    ::SetWindowTextW(editor, text);
    ::SendMessageW(tree->GetHwnd(), TVM_ENDEDITLABELNOW, FALSE, 0);
    EXPECT_FALSE(tree->IsEditingLabel());
    return true;
  };
  tstring text;
  ASSERT_TRUE(edit(L"dropped"));
  tree->GetItemText(item, text);
  EXPECT_EQ(text, L"before");

  Recorder ending;
  ending.result = 1;
  tree->EndLabelEditEvent.Add(aur::MakeEventHandler(&ending, &Recorder::OnTree));
  ASSERT_TRUE(edit(L"kept"));
  tree->GetItemText(item, text);
  EXPECT_EQ(text, L"kept");
  ASSERT_EQ(ending.items.size(), 1u);
  EXPECT_EQ(ending.items[0], item);

  Recorder beginning;
  beginning.result = 1;
  tree->BeginLabelEditEvent.Add(aur::MakeEventHandler(&beginning, &Recorder::OnTree));
  // The begin handler answers 1, so the control opens no editor and the lambda leaves before it
  // sets any text.
  EXPECT_FALSE(edit(L"vetoed"));
  EXPECT_FALSE(tree->IsEditingLabel());
  EXPECT_EQ(beginning.items.size(), 1u);
}

TEST_F(TreeFixture, ContextMenuSelectsTheItemAndReachesTheGenericEventOnlyWithAHandler)
{
  HTREEITEM first = Add(L"first");
  HTREEITEM second = Add(L"second");
  Recorder menu;
  tree->ContextMenuEvent.Add(aur::MakeEventHandler(&menu, &Recorder::OnGeneric));
  RECT rect{};
  tree->GetItemRect(second, &rect, TRUE);
  // A point just inside the label at half its height. The item rectangle is in client coordinates
  // while the context menu message carries screen coordinates, hence the conversion that follows.
  POINT screen{rect.left + 2, (rect.top + rect.bottom) / 2};
  ::ClientToScreen(tree->GetHwnd(), &screen);
  ::SendMessageW(tree->GetHwnd(), WM_CONTEXTMENU, 0, MAKELPARAM(screen.x, screen.y));
  // With only the generic handler attached, the message does not raise the generic event.
  EXPECT_EQ(menu.generic, 0);

  tree->TreeContextMenuEvent.Add(aur::MakeEventHandler(&menu, &Recorder::OnTree));
  ::SendMessageW(tree->GetHwnd(), WM_CONTEXTMENU, 0, MAKELPARAM(screen.x, screen.y));
  // The second message raises both events once. The item under the point is selected, and the
  // parameter holds the packed screen position.
  ASSERT_EQ(menu.items.size(), 1u);
  EXPECT_EQ(menu.items[0], second);
  EXPECT_EQ(tree->GetSelectedItem(), second);
  EXPECT_EQ(menu.params[0], MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(menu.generic, 1);

  // The menu key with nothing selected: no item, the client origin on the screen.
  tree->SelectItem(nullptr);
  ::SendMessageW(tree->GetHwnd(), WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
  POINT origin{0, 0};
  ::ClientToScreen(tree->GetHwnd(), &origin);
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[1], nullptr);
  EXPECT_EQ(menu.params[1], MAKELPARAM(origin.x, origin.y));

  // A right click while nothing is selected selects the item under the cursor first.
  tree->GetItemRect(first, &rect, TRUE);
  ::SendMessageW(tree->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(rect.left + 2, rect.top + 2));
  EXPECT_EQ(tree->GetSelectedItem(), first);
}

TEST_F(TreeFixture, CheckChangedOnlyForTheStateImage)
{
  HTREEITEM item = Add(L"item");
  Recorder checks;
  tree->CheckChangedEvent.Add(aur::MakeEventHandler(&checks, &Recorder::OnTree));
  // Bold and selection are item state changes as well, and must not be taken for a check change.
  tree->SetItemState(item, TVIS_BOLD, TVIS_BOLD);
  tree->SelectItem(item);
  EXPECT_TRUE(checks.items.empty());
  // The image index sits in bits 12 to 15 of the state, so index 2 becomes 0x2000. The mask limits
  // the change to those bits.
  tree->SetItemState(item, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
  ASSERT_EQ(checks.items.size(), 1u);
  EXPECT_EQ(checks.items[0], item);
}

TEST_F(TreeFixture, InfoTipTextIsCutToTheBuffer)
{
  HTREEITEM item = Add(L"item");
  Recorder tips;
  tree->GetInfoTipEvent.Add(aur::MakeEventHandler(&tips, &Recorder::OnTip));
  // Two characters longer than the size announced below, so a write past the limit lands on a
  // filler character that can be checked.
  wchar_t buffer[10];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // A hand-made notification goes to the panel, the tree's parent, so it takes the route of a real
  // one without a mouse hovering.
  NMTVGETINFOTIPW tip{};
  tip.hdr.hwndFrom = tree->GetHwnd();
  tip.hdr.idFrom = ::GetDlgCtrlID(tree->GetHwnd());
  tip.hdr.code = TVN_GETINFOTIPW;
  tip.pszText = buffer;
  tip.cchTextMax = 8;
  tip.hItem = item;
  ::SendMessageW(host->panel->GetHwnd(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
  // The limit of 8 includes the terminator: seven characters fit, the zero goes to index 7, and
  // index 8 keeps its filler.
  EXPECT_EQ(std::wstring(buffer), L"xxxxxxx");
  EXPECT_EQ(buffer[8], L'#');
}

TEST_F(TreeFixture, DropTargetHighlightsAcceptedItemsAndDropsBelowTheLastWithoutItem)
{
  HTREEITEM first = Add(L"first");
  HTREEITEM second = Add(L"second");
  Recorder over, drop;
  over.accept = true;
  tree->DragOverEvent.Add(aur::MakeEventHandler(&over, &Recorder::OnDrop));
  tree->DropEvent.Add(aur::MakeEventHandler(&drop, &Recorder::OnDrop));
  CAurDragDrop drag(nullptr);
  // This only sets the position held by the drag object. The tree notices it at the next
  // OnDragEnter or OnDragOver call.
  auto moveTo = [&](POINT client) {
    POINT screen = client;
    ::ClientToScreen(tree->GetHwnd(), &screen);
    drag.Start(screen);
  };
  RECT rect{};
  tree->GetItemRect(first, &rect, TRUE);
  moveTo(POINT{rect.left + 2, rect.top + 2});
  tree->OnDragEnter(&drag);
  EXPECT_EQ(tree->GetDropHighlightItem(), first);
  EXPECT_TRUE(tree->GetItemState(first, TVIS_DROPHILITED));
  // Moving within the item asks nothing again.
  moveTo(POINT{rect.left + 4, rect.top + 3});
  tree->OnDragOver(&drag);
  // The count is still 1 because the pointer stayed on the item it entered, and the earlier answer
  // holds.
  EXPECT_EQ(over.items.size(), 1u);

  tree->GetItemRect(second, &rect, TRUE);
  moveTo(POINT{rect.left + 2, rect.top + 2});
  tree->OnDragOver(&drag);
  EXPECT_EQ(tree->GetDropHighlightItem(), second);
  // The highlight moves and does not add up: the item left behind must lose it.
  EXPECT_FALSE(tree->GetItemState(first, TVIS_DROPHILITED));

  // Below the last item nothing is highlighted, and the drop names no item.
  moveTo(POINT{rect.left + 2, rect.bottom + 60});
  tree->OnDragOver(&drag);
  EXPECT_EQ(tree->GetDropHighlightItem(), nullptr);
  tree->OnDrop(&drag);
  ASSERT_EQ(drop.items.size(), 1u);
  EXPECT_EQ(drop.items[0], nullptr);
  EXPECT_FALSE(tree->GetItemState(second, TVIS_DROPHILITED));
}

struct KeyCounter
{
  std::vector<uint32_t> keys;
  // For key events value1 is the virtual key code.
  void OnKey(const CWin32Args &args) { keys.push_back(args.value1); }
};

TEST_F(TreeFixture, KeysAndButtonClicksExpandAndCollapseThroughTheControl)
{
  HTREEITEM root = Add(L"root");
  HTREEITEM child = Add(L"child", root);
  Add(L"grandchild", child);
  // The sequence below depends on this start: root selected and still collapsed.
  tree->SelectItem(root);
  ::SetFocus(tree->GetHwnd());
  KeyCounter keys;
  tree->KeyDownEvent.Add(aur::MakeEventHandler(&keys, &KeyCounter::OnKey));
  // The message is sent, not posted, so its effect can be checked as soon as the call returns. The
  // 1 is the repeat count.
  auto key = [&](UINT vk) { ::SendMessageW(tree->GetHwnd(), WM_KEYDOWN, vk, 1); };
  key(VK_RIGHT);
  EXPECT_TRUE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  key(VK_RIGHT); // on an expanded item: to its first child
  EXPECT_EQ(tree->GetSelectedItem(), child);
  key(VK_LEFT); // on a collapsed item: to its parent
  EXPECT_EQ(tree->GetSelectedItem(), root);
  key(VK_LEFT);
  EXPECT_FALSE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  // The event also reports the keys that merely moved the selection.
  EXPECT_EQ(keys.keys, (std::vector<uint32_t>{VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT}));

  // A click on the button toggles the item.
  RECT text{};
  tree->GetItemRect(root, &text, TRUE);
  // The button's place depends on indent and metrics, so it is searched for: start one pixel left
  // of the label and step left until the hit test reports the button.
  POINT button{text.left - 1, (text.top + text.bottom) / 2};
  UINT flags = 0;
  for (; button.x > 0; --button.x) {
    tree->HitTest(button, &flags);
    if (flags & TVHT_ONITEMBUTTON)
      break;
  }
  // The loop also ends at the left edge without a hit, so the flag has to be checked before
  // clicking.
  ASSERT_TRUE(flags & TVHT_ONITEMBUTTON);
  aur::testing::Click(tree->GetHwnd(), button);
  aur::testing::PumpUntilIdle();
  EXPECT_TRUE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  aur::testing::Click(tree->GetHwnd(), button);
  aur::testing::PumpUntilIdle();
  EXPECT_FALSE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
}

struct DragSupplier
{
  bool supply = false;
  std::vector<HTREEITEM> items;
  void On(const CTreeBeginDragArgs &args)
  {
    // The item is recorded before the choice, so calls that supply nothing are counted too.
    items.push_back(args.item);
    // No pointer is kept here. The test gets at the object through the tree's GetHeldDrag.
    if (supply)
      args.drag = new CAurDragDrop(nullptr);
  }
};

TEST_F(TreeFixture, DraggingStartsOnlyWithADragObjectFromAHandler)
{
  HTREEITEM item = Add(L"dragged");
  DragSupplier supplier;
  tree->BeginDragEvent.Add(aur::MakeEventHandler(&supplier, &DragSupplier::On));
  NMTREEVIEWW begin{};
  begin.hdr.hwndFrom = tree->GetHwnd();
  begin.hdr.idFrom = ::GetDlgCtrlID(tree->GetHwnd());
  begin.hdr.code = TVN_BEGINDRAGW;
  begin.itemNew.hItem = item;
  // This point is in client coordinates, while the drag object reports screen coordinates, so the
  // expected position is converted below.
  begin.ptDrag = POINT{10, 5};
  auto notify = [&] {
    ::SendMessageW(host->panel->GetHwnd(), WM_NOTIFY, begin.hdr.idFrom, reinterpret_cast<LPARAM>(&begin));
  };
  notify();
  EXPECT_EQ(tree->GetHeldDrag(), nullptr);
  // Without a drag object the tree must not hold the mouse capture either.
  EXPECT_NE(::GetCapture(), tree->GetHwnd());

  supplier.supply = true;
  notify();
  ASSERT_NE(tree->GetHeldDrag(), nullptr);
  // Both states are accepted: the drag may still be waiting to start or may already be under way.
  EXPECT_TRUE(tree->GetHeldDrag()->IsArmed() || tree->GetHeldDrag()->IsDragging());
  EXPECT_EQ(::GetCapture(), tree->GetHwnd());
  POINT start{10, 5};
  ::ClientToScreen(tree->GetHwnd(), &start);
  EXPECT_EQ(tree->GetHeldDrag()->GetPosition().x, start.x);
  // The handler is asked both times, so coming back empty-handed once does not stop later drags.
  EXPECT_EQ(supplier.items, (std::vector<HTREEITEM>{item, item}));
  // The held drag and the mouse capture outlive the notification, so both are ended before the
  // host goes away.
  tree->CancelDrag();
  ::ReleaseCapture();
}

TEST_F(TreeFixture, DragImageIsTheShadedRowWithTheLabel)
{
  HTREEITEM item = Add(L"Image of a row");
  EXPECT_EQ(tree->CreateDragImage(nullptr), nullptr);
  RECT row{};
  // FALSE asks for the whole row and not just the label, since the image is as wide as the row.
  ASSERT_TRUE(tree->GetItemRect(item, &row, FALSE));
  HIMAGELIST image = tree->CreateDragImage(item);
  ASSERT_NE(image, nullptr);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(image, &cx, &cy);
  EXPECT_EQ(cx, row.right - row.left);
  // The image is two pixels taller than the row: a row of 16 gives an image of 18.
  EXPECT_EQ(cy, row.bottom - row.top + 2);
  aur::test::Canvas canvas(cx, cy, RGB(255, 0, 255));
  ImageList_Draw(image, 0, canvas.dc(), 0, 0, ILD_NORMAL);
  // Light at the top, dark at the bottom, framed, with dark label text on it.
  const COLORREF top = canvas.At(cx / 2, 2), bottom = canvas.At(cx / 2, cy - 3);
  EXPECT_GT(GetRValue(top) + GetGValue(top) + GetBValue(top),
            GetRValue(bottom) + GetGValue(bottom) + GetBValue(bottom));
  EXPECT_NE(canvas.At(0, cy / 2), canvas.At(cx / 2, 2));
  // Counts pixels of the left half, inside the border, whose red and green are both below 60. Such
  // dark pixels stand for the label's strokes.
  int dark = 0;
  for (int x = 2; x < cx / 2; ++x)
    for (int y = 1; y < cy - 1; ++y)
      dark += GetRValue(canvas.At(x, y)) < 60 && GetGValue(canvas.At(x, y)) < 60;
  EXPECT_GT(dark, 10);
  // The caller owns the image list that CreateDragImage returns.
  ImageList_Destroy(image);
}

TEST_F(TreeFixture, ImagesGoToOneListHandedToTheControl)
{
  // There is no list of its own until the first image is added.
  EXPECT_EQ(tree->GetOwnImageList(), nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = 16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP colour = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // One bitmap serves as both mask and colour. The icon gets its own copies, so the bitmap can be
  // deleted straight after.
  ICONINFO parts{TRUE, 0, 0, colour, colour};
  HICON icon = ::CreateIconIndirect(&parts);
  ::DeleteObject(colour);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(tree->AddIcon(icon), 0);
  HBITMAP bitmap = ::CreateBitmap(32, 16, 1, 32, nullptr);
  EXPECT_EQ(tree->AddBitmap(bitmap), 1); // 32 pixels wide: two images
  EXPECT_TRUE(tree->AddOverlayIcon(icon, 1));
  HIMAGELIST list = tree->GetOwnImageList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(tree->GetImageList(TVSIL_NORMAL), list);
  // One icon, two images from the wide bitmap and one overlay icon make four, all in the same
  // list.
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  HTREEITEM item = Add(L"overlaid");
  // Overlay 1 is stored in bits 8 to 11 of the item state, so 0x100 is expected when it is read
  // back.
  tree->SetItemOverlay(item, 1);
  EXPECT_EQ(tree->CTreeViewCtrlT::GetItemState(item, TVIS_OVERLAYMASK),
            static_cast<UINT>(INDEXTOOVERLAYMASK(1)));
  ::DeleteObject(bitmap);
  ::DestroyIcon(icon);
}

struct DrawAndSelect
{
  int draws = 0;
  LRESULT veto = 0;
  void OnDraw(const CTreeEventArgs &args)
  {
    ++draws;
    // During custom draw the parameter is a pointer to the draw structure, and changing its text
    // colour there affects the item about to be drawn.
    auto *draw = reinterpret_cast<NMTVCUSTOMDRAW *>(args.param);
    if (draw && draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
      draw->clrText = RGB(255, 0, 0);
  }
  void OnChanging(const CTreeEventArgs &args) { args.result = veto; }
};

TEST_F(TreeFixture, CustomDrawHandlersColourItemsAndSelectionChangesCanBeRefused)
{
  HTREEITEM first = Add(L"WWWW first");
  HTREEITEM second = Add(L"WWWW second");
  DrawAndSelect handlers;
  tree->CustomDrawEvent.Add(aur::MakeEventHandler(&handlers, &DrawAndSelect::OnDraw));
  auto shown = trees_test::Shown(tree->GetHwnd());
  // The handler counts every call, so 2 also shows that no other drawing stage reached it during
  // the full repaint.
  EXPECT_EQ(handlers.draws, 2); // one item pre-paint per row
  RECT text{};
  tree->GetItemRect(second, &text, TRUE);
  // The colour must match exactly, and the search gives -1 if no pixel in the label has it.
  EXPECT_GE(trees_test::FirstColumnOf(*shown, RGB(255, 0, 0), text.left, text.right, text.top, text.bottom),
            0);

  tree->SelectionChangingEvent.Add(aur::MakeEventHandler(&handlers, &DrawAndSelect::OnChanging));
  // With the veto still 0 this change goes through, so the refusal below can only come from the
  // answer.
  tree->SelectItem(first);
  EXPECT_EQ(tree->GetSelectedItem(), first);
  handlers.veto = 1;
  tree->SelectItem(second);
  EXPECT_EQ(tree->GetSelectedItem(), first);
}

TEST_F(TreeFixture, DoubleBufferedPaintingShowsWhatPrintingDraws)
{
  HTREEITEM root = Add(L"Painted root");
  Add(L"child one", root);
  Add(L"child two", root);
  tree->Expand(root, TVE_EXPAND);
  tree->SelectItem(root);
  // Pending messages are handled first so that both captures show the same settled state.
  aur::testing::PumpUntilIdle();
  auto printed = trees_test::Printed(tree->GetHwnd());
  auto shown = trees_test::Shown(tree->GetHwnd());
  // Two blank pictures would also be equal, so pixels that are not white are counted as well.
  int differing = 0, ink = 0;
  for (int y = 0; y < printed->height(); ++y)
    for (int x = 0; x < printed->width(); ++x) {
      // Raw values are compared, so a single differing pixel fails the test.
      differing += printed->Raw(x, y) != shown->Raw(x, y);
      ink += printed->At(x, y) != RGB(255, 255, 255);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(ink, 100); // lines, buttons, labels and the selection were drawn
  // The reply 1 tells Windows that the background is dealt with, so it is not erased separately
  // before the buffered paint, which would flicker.
  EXPECT_EQ(::SendMessageW(tree->GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(printed->dc()), 0), 1);
}

} // namespace
