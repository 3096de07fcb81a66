/*
 * Opens, re-places and closes the DCs that draw on windows, and keeps a table from each open HDC
 * to the window it was opened for. Opening works in two stages: position and visible region are
 * computed under the user lock, then the top-level window's surface is fetched and attached with
 * that lock released. The DC remembers the layout generation it was placed at, so RePlaceWindowDC
 * can return at once while no window has changed. Closing removes the table entry, merges what was
 * drawn into the touched rectangle, publishes it and notifies the presenter.
 */
#include "window_dc.h"

#include "device_context.h"
#include "platform/user/presenter.h"
#include "platform/user/user_lock.h"
#include "platform/user/window_record.h"
#include "window_surface.h"

#include <map>
#include <mutex>

namespace aur::platform::gdi {

namespace {

namespace user = aur::platform::user;

struct OpenDC
{
  HWND hwnd{nullptr};
  HWND topLevel{nullptr};
  // Surface (window) coordinates of the top-level window: what must be published besides
  // what the drawing calls touched (all of a surface that was made or resized for this DC).
  RECT touched{};
};

struct OpenDCs
{
  std::mutex lock;
  std::map<HDC, OpenDC> dcs;
};

OpenDCs &Table()
{
  // Allocated once and not deleted, so DCs can still be closed while static objects are being
  // destroyed at exit.
  static OpenDCs *table = new OpenDCs;
  return *table;
}

// LockWindowUpdate's window (lock held): it and its descendants draw nothing until unlocked.
HWND g_lockedWindow = nullptr;

struct Placement
{
  HWND topLevel{nullptr};
  POINT origin{0, 0};
  // In the top-level surface's coordinates; left empty, it makes the DC draw nothing.
  Region visible;
};

RECT Moved(RECT r, const RECT &base)
{
  OffsetRect(&r, -base.left, -base.top);
  return r;
}

// Where the window's area lies in its top-level window's surface and what of it shows (lock
// held).
Placement PlaceLocked(user::WindowRecord &window, WindowDcArea area, const RECT *clip,
                      const std::vector<RECT> *clipRects)
{
  Placement p;
  user::WindowRecord *root = user::RootLocked(&window);
  if (!root || !user::IsTopLevel(*root))
    return p;
  p.topLevel = root->handle;
  // Screen rectangles become surface coordinates by subtracting the root's corner: with the root
  // at (100, 100) and a client area at (130, 150), the origin is (30, 50).
  const RECT base = user::ScreenRectLocked(*root);
  const RECT areaRect = Moved(area == WindowDcArea::Client ? user::ScreenClientRectLocked(window)
                                                           : user::ScreenRectLocked(window),
                              base);
  p.origin = POINT{areaRect.left, areaRect.top};
  if (!user::IsVisibleLocked(window))
    return p;
  // A handle left over from a destroyed window finds no record and so locks nothing. While the
  // lock holds, the origin is already set but the visible region returned is empty.
  if (user::WindowRecord *locked = g_lockedWindow ? user::FindWindowLocked(g_lockedWindow) : nullptr)
    if (locked == &window || user::IsDescendantLocked(locked, &window))
      return p;
  Region visible(areaRect);
  if (clip) {
    RECT c = *clip;
    OffsetRect(&c, p.origin.x, p.origin.y);
    visible = visible.Intersected(c);
  }
  if (clipRects) {
    // The rectangles are joined first and then intersected with the visible part. An empty list
    // therefore leaves nothing to draw on, while a null one sets no limit.
    Region allowed;
    for (RECT c : *clipRects) {
      OffsetRect(&c, p.origin.x, p.origin.y);
      allowed = Region::Combine(allowed, Region(c), RGN_OR);
    }
    visible = Region::Combine(visible, allowed, RGN_AND);
  }
  if (window.style & WS_CLIPCHILDREN)
    for (user::WindowRecord *child : window.children)
      if (child->style & WS_VISIBLE)
        visible = Region::Combine(visible, Region(Moved(user::ScreenRectLocked(*child), base)), RGN_DIFF);
  // Climbs to the root, cutting to each parent's client area on the way. The children list runs
  // from top to bottom, so siblings before the node cover it and the loop stops at the node
  // itself. The root's own siblings are not subtracted, since the surface belongs to the root
  // alone.
  for (user::WindowRecord *node = &window; node != root && node->parent; node = node->parent) {
    user::WindowRecord *parent = node->parent;
    visible = visible.Intersected(Moved(user::ScreenClientRectLocked(*parent), base));
    if (node->style & WS_CLIPSIBLINGS) {
      for (user::WindowRecord *sibling : parent->children) {
        if (sibling == node)
          break;
        if (sibling->style & WS_VISIBLE)
          visible = Region::Combine(visible, Region(Moved(user::ScreenRectLocked(*sibling), base)), RGN_DIFF);
      }
    }
  }
  p.visible = std::move(visible);
  return p;
}

} // namespace

HDC OpenWindowDC(HWND hwnd, WindowDcArea area, const RECT *clip, const std::vector<RECT> *clipRects)
{
  Placement placement;
  DeviceContext::WindowSource source;
  source.hwnd = hwnd;
  source.windowArea = area == WindowDcArea::Window;
  if (clip)
    source.clip = *clip;
  if (clipRects)
    source.clipRects = *clipRects;
  {
    user::UserGuard guard(user::UserLock());
    user::WindowRecord *window = user::CheckWindowLocked(hwnd);
    if (!window)
      return nullptr;
    // Read under the same lock as the placement, so a change that comes later shows as a different
    // generation.
    source.placedAt = user::LayoutGeneration();
    placement = PlaceLocked(*window, area, clip, clipRects);
  }
  bool resized = false;
  std::shared_ptr<Surface> surface =
      placement.topLevel ? AcquireWindowSurface(placement.topLevel, &resized) : nullptr;
  auto dc = std::make_shared<DeviceContext>(DeviceContext::Kind::Window);
  dc->SetWindowSource(std::move(source));
  OpenDC record{hwnd, placement.topLevel, RECT{}};
  if (surface) {
    if (resized)
      record.touched = surface->Bounds();
    dc->SetDevice(surface, placement.origin, std::move(placement.visible));
  } else {
    dc->SetDevice(nullptr, placement.origin, Region());
  }
  HDC hdc = InsertDC(std::move(dc));
  if (!hdc)
    return nullptr;
  OpenDCs &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.dcs[hdc] = record;
  return hdc;
}

void RePlaceWindowDC(DeviceContext &dc)
{
  std::optional<DeviceContext::WindowSource> &source = dc.GetWindowSource();
  if (!source || source->placedAt == user::LayoutGeneration())
    return;
  Placement placement;
  {
    user::UserGuard guard(user::UserLock());
    // Stored before the lookup, so a window that is gone is not searched for again until the
    // layout changes once more.
    source->placedAt = user::LayoutGeneration();
    user::WindowRecord *window = user::FindWindowLocked(source->hwnd);
    if (window && !window->destroyed)
      placement = PlaceLocked(*window, source->windowArea ? WindowDcArea::Window : WindowDcArea::Client,
                              source->clip ? &*source->clip : nullptr,
                              source->clipRects ? &*source->clipRects : nullptr);
  }
  bool resized = false;
  std::shared_ptr<Surface> surface =
      placement.topLevel ? AcquireWindowSurface(placement.topLevel, &resized) : nullptr;
  if (!surface) {
    // Destroyed, or no longer shown anywhere: the DC draws nothing from now on.
    dc.SetDevice(nullptr, placement.origin, Region());
    return;
  }
  if (resized)
    dc.AddTouched(surface->Bounds());
  dc.SetDevice(std::move(surface), placement.origin, std::move(placement.visible));
}

// The entry is erased under the table lock, so a second close of the same DC returns false. That
// lock is released before publishing, so the presenter can call back into functions that take it.
bool CloseWindowDC(HDC hdc)
{
  OpenDC record;
  {
    OpenDCs &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.dcs.find(hdc);
    if (it == table.dcs.end())
      return false;
    record = it->second;
    table.dcs.erase(it);
  }
  // Only what drawing touched is copied: a DC that draws nothing publishes nothing.
  const std::shared_ptr<GdiObject> taken = TakeObject(hdc, OBJ_DC);
  if (auto *dc = dynamic_cast<DeviceContext *>(taken.get()))
    GrowBounds(record.touched, dc->TakeTouched());
  if (record.topLevel && !IsRectEmpty(&record.touched)) {
    PublishWindowSurface(record.topLevel, record.touched);
    user::NotifyPresenter(
        [&](user::IPresenter &presenter) { presenter.WindowPainted(record.topLevel, record.touched); });
  }
  return true;
}

HWND WindowOfDC(HDC hdc)
{
  OpenDCs &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.dcs.find(hdc);
  return it == table.dcs.end() ? nullptr : it->second.hwnd;
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

HDC OpenScreenDC()
{
  HDC hdc = InsertDC(std::make_shared<DeviceContext>(DeviceContext::Kind::Display));
  if (!hdc)
    return nullptr;
  // The screen has no pixels here; it is a DC for measuring and for compatible bitmaps.
  OpenDCs &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // An empty record lets ReleaseDC accept the DC, and WindowOfDC answers null for it.
  table.dcs[hdc] = OpenDC{};
  return hdc;
}

} // namespace

extern "C" {

HDC WINAPI GetDC(HWND hWnd)
{
  return hWnd ? OpenWindowDC(hWnd, WindowDcArea::Client, nullptr) : OpenScreenDC();
}

HDC WINAPI GetWindowDC(HWND hWnd)
{
  return hWnd ? OpenWindowDC(hWnd, WindowDcArea::Window, nullptr) : OpenScreenDC();
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC)
{
  (void)hWnd;
  return CloseWindowDC(hDC) ? 1 : 0;
}

HWND WINAPI WindowFromDC(HDC hDC)
{
  return WindowOfDC(hDC);
}

BOOL WINAPI LockWindowUpdate(HWND hWndLock)
{
  HWND unlocked = nullptr;
  {
    aur::platform::user::UserGuard guard(aur::platform::user::UserLock());
    if (hWndLock) {
      if (!aur::platform::user::CheckWindowLocked(hWndLock))
        return FALSE;
      // Only one window can be locked at a time; a locked window that no longer exists does not
      // block a new lock.
      if (g_lockedWindow && aur::platform::user::FindWindowLocked(g_lockedWindow))
        return FALSE;
      g_lockedWindow = hWndLock;
      // Makes open DCs of the window count as misplaced, so that the next re-placing empties their
      // visible region.
      aur::platform::user::LayoutChangedLocked();
      return TRUE;
    }
    unlocked = g_lockedWindow;
    g_lockedWindow = nullptr;
    aur::platform::user::LayoutChangedLocked();
  }
  // What was drawn meanwhile went nowhere: the window paints again.
  if (unlocked && IsWindow(unlocked))
    RedrawWindow(unlocked, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

} // extern "C"
