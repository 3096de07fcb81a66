#include "window_surface.h"

#include "pixel_surface.h"
#include "platform/user/caret.h"
#include "platform/user/paint_state.h"
#include "platform/user/user_lock.h"
#include "platform/user/window_record.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// The window system holds this for each painted top-level window. The window's DCs draw into
// the painted surface without a lock; a closed DC publishes what it touched into the shown
// copy, which is all that other threads (the presenter) read, so a reader never sees a paint
// in part. The lock is held for row copies only and nothing else is taken under it.
//
// Painters go first: a reader does not take the lock while a painter waits for it. A woken
// painter can otherwise lose the lock again and again to a reader that copies one area after
// another, which on a loaded machine stalled painting for seconds.
class WindowPixels : public user::WindowSurface
{
public:
  std::shared_ptr<Surface> Painted()
  {
    PainterGuard guard(*this);
    return m_painted;
  }

  // fresh is not yet shared, so its shown copy is made before the lock is taken.
  bool Replace(std::shared_ptr<Surface> fresh)
  {
    std::shared_ptr<Surface> shown = Surface::Create(fresh->Width(), fresh->Height(), 32);
    if (!shown)
      return false;
    CopyOverlap(*fresh, *shown);
    PainterGuard guard(*this);
    m_painted = std::move(fresh);
    m_shown = std::move(shown);
    return true;
  }

  // Called once a DC is closed, on the thread that drew.
  void Publish(const RECT &area)
  {
    PainterGuard guard(*this);
    RECT clipped;
    if (!m_painted || !m_shown)
      return;
    const RECT bounds = m_shown->Bounds();
    if (IntersectRect(&clipped, &area, &bounds))
      CopyRows(*m_painted, *m_shown, clipped);
  }

  // Copies the shown rows of area (window coordinates, clipped to the surface and to stride)
  // into pixels as they are stored; copied is what was written. False without a surface.
  bool CopyShown(const RECT &area, uint32_t *pixels, int stride, RECT &copied)
  {
    std::unique_lock<std::mutex> guard(m_lock);
    m_paintersGone.wait(guard, [&] { return m_paintersWaiting.load() == 0; });
    if (!m_shown)
      return false;
    copied = RECT{};
    const RECT bounds = m_shown->Bounds();
    if (!IntersectRect(&copied, &area, &bounds))
      return true;
    // A row of the buffer ends stride pixels from the area's left edge, wherever that lies.
    copied.right = std::min<LONG>(copied.right, area.left + stride);
    if (copied.right <= copied.left) {
      copied = RECT{};
      return true;
    }
    const size_t bytes = static_cast<size_t>(copied.right - copied.left) * 4;
    for (int y = copied.top; y < copied.bottom; ++y)
      std::memcpy(pixels + static_cast<size_t>(y - area.top) * stride + (copied.left - area.left),
                  m_shown->Row32(y) + copied.left, bytes);
    return true;
  }

private:
  // Counts the painter as waiting until it holds the lock; readers are let in once no painter
  // waits (the count falls under the lock, so a reader's wait cannot miss it).
  class PainterGuard
  {
  public:
    explicit PainterGuard(WindowPixels &pixels) : m_pixels(pixels)
    {
      ++m_pixels.m_paintersWaiting;
      m_pixels.m_lock.lock();
      --m_pixels.m_paintersWaiting;
    }
    ~PainterGuard()
    {
      m_pixels.m_lock.unlock();
      m_pixels.m_paintersGone.notify_all();
    }
    PainterGuard(const PainterGuard &) = delete;
    PainterGuard &operator=(const PainterGuard &) = delete;

  private:
    WindowPixels &m_pixels;
  };

  std::mutex m_lock;
  std::condition_variable m_paintersGone;
  std::atomic<int> m_paintersWaiting{0};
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
  // The surface's fourth byte is no part of what is shown.
  for (int y = area.top; y < area.bottom; ++y) {
    uint32_t *row = pixels + static_cast<size_t>(y - windowArea.top) * stridePixels;
    for (int x = area.left; x < area.right; ++x)
      row[x - windowArea.left] &= 0x00FFFFFFu;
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
