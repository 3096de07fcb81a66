/*
 * Lets the user pick one device by serial number from a list that follows discovery while the
 * dialog is open. OnInitDialog subscribes to discovery and copies the known serials into m_known;
 * later events are posted to the dialog's window, change the set there and rebuild the rows from
 * it. A row carries its serial as item data, which is how a selection becomes a device again, with
 * 0 standing for none. Validate stores the selected serial for GetChosenSerial. The subscription
 * must end before the object does, since the handlers hold a bare pointer to it.
 */
#include "apps/vrd/ui/select_vrd.h"

#include "apps/vrd/core/vrd_comms.h"
#include "framework/msg_box.h"
#include "ui/controls/static.h"
#include "ui/core/async_lambda.h"
#include "ui/core/edit_templates.h"
#include "ui/core/panel.h"
#include "ui/lists/list_view.h"
#include "ui/lists/list_view_column.h"

#include <fmt/xchar.h>

namespace VRD {

CSelectVRD::CSelectVRD()
{
  auto *panel = new CAurPanel;
  panel->SetRow(1);
  panel->SetHorizontalAlignment(3);
  panel->SetVerticalAlignment(3);
  panel->SetHorizontalStretch(1);
  panel->SetVerticalStretch(1);
  m_content->AddChild(panel);

  auto *label = new CAurStatic;
  label->SetText(aur::UiString(13060, L"VRDs found:").c_str());
  label->SetRow(1);
  panel->AddChild(label);

  m_list = new CAurListView;
  m_list->SetRow(2);
  m_list->SetHorizontalAlignment(3);
  m_list->SetVerticalAlignment(3);
  m_list->SetHorizontalStretch(1);
  m_list->SetVerticalStretch(1);
  m_list->SetShowHeader(true);
  m_list->SetSingleSelection(true);
  m_list->SetShowSelectionAlways(true);
  m_list->SetFullRowSelect(true);
  m_list->ItemActivate.Add(aur::MakeEventHandler(this, &CSelectVRD::OnActivate));
  panel->AddChild(m_list);
  SetText(aur::UiString(13055, L"Select VRD").c_str());
}

CSelectVRD::~CSelectVRD()
{
  // Covers a dialog destroyed without OnEndDialog; after a normal end m_following is already false
  // and nothing is removed twice.
  Unfollow();
}

void CSelectVRD::Unfollow()
{
  if (!m_following)
    return;
  // Equal handlers are removed and deleted; a handler running on discovery's thread is waited
  // out, so no call reaches this dialog afterwards.
  comms::CDiscovery &discovery = comms::CDiscovery::Instance();
  discovery.Added.Remove(new aur::CEventHandlerImplT<CSelectVRD, const unsigned>(this, &CSelectVRD::OnAdd),
                         true);
  discovery.Removed.Remove(
      new aur::CEventHandlerImplT<CSelectVRD, const unsigned>(this, &CSelectVRD::OnRemove), true);
  m_following = false;
}

void CSelectVRD::OnActivate(const CAurListView::CArgs &)
{
  OnOK();
}

bool CSelectVRD::OnInitDialog()
{
  const bool result = CAurOkCancelDialog::OnInitDialog();
  comms::CDiscovery &discovery = comms::CDiscovery::Instance();
  // Subscribing comes before the snapshot below, so a device that appears between the two is not
  // lost. If it turns up in both, the set absorbs the second insert.
  discovery.Added.Add(new aur::CEventHandlerImplT<CSelectVRD, const unsigned>(this, &CSelectVRD::OnAdd));
  discovery.Removed.Add(new aur::CEventHandlerImplT<CSelectVRD, const unsigned>(this, &CSelectVRD::OnRemove));
  m_following = true;
  m_known = discovery.GetSerials();

  m_list->SetRedraw(FALSE);
  m_list->DeleteAllItems();
  CAurListViewColumnList &columns = m_list->GetColumns();
  columns.BeginUpdate();
  columns.Clear();
  columns.Add(new CAurListViewColumn(13057u, 1, 1));
  columns.EndUpdate();
  columns.Refresh();
  m_list->SetRedraw(TRUE);
  ::SetFocus(m_list->m_hWnd);
  // No device has serial 0, so this selects the first row.
  RefreshList(0);
  EnableOK();
  return result;
}

void CSelectVRD::OnEndDialog()
{
  Unfollow();
  CAurOkCancelDialog::OnEndDialog();
}

void CSelectVRD::OnAdd(const unsigned &serial)
{
  // The event can arrive on discovery's thread, so the set and the list are touched in the posted
  // lambda. The serial is captured by value because the reference need not outlive this call.
  aur::PostAsyncLambda(m_hWnd, [this, serial] {
    m_known.insert(serial);
    RefreshKeepingSelection();
  });
}

void CSelectVRD::OnRemove(const unsigned &serial)
{
  aur::PostAsyncLambda(m_hWnd, [this, serial] {
    m_known.erase(serial);
    RefreshKeepingSelection();
  });
}

void CSelectVRD::RefreshList(unsigned select)
{
  if (!m_list->m_hWnd)
    return;
  m_list->SetRedraw(FALSE);
  const int wanted = static_cast<int>(m_known.size());
  // The placeholder row carries 0 and is never a device.
  if (m_list->GetItemCount() > 0 && m_list->GetItemData(0) == 0)
    m_list->DeleteAllItems();
  while (m_list->GetItemCount() > wanted)
    m_list->DeleteItem(m_list->GetItemCount() - 1);
  while (m_list->GetItemCount() < wanted)
    m_list->InsertItem(m_list->GetItemCount(), L"");
  int index = 0;
  int chosen = 0;
  // The set iterates in ascending numeric order, so 57 comes before 1200, which sorting the texts
  // would reverse. If 1200 was selected and has gone, no serial matches, chosen stays 0 and row 57
  // is selected.
  for (const unsigned serial : m_known) {
    m_list->SetItemText(index, 0, fmt::format(L"{}", serial).c_str());
    m_list->SetItemData(index, serial);
    if (serial == select)
      chosen = index;
    ++index;
  }
  if (!m_known.empty()) {
    m_list->ClearSelection();
    m_list->SelectItem(chosen);
    m_list->EnsureVisible(chosen, FALSE);
    m_list->SetEnabled(true);
  } else {
    // The trimming above has left no rows here, so the notice becomes row 0. Its data of 0 makes
    // SelectedSerial report no device even if the row is selected.
    const int row = m_list->InsertItem(0, aur::UiString(13058, L"No VRDs found.").c_str());
    m_list->SetItemData(row, 0);
    m_list->SetEnabled(false);
  }
  m_list->SetRedraw(TRUE);
  ::InvalidateRect(m_list->m_hWnd, nullptr, TRUE);
}

unsigned CSelectVRD::SelectedSerial()
{
  if (!m_list->m_hWnd)
    return 0;
  const int row = m_list->GetNextItem(-1, LVNI_ALL | LVNI_SELECTED);
  return row < 0 ? 0 : static_cast<unsigned>(m_list->GetItemData(row));
}

void CSelectVRD::RefreshKeepingSelection()
{
  // The selected serial is read before the rebuild, because a row index may stand for another
  // device afterwards.
  RefreshList(SelectedSerial());
  EnableOK();
}

void CSelectVRD::EnableOK()
{
  if (m_okButton)
    m_okButton->SetEnabled(!m_known.empty());
}

bool CSelectVRD::Validate()
{
  m_chosen = SelectedSerial();
  if (m_chosen == 0) {
    aur::MsgBoxStr(m_hWnd, aur::UiString(13056, L"Please select an VRD to continue."), GetText(),
                   MB_ICONINFORMATION);
    return false;
  }
  return true;
}

} // namespace VRD
