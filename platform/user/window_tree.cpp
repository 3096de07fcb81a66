/*
 * Keeps the window tree and answers the Win32 calls that walk it. Each parent holds its children
 * in a vector whose order is the z-order, front first; linking and unlinking edit that vector and
 * advance a layout generation counter. The queries take the user lock and read parent, children
 * and owner from the records. The enumerations copy the handles under the lock and release it
 * before calling the caller's function, which may itself create, move or destroy windows.
 */
#include "window_tree.h"

#include "atom_table.h"
#include "platform/kernel/utf.h"
#include "presenter.h"
#include "user_lock.h"

#include <algorithm>
#include <atomic>

namespace aur::platform::user {

namespace {

bool IsTopmost(const WindowRecord &w)
{
  return (w.exStyle & WS_EX_TOPMOST) != 0;
}

// Relies on the topmost windows forming an unbroken run at the front, which LinkChildLocked
// maintains. The result is the length of that run, or the full size when all are topmost.
size_t FirstNonTopmost(const std::vector<WindowRecord *> &siblings)
{
  size_t i = 0;
  while (i < siblings.size() && IsTopmost(*siblings[i]))
    ++i;
  return i;
}

// A null class name matches any window. Otherwise the argument is either an atom packed into the
// pointer, compared by number, or a name compared without regard to case.
bool ClassMatches(const WindowRecord &w, LPCWSTR className)
{
  if (!className)
    return true;
  if (IsIntAtom(className))
    return w.windowClass->atom == IntAtomOf(className);
  return CompareNoCase(w.windowClass->name, className) == 0;
}

bool TextMatches(const WindowRecord &w, LPCWSTR text)
{
  return !text || CompareNoCase(w.text, text) == 0;
}

// Finds the window's place in its parent's list and steps from there. Null comes back for a window
// without a parent and for a step past either end.
HWND Sibling(WindowRecord *window, UINT command)
{
  if (!window->parent)
    return nullptr;
  auto &siblings = window->parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), window);
  if (it == siblings.end())
    return nullptr;
  switch (command) {
  case GW_HWNDFIRST:
    return siblings.front()->handle;
  case GW_HWNDLAST:
    return siblings.back()->handle;
  case GW_HWNDNEXT:
    return it + 1 == siblings.end() ? nullptr : (*(it + 1))->handle;
  case GW_HWNDPREV:
    return it == siblings.begin() ? nullptr : (*(it - 1))->handle;
  default:
    return nullptr;
  }
}

} // namespace

namespace {
// Counts layout changes. The reader takes no lock: the release increment pairs with the acquire
// load, and a remembered value that differs from the current one means something has changed
// since.
std::atomic<uint64_t> g_layoutGeneration{0};
} // namespace

void LayoutChangedLocked()
{
  g_layoutGeneration.fetch_add(1, std::memory_order_release);
}

uint64_t LayoutGeneration()
{
  return g_layoutGeneration.load(std::memory_order_acquire);
}

// Also serves to move a child within its parent or to another one. The child leaves its old list
// before any position is worked out, so the indexes below never count the child itself.
void LinkChildLocked(WindowRecord *parent, WindowRecord *child, HWND insertAfter)
{
  LayoutChangedLocked();
  if (child->parent)
    std::erase(child->parent->children, child);
  auto &siblings = parent->children;
  child->parent = parent;
  const bool topLevel = parent->isDesktop;
  // Only a child of the desktop gains or loses the topmost style here. For a nested child both
  // values simply mean the front.
  if (topLevel && insertAfter == HWND_TOPMOST)
    child->exStyle |= WS_EX_TOPMOST;
  else if (topLevel && insertAfter == HWND_NOTOPMOST)
    child->exStyle &= ~WS_EX_TOPMOST;
  size_t position = 0;
  if (insertAfter == HWND_BOTTOM) {
    position = siblings.size();
  } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    // An ordinary top-level window goes to the front of the ordinary ones: with two topmost
    // windows in the list, position 2. A topmost or nested window goes to position 0.
    position = topLevel && !IsTopmost(*child) ? FirstNonTopmost(siblings) : 0;
  } else {
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](WindowRecord *w) { return w->handle == insertAfter; });
    // The child goes directly behind the named sibling, hence the plus one. A handle that is not
    // among the siblings puts it at the front.
    position = it == siblings.end() ? 0 : static_cast<size_t>(it - siblings.begin()) + 1;
  }
  if (topLevel) {
    // Topmost windows stay above the others whatever was asked.
    const size_t boundary = FirstNonTopmost(siblings);
    // With two topmost windows among five, the boundary is 2: a topmost child asked to go to
    // position 4 lands at 2, and an ordinary one asked to go to 1 also lands at 2. Without this
    // the run that FirstNonTopmost counts would break up.
    position = IsTopmost(*child) ? std::min(position, boundary) : std::max(position, boundary);
  }
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(position, siblings.size())), child);
}

// The child's own parent pointer stays set, so walks upward from it still work. Linking it again
// later is harmless, as the erase then finds nothing.
void UnlinkChildLocked(WindowRecord *child)
{
  LayoutChangedLocked();
  if (child->parent)
    std::erase(child->parent->children, child);
}

// Each child is listed before its own descendants, and the parent itself is not listed.
void CollectDescendantsLocked(const WindowRecord &parent, std::vector<HWND> &out)
{
  for (WindowRecord *child : parent.children) {
    out.push_back(child->handle);
    CollectDescendantsLocked(*child, out);
  }
}

std::vector<HWND> ChildHandlesLocked(const WindowRecord &parent)
{
  std::vector<HWND> children;
  for (const WindowRecord *child : parent.children)
    children.push_back(child->handle);
  return children;
}

// Null and HWND_MESSAGE cannot fail; any other handle that is not a live window gives null with
// the last error set.
WindowRecord *ParentFromHandleLocked(HWND hwnd)
{
  if (!hwnd)
    return &DesktopLocked();
  if (hwnd == HWND_MESSAGE)
    return &MessageRootLocked();
  return CheckWindowLocked(hwnd);
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

// The style decides which relation is reported. WS_CHILD is tested first, so it wins over
// WS_POPUP; a child directly under the desktop reports null, and an overlapped window reports null
// even if it has an owner.
HWND WINAPI GetParent(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return nullptr;
  if (window->style & WS_CHILD)
    return window->parent && !window->parent->isDesktop ? window->parent->handle : nullptr;
  if (window->style & WS_POPUP)
    return window->owner;
  return nullptr;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent)
{
  HWND previous = nullptr;
  {
    UserGuard guard(UserLock());
    WindowRecord *child = CheckWindowLocked(hWndChild);
    if (!child)
      return nullptr;
    WindowRecord *parent = ParentFromHandleLocked(hWndNewParent);
    if (!parent)
      return nullptr;
    // A window must not end up under itself or one of its descendants, since the cycle would make
    // upward walks such as RootLocked run forever. The two roots cannot be moved at all.
    if (child->isDesktop || child->isMessageRoot || parent == child || IsDescendantLocked(child, parent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    previous = child->parent ? child->parent->handle : nullptr;
    // A new parent puts the child at the front. Naming the present parent keeps the z-order,
    // though the presenter is still told.
    if (child->parent != parent)
      LinkChildLocked(parent, child, HWND_TOP);
  }
  // Runs after the guard's scope has ended, so the presenter is called without this function
  // holding the user lock.
  NotifyPresenter([&](IPresenter &presenter) { presenter.WindowZOrderChanged(hWndChild); });
  return previous;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return nullptr;
  switch (uCmd) {
  case GW_CHILD:
    return window->children.empty() ? nullptr : window->children.front()->handle;
  case GW_OWNER:
    return window->owner;
  case GW_HWNDFIRST:
  case GW_HWNDLAST:
  case GW_HWNDNEXT:
  case GW_HWNDPREV:
    return Sibling(window, uCmd);
  // Takes the frontmost top-level window owned by hWnd that is both visible and enabled, or null
  // when there is none.
  case GW_ENABLEDPOPUP:
    for (WindowRecord *top : DesktopLocked().children)
      if (top->owner == hWnd && (top->style & WS_VISIBLE) && !(top->style & WS_DISABLED))
        return top->handle;
    return nullptr;
  default:
    SetLastError(ERROR_INVALID_GW_COMMAND);
    return nullptr;
  }
}

HWND WINAPI GetTopWindow(HWND hWnd)
{
  // Each of the two calls takes the lock for itself, so none is held here.
  if (!hWnd)
    hWnd = GetDesktopWindow();
  return GetWindow(hWnd, GW_CHILD);
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hwnd);
  if (!window || window->isDesktop || window->isMessageRoot)
    return nullptr;
  switch (gaFlags) {
  case GA_PARENT:
    // Unlike GetParent, this gives the real parent whatever the style, including the desktop for a
    // top-level window.
    return window->parent ? window->parent->handle : nullptr;
  case GA_ROOT:
    return RootLocked(window)->handle;
  case GA_ROOTOWNER: {
    WindowRecord *root = RootLocked(window);
    // Alternates between climbing to the top-level window and jumping to its owner until a window
    // has no live owner. The silent lookup lets an owner that is gone end the chain without
    // setting an error.
    for (;;) {
      WindowRecord *owner = (root->style & WS_POPUP) ? FindWindowLocked(root->owner) : nullptr;
      if (!owner)
        return root->handle;
      root = RootLocked(owner);
    }
  }
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *parent = FindWindowLocked(hWndParent);
  WindowRecord *window = FindWindowLocked(hWnd);
  if (!parent || !window)
    return FALSE;
  // Only a chain of child windows counts, as GetParent walks it.
  for (WindowRecord *w = window; w && (w->style & WS_CHILD); w = w->parent)
    if (w->parent == parent)
      return TRUE;
  return FALSE;
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
  if (!hWndParent)
    return EnumWindows(lpEnumFunc, lParam);
  if (!lpEnumFunc)
    return FALSE;
  std::vector<HWND> windows;
  {
    UserGuard guard(UserLock());
    WindowRecord *parent = CheckWindowLocked(hWndParent);
    if (!parent)
      return FALSE;
    CollectDescendantsLocked(*parent, windows);
  }
  // Works on the snapshot: windows created during the enumeration are not visited, and those
  // destroyed meanwhile are skipped. A callback that returns FALSE stops it and makes the result
  // FALSE.
  for (HWND hwnd : windows)
    if (IsWindow(hwnd) && !lpEnumFunc(hwnd, lParam))
      return FALSE;
  return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam)
{
  if (!lpfn)
    return FALSE;
  std::vector<HWND> windows;
  {
    UserGuard guard(UserLock());
    for (WindowRecord *top : DesktopLocked().children)
      if (top->threadId == dwThreadId)
        windows.push_back(top->handle);
  }
  // A thread without top-level windows gives FALSE, whereas EnumWindows gives TRUE for an empty
  // list.
  if (windows.empty())
    return FALSE;
  for (HWND hwnd : windows)
    if (IsWindow(hwnd) && !lpfn(hwnd, lParam))
      return FALSE;
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
  if (!lpEnumFunc)
    return FALSE;
  std::vector<HWND> windows;
  {
    UserGuard guard(UserLock());
    for (WindowRecord *top : DesktopLocked().children)
      windows.push_back(top->handle);
  }
  for (HWND hwnd : windows)
    if (IsWindow(hwnd) && !lpEnumFunc(hwnd, lParam))
      return FALSE;
  return TRUE;
}

// Looks through direct children only, in z-order, starting behind hWndChildAfter when one is
// given. Passing the last result back in therefore walks through all the matches.
HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow)
{
  UserGuard guard(UserLock());
  WindowRecord *parent = ParentFromHandleLocked(hWndParent);
  if (!parent)
    return nullptr;
  auto &children = parent->children;
  auto it = children.begin();
  if (hWndChildAfter) {
    it = std::find_if(children.begin(), children.end(),
                      [&](WindowRecord *w) { return w->handle == hWndChildAfter; });
    if (it == children.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    ++it;
  }
  for (; it != children.end(); ++it)
    if (ClassMatches(**it, lpszClass) && TextMatches(**it, lpszWindow))
      return (*it)->handle;
  // Clearing the error lets the caller tell a search without a match from one that failed on a bad
  // handle.
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
  return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem)
{
  UserGuard guard(UserLock());
  WindowRecord *dialog = CheckWindowLocked(hDlg);
  if (!dialog)
    return nullptr;
  // For a child window the menu field carries its control id, of which the low 32 bits are
  // compared. If several children share an id, the frontmost wins.
  for (WindowRecord *child : dialog->children)
    if (static_cast<int>(reinterpret_cast<INT_PTR>(child->menu)) == nIDDlgItem)
      return child->handle;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// Zero is returned for a bad handle as well as for an id of 0; only the last error tells them
// apart.
int WINAPI GetDlgCtrlID(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return 0;
  return static_cast<int>(reinterpret_cast<INT_PTR>(window->menu));
}

HWND WINAPI GetLastActivePopup(HWND hWnd)
{
  UserGuard guard(UserLock());
  WindowRecord *owner = CheckWindowLocked(hWnd);
  if (!owner)
    return nullptr;
  // The remembered popup counts only while it is alive, still owned by this window, visible and
  // enabled. Otherwise the window itself is the answer.
  WindowRecord *popup = FindWindowLocked(owner->lastActivePopup);
  if (popup && popup->owner == hWnd && (popup->style & WS_VISIBLE) && !(popup->style & WS_DISABLED))
    return popup->handle;
  return hWnd;
}

} // extern "C"
