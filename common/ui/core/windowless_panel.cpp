#include "ui/core/windowless_panel.h"

CAurWindowlessPanel::CAurWindowlessPanel()
{
  SetLayout(new CAurLayout);
}

HWND CAurWindowlessPanel::Create(HWND parent)
{
  SetFlag(kAurWindowCreating, true);
  CreateChildren(CreateHandle(parent));
  OnCreated();
  SetFlag(kAurWindowCreating, false);
  return parent;
}

HWND CAurWindowlessPanel::GetHwnd()
{
  return m_parent ? m_parent->GetHwnd() : nullptr;
}

void CAurWindowlessPanel::SetVisible(bool visible)
{
  CAurContainer::SetVisible(visible);
  m_visibilityGiven = true;
  ForEachChild([visible](int, IAurWindow *child) {
    child->SetVisible(visible);
    return true;
  });
}

void CAurWindowlessPanel::ApplyVisibility(IAurWindow *child)
{
  if (child && m_visibilityGiven)
    child->SetVisible(IsVisible());
}

void CAurWindowlessPanel::AdoptChild(IAurWindow *child)
{
  // Before the container creates the child's window, so that it never shows in passing.
  ApplyVisibility(child);
  CAurContainer::AdoptChild(child);
}

int CAurWindowlessPanel::InsertChild(int index, IAurWindow *child)
{
  // The container's insertion adopts without the virtual step above.
  ApplyVisibility(child);
  return CAurContainer::InsertChild(index, child);
}

bool CAurWindowlessPanel::GetClientArea(RECT *rect)
{
  if (rect)
    *rect = m_bounds;
  return true;
}

void CAurWindowlessPanel::Arrange(const RECT &rect, int flags)
{
  // The panel itself never moves: there is no window to move.
  m_bounds = rect;
  ArrangeChildren(flags & ~1);
}
