// A scrolling column of rollouts: each child of the panel is shown in a framed rollout with a
// title button that rolls it up or out. The panel and its column share one window; the panel
// handles its messages first and hands the rest to the column.
#pragma once

#include "ui/frames/kit/rollout_column.h"
#include "ui/frames/rollout_item.h"
#include "ui/frames/shared_window_panel.h"

#include <vector>

class CAurRolloutContainer : public aur::frames::CRolloutColumn
{
};

class CAurRolloutPanel : public CAurSharedWindowPanel<CAurRolloutPanel, CAurRolloutContainer>
{
  typedef CAurSharedWindowPanel<CAurRolloutPanel, CAurRolloutContainer> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurRolloutPanel();
  // The window (and with it the rollouts) goes first; then the children and the items.
  ~CAurRolloutPanel() override;

  int AddChild(IAurWindow *child) override;
  int InsertChild(int index, IAurWindow *child) override;
  void RemoveChild(IAurWindow *child) override;
  void RemoveAllChildren() override;
  int GetChildCount() override { return static_cast<int>(m_items.size()); }
  bool FindChild(IAurWindow *child, int *index) override;
  IAurWindow *GetChildAt(int index) override;
  HWND CreateNativeWindow(HWND parent) override;
  void OnCreated() override;
  void InvalidateLayout() override;
  void Measure() override;

  void RebuildRollouts(bool create);
  int IndexOfChild(IAurWindow *child) const;
  void ExpandChild(IAurWindow *child, bool expand);
  bool IsChildExpanded(IAurWindow *child, bool *expanded) const;
  void SetChildTitle(IAurWindow *child, const wchar_t *text);
  void BeginUpdate() { m_container->SetLayoutEnabled(false); }
  void EndUpdate();
  CAurRolloutItem *GetItem(int index) const;

  BEGIN_MSG_MAP(CAurRolloutPanel)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  void BuildRollout(CAurRolloutItem *item, int index);
  void DropRollout(CAurRolloutItem *item);

  std::vector<CAurRolloutItem *> m_items;
};
