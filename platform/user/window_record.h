// The state of one window. Every field is guarded by UserLock(); window procedures are called
// with the lock released, so code that calls out re-reads what it needs afterwards.
#pragma once

#include "update_region.h"
#include "window_class.h"

#include <memory>
#include <string>
#include <vector>

namespace aur::platform::user {

class ThreadQueue;
struct WindowScrollBars;

// What the drawing layer keeps per window (its pixels); the window system only holds it.
class WindowSurface
{
public:
  virtual ~WindowSurface() = default;
};

struct WindowProp
{
  ATOM atom{0}; // a string name is held as an atom reference
  bool ownsAtom{false};
  HANDLE data{nullptr};
};

struct WindowRecord
{
  HWND handle{nullptr};
  std::shared_ptr<WindowClass> windowClass;
  DWORD threadId{0};
  std::shared_ptr<ThreadQueue> queue;
  WNDPROC proc{nullptr};
  DWORD style{0};
  DWORD exStyle{0};
  HINSTANCE instance{nullptr};
  // The menu of a top-level window, or the id of a child window.
  HMENU menu{nullptr};
  LONG_PTR userData{0};
  std::vector<BYTE> extra;
  std::wstring text;
  std::vector<WindowProp> props;

  WindowRecord *parent{nullptr};
  // The top of the z-order first.
  std::vector<WindowRecord *> children;
  HWND owner{nullptr};
  HWND lastActivePopup{nullptr};

  // The window and client rectangles in the parent's client coordinates (for a top-level
  // window: the screen).
  RECT rect{};
  RECT client{};
  RECT normalRect{};
  POINT minPosition{-1, -1};
  POINT maxPosition{-1, -1};
  bool restoreToMaximized{false};

  // The state of the window scroll bars, made when first set or shown.
  std::shared_ptr<WindowScrollBars> scrollBars;

  HICON bigIcon{nullptr};
  HICON smallIcon{nullptr};
  DWORD uiState{0};

  // Paint state: what needs painting, in client coordinates.
  bool needsPaint{false};
  bool needsErase{false};
  bool needsFrame{false};
  UpdateRegion updateRegion;
  bool redrawDisabled{false};
  std::shared_ptr<WindowSurface> surface;

  bool isDesktop{false};
  bool isMessageRoot{false};
  bool destroying{false};
  bool destroyed{false};
};

// Lock held for all of these.
WindowRecord *FindWindowLocked(HWND hwnd);
// As FindWindowLocked, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
WindowRecord *CheckWindowLocked(HWND hwnd);
WindowRecord &DesktopLocked();
WindowRecord &MessageRootLocked();
// A new record with a fresh handle, entered in the table.
WindowRecord *NewWindowLocked();
// Takes a destroyed window out of the table; its handle is invalid from then on.
void RemoveWindowLocked(WindowRecord *window);
// Every live window of a thread (or of all threads for 0), in no particular order.
std::vector<WindowRecord *> WindowsOfThreadLocked(DWORD threadId);

inline bool IsTopLevel(const WindowRecord &w)
{
  return w.parent && w.parent->isDesktop;
}
inline bool IsChildStyle(const WindowRecord &w)
{
  return (w.style & WS_CHILD) != 0;
}
// True when ancestor is a proper ancestor of window.
bool IsDescendantLocked(const WindowRecord *ancestor, const WindowRecord *window);
// The window's top-level ancestor (itself for a top-level or message-only root child).
WindowRecord *RootLocked(WindowRecord *window);
// Screen position of the parent's client origin.
POINT ParentClientOriginLocked(const WindowRecord &window);
// The window's rectangle / client rectangle in screen coordinates.
RECT ScreenRectLocked(const WindowRecord &window);
RECT ScreenClientRectLocked(const WindowRecord &window);
// WS_VISIBLE on the window and on every ancestor.
bool IsVisibleLocked(const WindowRecord &window);
// Counts changes to where windows are and what of them shows (place, size, style, stacking,
// parents); a window DC opened before a change finds its place again before it draws.
void LayoutChangedLocked();
uint64_t LayoutGeneration();
// The topmost visible top-level window at a screen point (null: the bare desktop). Layered
// windows with WS_EX_TRANSPARENT are passed over: the pointer goes through them.
WindowRecord *TopLevelAtLocked(POINT screenPoint);

} // namespace aur::platform::user
