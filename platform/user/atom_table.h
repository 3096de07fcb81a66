// String atoms (0xC000 to 0xFFFF) shared by window classes, registered window messages and
// window properties. Names compare without regard to case.
#pragma once

#include "minwindef.h"

#include <string>
#include <string_view>

namespace aur::platform::user {

constexpr ATOM kFirstStringAtom = 0xC000;

// Adds a reference to the name's atom, making it when new; 0 when the table is full.
ATOM AddStringAtom(std::wstring_view name);
// The atom of a name, or 0.
ATOM FindStringAtom(std::wstring_view name);
// Drops one reference; the atom goes when none is left.
void ReleaseStringAtom(ATOM atom);
// The name of a string atom; false for an unknown one.
bool GetStringAtomName(ATOM atom, std::wstring &name);

// A name argument that may be an integer atom (MAKEINTATOM) instead of a string.
inline bool IsIntAtom(const wchar_t *name)
{
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}
inline ATOM IntAtomOf(const wchar_t *name)
{
  return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
}

} // namespace aur::platform::user
