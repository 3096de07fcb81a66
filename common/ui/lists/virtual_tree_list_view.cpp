/*
 * Feeds an owner-data list control on demand: a display request arrives as a reflected
 * notification, GetItem picks a cached item for the row, FillItem writes its cells, and a pointer
 * to the text goes back to the control. Single-row requests reuse the items of m_cache, while
 * multi-row queries get separate items in m_queryItems. The items name the root as parent without
 * being its children, so these two vectors alone own them.
 */
#include "ui/lists/virtual_tree_list_view.h"

namespace {

const wchar_t kEmpty[] = L"";

} // namespace

CAurVirtualTreeListViewEx::CAurVirtualTreeListViewEx()
{
  SetOwnerData(true);
}

CAurVirtualTreeListViewEx::~CAurVirtualTreeListViewEx()
{
  // Cached items hang off the root without being its children; unlink them first so that
  // they ask no view about rows while it goes.
  for (auto &item : m_cache)
    if (item)
      item->SetParentLink(nullptr);
  for (auto &item : m_queryItems)
    item->SetParentLink(nullptr);
  m_cache.clear();
  m_queryItems.clear();
  FillItem = nullptr;
}

// Rows at or above the top row share slot 0. With top row 100, row 105 gets slot 5 and row 40 gets
// slot 0.
int CAurVirtualTreeListViewEx::FirstRowSlot(int row) const
{
  const int top = GetTopIndex();
  return row > top ? row - top : 0;
}

CAurTreeListViewEx::CItem *CAurVirtualTreeListViewEx::NewRowItem() const
{
  auto *item = new CItem(const_cast<CAurVirtualTreeListViewEx *>(this)->GetColumns().Count(), true);
  item->SetFlag(kTopLevel, true);
  item->SetParentLink(m_root);
  return item;
}

// The returned item stands for this row only until a request lands on the same slot, which
// renumbers and refills it. A negative row, or one more than kLargestSlot below the top, gives
// null; that also bounds the cache.
CAurTreeListViewEx::CItem *CAurVirtualTreeListViewEx::GetItem(int row)
{
  if (row < 0)
    return nullptr;
  const int slot = FirstRowSlot(row);
  if (slot > kLargestSlot)
    return nullptr;
  if (m_cache.size() <= static_cast<size_t>(slot))
    m_cache.resize(static_cast<size_t>(slot) + 1);
  std::unique_ptr<CItem> &entry = m_cache[static_cast<size_t>(slot)];
  if (!entry)
    entry.reset(NewRowItem());
  entry->SetRow(row);
  if (FillItem)
    FillItem(entry.get());
  return entry.get();
}

CAurTreeListViewEx::CItem *CAurVirtualTreeListViewEx::QueryItem(int row)
{
  if (row < 0 || !::IsWindow(m_hWnd) || row >= GetItemCount())
    return nullptr;
  // The vector holds pointers, so items handed out earlier stay in place when it grows.
  m_queryItems.emplace_back(NewRowItem());
  CItem *item = m_queryItems.back().get();
  item->SetRow(row);
  if (FillItem)
    FillItem(item);
  return item;
}

// Appends to the caller's vector and returns its whole size, entries already there included.
int CAurVirtualTreeListViewEx::GetSelectedItems(std::vector<CItem *> &items)
{
  m_queryItems.clear();
  if (::IsWindow(m_hWnd))
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
      if (CItem *item = QueryItem(row))
        items.push_back(item);
  return static_cast<int>(items.size());
}

bool CAurVirtualTreeListViewEx::GetItemsForRows(const std::vector<int> &rows, std::vector<CItem *> &items)
{
  m_queryItems.clear();
  items.reserve(items.size() + rows.size());
  // A row out of range adds a null entry, so the results stay in step with rows.
  for (int row : rows)
    items.push_back(QueryItem(row));
  return !items.empty();
}

LRESULT CAurVirtualTreeListViewEx::OnGetDispInfo(NMLVDISPINFOW *info)
{
  LVITEMW &item = info->item;
  if (item.mask & LVIF_TEXT) {
    CItem *row = GetItem(item.iItem);
    const CCell *cell = row ? row->GetCell(item.iSubItem) : nullptr;
    // The text stays where it is until the next request refills the item; the control
    // copies it at once.
    item.pszText = const_cast<wchar_t *>(cell ? cell->text.c_str() : kEmpty);
  }
  if (item.mask & LVIF_IMAGE)
    item.iImage = -1;
  if (item.mask & LVIF_INDENT)
    item.iIndent = 0;
  if (item.mask & LVIF_PARAM)
    item.lParam = 0;
  return 0;
}

BOOL CAurVirtualTreeListViewEx::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                     LRESULT &lResult, DWORD dwMsgMapID)
{
  if (dwMsgMapID == 0 && uMsg == OCM_NOTIFY && lParam) {
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    switch (header->code) {
    case LVN_GETDISPINFOW:
      lResult = OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW *>(header));
      return TRUE;
    case LVN_ODCACHEHINT:
      lResult = 0;
      return TRUE;
    case LVN_ODFINDITEMW:
      // -1 tells the control that no row matches the search.
      lResult = -1;
      return TRUE;
    default:
      break;
    }
  }
  return CAurTreeListViewEx::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}
