// A control that stacks its children as collapsible sections: each child's text is its
// section's title, and a click on the header rolls the child's window up or down. The panel
// and its sections share one window; the panel handles its messages first and hands the rest
// to the sections.
#pragma once

#include "ui/frames/kit/collapse_sections.h"
#include "ui/frames/shared_window_panel.h"

#include <vector>

class CAurCollapseContainer : public aur::frames::CCollapseSections
{
public:
  static constexpr UINT kCollapsedGlyph = 1002;
  static constexpr UINT kExpandedGlyph = 1003;
};

class CAurCollapsePanel : public CAurSharedWindowPanel<CAurCollapsePanel, CAurCollapseContainer>
{
  typedef CAurSharedWindowPanel<CAurCollapsePanel, CAurCollapseContainer> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurCollapsePanel();
  // The window goes before the container, and the children the builder handed over are
  // deleted with the panel.
  ~CAurCollapsePanel() override;

  void SetBackgroundColor(COLORREF colour) override;
  int AddChild(IAurWindow *child) override;
  void RemoveChild(IAurWindow *child) override;
  void RemoveAllChildren() override;
  int GetChildCount() override { return static_cast<int>(m_children.size()); }
  bool FindChild(IAurWindow *child, int *index) override;
  IAurWindow *GetChildAt(int index) override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void InvalidateLayout() override;
  void Measure() override;

  void RebuildSections(bool add);
  int AddChildSection(IAurWindow *child);
  void BeginUpdate() {}
  void EndUpdate();

  BEGIN_MSG_MAP(CAurCollapsePanel)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  std::vector<IAurWindow *> m_children;
};
