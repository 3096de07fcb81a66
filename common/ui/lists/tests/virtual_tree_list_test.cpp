// The owner-data tree-list view over a million rows: only requested rows are filled, the row
// cache stays about a page large, and multi-row queries never share an item.
#include "list_fixture.h"
#include "ui/lists/virtual_tree_list_view.h"

#include <set>

namespace {

using namespace lists_test;
using Item = CAurTreeListViewEx::CItem;

// Puts a virtual list with two columns into a host window and logs which rows its fill callback is
// asked for. Tests call Create first and set the row count after it.
struct VirtualHost
{
  VirtualHost() : host(420, 260)
  {
    view = new CAurVirtualTreeListViewEx;
    view->SetShowHeader(true);
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Time", 120, 0, 0));
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Id", 80, 1, 0));
    // Both texts come from the row number, so an item that holds another row's data fails a
    // comparison. The id wraps at 2048: row 999999 gives id575, as 999999 - 488 * 2048 = 575.
    view->FillItem = [this](Item *item) {
      filled.insert(item->GetRow());
      ++fills;
      item->SetText(L"t" + std::to_wstring(item->GetRow()), 0);
      item->SetText(L"id" + std::to_wstring(item->GetRow() % 2048), 1);
    };
  }
  void Create()
  {
    host.Add(view, 0, 0, 410, 250);
    Settle();
  }
  void Repaint()
  {
    ::InvalidateRect(view->GetHwnd(), nullptr, TRUE);
    ::UpdateWindow(view->GetHwnd());
  }

  Host host;
  CAurVirtualTreeListViewEx *view = nullptr;
  // Ordered and free of repeats, so begin and rbegin give the lowest and highest row filled since
  // the last clear, while fills counts every call.
  std::set<int> filled;
  int fills = 0;
};

TEST(VirtualTreeList, AMillionRowsScrollLikeAHundred)
{
  VirtualHost h;
  h.Create();
  EXPECT_EQ(h.view->GetItemCount(), 0);
  EXPECT_EQ(h.fills, 0) << "no rows, no fills";
  h.view->SetItemCountEx(1000000, 0);
  h.view->EnsureVisible(999999, FALSE);
  // Scrolling may have filled rows already; clearing here leaves just the rows the repaint asks
  // for.
  h.filled.clear();
  h.Repaint();
  const int top = h.view->GetTopIndex();
  const int page = h.view->GetCountPerPage();
  EXPECT_GE(top, 999999 - page);
  ASSERT_FALSE(h.filled.empty());
  EXPECT_GE(*h.filled.begin(), top) << "only rows in view are filled";
  EXPECT_LE(*h.filled.rbegin(), 999999);
  EXPECT_LE(h.view->GetCacheSize(), static_cast<size_t>(page + 1)) << "slots count from the top row";

  aur::tstring text;
  ASSERT_TRUE(h.view->GetItemText(999999, 1, text));
  EXPECT_EQ(text, L"id" + std::to_wstring(999999 % 2048));

  h.view->EnsureVisible(0, FALSE);
  h.filled.clear();
  h.Repaint();
  EXPECT_EQ(h.view->GetTopIndex(), 0);
  EXPECT_EQ(*h.filled.begin(), 0);
  EXPECT_LE(*h.filled.rbegin(), page);
  EXPECT_LE(h.view->GetCacheSize(), static_cast<size_t>(page + 1));
  // The top row is 0 here, so row 10000 lies exactly at the limit and still gets an item, while
  // 10001 is one too far.
  EXPECT_EQ(h.view->GetItem(10001), nullptr) << "more than 10000 rows below the top has no item";
  EXPECT_NE(h.view->GetItem(10000), nullptr);
  EXPECT_EQ(h.view->GetItem(10000)->GetRow(), 10000);
}

TEST(VirtualTreeList, CellsOfLateColumnsAndFindItem)
{
  VirtualHost h;
  h.Create();
  h.view->SetItemCount(50);
  h.Repaint();
  h.view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Data", 80, 0, 0));
  Settle();
  // Starts non-empty, so an empty result proves that the call wrote to it.
  aur::tstring text = L"unset";
  EXPECT_TRUE(h.view->GetItemText(0, 2, text));
  EXPECT_TRUE(text.empty()) << "an item cached before the column has no such cell";
  LVFINDINFOW find{};
  find.flags = LVFI_STRING;
  find.psz = L"t3";
  // Row 3 does hold t3, yet the search is expected to report no match.
  EXPECT_EQ(::SendMessageW(h.view->GetHwnd(), LVM_FINDITEMW, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(&find)),
            -1);
  // A fill that leaves cell 0 alone shows what the slot showed last.
  h.view->FillItem = [](Item *item) { item->SetText(L"only id", 1); };
  h.view->GetItemText(0, 0, text);
  EXPECT_EQ(text, L"t0");
}

TEST(VirtualTreeList, MultiRowQueriesGiveEachRowItsOwnItem)
{
  VirtualHost h;
  h.view->SetSingleSelection(false);
  h.Create();
  h.view->SetItemCount(1000);
  h.view->EnsureVisible(500, FALSE);
  // The view is 250 pixels high with row 500 in it, so rows 3 and 4 lie above it and 700 below;
  // the query must build items for rows that are off screen.
  for (int row : {3, 4, 700})
    h.view->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<Item *> items;
  ASSERT_EQ(h.view->GetSelectedItems(items), 3);
  EXPECT_EQ(std::set<Item *>(items.begin(), items.end()).size(), 3u);
  EXPECT_EQ(items[0]->Cells()[0].text, L"t3");
  EXPECT_EQ(items[1]->Cells()[0].text, L"t4");
  EXPECT_EQ(items[2]->Cells()[0].text, L"t700");
  std::vector<Item *> rows;
  // The result keeps one entry for each requested row, in order, with null for 5000, and the call
  // still succeeds.
  ASSERT_TRUE(h.view->GetItemsForRows({10, 11, 5000}, rows));
  EXPECT_EQ(rows[0]->GetRow(), 10);
  EXPECT_EQ(rows[1]->GetRow(), 11);
  EXPECT_NE(rows[0], rows[1]);
  EXPECT_EQ(rows[2], nullptr) << "a row past the count has no item";
  EXPECT_EQ(h.view->GetSelectedItem()->Cells()[0].text, L"t3");
}

TEST(VirtualTreeList, DisplayAnswersWithoutCopies)
{
  VirtualHost h;
  h.Create();
  h.view->SetItemCount(10);
  // Sent by hand in the form the parent would reflect. Image 3 and parameter 9 are set beforehand
  // so that the checks show the view overwrote them.
  NMLVDISPINFOW info{};
  info.hdr.hwndFrom = h.view->GetHwnd();
  info.hdr.code = LVN_GETDISPINFOW;
  info.item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM;
  info.item.iItem = 4;
  info.item.iSubItem = 7;
  info.item.iImage = 3;
  info.item.lParam = 9;
  ::SendMessageW(h.view->GetHwnd(), OCM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_NE(info.item.pszText, nullptr);
  EXPECT_STREQ(info.item.pszText, L"") << "no such cell";
  EXPECT_EQ(info.item.iImage, -1);
  EXPECT_EQ(info.item.iIndent, 0);
  EXPECT_EQ(info.item.lParam, 0);
  // The control copies the text at once, so a refill for another row cannot change a read.
  wchar_t small[4] = {};
  LVITEMW read{};
  read.iSubItem = 0;
  read.pszText = small;
  read.cchTextMax = 4;
  // The answer counts characters without the terminator: t7 is 2, and with its null it fits the
  // four-character buffer.
  EXPECT_EQ(::SendMessageW(h.view->GetHwnd(), LVM_GETITEMTEXTW, 7, reinterpret_cast<LPARAM>(&read)), 2);
  EXPECT_STREQ(small, L"t7");
}

} // namespace
