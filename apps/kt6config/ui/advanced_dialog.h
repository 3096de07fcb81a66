// The advanced configuration: an ordered list of up to 16 mode/ID pairs (low byte mode, high
// byte ID) edited in a list with Add, Delete and the two move buttons. The caller's list changes
// only on OK; the mode and ID last shown are kept for the next opening on every end.
#pragma once

#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/lists/list_view.h"

#include <cstdint>
#include <vector>

class CAurBitmapButton;
class CAurButton;
class CAurComboBox;
class CAurIntEdit;

namespace KT6::dlg {

class CAdvanced : public CAurLayoutDialog<CAurOkCancelDialog>
{
  typedef CAurLayoutDialog<CAurOkCancelDialog> Base;

public:
  static constexpr int kHelpTopic = 1;
  static constexpr int kMaxPairs = 16;

  CAdvanced(std::vector<uint16_t> &pairs, int &lastMode, int &lastId);
  ~CAdvanced() override;

  bool OnInitDialog() override;
  void OnEndDialog() override;
  // The commit step of OK.
  void OnAccept() override;

  void OnAdd(const CWin32Args &);
  void OnDelete(const CWin32Args &);
  void OnMoveUp(const CWin32Args &);
  void OnMoveDown(const CWin32Args &);
  void OnListSelectionChanged(const CAurListView::CArgs &);

  // At position (a large value: the end), column 0 the index shown, column 1 the pair's text.
  void InsertPair(int shownIndex, uint16_t pair, int position);
  void RenumberRows();
  // −1 when no row is selected.
  int FirstSelectedRow();
  int LastSelectedRow();
  void UpdateButtons();

  CAurListView *GetList() { return m_list; }
  // The pairs in row order, as OK would keep them.
  std::vector<uint16_t> RowPairs();
  template <class T> T *Control(const char *name) { return GetBuilder().GetControl<T>(name); }

private:
  void UpdateMoveButtons();
  void SetRedraw(bool on);

  std::vector<uint16_t> &m_pairs;
  int &m_lastMode;
  int &m_lastId;
  CAurComboBox *m_mode = nullptr;
  CAurIntEdit *m_id = nullptr;
  CAurButton *m_add = nullptr;
  CAurButton *m_delete = nullptr;
  CAurBitmapButton *m_up = nullptr;
  CAurBitmapButton *m_down = nullptr;
  CAurListView *m_list = nullptr;
};

} // namespace KT6::dlg
