/*
 * Registers window classes in one process-wide list and answers lookups and queries about them.
 * Registration and GetClassInfoExW first run the system class providers, whose own registrations
 * come back through Register, and take the user lock after that. Lookups by name go through Find,
 * which fixes the order of preference between local, global and system classes. The class
 * accessors reach the class through a window's record instead, so what they change is shared by
 * the windows of that class.
 */
#include "window_class.h"

#include "atom_table.h"
#include "platform/kernel/utf.h"
#include "user_lock.h"
#include "window_record.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string.h>

namespace aur::platform::user {

namespace {

// The list is allocated once and never freed, so code that runs during process exit can still
// reach it. Callers hold the user lock while they use it.
std::vector<std::shared_ptr<WindowClass>> &Classes()
{
  static auto *classes = new std::vector<std::shared_ptr<WindowClass>>;
  return *classes;
}

// "#32770" names the integer atom 32770, as MAKEINTATOM(32770) does.
bool DecimalAtomOf(const wchar_t *name, ATOM &atom)
{
  // An integer atom is a small number in a pointer's place, so it must be ruled out before name[0]
  // is read.
  if (IsIntAtom(name) || name[0] != L'#' || !name[1])
    return false;
  unsigned value = 0;
  for (const wchar_t *p = name + 1; *p; ++p) {
    // Testing value before the multiplication makes a long digit string fail instead of wrapping:
    // value is at most 65535 before the step and 655359 after it.
    if (*p < L'0' || *p > L'9' || value > 0xFFFF)
      return false;
    value = value * 10 + static_cast<unsigned>(*p - L'0');
  }
  // String atoms start at 0xC000, so "#49151" is an integer atom while "#49152" is compared as an
  // ordinary name.
  if (value == 0 || value >= 0xC000)
    return false;
  atom = static_cast<ATOM>(value);
  return true;
}

// The first two forms compare atoms, so "#32770" and MAKEINTATOM(32770) find the same class, and
// the atom returned for a string name finds its class too. Other names are compared without regard
// to case.
bool NameMatches(const WindowClass &wc, const wchar_t *name)
{
  if (IsIntAtom(name))
    return wc.atom == IntAtomOf(name);
  if (ATOM atom; DecimalAtomOf(name, atom))
    return wc.atom == atom;
  return CompareNoCase(wc.name, name) == 0;
}

// Refuses null, the empty string and integer atom 0. Find relies on this check having been made.
bool ValidName(const wchar_t *name)
{
  if (!name)
    return false;
  if (IsIntAtom(name))
    return IntAtomOf(name) != 0;
  return *name != 0;
}

// Each pass over the list is one step of preference, so a program's own class wins over a system
// class of the same name wherever either stands in the list. The caller holds the user lock.
std::shared_ptr<WindowClass> Find(const wchar_t *name, HINSTANCE instance, bool exactInstanceOnly)
{
  auto &classes = Classes();
  for (auto &wc : classes)
    if (!wc->system && !(wc->style & CS_GLOBALCLASS) && wc->instance == instance && NameMatches(*wc, name))
      return wc;
  if (exactInstanceOnly)
    return nullptr;
  // Programs here are one module: a class registered with another instance handle (or none)
  // is still the one meant.
  for (auto &wc : classes)
    if (!wc->system && !(wc->style & CS_GLOBALCLASS) && NameMatches(*wc, name))
      return wc;
  for (auto &wc : classes)
    if (!wc->system && (wc->style & CS_GLOBALCLASS) && NameMatches(*wc, name))
      return wc;
  for (auto &wc : classes)
    if (wc->system && NameMatches(*wc, name))
      return wc;
  return nullptr;
}

// The mutex guards list and running, and it is recursive because a provider's registration calls
// EnsureSystemClasses again on the same thread. The flag done is atomic so that it can be tested
// without the mutex once the providers have run.
struct Providers
{
  std::recursive_mutex mutex;
  std::vector<SystemClassProvider> list;
  std::atomic<bool> done{false};
  bool running{false};
};

Providers &ProvidersState()
{
  static auto *providers = new Providers;
  return *providers;
}

ATOM Register(const WNDCLASSEXW &wcx, bool system)
{
  // This must come before the user lock is taken. If one thread held that lock while waiting for
  // the providers, and the thread running them needed it to register a class, neither could go on.
  EnsureSystemClasses();
  // Negative sizes have to fail here, since the cast to size_t further down would turn them into
  // huge ones.
  if (!ValidName(wcx.lpszClassName) || wcx.cbClsExtra < 0 || wcx.cbWndExtra < 0 || wcx.cbClsExtra > 40000 ||
      wcx.cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UserGuard guard(UserLock());
  auto &classes = Classes();
  for (auto &wc : classes) {
    if (!NameMatches(*wc, wcx.lpszClassName))
      continue;
    // A system class clashes with system classes alone. A program's class clashes with another
    // program class when both are global or both have the same instance, so it may reuse the name
    // of a system class or of another instance's local class.
    const bool clash =
        system ? wc->system
               : (!wc->system && (((wcx.style & CS_GLOBALCLASS) && (wc->style & CS_GLOBALCLASS)) ||
                                  wc->instance == wcx.hInstance));
    if (clash) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto wc = std::make_shared<WindowClass>();
  // A name that is an integer atom, or spells one, brings its own number: nothing is added to the
  // atom table and ownsAtom stays false. The stored name takes one form, so "#0123" becomes
  // "#123".
  if (ATOM atom; IsIntAtom(wcx.lpszClassName) || DecimalAtomOf(wcx.lpszClassName, atom)) {
    wc->atom = IsIntAtom(wcx.lpszClassName) ? IntAtomOf(wcx.lpszClassName) : atom;
    wc->name = L"#" + std::to_wstring(wc->atom);
  } else {
    wc->name = wcx.lpszClassName;
    wc->atom = AddStringAtom(wc->name);
    wc->ownsAtom = true;
    if (!wc->atom) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  wc->style = wcx.style;
  wc->proc = wcx.lpfnWndProc;
  wc->classExtraBytes = wcx.cbClsExtra;
  wc->windowExtraBytes = wcx.cbWndExtra;
  wc->instance = wcx.hInstance;
  wc->icon = wcx.hIcon;
  wc->smallIcon = wcx.hIconSm;
  wc->cursor = wcx.hCursor;
  wc->background = wcx.hbrBackground;
  // An integer menu id must be recognised before the value is read as a string. At most one of
  // menuId and menuName is filled.
  if (wcx.lpszMenuName && IsIntAtom(wcx.lpszMenuName))
    wc->menuId = reinterpret_cast<ULONG_PTR>(wcx.lpszMenuName);
  else if (wcx.lpszMenuName)
    wc->menuName = wcx.lpszMenuName;
  wc->extra.assign(static_cast<size_t>(wcx.cbClsExtra), 0);
  wc->system = system;
  classes.push_back(wc);
  return wc->atom;
}

// Copies the fields of the class out but leaves cbSize as the caller set it.
void FillInfo(const WindowClass &wc, WNDCLASSEXW &out)
{
  out.style = wc.style;
  out.lpfnWndProc = wc.proc;
  out.cbClsExtra = wc.classExtraBytes;
  out.cbWndExtra = wc.windowExtraBytes;
  out.hInstance = wc.instance;
  out.hIcon = wc.icon;
  out.hIconSm = wc.smallIcon;
  out.hCursor = wc.cursor;
  out.hbrBackground = wc.background;
  // The names point into the class, which lives as long as it stays registered.
  out.lpszMenuName = wc.menuId ? reinterpret_cast<LPCWSTR>(wc.menuId)
                               : (wc.menuName.empty() ? nullptr : wc.menuName.c_str());
  out.lpszClassName = wc.name.c_str();
}

// The class of a window for GetClassLongPtrW and friends.
WindowClass *ClassOfLocked(HWND hwnd)
{
  // The result is borrowed from the window's record, so callers keep the user lock for as long as
  // they use it.
  WindowRecord *window = CheckWindowLocked(hwnd);
  return window ? window->windowClass.get() : nullptr;
}

// The whole value must fit, not just its first byte: with 12 extra bytes a DWORD may start at 8,
// an eight-byte value at 4 at the latest. The sign is tested first because a negative index would
// become huge as a size_t.
bool ExtraIndexOk(const WindowClass &wc, int index, size_t size)
{
  return index >= 0 && static_cast<size_t>(index) + size <= wc.extra.size();
}

} // namespace

std::shared_ptr<WindowClass> FindClassLocked(const wchar_t *name, HINSTANCE instance)
{
  // The providers are not run from here, because the user lock is already held; GetClassInfoExW
  // runs them before it locks.
  if (!ValidName(name))
    return nullptr;
  return Find(name, instance, false);
}

ATOM RegisterSystemClass(const WNDCLASSEXW &wc)
{
  return Register(wc, true);
}

void AddSystemClassProvider(SystemClassProvider provider)
{
  Providers &p = ProvidersState();
  std::lock_guard<std::recursive_mutex> lock(p.mutex);
  p.list.push_back(provider);
  // A provider added after the first lookup (a library loaded later) runs at once.
  if (p.done.load())
    provider();
}

void EnsureSystemClasses()
{
  Providers &p = ProvidersState();
  // This is the quick way out once the providers have run. The acquire load pairs with the release
  // store at the end, so a thread that sees done also sees what the providers wrote.
  if (p.done.load(std::memory_order_acquire))
    return;
  // Other threads wait for the providers; the thread running them (whose registrations come
  // back here) goes on.
  std::lock_guard<std::recursive_mutex> lock(p.mutex);
  // Another thread may have finished the work while this one waited for the mutex, so done is
  // tested again. When running is set, the call comes from inside a provider and must return, or
  // the list would be started over.
  if (p.done.load() || p.running)
    return;
  p.running = true;
  // The walk goes by index because a provider may add another one, which can move the vector's
  // storage. The new one is still reached, as the size is read again on each round.
  for (size_t i = 0; i < p.list.size(); ++i)
    p.list[i]();
  p.running = false;
  // Setting done last keeps other threads waiting at the mutex until the standard classes are
  // registered.
  p.done.store(true, std::memory_order_release);
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW *lpwcx)
{
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*lpwcx, false);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass)
{
  if (!lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zeroing the structure leaves hIconSm null, as WNDCLASSW has no small icon to copy.
  WNDCLASSEXW wcx{};
  wcx.cbSize = sizeof(wcx);
  wcx.style = lpWndClass->style;
  wcx.lpfnWndProc = lpWndClass->lpfnWndProc;
  wcx.cbClsExtra = lpWndClass->cbClsExtra;
  wcx.cbWndExtra = lpWndClass->cbWndExtra;
  wcx.hInstance = lpWndClass->hInstance;
  wcx.hIcon = lpWndClass->hIcon;
  wcx.hCursor = lpWndClass->hCursor;
  wcx.hbrBackground = lpWndClass->hbrBackground;
  wcx.lpszMenuName = lpWndClass->lpszMenuName;
  wcx.lpszClassName = lpWndClass->lpszClassName;
  return Register(wcx, false);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
  if (!ValidName(lpClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  auto &classes = Classes();
  // A global class is found whatever instance is passed, a local one just under its own instance.
  // System classes are passed over and stay registered.
  auto it = std::find_if(classes.begin(), classes.end(), [&](const auto &wc) {
    return !wc->system && NameMatches(*wc, lpClassName) &&
           (wc->instance == hInstance || (wc->style & CS_GLOBALCLASS));
  });
  if (it == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if ((*it)->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // An atom is given back if registration added it; integer atoms were never added. The atom is
  // read from the entry, so this comes before the erase.
  if ((*it)->ownsAtom)
    ReleaseStringAtom((*it)->atom);
  classes.erase(it);
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx)
{
  if (!lpwcx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // As in Register, the providers run before the user lock is taken.
  EnsureSystemClasses();
  UserGuard guard(UserLock());
  std::shared_ptr<WindowClass> wc = FindClassLocked(lpszClass, hInstance);
  if (!wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillInfo(*wc, *lpwcx);
  // The documented result is the class atom.
  return wc->atom;
}

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass)
{
  if (!lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The work is done on a local structure, so the caller's structure is left alone when the class
  // is not found.
  WNDCLASSEXW wcx{};
  wcx.cbSize = sizeof(wcx);
  BOOL result = GetClassInfoExW(hInstance, lpClassName, &wcx);
  if (!result)
    return FALSE;
  lpWndClass->style = wcx.style;
  lpWndClass->lpfnWndProc = wcx.lpfnWndProc;
  lpWndClass->cbClsExtra = wcx.cbClsExtra;
  lpWndClass->cbWndExtra = wcx.cbWndExtra;
  lpWndClass->hInstance = wcx.hInstance;
  lpWndClass->hIcon = wcx.hIcon;
  lpWndClass->hCursor = wcx.hCursor;
  lpWndClass->hbrBackground = wcx.hbrBackground;
  lpWndClass->lpszMenuName = wcx.lpszMenuName;
  lpWndClass->lpszClassName = wcx.lpszClassName;
  return result;
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex)
{
  UserGuard guard(UserLock());
  WindowClass *wc = ClassOfLocked(hWnd);
  if (!wc)
    return 0;
  // The named indexes are negative, so a value from 0 up lands in the default case and is a byte
  // offset into the class's extra bytes.
  switch (nIndex) {
  case GCLP_MENUNAME:
    return wc->menuId ? wc->menuId
                      : reinterpret_cast<ULONG_PTR>(wc->menuName.empty() ? nullptr : wc->menuName.c_str());
  case GCLP_HBRBACKGROUND:
    return reinterpret_cast<ULONG_PTR>(wc->background);
  case GCLP_HCURSOR:
    return reinterpret_cast<ULONG_PTR>(wc->cursor);
  case GCLP_HICON:
    return reinterpret_cast<ULONG_PTR>(wc->icon);
  case GCLP_HICONSM:
    return reinterpret_cast<ULONG_PTR>(wc->smallIcon);
  case GCLP_HMODULE:
    return reinterpret_cast<ULONG_PTR>(wc->instance);
  case GCL_CBWNDEXTRA:
    return static_cast<ULONG_PTR>(wc->windowExtraBytes);
  case GCL_CBCLSEXTRA:
    return static_cast<ULONG_PTR>(wc->classExtraBytes);
  case GCLP_WNDPROC:
    return reinterpret_cast<ULONG_PTR>(wc->proc);
  case GCL_STYLE:
    return wc->style;
  case GCW_ATOM:
    return wc->atom;
  default:
    if (ExtraIndexOk(*wc, nIndex, sizeof(ULONG_PTR))) {
      ULONG_PTR value = 0;
      // The offset need not be aligned for a ULONG_PTR, hence memcpy rather than a cast pointer.
      memcpy(&value, wc->extra.data() + nIndex, sizeof(value));
      return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
}

ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
  UserGuard guard(UserLock());
  WindowClass *wc = ClassOfLocked(hWnd);
  if (!wc)
    return 0;
  ULONG_PTR previous = 0;
  // Takes the field's type from its declaration, so the same lambda serves the handles and the
  // window procedure.
  auto swapHandle = [&](auto &field) {
    previous = reinterpret_cast<ULONG_PTR>(field);
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(dwNewLong);
  };
  switch (nIndex) {
  case GCLP_HBRBACKGROUND:
    swapHandle(wc->background);
    break;
  case GCLP_HCURSOR:
    swapHandle(wc->cursor);
    break;
  case GCLP_HICON:
    swapHandle(wc->icon);
    break;
  case GCLP_HICONSM:
    swapHandle(wc->smallIcon);
    break;
  case GCLP_HMODULE:
    swapHandle(wc->instance);
    break;
  case GCLP_WNDPROC:
    swapHandle(wc->proc);
    break;
  case GCL_STYLE:
    previous = wc->style;
    wc->style = static_cast<UINT>(dwNewLong);
    break;
  case GCLP_MENUNAME:
    previous = wc->menuId;
    // Readers test menuId first, so a string has to zero the id or it would stay hidden behind it.
    // A value of 0 counts as an integer here and clears both.
    if (IS_INTRESOURCE(dwNewLong)) {
      wc->menuId = static_cast<ULONG_PTR>(dwNewLong);
      wc->menuName.clear();
    } else {
      wc->menuId = 0;
      wc->menuName = reinterpret_cast<LPCWSTR>(dwNewLong);
    }
    break;
  // These stay as registered: the extra bytes were sized from the count, and lookups find the
  // class by its atom.
  case GCL_CBWNDEXTRA:
  case GCL_CBCLSEXTRA:
  case GCW_ATOM:
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  default:
    if (!ExtraIndexOk(*wc, nIndex, sizeof(ULONG_PTR))) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    memcpy(&previous, wc->extra.data() + nIndex, sizeof(previous));
    memcpy(wc->extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
    break;
  }
  // The previous value may really be 0, so clearing the last error lets a caller tell that from a
  // failure.
  SetLastError(ERROR_SUCCESS);
  return previous;
}

DWORD WINAPI GetClassLongW(HWND hWnd, int nIndex)
{
  // Offsets are handled here because four bytes are enough: with 4 extra bytes, index 0 works here
  // but fails in the pointer version of a 64-bit build. Negative indexes go on to that version,
  // and the result is cut to 32 bits.
  if (nIndex >= 0) {
    UserGuard guard(UserLock());
    WindowClass *wc = ClassOfLocked(hWnd);
    if (!wc)
      return 0;
    if (!ExtraIndexOk(*wc, nIndex, sizeof(DWORD))) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    DWORD value = 0;
    memcpy(&value, wc->extra.data() + nIndex, sizeof(value));
    return value;
  }
  return static_cast<DWORD>(GetClassLongPtrW(hWnd, nIndex));
}

DWORD WINAPI SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong)
{
  // Writes just four bytes at an offset, leaving the bytes after them as they were.
  if (nIndex >= 0) {
    UserGuard guard(UserLock());
    WindowClass *wc = ClassOfLocked(hWnd);
    if (!wc)
      return 0;
    if (!ExtraIndexOk(*wc, nIndex, sizeof(DWORD))) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    DWORD previous = 0;
    memcpy(&previous, wc->extra.data() + nIndex, sizeof(previous));
    memcpy(wc->extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
    return previous;
  }
  return static_cast<DWORD>(SetClassLongPtrW(hWnd, nIndex, dwNewLong));
}

WORD WINAPI GetClassWord(HWND hWnd, int nIndex)
{
  // GCW_ATOM is the one negative index with a meaning here; others fail the range check below.
  if (nIndex == GCW_ATOM)
    return static_cast<WORD>(GetClassLongPtrW(hWnd, GCW_ATOM));
  UserGuard guard(UserLock());
  WindowClass *wc = ClassOfLocked(hWnd);
  if (!wc)
    return 0;
  if (!ExtraIndexOk(*wc, nIndex, sizeof(WORD))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD value = 0;
  memcpy(&value, wc->extra.data() + nIndex, sizeof(value));
  return value;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
  UserGuard guard(UserLock());
  WindowClass *wc = ClassOfLocked(hWnd);
  if (!wc)
    return 0;
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // One place is kept for the terminator: with "Button" and nMaxCount 4, "But" is copied and 3
  // returned. The check above keeps nMaxCount - 1 from going below zero.
  const size_t count = std::min(wc->name.size(), static_cast<size_t>(nMaxCount - 1));
  wmemcpy(lpClassName, wc->name.data(), count);
  lpClassName[count] = 0;
  return static_cast<int>(count);
}

UINT WINAPI RealGetWindowClassW(HWND hwnd, LPWSTR ptszClassName, UINT cchClassNameMax)
{
  // A count above INT_MAX turns negative in the cast and is refused by GetClassNameW.
  return static_cast<UINT>(GetClassNameW(hwnd, ptszClassName, static_cast<int>(cchClassNameMax)));
}

} // extern "C"
