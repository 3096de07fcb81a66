// A container without a native window of its own: its children are created in the window of
// its host (the nearest ancestor with a window) and it only positions them, inside the bounds
// where its parent last placed it.
#pragma once

#include "ui/core/container.h"

class CAurWindowlessPanel : public CAurContainer
{
public:
  CAurWindowlessPanel();

  // Creates the children in the host window; the panel keeps no handle, so that nothing done to
  // "its" window (showing, enabling, destroying) ever reaches the host.
  HWND Create(HWND parent) override;
  HWND GetHwnd() override;
  // Shows or hides every child, also those adopted later; until it is called, adopted children
  // keep their own visibility.
  void SetVisible(bool visible) override;
  int InsertChild(int index, IAurWindow *child) override;
  HWND CreateNativeWindow(HWND parent) override { return parent; }
  HWND CreateHandle(HWND parent) override { return parent; }
  bool GetClientArea(RECT *rect) override;
  void Arrange(const RECT &rect, int flags) override;

  // In the client coordinates of the host window.
  const RECT &GetBounds() const { return m_bounds; }

protected:
  void AdoptChild(IAurWindow *child) override;

private:
  // Without a window of its own the panel is seen only through its children: each child it
  // adopts takes the visibility the panel was given.
  void ApplyVisibility(IAurWindow *child);

  RECT m_bounds = {0, 0, 0, 0};
  bool m_visibilityGiven = false;
};
