// Window handles and the two roots of the window tree: the desktop, parent of every top-level
// window, and the hidden root of the message-only windows.
#include "processthreadsapi.h"
#include "screen.h"
#include "thread_queue.h"
#include "user_lock.h"
#include "window_record.h"

#include <unordered_map>

namespace aur::platform::user {

namespace {

// Handles are even values handed out in rising order, so a stale handle stays invalid until
// the range has gone round once.
constexpr uintptr_t kFirstHandle = 0x10010;
// Each handle is the previous one plus 2, and the last is even too, so stepping from 0x10010 lands
// exactly on kLastHandle and the >= test there wraps back to the start.
constexpr uintptr_t kHandleStep = 2;
constexpr uintptr_t kLastHandle = 0x7FFFFFFE;

// The map owns the records through shared pointers. The two root pointers are plain pointers into
// the same map and stay null until the first lookup makes the roots.
struct WindowTable
{
  std::unordered_map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
  uintptr_t next{kFirstHandle};
  WindowRecord *desktop{nullptr};
  WindowRecord *messageRoot{nullptr};
};

WindowTable &Table()
{
  // Allocated once and not deleted, so window calls made from static destructors at exit still
  // find a live table.
  static WindowTable *table = new WindowTable;
  return *table;
}

std::shared_ptr<WindowClass> RootClass(const wchar_t *name)
{
  auto windowClass = std::make_shared<WindowClass>();
  windowClass->name = name;
  windowClass->system = true;
  return windowClass;
}

WindowRecord *MakeRoot(const wchar_t *className, bool desktop)
{
  WindowRecord *root = NewWindowLocked();
  root->windowClass = RootClass(className);
  root->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (desktop) {
    root->isDesktop = true;
    root->rect = root->client = root->normalRect = ScreenLayoutLocked().screen;
  } else {
    root->isMessageRoot = true;
  }
  return root;
}

} // namespace

// Creates an empty record and enters it in the table, which keeps ownership; the caller fills in
// class, style and rectangles. The user lock must be held.
WindowRecord *NewWindowLocked()
{
  WindowTable &table = Table();
  uintptr_t value = table.next;
  // After a wrap the counter can meet handles of windows that are still alive, so values in use
  // are skipped. With 0x10010 taken, the search moves on to 0x10012.
  while (table.windows.count(value))
    value = value >= kLastHandle ? kFirstHandle : value + kHandleStep;
  // The counter moves past the value just given out, so removing this window does not make its
  // handle the next one issued.
  table.next = value >= kLastHandle ? kFirstHandle : value + kHandleStep;
  auto window = std::make_shared<WindowRecord>();
  window->handle = reinterpret_cast<HWND>(value);
  WindowRecord *raw = window.get();
  table.windows.emplace(value, std::move(window));
  return raw;
}

WindowRecord *FindWindowLocked(HWND hwnd)
{
  WindowTable &table = Table();
  // Both roots are made on first use, before the null test below, so a lookup of null is enough to
  // create them. MakeRoot goes through NewWindowLocked, which does not come back here.
  if (!table.desktop) {
    table.desktop = MakeRoot(L"#32769", true);
    table.messageRoot = MakeRoot(L"Message", false);
  }
  if (!hwnd)
    return nullptr;
  auto found = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  // A record marked destroyed counts as gone even while it is still in the map.
  if (found == table.windows.end() || found->second->destroyed)
    return nullptr;
  return found->second.get();
}

WindowRecord *CheckWindowLocked(HWND hwnd)
{
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window)
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

WindowRecord &DesktopLocked()
{
  FindWindowLocked(nullptr);
  return *Table().desktop;
}

WindowRecord &MessageRootLocked()
{
  FindWindowLocked(nullptr);
  return *Table().messageRoot;
}

// The flag is set first because others may still share the record after the map drops it. The
// erase comes last, as it may free the window. The parent's child list is not touched, so the
// window has to be unlinked from it separately.
void RemoveWindowLocked(WindowRecord *window)
{
  window->destroyed = true;
  LayoutChangedLocked();
  Table().windows.erase(reinterpret_cast<uintptr_t>(window->handle));
}

// Thread id 0 selects the windows of all threads. Records without a queue are left out, and the
// order is that of the hash map, not z-order.
std::vector<WindowRecord *> WindowsOfThreadLocked(DWORD threadId)
{
  std::vector<WindowRecord *> result;
  for (auto &[value, window] : Table().windows)
    if (!window->destroyed && window->queue && (threadId == 0 || window->threadId == threadId))
      result.push_back(window.get());
  return result;
}

// The search starts at the parent, so a window is not its own descendant, and a null window gives
// false.
bool IsDescendantLocked(const WindowRecord *ancestor, const WindowRecord *window)
{
  for (const WindowRecord *w = window ? window->parent : nullptr; w; w = w->parent)
    if (w == ancestor)
      return true;
  return false;
}

// Climbs until the parent is one of the two roots. A root passed in has no parent to climb to and
// comes back unchanged, as does null.
WindowRecord *RootLocked(WindowRecord *window)
{
  while (window && window->parent && !window->parent->isDesktop && !window->parent->isMessageRoot)
    window = window->parent;
  return window;
}

// Sums the client offsets of the ancestors below the root. With a parent whose client area starts
// at 10 inside a top-level window whose client area starts at x 100, origin.x is 110. The window's
// own rectangle is not included.
POINT ParentClientOriginLocked(const WindowRecord &window)
{
  POINT origin{0, 0};
  for (const WindowRecord *p = window.parent; p && !p->isDesktop && !p->isMessageRoot; p = p->parent) {
    origin.x += p->client.left;
    origin.y += p->client.top;
  }
  return origin;
}

namespace {

// One of the window's rectangles (in its parent's client coordinates) on the screen.
RECT OnScreenLocked(const WindowRecord &window, RECT r)
{
  if (window.isDesktop || window.isMessageRoot)
    return r;
  const POINT origin = ParentClientOriginLocked(window);
  OffsetRect(&r, origin.x, origin.y);
  return r;
}

} // namespace

RECT ScreenRectLocked(const WindowRecord &window)
{
  return OnScreenLocked(window, window.rect);
}

RECT ScreenClientRectLocked(const WindowRecord &window)
{
  return OnScreenLocked(window, window.client);
}

// A window shows only if it and its ancestors below the root all have WS_VISIBLE; the root's own
// style is not tested.
bool IsVisibleLocked(const WindowRecord &window)
{
  for (const WindowRecord *w = &window; w && !w->isDesktop && !w->isMessageRoot; w = w->parent)
    if (!(w->style & WS_VISIBLE))
      return false;
  return true;
}

// The desktop's children are in z-order from the front, so the first hit is the uppermost window.
// A window is passed over for the mouse only when it has both extended styles; either one alone
// still catches the point.
WindowRecord *TopLevelAtLocked(POINT screenPoint)
{
  constexpr DWORD kClickThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
  for (WindowRecord *top : DesktopLocked().children) {
    if (!(top->style & WS_VISIBLE) || (top->exStyle & kClickThrough) == kClickThrough)
      continue;
    RECT rect = ScreenRectLocked(*top);
    if (PtInRect(&rect, screenPoint))
      return top;
  }
  return nullptr;
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

// Uses the silent lookup, so asking about a dead handle leaves the last error alone, unlike the
// calls below that go through CheckWindowLocked.
BOOL WINAPI IsWindow(HWND hWnd)
{
  UserGuard guard(UserLock());
  return FindWindowLocked(hWnd) != nullptr;
}

BOOL WINAPI IsWindowUnicode(HWND hWnd)
{
  UserGuard guard(UserLock());
  return CheckWindowLocked(hWnd) != nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return 0;
  // All windows in the table belong to this process, so its own id is the answer. On a bad handle
  // the caller's variable is left unwritten.
  if (lpdwProcessId)
    *lpdwProcessId = GetCurrentProcessId();
  return window->threadId;
}

HWND WINAPI GetDesktopWindow(void)
{
  UserGuard guard(UserLock());
  return DesktopLocked().handle;
}

} // extern "C"
