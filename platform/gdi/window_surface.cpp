#include "window_surface.h"

#include "pixel_surface.h"
#include "platform/user/caret.h"
#include "platform/user/paint_state.h"
#include "platform/user/user_lock.h"
#include "platform/user/window_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace aur::platform::gdi {

namespace {

namespace user = aur::platform::user;

// The window system holds this for each painted top-level window; the presenter's thread
// reads it while the window's own thread draws, so the pointer swap on resize is guarded.
class WindowPixels : public user::WindowSurface
{
public:
  std::shared_ptr<Surface> Get()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_surface;
  }
  void Set(std::shared_ptr<Surface> surface)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_surface = std::move(surface);
  }

private:
  std::mutex m_lock;
  std::shared_ptr<Surface> m_surface;
};

void CopyOverlap(const Surface &from, Surface &to)
{
  const int w = std::min(from.Width(), to.Width()), h = std::min(from.Height(), to.Height());
  for (int y = 0; y < h; ++y)
    std::memcpy(to.Row32(y), from.Row32(y), static_cast<size_t>(w) * 4);
}

} // namespace

std::shared_ptr<Surface> AcquireWindowSurface(HWND topLevel, bool *resized)
{
  if (resized)
    *resized = false;
  int width = 0, height = 0;
  std::shared_ptr<user::WindowSurface> held;
  {
    user::UserGuard guard(user::UserLock());
    user::WindowRecord *window = user::FindWindowLocked(topLevel);
    if (!window || window->destroyed || !user::IsTopLevel(*window))
      return nullptr;
    width = window->rect.right - window->rect.left;
    height = window->rect.bottom - window->rect.top;
    if (!window->surface)
      window->surface = std::make_shared<WindowPixels>();
    held = window->surface;
  }
  auto *pixels = dynamic_cast<WindowPixels *>(held.get());
  if (!pixels || width <= 0 || height <= 0)
    return nullptr;
  std::shared_ptr<Surface> surface = pixels->Get();
  if (surface && surface->Width() == width && surface->Height() == height)
    return surface;
  std::shared_ptr<Surface> fresh = Surface::Create(width, height, 32);
  if (!fresh)
    return nullptr;
  if (surface)
    CopyOverlap(*surface, *fresh);
  pixels->Set(fresh);
  if (resized)
    *resized = true;
  return fresh;
}

bool CopyWindowSurface(HWND topLevel, const RECT &windowArea, uint32_t *pixels, int stridePixels)
{
  if (!pixels || stridePixels < 0)
    return false;
  std::shared_ptr<user::WindowSurface> held = user::GetWindowSurface(topLevel);
  auto *windowPixels = dynamic_cast<WindowPixels *>(held.get());
  std::shared_ptr<Surface> surface = windowPixels ? windowPixels->Get() : nullptr;
  if (!surface)
    return false;
  RECT area;
  const RECT bounds = surface->Bounds();
  if (!IntersectRect(&area, &windowArea, &bounds))
    return true;
  if (area.right - area.left > stridePixels)
    area.right = area.left + stridePixels;
  for (int y = area.top; y < area.bottom; ++y) {
    const uint32_t *from = surface->Row32(y) + area.left;
    uint32_t *to =
        pixels + static_cast<size_t>(y - windowArea.top) * stridePixels + (area.left - windowArea.left);
    for (int x = 0; x < area.right - area.left; ++x)
      to[x] = from[x] & 0x00FFFFFFu;
  }
  // The carets are laid over what is shown, never drawn into the window's pixels.
  for (const user::CaretPicture &caret : user::VisibleCaretsOf(topLevel)) {
    RECT inverted;
    if (!IntersectRect(&inverted, &caret.area, &area))
      continue;
    for (int y = inverted.top; y < inverted.bottom; ++y) {
      uint32_t *row = pixels + static_cast<size_t>(y - windowArea.top) * stridePixels;
      for (int x = inverted.left; x < inverted.right; ++x)
        if (!caret.grey || ((x + y) & 1) == 0)
          row[x - windowArea.left] ^= 0x00FFFFFFu;
    }
  }
  return true;
}

} // namespace aur::platform::gdi
