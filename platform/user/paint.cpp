// Invalid areas and WM_PAINT.
#include "paint_state.h"
#include "presenter.h"
#include "send_message.h"
#include "thread_queue.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_tree.h"

#include <atomic>

namespace aur::platform::user {

namespace {

// Both slots are atomic because they are set and read without the user lock; null means none is
// installed.
std::atomic<DefaultPaintHandler> g_paintHandler{nullptr};
std::atomic<RegionReader> g_regionReader{nullptr};

// The client area moved to its own origin: client {10,30,210,130} gives {0,0,200,100}. Update
// regions are kept in these coordinates.
RECT ClientBox(const WindowRecord &window)
{
  return RECT{0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
}

// Counts a window in its queue's paintCount once, however often it is invalidated: the flag stays
// set until ValidateLocked clears it and takes the count back. Call with the user lock held.
void MarkNeedsPaint(WindowRecord &window)
{
  if (window.needsPaint)
    return;
  window.needsPaint = true;
  if (window.queue) {
    std::shared_ptr<ThreadQueue> queue = window.queue;
    queue->Change(QS_PAINT, [&] { ++queue->paintCount; });
  }
}

// Returns handles, not records, because the lock is released on return and a window may be gone by
// the time the caller looks it up again.
std::vector<HWND> Targets(HWND hwnd)
{
  std::vector<HWND> targets;
  UserGuard guard(UserLock());
  if (hwnd) {
    targets.push_back(hwnd);
  } else {
    for (WindowRecord *top : DesktopLocked().children)
      targets.push_back(top->handle);
  }
  return targets;
}

} // namespace

// Works down the tree. The area, child->rect and child->client share the window's client
// coordinates. With area {0,0,50,40}, child rect {10,10,110,60} and child client origin (12,30),
// the overlap {10,10,50,40} becomes {-2,-20,38,10}, which InvalidateLocked clips to {0,0,38,10}.
// The next level down gets the child's whole client box, not just the overlap.
void InvalidateChildrenLocked(WindowRecord &window, const RECT &area, bool erase, bool all)
{
  // Tested again at each level, so without all a clipping child also shields its own children.
  if (!all && (window.style & WS_CLIPCHILDREN))
    return;
  for (WindowRecord *child : window.children) {
    RECT overlap;
    if (!IntersectRect(&overlap, &area, &child->rect))
      continue;
    OffsetRect(&overlap, -child->client.left, -child->client.top);
    InvalidateLocked(*child, &overlap, erase, false);
    InvalidateChildrenLocked(*child, ClientBox(*child), erase, all);
  }
}

// Adds to what is already pending: erase and frame requests stay set until the window is
// validated. A null rectangle means the whole client area and skips the clipping, so even a client
// area of zero size gets marked.
void InvalidateLocked(WindowRecord &window, const RECT *clientRect, bool erase, bool frame)
{
  if (window.isDesktop || window.isMessageRoot || window.redrawDisabled || !IsVisibleLocked(window))
    return;
  RECT box = ClientBox(window);
  RECT area = box;
  if (clientRect && !IntersectRect(&area, clientRect, &box)) {
    // A frame request outlives an area that misses the client box: the window is marked for
    // painting with nothing added to its region.
    if (!frame)
      return;
    area = RECT{};
  }
  window.updateRegion.Add(area);
  window.needsErase = window.needsErase || erase;
  window.needsFrame = window.needsFrame || frame;
  MarkNeedsPaint(window);
}

// Null validates everything. A rectangle ends the pending paint only when it removes the last of
// the region; until then the flags and the queue's count stay as they are.
void ValidateLocked(WindowRecord &window, const RECT *clientRect)
{
  if (!window.needsPaint)
    return;
  if (clientRect) {
    window.updateRegion.Subtract(*clientRect);
    if (!window.updateRegion.Empty())
      return;
  }
  window.needsPaint = false;
  window.needsErase = false;
  window.needsFrame = false;
  window.updateRegion.Clear();
  if (window.queue) {
    // Takes the queue's lock while the user lock is held, so code holding a queue lock must not
    // wait for the user lock. The needsPaint test above pairs this decrement with the one
    // increment in MarkNeedsPaint.
    std::lock_guard<std::mutex> guard(window.queue->lock);
    --window.queue->paintCount;
  }
}

UpdateArea GetUpdateArea(HWND hwnd, bool validate)
{
  UserGuard guard(UserLock());
  UpdateArea area;
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window)
    return area;
  // Copied before validating, under the same lock, so an invalidation from another thread lands
  // either in this result or in the next one.
  area.needsPaint = window->needsPaint;
  area.erase = window->needsErase;
  area.frame = window->needsFrame;
  area.rect = window->updateRegion.Bounds();
  area.rects = window->updateRegion.Rects();
  if (validate)
    ValidateLocked(*window, nullptr);
  return area;
}

// An unknown handle stores nothing. Replacing a surface drops the record's reference to the old
// one while the lock is held.
void SetWindowSurface(HWND hwnd, std::shared_ptr<WindowSurface> surface)
{
  UserGuard guard(UserLock());
  if (WindowRecord *window = FindWindowLocked(hwnd))
    window->surface = std::move(surface);
}

// The shared pointer keeps the surface alive after the lock is released. Null means either an
// unknown window or one without a surface.
std::shared_ptr<WindowSurface> GetWindowSurface(HWND hwnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = FindWindowLocked(hwnd);
  return window ? window->surface : nullptr;
}

void SetDefaultPaintHandler(DefaultPaintHandler handler)
{
  g_paintHandler = handler;
}

DefaultPaintHandler GetDefaultPaintHandler()
{
  return g_paintHandler;
}

void SetRegionReader(RegionReader reader)
{
  g_regionReader = reader;
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

// With a null handle, lpRect is ignored and each top-level window is invalidated whole. The
// presenter hears of it in a second loop, after the lock has been released.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase)
{
  std::vector<HWND> targets = Targets(hWnd);
  for (HWND target : targets) {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(target);
    if (!window)
      return FALSE;
    InvalidateLocked(*window, hWnd ? lpRect : nullptr, bErase != FALSE, false);
    InvalidateChildrenLocked(*window, lpRect && hWnd ? *lpRect : ClientBox(*window), bErase != FALSE, false);
  }
  for (HWND target : targets)
    NotifyPresenter([&](IPresenter &presenter) { presenter.WindowInvalidated(target); });
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT *lpRect)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return FALSE;
  ValidateLocked(*window, lpRect);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase)
{
  (void)bErase;
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return FALSE;
  if (lpRect)
    *lpRect = window->needsPaint ? window->updateRegion.Bounds() : RECT{};
  // False for a paint that is pending with an empty region, such as one asked for only by a frame
  // change or RDW_INTERNALPAINT.
  return window->needsPaint && !window->updateRegion.Empty();
}

BOOL WINAPI UpdateWindow(HWND hWnd)
{
  bool needsPaint = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return FALSE;
    // Decided under the lock but sent after it is released, since the window procedure runs
    // arbitrary code in response to WM_PAINT.
    needsPaint = window->needsPaint && IsVisibleLocked(*window);
  }
  if (needsPaint)
    SendToWindow(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT *lprcUpdate, HRGN hrgnUpdate, UINT flags)
{
  // The areas to act on; none means the whole client area. A region the drawing layer cannot
  // read stands for the whole window: painting too much is safe.
  std::vector<RECT> areas;
  bool whole = true;
  if (hrgnUpdate) {
    RegionReader reader = g_regionReader.load();
    whole = !reader || !reader(hrgnUpdate, areas);
    // A readable but empty region leaves nothing to do; this returns before the window handle is
    // checked.
    if (!whole && areas.empty())
      return TRUE;
  } else if (lprcUpdate) {
    areas.push_back(*lprcUpdate);
    whole = false;
  }
  std::vector<HWND> painted, invalidated;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = hWnd ? CheckWindowLocked(hWnd) : &DesktopLocked();
    if (!window)
      return FALSE;
    std::vector<WindowRecord *> targets;
    if (window->isDesktop) {
      targets.assign(window->children.begin(), window->children.end());
      // Given areas are not in the client coordinates of the top-level windows, so each of those
      // is handled whole.
      whole = true;
    } else {
      targets.push_back(window);
    }
    for (WindowRecord *target : targets) {
      // Holds one rectangle so that the loops below run once for a whole window; InvalidateLocked
      // and ValidateLocked then get null, while the children still need a real area.
      const std::vector<RECT> all{ClientBox(*target)};
      const std::vector<RECT> &parts = whole ? all : areas;
      if (flags & RDW_INVALIDATE) {
        for (const RECT &part : parts) {
          InvalidateLocked(*target, whole ? nullptr : &part, (flags & RDW_ERASE) != 0,
                           (flags & RDW_FRAME) != 0);
          if (!(flags & RDW_NOCHILDREN))
            InvalidateChildrenLocked(*target, part, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
        }
        invalidated.push_back(target->handle);
      } else if (flags & RDW_INTERNALPAINT) {
        // Reached only without RDW_INVALIDATE. Marks the window without adding an area.
        if (IsVisibleLocked(*target))
          MarkNeedsPaint(*target);
      }
      if (flags & RDW_VALIDATE)
        for (const RECT &part : parts)
          ValidateLocked(*target, whole ? nullptr : &part);
      // Both flags lead to a full WM_PAINT through UpdateWindow, which skips windows with nothing
      // pending.
      if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        painted.push_back(target->handle);
        if (flags & RDW_ALLCHILDREN)
          CollectDescendantsLocked(*target, painted);
      }
    }
  }
  for (HWND target : invalidated)
    NotifyPresenter([&](IPresenter &presenter) { presenter.WindowInvalidated(target); });
  // Runs without the lock; UpdateWindow looks up each handle afresh, as painting one window may
  // destroy another.
  for (HWND hwnd : painted)
    UpdateWindow(hwnd);
  return TRUE;
}

} // extern "C"
