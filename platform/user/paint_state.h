// Where the drawing layer joins the window system: the area of a window that needs painting,
// the surface the layer keeps per window, and the default handling of the painting messages.
#pragma once

#include "window_record.h"

#include <memory>
#include <vector>

namespace aur::platform::user {

struct UpdateArea
{
  bool needsPaint{false};
  bool erase{false};
  bool frame{false};
  RECT rect{};               // client coordinates: the bounding box of rects
  std::vector<RECT> rects{}; // disjoint; everything invalidated since the last paint
};

// Invalidates the children under an area of the window's client area (lock held): those the
// window does not clip away, or all of them with all set.
void InvalidateChildrenLocked(WindowRecord &window, const RECT &area, bool erase, bool all);

// The window's update area; with validate set it is taken (as BeginPaint does).
UpdateArea GetUpdateArea(HWND hwnd, bool validate);

void SetWindowSurface(HWND hwnd, std::shared_ptr<WindowSurface> surface);
std::shared_ptr<WindowSurface> GetWindowSurface(HWND hwnd);

// DefWindowProcW offers WM_PAINT, WM_ERASEBKGND, WM_NCPAINT, WM_NCACTIVATE, WM_PRINT,
// WM_PRINTCLIENT, WM_SYNCPAINT and the WM_CTLCOLOR messages to this handler first, and
// WM_SETCURSOR where neither the parent nor the class cursor decided; true means handled,
// with the message's result. Without one, WM_PAINT validates the window, WM_NCACTIVATE
// answers TRUE and the others 0.
using DefaultPaintHandler = bool (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
void SetDefaultPaintHandler(DefaultPaintHandler handler);
DefaultPaintHandler GetDefaultPaintHandler();

// Reads the rectangles of a region handle for the calls that take one (RedrawWindow); false
// when the handle is not a region. Installed by the drawing layer.
using RegionReader = bool (*)(HRGN region, std::vector<RECT> &rects);
void SetRegionReader(RegionReader reader);

} // namespace aur::platform::user
