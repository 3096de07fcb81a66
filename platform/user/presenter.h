// What a display does with the windows: the X11 display shows top-level windows and turns
// their changes into X requests; without one nothing is presented and everything still runs
// in memory. The window system tells the presenter after each change, on the thread that made
// it and without holding its lock.
#pragma once

#include "windows.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace aur::platform::user {

// The data of a drag that may leave the program's windows, rendered when it begins: clipboard
// formats with their blocks as a clipboard holds them.
struct OutgoingDrag
{
  DWORD allowedEffects{0};
  std::vector<std::pair<UINT, std::string>> blocks;
};

class IPresenter
{
public:
  virtual ~IPresenter() = default;

  virtual void WindowCreated(HWND hwnd) { (void)hwnd; }
  virtual void WindowDestroyed(HWND hwnd) { (void)hwnd; }
  virtual void WindowShown(HWND hwnd, bool visible)
  {
    (void)hwnd;
    (void)visible;
  }
  // The window's rectangle in screen coordinates changed.
  virtual void WindowMoved(HWND hwnd, const RECT &screenRect)
  {
    (void)hwnd;
    (void)screenRect;
  }
  virtual void WindowTextChanged(HWND hwnd) { (void)hwnd; }
  virtual void WindowZOrderChanged(HWND hwnd) { (void)hwnd; }
  virtual void WindowActivated(HWND hwnd) { (void)hwnd; }
  // Part of the window needs painting.
  virtual void WindowInvalidated(HWND hwnd) { (void)hwnd; }
  // Drawing into a top-level window's surface ended; the area is in window coordinates
  // (relative to the window rectangle's top-left). Called on the drawing thread, no lock held.
  virtual void WindowPainted(HWND topLevel, const RECT &windowArea)
  {
    (void)topLevel;
    (void)windowArea;
  }
  // SetLayeredWindowAttributes with LWA_ALPHA: the whole window's opacity (255 is opaque).
  virtual void WindowLayered(HWND hwnd, BYTE alpha)
  {
    (void)hwnd;
    (void)alpha;
  }
  virtual void CursorMoved(POINT screenPoint) { (void)screenPoint; }
  // SetCursor gave a new shape (null: none), shown over the program's windows.
  virtual void CursorChanged(HCURSOR cursor) { (void)cursor; }
  virtual void CaptureChanged(HWND hwnd) { (void)hwnd; }
  // The screen's size is about to be read for the first time, possibly before any window
  // exists: a display not yet opened decides now, so that the size is its screen's. False
  // while that cannot be told yet (another thread is deciding); asked again on the next read.
  // It never waits for another thread: the caller may hold the window system's lock.
  virtual bool SettleScreen() { return true; }

  // --- Drag and drop with other programs of the display.
  // A drop target was registered or revoked in the top-level window (or one of its children).
  virtual void DropTargetsChanged(HWND topLevel) { (void)topLevel; }
  // DoDragDrop began on the calling thread: the display holds the pointer, so that the drag can
  // go over other programs' windows. False without a display: the drag stays among ours.
  virtual bool BeginOutgoingDrag(const OutgoingDrag &drag)
  {
    (void)drag;
    return false;
  }
  // The pointer is over no window of ours: the other program's window there hears of the drag
  // with the effect wanted. The effect that window last answered (none until it answers).
  virtual DWORD OutgoingDragOver(POINT screenPoint, DWORD effect)
  {
    (void)screenPoint;
    (void)effect;
    return 0;
  }
  // The pointer came back over our windows.
  virtual void OutgoingDragLeave() {}
  // The button went up over no window of ours: waits, bounded in time, for the other program
  // to take the data. The effect it carried out; none when it refused, vanished or kept silent.
  virtual DWORD OutgoingDrop() { return 0; }
  // The drag ended, however it ended: the pointer is free again.
  virtual void EndOutgoingDrag() {}
};

// Installs the presenter (null for none) and returns the previous one.
std::shared_ptr<IPresenter> SetPresenter(std::shared_ptr<IPresenter> presenter);
std::shared_ptr<IPresenter> GetPresenter();

template <class F> void NotifyPresenter(F &&notify)
{
  if (std::shared_ptr<IPresenter> presenter = GetPresenter())
    notify(*presenter);
}

} // namespace aur::platform::user
