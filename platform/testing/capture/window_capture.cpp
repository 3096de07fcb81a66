/*
 * Writes a window's rectangle to a PNG file by one of two routes. CaptureWindowToPng first has the
 * whole tree paint what is pending, then copies a visible window's area out of its top-level
 * window's pixels. A hidden window, or one whose pixels cannot be copied, goes to PrintToPng,
 * which sends WM_PRINT into a memory bitmap. Windows with an empty rectangle are refused before
 * either route.
 */
#include "window_capture.h"

#include "platform/gdi/dib_section.h"
#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"
#include "platform/gdi/window_surface.h"

#include <vector>

namespace aur::testing {

namespace gdi = aur::platform::gdi;

namespace {

// The window's tree through WM_PRINT into a bitmap of its size.
bool PrintToPng(HWND hwnd, int width, int height, const std::string &path)
{
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void *bits = nullptr;
  HBITMAP bitmap = gdi::CreateTopDownDibSection(memory, width, height, &bits);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(memory),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    // The bitmap is taken out of the DC before it is saved and deleted, since GDI does not delete
    // a bitmap that is still selected.
    SelectObject(memory, old);
    ok = gdi::SaveBitmapAsPng(bitmap, path);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

} // namespace

bool CaptureWindowToPng(HWND hwnd, const std::string &path)
{
  if (!IsWindow(hwnd))
    return false;
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top)
    top = hwnd;
  // Everything pending first, the frames included.
  RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT window, topRect;
  GetWindowRect(hwnd, &window);
  GetWindowRect(top, &topRect);
  const int width = window.right - window.left, height = window.bottom - window.top;
  if (width <= 0 || height <= 0)
    return false;
  if (!IsWindowVisible(hwnd))
    return PrintToPng(hwnd, width, height, path);
  std::shared_ptr<gdi::Surface> picture = gdi::Surface::Create(width, height, 32);
  if (!picture)
    return false;
  RECT area = window;
  // The copy counts from the top-level window's corner, frame included. A child at 110, 130 on the
  // screen in a window at 50, 50 starts at 60, 80.
  OffsetRect(&area, -topRect.left, -topRect.top);
  if (!gdi::CopyWindowSurface(top, area, picture->Row32(0), static_cast<int>(picture->Stride() / 4)))
    return PrintToPng(hwnd, width, height, path);
  return gdi::WritePng(*picture, path, false);
}

} // namespace aur::testing
