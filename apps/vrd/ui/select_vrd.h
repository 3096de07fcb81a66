// The modal choice of a VRD device among those discovery knows, listed by serial number and
// kept current while devices come and go.
#pragma once

#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/lists/list_view.h"

#include <cstdint>
#include <set>

namespace VRD {

class CSelectVRD : public CAurOkCancelDialog
{
public:
  CSelectVRD();
  ~CSelectVRD() override;

  bool OnInitDialog() override;
  void OnEndDialog() override;
  bool Validate() override;

  void OnAdd(const unsigned &serial);
  void OnRemove(const unsigned &serial);

  unsigned GetChosenSerial() const { return m_chosen; }
  CAurListView *GetListView() { return m_list; }
  const std::set<unsigned> &GetKnown() const { return m_known; }

private:
  void RefreshList(unsigned select);
  void RefreshKeepingSelection();
  void EnableOK();
  unsigned SelectedSerial();
  void OnActivate(const CAurListView::CArgs &);
  void Unfollow();

  CAurListView *m_list = nullptr;
  std::set<unsigned> m_known;
  unsigned m_chosen = 0;
  bool m_following = false;
};

} // namespace VRD
