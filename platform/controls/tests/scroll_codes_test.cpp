// The scroll codes of WM_VSCROLL move the first shown row of each list-like control the same
// way: a line, a page, the ends, and nothing for SB_ENDSCROLL.
#include "control_test_parent.h"
#include "platform/testing/message_pump.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using aur::test::CControlTestParent;

// How to make one kind of list with 100 rows, and how to ask it for the number of its first shown
// row.
struct Control
{
  const char *name;
  std::function<HWND(CControlTestParent &)> make;
  std::function<int(HWND)> top;
};

HWND MakeListBox(CControlTestParent &parent)
{
  // LBS_NOINTEGRALHEIGHT keeps the list box at the height given, rather than cut to whole rows.
  HWND list = parent.Add(L"ListBox", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, {10, 10, 200, 170}, 1);
  for (int i = 0; i < 100; ++i)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(i).c_str()));
  return list;
}

HWND MakeListView(CControlTestParent &parent)
{
  HWND list =
      parent.Add(WC_LISTVIEWW, L"", WS_VSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER, {10, 10, 200, 170}, 2);
  // Report view shows its rows through columns, so one must exist before the items go in.
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 150;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 100; ++i) {
    // A named string, because pszText points to writable characters and they must last until the
    // message returns.
    std::wstring text = std::to_wstring(i);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  return list;
}

HWND MakeTreeView(CControlTestParent &parent)
{
  HWND tree = parent.Add(WC_TREEVIEWW, L"", WS_VSCROLL, {10, 10, 200, 170}, 3);
  for (int i = 0; i < 100; ++i) {
    std::wstring text = std::to_wstring(i);
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    // Adding at the end keeps the rows in counting order, so each label equals its row number;
    // TreeTop depends on this.
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = text.data();
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
  }
  return tree;
}

// The tree names its first visible row by handle, not by number, so the number is read back from
// the label. An empty label would make stoi throw.
int TreeTop(HWND tree)
{
  const LPARAM first = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
  wchar_t text[16] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = reinterpret_cast<HTREEITEM>(first);
  item.pszText = text;
  item.cchTextMax = 16;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return std::stoi(text);
}

TEST(ScrollCodes, EveryListMovesItsFirstRowAlike)
{
  const Control controls[] = {
      {"list box", MakeListBox,
       [](HWND h) { return static_cast<int>(SendMessageW(h, LB_GETTOPINDEX, 0, 0)); }},
      {"list view", MakeListView,
       [](HWND h) { return static_cast<int>(SendMessageW(h, LVM_GETTOPINDEX, 0, 0)); }},
      {"tree view", MakeTreeView, TreeTop},
  };
  for (const Control &c : controls) {
    SCOPED_TRACE(c.name);
    CControlTestParent parent;
    HWND hwnd = c.make(parent);
    aur::testing::PumpUntilIdle();
    // Sends the code and waits for it to be handled, so the row returned is the one after the
    // move.
    auto scroll = [&](WORD code) {
      SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
      return c.top(hwnd);
    };
    EXPECT_EQ(scroll(SB_LINEDOWN), 1);
    EXPECT_EQ(scroll(SB_LINEUP), 0);
    EXPECT_EQ(scroll(SB_LINEUP), 0) << "the first row is the lowest";
    const int page = scroll(SB_PAGEDOWN);
    // Loose bounds, since how many rows fit depends on the font.
    EXPECT_GT(page, 1);
    EXPECT_LT(page, 20);
    const int bottom = scroll(SB_BOTTOM);
    EXPECT_GT(bottom, 80);
    EXPECT_LE(bottom, 99);
    // Bottom is the last page's first row, below 99 whenever more than one row fits, and a line
    // down must not go beyond it.
    EXPECT_EQ(scroll(SB_LINEDOWN), bottom) << "the last page stays";
    EXPECT_EQ(scroll(SB_ENDSCROLL), bottom);
    // A page up must undo exactly the step that a page down made from the top.
    EXPECT_EQ(scroll(SB_PAGEUP), bottom - page);
    EXPECT_EQ(scroll(SB_TOP), 0);
  }
}

} // namespace
