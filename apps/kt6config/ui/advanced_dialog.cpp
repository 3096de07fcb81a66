/*
 * Edits the pair list with the list view itself as the working copy. OnInitDialog turns the
 * caller's pairs into rows, each row carrying its packed pair as item data; the handlers insert,
 * delete and move rows; RowPairs reads them back in order for OnAccept. Since a row's index column
 * is plain text, a handler that changes rows calls RenumberRows and then UpdateButtons. The mode
 * and ID fields only supply the next pair to add, and OnEndDialog hands their state back to the
 * caller.
 */
#include "apps/kt6config/ui/advanced_dialog.h"

#include "apps/kt6config/ui/mode_id.h"
#include "framework/msg_box.h"
#include "framework/string_resource.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/lists/list_view.h"
#include "ui/lists/list_view_column.h"

#include <climits>
#include <fmt/xchar.h>

namespace KT6::dlg {

namespace {

constexpr UINT kCaptionId = 13013;
constexpr UINT kIndexColumnId = 13030;
constexpr UINT kPairColumnId = 13031;
constexpr UINT kPairTextId = 13032;
constexpr UINT kListFullId = 13033;
constexpr UINT kDuplicateId = 13034;
constexpr UINT kUpBitmap = 1041;
constexpr UINT kDownBitmap = 1042;
constexpr COLORREF kMask = RGB(0, 255, 255);

} // namespace

// The three references are kept for the dialog's whole life and written at its end, so the
// caller's variables must outlive it.
CAdvanced::CAdvanced(std::vector<uint16_t> &pairs, int &lastMode, int &lastId)
    : Base(L"kt6_dlg_advanced.ui", nullptr), m_pairs(pairs), m_lastMode(lastMode), m_lastId(lastId)
{
  SetHelpId(kHelpTopic);
  // Wide enough for the list to show a pair's whole text beside its index.
  SetPreferredWidth(440);
  CUIBuilder &ui = GetBuilder();
  m_mode = Mandatory<CAurComboBox>(ui, "ComboMode");
  m_id = Mandatory<CAurIntEdit>(ui, "EditID");
  m_add = Mandatory<CAurButton>(ui, "ButtonAdd");
  m_delete = Mandatory<CAurButton>(ui, "ButtonDelete");
  m_up = Mandatory<CAurBitmapButton>(ui, "ButtonUp");
  m_down = Mandatory<CAurBitmapButton>(ui, "ButtonDown");
  m_list = Mandatory<CAurListView>(ui, "ListViewAlias");
  m_add->ClickEvent.Add(aur::MakeEventHandler(this, &CAdvanced::OnAdd));
  m_delete->ClickEvent.Add(aur::MakeEventHandler(this, &CAdvanced::OnDelete));
  m_up->ClickEvent.Add(aur::MakeEventHandler(this, &CAdvanced::OnMoveUp));
  m_down->ClickEvent.Add(aur::MakeEventHandler(this, &CAdvanced::OnMoveDown));
  m_list->SelectionChanged.Add(aur::MakeEventHandler(this, &CAdvanced::OnListSelectionChanged));
  for (const auto &[button, bitmap] : {std::pair{m_up, kUpBitmap}, std::pair{m_down, kDownBitmap}}) {
    const int image = button->AddBitmap(bitmap, kMask);
    // A negative index means the bitmap was not added; the button then stays without an image.
    if (image >= 0)
      button->SetImages(image);
  }
}

CAdvanced::~CAdvanced() = default;

bool CAdvanced::OnInitDialog()
{
  const bool result = Base::OnInitDialog();
  AddModes(*m_mode);
  // Negative means nothing was kept from an earlier opening, and the field stays as it is.
  if (m_lastMode >= 0)
    m_mode->SelectByData(static_cast<DWORD>(m_lastMode));
  if (m_lastId >= 0)
    m_id->SetEditText(fmt::format(L"{}", m_lastId));
  // Painting is held back while columns and rows are added, and must be switched on again below or
  // the list would stay unpainted.
  SetRedraw(false);
  CAurListViewColumnList &columns = m_list->GetColumns();
  columns.BeginUpdate();
  columns.Add(new CAurListViewColumn(kIndexColumnId, CAurListViewColumn::kFitHeader, 0));
  // The pair's column takes the rest of the list's width.
  columns.Add(new CAurListViewColumn(kPairColumnId, 1, 1));
  columns.EndUpdate();
  for (size_t i = 0; i < m_pairs.size(); ++i)
    InsertPair(static_cast<int>(i), m_pairs[i], INT_MAX);
  SetRedraw(true);
  // The buttons are set directly here: the new rows are unselected, so nothing can be deleted or
  // moved yet.
  m_add->SetEnabled(m_pairs.size() < kMaxPairs);
  m_delete->SetEnabled(false);
  m_up->SetEnabled(false);
  m_down->SetEnabled(false);
  return result;
}

void CAdvanced::OnEndDialog()
{
  m_lastMode = m_mode->GetCurSel();
  int id = -1;
  // The ID is kept only if the text parses and lies within the field's limits. Otherwise −1 is
  // stored, which makes the next opening leave the field alone.
  m_lastId = m_id->Parse(m_id->GetEditText(), id) == aur::kParseOk && id >= m_id->GetMinimum() &&
                     id <= m_id->GetMaximum()
                 ? id
                 : -1;
  Base::OnEndDialog();
}

void CAdvanced::OnAccept()
{
  m_pairs = RowPairs();
  Base::OnAccept();
}

// The item data is the pair itself, put there by InsertPair, so narrowing it back to 16 bits loses
// nothing. The shown texts are not parsed.
std::vector<uint16_t> CAdvanced::RowPairs()
{
  std::vector<uint16_t> pairs;
  const int count = m_list->GetItemCount();
  for (int row = 0; row < count; ++row)
    pairs.push_back(static_cast<uint16_t>(m_list->GetItemData(row)));
  return pairs;
}

void CAdvanced::SetRedraw(bool on)
{
  // Turning WM_SETREDRAW on again does not repaint what changed meanwhile, hence the explicit
  // invalidation.
  m_list->SendMessageW(WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (on)
    ::InvalidateRect(m_list->GetHwnd(), nullptr, TRUE);
}

void CAdvanced::InsertPair(int shownIndex, uint16_t pair, int position)
{
  const int count = m_list->GetItemCount();
  // A negative or too large position means the end: with three rows, INT_MAX becomes 3.
  const int at = position < 0 || position > count ? count : position;
  const int row = m_list->InsertItem(at, fmt::format(L"{}", shownIndex).c_str());
  if (row < 0)
    return;
  // The pair is split for display: 0x6303 gives mode 3 and ID 99.
  const aur::tstring text = aur::FormatResource(kPairTextId, pair & 0xFF, pair >> 8);
  m_list->SetItemText(row, 1, text.c_str());
  m_list->SetItemData(row, pair);
}

// Rows are numbered from 0. The handlers insert with a placeholder index of 0 and rely on this
// call to correct it and the rows after it.
void CAdvanced::RenumberRows()
{
  const int count = m_list->GetItemCount();
  for (int row = 0; row < count; ++row)
    m_list->SetItemText(row, 0, fmt::format(L"{}", row).c_str());
}

int CAdvanced::FirstSelectedRow()
{
  return m_list->GetNextItem(-1, LVNI_SELECTED);
}

// The list offers only a forward search, as used here, so the selected rows are walked until none
// follows. The search begins at −1 so that row 0 is included.
int CAdvanced::LastSelectedRow()
{
  int last = -1;
  for (int row = m_list->GetNextItem(-1, LVNI_SELECTED); row >= 0;
       row = m_list->GetNextItem(row, LVNI_SELECTED))
    last = row;
  return last;
}

void CAdvanced::UpdateButtons()
{
  m_add->SetEnabled(m_list->GetItemCount() < kMaxPairs);
  UpdateMoveButtons();
}

// Needs at least one selected row for Delete, a row above the first selected one for Up, and a row
// below the last one for Down. With rows 0 and 1 of four selected, Up is off and Down is on.
void CAdvanced::UpdateMoveButtons()
{
  const int last = LastSelectedRow();
  m_delete->SetEnabled(FirstSelectedRow() >= 0);
  m_up->SetEnabled(FirstSelectedRow() > 0);
  m_down->SetEnabled(last >= 0 && last < m_list->GetItemCount() - 1);
}

void CAdvanced::OnListSelectionChanged(const CAurListView::CArgs &)
{
  UpdateMoveButtons();
}

void CAdvanced::OnAdd(const CWin32Args &)
{
  if (m_list->GetItemCount() >= kMaxPairs) {
    aur::MsgBoxStr(m_hWnd, aur::LoadString(kListFullId), aur::LoadString(kCaptionId), MB_ICONINFORMATION);
    return;
  }
  const int mode = m_mode->GetCurSel();
  int id = 0;
  // Zero means both are usable and id has been filled in; anything else tells ShowModeIdFailure
  // what to report.
  if (const UINT failure = CheckModeAndId(mode, *m_id, id)) {
    ShowModeIdFailure(m_hWnd, failure, mode, *m_mode, *m_id);
    return;
  }
  // Mode 3 with ID 99 becomes 3 | 0x6300 = 0x6303.
  const auto pair = static_cast<uint16_t>(mode | (id << 8));
  for (const uint16_t existing : RowPairs()) {
    if (existing == pair) {
      aur::MsgBoxStr(m_hWnd, aur::LoadString(kDuplicateId), aur::LoadString(kCaptionId), MB_ICONWARNING);
      return;
    }
  }
  // The new pair goes above the first selected row, or to the end when nothing is selected.
  const int first = FirstSelectedRow();
  InsertPair(0, pair, first >= 0 ? first : INT_MAX);
  RenumberRows();
  UpdateButtons();
}

void CAdvanced::OnDelete(const CWin32Args &)
{
  // After a deletion the next row slides into the same index, so row advances only past rows that
  // stay, and the count is read anew each time. Advancing always would skip the second of two
  // adjacent selected rows.
  for (int row = 0; row < m_list->GetItemCount();) {
    if (m_list->GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
      m_list->DeleteItem(row);
    else
      ++row;
  }
  RenumberRows();
  UpdateButtons();
}

// Only the neighbour is deleted and inserted again, so the selected rows keep their selection and
// the button can be pressed repeatedly. Unselected rows between selected ones travel along.
void CAdvanced::OnMoveUp(const CWin32Args &)
{
  const int first = FirstSelectedRow();
  if (first > 0) {
    SetRedraw(false);
    // The row above the block goes below it, so the block moves up by one.
    const auto pair = static_cast<uint16_t>(m_list->GetItemData(first - 1));
    m_list->DeleteItem(first - 1);
    // Looked up after the deletion, which has shifted the block. With A B C D and B, C selected,
    // deleting A leaves them at rows 0 and 1, and A goes in at 2: B C A D.
    InsertPair(0, pair, LastSelectedRow() + 1);
    RenumberRows();
    SetRedraw(true);
  }
  UpdateButtons();
}

void CAdvanced::OnMoveDown(const CWin32Args &)
{
  const int last = LastSelectedRow();
  if (last >= 0 && last < m_list->GetItemCount() - 1) {
    SetRedraw(false);
    // The row below the block goes above it, so the block moves down by one.
    const auto pair = static_cast<uint16_t>(m_list->GetItemData(last + 1));
    m_list->DeleteItem(last + 1);
    // The deletion was below the block, so its rows have not shifted. With A B C D and B, C
    // selected, D goes in at row 1: A D B C.
    InsertPair(0, pair, FirstSelectedRow());
    RenumberRows();
    SetRedraw(true);
  }
  UpdateButtons();
}

} // namespace KT6::dlg
