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
  void SetVisible(bool visible) override;
  HWND CreateNativeWindow(HWND parent) override { return parent; }
  HWND CreateHandle(HWND parent) override { return parent; }
  bool GetClientArea(RECT *rect) override;
  void Arrange(const RECT &rect, int flags) override;

  // In the client coordinates of the host window.
  const RECT &GetBounds() const { return m_bounds; }

private:
  RECT m_bounds = {0, 0, 0, 0};
};
