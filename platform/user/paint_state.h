// Where the drawing layer joins the window system: the area of a window that needs painting,
// the surface the layer keeps per window, and the default handling of the painting messages.
#pragma once

#include "window_record.h"

#include <memory>

namespace aur::platform::user {

struct UpdateArea
{
  bool needsPaint{false};
  bool erase{false};
  bool frame{false};
  RECT rect{}; // client coordinates; a bounding box of every invalidation since the last paint
};

// The window's update area; with validate set it is taken (as BeginPaint does).
UpdateArea GetUpdateArea(HWND hwnd, bool validate);

void SetWindowSurface(HWND hwnd, std::shared_ptr<WindowSurface> surface);
std::shared_ptr<WindowSurface> GetWindowSurface(HWND hwnd);

// DefWindowProcW offers WM_PAINT, WM_ERASEBKGND, WM_NCPAINT, WM_PRINT, WM_PRINTCLIENT,
// WM_SYNCPAINT and the WM_CTLCOLOR messages to this handler first; true means handled, with
// the message's result. Without one, WM_PAINT validates the window and the others answer 0.
using DefaultPaintHandler = bool (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
void SetDefaultPaintHandler(DefaultPaintHandler handler);
DefaultPaintHandler GetDefaultPaintHandler();

} // namespace aur::platform::user
