// A panel that shows one of its children (pages) at a time over its whole client area, less
// its margin; tab panels and tab controls switch it. It has no grid layout.
#pragma once

#include "ui/core/panel_base.h"

class CAurSwitchPanel : public CAurPanelBase
{
public:
  CAurSwitchPanel() = default;

  // Container
  int AddChild(IAurWindow *page) override;
  int InsertChild(int index, IAurWindow *page) override;
  void RemoveChild(IAurWindow *page) override;
  void RemoveAllChildren() override;
  void SetEnabled(bool enabled) override;
  bool GetClientArea(RECT *rect) override;
  void InvalidateLayout() override;
  void Measure() override;
  void ArrangeChildren(int flags) override;
  void CreateChildren(HWND parent) override;
  void DestroyChildren() override;

  // Own operations
  virtual void ShowPageWindow(int index);
  virtual void ShowPage(int index);

  int GetActiveIndex() const { return m_activeIndex; }
  // An index that names no page leaves no page active; the page shown before stays visible.
  void SetActiveIndex(int index) { Activate(index); }
  IAurWindow *GetActivePage();
  void SetActivePage(IAurWindow *page);
  void HidePage(int index);

private:
  bool IsPageIndex(int index) { return index >= 0 && index < GetChildCount(); }
  void Activate(int index);

  int32_t m_activeIndex = -1;
};
