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

void CopyRows(const Surface &from, Surface &to, const RECT &area)
{
  for (int y = area.top; y < area.bottom; ++y)
    std::memcpy(to.Row32(y) + area.left, from.Row32(y) + area.left,
                static_cast<size_t>(area.right - area.left) * 4);
}

void CopyOverlap(const Surface &from, Surface &to)
{
  CopyRows(from, to, RECT{0, 0, std::min(from.Width(), to.Width()), std::min(from.Height(), to.Height())});
}

// The window system holds this for each painted top-level window. Painting draws into the
// painted surface without a lock; a closed DC publishes what it touched into the shown copy,
// which is what other threads (the presenter) read. Both take only this lock, for the length
// of one copy, and never while holding another.
class WindowPixels : public user::WindowSurface
{
public:
  std::shared_ptr<Surface> Painted()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_painted;
  }

  // fresh is not yet shared, so its shown copy is made before the lock is taken.
  bool Replace(std::shared_ptr<Surface> fresh)
  {
    std::shared_ptr<Surface> shown = Surface::Create(fresh->Width(), fresh->Height(), 32);
    if (!shown)
      return false;
    CopyOverlap(*fresh, *shown);
    std::lock_guard<std::mutex> guard(m_lock);
    m_painted = std::move(fresh);
    m_shown = std::move(shown);
    return true;
  }

  // Called on the painting thread once a DC is closed.
  void Publish(const RECT &area)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    RECT clipped;
    if (!m_painted || !m_shown)
      return;
    const RECT bounds = m_shown->Bounds();
    if (IntersectRect(&clipped, &area, &bounds))
      CopyRows(*m_painted, *m_shown, clipped);
  }

  // The shown area, clipped to the surface and to stridePixels; false without a surface.
  bool CopyShown(const RECT &windowArea, uint32_t *pixels, int stridePixels, RECT &copied)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_shown)
      return false;
    copied = RECT{};
    const RECT bounds = m_shown->Bounds();
    if (!IntersectRect(&copied, &windowArea, &bounds))
      return true;
    if (copied.right - copied.left > stridePixels)
      copied.right = copied.left + stridePixels;
    for (int y = copied.top; y < copied.bottom; ++y) {
      const uint32_t *from = m_shown->Row32(y) + copied.left;
      uint32_t *to =
          pixels + static_cast<size_t>(y - windowArea.top) * stridePixels + (copied.left - windowArea.left);
      for (int x = 0; x < copied.right - copied.left; ++x)
        to[x] = from[x] & 0x00FFFFFFu;
    }
    return true;
  }

private:
  std::mutex m_lock;
  std::shared_ptr<Surface> m_painted;
  std::shared_ptr<Surface> m_shown;
};

WindowPixels *PixelsOf(const std::shared_ptr<user::WindowSurface> &held)
{
  return dynamic_cast<WindowPixels *>(held.get());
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
  WindowPixels *pixels = PixelsOf(held);
  if (!pixels || width <= 0 || height <= 0)
    return nullptr;
  std::shared_ptr<Surface> surface = pixels->Painted();
  if (surface && surface->Width() == width && surface->Height() == height)
    return surface;
  std::shared_ptr<Surface> fresh = Surface::Create(width, height, 32);
  if (!fresh)
    return nullptr;
  if (surface)
    CopyOverlap(*surface, *fresh);
  if (!pixels->Replace(fresh))
    return nullptr;
  if (resized)
    *resized = true;
  return fresh;
}

void PublishWindowSurface(HWND topLevel, const RECT &windowArea)
{
  std::shared_ptr<user::WindowSurface> held = user::GetWindowSurface(topLevel);
  if (WindowPixels *pixels = PixelsOf(held))
    pixels->Publish(windowArea);
}

bool CopyWindowSurface(HWND topLevel, const RECT &windowArea, uint32_t *pixels, int stridePixels)
{
  if (!pixels || stridePixels < 0)
    return false;
  std::shared_ptr<user::WindowSurface> held = user::GetWindowSurface(topLevel);
  WindowPixels *windowPixels = PixelsOf(held);
  RECT area;
  if (!windowPixels || !windowPixels->CopyShown(windowArea, pixels, stridePixels, area))
    return false;
  if (IsRectEmpty(&area))
    return true;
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
