// Window data: the values behind GetWindowLongPtrW, extra bytes, properties and the window
// text.
#include "atom_table.h"
#include "presenter.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_record.h"

#include <string.h>

namespace {

using namespace aur::platform;
using namespace aur::platform::user;

// The value must end within the extra bytes: 8 of them hold a LONG at index 4, but an eight-byte
// LONG_PTR at index 0 only.
bool ExtraFits(const WindowRecord &window, int index, size_t size)
{
  return index >= 0 && static_cast<size_t>(index) + size <= window.extra.size();
}

// Serves the 32-bit and the pointer-sized getters. The size matters just for the extra bytes; the
// named values come back at full width and GetWindowLongW cuts them down.
LONG_PTR GetLongPtr(HWND hWnd, int nIndex, size_t size)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return 0;
  switch (nIndex) {
  case GWLP_WNDPROC:
    return reinterpret_cast<LONG_PTR>(window->proc);
  case GWLP_HINSTANCE:
    return reinterpret_cast<LONG_PTR>(window->instance);
  case GWLP_HWNDPARENT:
    // A child window reports its parent, other windows their owner.
    return reinterpret_cast<LONG_PTR>((window->style & WS_CHILD) && window->parent ? window->parent->handle
                                                                                   : window->owner);
  case GWLP_ID:
    // The id shares the menu field, just as CreateWindowExW takes a menu or a child id in one
    // parameter.
    return reinterpret_cast<LONG_PTR>(window->menu);
  case GWLP_USERDATA:
    return window->userData;
  case GWL_STYLE:
    // Going through LONG extends the sign, so on a 64-bit build a style of 0x80000000 comes back
    // as 0xFFFFFFFF80000000. SetStyle returns the old style in the same form.
    return static_cast<LONG>(window->style);
  case GWL_EXSTYLE:
    return static_cast<LONG>(window->exStyle);
  default:
    if (!ExtraFits(*window, nIndex, size)) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    if (size == sizeof(LONG)) {
      LONG value = 0;
      memcpy(&value, window->extra.data() + nIndex, sizeof(value));
      return value;
    }
    LONG_PTR value = 0;
    memcpy(&value, window->extra.data() + nIndex, sizeof(value));
    return value;
  }
}

// Reads the old style under the lock, lets it go to send WM_STYLECHANGING, then locks again to
// store the new one. The window procedure may destroy the window in between, so the record is
// looked up afresh and no pointer is carried across the message.
LONG_PTR SetStyle(HWND hWnd, int nIndex, DWORD newStyle)
{
  DWORD old = 0;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return 0;
    old = nIndex == GWL_STYLE ? window->style : window->exStyle;
  }
  STYLESTRUCT change{old, newStyle};
  // The receiver gets a pointer to change and may edit styleNew; the edited value is the one
  // stored below.
  SendToWindow(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&change));
  bool visibilityChanged = false;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return 0;
    if (nIndex == GWL_STYLE) {
      // The comparison uses the style the window has now rather than old, since the handler may
      // have changed it during the message.
      visibilityChanged = ((window->style ^ change.styleNew) & WS_VISIBLE) != 0;
      window->style = change.styleNew;
      LayoutChangedLocked();
    } else {
      // The topmost state changes only through SetWindowPos.
      window->exStyle = (change.styleNew & ~WS_EX_TOPMOST) | (window->exStyle & WS_EX_TOPMOST);
    }
  }
  SendToWindow(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&change));
  // The presenter is told after the lock is released. IsWindowVisible also looks at the parents,
  // so a child made visible inside a hidden parent is reported as not shown.
  if (visibilityChanged)
    NotifyPresenter(
        [&](IPresenter &presenter) { presenter.WindowShown(hWnd, IsWindowVisible(hWnd) != FALSE); });
  SetLastError(ERROR_SUCCESS);
  return static_cast<LONG>(old);
}

LONG_PTR SetLongPtr(HWND hWnd, int nIndex, LONG_PTR value, size_t size)
{
  // Styles branch off before the lock is taken, because SetStyle sends messages and the user lock
  // must not be held while a window procedure runs.
  if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE)
    return SetStyle(hWnd, nIndex, static_cast<DWORD>(value));
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return 0;
  LONG_PTR previous = 0;
  switch (nIndex) {
  case GWLP_WNDPROC:
    // The desktop and the message root keep the window procedure they have.
    if (window->isDesktop || window->isMessageRoot) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    previous = reinterpret_cast<LONG_PTR>(window->proc);
    window->proc = reinterpret_cast<WNDPROC>(value);
    break;
  case GWLP_HINSTANCE:
    previous = reinterpret_cast<LONG_PTR>(window->instance);
    window->instance = reinterpret_cast<HINSTANCE>(value);
    break;
  case GWLP_HWNDPARENT: {
    // For a top-level window this changes the owner.
    previous = reinterpret_cast<LONG_PTR>(window->owner);
    if (!(window->style & WS_CHILD)) {
      // The owner stored is the root of the window given, so naming a child makes its top-level
      // window the owner. A handle that is not found, null included, clears the owner.
      WindowRecord *owner = FindWindowLocked(reinterpret_cast<HWND>(value));
      window->owner = owner ? RootLocked(owner)->handle : nullptr;
    }
    break;
  }
  case GWLP_ID:
    previous = reinterpret_cast<LONG_PTR>(window->menu);
    window->menu = reinterpret_cast<HMENU>(value);
    break;
  case GWLP_USERDATA:
    previous = window->userData;
    window->userData = value;
    break;
  default:
    if (!ExtraFits(*window, nIndex, size)) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    // A LONG write must leave the bytes after it alone, as they may belong to the program's next
    // value.
    if (size == sizeof(LONG)) {
      LONG old = 0;
      LONG now = static_cast<LONG>(value);
      memcpy(&old, window->extra.data() + nIndex, sizeof(old));
      memcpy(window->extra.data() + nIndex, &now, sizeof(now));
      previous = old;
    } else {
      memcpy(&previous, window->extra.data() + nIndex, sizeof(previous));
      memcpy(window->extra.data() + nIndex, &value, sizeof(value));
    }
    break;
  }
  // As the previous value may be 0, the cleared last error is what marks success.
  SetLastError(ERROR_SUCCESS);
  return previous;
}

// The 32-bit accessors cannot hold a pointer, as on 64-bit Windows.
bool PointerIndex(int nIndex)
{
  // GWLP_ID and GWLP_USERDATA are not listed, so the 32-bit getter returns their low 32 bits.
  return nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT;
}

// The pointer goes stale once props grows or shrinks, so callers use it before either happens.
WindowProp *FindProp(WindowRecord &window, ATOM atom)
{
  for (WindowProp &prop : window.props)
    if (prop.atom == atom)
      return &prop;
  return nullptr;
}

// Looks a string up without adding it, so a mere query leaves no atom behind. Callers take 0 to
// mean that there is no such property.
ATOM PropAtom(LPCWSTR name)
{
  if (IsIntAtom(name))
    return IntAtomOf(name);
  return FindStringAtom(name);
}

} // namespace

extern "C" {

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex)
{
  if (PointerIndex(nIndex)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetLongPtr(hWnd, nIndex, sizeof(LONG)));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong)
{
  if (PointerIndex(nIndex)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // A style is widened with zeros as the bit mask it is, while other values keep their sign: -1
  // stored as user data also reads back as -1 through GetWindowLongPtrW.
  return static_cast<LONG>(SetLongPtr(hWnd, nIndex,
                                      nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE
                                          ? static_cast<LONG_PTR>(static_cast<DWORD>(dwNewLong))
                                          : dwNewLong,
                                      sizeof(LONG)));
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex)
{
  return GetLongPtr(hWnd, nIndex, sizeof(LONG_PTR));
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
  return SetLongPtr(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

WORD WINAPI GetWindowWord(HWND hWnd, int nIndex)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return 0;
  if (!ExtraFits(*window, nIndex, sizeof(WORD))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD value = 0;
  memcpy(&value, window->extra.data() + nIndex, sizeof(value));
  return value;
}

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData)
{
  if (!lpString || (IsIntAtom(lpString) && IntAtomOf(lpString) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return FALSE;
  ATOM atom = PropAtom(lpString);
  // A property that is already there just gets the new data; no second atom is added, so one
  // RemovePropW undoes it.
  if (WindowProp *prop = atom ? FindProp(*window, atom) : nullptr) {
    prop->data = hData;
    return TRUE;
  }
  WindowProp prop;
  if (IsIntAtom(lpString)) {
    prop.atom = IntAtomOf(lpString);
  } else {
    // ownsAtom tells RemovePropW to release the atom and EnumPropsW that the property has a string
    // name. Integer atoms need neither.
    prop.atom = AddStringAtom(lpString);
    prop.ownsAtom = true;
    if (!prop.atom) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  prop.data = hData;
  window->props.push_back(prop);
  return TRUE;
}

HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString)
{
  if (!lpString)
    return nullptr;
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return nullptr;
  ATOM atom = PropAtom(lpString);
  WindowProp *prop = atom ? FindProp(*window, atom) : nullptr;
  return prop ? prop->data : nullptr;
}

HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString)
{
  if (!lpString)
    return nullptr;
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window)
    return nullptr;
  ATOM atom = PropAtom(lpString);
  // An atom of 0 stops the loop before its first round, so an unknown name returns null.
  for (auto it = window->props.begin(); atom && it != window->props.end(); ++it) {
    if (it->atom != atom)
      continue;
    // Data and atom are read before the erase, which makes the iterator invalid.
    HANDLE data = it->data;
    if (it->ownsAtom)
      ReleaseStringAtom(it->atom);
    window->props.erase(it);
    return data;
  }
  return nullptr;
}

int WINAPI EnumPropsW(HWND hWnd, PROPENUMPROCW lpEnumFunc)
{
  if (!lpEnumFunc)
    return -1;
  // The properties and their names are copied under the lock, so the callback runs without it and
  // may add or remove properties without disturbing the walk. One removed during the walk is still
  // reported.
  std::vector<std::pair<std::wstring, WindowProp>> props;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return -1;
    for (const WindowProp &prop : window->props) {
      std::wstring name;
      if (prop.ownsAtom)
        GetStringAtomName(prop.atom, name);
      props.emplace_back(std::move(name), prop);
    }
  }
  // This stays -1 when the window has no properties, as the callback is then not called.
  int result = -1;
  // The walk runs backwards, so the property added last comes first. A zero from the callback ends
  // it and is returned.
  for (auto it = props.rbegin(); it != props.rend(); ++it) {
    LPCWSTR name = it->second.ownsAtom ? it->first.c_str() : MAKEINTATOM(it->second.atom);
    result = lpEnumFunc(hWnd, name, it->second.data);
    if (!result)
      break;
  }
  return result;
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text is passed on as a message with no lock held, so the window procedure decides what
  // becomes of it.
  return SendToWindow(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
  if (!lpString || nMaxCount <= 0)
    return 0;
  // Emptying the buffer first means a bad handle or an unanswered message leaves an empty string.
  lpString[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT length =
      SendToWindow(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString));
  // The length is whatever the window procedure returned, so it is brought into range before it is
  // used as an index: with nMaxCount 10, a reply of 25 becomes 9 and the terminator lands in the
  // last place.
  if (length < 0)
    length = 0;
  if (length >= nMaxCount)
    length = nMaxCount - 1;
  lpString[length] = 0;
  return static_cast<int>(length);
}

int WINAPI GetWindowTextLengthW(HWND hWnd)
{
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendToWindow(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

int WINAPI InternalGetWindowText(HWND hWnd, LPWSTR pString, int cchMaxCount)
{
  if (!pString || cchMaxCount <= 0)
    return 0;
  // The stored text is read directly and no message is sent, so a window procedure that answers
  // WM_GETTEXT with something else has no say here.
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hWnd);
  if (!window) {
    pString[0] = 0;
    return 0;
  }
  // Room is kept for the terminator: a text of 12 characters and cchMaxCount 8 copies 7 and
  // returns 7.
  const size_t count = std::min(window->text.size(), static_cast<size_t>(cchMaxCount - 1));
  wmemcpy(pString, window->text.data(), count);
  pString[count] = 0;
  return static_cast<int>(count);
}

} // extern "C"
