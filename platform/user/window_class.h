// Window classes: application local classes (found by instance and name), application
// global classes (CS_GLOBALCLASS) and the system's own classes.
#pragma once

#include "windows.h"

#include <memory>
#include <string>
#include <vector>

namespace aur::platform::user {

struct WindowClass
{
  ATOM atom{0};
  std::wstring name;
  UINT style{0};
  WNDPROC proc{nullptr};
  int classExtraBytes{0};
  int windowExtraBytes{0};
  HINSTANCE instance{nullptr};
  HICON icon{nullptr};
  HICON smallIcon{nullptr};
  HCURSOR cursor{nullptr};
  HBRUSH background{nullptr};
  // The menu name as given: a string, or an integer resource id kept in menuId.
  std::wstring menuName;
  ULONG_PTR menuId{0};
  std::vector<BYTE> extra;
  bool system{false};
  bool ownsAtom{false};
  unsigned windows{0};
};

// Looks a class up as CreateWindowExW does: a local class of the instance, then any local
// class of that name, then a global class, then a system class (lock held). The name may be
// an integer atom.
std::shared_ptr<WindowClass> FindClassLocked(const wchar_t *name, HINSTANCE instance);

// Registers a class of the window system itself, found by every instance; for the areas
// that provide the standard classes (dialogs, controls). Returns its atom, 0 when it exists.
ATOM RegisterSystemClass(const WNDCLASSEXW &wc);

// The areas that provide the standard classes add a provider when the program starts (from a
// static initialiser: no init call). The providers run once, on the first registration or
// lookup of a class, before any class is found, so a standard class always exists when a
// program asks for it. A provider registers its classes with RegisterSystemClass.
using SystemClassProvider = void (*)();
void AddSystemClassProvider(SystemClassProvider provider);

// Runs the providers once (the later calls return at once); called at the entry points that
// register or look up classes, never with the window system's lock held.
void EnsureSystemClasses();

} // namespace aur::platform::user
