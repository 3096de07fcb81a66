// The tree view through real keys and clicks: expansion and its refusals, selection and the
// order of its notifications, the key table, hit tests, label editing, custom draw, printing,
// a tree of 100,000 items, and bad handles and buffers answered as Windows answers them.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <atlctrls.h>
#include <commctrl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using aur::testing::PumpUntilIdle;

// One notification as the parent saw it. Fields that a code does not use stay null, zero or empty,
// and the handles are kept for comparison alone: their items may be gone by the time a test looks.
struct Note
{
  UINT code;
  HTREEITEM item;    // itemNew (or the item of the notification)
  HTREEITEM oldItem; // itemOld
  // The TVE_ or TVC_ cause for tree notifications, but the draw stage for NM_CUSTOMDRAW.
  UINT action;
  std::wstring text; // label-edit text; "<null>" when cancelled
};

// The parent window: records the tree's notifications and lets a test answer them.
class TreeParent
{
public:
  // Passes this as the creation parameter, from which Proc finds the object again. The window is
  // brought to the foreground because the tests type real keys.
  TreeParent()
  {
    m_hwnd = aur::test::MakeParentWindow(L"TreeTestParent", Proc, L"Tree", WS_OVERLAPPEDWINDOW,
                                         {40, 40, 360, 300}, this);
    SetForegroundWindow(m_hwnd);
    PumpUntilIdle();
  }
  // Runs while notes and answer still exist, so notifications sent by a tree that goes down with
  // the window have somewhere to go.
  ~TreeParent() { DestroyWindow(m_hwnd); }
  // The window keeps a raw pointer to this object, so a copy would not be the one that Proc writes
  // to.
  TreeParent(const TreeParent &) = delete;
  TreeParent &operator=(const TreeParent &) = delete;

  HWND hwnd() const { return m_hwnd; }
  // The id is 100 for every tree made here, and a second tree in one parent shares notes and
  // answer with the first.
  HWND MakeTree(DWORD style, RECT r = {5, 5, 205, 185})
  {
    return aur::test::AddChildControl(m_hwnd, WC_TREEVIEWW, L"", WS_TABSTOP | style, r, 100);
  }

  std::vector<Note> notes;
  // Its result becomes the answer to WM_NOTIFY. Left empty, the parent answers 0, which lets
  // selections, expansions and label edits begin but turns an edited label down.
  std::function<LRESULT(NMHDR *)> answer;

  // Keeps arrival order and repeats and drops codes that were not asked for, so a test can compare
  // a sequence without minding paints or other traffic between.
  std::vector<UINT> Codes(std::initializer_list<UINT> wanted) const
  {
    std::vector<UINT> out;
    for (const Note &n : notes)
      for (UINT w : wanted)
        if (n.code == w)
          out.push_back(n.code);
    return out;
  }

  // The last notification with this code.
  Note Last(UINT code) const
  {
    for (auto n = notes.rbegin(); n != notes.rend(); ++n)
      if (n->code == code)
        return *n;
    // Marks the test as failed but does not stop it; the caller goes on with an empty Note.
    ADD_FAILURE() << "no notification " << static_cast<int>(code);
    return {};
  }

private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    // Messages that arrive before this one find no pointer, hence the checks of self below.
    // WM_NCCREATE itself goes on to DefWindowProcW, whose TRUE lets the creation continue.
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(
          hwnd, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<TreeParent *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_NOTIFY) {
      auto *hdr = reinterpret_cast<NMHDR *>(lParam);
      Note note{hdr->code, nullptr, nullptr, 0, {}};
      switch (hdr->code) {
      case TVN_SELCHANGINGW:
      case TVN_SELCHANGEDW:
      case TVN_ITEMEXPANDINGW:
      case TVN_ITEMEXPANDEDW:
      case TVN_DELETEITEMW:
      case TVN_BEGINDRAGW: {
        // For TVN_DELETEITEMW the item is in itemOld, so tests about deletion read oldItem.
        auto *nm = reinterpret_cast<NMTREEVIEWW *>(lParam);
        note.item = nm->itemNew.hItem;
        note.oldItem = nm->itemOld.hItem;
        note.action = nm->action;
        break;
      }
      case TVN_BEGINLABELEDITW:
      case TVN_ENDLABELEDITW: {
        auto *info = reinterpret_cast<NMTVDISPINFOW *>(lParam);
        note.item = info->item.hItem;
        // A cancelled edit arrives with a null text, from which no std::wstring may be built; the
        // marker also tells it apart from an empty label.
        note.text = info->item.pszText ? info->item.pszText : L"<null>";
        break;
      }
      case NM_CUSTOMDRAW:
        note.action = reinterpret_cast<NMCUSTOMDRAW *>(lParam)->dwDrawStage;
        break;
      default:
        break;
      }
      // The tree asks for callback texts and images whenever it needs them, in numbers a test
      // cannot predict, so these are answered but not recorded.
      if (hdr->code != TVN_GETDISPINFOW)
        self->notes.push_back(note);
      // After the recording, so notifications that the answer itself provokes come later in notes
      // than the one that caused them.
      return self->answer ? self->answer(hdr) : 0;
    }
    // Recorded under the message's own number, which no notification code uses.
    if (self && message == WM_CONTEXTMENU) {
      self->notes.push_back({WM_CONTEXTMENU, nullptr, nullptr, 0, {}});
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND m_hwnd{nullptr};
};

// Appends the item under its parent, so siblings stand in the order of the calls. Returns null
// when the tree refuses the parent.
HTREEITEM Add(HWND tree, const wchar_t *text, HTREEITEM parent = TVI_ROOT, LPARAM param = 0)
{
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<LPWSTR>(text);
  ins.item.lParam = param;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

// In client coordinates: the label alone, or the whole row. The tree's success answer is dropped,
// so the item must be a shown row, with its ancestors expanded.
RECT ItemRect(HWND tree, HTREEITEM item, bool textOnly = true)
{
  RECT r{};
  WTL::CTreeViewCtrl(tree).GetItemRect(item, &r, textOnly);
  return r;
}

POINT LabelPoint(HWND tree, HTREEITEM item)
{
  const RECT r = ItemRect(tree, item);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The centre of the item's expand button: half an indent left of where its content starts.
POINT ButtonPoint(HWND tree, HTREEITEM item)
{
  // Holds for trees without images and check boxes, where the label is the first thing after the
  // indent.
  const RECT r = ItemRect(tree, item);
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  return {r.left - indent / 2, (r.top + r.bottom) / 2};
}

bool Expanded(HWND tree, HTREEITEM item)
{
  return (WTL::CTreeViewCtrl(tree).GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

std::wstring TextOf(HWND tree, HTREEITEM item)
{
  // Up to 63 characters and the terminator; longer labels would be cut.
  wchar_t buffer[64] = {};
  WTL::CTreeViewCtrl(tree).GetItemText(item, buffer, 64);
  return buffer;
}

// Without TVS_CHECKBOXES, so ButtonPoint works on these trees as long as no image list is set.
constexpr DWORD kClassic = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

// A: A1, A2 (A2a), B (B1), C
struct SmallTree : ::testing::Test
{
  TreeParent parent;
  HWND tree{nullptr};
  WTL::CTreeViewCtrl tv;
  HTREEITEM a, a1, a2, a2a, b, b1, c;

  // Everything starts collapsed, so three rows show: Alpha, Beta and Gamma. The notes are cleared
  // last, so that a test sees what it causes itself.
  void SetUp() override
  {
    tree = parent.MakeTree(kClassic | TVS_EDITLABELS);
    tv = tree;
    a = Add(tree, L"Alpha");
    a1 = Add(tree, L"Apple", a);
    a2 = Add(tree, L"Apricot", a);
    a2a = Add(tree, L"Almond", a2);
    b = Add(tree, L"Beta");
    b1 = Add(tree, L"Banana", b);
    c = Add(tree, L"Gamma");
    SetFocus(tree);
    PumpUntilIdle();
    parent.notes.clear();
  }
};

TEST_F(SmallTree, ButtonClicksExpandAndCollapseWithNotifications)
{
  aur::testing::Click(tree, ButtonPoint(tree, a));
  PumpUntilIdle();
  EXPECT_TRUE(Expanded(tree, a));
  ASSERT_EQ(parent.Codes({TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}),
            (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
  for (const Note &n : parent.notes)
    if (n.code == TVN_ITEMEXPANDINGW || n.code == TVN_ITEMEXPANDEDW) {
      EXPECT_EQ(n.item, a);
      EXPECT_EQ(n.action, static_cast<UINT>(TVE_EXPAND));
    }
  // A button click expands without selecting.
  EXPECT_EQ(tv.GetSelectedItem(), nullptr);
  EXPECT_EQ(tv.GetNextVisibleItem(a), a1);

  parent.notes.clear();
  aur::testing::Click(tree, ButtonPoint(tree, a));
  PumpUntilIdle();
  EXPECT_FALSE(Expanded(tree, a));
  EXPECT_EQ(tv.GetNextVisibleItem(a), b);
  ASSERT_FALSE(parent.notes.empty());
  EXPECT_EQ(parent.notes.front().action, static_cast<UINT>(TVE_COLLAPSE));

  // A double click on a label toggles too.
  aur::testing::DoubleClick(tree, LabelPoint(tree, b));
  PumpUntilIdle();
  EXPECT_TRUE(Expanded(tree, b));
}

TEST_F(SmallTree, RefusedExpansionAndSelectionChangeNothing)
{
  // A nonzero answer to these two notifications refuses the step; everything else gets 0. Mouse,
  // key and message are tried against it in turn.
  parent.answer = [](NMHDR *hdr) -> LRESULT {
    return hdr->code == TVN_ITEMEXPANDINGW || hdr->code == TVN_SELCHANGINGW;
  };
  aur::testing::Click(tree, ButtonPoint(tree, a));
  aur::testing::Click(tree, LabelPoint(tree, b));
  aur::testing::PressKey(VK_DOWN);
  PumpUntilIdle();
  EXPECT_FALSE(Expanded(tree, a));
  EXPECT_EQ(tv.GetSelectedItem(), nullptr);
  EXPECT_EQ(parent.Codes({TVN_ITEMEXPANDEDW, TVN_SELCHANGEDW}), std::vector<UINT>{});
  EXPECT_FALSE(tv.SelectItem(c));
  EXPECT_FALSE(tv.Expand(b));

  parent.answer = nullptr;
  EXPECT_TRUE(tv.SelectItem(c));
  EXPECT_EQ(tv.GetSelectedItem(), c);
}

TEST_F(SmallTree, SelectionNotificationsComeInOrderWithTheirCause)
{
  aur::testing::Click(tree, LabelPoint(tree, b));
  PumpUntilIdle();
  // The click is reported before the selection moves, and the change is announced before it is
  // made.
  ASSERT_EQ(parent.Codes({NM_CLICK, TVN_SELCHANGINGW, TVN_SELCHANGEDW}),
            (std::vector<UINT>{NM_CLICK, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  for (const Note &n : parent.notes)
    if (n.code == TVN_SELCHANGEDW) {
      EXPECT_EQ(n.item, b);
      EXPECT_EQ(n.oldItem, nullptr);
      EXPECT_EQ(n.action, static_cast<UINT>(TVC_BYMOUSE));
    }
  EXPECT_EQ(tv.GetSelectedItem(), b);
  EXPECT_EQ(tv.GetItemState(b, TVIS_SELECTED), static_cast<UINT>(TVIS_SELECTED));

  parent.notes.clear();
  // Beta is collapsed, so Down skips Banana and lands on Gamma, with the keyboard as the cause.
  aur::testing::PressKey(VK_DOWN);
  PumpUntilIdle();
  ASSERT_EQ(parent.Codes({TVN_SELCHANGINGW, TVN_SELCHANGEDW}),
            (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_EQ(parent.Last(TVN_SELCHANGEDW).item, c);
  EXPECT_EQ(parent.Last(TVN_SELCHANGEDW).oldItem, b);
  EXPECT_EQ(parent.Last(TVN_SELCHANGEDW).action, static_cast<UINT>(TVC_BYKEYBOARD));
  EXPECT_EQ(tv.GetItemState(b, TVIS_SELECTED), 0u);

  // Collapsing the parent of the selection moves the selection to it.
  tv.Expand(a);
  tv.SelectItem(a2);
  tv.Expand(a, TVE_COLLAPSE);
  EXPECT_EQ(tv.GetSelectedItem(), a);
  // Deleting the selection moves it to the next sibling.
  tv.DeleteItem(a);
  EXPECT_EQ(tv.GetSelectedItem(), b);
}

TEST_F(SmallTree, KeyTable)
{
  // One key press: the item selected before it, and the item selected after. expandFirst concerns
  // Alpha alone, also in a row that starts at Beta.
  struct Case
  {
    const char *name;
    HTREEITEM SmallTree::*start;
    bool expandFirst;
    UINT key;
    HTREEITEM SmallTree::*caret;
    HTREEITEM SmallTree::*expandedAfter; // null member: nothing to check
    bool expandedValue;
  };
  // For example, Up from Beta with Alpha expanded finds Alpha, Apple and Apricot above; Almond
  // stays hidden because Apricot is collapsed, so the caret goes to Apricot.
  const Case cases[] = {
      {"Left on a leaf goes to the parent", &SmallTree::a1, true, VK_LEFT, &SmallTree::a, nullptr, false},
      {"Left on an expanded item collapses it", &SmallTree::a, true, VK_LEFT, &SmallTree::a, &SmallTree::a,
       false},
      {"Right on a collapsed item expands it", &SmallTree::a, false, VK_RIGHT, &SmallTree::a, &SmallTree::a,
       true},
      {"Right on an expanded item goes to its first child", &SmallTree::a, true, VK_RIGHT, &SmallTree::a1,
       nullptr, false},
      {"Right on a leaf stays", &SmallTree::c, false, VK_RIGHT, &SmallTree::c, nullptr, false},
      {"Plus expands", &SmallTree::b, false, VK_ADD, &SmallTree::b, &SmallTree::b, true},
      {"Minus collapses", &SmallTree::a, true, VK_SUBTRACT, &SmallTree::a, &SmallTree::a, false},
      {"Down into the expanded children", &SmallTree::a, true, VK_DOWN, &SmallTree::a1, nullptr, false},
      {"Down past a collapsed item", &SmallTree::a, false, VK_DOWN, &SmallTree::b, nullptr, false},
      {"Up from a root to the last shown row above", &SmallTree::b, true, VK_UP, &SmallTree::a2, nullptr,
       false},
      {"Home", &SmallTree::c, false, VK_HOME, &SmallTree::a, nullptr, false},
      {"End", &SmallTree::a, false, VK_END, &SmallTree::c, nullptr, false},
      {"Backspace goes to the parent", &SmallTree::a2, true, VK_BACK, &SmallTree::a, nullptr, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Undoes what the previous row may have expanded. Apricot needs no reset, as no row expands
    // it.
    tv.Expand(a, TVE_COLLAPSE);
    tv.Expand(b, TVE_COLLAPSE);
    if (k.expandFirst)
      tv.Expand(a);
    ASSERT_TRUE(tv.SelectItem(this->*k.start));
    PumpUntilIdle();
    aur::testing::PressKey(k.key);
    PumpUntilIdle();
    EXPECT_EQ(tv.GetSelectedItem(), this->*k.caret);
    if (k.expandedAfter) {
      EXPECT_EQ(Expanded(tree, this->*k.expandedAfter), k.expandedValue);
    }
  }
}

TEST_F(SmallTree, StarExpandsTheWholeSubtree)
{
  tv.SelectItem(a);
  aur::testing::PressKey(VK_MULTIPLY);
  PumpUntilIdle();
  EXPECT_TRUE(Expanded(tree, a));
  EXPECT_TRUE(Expanded(tree, a2));
  EXPECT_FALSE(Expanded(tree, b));
  EXPECT_EQ(tv.GetNextVisibleItem(a2), a2a);
}

TEST_F(SmallTree, TypeAheadFindsByPrefixAndCyclesOnOneLetter)
{
  tv.Expand(a);
  tv.SelectItem(a);
  // Alpha, the current item, does not start with "ap", and Apple comes before Apricot.
  aur::testing::TypeText(L"ap");
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), a1);
  // Lets the typed prefix lapse. Without the wait "g" would be added to "ap", and no label starts
  // with "apg".
  aur::testing::PumpFor(1100);
  aur::testing::TypeText(L"g");
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), c);
  aur::testing::PumpFor(1100);
  // "a" again and again steps through Alpha, Apple, Apricot.
  tv.SelectItem(a);
  aur::testing::TypeText(L"a");
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), a1);
  // No wait this time: the second letter makes "aa", which no label starts with, so the repeated
  // letter moves on to the next match.
  aur::testing::TypeText(L"a");
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), a2);
}

TEST_F(SmallTree, HitTestTable)
{
  tv.Expand(a);
  const RECT label = ItemRect(tree, a1);
  const RECT row = ItemRect(tree, a1, false);
  const int indent = static_cast<int>(tv.GetIndent());
  RECT client;
  GetClientRect(tree, &client);
  const int y = (label.top + label.bottom) / 2;
  struct Case
  {
    POINT pt;
    UINT flags;
    HTREEITEM item;
  };
  const RECT last = ItemRect(tree, c, false);
  // Flags are compared whole, so a point above and left of the client area must report both
  // directions and nothing else. Apple lies one level down, so x = 2 falls in the column of the
  // level above it.
  const Case cases[] = {
      {{label.left + 2, y}, TVHT_ONITEMLABEL, a1},
      {{label.right + 5, y}, TVHT_ONITEMRIGHT, a1},
      {{label.left - indent / 2, y}, TVHT_ONITEMINDENT, a1}, // a leaf has no button
      {{2, y}, TVHT_ONITEMINDENT, a1},
      {ButtonPoint(tree, a2), TVHT_ONITEMBUTTON, a2},
      {{10, last.bottom + 3}, TVHT_NOWHERE, nullptr},
      {{10, -5}, TVHT_ABOVE, nullptr},
      {{10, client.bottom + 5}, TVHT_BELOW, nullptr},
      {{client.right + 5, y}, TVHT_TORIGHT, nullptr},
      {{-5, -5}, TVHT_ABOVE | TVHT_TOLEFT, nullptr},
  };
  EXPECT_EQ(row.left, 0);
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.pt.x << "," << k.pt.y);
    UINT flags = 0;
    EXPECT_EQ(tv.HitTest(k.pt, &flags), k.item);
    EXPECT_EQ(flags, k.flags);
  }
}

TEST(TreeViewHitTest, IconAndStateIconAreasAreTheirOwn)
{
  TreeParent parent;
  HWND tree = parent.MakeTree(kClassic | TVS_CHECKBOXES);
  WTL::CTreeViewCtrl tv(tree);
  // The list is created without images: its 16 pixel size is enough to give the item an image
  // area.
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  tv.SetImageList(images);
  HTREEITEM item = Add(tree, L"Checked");
  PumpUntilIdle();
  const RECT label = ItemRect(tree, item);
  const int y = (label.top + label.bottom) / 2;
  UINT flags = 0;
  EXPECT_EQ(tv.HitTest(POINT{label.left - 8, y}, &flags), item);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMICON));
  // Beyond the 16 pixels of the image: 25 pixels left of the label is about the middle of the
  // check box.
  EXPECT_EQ(tv.HitTest(POINT{label.left - 17 - 8, y}, &flags), item);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMSTATEICON));

  // A click on the check box toggles the state image between 1 and 2.
  EXPECT_FALSE(tv.GetCheckState(item));
  aur::testing::Click(tree, POINT{label.left - 17 - 8, y});
  PumpUntilIdle();
  EXPECT_TRUE(tv.GetCheckState(item));
  EXPECT_EQ(parent.Codes({TVN_ITEMCHANGINGW, TVN_ITEMCHANGEDW}),
            (std::vector<UINT>{TVN_ITEMCHANGINGW, TVN_ITEMCHANGEDW}));
  // The tree refers to the image list but does not own it, so it is destroyed before the list.
  DestroyWindow(tree);
  ImageList_Destroy(images);
}

TEST_F(SmallTree, LabelEditEndedByEnterKeepsTheTextTheParentAccepts)
{
  // Accepts the new text, and answers 0 to TVN_BEGINLABELEDITW, where a nonzero answer would
  // forbid the edit.
  parent.answer = [](NMHDR *hdr) -> LRESULT { return hdr->code == TVN_ENDLABELEDITW; };
  HWND edit = tv.EditLabel(b);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(tv.GetEditControl(), edit);
  EXPECT_EQ(GetFocus(), edit);
  PumpUntilIdle();
  // The editor has the focus, so the keys go there. The expected "Bravo", not "BetaBravo", relies
  // on the old text being selected at the start.
  aur::testing::TypeText(L"Bravo");
  aur::testing::PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(tv.GetEditControl(), nullptr);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(TextOf(tree, b), L"Bravo");
  EXPECT_EQ(GetFocus(), tree);
  ASSERT_EQ(parent.Codes({TVN_BEGINLABELEDITW, TVN_ENDLABELEDITW}),
            (std::vector<UINT>{TVN_BEGINLABELEDITW, TVN_ENDLABELEDITW}));
  EXPECT_EQ(parent.Last(TVN_ENDLABELEDITW).text, L"Bravo");

  // A parent that answers FALSE keeps the old label.
  parent.answer = nullptr;
  tv.EditLabel(b);
  aur::testing::TypeText(L"Zulu");
  aur::testing::PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(TextOf(tree, b), L"Bravo");
}

TEST_F(SmallTree, LabelEditCancelledByEscape)
{
  // The parent would accept a text, so an unchanged Gamma shows that Escape, not the answer,
  // dropped it.
  parent.answer = [](NMHDR *hdr) -> LRESULT { return hdr->code == TVN_ENDLABELEDITW; };
  ASSERT_NE(tv.EditLabel(c), nullptr);
  aur::testing::TypeText(L"Lost");
  aur::testing::PressKey(VK_ESCAPE);
  PumpUntilIdle();
  EXPECT_EQ(tv.GetEditControl(), nullptr);
  EXPECT_EQ(TextOf(tree, c), L"Gamma");
  EXPECT_EQ(parent.Last(TVN_ENDLABELEDITW).text, L"<null>");

  // A refused begin makes no editor.
  parent.answer = [](NMHDR *hdr) -> LRESULT { return hdr->code == TVN_BEGINLABELEDITW; };
  EXPECT_EQ(tv.EditLabel(c), nullptr);
  EXPECT_EQ(tv.GetEditControl(), nullptr);
}

TEST_F(SmallTree, LabelEditSavedWhenTheFocusLeavesAndWantsEveryKey)
{
  parent.answer = [](NMHDR *hdr) -> LRESULT { return hdr->code == TVN_ENDLABELEDITW; };
  HWND edit = tv.EditLabel(c);
  ASSERT_NE(edit, nullptr);
  PumpUntilIdle();
  // Asked as a dialog would for its keys: without DLGC_WANTALLKEYS the dialog could take Enter and
  // Escape before the editor sees them.
  EXPECT_NE(SendMessageW(edit, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTALLKEYS, 0);
  aur::testing::TypeText(L"Moved");
  PumpUntilIdle();
  // No Enter here: losing the focus alone has to end the edit and save it.
  SetFocus(tree);
  PumpUntilIdle();
  EXPECT_EQ(tv.GetEditControl(), nullptr);
  EXPECT_EQ(TextOf(tree, c), L"Moved");
  EXPECT_EQ(parent.Last(TVN_ENDLABELEDITW).text, L"Moved");
}

TEST_F(SmallTree, ASecondClickOnTheSelectedLabelStartsAnEdit)
{
  aur::testing::Click(tree, LabelPoint(tree, c));
  PumpUntilIdle();
  ASSERT_EQ(tv.GetSelectedItem(), c);
  // Past the double-click time the next click counts as a new single click; sooner, the two would
  // make a double click.
  aur::testing::PumpFor(GetDoubleClickTime() + 50);
  aur::testing::Click(tree, LabelPoint(tree, c));
  // The editor comes up after a delay, so running out of messages is not enough to wait for; allow
  // up to 3 seconds.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return tv.GetEditControl() != nullptr; }, 3000));
  aur::testing::PressKey(VK_ESCAPE);
  PumpUntilIdle();
  EXPECT_EQ(tv.GetEditControl(), nullptr);
}

TEST_F(SmallTree, MessagesExpandSilentlyOnceExpandedAndCollapseResetForgetsChildren)
{
  EXPECT_TRUE(tv.Expand(a));
  EXPECT_EQ(parent.Codes({TVN_ITEMEXPANDINGW}).size(), 1u);
  // TVIS_EXPANDEDONCE is set by the first expansion, and from then on TVM_EXPAND sends no
  // notification, so the count stays at 1.
  tv.Expand(a, TVE_COLLAPSE);
  tv.Expand(a);
  EXPECT_EQ(parent.Codes({TVN_ITEMEXPANDINGW}).size(), 1u);
  EXPECT_TRUE(tv.GetItemState(a, TVIS_EXPANDEDONCE));

  parent.notes.clear();
  // The reset deletes the children and clears TVIS_EXPANDEDONCE, so a later expansion would notify
  // again.
  EXPECT_TRUE(tv.Expand(a, TVE_COLLAPSE | TVE_COLLAPSERESET));
  EXPECT_EQ(tv.GetChildItem(a), nullptr);
  EXPECT_EQ(tv.GetItemState(a, TVIS_EXPANDEDONCE), 0u);
  // The children went with TVN_DELETEITEMW, the deepest first.
  std::vector<HTREEITEM> deleted;
  for (const Note &n : parent.notes)
    if (n.code == TVN_DELETEITEMW)
      deleted.push_back(n.oldItem);
  EXPECT_EQ(deleted, (std::vector<HTREEITEM>{a1, a2a, a2}));
  // A handle that was deleted is refused everywhere, even when the parent announces children.
  EXPECT_FALSE(tv.SelectItem(a1));
  // Seven items less the three deleted: Alpha, Beta, Banana and Gamma.
  EXPECT_EQ(tv.GetCount(), 4u);
}

TEST_F(SmallTree, StaleHandlesRootMisuseAndSmallBuffersGetTheWindowsAnswers)
{
  tv.DeleteItem(c);
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_PARAM;
  // A known filling, which must survive each failed GetItem in the loop.
  wchar_t buffer[8] = L"xxxxxxx";
  item.pszText = buffer;
  item.cchTextMax = 8;
  // A deleted handle, two reserved values, null and a made-up address.
  for (HTREEITEM bad : {c, TVI_ROOT, TVI_LAST, static_cast<HTREEITEM>(nullptr),
                        reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(0xDEADBEEF))}) {
    item.hItem = bad;
    EXPECT_FALSE(tv.GetItem(&item));
    EXPECT_FALSE(tv.SetItem(&item));
    EXPECT_FALSE(tv.Expand(bad));
    EXPECT_FALSE(tv.EnsureVisible(bad));
    EXPECT_EQ(tv.GetNextItem(bad, TVGN_NEXT), nullptr);
    EXPECT_EQ(tv.GetNextItem(bad, TVGN_PARENT), nullptr);
    RECT r{};
    EXPECT_FALSE(tv.GetItemRect(bad, &r, TRUE));
    EXPECT_EQ(tv.EditLabel(bad), nullptr);
    // TVI_ROOT and null both mean the top level when used as a parent, so an insertion there would
    // succeed and change the tree.
    if (bad != TVI_ROOT && bad != nullptr) {
      EXPECT_EQ(Add(tree, L"orphan", bad), nullptr);
    }
  }
  EXPECT_STREQ(buffer, L"xxxxxxx");
  EXPECT_FALSE(tv.DeleteItem(c));
  EXPECT_FALSE(tv.SelectItem(c));
  // The null and root forms of the queries that allow them.
  EXPECT_EQ(tv.GetChildItem(TVI_ROOT), a);
  EXPECT_EQ(tv.GetChildItem(nullptr), a);
  EXPECT_EQ(tv.GetParentItem(a), nullptr);
  // TVI_ROOT is no place to insert after.
  TVINSERTSTRUCTW ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_ROOT;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(L"x");
  EXPECT_EQ(tv.InsertItem(&ins), nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_INSERTITEMW, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tree, TVM_GETITEMW, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tree, TVM_HITTEST, 0, 0), 0);

  // A handle of another tree is not one of this tree's.
  HWND other = parent.MakeTree(kClassic, {210, 5, 300, 100});
  // The second tree is a sibling in the same parent window, so this handle is live but belongs
  // elsewhere.
  HTREEITEM foreign = Add(other, L"Foreign");
  item.hItem = foreign;
  EXPECT_FALSE(tv.GetItem(&item));
  EXPECT_FALSE(tv.SelectItem(foreign));
  EXPECT_FALSE(tv.DeleteItem(foreign));

  // Small buffers get what fits, always terminated; a zero-sized buffer is not written.
  struct Buffer
  {
    int size;
    const wchar_t *expected;
  };
  // The size counts the terminator: 4 leaves three letters, "Alp"; 6 just holds "Alpha"; 1 has
  // room for the terminator alone. GetItem succeeds even with size 0.
  for (const Buffer &k : {Buffer{1, L""}, Buffer{4, L"Alp"}, Buffer{6, L"Alpha"}, Buffer{0, L"xxxxxxx"}}) {
    wcscpy(buffer, L"xxxxxxx");
    item.hItem = a;
    item.mask = TVIF_TEXT;
    item.cchTextMax = k.size;
    EXPECT_TRUE(tv.GetItem(&item));
    EXPECT_STREQ(buffer, k.expected);
  }
  DestroyWindow(other);
}

TEST_F(SmallTree, CustomDrawStagesAndTheParentsColours)
{
  tv.Expand(a);
  tv.SelectItem(a1);
  parent.answer = [](NMHDR *hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW)
      return 0;
    auto *cd = reinterpret_cast<NMTVCUSTOMDRAW *>(hdr);
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Asks for the item stages and for CDDS_POSTPAINT; with 0 here neither would follow.
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
      cd->clrText = RGB(200, 0, 0);
      cd->clrTextBk = RGB(0, 200, 0);
      // Clearing the state makes the tree draw the selected row as a plain one; otherwise the
      // highlight would replace the two colours set above.
      cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
      return CDRF_NOTIFYPOSTPAINT;
    default:
      return 0;
    }
  };
  InvalidateRect(tree, nullptr, TRUE);
  PumpUntilIdle();
  std::vector<UINT> stages;
  for (const Note &n : parent.notes)
    if (n.code == NM_CUSTOMDRAW)
      stages.push_back(n.action);
  // The fewest stages possible with one row: prepaint, item prepaint, item postpaint, postpaint.
  // Fatal, because the lines below index into the list.
  ASSERT_GE(stages.size(), 4u);
  EXPECT_EQ(stages.front(), static_cast<UINT>(CDDS_PREPAINT));
  EXPECT_EQ(stages[1], static_cast<UINT>(CDDS_ITEMPREPAINT));
  EXPECT_EQ(stages[2], static_cast<UINT>(CDDS_ITEMPOSTPAINT));
  EXPECT_EQ(stages.back(), static_cast<UINT>(CDDS_POSTPAINT));
  // Every row is drawn in the parent's colours, the selected one too.
  const RECT label = ItemRect(tree, a1);
  HDC hdc = GetDC(tree);
  EXPECT_EQ(GetPixel(hdc, label.left + 1, label.top + 1), RGB(0, 200, 0));
  ReleaseDC(tree, hdc);
}

bool SamePixels(HWND tree, HDC printed, RECT client)
{
  HDC screen = GetDC(tree);
  // Doubles as the stop signal: the first difference ends both loops. The client rectangle starts
  // at 0, so right and bottom are its width and height.
  bool same = true;
  for (int y = 0; y < client.bottom && same; ++y)
    for (int x = 0; x < client.right && same; ++x)
      same = GetPixel(screen, x, y) == GetPixel(printed, x, y);
  ReleaseDC(tree, screen);
  return same;
}

TEST_F(SmallTree, PrintingEqualsTheScreen)
{
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
  ImageList_ReplaceIcon(images, -1, icon);
  tv.SetImageList(images);
  tv.Expand(a);
  tv.Expand(a2);
  tv.SelectItem(a2a);
  SetFocus(tree);
  PumpUntilIdle();
  RECT client;
  GetClientRect(tree, &client);
  HDC screen = GetDC(tree);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  ReleaseDC(tree, screen);
  // The bitmap the DC came with is kept, since it has to go back in before the new one can be
  // deleted.
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The new bitmap has undefined content, so the background is asked for along with the rows.
  SendMessageW(tree, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
               PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
  EXPECT_TRUE(SamePixels(tree, memory, client));
  // The highlight is there in both: the selected label is in the highlight colour.
  const RECT label = ItemRect(tree, a2a);
  EXPECT_EQ(GetPixel(memory, label.left + 1, label.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  DestroyWindow(tree);
  ImageList_Destroy(images);
}

TEST(TreeViewLarge, HundredThousandItemsScrollToTheEnd)
{
  TreeParent parent;
  HWND tree = parent.MakeTree(kClassic);
  WTL::CTreeViewCtrl tv(tree);
  HTREEITEM root = Add(tree, L"Frames");
  HTREEITEM last = nullptr;
  wchar_t text[32];
  // Half under a collapsed item, half at the top level where every insertion shows.
  for (int i = 0; i < 50000; ++i) {
    swprintf(text, 32, L"Frame %d", i);
    Add(tree, text, root, i);
  }
  tv.Expand(root);
  for (int i = 50000; i < 100000; ++i) {
    swprintf(text, 32, L"Frame %d", i);
    last = Add(tree, text, TVI_ROOT, i);
  }
  // 50,000 children, 50,000 items at the top level and "Frames" itself.
  EXPECT_EQ(tv.GetCount(), 100001u);
  tv.SelectItem(root);
  SetFocus(tree);
  PumpUntilIdle();
  aur::testing::PressKey(VK_END);
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), last);
  EXPECT_EQ(tv.GetItemData(last), 99999u);
  RECT client;
  GetClientRect(tree, &client);
  const RECT r = ItemRect(tree, last, false);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, client.bottom);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(tree, SB_VERT, &info));
  // The range counts rows from 0: 100,001 shown rows end at 100,000.
  EXPECT_EQ(info.nMax, 100000);
  // At the very end the page reaches just past the last row: with a page of 10 rows the position
  // is 99,991.
  EXPECT_EQ(info.nPos + static_cast<int>(info.nPage), info.nMax + 1);
  UINT flags = 0;
  EXPECT_EQ(tv.HitTest(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, &flags), last);

  // The bar's own scrolling goes back to the top.
  SendMessageW(tree, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(tv.GetFirstVisibleItem(), root);
  tv.DeleteAllItems();
  EXPECT_EQ(tv.GetCount(), 0u);
  EXPECT_EQ(tv.GetSelectedItem(), nullptr);
}

} // namespace

namespace {

TEST(TreeViewInfoTip, TheParentIsAskedForTheTipOfTheItemUnderTheCursor)
{
  TreeParent parent;
  HWND tree = parent.MakeTree(kClassic | TVS_INFOTIP);
  HTREEITEM first = Add(tree, L"First", TVI_ROOT, 11);
  HTREEITEM second = Add(tree, L"Second", TVI_ROOT, 22);
  std::vector<std::pair<HTREEITEM, std::wstring>> asked;
  parent.answer = [&](NMHDR *hdr) -> LRESULT {
    if (hdr->code == TVN_GETINFOTIPW) {
      auto *tip = reinterpret_cast<NMTVGETINFOTIPW *>(hdr);
      // The buffer already holds the item's text when the parent is asked, and is overwritten
      // below; the copy keeps what it was.
      asked.emplace_back(tip->hItem, tip->pszText);
      EXPECT_EQ(tip->cchTextMax, 1024);
      EXPECT_EQ(tip->lParam, tip->hItem == first ? 11 : 22);
      // wcsncpy fills the rest with zeros, so this shorter text is terminated.
      wcsncpy(tip->pszText, L"More about it", static_cast<size_t>(tip->cchTextMax));
    }
    return 0;
  };
  PumpUntilIdle();
  aur::testing::MoveMouseTo(tree, LabelPoint(tree, first));
  // The tip is asked for after the mouse has rested a while, so idle is too early; wait up to 5
  // seconds.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return !asked.empty(); }, 5000));
  EXPECT_EQ(asked.front().first, first);
  EXPECT_EQ(asked.front().second, L"First");
  // Emptied, or the next wait would end at once on the old entry.
  asked.clear();
  aur::testing::MoveMouseTo(tree, LabelPoint(tree, second));
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return !asked.empty(); }, 5000));
  EXPECT_EQ(asked.front().first, second);
  // Ends the notifications while the callback's captured locals still exist: they are destroyed
  // before parent, which was declared first.
  DestroyWindow(tree);
}

} // namespace

namespace {

// A folder tree filled on demand: texts, images and children by callback; a collapse by the
// user resets the item, so that its next expansion fills it again.
TEST(TreeViewCallbacks, ChildrenFilledOnExpansionAndForgottenOnCollapseReset)
{
  TreeParent parent;
  HWND tree = parent.MakeTree(kClassic);
  WTL::CTreeViewCtrl tv(tree);
  int fills = 0;
  parent.answer = [&](NMHDR *hdr) -> LRESULT {
    if (hdr->code == TVN_GETDISPINFOW) {
      auto *info = reinterpret_cast<NMTVDISPINFOW *>(hdr);
      // lParam picks the name: 0 for the root, whose structure leaves it zero, and 1 for a child
      // inserted below.
      static const wchar_t *names[] = {L"root", L"child"};
      if (info->item.mask & TVIF_TEXT)
        wcsncpy(info->item.pszText, names[info->item.lParam], static_cast<size_t>(info->item.cchTextMax));
      if (info->item.mask & TVIF_IMAGE)
        info->item.iImage = 3;
      if (info->item.mask & TVIF_CHILDREN)
        info->item.cChildren = info->item.lParam == 0;
      return 0;
    }
    // This structure does not fit every code that gets here, so nm is read after the code has been
    // checked.
    auto *nm = reinterpret_cast<NMTREEVIEWW *>(hdr);
    // The child is inserted while the expansion is being announced, so it is there when the tree
    // goes on to open the item.
    if (hdr->code == TVN_ITEMEXPANDINGW && nm->action == TVE_EXPAND) {
      ++fills;
      TVINSERTSTRUCTW ins{};
      ins.hParent = nm->itemNew.hItem;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_CHILDREN;
      ins.item.pszText = LPSTR_TEXTCALLBACKW;
      ins.item.iImage = I_IMAGECALLBACK;
      ins.item.cChildren = I_CHILDRENCALLBACK;
      ins.item.lParam = 1;
      SendMessageW(hdr->hwndFrom, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    }
    // The user's collapse is turned into one with a reset. The nested message sends no such
    // notification itself, so this does not recurse.
    if (hdr->code == TVN_ITEMEXPANDINGW && nm->action == TVE_COLLAPSE)
      SendMessageW(hdr->hwndFrom, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                   reinterpret_cast<LPARAM>(nm->itemNew.hItem));
    return 0;
  };
  TVINSERTSTRUCTW ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_CHILDREN;
  ins.item.pszText = LPSTR_TEXTCALLBACKW;
  ins.item.iImage = I_IMAGECALLBACK;
  // Announces a child that does not exist yet, which gives the root a button to click.
  ins.item.cChildren = 1;
  HTREEITEM root = tv.InsertItem(&ins);
  EXPECT_EQ(TextOf(tree, root), L"root");
  int image = 0;
  int selected = 0;
  ASSERT_TRUE(tv.GetItemImage(root, image, selected));
  EXPECT_EQ(image, 3);
  EXPECT_TRUE(tv.ItemHasChildren(root));

  // The item was never expanded before, so even an expansion by message notifies and fills it.
  tv.Expand(root);
  ASSERT_EQ(fills, 1);
  HTREEITEM child = tv.GetChildItem(root);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(TextOf(tree, child), L"child");
  EXPECT_FALSE(tv.ItemHasChildren(child));
  SetFocus(tree);
  tv.SelectItem(child);
  PumpUntilIdle();
  // Left goes to the parent, Left again collapses it: the children are removed.
  aur::testing::PressKey(VK_LEFT);
  aur::testing::PressKey(VK_LEFT);
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), root);
  EXPECT_EQ(tv.GetChildItem(root), nullptr);
  EXPECT_TRUE(tv.ItemHasChildren(root)); // the announced child keeps the button
  aur::testing::Click(tree, ButtonPoint(tree, root));
  PumpUntilIdle();
  // The reset removed the child, so this is a second fill and not the first child shown again.
  EXPECT_EQ(fills, 2);
  EXPECT_NE(tv.GetChildItem(root), nullptr);
  DestroyWindow(tree);
}

// The parent deletes items from inside the notifications: the tree carries on without them.
TEST(TreeViewReentry, ItemsDeletedFromNotificationsAreNotFollowed)
{
  TreeParent parent;
  HWND tree = parent.MakeTree(kClassic);
  WTL::CTreeViewCtrl tv(tree);
  HTREEITEM a = Add(tree, L"A");
  HTREEITEM a1 = Add(tree, L"A1", a);
  HTREEITEM b = Add(tree, L"B");
  Add(tree, L"B1", b);
  HTREEITEM c = Add(tree, L"C");
  // 0 means that nothing is deleted; the callback turns it back to 0 when it fires.
  UINT deleteOn = 0;
  parent.answer = [&](NMHDR *hdr) -> LRESULT {
    if (hdr->code == deleteOn) {
      // Reset first: the deletion sends TVN_DELETEITEMW itself, and with that code armed the
      // callback would otherwise enter again.
      deleteOn = 0;
      SendMessageW(hdr->hwndFrom, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    }
    return 0;
  };
  // Each code goes off at a different step below: select, expand, paint, edit. After it the tree
  // is empty and a, b and c are stale, so the remaining calls must fail quietly.
  for (UINT code : {static_cast<UINT>(TVN_SELCHANGINGW), static_cast<UINT>(TVN_ITEMEXPANDINGW),
                    static_cast<UINT>(NM_CUSTOMDRAW), static_cast<UINT>(TVN_BEGINLABELEDITW)}) {
    SCOPED_TRACE(static_cast<int>(code));
    // The first round uses the items made above; each round ends with an empty tree, so the later
    // ones build it anew.
    if (!tv.GetRootItem()) {
      a = Add(tree, L"A");
      a1 = Add(tree, L"A1", a);
      b = Add(tree, L"B");
      c = Add(tree, L"C");
    }
    deleteOn = code;
    tv.SelectItem(c);
    tv.Expand(a);
    InvalidateRect(tree, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(tv.EditLabel(b), nullptr);
    EXPECT_EQ(tv.GetCount(), 0u);
    EXPECT_EQ(tv.GetSelectedItem(), nullptr);
  }
  // Deleting the rest of the tree from TVN_DELETEITEMW of the first item.
  a = Add(tree, L"A");
  a1 = Add(tree, L"A1", a);
  b = Add(tree, L"B");
  // Here the deletion of A1 is itself the trigger, and the whole tree goes while A1 is still being
  // removed.
  deleteOn = TVN_DELETEITEMW;
  tv.DeleteItem(a1);
  EXPECT_EQ(tv.GetCount(), 0u);
  DestroyWindow(tree);
}

TEST(TreeViewScrolling, TheWindowScrollBarScrollsTheRows)
{
  TreeParent parent;
  // TVS_NOHSCROLL keeps a horizontal bar from shortening the client area; 40 rows do not fit in
  // 100 pixels, so the vertical bar shows.
  HWND tree = parent.MakeTree(kClassic | TVS_NOHSCROLL, {5, 5, 205, 105});
  WTL::CTreeViewCtrl tv(tree);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 40; ++i)
    items.push_back(Add(tree, (L"Row " + std::to_wstring(i)).c_str()));
  PumpUntilIdle();
  ASSERT_TRUE(GetWindowLongW(tree, GWL_STYLE) & WS_VSCROLL);
  RECT client;
  GetClientRect(tree, &client);
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // The down arrow lies right of the client area at its bottom.
  aur::testing::Click(tree, POINT{client.right + bar / 2, client.bottom - arrow / 2});
  PumpUntilIdle();
  EXPECT_EQ(tv.GetFirstVisibleItem(), items[1]);
  SetFocus(tree);
  aur::testing::TurnWheel(tree, POINT{20, 20}, -2);
  PumpUntilIdle();
  // Two notches at the usual three lines each are 6 rows: from row 1 to row 7. This depends on the
  // system's wheel setting.
  EXPECT_EQ(tv.GetFirstVisibleItem(), items[7]);
  // Keys keep the caret in view.
  tv.SelectItem(items[7]);
  aur::testing::PressKey(VK_NEXT);
  aur::testing::PressKey(VK_NEXT);
  PumpUntilIdle();
  const RECT r = ItemRect(tree, tv.GetSelectedItem(), false);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, client.bottom);
  EXPECT_NE(tv.GetSelectedItem(), items[7]);
  DestroyWindow(tree);
}

} // namespace

namespace {

int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM)
{
  // A positive result puts a after b, so larger values come first. Comparing instead of
  // subtracting avoids cutting an LPARAM difference down to int.
  return a < b ? 1 : a > b ? -1 : 0;
}

TEST(TreeViewOrder, SortedInsertionSortingAndTheDropHighlight)
{
  TreeParent parent;
  HWND tree = parent.MakeTree(kClassic);
  WTL::CTreeViewCtrl tv(tree);
  for (const wchar_t *name : {L"delta", L"Alpha", L"charlie", L"Bravo"})
    tv.InsertItem(name, TVI_ROOT, TVI_SORT);
  std::vector<std::wstring> order;
  for (HTREEITEM i = tv.GetRootItem(); i; i = tv.GetNextSiblingItem(i))
    order.push_back(TextOf(tree, i));
  EXPECT_EQ(order, (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta"}));

  LPARAM param = 0;
  // Numbers the items in their present order, Alpha 1 to delta 4, so sorting by falling value must
  // turn the list round.
  for (HTREEITEM i = tv.GetRootItem(); i; i = tv.GetNextSiblingItem(i))
    tv.SetItemData(i, static_cast<DWORD_PTR>(++param));
  TVSORTCB sort{TVI_ROOT, ByParamDescending, 0};
  EXPECT_TRUE(tv.SortChildrenCB(&sort));
  order.clear();
  for (HTREEITEM i = tv.GetRootItem(); i; i = tv.GetNextSiblingItem(i))
    order.push_back(TextOf(tree, i));
  EXPECT_EQ(order, (std::vector<std::wstring>{L"delta", L"charlie", L"Bravo", L"Alpha"}));

  // The drop highlight set through the item's state is drawn and answered by TVGN_DROPHILITE.
  HTREEITEM target = tv.GetNextSiblingItem(tv.GetRootItem());
  // The selection is put on delta, so that the highlight found on charlie can come from the drop
  // state alone.
  tv.SelectItem(tv.GetRootItem());
  EXPECT_TRUE(tv.SetItemState(target, TVIS_DROPHILITED, TVIS_DROPHILITED));
  EXPECT_EQ(tv.GetDropHilightItem(), target);
  PumpUntilIdle();
  const RECT label = ItemRect(tree, target);
  HDC hdc = GetDC(tree);
  EXPECT_EQ(GetPixel(hdc, label.left + 1, label.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(tree, hdc);
  EXPECT_TRUE(tv.SetItemState(target, 0, TVIS_DROPHILITED));
  EXPECT_EQ(tv.GetDropHilightItem(), nullptr);
  DestroyWindow(tree);
}

TEST(TreeViewStyles, FullRowSelectClicksRightOfTheLabelAndSingleExpand)
{
  TreeParent parent;
  // Not kClassic: TVS_FULLROWSELECT has no effect together with TVS_HASLINES.
  HWND tree = parent.MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_FULLROWSELECT | TVS_SINGLEEXPAND);
  WTL::CTreeViewCtrl tv(tree);
  HTREEITEM a = Add(tree, L"A");
  Add(tree, L"A1", a);
  HTREEITEM b = Add(tree, L"B");
  Add(tree, L"B1", b);
  PumpUntilIdle();
  const RECT label = ItemRect(tree, a);
  // 30 pixels right of the label, where without full-row selection a click would not select.
  aur::testing::Click(tree, POINT{label.right + 30, (label.top + label.bottom) / 2});
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), a);
  EXPECT_TRUE(Expanded(tree, a));
  aur::testing::Click(tree, LabelPoint(tree, b));
  PumpUntilIdle();
  EXPECT_EQ(tv.GetSelectedItem(), b);
  EXPECT_TRUE(Expanded(tree, b));
  // TVS_SINGLEEXPAND closes the item that loses the selection as the new one opens.
  EXPECT_FALSE(Expanded(tree, a));
  DestroyWindow(tree);
}

} // namespace

namespace {

TEST_F(SmallTree, RightClicksAskForAMenuUnlessTheParentTakesThem)
{
  aur::testing::Click(tree, LabelPoint(tree, b), aur::testing::MouseButton::Right);
  PumpUntilIdle();
  // With 0 as the answer to NM_RCLICK the right click goes on to become WM_CONTEXTMENU; the
  // nonzero answer below stops that.
  EXPECT_EQ(parent.Codes({NM_RCLICK, WM_CONTEXTMENU}), (std::vector<UINT>{NM_RCLICK, WM_CONTEXTMENU}));
  parent.notes.clear();
  parent.answer = [](NMHDR *hdr) -> LRESULT { return hdr->code == NM_RCLICK; };
  // Elsewhere, so that it is no double click.
  aur::testing::Click(tree, LabelPoint(tree, c), aur::testing::MouseButton::Right);
  PumpUntilIdle();
  EXPECT_EQ(parent.Codes({NM_RCLICK, WM_CONTEXTMENU}), (std::vector<UINT>{NM_RCLICK}));
}

TEST_F(SmallTree, DraggingAnItemAsksTheParentToBeginADrag)
{
  const POINT from = LabelPoint(tree, c);
  aur::testing::MoveMouseTo(tree, from);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, aur::testing::ScreenPointOf(tree, from));
  PumpUntilIdle();
  // Twelve pixels each way exceed the default drag distance of 4, so the press turns into a drag.
  aur::testing::MoveMouseTo(tree, POINT{from.x + 12, from.y + 12});
  PumpUntilIdle();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left,
                             aur::testing::ScreenPointOf(tree, POINT{from.x + 12, from.y + 12}));
  PumpUntilIdle();
  // A drag is not a click, so NM_CLICK must not follow the release.
  ASSERT_EQ(parent.Codes({TVN_BEGINDRAGW, NM_CLICK}), (std::vector<UINT>{TVN_BEGINDRAGW}));
  EXPECT_EQ(parent.Last(TVN_BEGINDRAGW).item, c);
  EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
