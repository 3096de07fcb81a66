// CAurVirtualTreeListViewEx: the tree-list view as an owner-data list. The native list holds
// only a row count; each row the list or the painting needs is produced on demand in an item
// of a small cache (one per row position below the top row) and filled by the owner. Nothing
// is kept per row, so a million rows cost what a page of them costs.
#pragma once

#include "ui/lists/tree_list_view.h"

#include <functional>
#include <memory>
#include <vector>

class CAurVirtualTreeListViewEx : public CAurTreeListViewEx
{
public:
  static constexpr int kLargestSlot = 10000;

  // Called to fill the item of a row; the row is the item's row field.
  std::function<void(CItem *)> FillItem;

  CAurVirtualTreeListViewEx();
  ~CAurVirtualTreeListViewEx() override;

  CItem *GetItem(int row) override;
  using CAurTreeListViewEx::GetItem;
  // Multi-row queries get an item of their own for each row, kept until the next such query,
  // so that no two rows share one item.
  int GetSelectedItems(std::vector<CItem *> &items) override;
  bool GetItemsForRows(const std::vector<int> &rows, std::vector<CItem *> &items) override;

  int FirstRowSlot(int row) const;
  size_t GetCacheSize() const { return m_cache.size(); }
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;
  LRESULT OnGetDispInfo(NMLVDISPINFOW *info);

private:
  CItem *NewRowItem() const;
  CItem *QueryItem(int row);

  std::vector<std::unique_ptr<CItem>> m_cache;
  std::vector<std::unique_ptr<CItem>> m_queryItems;
};
